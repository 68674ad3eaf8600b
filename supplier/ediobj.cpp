/*
 * Turns the current order into a supplier order file and passes copies on. makeedifile drives the
 * work: it picks a format, has GetEDIFilename choose folder, name and final format, applies the
 * lab rules, calls makexfr and then sends the copies. GetEDIFilename can override the requested
 * format and reports its choice through Usefileformat, so it must run before anything that depends
 * on the format. The order and its session come from currentdatadefn, not from the caller.
 * errormessage carries the outcome: while it is empty the build counts as good.
 */
#include "supplier/ediobj.h"

#include <filesystem>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "base/qzrfiles.h"
#include "base/qzrsystem.h"
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/stringlist.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "supplier/edilabrules.h"
#include "supplier/makexfr.h"
#include "traces/omafile.h"

namespace {
// Only the text is uppercased, so the part must be given in capitals or it is never found.
bool hastext(const std::string& text, const char* part) {
  return uppertext(text).find(part) != std::string::npos;
}

// A value of the order used as (part of) one file or folder name: the punctuation of safe
// names, control characters and the folder separators become "_", and a name of dots alone
// (the folder itself or its parent) becomes underscores.
std::string namepart(const std::string& text) {
  std::string out = cleanfilename(safename(text, true));
  // Dots alone survive as a valid name but would mean a folder: ".." becomes "__", while "a.b"
  // keeps its dot.
  if (!out.empty() && out.find_first_not_of('.') == std::string::npos) out.assign(out.size(), '_');
  return out;
}

std::string withslash(const std::string& folder) { return addslash(folder, "/"); }

// True when the file name lies inside the folder (or one of its subfolders).
bool liesunder(const std::string& name, const std::string& folder) {
  namespace fs = std::filesystem;
  // An empty folder means the current one. Both paths then get the same relative form, since a
  // relative path cannot be measured against an absolute one.
  const fs::path base = fs::path(folder.empty() ? "." : folder).lexically_normal();
  const fs::path file = fs::path(folder.empty() ? "./" + name : name).lexically_normal();
  // This compares path text only and does not touch the disk. With the folder "/edi/", the name
  // "/edi/../x.xfr" normalizes to "/x.xfr" and gives "../x.xfr", which the loop below rejects.
  const fs::path rel = file.lexically_relative(base);
  if (rel.empty() || rel == ".") return false;
  for (const auto& part : rel)
    if (part == "..") return false;
  return true;
}

// The manufacturer of a lens code from the catalogue, read into the catalogue's lens record.
std::string manufacturer(tdataobj* catalogue, lens_detaildefn* record, const std::string& code) {
  // An empty result stands for a missing catalogue or record as well as for an unknown lens. The
  // caller's record is the read buffer, so its earlier content is not kept.
  if (!catalogue || !record) return {};
  return catalogue->Readlensdata(code, *record, false) ? record->inmanuf : std::string();
}

// The format number asked for by the user name: "B2B" 13, "T12" 22, "edi:" followed by a
// whole number up to the next blank that number; otherwise the lab's.
int userformat(const usersessiondefn& U) {
  // The tests run from weakest to strongest and the last match wins: a user name with both "B2B"
  // and "edi:14" gives 14, and "edi:7 north" gives 7.
  int format = U.LabEDIFileFormat;
  const std::string name = uppertext(U.UserName);
  if (name.find("B2B") != std::string::npos) format = 13;
  if (name.find("T12") != std::string::npos) format = 22;
  const std::size_t at = name.find("EDI:");
  if (at != std::string::npos) {
    const std::string rest = U.UserName.substr(at + 4);
    const std::string number = rest.substr(0, rest.find(' '));
    // A format number is whole digits: nothing after "edi:" is no number (not format 0).
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) format = texttoint(number);
  }
  return format;
}

// The OMA text framed for format 6: FS first, RS before the CRC record, GS last, then two
// line breaks.
void frameomatext(tomafileobj& oma) {
  std::string& text = oma.omastr;
  (void)oma.omastrtolist();
  // A separator already present at either end is not doubled. Once FS is in place the text cannot
  // be empty, which the back() call below relies on.
  if (text.empty() || text.front() != '\x1c') text.insert(text.begin(), '\x1c');
  if (text.back() != '\x1d') text += '\x1d';
  // The search comes after FS is inserted, as that shifts every position by one. The line breaks
  // are added last so that they follow GS.
  const std::size_t crc = text.find("CRC=");
  if (crc != std::string::npos) text.insert(crc, 1, '\x1e');
  text += "\r\n\r\n";
}

// The copies of the order file for the lab's alternative destinations: a folder receives the
// file, an address the mail (or the P&A notice); one log line each with its outcome.
void sendcopies(const std::string& edifilename, tQZRDatadefn& O, const usersessiondefn& usersessiondata) {
  // Without destinations, or without a file on disk, nothing is sent and nothing is logged.
  const StringList* destinations = usersessiondata.LabAltEDIFolders.get();
  if (!destinations || destinations->Empty() || !platform::fileexists(edifilename)) return;
  const std::string name = std::filesystem::path(edifilename).filename().string();
  const usersessiondefn& U = *O.Usersessiondata;
  for (const std::string& raw : *destinations) {
    const std::string entry = platform::trimmed(raw);
    if (entry.empty()) continue;
    std::string outcome;
    std::string target = entry;
    // An "@" is all that tells a mail address from a folder.
    if (entry.find('@') == std::string::npos) {
      target = withslash(entry);
      if (!platform::folderexists(target)) (void)platform::forcefolders(target);
      // lasterrortext is shared between calls. It is cleared before each attempt so that a failure
      // does not report the text of an earlier destination.
      lasterrortext.clear();
      const int code = copyfilebyblock(edifilename, target + name);
      outcome = code == 0 ? "copied" : "failed: " + (lasterrortext.empty() ? "copy code " + inttotext(code) : lasterrortext);
    } else if (!usersessiondata.LabSendPandANotification) {
      lasterrortext.clear();
      outcome = emailorderfile(O.dataobj->filesfolder + "ediremove.txt", edifilename, U.Labsmtp, U.LabFromMail, entry,
                               "", false)
                    ? "mailed"
                    : "failed: " + lasterrortext;
    } else if (texttoint(O.inp.ordertypecode) == 1) {
      // When the lab wants notices, the mail names the order and the file but the file itself is
      // not passed along. This applies to order type 1 only.
      const std::string subject =
          "P&A - " + O.inp.cusno + " - " + O.inp.jobnum + " - " + O.inp.CustReference;
      lasterrortext.clear();
      outcome = sendsmtpmessage(subject, subject + "\r\n" + name, U.Labsmtp, U.LabFromMail, entry, "")
                    ? "mailed"
                    : "failed: " + lasterrortext;
    } else {
      outcome = "not sent: no notice for this order type";
    }
    O.addsessionlog("AltFolder: Copy from " + edifilename + " to " + target + name + " " + outcome);
  }
}

std::string messageor(const std::string& text, const char* fallback) {
  return text.empty() ? std::string(fallback) : text;
}
}  // namespace

TEDIobj::TEDIobj() = default;

TEDIobj::~TEDIobj() = default;

// Registers a maker rather than an object, so each call of the hook yields a new one.
void installediobjhooks() {
  providers().ediobj = [] { return makeheld<TEDIobj>(); };
}

// Numbers without a case, such as 3 or a negative one, end in ".xfr". The result is a default for
// the caller, which replaces it for order type 31.
std::string edifileextension(int format, const usersessiondefn& U) {
  switch (format) {
    case 0: return ".ediorder";
    case 1: return ".xfr";
    case 2: return ".rx";
    case 4: return hastext(U.Labname, "PENTAX") ? ".pentax" : ".hoya";
    case 5: return hastext(U.UserName, "T12") ? ".T12" : ".xml";
    case 6:
    case 7: return hastext(U.UserName, "B2B") ? ".xml" : ".RXE";
    case 8: return ".OPS";
    case 9: return ".xml";
    case 10:
    case 16:
    case 17: return ".csv";
    case 11:
    case 13:
    case 18:
    case 19:
    case 20:
    case 24:
    case 26:
    case 28: return ".xml";
    case 12: return ".ou1";
    case 14: return ".edi";
    case 15: return ".olo";
    case 21: return ".txt";
    case 22: return ".t12";
    case 23: return ".boss";
    case 25: return ".vca";
    case 27: return ".hkoorder";
    case 51:
    case 52: return ".json";
    default: return ".xfr";
  }
}

tQZRDatadefn* currentdatadefn() { return getcurrentdatadefn(); }

// Besides the name, this sets Usefileformat, MakeLocalfile and the session's LocalEDIfile, and it
// may fill in the order's manufacturers. edifilename is cleared first, so after a refusal no
// earlier order's name is left in it.
std::string TEDIobj::GetEDIFilename(int aEDIFileFormat) {
  MakeLocalfile = false;
  edifilename.clear();
  tQZRDatadefn* O = currentdatadefn();
  if (!O || !O->Usersessiondata) {
    errormessage = "No current order to name an order file for";
    return {};
  }
  tInputdefn& inp = O->inp;
  usersessiondefn& U = *O->Usersessiondata;

  const std::string prefix = U.UserLabreference.empty() ? namepart(inp.cusno) : safename(U.UserLabreference, false);

  // Lenses made by the lab itself go to the local folder.
  bool local = false, rightlocal = false, leftlocal = false;
  std::string localmanuf, combomanuf;
  // Local making is considered only for order type 0 and only when the lab has a local folder;
  // otherwise the three flags stay false.
  if (!U.LabLocalEdiFolder.empty() && texttoint(inp.ordertypecode) == 0) {
    localmanuf = messageor(O->messdata.inpmess.LocalManufmess, "Local");
    combomanuf = messageor(O->messdata.inpmess.ComboManufmess, "Combo Package");
    tdataobj* catalogue = O->dataobj.get();
    if (inp.rmanuf.empty()) {
      inp.rmanuf = manufacturer(catalogue, catalogue ? catalogue->RLensData.get() : nullptr, inp.rlenscode);
      // Equal lens codes share one lookup. If that found nothing, the left manufacturer is still
      // empty and is looked up below.
      if (inp.rlenscode == inp.llenscode) inp.lmanuf = inp.rmanuf;
    }
    if (inp.lmanuf.empty())
      inp.lmanuf = manufacturer(catalogue, catalogue ? catalogue->LLensdata.get() : nullptr, inp.llenscode);
    auto islocal = [&](const std::string& manuf) {
      return platform::sametext(manuf, localmanuf) || platform::sametext(manuf, combomanuf);
    };
    rightlocal = islocal(inp.rmanuf);
    leftlocal = islocal(inp.lmanuf);
    // An eye that was not entered does not count against local making. A local right lens alone
    // makes the order local, but a local right with an entered left from another maker does not.
    local = (rightlocal || !inp.rightentered()) && (leftlocal || !inp.leftentered());
  }
  O->addsessionlog("GetEdiFileName " + U.LabLocalEdiFolder + " " + booltotext(local) + " " + booltotext(rightlocal) +
                   " " + booltotext(leftlocal) + " " + inp.rmanuf + " " + inp.rlenscode + " " + inp.lmanuf + " " +
                   inp.llenscode + " " + localmanuf + " " + booltotext(inp.rightentered()) + " " +
                   booltotext(inp.leftentered()));
  U.LocalEDIfile = local;

  std::string folder = withslash(local ? U.LabLocalEdiFolder : U.LabEDIFolder);
  // Held orders wait in a subfolder. Formats 9 and 15, format 5 and order type 31 start again from
  // the lab's folder below, so the hold does not affect their names.
  if (U.LabEDIholdorders) {
    folder += "waiting/";
    if (!platform::folderexists(folder)) (void)platform::forcefolders(folder);
  }
  // For example, the folder "/edi/", prefix "C12" and reference "1001" give "/edi/C121001", to
  // which the extension is added later.
  std::string stem = folder + prefix + cleanfilename(safename(inp.jobreference, O->Unicode));
  // The suffix keeps the second supplier's file from overwriting the first one's, as both use the
  // same reference.
  if (inp.SecondSupplier) stem += "_" + namepart(inp.jobnum) + "_2nd";
  std::string base = folder;

  // A local order takes precedence over a second supplier, and both override the requested format.
  // The final number is stored because makeedifile must build in the same format as the name.
  int format = aEDIFileFormat >= 0 ? aEDIFileFormat : U.LabEDIFileFormat;
  if (local) {
    format = 26;
  } else if (inp.SecondSupplier) {
    format = U.LabEDIFileFormat2;
    MakeLocalfile = true;
  }
  Usefileformat = format;

  std::string extension = edifileextension(format, U);
  const std::string edifolder = withslash(U.LabEDIFolder);
  // Wherever a format has its own folder, base moves along with stem, because the check at the end
  // measures the name against base.
  if (format == 5) {
    const std::string customer = edifolder + namepart(inp.cusno);
    if (!platform::folderexists(customer)) (void)platform::forcefolders(customer);
    base = customer + "/";
    stem = base + safename(inp.jobreference, false);
  } else if (format == 9) {
    base = edifolder;
    stem = base + safename(inp.cusno + "-" + inp.jobreference, false);
  } else if (format == 15) {
    base = edifolder;
    stem = base + (inp.jobnum.empty() ? todaydd() + timehhnnss() : safename(inp.jobnum, false));
  }
  // This comes last and replaces the folder, stem and extension chosen above for any format. The
  // date and time in the name tell apart several files of one customer.
  if (inp.ordertypecode == "31") {
    base = edifolder;
    stem = base + namepart(inp.cusno) + todayyymmdd() + timehhnnss();
    extension = format == 206 ? ".XML" : ".cse";
  }

  const std::string name = stem + extension;
  // The name is made partly of order and session texts, so the finished path is checked as a
  // whole. It reaches edifilename only when it passes.
  if (!liesunder(name, base)) {
    errormessage = "Order file name " + name + " is outside its folder " + base;
    O->addsessionlog(errormessage);
    return {};
  }
  edifilename = name;
  return edifilename;
}

// Errors are collected in errormessage rather than thrown: standard exceptions from any step end
// up there too, and the return value is simply whether it stayed empty.
bool TEDIobj::makeedifile(const std::string& ordno, const std::string& enteredyymmdd,
                          const usersessiondefn& usersessiondata) {
  (void)enteredyymmdd;
  errormessage.clear();
  warnings.Clear();
  tQZRDatadefn* O = currentdatadefn();
  if (!O || !O->Usersessiondata || !O->dataobj) {
    errormessage = "No current order to make an order file for";
    return false;
  }
  try {
    int format = userformat(usersessiondata);
    if (GetEDIFilename(format).empty()) {
      if (errormessage.empty()) errormessage = "No order file name";
      O->addsessionlog("Make EDI file error:" + errormessage);
      return false;
    }
    // The naming step may have chosen another format. A user name asking for 13 on a locally made
    // order gives 26, and rules and build must follow that.
    if (Usefileformat >= 0 && Usefileformat != format) format = Usefileformat;
    // The rules need the final format, since one of them runs only for 25, and they must precede
    // the build because they change the order that is written.
    applyedilabrules(*O, format, &warnings);
    tdataobj& catalogue = *O->dataobj;
    // Macros are loaded once per catalogue object; a failed load does not stop the order.
    if (!catalogue.Macroini) {
      StringList discarded;
      (void)catalogue.LoadMacro(&discarded);
    }
    // Format 99 skips the build, but the copies are still tried if a file of that name exists.
    if (format != 99) {
      std::string number = ordno;
      // Short order numbers are padded to six characters, "123" to "000123"; longer ones stay
      // whole.
      if (number.size() < 6) number.insert(0, 6 - number.size(), '0');
      // The list is loaded only while it is empty. Its file name is set before loading and is also
      // handed to makexfr.
      if (catalogue.Combidatalist.Empty()) {
        catalogue.CurrentCombidatafilename = catalogue.FindcurrentCombidataname();
        (void)catalogue.LoadCombilist();
      }
      if (usersessiondata.LabEDIFileFormat == 6 && O->omafile && !O->omafile->omastr.empty())
        frameomatext(*O->omafile);
      const std::string folder = std::filesystem::path(edifilename).parent_path().string();
      if (!folder.empty() && !platform::folderexists(folder)) (void)platform::forcefolders(folder);
      // A failed build may leave no text of its own. A general message is set then, as an empty
      // errormessage would count as success and let the copies go out.
      if (!makexfr(number, edifilename, *O, catalogue.CurrentCombidatafilename, errormessage, aversionstr,
                   &warnings) &&
          errormessage.empty())
        errormessage = "xfr file not created " + edifilename;
      O->addsessionlog("MakeXFRFile " + edifilename);
    }
    // A file left from an earlier order under this name is not this order: after a failed
    // build nothing is sent.
    if (errormessage.empty()) sendcopies(edifilename, *O, usersessiondata);
    // A missing file is only logged here and does not turn the result into a failure. Format 0 is
    // exempt from the check.
    if (format != 0 && !platform::fileexists(edifilename)) O->addsessionlog("Missing EDI file " + edifilename);
  } catch (const std::exception& e) {
    errormessage = std::string("Make EDI file ") + e.what();
  }
  if (!errormessage.empty()) O->addsessionlog("Make EDI file error:" + errormessage);
  return errormessage.empty();
}

bool TEDIobj::makevisionwebfile(const std::string&, const std::string&, const usersessiondefn&, bool, std::string&) {
  return false;
}

bool TEDIobj::makedirectedifile(StringList&, const usersessiondefn&, StringList&) { return true; }
