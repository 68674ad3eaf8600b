// What the user-parameter tests share: an order-and-session object whose data folder is a
// temporary folder, a small hand-written catalogue (lenses, treatments, ranges, frames, frame
// shapes) written on demand, and a picture hook that writes a small file and records its calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "base/qzrfolders.h"
#include "catalogue/dataobj.h"
#include "catalogue/dataobjrecords.h"
#include "catalogue/detaillines.h"
#include "jobs/userparams.h"
#include "order/labunits.h"
#include "order/qzrdatadefn.h"
#include "platform/system.h"
#include "tests/support/tempdir.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

namespace userparamstest {

// Lens lines: Code, Material, Colour, Style, Design, Description, AR, Hard, Tint, UV, Index,
// Form, O/M, Coat Reqd., Maker, Min.Ht.
inline const char* LensHead =
    "Code,Material,Colour,Style,Design,Description,AR,Hard,Tint,UV,Index,Form,O/M,Coat Reqd.,"
    "Source,Min.Ht.";
inline std::vector<std::string> lenslines() {
  return {LensHead,
          "SV15,CR39,Clear,SV,Std,Single 1.5,HMC:XAR,HC,TG,UVF,1500,1,O,,Maker1,",
          "PR16,MR8,Clear,PAL,Prog,Varifocal 1.6,HMC,HC,TG,UVF,1600,4,O,HMC,Maker1,14",
          "BF15,CR39,Clear,BF,Bifo,Bifocal 1.5,0,0,TG,0,1500,2,O,TINTG15,Maker1,",
          "ABC,CR39,Clear,SV,Std,Alpha lens,HMC,HC,TG,UVF,1500,1,O,,Maker1,",
          "ABC+HMC,CR39,Clear,SV,Std,Alpha with coat,HMC,HC,TG,UVF,1500,1,O,,Maker1,"};
}
// Treatment lines: Code, Description, Type, Brand.
inline std::vector<std::string> treatlines() {
  return {"Code,Description,Type,Brand", "HMC1,Multi coat,0,HMC", "XAR,Extra AR,0,XAR",
          "HC1,Hard coat,1,HC", "G15,Grey 15,2,TG", "UVF,UV filter,3,UVF"};
}
// Range lines: Code, Dia, Type, LowAdd1, UppAdd1, LowAdd2, UppAdd2, HDec, VDec, Inset, Prism,
// Ranges, Prism for decentration, Supplier, Power step.
inline std::vector<std::string> rangelines() {
  return {"Code,Dia,Type,LowAdd1,UppAdd1,LowAdd2,UppAdd2,HDec,VDec,Inset,Prism,Ranges,PFD,Supplier,Step",
          "SV15,65,F,0.00,0.00,,,1.00,2.00,,~,,1,,4",
          "SV15,70,F,,,,,1.50,2.50,,,,1,,8",
          "PR16,70,F,1.00,3.00,,,3.00,4.00,2.50,,,,,4",
          "PR16,65,S,,,,,,,2.00,,,,,8",
          "BF15,65,S,2.00,2.00,,,,,,,,0,,"};
}

class UserParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setexecutablepath(dir / "prog");
    datafoldercache.clear();
    resetlabunits();
    for (char* c : {&lensdelimiter, &treatdelimiter, &techdelimiter, &rangesdelimiter,
                    &framedelimiter, &frameshapedelimiter})
      *c = ',';
    dir.mkdir("files");
    q = std::make_unique<tQZRDatadefn>();
    q->dataobj->filesfolder = dir.path() + "files/";
    q->dataobj->Userfilesfolder = dir.mkdir("files/user_files/u1");
    q->dataobj->logfolder = dir.mkdir("files/logs");
    q->dataobj->TechnicalExists = false;
    jpegcalls.clear();
    setuserparamsjpeghook([this](tradiilist& shape, int w, int h, std::string& name) {
      jpegcalls.push_back(name + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
                          std::to_string(shape.readcount()));
      dir.write(name.substr(dir.path().size()), "jpeg");
      return true;
    });
  }
  void TearDown() override {
    setuserparamsjpeghook(nullptr);
    q.reset();
    platform::setexecutablepath("");
    datafoldercache.clear();
    resetlabunits();
  }

  // A catalogue file in the files folder, lines joined with CR LF.
  void catalogue(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    dir.write("files/" + name, text);
  }
  void fullcatalogue() {
    catalogue("Lenses.1", lenslines());
    catalogue("Treat.1", treatlines());
    catalogue("Ranges.1", rangelines());
    ASSERT_TRUE(q->dataobj->Loadlenslist());
    ASSERT_TRUE(q->dataobj->LoadTreatlist());
    ASSERT_TRUE(q->dataobj->LoadRangelist());
  }
  StringList& store() { return *q->Usersessiondata->UserParams; }
  void params(const std::vector<std::string>& lines) {
    store().Clear();
    for (const std::string& l : lines) store().Add(l);
  }
  // True when a session log line contains the text.
  bool logged(const std::string& text) const {
    for (const std::string& l : *q->QZRLoglist)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  tInputdefn& inp() { return q->inp; }

  testsupport::TempDir dir;
  std::unique_ptr<tQZRDatadefn> q;
  std::vector<std::string> jpegcalls;
};

// A small OMA record set with a round frame trace of 36 points: radius 2500 (25.00 mm).
inline std::string roundoma(int radius = 2500, const std::string& dbl = "18.00") {
  std::string s = "JOB=1\r\nDBL=" + dbl + "\r\nTRCFMT=1;36;E;B;F\r\n";
  for (int done = 0; done < 36; done += 10) {
    s += "R=";
    for (int i = done; i < done + 10 && i < 36; ++i) s += (i > done ? ";" : "") + std::to_string(radius);
    s += "\r\n";
  }
  return s;
}

}  // namespace userparamstest
