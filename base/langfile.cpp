/*
 * Keeps the texts of a screen and its messages as name=value records, loaded from and saved to one
 * file per screen and language. A langmessdefn owns a langfiledefn and works by its mode: reading
 * replaces texts with their records, writing gathers the texts that have none and saves them at
 * the latest in the destructor. The registry langformnames is shared by all langmessdefn objects,
 * so an earlier one can decide which screen name a later one uses.
 */
#include "base/langfile.h"

#include <exception>

#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrsystem.h"
#include "base/sessionhook.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "base/caughtexception.h"

StringList langformnames = [] {
  StringList l;
  l.SetSorted(true);
  return l;
}();
std::string currentlangcode;
bool langwritemode = false;

namespace {

constexpr const char* Utf8Bom = "\xEF\xBB\xBF";
constexpr const char* DefaultLangCode = "Default";

std::string langcodeor(const std::string& code) { return code.empty() ? DefaultLangCode : code; }

bool startswith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// An edit's text, for example, is never collected from the screen, but a record a translator adds
// for it is applied; a form's text is collected and never applied.
const std::vector<langkind> langkinds = {
    {"label", true, true},        {"edit", false, true},         {"button", true, true},
    {"tabs", true, true},         {"group", true, true},         {"panel", true, true},
    {"radio", true, true},        {"radio-items", true, true},   {"radio-button", true, true},
    {"check", true, true},        {"combo", false, true},        {"memo", false, true},
    {"listbox", false, true},     {"listview", true, true},      {"form", true, false},
};

// The match is exact, case included. Null means an unknown kind, which both screen loops skip.
const langkind* findlangkind(const std::string& kind) {
  for (const langkind& k : langkinds)
    if (kind == k.kind) return &k;
  return nullptr;
}

// ---- langfiledefn ---------------------------------------------------------------------------

langfiledefn::langfiledefn(const std::string& foldername) {
  langrecords.SetSorted(true);
  langrecords.SetDuplicates(platform::Duplicates::Ignore);
  langfoldername = addslash(foldername) + "lang_files";
  if (!foldername.empty() && !platform::folderexists(langfoldername)) platform::forcefolders(langfoldername);
}

langfiledefn::~langfiledefn() = default;

std::string langfiledefn::filenamefor(const std::string& pscreenname, const std::string& plangcode) const {
  return langfoldername + "/" + langcodeor(plangcode) + "_" + pscreenname + ".lang";
}

// The name is set and the old records are dropped before anything can fail, so a missing or
// unreadable file still leaves savefile the right target and no records of an earlier screen.
void langfiledefn::readlangfile(const std::string& pscreenname, const std::string& plangcode) {
  langfilename = filenamefor(pscreenname, plangcode);
  langrecords.Clear();
  if (!platform::fileexists(langfilename)) return;
  std::string bytes;
  if (!platform::readfilebytes(langfilename, bytes)) return;
  // UTF-16 marks are not valid UTF-8, so without this test such a file would be taken for an 8-bit
  // one and rewritten garbled.
  const bool utf16 = startswith(bytes, "\xFF\xFE") || startswith(bytes, "\xFE\xFF");
  const std::string body = startswith(bytes, Utf8Bom) ? bytes.substr(3) : bytes;
  StringList lines;
  if (!utf16 && !platform::isvalidutf8(body)) {
    // An 8-bit file: read in the Windows code page and converted in place on its first reading.
    lines.SetText(platform::cp1252to8(body));
    std::string error;
    // A failed rewrite is only logged; the converted lines are in memory and are loaded all the
    // same.
    if (!platform::writefileatomic(langfilename, Utf8Bom + lines.Text(), &error))
      zysessionlog("Language file " + langfilename + " not rewritten as UTF-8: " + error);
  } else {
    lines.SetText(platform::decodefiletext(bytes));
  }
  for (const std::string& line : lines) langrecords.Add(line);
}

bool langfiledefn::readrecord(const std::string& componenttype, const std::string& name,
                              std::string& textstr) const {
  // Kind "button" and name "Ok1" find the line "button_Ok1=Close" and give "Close". A record with
  // an empty value still counts as found.
  const int i = langrecords.IndexOfName(componenttype + "_" + name);
  if (i < 0) return false;
  textstr = valuepart(langrecords[i]);
  return true;
}

void langfiledefn::writerecord(const std::string& componenttype, const std::string& name,
                               const std::string& textstr) {
  // A refused text leaves an existing record of that name as it is; it does not remove it.
  if (textstr.empty() || textstr[0] == '{') return;
  langrecords.SetValue(componenttype + "_" + name, textstr);
}

bool langfiledefn::savefile() {
  std::string error;
  // Standard exceptions become a log line and false, which matters because ~langmessdefn calls
  // this, and an exception leaving a destructor ends the program.
  try {
    langrecords.Sort();
    if (platform::writefileatomic(langfilename, Utf8Bom + langrecords.Text(), &error)) return true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  zysessionlog("Language file " + langfilename + " not saved: " + error);
  return false;
}

// Starts from the file, not from memory: records added to langrecords and not yet saved are gone
// after this call.
void langfiledefn::makelangrecords(const std::string& pscreenname, const std::string& plangcode, langscreen* c) {
  langrecords.Clear();
  readlangfile(pscreenname, langcodeor(plangcode));
  if (c) {
    for (int i = 0; i < c->componentcount(); ++i) {
      const std::string name = c->componentname(i);
      for (const std::string& kind : c->componentkinds(i)) {
        const langkind* k = findlangkind(kind);
        if (!k || !k->written) continue;
        std::string existing;
        // Existing translations are never overwritten.
        if (readrecord(kind, name, existing)) continue;
        writerecord(kind, name, c->readtext(i, kind));
      }
    }
  }
  // Runs even without a screen or new records, so the file is written in any case.
  savefile();
}

void langfiledefn::loadlangrecords(const std::string& pscreenname, const std::string& plangcode, langscreen* c) {
  readlangfile(pscreenname, plangcode);
  if (langrecords.Empty() || !c) return;
  try {
    for (int i = 0; i < c->componentcount(); ++i) {
      const std::string name = c->componentname(i);
      for (const std::string& kind : c->componentkinds(i)) {
        const langkind* k = findlangkind(kind);
        if (!k || !k->applied) continue;
        // A control without a record keeps its text untouched.
        std::string text;
        if (!readrecord(kind, name, text)) continue;
        if (kind == "listview") {
          StringList captions;
          splitline(text, captions, '|');
          // The columns decide the count: "Name|Size" on three columns sets the first two and
          // gives the third its own caption again, while surplus captions are ignored.
          for (int col = 0; col < c->columncount(i); ++col) {
            // Caught per column, so one failing caption does not stop the columns and controls
            // after it.
            try {
              c->setcolumncaption(i, col, col < captions.Count() ? captions[col] : c->columncaption(i, col));
            } catch (...) {
              logcaughtexception("Column caption of " + name);
            }
          }
          continue;
        }
        // An empty text names no items, so the group keeps those it has; other kinds that get this
        // far do receive an empty text.
        if (kind == "radio-items" && text.empty()) continue;
        c->writetext(i, kind, text);
      }
    }
  } catch (...) {
    // The controls not reached keep their texts.
    logcaughtexception("Language file " + langfilename);
  }
}

void langfiledefn::findlangfiles(StringList* t, const std::string& foldername) {
  if (t) findfilesdetail(foldername, "*.lang", *t, nullptr, nullptr);
}

// ---- langmessdefn ---------------------------------------------------------------------------

langmessdefn::langmessdefn(const std::string& componentname, const std::string& foldername,
                           const std::string& formname, const std::string& langcode, bool writemode)
    : langrec(std::make_unique<langfiledefn>(foldername)) {
  // A form name that was registered as a component stands for that component's screen: after
  // "Frame1=Orders", the form name "Frame1" opens the file of "Orders".
  const int registered = langformnames.IndexOfName(formname);
  if (registered >= 0) {
    aformname = langformnames.ValueFromIndex(registered);
  } else {
    aformname = formname;
    // The first registration of a component wins; later ones with another form name change
    // nothing.
    if (!componentname.empty() && langformnames.IndexOfName(componentname) < 0)
      langformnames.Add(componentname + "=" + formname);
  }
  alangcode = langcodeor(langcode);
  areadmode = !writemode;
  langrec->langfilename = langrec->filenamefor(aformname, alangcode);
}

langmessdefn::~langmessdefn() {
  // Replaces the whole file with the records in memory, so those of the file must have been loaded
  // before, or they are lost.
  if (!areadmode) langrec->savefile();
}

// "Save &As: file" becomes "Save_As__file". An "=" has to go because it would end the record's
// name too early. Different messages can share a key: "a b" and "a:b" both give "a_b" and so one
// translation.
std::string langmessdefn::messagekey(const std::string& s) {
  std::string key;
  for (char ch : platform::trimmed(s)) {
    switch (ch) {
      case '&': break;
      case ' ':
      case '=':
      case ':':
      case '"':
      case '\'':
      case '\\':
      case '/': key += '_'; break;
      default: key += ch;
    }
  }
  return key;
}

// The key comes from the text as passed in, so s must still hold the original message; a text
// already translated would be looked up under another key.
void langmessdefn::findmessage(std::string& s) {
  const std::string key = messagekey(s);
  std::string translated;
  const bool found = langrec->readrecord("message", key, translated);
  if (areadmode) {
    if (found) s = translated;
  } else if (!found) {
    langrec->writerecord("message", key, s);
  }
}

// With "Not saved|details" the key is made from "Not saved", and that part is also what s keeps
// when no translation exists.
void langmessdefn::readmessage(std::string& s, const std::string& defmess) {
  const std::size_t bar = defmess.find('|');
  s = bar == std::string::npos ? defmess : defmess.substr(0, bar);
  findmessage(s);
}

// Replaces an existing translation in either mode, but in read mode the destructor does not save,
// so savefile must be called for it to last.
void langmessdefn::writemessage(const std::string& s, const std::string& newmessage) {
  langrec->writerecord("message", messagekey(s), newmessage);
}

// In write mode the file is saved within this call; messages gathered afterwards wait for the
// destructor.
void langmessdefn::doscreenparse(langscreen* c) {
  if (!c) return;
  if (areadmode)
    langrec->loadlangrecords(aformname, alangcode, c);
  else
    langrec->makelangrecords(aformname, alangcode, c);
}
