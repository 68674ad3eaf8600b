/*
 * Fills the lists of the common lab settings record when they are first needed, answers questions
 * from them and does small file and folder jobs for a run. The loaders mark their work as done by
 * a flag or by the filled list itself, while the look-ups read what is there and load nothing, so
 * the loader has to run first. Settings come through one helper that gives null while there is no
 * data application object. Results stay in the record passed in, except the additional glazing
 * codes, which the catalogue object owns.
 */
#include "services/zycommonlists.h"

#include <clocale>
#include <cwctype>
#include <filesystem>
#include <locale.h>
#include <set>

#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "catalogue/dataobj.h"
#include "order/frametypes.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/textcodec.h"
#include "services/web/externalmess.h"
#include "tables/zycustomer.h"
#include "tables/zydataapp.h"
#include "tables/zysettings.h"
#include "base/sessionhook.h"

namespace fs = std::filesystem;

namespace {

// Creates the list on first use, so loaders can write without a null test; the record keeps
// ownership.
StringList& ensure(stringlistptr& list) {
  if (!list) list = std::make_unique<StringList>();
  return *list;
}

tzysettings* settings() { return zydataappassigned() ? getsettingsobj() : nullptr; }

// The lists are created empty when absent, so setmatchingid gets two valid pointers. Without a
// settings object nothing is written and the result is false.
bool savefamily(const char* prefix, stringlistptr& codes, stringlistptr& messages) {
  tzysettings* s = settings();
  if (!s) return false;
  return s->setmatchingid(prefix, &ensure(codes), &ensure(messages));
}

// Works on name=value lines. A missing list or name gives the name back, but a name found with an
// empty value gives the empty text.
std::string lookup(const stringlistptr& list, const std::string& name) {
  if (!list) return name;
  const int i = list->IndexOfName(name);
  if (i < 0) return name;
  return list->ValueFromIndex(i);
}

// ASCII is decided by range alone. Other characters are asked of a UTF-8 locale of its own, so the
// process locale has no say; if neither locale can be made, only ASCII letters pass.
bool isletter(char32_t ch) {
  if (ch < 0x80) return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
  // Made on the first non-ASCII character and kept for the rest of the run.
  static locale_t utf8 = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return utf8 && iswalpha_l(static_cast<wint_t>(ch), utf8);
}

}  // namespace

// ---- Lists from files -------------------------------------------------------------------------

void LoadReasons(zycommondatadefn& c) {
  if (c.Reasonsloaded) return;
  // Set before the reading, so a missing file is not tried again at each call.
  c.Reasonsloaded = true;
  StringList& redo = ensure(c.RedoReasons);
  readtextlist(redo, zyfilesfolder + "Redo_Reasons.txt");
  // A file with "!x" and "A" gives just "A"; a file with "A" gives an empty entry and "A". An
  // empty file still gives the one empty entry.
  if (redo.Count() > 0 && firstchar(redo[0]) == u'!')
    redo.Delete(0);
  else
    redo.Insert(0, "");
  StringList& draft = ensure(c.DraftReasons);
  readtextlist(draft, zyfilesfolder + "Draft_Reasons.txt");
  // Unlike the redo list, a draft list without lines stays empty.
  if (draft.Count() > 0) draft.Insert(0, "");
}

void LoadManualGlazing(zycommondatadefn& c) {
  if (c.Manualglazingloaded) return;
  c.Manualglazingloaded = true;
  StringList& list = ensure(c.Manualglazinglist);
  readtextlist(list, zyfilesfolder + "ManualGlazing.txt");
  list.Sort();
}

void LoadFrameCompletePrices(zycommondatadefn& c) {
  if (c.FrameCompletePricesloaded) return;
  c.FrameCompletePricesloaded = true;
  readtextlist(ensure(c.FrameCompletePriceslist), zyfilesfolder + "Frame_Complete_Pricing.txt");
}

bool SaveFrameCompletePrices(zycommondatadefn& c) {
  // A list that was never loaded must not replace the stored prices with nothing.
  if (!c.FrameCompletePriceslist) return false;
  return platform::writefileatomic(zyfilesfolder + "Frame_Complete_Pricing.txt",
                                   c.FrameCompletePriceslist->Text());
}

void LoadFrameProdMess(zycommondatadefn&) {}
void LoadLensProdMess(zycommondatadefn&) {}
void LoadLensOEMess(zycommondatadefn&) {}

bool SaveFrameProdMess(zycommondatadefn& c) {
  return savefamily("_FPC", c.FrameProdcodelist, c.FrameProdmesslist);
}
bool SaveLensProdMess(zycommondatadefn& c) {
  return savefamily("_LPC", c.LensProdcodelist, c.LensProdmesslist);
}
bool SaveLensOEMess(zycommondatadefn& c) {
  return savefamily("_LOC", c.lensOEcodelist, c.lensOEMesslist);
}

std::string readframeprodmess(const std::string& a, zycommondatadefn& c) {
  return lookup(c.FrameProdcodelist, a);
}
std::string readlensprodmess(const std::string& a, zycommondatadefn& c) {
  return lookup(c.LensProdcodelist, a);
}
std::string readlensOEmess(const std::string& a, zycommondatadefn& c) {
  return lookup(c.lensOEcodelist, a);
}
// The way back searches the message list by name, so that list needs message=code lines while the
// code list holds code=message.
std::string readframeprodcode(const std::string& a, zycommondatadefn& c) {
  return lookup(c.FrameProdmesslist, a);
}
std::string readlensprodcode(const std::string& a, zycommondatadefn& c) {
  return lookup(c.LensProdmesslist, a);
}
std::string readlensOEcode(const std::string& a, zycommondatadefn& c) {
  return lookup(c.lensOEMesslist, a);
}

// ---- Settings lists ---------------------------------------------------------------------------

void LoadPostbyValue(zycommondatadefn& c) {
  StringList& post = ensure(c.PostbyValuelist);
  if (!post.Empty()) return;
  tzysettings* s = settings();
  StringList codes, values;
  if (s) s->findmatchingid("PSR-", &codes, &values);
  for (int i = 0; i < codes.Count(); ++i)
    if (platform::trimmed(values[i]) == "V") post.Add(codes[i]);
  // This item also makes the list non-empty, so later calls return at the top even when no code
  // had the value "V".
  post.Add("");
  StringList& wholesale = ensure(c.PostWholesalecodelist);
  wholesale.Clear();
  const std::string prefix = findid(s, "PostprefixWholesale", "");
  if (prefix.empty() || !s) return;
  s->findmatchingid("PST-" + prefix, &codes, &values);
  // The set sorts and removes duplicates: codes 7201, 7202 and 81 give "720" and "81", a shorter
  // code being taken whole.
  std::set<std::string> found;
  for (const std::string& code : codes) found.insert(code.substr(0, 3));
  for (const std::string& code : found) wholesale.Add(code);
}

void loadtestcustomers(zycommondatadefn& c) {
  if (c.Testcustomerchecked) return;
  // Set at the first call whatever it finds, so the customer table must be open by then for its
  // marked accounts to be taken in.
  c.Testcustomerchecked = true;
  StringList& list = ensure(c.Testcustomerlist);
  readtextlist(list, datafolder() + "testcustomer.txt");
  tzycustomer* customers = zydataappassigned() ? getcustomerobj() : nullptr;
  if (!customers || !customers->TableOpen) return;
  customers->WhileNotEOF([&] {
    customers->readdata();
    if (customers->d.testcustomer) list.Add(customers->d.account);
  });
}

// Compares whole lines exactly, case and spaces included. Until loadtestcustomers has made the
// list, the answer is false for every account.
bool testcustomer(const std::string& account, zycommondatadefn& c) {
  if (!c.Testcustomerlist) return false;
  for (const std::string& line : *c.Testcustomerlist)
    if (line == account) return true;
  return false;
}

// ---- Trays, folders, routes and the session ---------------------------------------------------

bool goodtraynumber(const std::string& atray, zycommondatadefn& c) {
  // Checked before the conversion, so that the length limits count characters and not bytes: "É12"
  // is three characters in four bytes.
  if (!platform::isvalidutf8(atray)) return false;
  const std::u32string chars = platform::utf8to32(atray);
  const int length = static_cast<int>(chars.size());
  if (length < c.Mintraylength || length > c.Maxtraylength) return false;
  for (char32_t ch : chars)
    if (!(ch >= '0' && ch <= '9') && !isletter(ch)) return false;
  return true;
}

void MakeTestWorkfolder(zycommondatadefn& c) {
  const TDateTime now = platform::now();
  std::string folder = zyfilesfolder + "Testing/" + datetoyymmdd(now) + timetotext("", now);
  std::error_code ec;
  fs::create_directories(folder, ec);
  c.TestWorkfolder = addslash(folder);
}

std::string GetTestWorkfolder(zycommondatadefn& c) {
  // The stored name is the mark that the folder was made, so a run keeps one folder although its
  // name comes from the clock.
  if (c.TestWorkfolder.empty()) MakeTestWorkfolder(c);
  return c.TestWorkfolder;
}

void saveroute(const std::string& proutename, const std::string& pbuttonname,
               zycommondatadefn& c) {
  c.Routename = proutename;
  c.Buttonname = pbuttonname;
  // The route name matches in any case; other routes are recorded in the settings record but write
  // no file.
  if (uppertext(proutename) != "REPORTS") return;
  const std::string name = localfolder() + "Reportschosen.txt";
  StringList list;
  readtextlist(list, name);
  // The newest button goes last and the list is cut from the front: a file of 250 lines grows to
  // 251 and loses its oldest.
  list.Add(pbuttonname);
  while (list.Count() > 250) list.Delete(0);
  std::string error;
  if (!platform::writefileatomic(name, list.Text(), &error))
    zysessionlog("Reports chosen not written " + name + ": " + error);
}

bool Loggedintoday(zycommondatadefn& c) {
  // No recorded login time counts as logged in.
  if (c.Logintime.empty()) return true;
  // The login time begins with yymmdd, so its first six characters are compared with today's date.
  if (c.Logintime.substr(0, 6) == datetoyymmdd(platform::now())) return true;
  // TDateTime counts in days, so 0.25 is six hours: a login at 22:00 still holds at 03:00 the next
  // day, when the date test above fails.
  return platform::now() - c.Logindt < 0.25;
}

std::string thisprocess(zycommondatadefn& c) {
  if (c.ThisProcessId.empty()) c.ThisProcessId = processidtext();
  return c.ThisProcessId;
}

void LoadAdditionalGlazing(tQZRDatadefn& qzrdata) {
  if (!qzrdata.dataobj || qzrdata.dataobj->AdditionalGlazecodescreated) return;
  tdataobj& cat = *qzrdata.dataobj;
  cat.AdditionalGlazecodeslist = std::make_unique<StringList>();
  cat.AdditionalGlazeDescriplist = std::make_unique<StringList>();
  // The flag sits on the catalogue object, so a new catalogue object gets its codes loaded afresh.
  cat.AdditionalGlazecodescreated = true;
  if (!qzrdata.Addframedata) qzrdata.Addframedata = std::make_unique<tAddframedefn>();
  tAddframedefn& add = *qzrdata.Addframedata;
  add.loadaddframedata();
  const std::pair<const StringList*, const StringList*> kinds[] = {
      {&add.AddPlasticFramecodes, &add.AddPlasticFrameDescrips},
      {&add.AddMetalFrameCodes, &add.AddMetalFrameDescrips},
      {&add.AddRimlessFrameCodes, &add.AddRimlessFrameDescrips},
      {&add.AddSupraFrameCodes, &add.AddSupraFrameDescrips},
      {&add.AddThickSupraFramecodes, &add.AddThickSupraFrameDescrips},
      {&add.AddThickRimlessFrameCodes, &add.AddThickRimlessFrameDescrips}};
  tzysettings* s = settings();
  for (const auto& [codes, descrips] : kinds)
    for (int i = 0; i < codes->Count(); ++i) {
      const std::string& code = (*codes)[i];
      if (firstchar(findid(s, "EXT2" + code, "")) != u'G') continue;
      cat.AdditionalGlazecodeslist->Add(code);
      // Codes and descriptions are paired by index, so a missing description goes in as an empty
      // text to keep both lists the same length.
      cat.AdditionalGlazeDescriplist->Add(i < descrips->Count() ? (*descrips)[i] : std::string());
    }
  // These globals only point at the lists; the catalogue object owns them, so they are valid no
  // longer than it keeps them.
  additionalglazecodes = cat.AdditionalGlazecodeslist.get();
  additionalglazedescrips = cat.AdditionalGlazeDescriplist.get();
}

void ApplyExternalMessage(int pExternalMessagecode, std::int64_t pJobnum,
                          const std::string& pmessagestr, const std::string& puserid,
                          zycommondatadefn& c) {
  if (!c.Externalmess) return;
  texternalmessobj& m = *c.Externalmess;
  // The record has one message object, so each call overwrites the fields of the one before; they
  // must all be set before the send.
  m.Messtype = pExternalMessagecode;
  m.Jobnum = pJobnum;
  m.Messagedata = pmessagestr;
  m.Userid = puserid;
  m.sendexternalmessage();
}

void removeprevioustrayfiles(const std::string& atray, zycommondatadefn& c) {
  const std::string tray = platform::trimmed(atray);
  // An empty tray would leave just the extension as the file name, so it is refused whatever the
  // length limits allow.
  if (tray.empty() || !goodtraynumber(tray, c)) return;
  previoustraydefn& p = c.Previoustray;
  tzysettings* s = settings();
  // The notread mark means the setting has not been asked for yet. An empty answer replaces it
  // too, so each folder is looked up once per record and a changed setting is not seen after that.
  auto folder = [&](std::string& field, const char* id) {
    if (field == previoustraydefn::notread) field = s ? s->findfolder(id, "", zyfilesfolder) : "";
  };
  if (p.fileext == previoustraydefn::notread) p.fileext = findid(s, "Tracefileext", ".oma");
  folder(p.vcafolder, "vcaglazerfolder");
  folder(p.externalvcafolder, "vcaexternalfolder");
  folder(p.hotelvcafolder, "hotelvcafolder");
  if (p.surfacefolder == previoustraydefn::notread) {
    folder(p.surfacefolder, "VCASurffolder");
    if (!p.surfacefolder.empty()) p.surfacefolder = addslash(p.surfacefolder);
  }
  const std::string name = tray + p.fileext;
  // goodtraynumber has checked the tray only; the extension comes from a setting and could bring a
  // path separator with it.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return;
  for (const std::string* f : {&p.vcafolder, &p.externalvcafolder, &p.hotelvcafolder,
                               &p.surfacefolder}) {
    // An empty folder means none is configured; joining the name to it would point outside the
    // configured folders.
    if (f->empty()) continue;
    const fs::path file = fs::path(addslash(*f)) / name;
    std::error_code ec;
    // The joined path must still lie directly in the folder: for "/a/" and "12.oma" both sides
    // give "/a", while a name that changes the directory is skipped.
    if (file.parent_path().lexically_normal() != fs::path(addslash(*f)).parent_path().lexically_normal())
      continue;
    // With the error code a path that cannot be examined counts as no file instead of throwing;
    // directories are left alone.
    if (fs::is_regular_file(file, ec)) (void)deletefile(file.string());
  }
}
