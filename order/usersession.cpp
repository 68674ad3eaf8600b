/*
 * Makes the session record's lists and derives two places from its settings: the folder for a
 * user's supplier order files and their file mask on the FTP server. LabEDIFileFormat decides how
 * far each one is narrowed to the user.
 */
#include "order/usersession.h"

#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "order/qzrdatadefn.h"

usersessiondefn::usersessiondefn()
    : LabAltEDIFolders(std::make_unique<StringList>()),
      LabThemeExceptlist(std::make_unique<StringList>()),
      SubUserlist(std::make_unique<StringList>()),
      SubUsernamelist(std::make_unique<StringList>()) {}

std::string usersessiondefn::findlabedifolder() const {
  if (LabEDIFileFormat != 5) return LabEDIFolder;
  // The login name may come from outside: it names one folder, never a way out of the EDI folder.
  const std::string account = cleanfilename(UserAccount);
  if (account.empty() || account == "." || account == "..") {
    addcurrentsessionlog("EDI folder: account \"" + account + "\" cannot name a folder, using " + LabEDIFolder);
    return LabEDIFolder;
  }
  return addslash(LabEDIFolder) + account;
}

std::string usersessiondefn::FindLabEdiFtpExt(const std::string& aUser) const {
  std::string ext = LabFTPExt;
  // An extension such as .edi becomes *.edi, while the two-character .x stays as it is. Where the
  // account goes in front, the mask becomes A12*.edi.
  if (!ext.empty() && ext[0] == '.' && ext.size() > 2) ext = "*" + ext;
  if (LabEDIFileFormat == 2 || LabEDIFileFormat == 5) {
    if (posnocase("T12", UserName) > 0) return "*.T12";
    return ext;
  }
  if (Adminuser || MaintenanceUser) return ext;
  if (!aUser.empty()) return aUser + ext;
  return UserAccount + ext;
}
