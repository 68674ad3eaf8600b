/*
 * Loads, edits, saves and searches a device's macro table. Each entry is spread over numbered keys
 * in the device's INI section, the entry number being the suffix, as in Material0 to Material20.
 * Editing goes through td, which addentry copies into a slot, and nothing reaches the file until
 * writemacrolist is called.
 */
#include "calc/vcamacros.h"

#include <filesystem>

#include "base/qzrconvert.h"
#include "platform/inifile.h"

void MacrodataDefn::clear() { *this = MacrodataDefn(); }

void VCAMacroObj::init() {
  for (auto& e : d) e.clear();
  td.clear();
  lenticmacrooffset = 0;
}

void VCAMacroObj::readmacrolist(const std::string& ThisInifilename,
                                const std::string& Thisvcadevicename) {
  std::error_code ec;
  // Leaves before init, so a wrong file name keeps the current table. The error code form reports
  // a file system failure as false instead of throwing.
  if (ThisInifilename.empty() || !std::filesystem::is_regular_file(ThisInifilename, ec)) return;
  // This also clears td, so an entry being edited is lost on loading.
  init();
  const platform::IniFile ini(ThisInifilename, false);
  const std::string& s = Thisvcadevicename;
  for (int i = 0; i < entrycount; ++i) {
    MacrodataDefn& e = d[static_cast<std::size_t>(i)];
    const std::string n = inttotext(i);
    const std::string material = ini.ReadString(s, "Material" + n, "");
    // Only the first character counts; an empty value becomes 0, the mark for not set.
    e.Material = material.empty() ? '\0' : material[0];
    e.FromIndex = texttoint(ini.ReadString(s, "FromIndex" + n, ""));
    e.ToIndex = texttoint(ini.ReadString(s, "ToIndex" + n, ""));
    e.MacroNumber = texttoint(ini.ReadString(s, "MacroNumber" + n, ""));
    // The key is ToDiameter although the member is UptoDiameter; reading and writing must keep the
    // same spelling.
    e.UptoDiameter = texttoint(ini.ReadString(s, "ToDiameter" + n, ""));
    e.Macrodescription = ini.ReadString(s, "Description" + n, "");
    // The name comes from the argument, as the file holds it only as the section name.
    e.VCADeviceName = Thisvcadevicename;
  }
}

bool VCAMacroObj::writemacrolist(const std::string& ThisInifilename,
                                 const std::string& Thisvcadevicename) {
  platform::IniFile ini(ThisInifilename, false);
  const std::string& s = Thisvcadevicename;
  // A value the file cannot hold (a line break) is refused: the list is then not all written.
  bool stored = true;
  for (int i = 0; i < entrycount; ++i) {
    const MacrodataDefn& e = d[static_cast<std::size_t>(i)];
    const std::string n = inttotext(i);
    // The call stands before && stored so that it runs even after an earlier refusal; the other
    // way round, one refused value would skip all later ones.
    stored = ini.WriteString(s, "Material" + n, e.Material ? std::string(1, e.Material) : "") && stored;
    stored = ini.WriteInteger(s, "FromIndex" + n, e.FromIndex) && stored;
    stored = ini.WriteInteger(s, "ToIndex" + n, e.ToIndex) && stored;
    stored = ini.WriteInteger(s, "ToDiameter" + n, e.UptoDiameter) && stored;
    stored = ini.WriteInteger(s, "MacroNumber" + n, e.MacroNumber) && stored;
    stored = ini.WriteString(s, "Description" + n, e.Macrodescription) && stored;
  }
  // UpdateFile comes first for the same reason: the accepted values are still saved when one was
  // refused.
  return ini.UpdateFile() && stored;
}

void VCAMacroObj::addentry(int entryno) {
  if (entryno < 0 || entryno >= entrycount) return;
  d[static_cast<std::size_t>(entryno)] = td;
}

void VCAMacroObj::removeentry(int entryno) {
  if (entryno < 0 || entryno >= entrycount) return;
  d[static_cast<std::size_t>(entryno)].clear();
}

// Table order decides between overlapping entries. With limits 65 and 75 on the same range,
// diameter 70 takes the second entry; with 75 listed first, the 65 entry would never be chosen.
// Both range ends are included.
int VCAMacroObj::findmacro(int thisindex, char thismaterial, int thisdiameter) const {
  for (const auto& e : d) {
    if (e.Material == thismaterial && e.FromIndex <= thisindex && thisindex <= e.ToIndex &&
        thisdiameter <= e.UptoDiameter)
      return e.MacroNumber;
  }
  return -1;
}
