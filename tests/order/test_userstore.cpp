/*
 * Checks the store of user accounts: password, token and hash logins, accounts made on first
 * login, the white list, the removal of old accounts and the lock on the user file. The fixture
 * writes a Users.data, points the store at its folder and fixes the clock, since tokens, login
 * hashes and clean-ups all depend on the time. A test calls the store and then reads the file
 * again from disk, so it sees what was really written and not what the store holds in memory. The
 * log is shared with the store, and several tests search it for secrets that must not appear
 * there.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/qzrcipher.h"
#include "order/qzrhash.h"
#include "order/userstore.h"
#include "platform/datetime.h"
#include "platform/inifile.h"
#include "platform/scopedprovider.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

// Mixed case, so that a comparison ignoring case would show up as a wrongly accepted login.
const std::string Pw = "Pa55word";

// A lab on the 3rd of March 2024 at 10:20:30 with a user file of every stored form.
class UserStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each section holds the same password in another form. The expiry times read year, month,
    // day, then time: 240303120000 is still ahead of the fixed clock at 10:20:30, while
    // 240302120000 passed the day before.
    dir.write("Users.data", "[plainuser]\r\nPassword=" + Pw + "\r\n"
                            "[cipheruser]\r\nName=Cipher Shop\r\nPassword=" + scramblesetting(Pw) + "\r\nLogins=4\r\n"
                            "[md5user]\r\nPassword=" + TQZRHash::MD5(Pw) + "\r\n"
                            "[md5lower]\r\nPassword=" + lower(TQZRHash::MD5(Pw)) + "\r\n"
                            "[sha1user]\r\nPassword=" + TQZRHash::SHA1(Pw) + "\r\n"
                            "[sha2user]\r\nPassword=" + TQZRHash::SHA2(Pw) + "\r\n"
                            "[straight]\r\nStraightPassword=" + Pw + "\r\n"
                            "[tokenuser]\r\nPassword=" + scramblesetting(Pw) + "\r\nToken=T0kenXY\r\nTokenExpiry=240303120000\r\n"
                            "[oldtoken]\r\nPassword=" + scramblesetting(Pw) + "\r\nToken=0ldT0k\r\nTokenExpiry=240302120000\r\n"
                            "[inactive]\r\nPassword=" + scramblesetting(Pw) + "\r\nActive=0\r\n");
    store.FilesFolder = dir.path();
    store.SharedDataFolder = dir.path();
    store.IPAddress = "10.0.0.7";
    store.SessionId = "S1";
    // A fixed draw takes chance out of the tests; the one about the clean-up sets its own.
    store.Random = [](int) { return 0; };
  }
  static std::string lower(std::string s) {
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  std::string value(const std::string& section, const std::string& key) const {
    // The default text tells a missing key from one that is there but empty, a difference many
    // checks below depend on.
    return platform::IniFile(dir / "Users.data", false).ReadString(section, key, "<none>");
  }
  bool logged(const std::string& part) const {
    for (const std::string& line : log)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // No form of any secret in any log line.
  void nosecrets(const std::vector<std::string>& secrets) const {
    // Both sides are compared in small letters, so a hash is found in either case. Do not pass an
    // empty secret, as it would be found in every line.
    for (const std::string& line : log)
      for (const std::string& s : secrets)
        EXPECT_EQ(lower(line).find(lower(s)), std::string::npos) << line;
  }

  TempDir dir;
  // Declared before the store, which is handed this log when it is built. Members are built in the
  // order they are declared.
  StringList log;
  TQZRUserObj store{log};
  // The test's clock; the one before comes back when the test ends.
  platform::scopedprovider<platform::ClockFunction> clock_{
      platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2024, 3, 3, 10, 20, 30))};
};

struct LoginCase {
  const char* user;
  std::string password;
  bool web, shared;  // CorrectWebUser, CorrectUser
};

class LoginTest : public UserStoreTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginTest, StoredForms) {
  const LoginCase& c = GetParam();
  // The web login takes the password by reference and could change it, so it gets a copy, and the
  // next check proves that the copy came back as it was.
  std::string supplied = c.password;
  EXPECT_EQ(store.CorrectWebUser(c.user, supplied, ""), c.web) << c.user << " " << c.password;
  EXPECT_EQ(supplied, c.password);
  EXPECT_EQ(store.CorrectUser(c.user, c.password), c.shared) << c.user << " " << c.password;
  nosecrets({Pw, scramblesetting(Pw), TQZRHash::MD5(Pw), TQZRHash::SHA1(Pw), TQZRHash::SHA2(Pw), "T0kenXY", "0ldT0k",
             "plimb"});
}

// A running token takes the password's place: tokenuser gets in with the token and no longer with
// the password. Once it has expired the password counts again and the token is refused. An
// inactive account is turned away by the web login only. The guest's name may be in any case, the
// password may not.
INSTANTIATE_TEST_SUITE_P(
    Users, LoginTest,
    ::testing::Values(LoginCase{"plainuser", Pw, true, true}, LoginCase{"plainuser", "pa55word", false, false},
                      LoginCase{"cipheruser", Pw, true, true}, LoginCase{"cipheruser", "PA55WORD", false, false},
                      LoginCase{"md5user", Pw, true, true}, LoginCase{"md5lower", Pw, true, true},
                      LoginCase{"sha1user", Pw, true, true}, LoginCase{"sha2user", Pw, true, true},
                      LoginCase{"straight", Pw, false, true},  // only the shared login reads it
                      LoginCase{"tokenuser", Pw, false, false}, LoginCase{"tokenuser", "T0kenXY", true, true},
                      LoginCase{"tokenuser", "t0kenxy", false, false}, LoginCase{"oldtoken", Pw, true, true},
                      LoginCase{"oldtoken", "0ldT0k", false, false}, LoginCase{"inactive", Pw, false, true},
                      LoginCase{"nobody", Pw, false, false}, LoginCase{"cipheruser", "", false, false},
                      LoginCase{"guest", "plimb", true, true}, LoginCase{"GUEST", "plimb", true, true},
                      LoginCase{"guest", "Plimb", false, false}));

TEST_F(UserStoreTest, WhatTheFileHoldsIsNotAPassword) {
  dir.write("Users.data", "[cipheruser]\r\nPassword=" + scramblesetting(Pw) + "\r\n"
                          "[md5user]\r\nPassword=" + TQZRHash::MD5(Pw) + "\r\n"
                          "[md5lower]\r\nPassword=" + lower(TQZRHash::MD5(Pw)) + "\r\n"
                          "[sha1user]\r\nPassword=" + TQZRHash::SHA1(Pw) + "\r\n"
                          "[sha2user]\r\nPassword=" + TQZRHash::SHA2(Pw) + "\r\n"
                          "[hexplain]\r\nPassword=12AB\r\n"
                          "[straight]\r\nStraightPassword=" + Pw + "\r\n");
  struct Case {
    const char* user;
    std::string typed;
    bool accepted;
  };
  // Typing the stored text itself must fail, since whoever can read the file would otherwise hold
  // a working password. For the cipher and hash users the real password is tried as well, so a
  // refusal cannot come from a broken record.
  const std::vector<Case> cases = {
      {"cipheruser", scramblesetting(Pw), false}, {"cipheruser", TQZRHash::MD5(Pw), false},
      {"cipheruser", Pw, true},
      {"md5user", TQZRHash::MD5(Pw), false},      {"md5user", lower(TQZRHash::MD5(Pw)), false},
      {"md5user", Pw, true},
      {"md5lower", lower(TQZRHash::MD5(Pw)), false}, {"md5lower", Pw, true},
      {"sha1user", TQZRHash::SHA1(Pw), false},    {"sha1user", Pw, true},
      {"sha2user", TQZRHash::SHA2(Pw), false},    {"sha2user", Pw, true},
      {"hexplain", "12AB", false},  // hex digits may be cipher text: never taken as typed
      {"straight", TQZRHash::MD5(Pw), false},     {"straight", scramblesetting(Pw), false},
  };
  for (const Case& c : cases) {
    std::string typed = c.typed;
    EXPECT_EQ(store.CorrectWebUser(c.user, typed, ""), c.accepted && std::string(c.user) != "straight")
        << c.user << " " << c.typed;
    EXPECT_EQ(store.CorrectUser(c.user, c.typed), c.accepted) << c.user << " " << c.typed;
  }
  // Shows that the section works, so the two refusals above are due to the typed text.
  EXPECT_TRUE(store.CorrectUser("straight", Pw));
}

TEST_F(UserStoreTest, AcceptedLoginIsCountedAndLogged) {
  std::string supplied = Pw;
  ASSERT_TRUE(store.CorrectWebUser("cipheruser", supplied, ""));
  // The stored 4 goes up by one. LastLogin is the fixed clock as year, month, day and time, 3
  // March 2024 10:20:30.
  EXPECT_EQ(value("cipheruser", "Logins"), "5");
  EXPECT_EQ(value("cipheruser", "LastLogin"), "240303102030");
  EXPECT_EQ(store.Settings().Values("Name"), "Cipher Shop");
  EXPECT_TRUE(logged("|10.0.0.7|S1|Matched password"));
  EXPECT_TRUE(logged("|10.0.0.7|S1|Files folder:" + dir.path() + " cipheruser"));
  // A failed try after a good one must still be logged under the account's name.
  supplied = "wrong";
  EXPECT_FALSE(store.CorrectWebUser("cipheruser", supplied, ""));
  EXPECT_TRUE(logged("Password not matched for cipheruser"));
}

TEST_F(UserStoreTest, LoginCountAtItsLargestStaysAsStored) {
  // Both logins (the web's and the shared one) count in the same file.
  for (const bool web : {true, false}) {
    SCOPED_TRACE(web ? "web" : "shared");
    // This is the largest signed 32-bit number, so one more would overflow. The login is still
    // accepted and its time written; only the count stands still, with a line in the log.
    ASSERT_TRUE(platform::IniFile(dir / "Users.data").WriteString("cipheruser", "Logins", "2147483647"));
    // Emptied for each round, or the second would find the line logged by the first.
    log.Clear();
    std::string supplied = Pw;
    EXPECT_TRUE(web ? store.CorrectWebUser("cipheruser", supplied, "") : store.CorrectUser("cipheruser", Pw));
    EXPECT_EQ(value("cipheruser", "Logins"), "2147483647");
    EXPECT_EQ(value("cipheruser", "LastLogin"), "240303102030");
    EXPECT_TRUE(logged("Logins of cipheruser stays at 2147483647"));
  }
}

TEST_F(UserStoreTest, EdgeCasesOfTheWebLogin) {
  std::string supplied = Pw;
  // A name with a leading blank is turned away without a log line, so the count has to be checked
  // before the empty name below, which does log one.
  EXPECT_FALSE(store.CorrectWebUser(" plainuser", supplied, ""));
  EXPECT_EQ(log.Count(), 0);
  EXPECT_FALSE(store.CorrectWebUser("", supplied, ""));
  EXPECT_TRUE(logged("User name not specified"));
  EXPECT_FALSE(store.CorrectWebUser("inactive", supplied, ""));
  EXPECT_TRUE(logged("Inactive User"));
  // An accepted login also tidies up the expired token: the key stays with an empty value and its
  // expiry becomes 0.
  EXPECT_TRUE(store.CorrectWebUser("oldtoken", supplied, ""));
  EXPECT_EQ(value("oldtoken", "Token"), "");
  EXPECT_EQ(value("oldtoken", "TokenExpiry"), "0");
}

TEST_F(UserStoreTest, GuestFromTheLabSettings) {
  // A guest password in the lab settings replaces the built-in one instead of adding to it.
  dir.write("Labconfig.data", "[DATA]\r\nGUESTPASSWORD=" + scramblesetting("visit") + "\r\n");
  EXPECT_TRUE(store.CorrectUser("guest", "visit"));
  EXPECT_FALSE(store.CorrectUser("guest", "plimb"));
  // A key that is present but empty closes the guest account for both logins. The built-in
  // password applies only when the lab says nothing.
  dir.write("Labconfig.data", "[DATA]\r\nGUESTPASSWORD=\r\n");
  EXPECT_FALSE(store.CorrectUser("guest", "plimb"));
  std::string supplied = "plimb";
  EXPECT_FALSE(store.CorrectWebUser("guest", supplied, ""));
}

TEST_F(UserStoreTest, GuestWithoutAUserFile) {
  std::filesystem::remove(dir / "Users.data");
  // The guest's password does not come from the user file, so the guest can still log in without
  // one, and the missing file is noted in the log.
  EXPECT_TRUE(store.CorrectUser("guest", "plimb"));
  EXPECT_TRUE(logged("Missing Users file:" + dir.path() + "Users.data"));
  EXPECT_FALSE(store.CorrectUser("guest", "other"));
}

TEST_F(UserStoreTest, UserFileFoundIgnoringCase) {
  // On a file system that tells case apart the usual name no longer exists, so the store has to
  // search the folder for it.
  std::filesystem::rename(dir / "Users.data", dir / "users.DATA");
  EXPECT_TRUE(store.CorrectUser("plainuser", Pw));
}

// Login hashes at 00:30 on the 3rd of March 2024.
class HashTest : public UserStoreTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, as it writes the files and sets up the store that the lines
    // below build on.
    UserStoreTest::SetUp();
    // Half past midnight puts the previous hour on the day before, the hardest case for a hash
    // that contains date and hour.
    clock_.set(platform::fixedlocalclock(platform::encodedatetime(2024, 3, 3, 0, 30, 0)));
    // The trusted password is stored with blanks around it, yet the hashes are made without them,
    // so it has to be trimmed after decoding.
    dir.write("Labconfig.data", "[DATA]\r\nTRUSTEDPASS=" + scramblesetting(" trust ") + "\r\nAUTODAYS=62\r\n");
  }
  bool check(const std::string& user, const std::string& hash) {
    std::string h = hash;
    // The last argument says that the caller does not vouch for the user, so the hash alone
    // decides.
    const bool ok = store.CheckHash(user, h, false);
    EXPECT_EQ(h, hash);  // never replaced by the trusted password
    return ok;
  }
};

TEST_F(HashTest, KeyedHashForThreeRealHours) {
  // The hashed text is the user, the date as yymmdd and the hour. At 00:30 the hours 23 of the day
  // before, 00 and 01 are accepted, and 02 is too far ahead.
  EXPECT_TRUE(check("anna", hmacsha256hex("trust", "anna24030223")));  // yesterday, 23 h
  EXPECT_TRUE(check("anna", hmacsha256hex("trust", "anna24030300")));
  EXPECT_TRUE(check("anna", hmacsha256hex("trust", "anna24030301")));
  EXPECT_TRUE(check("anna", lower(hmacsha256hex("trust", "anna24030300"))));
  EXPECT_FALSE(check("anna", hmacsha256hex("trust", "anna24030302")));
  EXPECT_FALSE(check("anna", hmacsha256hex("other", "anna24030300")));
  EXPECT_FALSE(check("bert", hmacsha256hex("trust", "anna24030300")));
  EXPECT_FALSE(check("anna", TQZRHash::MD5("anna24030300")));  // unkeyed form off by default
  EXPECT_TRUE(logged("Authed Hash matched"));
  nosecrets({"trust", scramblesetting(" trust ")});
}

// The unkeyed form takes one from the hour without changing the date. At 00:30 the previous hour
// is therefore 240303-1 and not 24030223. Switching this form on leaves the keyed one working.
TEST_F(HashTest, UnkeyedFormOnlyWhenTheLabAsks) {
  dir.write("Labconfig.data",
            "[DATA]\r\nTRUSTEDPASS=" + scramblesetting("trust") + "\r\nLOGINHASHFORM=MD5\r\n");
  EXPECT_TRUE(check("anna", TQZRHash::MD5("anna240303-1")));
  EXPECT_TRUE(check("anna", TQZRHash::MD5("anna24030301")));
  EXPECT_FALSE(check("anna", TQZRHash::MD5("anna24030223")));
  EXPECT_TRUE(check("anna", hmacsha256hex("trust", "anna24030300")));
  std::string h = TQZRHash::MD5("anna24030300");
  EXPECT_TRUE(store.CheckHash("anna", h, true));  // vouched for by the caller
}

// A hash login needs a trusted password. It is refused both when the settings file lacks the key
// and when the file itself is gone.
TEST_F(HashTest, NoTrustedPasswordNoLogin) {
  dir.write("Labconfig.data", "[DATA]\r\nNAME=x\r\n");
  EXPECT_FALSE(check("anna", hmacsha256hex("", "anna24030300")));
  std::filesystem::remove(dir / "Labconfig.data");
  EXPECT_FALSE(check("anna", hmacsha256hex("trust", "anna24030300")));
}

TEST_F(HashTest, HashLoginMakesAnAccountWithItsGroupOnly) {
  std::string h = hmacsha256hex("trust", "newshop24030300");
  // The third argument is the group for an account that has to be made. The hash stands in for the
  // password, so the new section gets no Password key.
  ASSERT_TRUE(store.CorrectWebUser("newshop", h, "Group7"));
  EXPECT_EQ(h, hmacsha256hex("trust", "newshop24030300"));
  EXPECT_EQ(value("newshop", "Group"), "Group7");
  EXPECT_EQ(value("newshop", "Password"), "<none>");
  EXPECT_EQ(value("newshop", "Logins"), "1");
  // An existing user logs in by the hash without a password comparison.
  h = hmacsha256hex("trust", "cipheruser24030300");
  EXPECT_TRUE(store.CorrectWebUser("cipheruser", h, "Other"));
  // The group passed in is for new accounts only; an existing one does not get it.
  EXPECT_EQ(value("cipheruser", "Group"), "<none>");
}

struct HostileCase {
  const char* user;
  const char* group;
  bool accepted;
  const char* storedgroup;
};

class HostileNameTest : public HashTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileNameTest, NamesFromOutside) {
  const HostileCase& c = GetParam();
  std::string h = hmacsha256hex("trust", std::string(c.user) + "24030300");
  EXPECT_EQ(store.CorrectWebUser(c.user, h, c.group), c.accepted) << c.user;
  EXPECT_EQ(value(c.user, "Group"), c.storedgroup);
  // The third-party group text holds a line break and a section header. Reading the section names
  // proves that it did not become an Admin section.
  StringList sections;
  platform::IniFile(dir / "Users.data", false).ReadSections(sections);
  EXPECT_EQ(sections.IndexOf("Admin"), -1);
}

// A new name is refused when it holds a blank or, in any case and at any place, a word that gives
// rights: xAdminx and MUROK2 both fail. A bad group is treated more mildly: the login succeeds and
// the group is stored empty.
INSTANTIATE_TEST_SUITE_P(
    Users, HostileNameTest,
    ::testing::Values(HostileCase{"shop.one@x-y", "G_1", true, "G_1"}, HostileCase{"xAdminx", "", false, "<none>"},
                      HostileCase{"my_view_shop", "", false, "<none>"}, HostileCase{"maint.shop", "", false, "<none>"},
                      HostileCase{"guesthouse", "", false, "<none>"}, HostileCase{"MUROK2", "", false, "<none>"},
                      HostileCase{"shop two", "", false, "<none>"},
                      HostileCase{"shop3", "x]\r\n[Admin]\r\nPassword=1", true, ""},
                      HostileCase{"shop4", "SiteAdmin", true, ""}));

TEST_F(HashTest, OneHashLoginInThirtyCleansUp) {
  // The limit is the 62 days from AUTODAYS. The first account was last used on 1 October 2023, 154
  // days earlier, and goes; the second was used two days ago.
  dir.write("Users.data", "[gone]\r\nLastLogin=231001120000\r\nAutoAccount=011023\r\n[kept]\r\nLastLogin=240301120000\r\n");
  // The clean-up is drawn from a range of 30, and a 1 sets it off. Other ranges still get 0.
  store.Random = [](int n) { return n == 30 ? 1 : 0; };
  EXPECT_TRUE(check("anna", hmacsha256hex("trust", "anna24030300")));
  EXPECT_EQ(value("gone", "LastLogin"), "<none>");
  EXPECT_TRUE(std::filesystem::exists(dir / "Users.001"));
}

TEST_F(UserStoreTest, TemplateAccounts) {
  dir.write("Labconfig.data", "[DATA]\r\nAUTOCREATEONLOGIN=yes\r\nTEMPLATE_ACCOUNT=tmpl\r\n");
  dir.write("Users.data", "[tmpl]\r\nName=Shop\r\nGroup=G1\r\nLogins=9\r\n[known]\r\nName=Known\r\nPassword=x\r\n");
  // The new section is a copy of the template's, with the account added to the name. The login
  // count is emptied, as it belongs to the template.
  EXPECT_TRUE(store.CheckNoList("bob", "n3w-Pass"));
  EXPECT_EQ(value("bob", "Name"), "Shop_bob");
  EXPECT_EQ(value("bob", "Group"), "G1");
  EXPECT_EQ(value("bob", "Logins"), "");
  // Written day first, 3 March 2024 as 030324, unlike LastLogin, which starts with the year.
  EXPECT_EQ(value("bob", "AutoAccount"), "030324");
  EXPECT_EQ(value("bob", "Password"), scramblesetting("n3w-Pass"));
  std::string supplied = "n3w-Pass";
  EXPECT_TRUE(store.CorrectWebUser("bob", supplied, ""));  // the written password is accepted again
  // An account that exists already is reported as fine, but the password passed in must not
  // overwrite the stored one.
  EXPECT_TRUE(store.CheckNoList("known", "other"));
  EXPECT_EQ(value("known", "Password"), "x");
  // Names that carry rights, or would break a section header, must not gain an account through the
  // template.
  for (const char* name : {"Admin", "murok", "xAdminx", "a]b", "guest"}) {
    EXPECT_FALSE(store.CheckNoList(name, "pw")) << name;
    EXPECT_EQ(value(name, "Name"), "<none>");
  }
  // The 0 turns the feature off although a template is still named.
  dir.write("Labconfig.data", "[DATA]\r\nAUTOCREATEONLOGIN=0\r\nTEMPLATE_ACCOUNT=tmpl\r\n");
  EXPECT_FALSE(store.CheckNoList("carl", "pw"));
  EXPECT_EQ(value("carl", "Name"), "<none>");
  nosecrets({"n3w-Pass", scramblesetting("n3w-Pass")});
}

TEST_F(UserStoreTest, TemplateNameMayHoldABlank) {
  dir.write("Labconfig.data", "[DATA]\r\nAUTOCREATEONLOGIN=yes\r\nTEMPLATE_ACCOUNT=web\r\n");
  // The blank is in the template's display name. It ends up in the new account's Name but not in
  // its section name, so the rule for account names must not refuse it.
  dir.write("Users.data", "[web]\r\nName=Web Customer\r\nGroup=G1\r\n");
  EXPECT_TRUE(store.CheckNoList("bob", "n3w-Pass"));
  EXPECT_EQ(value("bob", "Name"), "Web Customer_bob");
  EXPECT_EQ(value("bob", "Group"), "G1");
  std::string supplied = "n3w-Pass";
  EXPECT_TRUE(store.CorrectWebUser("bob", supplied, ""));
  // The name from outside still follows the rule.
  EXPECT_FALSE(store.CheckNoList("shop two", "pw"));
  EXPECT_EQ(value("shop two", "Name"), "<none>");
}

TEST_F(UserStoreTest, WhiteList) {
  // ShipTo lists further accounts separated by colons: carl itself, dora who is new, eve who
  // exists already, and a name with a bracket that could not be a section.
  dir.write("External.data", "[carl]\r\nName=Carl Shop\r\nShipTo=carl:dora:eve:x]y\r\n[dora]\r\nName=Dora\r\n"
                             "[eve]\r\nName=Eve again\r\n");
  // Leaves out eve and viewer on purpose, since the later checks turn on who is listed here.
  dir.write("External.hash", "carl=1\r\nfay=2\r\n");
  dir.write("Users.data", "[eve]\r\nName=Eve\r\nActive=1\r\n[fay]\r\nName=Fay\r\nActive=0\r\n"
                          "[viewer]\r\nName=Shop_View_1\r\nActive=1\r\n");
  store.CheckWhiteList("carl", "");
  EXPECT_EQ(value("carl", "Name"), "Carl Shop");
  EXPECT_EQ(value("carl", "Active"), "1");
  EXPECT_EQ(value("carl", "AutoAccount"), "030324");
  EXPECT_EQ(value("dora", "Name"), "Dora");
  EXPECT_EQ(value("dora", "AutoAccount"), "030324");
  EXPECT_EQ(value("eve", "Name"), "Eve");  // an existing account keeps its standing
  EXPECT_EQ(value("eve", "AutoAccount"), "<none>");
  // Eve is in External.data but not in External.hash, so the account is switched off. For fay it
  // is the other way round and the account is switched on.
  store.CheckWhiteList("eve", "");
  EXPECT_EQ(value("eve", "Active"), "0");
  store.CheckWhiteList("fay", "");
  EXPECT_EQ(value("fay", "Active"), "1");
  // Not listed either, but the name marks a view user, whose account is left active.
  store.CheckWhiteList("viewer", "");
  EXPECT_EQ(value("viewer", "Active"), "1");
}

TEST_F(UserStoreTest, CleanUpsWithTheirBackups) {
  // With the clock on 3 March 2024, 62 days reach back to 1 January. The logins of 1 December are
  // 93 days old, and recent is two days old. The sections differ in what may spare them: an admin
  // name, no AutoAccount key, or no login at all.
  const std::string users = "[old]\r\nLastLogin=231201101010\r\nAutoAccount=011223\r\n"
                            "[oldadmin]\r\nName=Shop admin\r\nLastLogin=231201101010\r\nAutoAccount=011223\r\n"
                            "[oldmanual]\r\nLastLogin=231201101010\r\n"
                            "[never]\r\nAutoAccount=011223\r\n"
                            "[recent]\r\nLastLogin=240301101010\r\nAutoAccount=011223\r\n";
  dir.write("Users.data", users);
  // A limit of 0 days would take in nearly everything, so it is refused with -1.
  EXPECT_EQ(store.CleanOnlyAutoAccounts(0), -1);
  EXPECT_EQ(store.CleanOnlyAutoAccounts(62), 1);
  EXPECT_EQ(value("old", "AutoAccount"), "<none>");
  // The backup has to hold the file exactly as it was before the removal.
  EXPECT_EQ(TempDir::read(dir / "Users.001"), users);
  EXPECT_TRUE(logged("Removed 1 auto accounts which were older than 62 days."));
  // This variant also takes accounts made by hand, so it finds oldmanual, which the first one
  // passed over. The admin account and the one without a login are spared again.
  EXPECT_EQ(store.CleanAutoAccounts(62), 1);
  EXPECT_EQ(value("oldmanual", "LastLogin"), "<none>");
  EXPECT_EQ(value("oldadmin", "Name"), "Shop admin");
  EXPECT_EQ(value("never", "AutoAccount"), "011223");
  EXPECT_TRUE(logged("Removed 1 accounts which were older than 62 days."));
  EXPECT_EQ(store.CleanAutoAccounts(62), -1);  // none left to remove
  std::filesystem::remove(dir / "Users.data");
  // Without a user file the answer is the same -1 as when there is nothing to remove.
  EXPECT_EQ(store.CleanAutoAccounts(62), -1);
}

TEST_F(UserStoreTest, NoBackupNoCleanUp) {
  const std::string users = "[old]\r\nLastLogin=231201101010\r\nAutoAccount=011223\r\n";
  dir.write("Users.data", users);
  // A folder of that name blocks the backup. Accounts may go only once a copy exists, so the file
  // must stay as it is, byte for byte.
  std::filesystem::create_directory(dir / "Users.000");  // the copy cannot be made
  EXPECT_EQ(store.CleanAutoAccounts(62), -1);
  EXPECT_EQ(TempDir::read(dir / "Users.data"), users);
}

TEST(ValidNewAccountName, Rules) {
  EXPECT_TRUE(validnewaccountname("a.b_c@d-e9", "MuRoK"));
  EXPECT_FALSE(validnewaccountname("", "MuRoK"));
  // Names of 1 to 64 characters are allowed, so 65 is the first length to fail and 64 the last to
  // pass.
  EXPECT_FALSE(validnewaccountname(std::string(65, 'a'), "MuRoK"));
  EXPECT_TRUE(validnewaccountname(std::string(64, 'a'), "MuRoK"));
  EXPECT_FALSE(validnewaccountname("x\ny", "MuRoK"));
  // The administrator's account name is refused as part of a longer name too, whatever its case.
  EXPECT_FALSE(validnewaccountname("theMUROKshop", "MuRoK"));
}

}  // namespace


namespace {

TEST(FileLock, ExclusiveWhileHeld) {
  TempDir dir;
  const std::string users = dir.write("Users.data", "");
  // Opens the lock file afresh, because flock belongs to the open file and not to the process, so
  // a second open conflicts even here. Without O_CREAT it also proves that tfilelock made the
  // file. LOCK_NB makes it fail at once instead of waiting, and closing gives up a lock it did
  // get.
  auto trylock = [&] {
    const int fd = ::open((users + ".lock").c_str(), O_RDWR);
    const bool got = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
    return got;
  };
  {
    const tfilelock lock(users);
    // Has to hold first, or the failed try below would say nothing about the lock.
    ASSERT_TRUE(lock.locked());
    EXPECT_FALSE(trylock());
  }
  // The lock ended with its block, but the lock file itself is still there to be opened.
  EXPECT_TRUE(trylock());
}

}  // namespace
