// The smaller files the catalogue object holds: the free-form macro file of a supplier (which
// lens codes are free-form lenses and which questions their orders need), notes by product
// code, a code mapping, alternative message lines and the lenses that need an authorisation.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "db/jartables.h"
#include "platform/inifile.h"
#include "platform/textcodec.h"

namespace {

void addlog(StringList* log, const std::string& line) {
  if (log) log->Add(line);
}

// "Generic" and "General" name the general macros.
std::string macrosupplier(const std::string& sel) {
  if (platform::sametext(sel, "Generic") || platform::sametext(sel, "General")) return {};
  return sel;
}

// Authorisation codes are kept in the shared files folder only.
const tcatalogkind& authorisationkind() {
  static const tcatalogkind k = [] {
    tcatalogkind a;
    a.base = "Authorisation_codes";
    a.otherext = "TXT";
    return a;
  }();
  return k;
}

}  // namespace

std::string tdataobj::findmacroin(const std::string& supplier) {
  // The supplier's name becomes part of a file name: one plain name component.
  tcatalogkind k;
  k.base = cleanfilename(supplier) + "Macros";
  k.basefile = k.base + ".ini";  // used when a folder holds no numbered version; never created
  return findkind(k, false, false, nullptr);
}

std::string tdataobj::FindCurrentMacroname() {
  std::string found = findmacroin(MacroSuppliername);
  if (found.empty() && !MacroSuppliername.empty()) found = findmacroin("");
  CurrentMacrodatafiledate = catalogfiledate(found);
  return found;
}

bool tdataobj::openmacro(StringList* loglist, std::string& error) {
  addlog(loglist, "Macro create:" + CurrentMacrofilename);
  // The INI reader takes a file it cannot read for an empty one: open it first so that a
  // file that cannot be read counts as a failed attempt.
  const int fd = openfiledescriptor(CurrentMacrofilename, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "Cannot open " + CurrentMacrofilename + ": " + std::strerror(-fd);
    return false;
  }
  ::close(fd);
  Macroini = std::make_unique<platform::IniFile>(CurrentMacrofilename, false);
  FFLenses = std::make_unique<StringList>();
  Macroini->ReadSection("Lenses", *FFLenses);
  return true;
}

bool tdataobj::LoadMacro(StringList* loglist) {
  if (CurrentMacrofilename.empty()) CurrentMacrofilename = FindCurrentMacroname();
  if (CurrentMacrofilename.empty() && !MacroSuppliername.empty()) {
    MacroSuppliername.clear();
    CurrentMacrofilename = FindCurrentMacroname();
  }
  if (!catalogfileexists(CurrentMacrofilename)) {
    addlog(loglist, "Cannot read macro:" + CurrentMacrofilename);
    return false;
  }
  if (Macroini) {
    addlog(loglist, "Release Macro:" + CurrentMacrofilename);
    Macroini.reset();
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string error;
    try {
      if (openmacro(loglist, error)) {
        addlog(loglist, "FFLenses=" + std::to_string(FFLenses->Count()));
        return true;
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
    addlog(loglist, "Load Macro:" + error);
    if (attempt == 0) jarsleep(200);
  }
  return false;
}

bool tdataobj::LoadMacroforsupplier(const std::string& SupplierSel, StringList* loglist) {
  addlog(loglist, "Macro supplier:" + SupplierSel);
  const std::string supplier = macrosupplier(SupplierSel);
  if (platform::sametext(supplier, MacroSuppliername)) return true;
  CurrentMacrofilename.clear();
  MacroSuppliername = supplier;
  const bool result = LoadMacro(loglist);
  MacroSuppliername = supplier;
  return result;
}

bool tdataobj::loadquestionsforsupplier(const std::string& SupplierSel, StringList* loglist,
                                        StringList* questionlist) {
  addlog(loglist, "Macro supplier:" + SupplierSel);
  if (questionlist == nullptr) return true;
  const std::string supplier = macrosupplier(SupplierSel);
  CurrentMacrofilename.clear();
  MacroSuppliername = supplier;
  CurrentMacrofilename = FindCurrentMacroname();
  if (CurrentMacrofilename.empty() && !MacroSuppliername.empty()) {
    MacroSuppliername.clear();
    CurrentMacrofilename = FindCurrentMacroname();
  }
  if (!catalogfileexists(CurrentMacrofilename)) {
    addlog(loglist, "Cannot read macro:" + CurrentMacrofilename);
    return false;
  }
  if (Macroini) {
    addlog(loglist, "Release Macro:" + CurrentMacrofilename);
    Macroini.reset();
  }
  bool result = true;
  StringList seen;  // descriptions met so far
  for (int n = 1; n <= 98; ++n) {
    std::string error;
    bool ok = false;
    try {
      ok = openmacro(loglist, error);
      if (ok) {
        const std::string section = "Question" + std::to_string(n);
        const std::string field = Macroini->ReadString(section, "Field", "");
        const std::string description = Macroini->ReadString(section, "Description", "");
        if (!field.empty() && !description.empty()) {
          if (seen.IndexOf(description) < 0) {
            seen.Add(description);
            questionlist->Add(description + "=" + field);
          } else {
            const int at = questionlist->IndexOfName(description);
            if (at >= 0)
              questionlist->Put(at, questionlist->Strings(at) + "|" + field);
          }
        }
      }
    } catch (const std::exception& e) {
      ok = false;
      error = e.what();
    }
    if (!ok) {
      addlog(loglist, "Load Macro:" + error);
      jarsleep(200);
    }
    result = ok;
  }
  return result;
}

bool tdataobj::isFreeForm(const std::string& aLensCode) const {
  if (!FFLenses) return false;
  return FFLenses->IndexOf(platform::trimmed(aLensCode)) >= 0;
}

bool tdataobj::LoadNotes() {
  // Without a files folder there is no notes file (never one in the working folder).
  CurrentNoteFilename = filesfolder.empty() ? std::string() : addslash(filesfolder) + "notes.data";
  if (!catalogfileexists(CurrentNoteFilename)) return false;
  if (!NotesNV) NotesNV = std::make_unique<tnamevaluelist>();
  NotesNV->loadfromfile(CurrentNoteFilename);
  return true;
}

std::string tdataobj::FindNotes(const std::string& aOPC) const {
  if (!NotesNV || NotesNV->count() == 0) return {};
  return NotesNV->getvalue(aOPC);
}

void tdataobj::LoadMapping(const std::string& Mappingname) {
  Mappingloaded = true;
  if (!Mappingnv) Mappingnv = std::make_unique<tnamevaluelist>();
  Mappingnv->loadfromfile(Mappingname);
}

void tdataobj::LoadAltmessages(const std::string& Altmessagesname) {
  if (Altmessagelist) return;
  Altmessagelist = std::make_unique<StringList>();
  if (!filesfolder.empty() && !Altmessagesname.empty())
    loadlist(*Altmessagelist, addslash(filesfolder) + Altmessagesname);
}

void tdataobj::LoadLensesNeedingAuthorisation() {
  LensesneedingAuthorisation.clear();
  const std::string file = findcurrentinfolder(filesfolder, authorisationkind(), false);
  if (file.empty()) return;
  StringList lines;
  loadlist(lines, file);
  for (const std::string& line : lines) LensesneedingAuthorisation += line + "|";
}

bool tdataobj::LensNeedAuthorisation(const std::string& acode, const std::string& amanuf) const {
  const auto listed = [this](const std::string& entry) {
    const std::string wanted = platform::trimmed(entry);
    if (wanted.empty()) return false;
    std::size_t start = 0;
    while (start < LensesneedingAuthorisation.size()) {
      std::size_t end = LensesneedingAuthorisation.find('|', start);
      if (end == std::string::npos) end = LensesneedingAuthorisation.size();
      if (platform::sametext(platform::trimmed(std::string_view(LensesneedingAuthorisation)
                                                   .substr(start, end - start)),
                             wanted))
        return true;
      start = end + 1;
    }
    return false;
  };
  if (listed(acode)) return true;
  return !amanuf.empty() && listed(amanuf);
}

bool tdataobj::AuthorisationNeeded(const tauthorisationorder& order) const {
  const auto entered = [](const std::string& v) { return !platform::trimmed(v).empty(); };
  bool needed = false;
  if (entered(order.rsph) || entered(order.rcyl))
    needed = LensNeedAuthorisation(order.rlenscode, order.rmanuf);
  // The left eye is asked whatever its code: a right eye without power must not let a lens
  // that needs an authorisation through.
  if (!needed && (entered(order.lsph) || entered(order.lcyl)))
    needed = LensNeedAuthorisation(order.llenscode, order.lmanuf);
  return needed && order.Authorisation.empty();
}
