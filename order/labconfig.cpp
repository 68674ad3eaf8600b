/*
 * Finds the lab's settings file in the files folder and turns its text keys into typed session
 * settings, filling in a default where a key is absent. findlabdata drives the work: it sets the
 * common folder, locates the file and passes it to readlabkeys, which fills Usersessiondata and
 * also updates several program-wide values such as labmaxprism and the standard edge table.
 * LoadLabDefaults then copies the limits into the input defaults, so it has to run after
 * findlabdata. readloginsettings opens the same file separately and needs no session. Most
 * measurements are kept as integers in hundredths.
 */
#include "order/labconfig.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "base/qzrcipher.h"
#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "order/labunits.h"
#include "order/qzrdatadefn.h"
#include "platform/system.h"
#include "platform/textcodec.h"

using platform::sametext;
using platform::trimmed;

// Looked up through findlabfile, so the spelling on disk may differ from this one in letter case.
const char* const labconfigfilename = "Labconfig.data";

// Tries the exact name first and scans the folder only if that fails, comparing names without
// regard to case. With no match it returns the path under the requested name, so a returned path
// is no proof that the file exists and callers test it again.
std::string findlabfile(const std::string& folder, const std::string& name) {
  const std::string dir = addslash(folder);
  if (platform::fileexists(dir + name)) return dir + name;
  std::error_code ec;
  // The error_code forms keep an unreadable or absent folder from throwing; the loop then just
  // ends. An empty folder means the current directory.
  for (std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string found = it->path().filename().string();
    // A directory that happens to carry the name is passed over. The name as spelled on disk is
    // returned, which matters where file names are case-sensitive.
    if (sametext(found, name) && it->is_regular_file(ec)) return dir + found;
  }
  return dir + name;
}

bool labfileexists(const std::string& folder, const std::string& name) {
  // The second existence test is needed because findlabfile also returns a path when it has found
  // nothing.
  return platform::fileexists(findlabfile(folder, name));
}

// Replaces a leading {files} by the files folder. The marker counts only at the very start and in
// lower case; other values come back unchanged. No separator is inserted, so filesfolder should
// end in one, as findlabdata arranges with addslash.
std::string expandfiles(const std::string& value, const std::string& filesfolder) {
  static const std::string marker = "{files}";
  if (value.compare(0, marker.size(), marker) != 0) return value;
  std::string rest = value.substr(marker.size());
  const char last = filesfolder.empty() ? '\0' : filesfolder.back();
  // Drops one of two meeting separators: with folder "/srv/lab/", both "{files}inbox" and
  // "{files}/inbox" give "/srv/lab/inbox".
  if (!rest.empty() && (last == '/' || last == '\\') && (rest[0] == '/' || rest[0] == '\\')) rest.erase(0, 1);
  // The cap applies to the bytes after the marker, not to the whole path.
  if (rest.size() > 255) rest.resize(255);
  return filesfolder + rest;
}

// Derives the common folder from the files folder: the path is cut after the first "folder", or
// failing that after the first "files", and "common_files/" is added. A path with neither word is
// kept as it is, unless the drive rule further down applies.
std::string setcommonfolder(const std::string& folder) {
  std::string common = folder;
  int p = posnocase("folder", folder);
  if (p > 0) {
    // posnocase counts from 1 and gives 0 for no match, so p + 6 characters take in the word and
    // the separator after it. In "/srv/labfolder/x/" p is 9, the first 15 characters are
    // "/srv/labfolder/" and the result is "/srv/labfolder/common_files/". The min covers a path
    // that ends with the word itself.
    common = addslash(folder.substr(0, std::min<std::size_t>(folder.size(), static_cast<std::size_t>(p + 6)))) +
             "common_files/";
  } else if ((p = posnocase("files", folder)) > 0) {
    // The same cut with the five letters of "files", tried only when "folder" does not occur.
    common = addslash(folder.substr(0, std::min<std::size_t>(folder.size(), static_cast<std::size_t>(p + 5)))) +
             "common_files/";
  }
  for (const char* drive : {"c:", "d:"})
    for (const char* sep : {"\\", "/"}) {
      const std::string start = std::string(drive) + sep + "data" + sep;
      if (common.size() >= start.size() && sametext(common.substr(0, start.size()), start))
        common = start + "common_files" + sep;
    }
  return common;
}

// The default serves only when the key is absent. A key that is present counts as true unless its
// text is "0" or "FALSE" in any letter case, so "1", "yes" and even an empty value all turn the
// setting on.
bool readlabbool(const platform::IniFile& ini, const std::string& section, const std::string& key, bool def) {
  if (!ini.ValueExists(section, key)) return def;
  const std::string v = ini.ReadString(section, key, "");
  return !(v == "0" || sametext(v, "FALSE"));
}

// Reads just the login keys, without a session. If there is no settings file, the defaults built
// into tloginsettings are returned.
tloginsettings readloginsettings(const std::string& folder) {
  tloginsettings s;
  const std::string path = findlabfile(folder, labconfigfilename);
  if (!platform::fileexists(path)) return s;
  const platform::IniFile ini(path, false);
  if (ini.ValueExists("DATA", "GUESTPASSWORD")) {
    const std::string stored = ini.ReadString("DATA", "GUESTPASSWORD", "");
    // A GUESTPASSWORD key that is present but empty switches guest login off; an absent key leaves
    // the default of the struct.
    s.guestenabled = !stored.empty();
    try {
      s.guestpassword = stored.empty() ? std::string() : unscramblesetting(stored);
    } catch (const std::exception&) {
      // A value that cannot be deciphered is treated like an empty one, so the remaining settings
      // are still read.
      s.guestpassword.clear();
    }
    // Guest login needs a password that is not empty after deciphering, whatever the stored text
    // looked like.
    if (s.guestpassword.empty()) s.guestenabled = false;
  }
  const std::string admin = trimmed(ini.ReadString("DATA", "ADMINACCOUNT", s.adminaccount));
  // A blank ADMINACCOUNT keeps the default name rather than replacing it with nothing.
  if (!admin.empty()) s.adminaccount = admin;
  // Only "MD5", in any letter case, selects this form; an absent key or any other text leaves the
  // flag false.
  s.md5loginhash = sametext(trimmed(ini.ReadString("DATA", "LOGINHASHFORM", "HMAC")), "MD5");
  return s;
}

namespace {

// The conversions of Labconfig.data keys.
struct labreader {
  // Held by reference, so a reader must not outlive the IniFile it was made from.
  const platform::IniFile& ini;
  std::string T(const char* section, const char* key, const std::string& def) const {
    return ini.ReadString(section, key, def);
  }
  bool B(const char* section, const char* key, bool def) const { return readlabbool(ini, section, key, def); }
  // Here and in the numeric readers below, the default is text and goes through the same
  // conversion as a value from the file, so both end up in the same unit.
  int I(const char* section, const char* key, const std::string& def) const { return texttoint(T(section, key, def)); }
  // Gives hundredths as an integer: "40" becomes 4000 and "0.50" becomes 50. Defaults must
  // therefore be written in whole units, and a value already in hundredths has to go through
  // hundredthstotext first.
  int H(const char* section, const char* key, const std::string& def) const {
    return texttohundredths(T(section, key, def));
  }
  int R(const char* section, const char* key, const std::string& def) const {
    return texttoroundint(T(section, key, def));
  }
  double F(const char* section, const char* key, const std::string& def) const {
    return texttofloat(T(section, key, def));
  }
  // Only the first character counts; empty text gives the null character.
  char C(const char* section, const char* key, const std::string& def) const {
    const std::string v = T(section, key, def);
    return v.empty() ? '\0' : v[0];
  }
};

// Empty pieces are kept: "a||b" gives three items and an empty text gives one empty item. Callers
// that do not want them must filter them out.
std::vector<std::string> splitbar(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const auto bar = text.find('|', start);
    items.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return items;
}

// An enciphered password of the file: deciphered, then a server token replaced by its password.
// Nothing of it is ever logged.
std::string readscrambled(const std::string& stored, bool hosttoken) {
  if (stored.empty()) return std::string();
  try {
    const std::string plain = unscramblesetting(stored);
    return hosttoken ? findhostpassword(plain) : plain;
  } catch (const std::exception&) {
    // Caught here so that one unreadable password does not reach the handler in findlabdata, which
    // would leave all the later keys unread.
    return std::string();
  }
}

// Supra limits above 9999 in magnitude were given in hundredths already.
int supralimitvalue(int value) { return (value > 9999 || value < -9999) ? value / 100 : value; }

// The first n characters of UTF-8 text.
std::string cututf8(const std::string& text, int n) {
  // Here i counts bytes and count counts characters. Text shorter than n characters comes back
  // whole, and n of zero or less gives an empty string.
  std::size_t i = 0;
  int count = 0;
  while (i < text.size() && count < n) {
    // Steps over a first byte and then its continuation bytes, whose top two bits are 10. "é" is
    // C3 A9 and counts once, so the cut cannot fall inside a character.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++count;
  }
  return text.substr(0, i);
}

// Reads the keys in an order that matters, since some defaults and flags are built from settings
// read earlier. marker belongs to the caller and is moved on as the reading advances; if something
// throws, it tells findlabdata roughly how far the reading got, and the fields set by then keep
// their new values.
void readlabkeys(tQZRDatadefn& d, const platform::IniFile& ini, const std::string& files, std::string& marker) {
  usersessiondefn& u = *d.Usersessiondata;
  const labreader r{ini};
  marker = "LC-B";
  u.Labhasdatabase = r.B("DATABASE", "CONFIGURED", true);
  // The connection keys are read only if a hook has been set. They are handed over in a temporary
  // struct and not stored in the session here, so a hook that needs them later must copy them.
  if (labdatabasekeyshook) {
    tlabdatabasekeys k;
    k.connection = r.T("DATABASE", "CONNECTION", "");
    k.drivername = r.T("DATABASE", "DRIVERNAME", "MYSQL");
    k.libraryname = r.T("DATABASE", "LIBRARYNAME", "dbxmys.dll");
    k.port = r.I("DATABASE", "PORT", "3306");
    labdatabasekeyshook(k);
  }
  u.Labname = r.T("DATA", "NAME", "");
  u.LabAddress1 = r.T("DATA", "Address1", "");
  u.LabAddress2 = r.T("DATA", "Address2", "");
  u.LabAddress3 = r.T("DATA", "Address3", "");
  u.LabAddress4 = r.T("DATA", "Address4", "");
  u.Labemail = r.T("DATA", "EMAIL", "");
  u.LabCCEmail = r.T("DATA", "CCEMAIL", "");
  u.LabFromMail = r.T("DATA", "FROM", "noreply@localhost");
  u.Labtele = r.T("DATA", "TELE", "");
  u.Labsmtp = r.T("DATA", "SMTP", "");
  u.Labordersemail = r.T("DATA", "EMAILORDERS", "");
  u.LabDisplayEmail = r.T("DATA", "DISPLAYEMAIL", "");
  d.Unicode = r.B("DATA", "UNICODE", false);
  marker = "LC-C";
  u.Labtracefolder = expandfiles(r.T("DATA", "TRACEFOLDER", ""), files);
  {
    const std::string inbox = r.T("DATA", "INBOXFOLDER", "{files}inbox");
    // "NO" must match exactly, in capitals; any other text is taken as a folder. With "NO" the
    // inbox is also marked silent.
    if (inbox == "NO") {
      u.LabInboxfolder.clear();
      u.LabNoInbox = true;
      u.LabSilentInbox = true;
    } else {
      u.LabNoInbox = false;
      // The word is looked for anywhere in the value, so a folder name containing "silent" sets
      // this flag and still serves as the inbox folder.
      u.LabSilentInbox = posnocase("Silent", inbox) > 0;
      marker = "LC-D";
      u.LabInboxfolder = expandfiles(inbox, files);
    }
  }
  u.LabInboxCSVCConfig = r.T("DATA", "INBOXCSVCONFIG", "");
  u.LabHidePassword = r.B("DATA", "HIDEPASSWORD", false);
  marker = "LC-E";
  // Held between 21 and 93 days: 10 becomes 21 and 365 becomes 93.
  u.LabCutOffDays = std::clamp(r.I("DATA", "CUTOFFDAYS", "62"), 21, 93);
  u.LabCorridorAllowance = r.H("DATA", "CORRIDORALLOWANCE", "3");
  u.LabEDIFileFormat = r.I("DATA", "EDIFORMAT", "0");
  // Depends on LabEDIFileFormat and Labname, so both must be read before this line.
  u.MakeB2BAlso = u.LabEDIFileFormat == 1 && posnocase("Zeiss", u.Labname) > 0;
  u.LabEDIFileName = r.T("DATA", "EDINAME", "{CUST}{ORDNO}{TIME}");
  u.LabEDIUseRefAsOrdNo = r.B("DATA", "EDIREFASORDER", false);
  u.LabShowConflictingSpecIns = r.B("DATA", "CONFLICTINGSPECINS", false);
  u.LabVendorID = r.T("DATA", "EDIVENDORID", "");
  u.LabEdiOrderToo = r.B("DATA", "EDIORDERTOO", true);
  u.LabWholesaleEDI = r.B("DATA", "WHOLESALEEDI", true);
  u.LabSimplePrices = r.B("DATA", "SIMPLEPRICES", false);
  u.LabFramePrePopulate = r.B("DATA", "LABFRAMEPREPOPULATE", false);
  u.ConfirmOrQuote = r.B("DATA", "CONFIRMORQUOTE", false);
  u.LabGlazingFile = r.I("DATA", "GLAZINGFILE", "0");
  u.Labnum = r.T("DATA", "Labnum", "");
  u.LabIntegratedcoating = r.I("DATA", "INTEGRATED", "0") != 0;
  u.LabNotregisteredlnk = r.T("DATA", "NOTREGISTERED", "");
  u.Labhomepage = r.T("DATA", "HOMEPAGE", "");
  u.LabCountryCode = r.T("DATA", "COUNTRYCODE", "GB");
  // A number and not a yes/no text: any non-zero number switches it on.
  u.LabuseWS = r.I("WS", "SEND", "0") != 0;
  u.LabWebservice = r.T("WS", "HOST", "");
  u.LabWebserviceTest = r.T("WS", "TESTHOST", "");
  u.LABUseFTP = r.I("FTP", "SEND", "0") != 0;
  marker = "LC-F";
  u.LabFTPsite = r.T("FTP", "SITE", "");
  u.Labftpuser = r.T("FTP", "USER", "");
  u.Labftppassword = readscrambled(r.T("FTP", "PASSWORD", ""), true);
  u.Labftpfolder = r.T("FTP", "FOLDER", "");
  // The test and tracking folders fall back to the main FTP folder, which is why that one is read
  // first.
  u.Labftptestfolder = r.T("FTP", "TESTFOLDER", u.Labftpfolder);
  u.Labftptrackfolder = r.T("FTP", "TRACKFOLDER", u.Labftpfolder);
  // The field's present content is its own default, so an absent key leaves it alone.
  u.Labftptrackext = r.T("FTP", "TRACKEXT", u.Labftptrackext);
  marker = "LC-G";
  u.LabFTPExt = r.T("FTP", "EXT", "*.xml");
  // These FTP flags are on for exactly 1; unlike SEND above, a 2 counts as off.
  u.labftppassive = r.I("FTP", "PASSIVE", "0") == 1;
  u.labftprenamemethod = r.I("FTP", "RENAME", "1") == 1;
  u.labftprenameviasub = r.I("FTP", "RENAMEVIASUB", "0") == 1;
  u.LabFTPForceBinary = r.I("FTP", "FORCEBINARY", "0") == 1;
  {
    u.LabEDIFolder = r.T("DATA", "EDIFOLDER", "");
    // The key may hold several folders separated by bars. "a|b|c" makes a the main folder and puts
    // b and c in LabAltEDIFolders, a list that must already exist. Empty pieces are dropped.
    if (u.LabEDIFolder.find('|') != std::string::npos) {
      std::vector<std::string> items;
      for (const std::string& item : splitbar(u.LabEDIFolder))
        if (!item.empty()) items.push_back(addslash(item));
      if (items.size() > 1) {
        u.LabEDIFolder = items[0];
        for (std::size_t i = 1; i < items.size(); ++i) u.LabAltEDIFolders->Add(items[i]);
      }
    }
  }
  u.LabLocalEdiFolder = r.T("DATA", "LOCALEDIFOLDER", "");
  u.LabEDIholdorders = r.B("DATA", "EDIHOLDORDERS", false);
  u.PrivateLab = r.B("DATA", "PRIVATELAB", false);
  u.LabLanguage = r.T("DATA", "LANGUAGE", "");
  u.Userlangcode = u.LabLanguage;
  u.LabTandCURL = r.T("DATA", "TANDCLINK", "");
  u.LabTandCText = r.T("DATA", "TANDCTEXT", "");
  u.LabCopyrighttext = r.T("DATA", "COPYRIGHTTEXT", "");
  u.LabDispensingURL = r.T("DATA", "DISPENSINGLINK", "");
  u.LabDispensingText = r.T("DATA", "DISPENSINGTEXT", "");
  u.LabDelayText = r.T("DATA", "DELAYMESS", "");
  u.LabFAQURL = r.T("DATA", "FAQLINK", "");
  u.LabCookiePolicyURL = r.T("DATA", "COOKIEPAGELINK", "");
  u.LabPrivacyURL = r.T("DATA", "PRIVACYLINK", "");
  u.LabHowToURL = r.T("DATA", "HOWTOLINK", "");
  u.LabBrochuresURL = r.T("DATA", "BROCHURES", "");
  u.LabSLO_ID = r.T("DATA", "SLO_ID", "8005");
  u.LabExtUser = r.T("EXT", "USER", "");
  u.LabExtSite = r.T("EXT", "SITE", "");
  u.LabExtReturn = r.T("EXT", "RETURN", "");
  u.LabExtBreakout = r.T("EXT", "BREAKOUT", "");
  u.LabExtBaseFolder = r.T("EXT", "BASEFOLDER", "");
  u.LabExtSharedFolder = r.T("EXT", "SHAREDFOLDER", "");
  u.Userlangcode = u.LabLanguage;
  marker = "LC-H";
  // Expanded only after the split, because expandfiles recognises the marker only at the start of
  // its text. In "{files}a|{files}b" the second marker would otherwise stay as it is.
  u.LabEDIFolder = expandfiles(u.LabEDIFolder, files);
  for (int i = 0; i < u.LabAltEDIFolders->Count(); ++i)
    u.LabAltEDIFolders->Put(i, expandfiles((*u.LabAltEDIFolders)[i], files));
  u.LabLocalEdiFolder = expandfiles(u.LabLocalEdiFolder, files);
  marker = "LC-I";
  u.Labwithoutglazing = r.I("DATA", "GLAZING", "1") == 0;
  u.LabHasUncut = r.I("DATA", "UNCUT", "1") == 1;
  u.LabHasSendIn = r.I("DATA", "SENDIN", "1") == 1;
  u.LabhasCEF = r.B("DATA", "CEF", false);
  // Unless the key says otherwise, remote edging is allowed just when the lab does glazing, so
  // Labwithoutglazing has to be set first. SUPPORTSTRACES further down takes its default in the
  // same way.
  u.Labhasremoteedge = r.B("DATA", "REMOTE", !u.Labwithoutglazing);
  u.LabHasConfirmation = r.B("DATA", "ORDERCONFIRMATION", false);
  u.Recordentered = r.B("DATA", "RECORDENTERED", false);
  u.LabSupplyGlazedOnly = r.B("DATA", "SUPPLYGLAZED", false);
  u.LabSupplyAnyframe = r.B("DATA", "SUPPLYANYFRAME", false);
  u.LabGlazedSendInOnly = r.B("DATA", "SENDINONLY", false);
  u.LabAcceptsDecbyPrism = r.B("DATA", "ALLOWDECBYPRISM", false);
  u.Laballowsprism = r.B("DATA", "ALLOWPRISM", true);
  u.Laballowsheight = r.B("DATA", "ALLOWHEIGHT", true);
  u.Labmusthaveadd = r.B("DATA", "ADDNEEDED", false);
  u.Labsingleadd = r.B("DATA", "SINGLEADD", false);
  u.Consultmode = r.B("DATA", "CONSULT", false);
  u.B2BSoftwareName = r.T("DATA", "B2BSOFTWARENAME", "0");
  u.LabResendDelay = r.T("DATA", "RESENDDELAY", "1D");
  u.B2BBinariesAction = r.I("DATA", "B2BBinaries", "1");
  u.B2BBinaryRestrictions = r.T("DATA", "B2BBinaryRestrictions", "GDEPTH,GWIDTH,FTYP,ETYP,PINB,FPINB,BEVP,BEVM,BEVC,POLISH");
  u.Labbevelfrontmm = r.B("DEFAULT", "LABBEVEL1", false);
  u.Labbevelfrontpc = r.B("DEFAULT", "LABBEVEL2", false);
  u.Labbevelcurve = r.B("DEFAULT", "LABBEVEL3", false);
  u.Labbevel5050 = r.B("DEFAULT", "LABBEVEL4", false);
  u.Labbevelbackmm = r.B("DEFAULT", "LABBEVEL5", false);
  u.LabBevelAuto = r.B("DEFAULT", "LABBEVEL7", false);
  // True if at least one of the six bevel kinds is offered. The inclined, step and T bevel flags
  // are not counted.
  u.LabBevel = u.Labbevelfrontmm || u.Labbevelfrontpc || u.Labbevelcurve || u.Labbevel5050 || u.Labbevelbackmm ||
              u.LabBevelAuto;
  u.LabbevelInclined = r.B("DEFAULT", "LABBEVELINCLINED", false);
  u.LabBevelStep = r.B("DEFAULT", "LABBEVELSTEP", false);
  // A fresh list for each read, so entries do not pile up. The fixed first entry has index 0; with
  // the default list, "0.8mm" is at index 1 and "1.8mm" at index 3.
  u.labstepbeveloptions = std::make_unique<StringList>();
  u.labstepbeveloptions->Add("Use Lab Default");
  for (const std::string& item : splitbar(r.T("DEFAULT", "LABSTEPBEVLIST", "0.8mm|1.2mm|1.8mm")))
    u.labstepbeveloptions->Add(item);
  u.LabBevelT = r.B("DEFAULT", "LABBEVELT", false);
  u.Labconfirmaccept = r.B("DEFAULT", "CONFIRMACCEPT", false);
  u.Labentersign = r.B("DEFAULT", "LABSIGN", false);
  u.LabMinuscyl = r.B("DEFAULT", "MINUSCYL", false);
  u.Autosplitpd = r.B("DEFAULT", "AUTOSPLITPD", false);
  // labmaxprism holds whole units and LabMaxPrism hundredths. The global is first the default and
  // is then overwritten from the result: a key of 12.5 gives 1250 here and, by integer division,
  // 12 in the global.
  u.LabMaxPrism = r.H("DEFAULT", "MAXPRISM", inttotext(labmaxprism));
  labmaxprism = u.LabMaxPrism / 100;
  u.LabMinPower = r.H("DEFAULT", "MINPOWER", "-40");
  u.LabMaxPower = r.H("DEFAULT", "MAXPOWER", "40");
  u.LabMinSph = r.H("DEFAULT", "MINSPH", "-40");
  u.LabMaxSph = r.H("DEFAULT", "MAXSPH", "40");
  u.LabMaxCyl = r.H("DEFAULT", "MAXCYL", "12");
  u.LabMinAdd = r.H("DEFAULT", "MINADD", "0");
  u.LabMaxAdd = r.H("DEFAULT", "MAXADD", "8");
  // Read as a rounded whole number, not in hundredths like the power limits above. The frame sizes
  // and MAXDBL below are whole numbers too.
  u.LabLargesphdiff = r.R("DEFAULT", "LARGESPHDIFF", "8");
  u.LabLargeCyldiff = r.R("DEFAULT", "LARGECYLDIFF", "8");
  u.LabMinMonoPd = r.H("DEFAULT", "MINMONOPD", "0");
  u.LabMaxMonopd = r.H("DEFAULT", "MAXMONOPD", "0");
  u.LabPDisMono = r.B("DEFAULT", "PDISMONO", false);
  u.LabForceMono = r.B("DEFAULT", "FORCEMONO", false);
  u.LabMinOvalDiff = r.H("DEFAULT", "MINOVALDIFF", "0");
  u.LabMaxOvalDiff = r.H("DEFAULT", "MAXOVALDIFF", "10");
  u.LabMinOvalDepth = r.H("DEFAULT", "MINOVALDEPTH", "50");
  u.LabMinAboveRim = r.H("DEFAULT", "MINABOVERIM", "7");
  // A program-wide value that is its own default, so it keeps its present setting when the key is
  // absent.
  axisrounding = r.F("DEFAULT", "AXISROUNDING", floattotext(axisrounding));
  u.LabPrecalPoints = r.R("DEFAULT", "PRECALPOINTS", "128");
  u.Labsupportstraces = r.B("DATA", "SUPPORTSTRACES", !u.Labwithoutglazing);
  u.LabAsciitracesonly = r.B("DATA", "ASCIITRACESONLY", false);
  u.LabEvenTracesonly = r.B("DATA", "EVENTRACESONLY", false);
  u.LabABEDOption = r.B("DATA", "ABED", false);
  u.LabusesMinEdge = r.B("DATA", "MINEDGE", false);
  u.LabMaxDBL = r.R("DEFAULT", "MAXDBL", "40");
  u.LabMaxFrameWidth = r.R("DEFAULT", "MAXFRAMEWIDTH", "70");
  u.LabMinFrameWidth = r.R("DEFAULT", "MINFRAMEWIDTH", "30");
  u.LabMaxFrameDepth = r.R("DEFAULT", "MAXFRAMEDEPTH", "70");
  u.LabMinFrameDepth = r.R("DEFAULT", "MINFRAMEDEPTH", "10");
  u.LabLensRoute = r.T("DATA", "LENSROUTENAME", "");
  u.Emailattop = r.B("DATA", "EMAILATTOP", true);
  u.LabLockMemory = r.B("DATA", "MEMORYUSE", false);
  u.AllowZeroDiaonSendinframe = r.B("DATA", "ALLOW0DIAONSENDIN", false);
  u.Labcheckreqcatdia = r.B("DATA", "CHECKREQCATDIA", true);
  u.LabCheckInternalAccount = r.B("DATA", "CHECKINTERNALACCOUNT", false);
  u.LabWholesaleBrowse = r.B("DATA", "WHOLESALEBROWSE", true);
  u.Labcalcdia = r.I("DATA", "CALCDIA", "0") == 1;
  marker = "LC-J";
  u.LabPOFormat = r.I("DATA", "POFORMAT", "0");
  u.LabCSVDelimiter = r.C("DATA", "LABCSVDELIMITER", ",");
  u.FinishedWigglelimit = r.R("DATA", "FinishedDiaAllowance", "0");
  u.ExeconRemote = r.I("DATA", "EXECONREMOTE", "0") == 1;
  u.CheckRangeAvailability = r.I("DATA", "CHECKRANGE", "0") == 1;
  u.SurfBoth = r.B("DATA", "SURFBOTH", false);
  {
    // One key sets two flags that exclude each other: 1 allows an outside range, 2 submits it, and
    // any other number leaves both off.
    const int outside = r.I("DATA", "ALLOWOUTSIDE", "0");
    u.AllowOutsiderange = outside == 1;
    u.SubmitOutsideRange = outside == 2;
  }
  u.Allowdifferentmaterialcoat = r.B("DATA", "ALLOWDIFF", true);
  u.AllowDifferentDesigns = r.B("DATA", "ALLOWDIFFDESIGNS", true);
  u.AllowDifferentlenses = r.B("DATA", "ALLOWDIFFLENSES", true);
  u.AllowTintOverwrite = r.B("DATA", "ALLOWTINTOVERWRITE", false);
  u.AllowDifferentTints = r.B("DATA", "ALLOWDIFFTINTS", true);
  d.dataobj->AllowAddonSV = r.B("DATA", "ALLOWADDONSV", true);
  // The same choice is kept in dataobj and in inp, and this copy makes them agree.
  d.inp.Allow_AddonSV = d.dataobj->AllowAddonSV;
  u.LabAllow0Axis = r.B("DATA", "ALLOW0Axis", false);
  u.LabAllowReduceddia = r.B("DATA", "ALLOWREDUCEDDIA", true);
  u.LabAllowConsiderRx = r.B("DATA", "ALLOWCONSIDERRX", false);
  u.LabShowPackageChk = r.B("DATA", "SHOWPACKAGECHK", true);
  u.LabRx2decpts = r.B("DATA", "RX2DPTS", false);
  u.FixedInsetonBifos = r.B("DATA", "FIXEDINSET", false);
  u.SendNearonBifos = r.B("DATA", "SENDNEARONBIFO", false);
  u.LabDefInset = r.H("DATA", "DEFINSET", "2");
  u.LabPDintenths = r.B("DATA", "PDINTENTHS", false);
  u.LabAllowframeswithoutshape = r.B("DATA", "ALLOWFRAMESWITHOUTSHAPE", false);
  // Compared as text: only "1" switches this on, so "TRUE", which readlabbool would accept, counts
  // as off. The next key works the same way.
  u.LabIsUsingOPCAsCodes = r.T("DATA", "USINGOPCASFRAMECODES", "0") == "1";
  u.LabTreatREAsSendIn = r.T("DATA", "LABTREATREASSENDIN", "0") == "1";
  u.LabAllowSendinFrameWithDia = r.B("DATA", "SENDINFRAMEWITHDIA", true);
  u.LabAllowSupplyFrameWithDia = r.B("DATA", "SUPPLYFRAMEWITHDIA", false);
  u.LabAllowSupplyFrameWithStandard = r.B("DATA", "SUPPLYFRAMEWITHSTANDARD", true);
  u.LabAllowFrameBrands = r.B("DATA", "ALLOWFRAMEBRANDS", false);
  u.LabCloseFromInbox = r.B("DATA", "CLOSEFROMINBOX", false);
  d.dataobj->ClearColourDescrip = r.T("DATA", "CLEARCOLOURDESCRIP", "");
  u.LabAdditionalFrametypes = r.B("DATA", "ADDFRAMETYPES", false);
  u.LabAllowprinting = r.B("DATA", "ALLOWPRINTING", false);
  u.labmakevirtualshape = r.B("DATA", "VIRTUALSHAPE", false);
  // Has no key of its own; it follows VIRTUALSHAPE.
  u.Lensdescripsort = u.labmakevirtualshape;
  u.LabREMinDepth = r.T("DATA", "REMINB", "");
  minheightallowance = r.H("DATA", "MINHTALLOWANCE", "0");
  u.BottomRimOnly = r.B("DATA", "BOTTOMRIMONLY", false);
  u.UserByUserTandC = r.B("DATA", "USERBYUSERTANDC", false);
  u.MinCodeLength = r.I("DATA", "MINCODELENGTH", "0");
  u.LabTintinXFRExtra2 = r.B("DATA", "XFRTINT2", false);
  u.LabSendSummaryMessage = r.B("DATA", "SENDSUMMARYMESSAGE", false);
  {
    // A reference into the shared calculation values, not a copy: the present standard serves as
    // default and fallback below, and the last line of the block changes it for the code that uses
    // those values.
    int& standard = *labcalcvalues().stdsafetyallowance;
    marker = "LC-M";
    u.LabSafetyAllowance = r.H("DATA", "SAFETYALLOWANCE", hundredthstotext(standard));
    marker = "LC-N";
    // A negative allowance falls back to the standard, and a large one is cut to 400 hundredths: a
    // key of 5 gives 500 and ends as 400. This comes before the write-back, so the shared value
    // gets the corrected figure.
    if (u.LabSafetyAllowance < 0) u.LabSafetyAllowance = standard;
    if (u.LabSafetyAllowance > 400) u.LabSafetyAllowance = 400;
    standard = u.LabSafetyAllowance;
  }
  u.LabTrackingFormat = r.I("DATA", "TRACKINGFORMAT", "1");
  u.LabTracedAllowance = r.H("DATA", "TRACEDALLOWANCE", "0.50");
  u.LabTrackingDisabled = !r.B("DEFAULT", "TRACKING", true);
  u.LabShowSoldEnteredby = r.B("DEFAULT", "SOLDENTERED", false);
  u.LabReferenceUppercase = r.B("DEFAULT", "REFERUPPER", false);
  u.LabMakeFakeTrace = r.B("DEFAULT", "MAKEFAKETRACE", false);
  u.LabTracerCorr = r.B("DEFAULT", "TRACERCORR", false);
  u.LabErrorOnReferenceLength = r.B("DEFAULT", "ERRORONREFERENCELENGTH", false);
  u.LabShortenReference = r.B("DEFAULT", "REFERENCESHORTEN", true);
  u.LabMaxReferLength = r.I("DEFAULT", "MAX_REFERENCE_LENGTH", "30");
  // 30 is both the default and the upper limit; 0 does not mean unlimited, so 0 and 45 both become
  // 30.
  if (u.LabMaxReferLength == 0 || u.LabMaxReferLength > 30) u.LabMaxReferLength = 30;
  u.LabLowZCount = r.I("DEFAULT", "LOW_OMA_Z_COUNT", "0");
  u.LabAllowanycharinreference = r.B("DEFAULT", "ALLOWANYCHARINREFERENCE", true);
  u.LabUpdateTrackinginViewOrders = r.B("DEFAULT", "UPDATETRACKINGINVIEWORDERS", true);
  u.LabCareCard = r.B("DEFAULT", "CARECARD", false);
  // Needs the care card as well: with CARECARD off the second key is not even looked at and the
  // result is false.
  u.LabPatientinCustRef = u.LabCareCard && r.B("DEFAULT", "CARECARDVIAREFERENCE", false);
  // The key has an effect only for labs with the care card; without it the standard engraving is
  // shown whatever the key says.
  u.LabShowStandardEngrave = !u.LabCareCard || r.B("DEFAULT", "STANDARDENGRAVE", true);
  u.DefPolishMetal = r.B("POLISH", "METAL", false);
  u.DefPolishPlastic = r.B("POLISH", "PLASTIC", false);
  u.DefPolishRimless = r.B("POLISH", "RIMLESS", true);
  u.DefPolishSupra = r.B("POLISH", "SUPRA", true);
  u.ForcePolishOnPoly = r.B("POLISH", "FORCEPOLY", false);
  u.LabPolishonAll = r.B("DATA", "POLISHALL", false);
  u.LabPDHtmethod = r.B("DATA", "PDHTMETHOD", false);
  u.CheckVoucher = r.B("VOUCHER", "RECORD", false);
  u.Vouchername = r.B("VOUCHER", "NAME", false);
  u.LabCalcWebService = r.T("CALC", "LABWEBSERVICE", "");
  u.LabCopyEmail = r.T("DEFAULT", "COPYEMAIL", "");
  u.LabDefaultFakeTracer = r.T("DEFAULT", "DEFAULTFAKETRACER", "OMA");
  u.LabDefaultFakeVen = r.T("DEFAULT", "DEFAULTFAKEVEN", "");
  u.ShowExternalTracelib = r.B("DEFAULT", "EXTERNALTRACELIB", true);
  u.RemoveNearPD = r.B("DEFAULT", "REMOVENEARPD", false);
  u.SinglePrismEntry = r.B("DEFAULT", "SINGLEPRISM", false);
  u.ExpressDeliveryConfigured = r.B("DEFAULT", "EXPRESS", false);
  // With express delivery off the codes are emptied, so none remain from an earlier state even if
  // the file lists some.
  if (u.ExpressDeliveryConfigured)
    u.ExpressDeliveryCodes = r.T("DEFAULT", "EXPRESSCODES", "");
  else
    u.ExpressDeliveryCodes.clear();
  u.ExtendedWarrantyCodes = r.T("DEFAULT", "EXTENDEDWARRANTY", "");
  // There is no separate switch: giving any codes turns the extended warranty on.
  u.ExtendedWarrantyConfigured = !u.ExtendedWarrantyCodes.empty();
  u.SecondPairconfigured = r.B("DEFAULT", "SECONDPAIR", false);
  u.ReformatRxconfigured = r.B("DEFAULT", "REFORMAT", false);
  u.LabTraceBothFullRim = r.B("DEFAULT", "BOTHEYESFULLRIM", false);
  u.LabRimlessHolesRequired = r.B("DEFAULT", "HOLESREQUIRED", false);
  u.LabMainformframesel = r.B("DEFAULT", "MAINFORMFRAMESEL", false);
  u.LabStandardShape = r.B("DEFAULT", "STANDARDSHAPE", true);
  u.LabDiameter = r.B("DEFAULT", "DIAMETER", true);
  u.Rimlessbanstr = r.T("DEFAULT", "RIMLESSBAN", "O1555,O1556");
  u.Suprabanstr = r.T("DEFAULT", "SUPRABAN", "");
  u.LabRemoteRimlessstr = r.T("DEFAULT", "REMOTERIMLESS", "");
  u.LabOfficeShift = r.B("DEFAULT", "OFFICESHIFT", false);
  u.DataLogSize = r.I("DATA", "LOGSIZE", "20000");
  u.keep8888 = r.B("DATA", "KEEP8888", false);
  u.Privatecodes = r.B("DATA", "PRIVATECODES", false);
  u.LabJpegsfolder = addslash(expandfiles(r.T("DEFAULT", "JPEGSFOLDER", ""), files));
  u.LabLibframetracefolder = r.T("DEFAULT", "LIBFRAMETRACEFOLDER", "");
  // Only a folder that was given is expanded and closed with a separator, so an unset one stays
  // empty. The tracer folder below is handled alike.
  if (!u.LabLibframetracefolder.empty()) u.LabLibframetracefolder = addslash(expandfiles(u.LabLibframetracefolder, files));
  // The folder a tracer program writes its traces to; none by default.
  u.LabTracerfolder = r.T("DEFAULT", "TRACERFOLDER", "");
  if (!u.LabTracerfolder.empty()) u.LabTracerfolder = addslash(expandfiles(u.LabTracerfolder, files));
  u.LabJpegswidth = r.I("DEFAULT", "JPEGSWIDTH", "110");
  u.LabJpegsheight = u.LabJpegswidth;
  u.LabJpegsShowEdges = r.B("DEFAULT", "JPEGSEDGES", false);
  u.LabJpegsHaveBorders = r.B("DEFAULT", "JPEGSBORDER", true);
  marker = "LC-O";
  // posnocase gives 0 when the text does not occur, so this is true for labs whose name lacks it.
  // Labname must have been read by now.
  u.SpaceasCoating = posnocase("Hoya", u.Labname) == 0;
  u.ETonDiaOrders = u.SpaceasCoating;
  marker = "LC-T";
  // CONNECTION, DRIVERNAME, LIBRARYNAME and PORT go to the lab data module, which this
  // program does not make: they are left unread.
  marker = "LC-U";
  // In the edge settings below, 0 stands for no value given: it triggers the fallbacks for ATSTD
  // and ATHIGH and keeps the shared table unchanged.
  u.PLStdEdge = r.H("DEFAULT", "PLSTD", "");
  u.PLHighEdge = r.H("DEFAULT", "PLHIGH", "");
  u.MTStdEdge = r.H("DEFAULT", "MTSTD", "");
  u.MTHighEdge = r.H("DEFAULT", "MTHIGH", "");
  u.NSStdEdge = r.H("DEFAULT", "NSSTD", "");
  u.NSHighEdge = r.H("DEFAULT", "NSHIGH", "");
  u.RLStdEdge = r.H("DEFAULT", "RLSTD", "");
  u.RLHighEdge = r.H("DEFAULT", "RLHIGH", "");
  u.ATStdedge = r.H("DEFAULT", "ATSTD", "");
  // Without a value of its own it takes the RLSTD figure plus half a unit: RLSTD of 2 is 200,
  // which gives 250 here. RLStdEdge must be read first, and if it is 0 too, this stays 0.
  if (u.ATStdedge == 0 && u.RLStdEdge != 0) u.ATStdedge = u.RLStdEdge + 50;
  u.ATHighEdge = r.H("DEFAULT", "ATHIGH", "");
  if (u.ATHighEdge == 0 && u.RLHighEdge != 0) u.ATHighEdge = u.RLHighEdge + 50;
  u.NDStdEdge = r.H("DEFAULT", "NDSTD", "");
  u.NDHighEdge = r.H("DEFAULT", "NDHIGH", "");
  // Falls back to the NSSTD value. That is already in hundredths, so it is turned back into text
  // for H to convert again; passing the bare number would make it a hundred times too large.
  u.PSStdEdge = r.H("DEFAULT", "PSSTD", hundredthstotext(u.NSStdEdge));
  u.MSStdEdge = r.H("DEFAULT", "MSSTD", hundredthstotext(u.NSStdEdge));
  {
    // Refers to the shared table of default edges, so the assignments below take effect outside
    // the session as well.
    std::array<int, 8>& edges = *labcalcvalues().stdedgedefaults;
    const std::pair<int, labedgeindex> labedges[] = {
        {u.PLStdEdge, labedgeplastic},         {u.MTStdEdge, labedgemetal},         {u.NSStdEdge, labedgesupra},
        {u.RLStdEdge, labedgerimless},         {u.PSStdEdge, labedgeplasticsafety}, {u.MSStdEdge, labedgemetalsafety},
        {u.NDStdEdge, labedgethicksupra},      {u.ATStdedge, labedgethickrimless}};
    // Pairs each setting with its place in the table, so the order of the list does not matter.
    // Zero values are skipped and leave the built-in default. The loop must follow the fallbacks
    // above, or the derived ATSTD and the safety edges would be missed.
    for (const auto& [value, index] : labedges)
      if (value != 0) edges[index] = value;
  }
  u.LabPrivateShapesOnly = r.B("DEFAULT", "PRIVATESHAPES", false);
  u.LabAdminAccountLookup = r.B("DEFAULT", "ADMINACCOUNTLOOKUP", true);
  u.MaxPrismAllowedinMeridian = r.H("DATA", "MAXPRISMINMERIDIAN", "100");
  u.LabSendPandANotification = r.B("DATA", "SENDPANDANOTIFICATION", false);
  maxsafetypower = r.H("DATA", "MAXSAFETYPOWER", "3000");
  minsafetypower = r.H("DATA", "MINSAFETYPOWER", "-3000");
  maxsafetycyl = r.H("DATA", "MAXSAFETYCYL", "1200");
  u.LabMake2Orderswheredifferent = r.B("DATA", "MAKE2ORDERS", false);
  // A plain floating-point number, not hundredths.
  u.RxStep = r.F("DATA", "RXSTEP", "0.12");
  u.RowsPerPage = r.I("DATA", "ROWSPERPAGE", "19");
  // Drafts use the ordinary page length unless given their own, so ROWSPERPAGE is read first.
  u.DraftRowsperpage = r.I("DATA", "DRAFTROWSPERPAGE", inttotext(u.RowsPerPage));
  marker = "LC-V";
  u.ShowComments = r.B("SPECINS", "COMMENTS", true);
  u.CommentLength = r.I("SPECINS", "LENGTH", "50");
  u.FixedComment = r.T("SPECINS", "FIXEDCOMMENT", "");
  // size() counts bytes, which are never fewer than the characters, so a text that passes this
  // test needs no cut; cututf8 then counts properly. A negative length means no cutting.
  if (u.CommentLength >= 0 && static_cast<int>(u.FixedComment.size()) > u.CommentLength)
    u.FixedComment = cututf8(u.FixedComment, u.CommentLength);
  u.ShowVoucher = r.B("SPECINS", "VOUCHER", false);
  u.ShowBase = r.B("SPECINS", "BASE", true);
  u.Showlabform = r.B("SPECINS", "FORM", true);
  u.ShowKnife = r.B("SPECINS", "KNIFE", false);
  u.ShowThickness = r.B("SPECINS", "THICKNESS", true);
  u.AutoCalcCentSubs = r.B("SPECINS", "AUTOCALCCENTSUBS", false);
  u.AllowCentreSubstanceRequest = r.B("SPECINS", "CENTSUBSREQUEST", true);
  u.AllowEdgeSubstanceRequest = r.B("SPECINS", "EDGESUBSREQUEST", true);
  // DISCARD is consulted only if at least one of the three options is off, and then defaults to
  // false. With all three on the flag is forced to true, whatever the file says.
  if (!u.AllowCentreSubstanceRequest || !u.AllowEdgeSubstanceRequest || !u.ShowThickness)
    u.DiscardSpecIns = r.B("SPECINS", "DISCARD", false);
  else
    u.DiscardSpecIns = true;
  u.ShowPrismThin = r.B("SPECINS", "PRISMTHIN", true);
  u.ShowSuggestion = r.B("SPECINS", "SUGGESTIONS", true);
  u.ShowPrismfordec = r.B("DEFAULT", "PSMFORDEC", false);
  u.LensSelectLayout = r.T("DEFAULT", "LAYOUT", "");
  u.Materiallbwidth = r.I("DEFAULT", "MATERIALLB_WIDTH", "129");
  u.Colourlbwidth = r.I("DEFAULT", "COLOURLB_WIDTH", "126");
  u.Stylelbwidth = r.I("DEFAULT", "STYLELB_WIDTH", "153");
  u.Designlbwidth = r.I("DEFAULT", "DESIGNLB_WIDTH", "181");
  u.Manuflbwidth = r.I("DEFAULT", "MANUFLB_WIDTH", "166");
  u.RemoteEdgedefaultstotrace = r.B("DEFAULT", "REDEFAULTSTOTRACE", false);
  u.HideStandardShapes = r.B("DEFAULT", "HIDESTDSHAPES", false);
  u.LabHoursOffset = r.I("DEFAULT", "HOURSOFFSET", "0");
  u.SecondPairDays = r.I("DEFAULT", "SECONDPAIRDAYS", "0");
  u.SecondPairMarker = r.T("DEFAULT", "SECONDPAIRMARKER", "$");
  u.LabShortDate = r.T("DATA", "SHORTDATEFORM", qzrformatsettings.shortdateformat);
  u.RequireOPCForWHorder = r.B("WHOLESALE", "REQUIREOPCFORWHORDER", false);
  u.HoldWholesaleconfigured = r.B("WHOLESALE", "ALLOWHOLD", false);
  u.PatientRefRequired = r.B("WHOLESALE", "PatientRefRequired", false);
  u.WholesaleTreeView = r.B("WHOLESALE", "WholesaleTreeView", false);
  // The tree view takes precedence: when it is on, the two-level classification is off and its key
  // is ignored.
  d.dataobj->Twolevelclassification = !u.WholesaleTreeView && r.B("WHOLESALE", "TwoLevel", false);
  u.WholeSaleHideGrid = r.B("WHOLESALE", "WholesaleHideGrid", false);
  u.WholesaleGridDefault = r.B("WHOLESALE", "WholesaleGridDefault", false);
  u.WholesaleMinusDefault = r.B("WHOLESALE", "WholesaleMinusDefault", false);
  u.WholeSaleAnyDia = r.B("WHOLESALE", "WholesaleAnyDia", false);
  u.WholesaleinRx = r.B("WHOLESALE", "WholesaleinRx", false);
  u.UsesPackages = r.B("DATA", "PACKAGES", false);
  u.LabUsesCustAccount = r.B("DATA", "USECUSTACCOUNT", false);
  u.AllowLocalLogin = r.B("DATA", "ALLOWLOCALLOGIN", true);
  // The older single limit serves as default for the maximum. It is kept as text because H
  // converts it like a value from the file.
  const std::string supralimit = r.T("DATA", "SUPRALIMIT", "0");
  // H has already multiplied by 100, and supralimitvalue undoes that for limits written in
  // hundredths: "50" gives 5000 and stays, while "5000" gives 500000 and comes back to 5000. The
  // default minimum of "-9999" ends as -9999 in the same way.
  u.LabSupraLimitMax = supralimitvalue(r.H("DATA", "SUPRALIMITMAX", supralimit));
  u.LabSupraLimitMin = supralimitvalue(r.H("DATA", "SUPRALIMITMIN", "-9999"));
  // Puts limits given the wrong way round in order, so that minimum <= maximum holds before they
  // are copied to the program-wide pair.
  if (u.LabSupraLimitMax < u.LabSupraLimitMin) std::swap(u.LabSupraLimitMax, u.LabSupraLimitMin);
  supralimitmin = u.LabSupraLimitMin;
  supralimitmax = u.LabSupraLimitMax;
  d.SupraData.IntelligentSupraAllow = r.H("DATA", "INTELLIGENTSUPRA", "");
  // No switch of its own: an allowance above zero turns it on.
  d.SupraData.IntelligentSupra = d.SupraData.IntelligentSupraAllow > 0;
  u.OpsysPLMTEdge = r.I("DATA", "OPSYSPLMTEDGE", "110");
  u.AltMessagefile = r.T("DATA", "ALTMESSAGE", "");
  u.LabEndOrderMess = r.T("DATA", "ENDMESSAGE", "");
  u.LabEndOrderLink = r.T("DATA", "ENDLINK", "");
  u.SuppressErrorTag = r.B("DATA", "SUPPRESSERRORTAG", false);
  u.Metslimit = r.H("DEFAULT", "Metslimit", "1.0");
  u.ConfirmDefaults = r.B("DEFAULT", "CONFIRMDEFAULTS", false);
  u.Pellavorname = r.T("Pellavor", "Install", "");
  u.LabXtrklnk = r.T("XTRK", "LINK", "");
  u.LabXtrktext = r.T("XTRK", "TEXT", "");
  // Expanded only if the value starts with {files}; the default has no marker and stays a bare
  // file name.
  u.LabCourierFile = expandfiles(r.T("XTRK", "Couriers", "LabCourierURLS.txt"), files);
  u.LabTheme = r.T("THEME", "NAME", "");
  u.LabThemeSwitch = r.B("THEME", "SWITCH", true);
  u.LabpicksSmallestdia = r.B("DATA", "PICKSMALL", false);
  u.LabSafetySite = r.B("DATA", "SAFETYSITE", false);
  u.LabShowNoTreat = r.B("DATA", "NOTREAT", true);
  u.LabPMSIdRequired = r.B("DATA", "PMSIDREQUIRED", false);
  u.LabShowDownloadDesc = r.B("DATA", "DOWNLOADDESC", true);
  u.LabOfferUV = r.B("DATA", "OFFERUV", true);
  u.LabHideThicknessCalcs = r.B("DATA", "HIDETHICKCALC", false);
  u.OpsysChamferBack = r.T("OPSYS", "CHAMFERBACK", "030");
  u.OpsysChamferFront = r.T("OPSYS", "CHAMFERFRONT", "030");
  u.OpsysGrooveDepth = r.T("OPSYS", "GROOVEDEPTH", "040");
  u.OpsysGrooveWidth = r.T("OPSYS", "GROOVEWIDTH", "060");
  u.LabForgotPass = r.B("DATA", "FORGOTTENPASS", false);
  u.AllowPasswordReset = r.B("DATA", "ALLOWPASSRESET", true);
  u.LabNewsURL = r.T("DATA", "LABNEWSURL", "");
  u.LabOwnURL = r.T("DATA", "LABOWNURL", "");
  u.LabSecondSupplier = r.T("DATA", "SECONDSUPPLIER", "");
  // Read only when a second supplier is named; otherwise the field keeps what it held.
  if (!u.LabSecondSupplier.empty()) u.LabEDIFileFormat2 = r.I("DATA", "EDIFORMAT2", "0");
  d.dataobj->Productioncodesenabled = r.B("DATA", "PRODUCTIONCODES", false);
  u.LabDefaultOrderType = r.R("DEFAULT", "LABDEFAULTORDERTYPE", "-1");
  u.LabDisableOrdering = r.B("DATA", "LABDISABLEORDERING", false);
  u.LabLibraryFrameOnly = r.B("DATA", "LABLIBRARYFRAMEONLY", false);
  u.LabOneSourceBtn = r.B("DATA", "LABONESOURCEBTN", false);
  u.LabWontAcceptFullPD = r.B("DATA", "LABWONTACCEPTFULLPD", false);
  // Exceptions matter only with a theme; without one the list is not touched.
  if (!u.LabTheme.empty()) {
    std::string except = r.T("THEME", "EXCEPT", "");
    // Bars become line ends so that SetText makes one list entry of each piece: "a|b" gives two
    // entries.
    replaceall(except, "|", "\r\n");
    // The list is made on first need and reused afterwards, where SetText replaces its content.
    if (!u.LabThemeExceptlist) u.LabThemeExceptlist = std::make_unique<StringList>();
    u.LabThemeExceptlist->SetText(except);
  }}

}  // namespace

// Starts out empty, which makes readlabkeys skip the database keys. Code that wants them must set
// it before findlabdata runs.
std::function<void(const tlabdatabasekeys&)> labdatabasekeyshook;

// Loads the lab's settings into the session. Exceptions from opening or reading the file are
// logged and go no further, so callers learn of a failure only from the log.
void tQZRDatadefn::findlabdata() {
  usersessiondefn& u = *Usersessiondata;
  // Closed with a separator because expandfiles joins the folder and the rest of a path without
  // adding one.
  const std::string folder = addslash(dataobj->filesfolder);
  // Set before looking for the file, so the common folder is known even when there are no lab
  // settings.
  u.Commonfolder = setcommonfolder(folder);
  const std::string path = findlabfile(folder, labconfigfilename);
  if (!platform::fileexists(path)) {
    addsessionlog("No lab config data");
    // Without a file the session gets its values from initlabdata, and LabDataread is not set
    // here.
    initlabdata();
    return;
  }
  // Set before the reading starts, so it means that a file was found; it stays true if the reading
  // breaks off later.
  u.LabDataread = true;
  addsessionlog("Read lab config:" + path);
  // Declared outside the try block so that the handler can still report the last stage reached.
  std::string marker;
  try {
    marker = "LC-A";
    const platform::IniFile ini(path, false);  // read only: never written back
    readlabkeys(*this, ini, folder, marker);
    marker = "LC-W";
  } catch (const std::exception& e) {
    // The log line ends with the marker: "LC-A" points to opening the file or the very start,
    // "LC-H" to the expansion of the EDI folders. Settings read before the failure stay in force
    // and the rest keep their earlier values; initlabdata is not called here.
    addsessionlog(std::string("Find lab data.") + e.what() + "  " + marker);
  }
}

// Copies the lab's limits from the session into the defaults used for input. They are copies, so
// after another findlabdata this must be called again for the new limits to count.
void tQZRDatadefn::LoadLabDefaults() {
  const usersessiondefn& u = *Usersessiondata;
  tDefaultsdefn& def = inp.Inpdefaults;
  def.MinPower = u.LabMinPower;
  def.MaxPower = u.LabMaxPower;
  def.Minsph = u.LabMinSph;
  def.Maxsph = u.LabMaxSph;
  def.Maxcyl = u.LabMaxCyl;
  def.MinAdd = u.LabMinAdd;
  def.MaxAdd = u.LabMaxAdd;
  def.MinMonopd = u.LabMinMonoPd;
  def.MaxMonopd = u.LabMaxMonopd;
  // A full distance covers both eyes, so its limits are twice those for one eye: MINMONOPD of 25
  // is 2500 here and gives 5000. The default of 0 stays 0.
  def.MinFullPd = 2 * u.LabMinMonoPd;
  def.MaxFullpd = 2 * u.LabMaxMonopd;
  // This and the four frame sizes are whole numbers, while the limits above are in hundredths; the
  // units pass through unchanged.
  def.MaxDBl = u.LabMaxDBL;
  def.MaxFrameWidth = u.LabMaxFrameWidth;
  def.MinFrameWidth = u.LabMinFrameWidth;
  def.MinFrameDepth = u.LabMinFrameDepth;
  def.MaxFrameDepth = u.LabMaxFrameDepth;
  def.PDismono = u.LabPDisMono;
  def.ForceMono = u.LabForceMono;
  def.MaxPrism = u.LabMaxPrism;
  def.LabCorridorAllowance = u.LabCorridorAllowance;
  def.LabUsesMinEdge = u.LabusesMinEdge;
  def.LargeSphDiff = u.LabLargesphdiff;
  def.LargeCyldiff = u.LabLargeCyldiff;
  def.MinAboveRim = u.LabMinAboveRim;
  // Not among the settings filled by readlabkeys; the session's present value is passed on.
  def.Strictfamilycheck = u.Strictfamilycheck;
}
