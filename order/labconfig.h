// The lab configuration file, "Labconfig.data" in the files folder: the lab's identity, mail and
// supplier-file settings, folders, order-entry limits, screen options and the settings of its
// logins. The order-and-session object reads it at its bootstrap (findlabdata, LoadLabDefaults
// in qzrdatadefn.h); the user store reads its login settings with readloginsettings.
//
// The lab's files (Labconfig.data, Users.data, External.data, External.hash) are found ignoring
// the case of their names, as they come from Windows machines; a read never rewrites a file.
#pragma once

#include <string>

#include "platform/inifile.h"

extern const char* const labconfigfilename;  // "Labconfig.data"

// The path of the file name in the folder, matched ignoring case (the exact name is preferred);
// the exact path when there is none.
[[nodiscard]] std::string findlabfile(const std::string& folder, const std::string& name);
// Whether a file of that name (any case) is in the folder.
[[nodiscard]] bool labfileexists(const std::string& folder, const std::string& name);

// "{files}" at the start of a folder value becomes the files folder; a separator right after it
// is dropped when the files folder ends with one, so "{files}inbox", "{files}/inbox" and
// "{files}\inbox" are the same folder. At most 255 characters of the rest are kept.
[[nodiscard]] std::string expandfiles(const std::string& value, const std::string& filesfolder);

// The common files folder that belongs to a files folder.
[[nodiscard]] std::string setcommonfolder(const std::string& folder);

// A Labconfig.data Boolean: false only for "0" or "FALSE" (any case); a missing key gives def.
[[nodiscard]] bool readlabbool(const platform::IniFile& ini, const std::string& section, const std::string& key,
                               bool def);

// Login settings that were built into the program, each with the same default.
struct tloginsettings {
  std::string guestaccount = "guest";  // the guest's name, compared ignoring case
  bool guestenabled = true;            // GUESTPASSWORD present and empty switches the guest off
  std::string guestpassword = "plimb"; // GUESTPASSWORD, stored enciphered
  std::string adminaccount = "MuRoK";  // ADMINACCOUNT: the reserved administrator account
  bool md5loginhash = false;           // LOGINHASHFORM=MD5: the unkeyed login hash is accepted
};
// DATA keys GUESTPASSWORD, ADMINACCOUNT and LOGINHASHFORM of the Labconfig.data in the folder;
// the defaults when there is none.
[[nodiscard]] tloginsettings readloginsettings(const std::string& folder);
