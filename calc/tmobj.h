// Surfacing data lookup: a whole surfacing data file (rows as RuduRurizaDefn reads them, one
// per job and eye) held in memory, with a dictionary from a key of frame code and
// prescription to the row's line number. A name that is a web address is downloaded as data
// (through the list loader), never run.
//
// Key (makeTMkey2): code:dbl:sph:cyl:axis:pd:add:ht, where code is the frame code's first two
// characters, dbl two digits, powers, PD and height in hundredths with two decimals, a plus
// cylinder transposed to minus first, the axis stepped to a multiple of 5 and a binocular PD
// (above 45.00) halved.
//
// While UseTable or UseAzure is set the lookups give empty results: those sources are not
// part of this object.
#pragma once

#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "base/tnamevaluelist.h"
#include "calc/rudururiza.h"

class TMObj {
 public:
  TMObj();  // create
  ~TMObj();  // free
  TMObj(const TMObj&) = delete;
  TMObj& operator=(const TMObj&) = delete;

  std::unique_ptr<StringList> TMlist;      // the lines of the file; line 0 the title
  std::unique_ptr<StringList> errorslist;  // keys found more than once
  std::unique_ptr<tnamevaluelist> TMnv;    // key to line number; the first line wins
  RuduRurizaDefn TMdata;                   // the row being read
  std::string XYZSourceFolder, XYZTargetFolder;
  char TMDelim = ',';
  std::string Titlestr;
  std::string FlagMassstr, FlagEdgeThickstr, FlagRearThickstr, FlagOverallThickstr, FlagInsideEdgestr,
      FlagTempleEdgestr;
  std::string XYZProgramname, XYZInputfolder, RightStr, LeftStr;
  unsigned char Processpart = 0;
  std::string RudururizaCSVName;
  bool UseAzure = false, UseTable = false;
  std::string TMIniname, RTMUID, LTMUID;
  std::unique_ptr<StringList> TMlog;  // trace of the lookups
  std::string SurfGenVer, TMVersion;

  void resetdata() { Processpart = 0; }
  void opentable(const std::string& databasename) {}
  // Replaces the content with the file (or download) fname; "MySQL" in any case only empties.
  void loadfile(const std::string& fname);

  [[nodiscard]] std::string makeTMkey2(const std::string& framecode, const std::string& dbl, const std::string& sph,
                                       const std::string& cyl, const std::string& axis, const std::string& monopd,
                                       const std::string& ordht, const std::string& addstr) const;
  // The row for the lens, or empty; uniqueid is its key (to find it again with
  // findTMdatabyUID).
  [[nodiscard]] std::string findTMdata2(const std::string& framecode, const std::string& dbl, const std::string& sph,
                                        const std::string& cyl, const std::string& axis, const std::string& monopd,
                                        const std::string& ordht, const std::string& addstr, std::string& uniqueid);
  [[nodiscard]] std::string findTMdatabyUID(const std::string& auid);
  // The old key: code:sph:cyl:pd:add with the PD in whole millimetres (a monocular PD below
  // 45.00 doubled), and its lookup.
  [[nodiscard]] std::string xmakeTMkey(const std::string& framecode, const std::string& sph, const std::string& cyl,
                                       const std::string& ipd, const std::string& addstr) const;
  [[nodiscard]] std::string xfindTMdata(const std::string& framecode, const std::string& sph, const std::string& cyl,
                                        const std::string& ipd, const std::string& addstr);
  // Both eyes at once belong to the other sources: empty results.
  std::string findTMdataboth(const std::string& framecode, const std::string& dbl, const std::string& rsph,
                             const std::string& rcyl, const std::string& raxis, const std::string& rmonopd,
                             const std::string& rordht, const std::string& radd, const std::string& lsph,
                             const std::string& lcyl, const std::string& laxis, const std::string& lmonopd,
                             const std::string& lordht, const std::string& ladd, std::string& Rdata,
                             std::string& Ldata, std::string& RUID, std::string& LUID);
  std::string findTMdatabyuidBOTH(const std::string& Ruid, const std::string& Luid, std::string& RTM,
                                  std::string& LTM);

 private:
  [[nodiscard]] std::string lineofkey(const std::string& key, std::string* number) const;
};
