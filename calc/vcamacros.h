// Machining macro tables of lab devices that take OMA jobs. A device runs one numbered macro
// per lens, chosen by the lens material letter, its refractive index (times 1000) and its
// diameter in whole millimetres. One table holds 21 entries; it is kept in one section of an
// INI file, the section being the device's name.
#pragma once
#include <array>
#include <string>

#include "traces/omaoutput.h"

struct MacrodataDefn {
  char Material = 0;     // material letter; 0 when not set
  int FromIndex = 0;     // lowest index of the entry, index x 1000
  int ToIndex = 0;       // highest index of the entry, index x 1000
  int MacroNumber = 0;   // the device's macro number
  std::string Macrodescription;
  int UptoDiameter = 0;  // largest diameter (mm) the entry covers
  std::string VCADeviceName;

  void clear();
};

// The OMA output of a device asks its table through tmacrolookup.
class VCAMacroObj : public tmacrolookup {
 public:
  static constexpr int entrycount = 21;

  std::array<MacrodataDefn, entrycount> d;
  MacrodataDefn td;  // the entry being edited; addentry copies it into the table
  int lenticmacrooffset = 0;

  VCAMacroObj() { init(); }

  // Every entry cleared; lenticmacrooffset 0.
  void init();
  // Reads the table from the device's section. A missing file changes nothing; a missing
  // section leaves all entries cleared (with the device name set).
  void readmacrolist(const std::string& ThisInifilename, const std::string& Thisvcadevicename);
  // Writes the 21 entries into the device's section, creating the file when missing. False
  // when the file could not be written.
  [[nodiscard]] bool writemacrolist(const std::string& ThisInifilename,
                                    const std::string& Thisvcadevicename);
  // Copies td into the entry; a number outside 0..20 changes nothing.
  void addentry(int entryno);
  // Clears the entry; a number outside 0..20 changes nothing.
  void removeentry(int entryno);
  // The macro number of the first entry of that material (exact case) whose index range holds
  // thisindex and whose diameter limit is at least thisdiameter; -1 when none matches.
  int findmacro(int thisindex, char thismaterial, int thisdiameter) const override;
};
