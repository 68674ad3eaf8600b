/*
 * Checks logins against Users.data, an ini file with one section per user, and creates, switches
 * on or off and removes accounts in it. Between them, CorrectWebUser and CorrectUser accept a
 * guest, a token, a login hash or a stored password, then count the login and fill fSettings.
 * CheckNoList and CheckWhiteList add accounts, and cleanaccounts drops idle ones. These methods
 * set the shared fDataFolder themselves and take a tfilelock before reading a file they will
 * rewrite. That lock does not nest, so none of them may call another while holding it.
 */
#include "order/userstore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <exception>
#include <limits>
#include <random>

#include "base/langfile.h"
#include "base/qzrcipher.h"
#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "base/sessionhook.h"
#include "order/qzrbackup.h"
#include "order/qzrdatadefn.h"
#include "order/qzrhash.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/inifile.h"
#include "platform/system.h"
#include "platform/textcodec.h"

using platform::IniFile;
using platform::sametext;
using platform::trimmed;

namespace {

constexpr const char* UsersFile = "Users.data";

// Whether the text is all digits.
bool alldigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool containsnocase(const std::string& text, const std::string& sub) { return posnocase(sub, text) > 0; }

// The deciphered form of a stored value; empty when it is not cipher text.
std::string decipher(const std::string& stored) {
  if (stored.empty()) return std::string();
  try {
    return unscramblesetting(stored);
  } catch (const std::exception&) {
    return std::string();
  }
}

// One more login in the user's count. A count at the largest an int holds is not stepped past
// (it would wrap negative): it stays as stored, and why says so.
[[nodiscard]] bool countlogin(IniFile& ini, const std::string& user, std::string& why) {
  const int logins = texttoint(ini.ReadString(user, "Logins", "0"));
  if (logins == std::numeric_limits<int>::max()) {
    why = "Logins of " + user + " stays at " + inttotext(logins) + ", the largest count it can hold";
    // True although nothing was written: the callers join this call with && to the LastLogin
    // write, and false would skip it.
    return true;
  }
  return ini.WriteString(user, "Logins", inttotext(logins + 1));
}

// The user's Token when it is live; an expired one is cleared in the file (true in expired).
std::string livetoken(IniFile& ini, const std::string& user, bool& expired) {
  expired = false;
  const std::string token = ini.ReadString(user, "Token", "");
  if (token.empty()) return token;
  // A missing TokenExpiry reads as 0, long past, so a token without an expiry counts as expired.
  if (platform::now() > readuserdatetime(ini.ReadString(user, "TokenExpiry", "0"))) {
    // The caller saves these writes with UpdateFile when expired comes back true. The empty result
    // then sends the login on to the password comparison.
    if (!ini.WriteString(user, "Token", "") || !ini.WriteString(user, "TokenExpiry", "0"))
      zysessionlog("Expired token not cleared: " + ini.LastError());
    expired = true;
    return std::string();
  }
  return token;
}

bool ishexdigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Whether a stored password may be a digest or cipher text rather than the password itself:
// hex digits only, of even length. Such a value is never accepted as typed, or anyone who
// can read the user file could log in with what it holds.
bool storedashexform(const std::string& stored) { return stored.size() % 2 == 0 && ishexdigits(stored); }

// Whether the typed password is the stored one. A stored digest (MD5, SHA-1, SHA-512/256) is
// compared with the digest of the typed password, cipher text with the typed password after
// deciphering; only a stored value that cannot be either is compared as typed.
bool passwordmatches(const std::string& stored, const std::string& typed) {
  // An account without a stored password matches nothing, not even a blank entry.
  if (stored.empty() || typed.empty()) return false;
  // Below, each comparison stands to the left of || found. The other way round, a true found would
  // skip the remaining comparisons.
  bool found = false;
  // Every form is compared, so the time does not tell which one matched.
  for (const std::string& digest : {TQZRHash::MD5(typed), TQZRHash::SHA1(typed), TQZRHash::SHA2(typed)})
    found = constanttimeequal(digest, stored, true) || found;
  // A stored "cafe", four hex digits, is tried as cipher text and never as typed; "cafe1", with
  // five, is compared as typed.
  if (storedashexform(stored)) {
    const std::string plain = decipher(stored);
    found = (!plain.empty() && constanttimeequal(plain, typed, false)) || found;
  } else {
    found = constanttimeequal(stored, typed, false) || found;
  }
  return found;
}

// A password kept in plain (StraightPassword) is compared as typed, and only so.
bool plainpasswordmatches(const std::string& stored, const std::string& typed) {
  return !stored.empty() && !typed.empty() && constanttimeequal(stored, typed, false);
}

// Hands the stored token to a TQZRHash and asks whether the supplied text is among its forms. An
// empty token or text never matches.
bool tokenmatches(const std::string& token, const std::string& supplied) {
  if (token.empty() || supplied.empty()) return false;
  TQZRHash forms(false, true);
  forms.SetPlainValue(token);
  return forms.InList(supplied);
}

bool isguest(const tloginsettings& login, const std::string& user, const std::string& password) {
  return login.guestenabled && sametext(user, login.guestaccount) &&
         constanttimeequal(password, login.guestpassword, false);
}

}  // namespace

// Guards names that become new sections in the user file. Up to 64 letters, digits and . _ @ - are
// allowed, so no space, slash, bracket or line break gets in. The markers are refused anywhere and
// in any case: "shop.12" passes, "MyAdmin1" and "guest7" do not, and "maint7" passes while
// "maint.7" fails. An empty adminaccount adds no further test.
bool validnewaccountname(const std::string& name, const std::string& adminaccount) {
  if (name.empty() || name.size() > 64) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '@' && c != '-') return false;
  for (const char* marker : {"admin", "_view_", "maint.", "guest"})
    if (containsnocase(name, marker)) return false;
  return adminaccount.empty() || !containsnocase(name, adminaccount);
}

// Waits until it alone holds path.lock. Locking a side file lets the data file be rewritten or
// replaced meanwhile. The lock is advisory: it holds back only code that takes it too. Each object
// opens its own descriptor, so a second tfilelock on the same path waits for the first even within
// one process. O_CLOEXEC keeps a started program from inheriting the descriptor and the lock with
// it.
tfilelock::tfilelock(const std::string& path) {
  fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
    ::close(fd_);
    // -1 marks that nothing is held, and the destructor then leaves the descriptor alone.
    fd_ = -1;
  }
}

tfilelock::~tfilelock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

// Reads the stored forms of a moment into a day count whose fraction is the time of day. Six
// digits are yymmdd, twelve add hhnnss: a year of 24 means 2024, and a time of 120000 adds 0.5. An
// impossible date or time, such as month 13, gives 0, which livetoken takes as expired and
// cleanaccounts as unknown.
double readuserdatetime(const std::string& raw) {
  const std::string text = trimmed(raw);
  if ((text.size() == 12 || text.size() == 6) && alldigits(text)) {
    platform::TDateTime date, time = 0;
    if (!platform::tryencodedate(2000 + texttoint(text.substr(0, 2)), texttoint(text.substr(2, 2)),
                                 texttoint(text.substr(4, 2)), date))
      return 0;
    if (text.size() == 12 &&
        !platform::tryencodetime(texttoint(text.substr(6, 2)), texttoint(text.substr(8, 2)),
                                 texttoint(text.substr(10, 2)), 0, time))
      return 0;
    return date + time;
  }
  // yyyy-mm-dd with an optional hh:nn:ss
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    platform::TDateTime date, time = 0;
    if (!platform::tryencodedate(texttoint(text.substr(0, 4)), texttoint(text.substr(5, 2)),
                                 texttoint(text.substr(8, 2)), date))
      return 0;
    if (text.size() >= 19 && !platform::tryencodetime(texttoint(text.substr(11, 2)), texttoint(text.substr(14, 2)),
                                                      texttoint(text.substr(17, 2)), 0, time))
      return 0;
    return date + time;
  }
  // Any other text is taken as the day count itself. A count such as 45000.5 is not all digits, so
  // it does not collide with the six-digit form.
  return texttofloat(text);
}

TQZRUserObj::TQZRUserObj(StringList& aLogList) : fLogList(aLogList) {
  // Gives 0 to n - 1, so n must be at least 1. The generator is static and so shared by all
  // objects that keep this default. CheckHash tests Random before calling it, so it may also be
  // left empty.
  Random = [](int n) {
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, n - 1)(generator);
  };
}

TQZRUserObj::~TQZRUserObj() = default;

// Passes ownership to the caller but leaves UserLangMess pointing at the same object, so the
// caller must keep it alive while UserLangMess is in use.
std::unique_ptr<langmessdefn> TQZRUserObj::TakeUserLangMess() { return std::move(fOwnedLangMess); }

void TQZRUserObj::adduserlog(const std::string& message) {
  fLogList.Add(platform::datetimetostr(platform::now(), platform::appformatsettings()) + "|" + IPAddress + "|" +
               SessionId + "|" + message);
}

// Tries a guest login, then a login hash, then a live token or the stored password. A missing user
// file ends the attempt before the guest test. CheckHash works on a copy, so aPassword comes back
// unchanged. A failed save of the login count is logged and does not refuse the user.
bool TQZRUserObj::CorrectWebUser(const std::string& aUserName, std::string& aPassword, const std::string& aGroup) {
  if (aUserName != trimmed(aUserName)) return false;
  bool result = false;
  try {
    adduserlog("Files folder:" + FilesFolder + " " + aUserName);
    fDataFolder = addslash(FilesFolder);
    const std::string users = findlabfile(fDataFolder, UsersFile);
    if (!platform::fileexists(users)) {
      adduserlog("Missing Users file:" + fDataFolder + UsersFile + "   " + FilesFolder);
      return false;
    }
    if (aUserName.empty()) {
      adduserlog("User name not specified");
      return false;
    }
    const tloginsettings login = readloginsettings(fDataFolder);
    const bool guest = isguest(login, aUserName, aPassword);
    if (guest) result = true;

    // A hash login authenticates the user: no password is compared.
    std::string hash = aPassword;
    // Must run before the lock below is taken: CheckHash may start CleanAutoAccounts, which takes
    // the same lock and would wait for this method for ever.
    const bool hashlogin = !guest && CheckHash(aUserName, hash, PassedCredentials);

    const tfilelock lock(users);
    IniFile ini(users, false);
    // An account is created only for a user whose hash has already matched, and only with
    // UpdatePass on. Otherwise an unknown name fails the match further down.
    if (hashlogin && UpdatePass && !ini.SectionExists(aUserName)) {
      if (!validnewaccountname(aUserName, login.adminaccount)) {
        adduserlog("Account name refused: " + aUserName);
        return false;
      }
      const std::string group = trimmed(aGroup);
      if (!group.empty() && !validnewaccountname(group, login.adminaccount)) adduserlog("Group name refused for " + aUserName);
      // The new section gets its group only (empty when none or refused): never a password.
      if (!ini.WriteString(aUserName, "Group", validnewaccountname(group, login.adminaccount) ? group : "") ||
          !ini.UpdateFile()) {
        adduserlog("Ini file update failed:" + aUserName + " " + ini.LastError());
        return false;
      }
    }

    bool expired = false;
    const std::string token = livetoken(ini, aUserName, expired);
    // Saved at once, because a failed match returns before the later UpdateFile and the expired
    // token would stay in the file.
    if (expired && !ini.UpdateFile()) adduserlog("Ini file update failed:" + aUserName + " " + ini.LastError());

    if (!guest) {
      // One test decides. A hash login needs only an existing section. While a token is live, the
      // supplied text is compared with the token and the stored password is not tried.
      bool matched;
      if (hashlogin)
        matched = ini.SectionExists(aUserName);
      else if (!token.empty())
        matched = tokenmatches(token, aPassword);
      else
        matched = passwordmatches(ini.ReadString(aUserName, "Password", ""), aPassword);
      if (!matched) {
        adduserlog("Password not matched for " + aUserName);
        return false;
      }
      adduserlog("Matched password");
      // Read before the login is counted, so fSettings holds the previous Logins and LastLogin.
      ini.ReadSectionValues(aUserName, fSettings);
      result = true;
      std::string why;
      const bool ok = countlogin(ini, aUserName, why) &&
                      ini.WriteString(aUserName, "LastLogin", todayyymmdd() + timehhnnss()) && ini.UpdateFile();
      if (!why.empty()) adduserlog(why);
      if (!ok) adduserlog("Ini file update failed:" + aUserName + " " + ini.LastError());
      // Only a stored "0" refuses; a missing Active lets the user in. By now the attempt has been
      // counted and fSettings filled.
      if (ini.ReadString(aUserName, "Active", "") == "0") {
        result = false;
        adduserlog("Inactive User");
      }
    }
  } catch (const std::exception& e) {
    adduserlog(std::string("Handled Exception ") + e.what() + " checking user");
  }
  return result;
}

// Works in SharedDataFolder, or datafolder() when that is empty. Unlike CorrectWebUser it takes no
// login hash, accepts a plain StraightPassword when Password is empty, and loads the user's
// language messages.
bool TQZRUserObj::CorrectUser(const std::string& aUserName, const std::string& aPassword) {
  bool result = false;
  fDataFolder = addslash(SharedDataFolder.empty() ? datafolder() : SharedDataFolder);
  try {
    const std::string users = findlabfile(fDataFolder, UsersFile);
    if (!platform::fileexists(users)) {
      adduserlog("Missing Users file:" + fDataFolder + UsersFile + "   " + FilesFolder);
    } else {
      const tfilelock lock(users);
      IniFile ini(users, false);
      std::string stored, token;
      bool straight = false;  // stored is the plain StraightPassword
      if (!aUserName.empty()) {
        stored = ini.ReadString(aUserName, "Password", "");
        if (stored.empty()) {
          stored = ini.ReadString(aUserName, "StraightPassword", "");
          straight = true;
        }
        bool expired = false;
        token = livetoken(ini, aUserName, expired);
        if (expired && !ini.UpdateFile())
          adduserlog("Error updating " + users + " " + ini.LastError());
      } else {
        adduserlog("User name not specified");
      }
      if (!aPassword.empty()) {
        const bool matched = !token.empty() ? tokenmatches(token, aPassword)
                             : straight       ? plainpasswordmatches(stored, aPassword)
                                              : passwordmatches(stored, aPassword);
        if (matched) {
          adduserlog("Matched password!");
          result = true;
          ini.ReadSectionValues(aUserName, fSettings);
          std::string why;
          const bool ok = countlogin(ini, aUserName, why) &&
                          ini.WriteString(aUserName, "LastLogin", todayyymmdd() + timehhnnss()) && ini.UpdateFile();
          if (!why.empty()) adduserlog(why);
          if (!ok) adduserlog("Error updating " + users + " " + ini.LastError());
        } else {
          adduserlog("Password not matched for " + aUserName);
        }
      } else {
        adduserlog("Blank password");
      }
      // Runs whether or not the password matched. Language is read only when Lang is empty.
      std::string lang = ini.ReadString(aUserName, "Lang", "");
      if (lang.empty()) lang = ini.ReadString(aUserName, "Language", "");
      // The code names a language file: one safe name, never a way out of the language folder.
      lang = cleanfilename(lang);
      if (lang == "." || lang == "..") lang.clear();
      if (!lang.empty()) {
        UserLang = lang;
        if (!UserLangMess || UserLangMess->alangcode != lang) {
          const std::string folder = datafolder();
          std::string writemode;
          auto mess = std::make_unique<langmessdefn>("", folder, "Shared", lang, getswitch("LANG", writemode));
          mess->langrec->readlangfile("Shared", lang);
          if (QZRDataDefn) QZRDataDefn->readmessages(*mess);
          // Frees the messages loaded before, so UserLangMess has to be pointed at the new ones
          // straight away.
          fOwnedLangMess = std::move(mess);
          UserLangMess = fOwnedLangMess.get();
        }
      }
    }
    // Tried last and outside the branch above, so a guest can log in even when the user file is
    // missing.
    if (!result && !aUserName.empty() && isguest(readloginsettings(fDataFolder), aUserName, aPassword)) result = true;
  } catch (const std::exception& e) {
    adduserlog(std::string("Exception ") + e.what() + " checking user in shared " + fDataFolder);
  }
  return result;
}

// Accepts a hash made for the customer within about an hour of now. Normally the key is
// TRUSTEDPASS from the lab file, and without one no hash matches. With aForceTrusted the lab file
// is not read, aHash fills trusted just to pass the test for empty values, and only the MD5 form
// is compared.
bool TQZRUserObj::CheckHash(const std::string& aCustomer, std::string& aHash, bool aForceTrusted) {
  fDataFolder = addslash(FilesFolder);
  std::string trusted;
  tloginsettings login;
  if (aForceTrusted) {
    trusted = aHash;
  } else {
    const std::string labfile = findlabfile(fDataFolder, labconfigfilename);
    if (!platform::fileexists(labfile)) return false;
    const IniFile ini(labfile, false);
    trusted = trimmed(decipher(ini.ReadString("DATA", "TRUSTEDPASS", "")));
    login = readloginsettings(fDataFolder);
  }
  if (trusted.empty() || aHash.empty() || aCustomer.empty()) return false;
  const platform::TDateTime now = platform::now();
  bool matched = false;
  if (aForceTrusted || login.md5loginhash) {
    // The older, unkeyed form: the hour of today, unwrapped at midnight.
    int h, m, s, ms;
    platform::decodetime(now, h, m, s, ms);
    // At 14:20 the hours 13, 14 and 15 are tried; at 00:20 they are -1, 0 and 1.
    for (int hour : {h - 1, h, h + 1}) matched = constanttimeequal(makemd5loginhash(aCustomer, now, hour), aHash, true) || matched;
  }
  if (!aForceTrusted) {
    // Times count in days, so 1/24 is one hour. Here the date moves along: at 23:30 the last try
    // is 00:30 on the next day.
    const double hour = 1.0 / 24;
    for (double when : {now - hour, now, now + hour})
      matched = constanttimeequal(makeloginhash(trusted, aCustomer, when), aHash, true) || matched;
  }
  if (!matched) return false;
  // Random(30) gives 0 to 29, so about one matched hash in 30 cleans old accounts. Without
  // AUTODAYS the 0 makes cleanaccounts return before it removes anything.
  if (!aForceTrusted && Random && Random(30) == 1) {
    const IniFile ini(findlabfile(fDataFolder, labconfigfilename), false);
    (void)CleanAutoAccounts(texttoint(ini.ReadString("DATA", "AUTODAYS", "0")));
  }
  adduserlog("Authed Hash matched");
  return true;
}

// Makes an account from the lab's template when AUTOCREATEONLOGIN is on. True means the setting is
// on and nothing failed, not that a section was added: it is also true without a template or when
// the user already has a Name.
bool TQZRUserObj::CheckNoList(const std::string& aUserName, const std::string& aPassword) {
  fDataFolder = addslash(FilesFolder);
  bool create = false;
  const tloginsettings login = readloginsettings(fDataFolder);
  const std::string labfile = findlabfile(fDataFolder, labconfigfilename);
  if (!sametext(aUserName, "Admin") && !sametext(aUserName, login.adminaccount) && platform::fileexists(labfile)) {
    const IniFile lab(labfile, false);
    create = readlabbool(lab, "DATA", "AUTOCREATEONLOGIN", false);
    const std::string templ = lab.ReadString("DATA", "TEMPLATE_ACCOUNT", "");
    if (create && !templ.empty()) {
      const std::string users = findlabfile(fDataFolder, UsersFile);
      // Released at the end of this block, before CleanOnlyAutoAccounts takes the same lock.
      const tfilelock lock(users);
      IniFile ini(users, false);
      if (ini.ReadString(aUserName, "Name", "").empty()) {
        // The template's name is the lab's own; only the user name comes from outside.
        const std::string name = ini.ReadString(templ, "Name", "") + "_" + aUserName;
        if (!validnewaccountname(aUserName, login.adminaccount)) {
          adduserlog("Account name refused: " + aUserName);
          create = false;
        } else {
          StringList values;
          ini.ReadSectionValues(templ, values);
          bool ok = true;
          // The write stands before && ok, so one refused value does not skip the others. The
          // lines after this overwrite what must not come from the template.
          for (int i = 0; i < values.Count(); ++i) ok = ini.WriteString(aUserName, values.Names(i), values.ValueFromIndex(i)) && ok;
          ok = ini.WriteString(aUserName, "Name", name) && ok;
          // Stored as cipher text, the form passwordmatches deciphers before comparing.
          ok = ini.WriteString(aUserName, "Password", scramblesetting(aPassword)) && ok;
          // Clears the template's counts. An empty LastLogin also keeps cleanaccounts from
          // removing the new account by the template's date.
          for (const char* key : {"Logins", "LastLogin", "Logouts"}) ok = ini.WriteString(aUserName, key, "") && ok;
          ok = ini.WriteString(aUserName, "AutoAccount", todayddmmyy()) && ok;
          if (!ok || !ini.UpdateFile()) {
            adduserlog("Ini file update failed:" + aUserName + " " + ini.LastError());
            create = false;
          }
        }
      }
    }
  }
  (void)CleanOnlyAutoAccounts(62);
  return create;
}

// Brings one account into line with the lists in External.hash and External.data. A listed user
// without an account gets one copied from External.data, an unlisted one is set inactive, and a
// listed one is made active again. Without all three files, or for an admin, guest or _View_ name,
// nothing changes.
void TQZRUserObj::CheckWhiteList(const std::string& aUserName, const std::string& /*aPassword*/) {
  fDataFolder = addslash(FilesFolder);
  const std::string users = findlabfile(fDataFolder, UsersFile);
  const std::string external = findlabfile(fDataFolder, "External.data");
  const std::string hashfile = findlabfile(fDataFolder, "External.hash");
  if (!platform::fileexists(users) || !platform::fileexists(external) || !platform::fileexists(hashfile)) return;
  const tloginsettings login = readloginsettings(fDataFolder);
  const tfilelock lock(users);
  IniFile ini(users, false);
  const std::string name = trimmed(ini.ReadString(aUserName, "Name", ""));
  if (containsnocase(name, "admin") || containsnocase(name, login.guestaccount) || name.find("_View_") != std::string::npos)
    return;
  StringList hashes;
  hashes.LoadFromFile(hashfile);
  bool listed = false;
  for (int i = 0; i < hashes.Count(); ++i)
    if (!aUserName.empty() && sametext(trimmed(hashes.Names(i)), aUserName)) listed = true;
  const IniFile ext(external, false);
  StringList values;
  ext.ReadSectionValues(aUserName, values);

  // One value into the file; a value it cannot hold is refused and said so in the user log.
  auto put = [&](const std::string& section, const std::string& key, const std::string& value) {
    if (!ini.WriteString(section, key, value)) adduserlog("Ini value refused: " + ini.LastError());
  };
  // Copies an external section into a new account; false when the name may not have one.
  auto copysectionifmissing = [&](const std::string& section) {
    if (ini.SectionExists(section)) return false;
    if (!validnewaccountname(section, login.adminaccount)) {
      adduserlog("Account name refused: " + section);
      return false;
    }
    StringList v;
    ext.ReadSectionValues(section, v);
    if (v.Count() == 0) return false;
    for (int i = 0; i < v.Count(); ++i) put(section, v.Names(i), v.ValueFromIndex(i));
    return true;
  };

  if (!ini.SectionExists(aUserName)) {
    if (listed && values.Count() > 0 && copysectionifmissing(aUserName)) {
      for (const char* key : {"Logins", "LastLogin", "Logouts"}) put(aUserName, key, "");
      put(aUserName, "Active", "1");
      put(aUserName, "AutoAccount", todayddmmyy());
      StringList shipto;
      // Splits at colons only, not at spaces. For user A1 a ShipTo of "A1:B2: C3" skips A1 itself
      // and tries B2 and C3.
      shipto.StrictDelimiter = true;
      shipto.Delimiter = ':';
      shipto.SetDelimitedText(ini.ReadString(aUserName, "ShipTo", ""));
      for (const std::string& other : shipto) {
        const std::string account = trimmed(other);
        if (account.empty() || sametext(account, aUserName)) continue;
        // Only an account made here is marked automatic: an existing one keeps its standing.
        if (copysectionifmissing(account)) put(account, "AutoAccount", todayddmmyy());
      }
    }
  } else if (!listed) {
    put(aUserName, "Active", "0");
  } else if (ini.ReadString(aUserName, "Active", "1") != "1") {
    put(aUserName, "Active", "1");
  }
  if (!ini.UpdateFile()) adduserlog("Ini file update failed:" + aUserName + " " + ini.LastError());
}

int TQZRUserObj::CleanAutoAccounts(int aDays) { return cleanaccounts(aDays, false); }

int TQZRUserObj::CleanOnlyAutoAccounts(int aDays) { return cleanaccounts(aDays, true); }

// Removes accounts whose last login is at least aDays days old, with autoonly just those stamped
// AutoAccount. The result is the number marked, or -1 when there was nothing to do or the backup
// or save failed; it is never 0.
int TQZRUserObj::cleanaccounts(int aDays, bool autoonly) {
  fDataFolder = addslash(FilesFolder);
  const std::string users = findlabfile(fDataFolder, UsersFile);
  if (aDays <= 0 || !platform::fileexists(users)) return -1;
  const tfilelock lock(users);
  IniFile ini(users, false);
  StringList sections;
  ini.ReadSections(sections);
  const platform::TDateTime cutoff = platform::today() - aDays;
  StringList marked;
  for (const std::string& section : sections) {
    if (containsnocase(ini.ReadString(section, "Name", ""), "admin")) continue;
    // LastLogin is written as yymmddhhnnss, so its first six digits are the date. An account that
    // has never logged in has none and is kept.
    const std::string last = ini.ReadString(section, "LastLogin", "").substr(0, 6);
    if (last.size() < 6 || !alldigits(last)) continue;
    const platform::TDateTime date = readuserdatetime(last);
    // With aDays 62, a login exactly 62 days ago equals the cutoff and is removed, while one 61
    // days ago stays. A date that cannot be read is kept.
    if (date == 0 || date > cutoff) continue;
    if (autoonly && ini.ReadString(section, "AutoAccount", "").empty()) continue;
    marked.Add(section);
  }
  if (marked.Count() == 0) return -1;
  // Marking comes first and erasing last, so a failed backup leaves every account in place.
  TQZRBackup backup(users);
  if (!backup.Backup()) {
    adduserlog("No backup of " + users + ": no accounts removed");
    return -1;
  }
  for (const std::string& section : marked)
    if (!ini.EraseSection(section)) adduserlog("Account not removed: " + section + " " + ini.LastError());
  if (!ini.UpdateFile()) {
    adduserlog("Ini file update failed:" + users + " " + ini.LastError());
    return -1;
  }
  adduserlog("Removed " + inttotext(marked.Count()) + (autoonly ? " auto accounts" : " accounts") +
             " which were older than " + inttotext(aDays) + " days.");
  return marked.Count();
}
