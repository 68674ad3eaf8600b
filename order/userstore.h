// The user store: whether a user name and password (or a login hash) may log in against the
// lab's user file Users.data, and the upkeep of that file: login counts, accounts made from a
// template or from an external account list, accounts switched on and off against a white
// list, and automatic accounts removed after a number of days without a login (after a numbered
// backup of the file). Every decision is a line "date time|address|session|message" in the
// caller's log list; no password, token or stored value ever goes into it.
//
// Stored passwords are read in every form the lab's programs write (the settings cipher, MD5,
// SHA-1, plain, SHA-512/256, StraightPassword, a live Token); a password written here is
// enciphered, as the lab's other programs read it. The typed password is hashed or the stored
// one deciphered before they are compared: a stored value made of hex digits is never
// accepted as typed, so what the file holds is not itself a password. Login hashes are HMAC-SHA256 keyed with the
// lab's trusted password over the user name and the hour "yymmddhh"; the unkeyed MD5 form only
// where Labconfig.data says LOGINHASHFORM=MD5.
//
// Each change of Users.data holds an advisory lock on "Users.data.lock" beside it, so web and
// desk logins running apart do not lose each other's changes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "order/labconfig.h"

class langmessdefn;
class tQZRDatadefn;
class TQZRDataModule;

class TQZRUserObj {
 public:
  explicit TQZRUserObj(StringList& aLogList);
  ~TQZRUserObj();
  TQZRUserObj(const TQZRUserObj&) = delete;
  TQZRUserObj& operator=(const TQZRUserObj&) = delete;

  std::string FilesFolder;  // the lab's files folder: Users.data, External.*, Labconfig.data
  // The folder of the shared login (CorrectUser); empty: the program's data folder.
  std::string SharedDataFolder;
  std::string IPAddress;
  std::string SessionId;
  std::string UserLang;                    // language of the last user CorrectUser accepted
  langmessdefn* UserLangMess = nullptr;    // not owned unless made here (TakeUserLangMess)
  TQZRDataModule* QZRDataMod = nullptr;
  tQZRDatadefn* QZRDataDefn = nullptr;     // its messages follow a language change
  bool PassedCredentials = false;          // the caller has authenticated the user already
  bool UpdatePass = true;                  // a hash login makes the user's section when missing
  // Random number in 0 .. n-1 (the clean-up on about one hash login in 30).
  std::function<int(int)> Random;

  // The section of the last user accepted, as name=value lines.
  [[nodiscard]] const StringList& Settings() const { return fSettings; }
  // A message set made here on a language change; the caller owns it from then on.
  [[nodiscard]] std::unique_ptr<langmessdefn> TakeUserLangMess();

  // Web login in FilesFolder. aPassword is left as given.
  [[nodiscard]] bool CorrectWebUser(const std::string& aUserName, std::string& aPassword, const std::string& aGroup);
  // Login against the shared data folder; the guest with its password also without Users.data.
  [[nodiscard]] bool CorrectUser(const std::string& aUserName, const std::string& aPassword);
  // Whether aHash is the login hash of aCustomer for the previous, current or next hour. aHash
  // is left as given. With aForceTrusted the caller vouches for the user, and the hash is the
  // unkeyed MD5 form made with the hour unwrapped.
  [[nodiscard]] bool CheckHash(const std::string& aCustomer, std::string& aHash, bool aForceTrusted);
  // Makes the account from the lab's template when Labconfig.data asks for it; true when
  // accounts are made on login and the name may have one.
  [[nodiscard]] bool CheckNoList(const std::string& aUserName, const std::string& aPassword);
  // Makes, switches on or switches off the account against External.data and External.hash.
  void CheckWhiteList(const std::string& aUserName, const std::string& aPassword);
  // Removes accounts (automatic ones only) whose last login is aDays or more ago, after a
  // backup of Users.data; the count removed, -1 when none or nothing could be done.
  [[nodiscard]] int CleanAutoAccounts(int aDays);
  [[nodiscard]] int CleanOnlyAutoAccounts(int aDays);

 private:
  StringList& fLogList;
  StringList fSettings;
  std::string fDataFolder;
  std::unique_ptr<langmessdefn> fOwnedLangMess;
  void adduserlog(const std::string& message);
  int cleanaccounts(int aDays, bool autoonly);
};

// Whether an outside-chosen name may get a new account or be written as a group: letters,
// digits and "._@-", 1 to 64 characters, holding none of "admin", "_view_", "maint.", "guest"
// or the reserved administrator name (any case).
[[nodiscard]] bool validnewaccountname(const std::string& name, const std::string& adminaccount);

// An exclusive advisory lock on the lock file beside a file, held while the object lives.
class tfilelock {
 public:
  explicit tfilelock(const std::string& path);
  ~tfilelock();
  tfilelock(const tfilelock&) = delete;
  tfilelock& operator=(const tfilelock&) = delete;
  [[nodiscard]] bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A date-time of Users.data: "yymmddhhnnss", "yymmdd", a day count, or the application's
// date-time text; 0 when none of them.
[[nodiscard]] double readuserdatetime(const std::string& text);
