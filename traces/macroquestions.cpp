// The questions of a free-form macro: the macro file's sections, loading one or two macros, the
// OMA labels of the answer names and the matching of parameter names.
#include <cmath>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "platform/inifile.h"
#include "platform/textcodec.h"
#include "traces/macrodefn.h"
#include "base/caughtexception.h"

using platform::sametext;
using platform::trimmed;

namespace {

// posnocase gives a position counted from 1, so 0 means that the text was not found.
bool contains(const std::string& text, const char* sub) { return posnocase(sub, text) > 0; }

bool containsany(const std::string& text, std::initializer_list<const char*> subs) {
  for (const char* s : subs)
    if (contains(text, s)) return true;
  return false;
}

}  // namespace

// The two arguments are not interchangeable: a picks the rule and b is searched for the names that
// rule accepts. The first rule whose text occurs in a decides the result alone, so a name
// containing "Panto" never reaches the pairs below. With a = "BVD" and b = "CVD2", the third rule
// finds "CVD" in b and returns true.
bool macronamesmatch(const std::string& a, const std::string& b) {
  if (contains(a, "Panto")) return containsany(b, {"TiltD", "FTilt", "Pantascopic Angle", "PTilt", "Tilt", "Panto"});
  if (contains(a, "ZTILT")) return containsany(b, {"FWrap", "Wrap", "FFA", "FaceFormAngle"});
  if (contains(a, "BVD")) return containsany(b, {"BackVertex", "Vertex", "CVD", "Back Vertex Distance", "BVD"});
  // A wrap name matches a tilt name, but matches another wrap name only when a as a whole is
  // FWRAP.
  if (contains(a, "WRAP")) return containsany(b, {"ZTILT", "TILT"}) || (contains(b, "Wrap") && sametext(a, "FWRAP"));
  if (contains(a, "Corr")) return containsany(b, {"Corridor", "Progression"}) || samestart("Corr", b);
  // Each pair works in one direction: the first text is looked for in a, the second in b.
  static const std::pair<const char*, const char*> pairs[] = {
      {"Bow", "Wrap"},     {"FTilt", "Panto"},     {"FFA", "FFA"},     {"Design", "COD"},
      {"CVD", "BVD"},      {"Progress", "Progression"}, {"Inset", "Inset"}, {"Dominant", "Dominant"}};
  for (const auto& [x, y] : pairs)
    if (contains(a, x) && contains(b, y)) return true;
  return false;
}

// Keeps the pointer without owning it, so the file must outlive its use here. The label list is
// rebuilt on each call, and a null file leaves it empty.
void tmacrodefn::SetQZRMacroIni(platform::IniFile* ini) {
  pQZRMacroIni = ini;
  MacroOmaList->Clear();
  if (!ini) return;
  StringList sections;
  ini->ReadSections(sections);
  for (const std::string& section : sections) {
    const std::string field = ini->ReadString(section, "Field", "");
    // Sections without a Field entry, such as the macro sections, define no answer name.
    if (field.empty()) continue;
    MacroOmaList->SetValue(field, ini->ReadString(section, "OMATag", ""));
  }
}

// Clears the seventeen lists that appendquestion extends. The two sets must stay the same, or line
// i would stop describing the same question in every list.
void tmacrodefn::clearquestions() {
  for (auto* list : {&questionlist, &fieldlist, &promptlist, &descriptionlist, &defaultlist, &permittedlist,
                     &typelist, &disallowedlist, &requiredlist, &applicablelist, &mandatorylist, &AllowNulllist,
                     &enabledlist, &minvallist, &maxvallist, &steplist, &AutoCalclist})
    (*list)->Clear();
}

// Looks through sections Macro0 to Macro98 and stops at the first whose Macroname matches. It
// needs a macro file, so callers test the pointer first. False means either that no section
// matched or that the match lists no questions; in the second case the requirement flags have
// already been set from it.
bool tmacrodefn::findmacro(const std::string& macroname, StringList& names, bool readgaze) {
  names.Clear();
  for (int n = 0; n <= 98; ++n) {
    const std::string section = "Macro" + std::to_string(n);
    if (!sametext(pQZRMacroIni->ReadString(section, "Macroname", ""), macroname)) continue;
    const std::string questions = pQZRMacroIni->ReadString(section, "MacroQuestions", "");
    const int shape = pQZRMacroIni->ReadInteger(section, "MacroShape", 0);
    // MacroShape 1 makes a shape compulsory and 2 makes it optional; with any other value both
    // flags are false.
    shaperequired = shape == 1;
    ShapeOptional = shape == 2;
    PDRequired = pQZRMacroIni->ReadInteger(section, "MacroPD", 0) != 0;
    BothRXRequired = pQZRMacroIni->ReadInteger(section, "MacroBothRX", 0) != 0;
    // Only the first macro's load asks for the gaze texts, so adding a second macro leaves them
    // unchanged.
    if (readgaze) {
      GazeMess = pQZRMacroIni->ReadString(section, "Gazemess", "");
      GazeSource = GazeMess.empty() ? std::string() : pQZRMacroIni->ReadString(section, "Gazesource", "");
    }
    if (questions.empty()) return false;
    splitline(questions, names, ';');
    return true;
  }
  return false;
}

// Adds exactly one line to each parallel list, with an empty text for a missing entry. Skipping an
// Add would shift the later questions in that list.
void tmacrodefn::appendquestion(const std::string& name, const std::string& field) {
  platform::IniFile& ini = *pQZRMacroIni;
  const std::string section = "Question" + name;
  const std::string type = ini.ReadString(section, "QuestionType", "");
  questionlist->Add(name);
  fieldlist->Add(field);
  promptlist->Add(ini.ReadString(section, "Prompt", ""));
  descriptionlist->Add(ini.ReadString(section, "Description", ""));
  typelist->Add(type);
  applicablelist->Add(ini.ReadString(section, "Applicable", ""));
  const std::string def = dequote(trimmed(ini.ReadString(section, "Default", "")));
  // A default holding ":" is a list of choices, not a single value, unless the type is "2". For
  // example, "12:14:16" goes to permittedlist with an empty default, while "14" goes to
  // defaultlist with an empty permitted line.
  if (def.find(':') != std::string::npos && type != "2") {
    permittedlist->Add(def);
    defaultlist->Add("");
  } else {
    defaultlist->Add(def);
    permittedlist->Add("");
  }
  minvallist->Add(ini.ReadString(section, "MinimumValue", ""));
  maxvallist->Add(ini.ReadString(section, "MaximumValue", ""));
  steplist->Add(ini.ReadString(section, "Steps", ""));
  mandatorylist->Add(ini.ReadString(section, "Mandatory", ""));
  disallowedlist->Add(ini.ReadString(section, "Disallowed", ""));
  requiredlist->Add(ini.ReadString(section, "Required", ""));
  AllowNulllist->Add(ini.ReadString(section, "AllowNull", ""));
  AutoCalclist->Add(ini.ReadString(section, "Auto", ""));
  enabledlist->Add("1");
}

// Replaces the loaded questions with those of one macro. The old state is cleared before the file
// and the macro are looked up, so a null file or an unknown macro leaves no questions behind.
void tmacrodefn::loadmacroquestion(const std::string& macroname) {
  CommonMacro = true;
  clearquestions();
  Additionalquestionslist->Clear();
  Commonquestionslist->Clear();
  WeightQuestionlist->Clear();
  Additionalright = Additionalleft = defaultspresent = false;
  fieldswanted.clear();
  additionalfieldswanted.clear();
  if (!pQZRMacroIni) return;
  OriginalAnswer.clear();
  GazeMess.clear();
  GazeSource.clear();
  shaperequired = PDRequired = ShapeOptional = false;
  StringList names;
  if (!findmacro(macroname, names, true)) return;
  for (const std::string& name : names) {
    const std::string field = pQZRMacroIni->ReadString("Question" + name, "Field", "");
    // A question without a field name has nowhere to put its answer, so it gets no line in the
    // lists.
    if (field.empty()) continue;
    addfield(fieldswanted, field, ':');
    appendquestion(name, field);
    const int i = questionlist->Count() - 1;
    const std::string& prompt = (*promptlist)[i];
    // A weighting question has a prompt ending in "%" and limits that round to 0 and 100. Its line
    // number is stored as text, so the entry holds good only until the lists are cleared.
    if (!prompt.empty() && prompt.back() == '%' && std::nearbyint(texttofloat((*minvallist)[i])) == 0 &&
        std::nearbyint(texttofloat((*maxvallist)[i])) == 100)
      WeightQuestionlist->Add(std::to_string(i));
  }
  defaultsapplied = false;
  // Choices moved to permittedlist left an empty line here, so they do not count as defaults.
  for (const std::string& d : *defaultlist)
    if (!d.empty()) defaultspresent = true;
}

// Compares a second macro with the loaded questions and appends the ones that are new. With A and
// B loaded, a macro of A and C puts A in the common list, puts C in the additional list and flags
// the eye given by addforright. CommonMacro is never set to true here; loadmacroquestion must run
// first to do that.
void tmacrodefn::addmacroquestion(const std::string& macroname, bool addforright, bool addingforothereye) {
  defaultspresent = Additionalright = Additionalleft = false;
  Additionalquestionslist->Clear();
  Commonquestionslist->Clear();
  if (!pQZRMacroIni) return;
  shaperequired = PDRequired = ShapeOptional = false;
  StringList names;
  if (!findmacro(macroname, names, false)) return;
  additionalfieldswanted.clear();
  for (const std::string& name : names) {
    const std::string field = pQZRMacroIni->ReadString("Question" + name, "Field", "");
    if (field.empty()) continue;
    if (questionlist->IndexOf(name) < 0) {
      addfield(additionalfieldswanted, field, ':');
      CommonMacro = false;
      if (Additionalquestionslist->Empty()) (addforright ? Additionalright : Additionalleft) = true;
      Additionalquestionslist->Add(name);
      appendquestion(name, field);
    } else {
      Commonquestionslist->Add(name);
    }
  }
  // Reached with CommonMacro still true when the second macro brought nothing new; it may still
  // lack questions that are loaded. With A and B loaded and a macro of only A, B becomes
  // additional. For addforright, the left eye is flagged if addingforothereye is set, otherwise
  // the right.
  if (CommonMacro) {
    for (const std::string& name : *questionlist) {
      if (names.IndexOf(name) >= 0) continue;
      if (CommonMacro) {
        CommonMacro = false;
        if (addingforothereye)
          (addforright ? Additionalleft : Additionalright) = true;
        else
          (addforright ? Additionalright : Additionalleft) = true;
      }
      Additionalquestionslist->Add(name);
    }
  }
  for (const std::string& d : *defaultlist)
    if (!d.empty()) defaultspresent = true;
}

// A compulsory shape is needed whatever the arguments; an optional one only once free-form data
// has been entered.
bool tmacrodefn::needsshape(bool /*Diarequested*/, bool Freeformentered) const {
  if (shaperequired) return true;
  if (ShapeOptional) return Freeformentered;
  return false;
}

// An answer name without a label, or with a blank one, is returned unchanged.
std::string tmacrodefn::MacroAnswerToOmaTag(const std::string& aMacroStr) const {
  const std::string tag = MacroOmaList->Values(aMacroStr);
  return trimmed(tag).empty() ? aMacroStr : tag;
}

// Renames the items of a "name=value|name=value" answer in two passes, keeping their values and
// order. The macro file's own labels are applied first, so the synonym pass also sees the names
// they produced. Without a macro file, "WRAP=5|CVD=12" becomes "ZTILT=5|BVD=12".
void tmacrodefn::StdTagsToMacroAnswers(std::string& AnswerStr) const {
  if (AnswerStr.empty()) return;
  StringList items;
  splitline(AnswerStr, items, '|');
  const auto rename = [&items](int at, const std::string& name) {
    items.Put(at, name + "=" + rawvaluepart(items[at]));
  };
  if (pQZRMacroIni) {
    // A failure while reading the file ends only this pass; the synonyms are still applied and the
    // answer is still joined again.
    try {
      StringList sections;
      pQZRMacroIni->ReadSections(sections);
      for (const std::string& section : sections) {
        const std::string field = pQZRMacroIni->ReadString(section, "Field", "");
        const std::string tag = pQZRMacroIni->ReadString(section, "OMATag", "");
        if (field.empty() || tag.empty()) continue;
        const int at = findnameindex(items, field);
        if (at >= 0) rename(at, tag);
      }
    } catch (...) {
      // The item names stay as they were.
      logcaughtexception("Macro answer tags");
    }
  }
  static const std::pair<const char*, std::vector<const char*>> synonyms[] = {
      {"BVD", {"BVD2", "CVD", "CVD2"}},
      {"ZTILT", {"BOW", "WRAP", "FWRAP", "FFA", "FFA2"}},
      {"PANTO", {"TILT", "FTILT", "PTILT", "PTILT2", "PantoscopicAngle"}},
      {"CAPE", {"CAPEOPT"}},
      {"ERCD", {"ERCDOPT"}}};
  for (const auto& [label, aliases] : synonyms) {
    for (const char* alias : aliases) {
      if (sametext(alias, label)) continue;
      const int at = findnameindex(items, alias);
      if (at >= 0) rename(at, label);
    }
  }
  joinline(items, AnswerStr, '|');
}
