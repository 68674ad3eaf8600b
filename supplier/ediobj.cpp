#include "supplier/ediobj.h"

#include <filesystem>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/system.h"
#include "platform/textcodec.h"

namespace {
bool hastext(const std::string& text, const char* part) {
  return uppertext(text).find(part) != std::string::npos;
}

// A value of the order used as (part of) one file or folder name: the punctuation of safe
// names, control characters and the folder separators become "_", and a name of dots alone
// (the folder itself or its parent) becomes underscores.
std::string namepart(const std::string& text) {
  std::string out = cleanfilename(safename(text, true));
  if (!out.empty() && out.find_first_not_of('.') == std::string::npos) out.assign(out.size(), '_');
  return out;
}

std::string withslash(const std::string& folder) { return addslash(folder, "/"); }

// True when the file name lies inside the folder (or one of its subfolders).
bool liesunder(const std::string& name, const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path base = fs::path(folder.empty() ? "." : folder).lexically_normal();
  const fs::path file = fs::path(folder.empty() ? "./" + name : name).lexically_normal();
  const fs::path rel = file.lexically_relative(base);
  if (rel.empty() || rel == ".") return false;
  for (const auto& part : rel)
    if (part == "..") return false;
  return true;
}

// The manufacturer of a lens code from the catalogue, read into the catalogue's lens record.
std::string manufacturer(tdataobj* catalogue, lens_detaildefn* record, const std::string& code) {
  if (!catalogue || !record) return {};
  return catalogue->Readlensdata(code, *record, false) ? record->inmanuf : std::string();
}

std::string messageor(const std::string& text, const char* fallback) {
  return text.empty() ? std::string(fallback) : text;
}
}  // namespace

TEDIobj::TEDIobj() = default;

TEDIobj::~TEDIobj() = default;

void installediobjhooks() {
  qzrlaterobjects().newediobj = [] { return new TEDIobj(); };
  qzrlaterobjects().doneediobj = [](TEDIobj* obj) { delete obj; };
}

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
  if (!U.LabLocalEdiFolder.empty() && texttoint(inp.ordertypecode) == 0) {
    localmanuf = messageor(O->messdata.inpmess.LocalManufmess, "Local");
    combomanuf = messageor(O->messdata.inpmess.ComboManufmess, "Combo Package");
    tdataobj* catalogue = O->dataobj.get();
    if (inp.rmanuf.empty()) {
      inp.rmanuf = manufacturer(catalogue, catalogue ? catalogue->RLensData.get() : nullptr, inp.rlenscode);
      if (inp.rlenscode == inp.llenscode) inp.lmanuf = inp.rmanuf;
    }
    if (inp.lmanuf.empty())
      inp.lmanuf = manufacturer(catalogue, catalogue ? catalogue->LLensdata.get() : nullptr, inp.llenscode);
    auto islocal = [&](const std::string& manuf) {
      return platform::sametext(manuf, localmanuf) || platform::sametext(manuf, combomanuf);
    };
    rightlocal = islocal(inp.rmanuf);
    leftlocal = islocal(inp.lmanuf);
    local = (rightlocal || !inp.rightentered()) && (leftlocal || !inp.leftentered());
  }
  O->addsessionlog("GetEdiFileName " + U.LabLocalEdiFolder + " " + booltotext(local) + " " + booltotext(rightlocal) +
                   " " + booltotext(leftlocal) + " " + inp.rmanuf + " " + inp.rlenscode + " " + inp.lmanuf + " " +
                   inp.llenscode + " " + localmanuf + " " + booltotext(inp.rightentered()) + " " +
                   booltotext(inp.leftentered()));
  U.LocalEDIfile = local;

  std::string folder = withslash(local ? U.LabLocalEdiFolder : U.LabEDIFolder);
  if (U.LabEDIholdorders) {
    folder += "waiting/";
    if (!platform::folderexists(folder)) (void)platform::forcefolders(folder);
  }
  std::string stem = folder + prefix + cleanfilename(safename(inp.jobreference, O->Unicode));
  if (inp.SecondSupplier) stem += "_" + namepart(inp.jobnum) + "_2nd";
  std::string base = folder;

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
  if (inp.ordertypecode == "31") {
    base = edifolder;
    stem = base + namepart(inp.cusno) + todayyymmdd() + timehhnnss();
    extension = format == 206 ? ".XML" : ".cse";
  }

  const std::string name = stem + extension;
  if (!liesunder(name, base)) {
    errormessage = "Order file name " + name + " is outside its folder " + base;
    O->addsessionlog(errormessage);
    return {};
  }
  edifilename = name;
  return edifilename;
}
