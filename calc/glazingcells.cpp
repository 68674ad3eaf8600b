/*
 * Keeps a fixed table of cells in step with an ini file: building the table reads the file, and
 * destroying it may write it back. A load resets the cells, fills them section by section and
 * rebuilds three parallel lists of the cells that have a code. findnameofcell searches those
 * lists, so a code edited directly in a cell is not found there until the next load. A stamp of
 * the file, kept after a successful load or save, tells the destructor whether the file on disk is
 * still the one the table knows.
 */
#include "calc/glazingcells.h"

#include <exception>
#include <filesystem>
#include <fstream>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/sessionhook.h"
#include "base/zycommon.h"
#include "platform/inifile.h"

namespace {

// Numbering starts at 0, so the sections run from Cell0 to Cell12.
std::string cellsection(int i) { return "Cell" + inttotext(i); }

// A boolean of the file: any whole number, 0 being false.
bool readflag(const platform::IniFile& ini, const std::string& section, const char* key) {
  // An absent key reads as 1, so a cell handles everything the file does not rule out.
  return ini.ReadInteger(section, key, 1) != 0;
}

void readcodes(const platform::IniFile& ini, const std::string& section, StringList& codes) {
  codes.Clear();
  ini.ReadSection(section, codes);
}

}  // namespace

glazingcelldefn::glazingcelldefn()
    : includecodes(std::make_unique<StringList>()), excludecodes(std::make_unique<StringList>()) {
  clear();
}

void glazingcelldefn::clear() {
  code.clear();
  descrip.clear();
  priority = 0;
  glass = polycarb = trivex = exec = manualglaze = true;
  includecodes->Clear();
  excludecodes->Clear();
}

glazingcellarray::glazingcellarray()
    : cellcodeslist(std::make_unique<StringList>()),
      cellnameslist(std::make_unique<StringList>()),
      cellprioritylist(std::make_unique<StringList>()) {
  // The three lists must exist before this call, because loading clears and refills them.
  createcelldata();
  rlensdetail = std::make_unique<lens_detaildefn>();
  llensdetail = std::make_unique<lens_detaildefn>();
}

glazingcellarray::~glazingcellarray() {
  try {
    // A file deleted since the load gives a stamp with exists false, which differs from the stored
    // one, so an unedited table does not bring it back.
    const bool untouchedondisk = loaded_ && stampof(findcellname()) == loadedstamp_;
    if ((changed_ || untouchedondisk) && !savecelldata())
      zysessionlog("Glazing cells not saved to " + findcellname() + ": " + lasterror_);
  } catch (const std::exception& e) {
    // A destructor never raises; the cells stay as the file has them, and the log says so.
    zysessionlog(std::string("Glazing cells not saved: ") + e.what());
  }
  // Must follow the save, which skips empty slots and would find no cells to write.
  freecelldata();
}

void glazingcellarray::createcelldata() {
  for (auto& cell : celldata)
    if (!cell) cell = std::make_unique<glazingcelldefn>();
  (void)loadcelldata();
}

std::string glazingcellarray::findcellname() const { return zyfilesfolder + filename; }

glazingcellarray::filestamp glazingcellarray::stampof(const std::string& name) {
  filestamp s;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec)) return s;
  s.exists = true;
  // The error_code forms do not throw on a file system error; a size that cannot be read becomes
  // -1.
  s.size = static_cast<std::int64_t>(std::filesystem::file_size(name, ec));
  const auto t = std::filesystem::last_write_time(name, ec);
  s.mtime = ec ? 0 : static_cast<std::int64_t>(t.time_since_epoch().count());
  return s;
}

bool glazingcellarray::loadcelldata() {
  const std::string name = findcellname();
  clearcelldata();
  loaded_ = false;
  // Taken before the values are read: if another program writes the file during the load, the
  // later comparison sees a different stamp and does not treat the file as untouched.
  const filestamp stamp = stampof(name);
  // A missing or unreadable file is read as no sections at all: every cell gets the defaults.
  const bool readable = stamp.exists && std::ifstream(name, std::ios::binary).good();
  const platform::IniFile ini(name, false);
  for (int i = 0; i < cellcount; ++i) {
    glazingcelldefn& c = *celldata[static_cast<std::size_t>(i)];
    const std::string s = cellsection(i);
    c.code = ini.ReadString(s, "Code", "");
    c.descrip = ini.ReadString(s, "Description", "");
    c.priority = ini.ReadInteger(s, "Priority", 0);
    c.maxpower = ini.ReadInteger(s, "Maxpower", 3000);
    c.minpower = ini.ReadInteger(s, "Minpower", -3000);
    c.maxcyl = ini.ReadInteger(s, "Maxcyl", 2000);
    c.maxprism = ini.ReadInteger(s, "Maxprism", 2000);
    c.glass = readflag(ini, s, "Glass");
    c.polycarb = readflag(ini, s, "Polycarb");
    c.trivex = readflag(ini, s, "Trivex");
    c.exec = readflag(ini, s, "Exec");
    c.manualglaze = readflag(ini, s, "Manual");
    readcodes(ini, s + "Include", *c.includecodes);
    readcodes(ini, s + "Exclude", *c.excludecodes);
    // Positions in the lists are not cell numbers: with Cell0 unused and Cell1 in use, Cell1
    // stands at position 0.
    if (!c.code.empty()) {
      cellcodeslist->Add(c.code);
      cellnameslist->Add(c.descrip);
      cellprioritylist->Add(twodigits(c.priority));
    }
  }
  if (readable) {
    loaded_ = true;
    loadedstamp_ = stamp;
  }
  return loaded_;
}

void glazingcellarray::clearcelldata() {
  for (auto& cell : celldata)
    if (cell) cell->clear();
  cellcodeslist->Clear();
  cellnameslist->Clear();
  cellprioritylist->Clear();
}

bool glazingcellarray::savecelldata() {
  const std::string name = findcellname();
  platform::IniFile ini(name, false);
  bool ok = true;
  lasterror_.clear();
  // Keeps the reason of the first failure only; later writes are still tried, but ok stays false
  // once one has failed.
  auto put = [&](bool written) {
    if (!written && lasterror_.empty())
      lasterror_ = ini.LastError().empty() ? std::string("a value was refused") : ini.LastError();
    ok = ok && written;
  };
  for (int i = 0; i < cellcount; ++i) {
    const glazingcelldefn* c = celldata[static_cast<std::size_t>(i)].get();
    if (!c) continue;
    const std::string s = cellsection(i);
    put(ini.WriteString(s, "Code", c->code));
    put(ini.WriteString(s, "Description", c->descrip));
    put(ini.WriteString(s, "Priority", inttotext(c->priority)));
    put(ini.WriteString(s, "Maxpower", inttotext(c->maxpower)));
    put(ini.WriteString(s, "Minpower", inttotext(c->minpower)));
    put(ini.WriteString(s, "Maxcyl", inttotext(c->maxcyl)));
    put(ini.WriteString(s, "Maxprism", inttotext(c->maxprism)));
    put(ini.WriteString(s, "Glass", c->glass ? "1" : "0"));
    put(ini.WriteString(s, "Polycarb", c->polycarb ? "1" : "0"));
    put(ini.WriteString(s, "Trivex", c->trivex ? "1" : "0"));
    put(ini.WriteString(s, "Exec", c->exec ? "1" : "0"));
    put(ini.WriteString(s, "Manual", c->manualglaze ? "1" : "0"));
    const std::pair<const char*, const StringList*> lists[] = {{"Include", c->includecodes.get()},
                                                               {"Exclude", c->excludecodes.get()}};
    for (const auto& [suffix, codes] : lists) {
      // The codes are the keys of this section, so without erasing it first a code removed in
      // memory would stay in the file.
      put(ini.EraseSection(s + suffix));
      for (const std::string& code : *codes) put(ini.WriteString(s + suffix, code, ""));
    }
  }
  put(ini.UpdateFile());
  if (ok) {
    // What is on disk is now what the table holds.
    changed_ = false;
    loaded_ = true;
    // Without a new stamp the table would take its own save for a change made by someone else.
    loadedstamp_ = stampof(name);
  }
  return ok;
}

std::string glazingcellarray::findnameofcell(const std::string& acode) const {
  StringList words;
  splitline(acode, words, ' ');
  const std::string first = listitem(words, 0);
  if (first.empty()) return std::string();
  const int k = indexoftext(*cellcodeslist, first);
  return k < 0 ? std::string() : listitem(*cellnameslist, k);
}

void glazingcellarray::freecelldata() {
  for (auto& cell : celldata) cell.reset();
}

// Deleting runs the destructor, so this call may write the file; a null pointer does nothing.
void freeglazingcells(glazingcellarray* cells) { delete cells; }
