// The order-and-session object's users: the logged-in user's section of Users.data read into
// the user half of the session record, the user's folders, the login through the user store,
// and single preferences of the user's section.
#include <exception>

#include "base/langfile.h"
#include "base/qzrcipher.h"
#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "order/labconfig.h"
#include "order/labunits.h"
#include "order/qzrdatadefn.h"
#include "order/userstore.h"
#include "platform/inifile.h"
#include "platform/system.h"
#include "platform/textcodec.h"

using platform::IniFile;
using platform::sametext;

namespace {

constexpr const char* UsersFile = "Users.data";

// The conversions of Users.data keys.
struct userreader {
  // Both members are references, so a reader must not outlive the file object or the section text.
  // readuserkeys passes the session's own UserAccount as the section, so changing that account
  // halfway would send the remaining reads to another section.
  const IniFile& ini;
  const std::string& section;
  std::string T(const char* key, const std::string& def) const { return ini.ReadString(section, key, def); }
  // flag: true only for exactly "1"
  bool F(const char* key, bool def) const { return T(key, def ? "1" : "0") == "1"; }
  // not-zero: true unless exactly "0"
  bool N(const char* key, const std::string& def) const { return T(key, def) != "0"; }
  int I(const char* key, const std::string& def) const { return texttoint(T(key, def)); }
  // Amounts are held as whole hundredths, so "2.5" becomes 250. The default is a text too and goes
  // through the same conversion.
  int H(const char* key, const std::string& def) const { return texttohundredths(T(key, def)); }
  // For settings that are stored scrambled. One that cannot be unscrambled reads as empty, so a
  // single damaged value does not stop the rest of the section from being read.
  std::string P(const char* key) const {
    const std::string stored = T(key, "");
    if (stored.empty()) return stored;
    try {
      return unscramblesetting(stored);
    } catch (const std::exception&) {
      return std::string();
    }
  }
};

// A folder named after a text of the user's section, below base; empty (and logged) when the
// text cannot name a folder.
std::string userfolder(tQZRDatadefn& d, const std::string& base, const std::string& segment, const char* what) {
  // The check runs on the cleaned name, because that is what goes into the path. "." would name
  // the base folder itself and ".." the folder above it, so neither is accepted.
  const std::string name = cleanfilename(segment);
  if (name.empty() || name == "." || name == "..") {
    d.addsessionlog(std::string("User folder not set: ") + what + " \"" + name + "\" cannot name a folder");
    return std::string();
  }
  // The closing slash lets callers append a file name directly. The result of creating the folder
  // is ignored, so a returned path does not prove that the folder exists.
  const std::string folder = addslash(base + name);
  if (!platform::folderexists(folder)) (void)platform::forcefolders(folder);
  return folder;
}

// Collects the accounts that a control or view user may look at, in three steps from strict to
// loose. Sections of the same group or sales manager come first; the later steps run only while
// the list is still empty. Usergroup and UserSalesman must already be read.
void readsubusers(usersessiondefn& u, const IniFile& ini) {
  u.SubUserlist->Clear();
  u.SubUsernamelist->Clear();
  StringList sections;
  ini.ReadSections(sections);
  for (const std::string& s : sections) {
    if (sametext(ini.ReadString(s, "Group", ""), u.Usergroup)) {
      u.SubUserlist->Add(s);
      u.SubUsernamelist->Add(ini.ReadString(s, "Name", ""));
    }
    if (!u.UserSalesman.empty() && sametext(ini.ReadString(s, "Salesmanager", ""), u.UserSalesman)) {
      u.SubUserlist->Add(s);
      u.SubUsernamelist->Add(ini.ReadString(s, "Name", ""));
    }
  }
  if (u.SubUserlist->Count() == 0) {
    for (const std::string& s : sections) {
      // Compares only as many characters as the shorter text has: with the group "NORTH", both
      // "NORTH-2" (5 characters compared) and "NO" (2 compared) agree.
      const std::size_t n = std::min(s.size(), u.Usergroup.size());
      const bool agree = (s.empty() && u.Usergroup.empty()) || (n > 0 && sametext(s.substr(0, n), u.Usergroup.substr(0, n)));
      if (agree) {
        u.SubUserlist->Add(s);
        u.SubUsernamelist->Add(ini.ReadString(s, "Name", ""));
      }
    }
  }
  // The last resort takes every section, but only from a file with fewer than 250 of them.
  if (u.SubUserlist->Count() == 0 && sections.Count() < 250)
    for (const std::string& s : sections) u.SubUserlist->Add(s);
}

// Copies one section of the users file into the session record. The lab's values must be in the
// record already, because many keys fall back on them. Order matters inside as well: the name,
// group and sales manager are read before the rights and the sub-user lists that depend on them. A
// missing key gives the default named in its call.
void readuserkeys(tQZRDatadefn& d, const IniFile& ini, const tloginsettings& login) {
  usersessiondefn& u = *d.Usersessiondata;
  const userreader r{ini, u.UserAccount};
  // A reference into the calculation's shared values, not a copy: the edge thicknesses written
  // through it below take effect outside the session record.
  std::array<int, 8>& edges = *labcalcvalues().stdedgedefaults;
  u.UserName = r.T("Name", "");
  u.UserLabreference = r.T("Labreference", "");
  u.UserPassword = r.P("Password");
  u.UserAddress1 = r.T("Address1", "");
  u.UserAddress2 = r.T("Address2", "");
  u.UserAddress3 = r.T("Address3", "");
  u.UserAddress4 = r.T("Address4", "");
  u.UserCountrycode = r.T("Countrycode", "");
  u.UserTelephone = r.T("Telephone", "");
  u.UserEmail = r.T("Email", "");
  u.Userlangcode = r.T("Lang", "");
  u.UserCourier = r.T("Courier", "");
  u.UserOrderFolder = r.T("UserOrderFolder", "");
  u.UserAcceptedTandCrecord = r.T("UserTandCAcceptanceRecord", "");
  u.Usergroup = r.T("Group", "");
  u.UserFrameGroup = r.T("FrameGroup", "");
  u.UserSalesman = r.T("SalesManager", "");
  u.UserShapePage = r.T("ShapePage", "");
  // 1 and 2 override the lab's lock setting; other values keep it. 3 is one of those, and also
  // makes the user manual-only in the line after the switch.
  switch (r.I("Memoryuse", "0")) {
    case 1: u.UserLockMemory = true; break;
    case 2: u.UserLockMemory = false; break;
    default: u.UserLockMemory = u.LabLockMemory; break;
  }
  u.UserManualOnly = r.I("Memoryuse", "0") == 3;
  u.UserMappedTints = r.F("MappedTints", false);
  u.UserCoatIncludedinLens = r.F("CoatIncludedinLens", false);
  u.Userhidetracereference = r.F("HideTraceReference", false);
  u.UserFullTraceReference = r.F("FullTraceReference", false);
  u.BudgetUser = r.F("BudgetUser", false);
  u.UserShowPandA = r.F("ShowPandA", false);
  {
    // "OP" asks for the optical diameter check and sets no limit (-1). An empty text also gives
    // -1, without the check, while "1.50" gives 150 and "0" a real 0.
    const std::string glaze = r.T("GlazeAllow", "");
    if (glaze == "OP") {
      u.UserGlazeAllow = -1;
      u.UserCheckOpticalDia = true;
    } else {
      u.UserCheckOpticalDia = false;
      u.UserGlazeAllow = glaze.empty() ? -1 : texttohundredths(glaze);
    }
  }
  // The zeros in the other branch clear corrections left in the record from an earlier read.
  if (u.LabTracerCorr) {
    u.UserPlasticCorr = r.H("PlasticCorr", "0");
    u.UserMetalCorr = r.H("MetalCorr", "0");
    u.UserSupraCorr = r.H("SupraCorr", "0");
    u.UserRimlessCorr = r.H("RimlessCorr", "0");
  } else {
    u.UserPlasticCorr = u.UserMetalCorr = u.UserSupraCorr = u.UserRimlessCorr = 0;
  }
  // N and F differ on unexpected texts: "yes" is true here but would be false for a key read with
  // F.
  u.LiveUser = r.N("Live", "1");
  // Whatever text is stored switches this on, even "0"; only an empty or missing key leaves it
  // off.
  u.AutoAccount = !r.T("AutoAccount", "").empty();
  u.UserTandCAccepted = r.T("UserTandCAcceptanceRecord", "");
  if (!u.LabSecondSupplier.empty()) u.UserSecondSupplierAccount = r.T("UserSecondSupplierAccount", "");
  u.ShowStats = r.N("ShowStats", "0");
  u.AllowAccountUpdate = r.F("AllowAccountUpdate", false);
  u.PolishonAll = r.F("Polish", false) || u.LabPolishonAll;
  u.Activeuser = r.N("Active", "1");
  u.WarnifUncut = r.F("WarnifUncut", false);
  u.AllowAnyDiaonStk = r.F("AllowAnyDiaonStock", false);
  u.AllowAutomaticOrdering = r.F("AllowAutomatic", false);
  u.Framecodematching = r.F("FrameMatch", false);
  u.DirectShip = r.F("DirectShip", false);
  u.MemOnly = r.F("MemOnly", false);
  // Rights that come from the name; the reserved administrator account by its exact name.
  u.ViewUser = u.UserName.find("_View_") != std::string::npos;
  u.Adminuser = u.UserName.find("Admin") != std::string::npos || u.UserAccount == login.adminaccount;
  u.MaintenanceUser = u.UserName.find("Maint.") != std::string::npos;
  u.ViewAllDraftsUser = r.F("ViewAllDraftsUser", false);
  u.GuestUser = sametext(u.UserAccount, login.guestaccount) || sametext(u.UserName, login.guestaccount);
  u.UserPDhtmethod = u.LabPDHtmethod || r.F("PDHt", false);
  u.UserKbdWanted = r.I("Keyboard", "-1");
  u.UserKbdcylform = r.I("Cylform", "0");
  {
    // A missing key, an empty one and "-1" all mean the lab's default order type; "3" gives 3.
    const std::string ordertype = r.T("DefOrdType", "-1");
    u.DefaultOrdertype = (ordertype.empty() || ordertype == "-1") ? u.LabDefaultOrderType : texttoint(ordertype);
  }
  u.UserSupplierPrefix = r.T("SUPP_PREFIX", "");
  u.AllowUrgent = r.F("AllowUrgent", false);
  if (r.T("AllowOutside", "0") == "1") u.AllowOutsiderange = true;
  u.AllowNoTreatment = r.F("NoTreatment", true);
  u.UserWSUsername = r.T("WS_USER", "");
  u.UserWSPass = r.P("WS_PASS");
  u.ControlAccount = r.F("ControlAccount", false);
  if (u.ControlAccount || u.ViewUser) {
    // Without this, an empty group would match every section that has no Group key, and
    // readsubusers would list them all.
    if (u.Usergroup.empty()) u.Usergroup = u.UserAccount;
    readsubusers(u, ini);
  }
  u.UncutAllowed = r.F("Uncut", true);
  u.SendinGlazedAllowed = r.F("Sendin", true);
  u.SupplyGlazedAllowed = r.F("Supply", true);
  u.RemoteEdgeAllowed = r.F("Remote", true);
  u.RimlessRemoteAllowed = r.F("RimlessRemote", true);
  u.LabIntegratedcoating = r.F("Integrated", u.LabIntegratedcoating);
  u.UserInvoiceto = r.T("Invoiceto", "");
  u.UserSendAs = r.T("SendAs", "");
  u.UserShipto = r.T("Shipto", "");
  u.UserBevel = r.F("UserBevel", false);
  u.UserAllowMultipleSessions = r.F("AllowMultipleSessions", u.LabAllowMultipleSessions);
  u.UserAllowUploadFromInbox = r.F("AllowUploadFromInbox", u.LabAllowUploadFromInbox);
  u.UserShapeSources = r.T("ShapeSources", "");
  // The user's own list comes first. Without one, library-only gives "3", and otherwise all six
  // sources are allowed. The order of these two lines matters, since the second fills in whatever
  // the first left empty.
  if (u.UserShapeSources.empty() && r.F("LibraryFrameOnly", u.LabLibraryFrameOnly)) u.UserShapeSources = "3";
  if (u.UserShapeSources.empty()) u.UserShapeSources = "0,1,2,3,4,5";
  u.UserHasHistory = r.T("HistorySite", u.LabHashHistorySite);
  u.UserPMSId = r.T("PMSID", "");
  u.UserRemoveDuplicates = r.F("RemoveDuplicates", false);
  u.BrandName = r.T("BrandName", "");
  // The user's edge thicknesses, each also the calculation's standard when not 0.
  auto edge = [&](const char* key, int& field, int index) {
    field = r.H(key, hundredthstotext(field));
    if (index >= 0 && field != 0) edges[static_cast<std::size_t>(index)] = field;
  };
  edge("NSSTD", u.NSStdEdge, labedgesupra);
  edge("NSHIGH", u.NSHighEdge, -1);
  edge("RLSTD", u.RLStdEdge, labedgerimless);
  edge("RLHIGH", u.RLHighEdge, -1);
  edge("ATSTD", u.ATStdedge, labedgethickrimless);
  edge("ATHIGH", u.ATHighEdge, -1);
  edge("NDSTD", u.NDStdEdge, labedgethicksupra);
  edge("NDHIGH", u.NDHighEdge, -1);
  edge("PSSTD", u.PSStdEdge, labedgeplasticsafety);
  u.LabDisableOrdering = r.F("DisableOrder", u.LabDisableOrdering);
  u.Localformatsettings.shortdateformat = r.T("UserShortDateForm", u.LabShortDate);
  u.ExtendedWarrantyCodes = r.T("ExtendedWarranty", u.ExtendedWarrantyCodes);
  // Derived from the codes just read, so it has to stay after them.
  u.ExtendedWarrantyConfigured = !u.ExtendedWarrantyCodes.empty();
}

}  // namespace

// Rebuilds the user half of the session from the files. The account has to be settled first, since
// it names both the section to read and the folders; the groups come from that section, so the
// group folders follow the read. Without a users file the session falls back to guest data.
// ResetUser calls this again to pick up changes.
void tQZRDatadefn::finduserdetails() {
  usersessiondefn& u = *Usersessiondata;
  const std::string folder = addslash(dataobj->filesfolder);
  const tloginsettings login = readloginsettings(folder);
  if (u.UserAccount.empty()) u.UserAccount = login.guestaccount;
  const std::string users = findlabfile(folder, UsersFile);
  if (platform::fileexists(users)) {
    const IniFile ini(users, false);
    readuserkeys(*this, ini, login);
    addsessionlog(u.UserName);
  } else {
    inituserdata();
    u.GuestUser = true;
  }
  const std::string userfiles = folder + "User_files/";
  dataobj->Userfilesfolder = userfolder(*this, userfiles, u.UserAccount, "account");
  // An empty group is tested here first, so that a user without one gets an empty path and no log
  // entry about a name that cannot be used.
  dataobj->UserGroupfilesfolder = u.Usergroup.empty() ? std::string() : userfolder(*this, userfiles, u.Usergroup, "Group");
  dataobj->UserFrameGroupfilesfolder =
      u.UserFrameGroup.empty() ? std::string() : userfolder(*this, userfiles, u.UserFrameGroup, "FrameGroup");
  dataobj->Sharedfolder = "private/folder";
  // Keeps the path up to and including the first "folder" and the character after it, 6 + 1 = 7.
  // For "data/folder/files/" p is 5, and the first 12 characters give "data/folder/". The min
  // stops at the end of the path when nothing follows "folder".
  if (const auto p = dataobj->filesfolder.find("folder"); p != std::string::npos)
    dataobj->Sharedfolder = dataobj->filesfolder.substr(0, std::min(dataobj->filesfolder.size(), p + 7));
  (void)userfolder(*this, folder + "Work_files/", u.GuestUser ? std::string("guest") : u.UserAccount, "Work_files");
}

// Lends the session's language, messages and log to a temporary user store, lets it check the
// login, and takes its results back. The settings and language are copied back whatever the
// result, so callers must go by the returned value and not by UserDetails.
bool tQZRDatadefn::CorrectUser(const std::string& aUserName, const std::string& aPassword) {
  TQZRUserObj store(*QZRLoglist);
  // The desk login reads Users.data in the program's data folder (the store's default), which
  // differs from the files folder when a lab has moved its files.
  store.FilesFolder = dataobj->filesfolder;
  store.UserLang = Userlang;
  // Only lent: UserLangMess keeps ownership, so it must not be replaced while the store is still
  // working.
  store.UserLangMess = UserLangMess.get();
  store.QZRDataDefn = this;
  const bool result = store.CorrectUser(aUserName, aPassword);
  UserDetails->Assign(store.Settings());
  // The store may hand over a new message object. When it has none, the present one stays, so the
  // pointer is not overwritten with null.
  if (auto mess = store.TakeUserLangMess()) UserLangMess = std::move(mess);
  Userlang = store.UserLang;
  trimlog();
  return result;
}

// Gives avalue back when there is no account, no users file or no such key, and also when reading
// fails, so callers need no error handling of their own.
std::string tQZRDatadefn::finduserpreference(const std::string& aname, const std::string& avalue) {
  const std::string& account = Usersessiondata->UserAccount;
  const std::string users = findlabfile(dataobj->filesfolder, UsersFile);
  if (account.empty() || !platform::fileexists(users)) return avalue;
  try {
    const IniFile ini(users, false);
    return ini.ReadString(account, aname, avalue);
  } catch (const std::exception& e) {
    addsessionlog("Ini file read failed:" + account + " " + e.what());
  }
  return avalue;
}

// Writes one key of the user's section. Without an account or a users file it returns without
// logging; other failures go to the session log and are not reported to the caller.
void tQZRDatadefn::setuserpreference(const std::string& aname, const std::string& avalue) {
  const std::string& account = Usersessiondata->UserAccount;
  const std::string users = findlabfile(dataobj->filesfolder, UsersFile);
  if (account.empty() || !platform::fileexists(users)) return;
  try {
    // The file is made of lines, [section] headings and name=value pairs. A line break would start
    // a new entry, a "=" in the name would move the split between name and value, and a bracket in
    // the account would spoil the heading. A "=" in the value is allowed.
    if ((account + aname + avalue).find_first_of("\r\n") != std::string::npos || aname.find('=') != std::string::npos ||
        account.find_first_of("[]") != std::string::npos) {
      addsessionlog("Ini file updated failed:" + account + " a name or value that cannot be stored");
      return;
    }
    // Taken before the file is read and held until after UpdateFile. Otherwise another writer
    // using the same lock could save between the two steps, and its change would be overwritten.
    const tfilelock lock(users);
    IniFile ini(users, false);
    // The file is saved only when the value was accepted; a failure of either step logs the same
    // message with LastError.
    if (!ini.WriteString(account, aname, avalue) || !ini.UpdateFile())
      addsessionlog("Ini file updated failed:" + account + " " + ini.LastError());
  } catch (const std::exception& e) {
    addsessionlog("Ini file updated failed:" + account + " " + e.what());
  }
}

void tQZRDatadefn::ResetUser() {
  // Rights follow the file as it is now: one taken away there ends at once.
  finduserdetails();
  // Comes second because finduserdetails has just set the user folders in dataobj, so the reload
  // runs with the current ones.
  dataobj->ReloadData();
}
