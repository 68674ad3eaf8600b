// The settings table on the real server: readers, writes and their log, families, the
// widening of an old layout, the lookup cache and the temporary copy.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <thread>

#include "base/qzrcipher.h"
#include "base/qzrdates.h"
#include "base/sessionhook.h"
#include "tables/zysettings.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/support/lockcrossing.h"
#include "tests/tables/tablestest.h"
#include "tests/support/endsession.h"

namespace {

class SettingsTest : public tablestest::TablesTest {
 protected:
  void SetUp() override {
    tablestest::TablesTest::SetUp();
    db->connection->SetTracer([this](const std::string& s) { sent.push_back(s); });
  }
  void TearDown() override {
    settings.reset();
    if (db) db->connection->SetTracer(nullptr);
    tablestest::TablesTest::TearDown();
  }
  void rows(std::initializer_list<std::pair<std::string, std::string>> r) {
    for (const auto& [id, value] : r)
      conn.Execute("INSERT INTO settings (IDField, Setting) VALUES (" + platform::sql::str(conn, id) +
                   ", " + platform::sql::str(conn, value) + ")");
  }
  tzysettings& open() {
    settings = std::make_unique<tzysettings>();
    EXPECT_TRUE(settings->openprimary(dbname)) << globaljarerror->errormess;
    settings->refreshonfind = false;
    return *settings;
  }
  std::string stored(const std::string& id) {
    return one("SELECT Setting FROM settings WHERE IDField = " + platform::sql::str(conn, id));
  }
  int writes() const {
    int n = 0;
    for (const std::string& s : sent)
      n += s.rfind("INSERT", 0) == 0 || s.rfind("UPDATE", 0) == 0 || s.rfind("DELETE", 0) == 0;
    return n;
  }
  // The lines written to the local log so far.
  std::vector<std::string> locallines() {
    settings->flushlocallog();
    StringList l;
    l.LoadFromFile(layer->datafolder + "logs/settings.log");
    return l.Lines();
  }

  std::unique_ptr<tzysettings> settings;
  std::vector<std::string> sent;
};

TEST_F(SettingsTest, ReadersFollowTheKeyConventions) {
  rows({{"SMTPSERVER", "mail.lab"}, {"EMPTYONE", ""}, {"FLAGSPACE", " 1 "}, {"FLAGTRUE", "True"},
        {"FLAGZERO", "0"}, {"SPACED", " as stored "}});
  tzysettings& s = open();
  struct Case {
    std::string id, def, value;
    bool exists;
  };
  for (const Case& c : {Case{"smtpserver", "d", "mail.lab", true}, Case{"SmtpServer", "d", "mail.lab", true},
                        Case{"EmptyOne", "d", "", true}, Case{"missing", "d", "d", false},
                        Case{"spaced", "d", " as stored ", true}, Case{"SMTPSERV", "d", "d", false}}) {
    SCOPED_TRACE(c.id);
    bool exists = !c.exists;
    EXPECT_EQ(s.findid2(c.id, c.def, exists), c.value);
    EXPECT_EQ(exists, c.exists);
    EXPECT_EQ(s.findid(c.id, c.def), c.value);
  }
  struct BoolCase {
    std::string id;
    bool def, value, exists;
  };
  for (const BoolCase& c : {BoolCase{"flagspace", false, true, true}, BoolCase{"FLAGTRUE", true, false, true},
                            BoolCase{"FLAGZERO", true, false, true}, BoolCase{"EMPTYONE", true, false, true},
                            BoolCase{"MISSING", true, true, false}, BoolCase{"MISSING", false, false, false}}) {
    SCOPED_TRACE(c.id);
    bool exists = !c.exists;
    EXPECT_EQ(s.findbool2(c.id, c.def, exists), c.value);
    EXPECT_EQ(exists, c.exists);
    EXPECT_EQ(s.findbool(c.id, c.def), c.value);
  }
  EXPECT_EQ(s.findtrueid("SMTPSERVER", "d"), "mail.lab");
  // No object (no database, or opened without settings): the defaults.
  EXPECT_EQ(findid(nullptr, "SMTPSERVER", "d"), "d");
  EXPECT_TRUE(findbool(nullptr, "FLAGSPACE", true));
  tzysettings notopen;
  EXPECT_EQ(notopen.findid("SMTPSERVER", "d"), "d");
}

TEST_F(SettingsTest, SetIdAddsUpdatesOrDoesNothingAndLogsTheChange) {
  rows({{"LABNAME", "North Lab"}});
  tzysettings& s = open();
  layer->temp.mkdir("data/logs");
  s.setlocallogging("settings");
  sent.clear();

  EXPECT_TRUE(s.setid("labEmail", "lab@example.com"));
  EXPECT_EQ(stored("LABEMAIL"), "lab@example.com");
  EXPECT_EQ(one("SELECT IDField FROM settings WHERE IDField = \"labemail\""), "LABEMAIL");
  EXPECT_EQ(s.findid("LabEmail", "d"), "lab@example.com");

  const int before = writes();
  EXPECT_TRUE(s.setid("LABNAME", "North Lab"));  // equal: nothing written or logged
  EXPECT_EQ(writes(), before);
  EXPECT_TRUE(s.setid("labname", "north lab"));  // differs in case only: updated
  EXPECT_EQ(stored("LABNAME"), "north lab");
  EXPECT_TRUE(s.setbool("Flag", true));
  EXPECT_EQ(stored("FLAG"), "1");
  EXPECT_TRUE(s.setbool("flag", false));
  EXPECT_EQ(stored("FLAG"), "0");

  const auto lines = locallines();
  ASSERT_EQ(lines.size(), 4u);
  const std::string stamp = platform::datetimetostr(layer->clock, platform::appformatsettings());
  EXPECT_EQ(lines[0], stamp + " 10.1.2.3  Add setting LABEMAIL as lab@example.com");
  EXPECT_EQ(lines[1], stamp + " 10.1.2.3  Update setting LABNAME from North Lab to north lab");
  EXPECT_EQ(lines[3], stamp + " 10.1.2.3  Update setting FLAG from 1 to 0");
}

TEST_F(SettingsTest, PasswordValuesAreNeverLogged) {
  rows({{"WSPASSWORD", scramblesetting("old secret")}});
  tzysettings& s = open();
  StringList sessionlines;  // the session log, as the order-and-session object's hook gets it
  setsessionloghook([&](const std::string& line) { sessionlines.Add(line); });
  zyusercode = "ANN";
  const std::string enciphered = scramblesetting("new secret");
  EXPECT_TRUE(s.setid("SMTPPassword", enciphered));
  EXPECT_TRUE(s.setid("WSPassword", enciphered));
  EXPECT_TRUE(s.setid("SMTPUser", "lab"));
  EXPECT_EQ(stored("SMTPPASSWORD"), enciphered);
  const std::string log = sessionlines.Text();
  setsessionloghook(nullptr);
  EXPECT_NE(log.find("ANN Add setting SMTPPASSWORD as ********"), std::string::npos) << log;
  EXPECT_NE(log.find("ANN Update setting WSPASSWORD from ******** to ********"), std::string::npos);
  EXPECT_NE(log.find("ANN Add setting SMTPUSER as lab"), std::string::npos);
  EXPECT_EQ(log.find(enciphered), std::string::npos);
  EXPECT_EQ(log.find(scramblesetting("old secret")), std::string::npos);
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(SettingsTest, SetIdIsFalseWhenNothingWasStored) {
  rows({{"LABNAME", "North Lab"}});
  tzysettings& s = open();
  struct Case {
    const char* what;
    std::string id, value, kept;
  };
  const Case cases[] = {
      {"a character the column cannot hold", "LABNAME", "Lab \xe2\x9c\x93 \xf0\x9f\x98\x80",
       "North Lab"},
      {"longer than the column", "LABNAME", std::string(300, 'x'), "North Lab"},
      {"a new row too long", "NEWONE", std::string(256, 'y'), "<no row>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(s.setid(c.id, c.value));
    EXPECT_EQ(stored(c.id), c.kept);
    EXPECT_FALSE(s.UpdatesPending());
  }
  // The object goes on working, and a value that fits is stored.
  EXPECT_EQ(s.findid("LABNAME", ""), "North Lab");
  EXPECT_TRUE(s.setid("LABNAME", "Caf\xc3\xa9 Lab"));
  EXPECT_EQ(stored("LABNAME"), "Caf\xc3\xa9 Lab");
  StringList codes, values;
  codes.Add("01");
  values.Add(std::string(300, 'z'));
  EXPECT_FALSE(s.setmatchingid("_DEPT", &codes, &values));

  // The server out of reach: the session is gone and cannot be made again (the database
  // object now names a port nobody listens on).
  db->params.Add("port=1");
  db->connection->Close();
  EXPECT_FALSE(s.setid("LABNAME", "Unreached Lab"));
  EXPECT_EQ(stored("LABNAME"), "Caf\xc3\xa9 Lab");
}

TEST_F(SettingsTest, DeleteIdDeletesOnlyTheEqualId) {
  rows({{"LABEMAIL", "a"}, {"LABNAME", "b"}, {"LABTOWN", "c"}});
  tzysettings& s = open();
  EXPECT_FALSE(s.deleteid("LAB"));
  EXPECT_FALSE(s.deleteid("LABNAMES"));
  EXPECT_EQ(count("settings"), 3);
  EXPECT_TRUE(s.deleteid("labname"));
  EXPECT_EQ(count("settings"), 2);
  EXPECT_EQ(count("settings", "IDField = \"LABNAME\""), 0);
  EXPECT_FALSE(s.deleteid("LABNAME"));
}

TEST_F(SettingsTest, FamiliesByPrefix) {
  rows({{"_DEP", "short"}, {"_DEPS", "before"}, {"_DEPT01", "Surfacing"}, {"_DEPT02", " "},
        {"_DEPTX", "Glazing"}, {"_DEPU", "after"}, {"TARGETCOAT1", "Hard"}});
  tzysettings& s = open();
  StringList codes, values;
  codes.Add("stale");
  s.findmatchingid("_DEPT", &codes, &values);
  EXPECT_EQ(codes.Lines(), (std::vector<std::string>{"01", "X"}));
  EXPECT_EQ(values.Lines(), (std::vector<std::string>{"Surfacing", "Glazing"}));
  s.findmatchingnamevalue("_DEPT", &codes, &values);
  EXPECT_EQ(codes.Lines(), (std::vector<std::string>{"01=Surfacing", "02= ", "X=Glazing"}));
  EXPECT_EQ(values.Lines(), (std::vector<std::string>{"Surfacing=01", " =02", "Glazing=X"}));
  s.findmatchingid("Targetcoat", &codes, &values);  // mixed case as some callers write it
  EXPECT_EQ(codes.Lines(), (std::vector<std::string>{"1"}));
  EXPECT_FALSE(s.findmatchingid("_DEPT", nullptr, &values));

  StringList newcodes{"a1", "b2"}, newvalues{"One", "Two"};
  EXPECT_TRUE(s.setmatchingid("_DEPT", &newcodes, &newvalues));
  EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(IDField, \"=\", Setting) ORDER BY IDField SEPARATOR \",\") FROM settings"),
            "TARGETCOAT1=Hard,_DEP=short,_DEPS=before,_DEPTA1=One,_DEPTB2=Two,_DEPU=after");

  StringList none, nonevalues;
  EXPECT_TRUE(s.setmatchingid("_DEPT", &none, &nonevalues));
  EXPECT_EQ(count("settings", "IDField LIKE \"\\_DEPT%\""), 0);
  EXPECT_EQ(count("settings"), 4);
  // A prefix beyond every identifier lands on the last row, _DEPU, which is kept; an empty
  // prefix (every setting) and a missing list change nothing.
  EXPECT_TRUE(s.setmatchingid("_DEPUX", &none, &nonevalues));
  EXPECT_FALSE(s.setmatchingid("", &none, &nonevalues));
  EXPECT_FALSE(s.setmatchingid("_DEP", nullptr, &nonevalues));
  EXPECT_EQ(count("settings"), 4);
}

// A family whose prefix begins another family's: replacing one never touches the other.
TEST_F(SettingsTest, NestedFamiliesSavedInTurn) {
  rows({{"_DEPT01", "Surfacing"}, {"_DEPTMACH01", "M1;M2"}, {"_DEPTMACH02", "M3"}, {"_DEPTX", "Glazing"}});
  tzysettings& s = open();
  auto family = [&](const char* like) {
    return one("SELECT GROUP_CONCAT(CONCAT(IDField, '=', Setting) ORDER BY IDField) FROM settings WHERE IDField LIKE " +
               platform::sql::str(conn, like));
  };
  StringList depts{"01", "02"}, deptnames{"Surfacing", "Coating"};
  EXPECT_TRUE(s.setmatchingid("_DEPT", &depts, &deptnames));
  EXPECT_EQ(family("\\_DEPTMACH%"), "_DEPTMACH01=M1;M2,_DEPTMACH02=M3");
  StringList machs{"01"}, machlists{"M9"};
  EXPECT_TRUE(s.setmatchingid("_DEPTMACH", &machs, &machlists));
  EXPECT_EQ(family("\\_DEPT%"), "_DEPT01=Surfacing,_DEPT02=Coating,_DEPTMACH01=M9");
  EXPECT_TRUE(s.setmatchingid("_DEPT", &depts, &deptnames));
  EXPECT_EQ(family("\\_DEPT%"), "_DEPT01=Surfacing,_DEPT02=Coating,_DEPTMACH01=M9");
  EXPECT_TRUE(tzysettings::familyid("_DEPT01", "_DEPT"));
  EXPECT_FALSE(tzysettings::familyid("_DEPTMACH01", "_DEPT"));
  EXPECT_TRUE(tzysettings::familyid("_DEPTMACH01", "_DEPTMACH"));
  EXPECT_FALSE(tzysettings::familyid("_DEP1", "_DEPT"));
}

// Family reads and replacements see what the server holds: a member another workstation added
// after this object loaded its rows is read, and replaced with the rest of its family.
TEST_F(SettingsTest, FamiliesAsTheServerHoldsThem) {
  rows({{"_SHIPA", "Post"}});
  tzysettings& s = open();
  tzysettings other;
  ASSERT_TRUE(other.openprimary(dbname));
  other.refreshonfind = false;
  EXPECT_TRUE(other.setid("_SHIPB", "Courier"));
  conn.Execute("INSERT INTO settings (IDField, Setting) VALUES ('_SHIPC', 'Van')");
  StringList codes, values;
  EXPECT_TRUE(s.findmatchingid("_SHIP", &codes, &values));
  EXPECT_EQ(codes.Lines(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(values.Lines(), (std::vector<std::string>{"Post", "Courier", "Van"}));
  s.findmatchingnamevalue("_SHIP", &codes, &values);
  EXPECT_EQ(codes.Lines(), (std::vector<std::string>{"A=Post", "B=Courier", "C=Van"}));
  // Replacing the family removes the members it did not load, and stores the new ones.
  StringList newcodes{"C", "D"}, newvalues{"Lorry", "Hand"};
  EXPECT_TRUE(s.setmatchingid("_SHIP", &newcodes, &newvalues));
  EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(IDField, '=', Setting) ORDER BY IDField) FROM settings WHERE IDField LIKE '\\_SHIP%'"),
            "_SHIPC=Lorry,_SHIPD=Hand");
  EXPECT_EQ(s.findid("_SHIPC", ""), "Lorry");
  EXPECT_TRUE(other.findmatchingid("_SHIP", &codes, &values));
  EXPECT_EQ(codes.Lines(), (std::vector<std::string>{"C", "D"}));
}

// A family is replaced in one transaction: a member the server or the columns refuse, or a
// session lost on the way, leaves the family whole as it was (with the reason) or whole as
// given, never a part of it.
TEST_F(SettingsTest, FamilyReplacedWholeOrLeftAsItWas) {
  const std::string before = "_DEPT01=Surfacing,_DEPT02=Coating,_DEPT03=Glazing";
  auto family = [&] {
    return one("SELECT GROUP_CONCAT(CONCAT(IDField, '=', Setting) ORDER BY IDField) FROM settings "
               "WHERE IDField LIKE '\\_DEPT%'");
  };
  platform::SqlConnection killer;
  killer.Connect(otherparams(true));
  int kills = 0;
  struct Case {
    const char* name;
    std::string value;      // the value of the second member
    bool trigger;           // the server refuses every new setting
    int killsatinsert;      // sessions lost as a new setting is about to be written
    bool stored;
    const char* reason;
  };
  const Case cases[] = {
      {"a character latin1 cannot carry", "Lapping \xce\xa9", false, 0, false, "character"},
      {"longer than the column", std::string(256, 'v'), false, 0, false, "longer than the column setting"},
      {"refused by the server", "Lapping", true, 0, false, "no new settings"},
      {"session lost once", "Lapping", false, 1, true, ""},
      {"session lost every time", "Lapping", false, 9, false, "server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn.Execute("DELETE FROM settings WHERE IDField LIKE '\\_DEPT%'");
    rows({{"_DEPT01", "Surfacing"}, {"_DEPT02", "Coating"}, {"_DEPT03", "Glazing"}});
    tzysettings& s = open();
    if (c.trigger)
      conn.Execute("CREATE TRIGGER refuse_settings BEFORE INSERT ON settings FOR EACH ROW "
                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no new settings'");
    kills = c.killsatinsert;
    db->connection->SetTracer([&](const std::string& text) {
      if (kills > 0 && text.rfind("INSERT INTO ", 0) == 0 &&
          text.find("`settings` (") != std::string::npos) {
        --kills;
        killer.Execute("KILL " + platform::sql::num(static_cast<std::int64_t>(db->connection->ThreadId())));
      }
    });
    StringList codes{"01", "02", "04"}, values{"Surfacing", c.value, "Edging"};
    globaljarerror->clearerror();
    EXPECT_EQ(s.setmatchingid("_DEPT", &codes, &values), c.stored);
    db->connection->SetTracer(nullptr);
    if (c.trigger) conn.Execute("DROP TRIGGER refuse_settings");
    if (c.stored) {
      EXPECT_EQ(family(), "_DEPT01=Surfacing,_DEPT02=Lapping,_DEPT04=Edging");
      EXPECT_EQ(s.findid("_DEPT04", ""), "Edging");
    } else {
      EXPECT_EQ(family(), before);
      EXPECT_NE(globaljarerror->lasterror().find("Family _DEPT not replaced"), std::string::npos)
          << globaljarerror->lasterror();
      std::string reason = globaljarerror->lasterror();
      for (char& ch : reason) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_NE(reason.find(c.reason), std::string::npos) << globaljarerror->lasterror();
    }
  }
}

// A family replaced within a transaction its caller opened belongs to that transaction: when
// the session goes on the way, nothing is made again under it (not even when the server still
// holds the family as given), the replacement fails, and the caller is told at its next
// statement and at its COMMIT; the connection is usable once the caller has ended it.
TEST_F(SettingsTest, FamilyInsideACallersTransactionFailsWithItsSession) {
  conn.Execute("CREATE TABLE callerrows (n INT) ENGINE=InnoDB");
  auto family = [&] {
    return one("SELECT GROUP_CONCAT(CONCAT(IDField, '=', Setting) ORDER BY IDField) FROM settings "
               "WHERE IDField LIKE '\\_DEPT%'");
  };
  const std::string before = "_DEPT01=Surfacing,_DEPT02=Coating";
  platform::SqlConnection killer;
  killer.Connect(otherparams(true));
  struct Case {
    const char* name;
    StringList codes, values;
  };
  const Case cases[] = {
      {"the family given again as it is", {"01", "02"}, {"Surfacing", "Coating"}},
      {"a member changed and one added", {"01", "02", "03"}, {"Surfacing", "Lapping", "Glazing"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn.Execute("DELETE FROM settings");
    conn.Execute("DELETE FROM callerrows");
    rows({{"_DEPT01", "Surfacing"}, {"_DEPT02", "Coating"}});
    tzysettings& s = open();
    platform::SqlConnection& mine = *db->connection;
    mine.Execute("START TRANSACTION");
    mine.Execute("INSERT INTO callerrows VALUES (" + std::to_string(++n) + ")");
    bool killed = false;
    mine.SetTracer([&](const std::string& text) {
      if (!killed && text.rfind("INSERT INTO ", 0) == 0 &&
          text.find("`settings` (") != std::string::npos) {
        killed = true;
        killer.Execute("KILL " + platform::sql::num(static_cast<std::int64_t>(mine.ThreadId())));
      }
    });
    StringList codes = c.codes, values = c.values;
    EXPECT_FALSE(s.setmatchingid("_DEPT", &codes, &values));
    mine.SetTracer(nullptr);
    EXPECT_TRUE(killed);
    EXPECT_NE(globaljarerror->lasterror().find("Family _DEPT not replaced"), std::string::npos)
        << globaljarerror->lasterror();
    // The rest of the caller's unit is refused, and so is its COMMIT.
    EXPECT_TRUE(mine.TransactionLost());
    EXPECT_THROW(mine.Execute("INSERT INTO callerrows VALUES (100)"), platform::SqlError);
    EXPECT_THROW(mine.Execute("COMMIT"), platform::SqlError);
    EXPECT_FALSE(mine.TransactionLost());
    EXPECT_EQ(count("callerrows"), 0);
    EXPECT_EQ(family(), before);
    // Outside a transaction the next replacement makes the session again and stores.
    codes = c.codes;
    values = c.values;
    EXPECT_TRUE(s.setmatchingid("_DEPT", &codes, &values)) << globaljarerror->lasterror();
    EXPECT_EQ(count("settings", "IDField LIKE '\\_DEPT%'"), c.codes.Count());
  }
}

// A family replaced inside a caller's transaction while another workstation holds one of its
// rows: a deadlock ends the caller's transaction for the client too (the next replacement is
// refused, never autocommitted: the family stays as it was and the caller's COMMIT fails); a
// lock wait fails the replacement alone, nothing of it written, and the caller's COMMIT
// stores the caller's row.
TEST_F(SettingsTest, FamilyInsideACallersTransactionWhenTheServerSaysNo) {
  conn.Execute("CREATE TABLE callerrows (n INT) ENGINE=InnoDB");
  conn.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
  auto family = [&] {
    return one("SELECT GROUP_CONCAT(CONCAT(IDField, '=', Setting) ORDER BY IDField) FROM settings "
               "WHERE IDField LIKE '\\_DEPT%'");
  };
  const std::string before = "_DEPT01=Surfacing,_DEPT02=Coating";
  platform::SqlConnection other;
  other.Connect(sqltest::serverparams(true));
  other.SelectDatabase(dbname);
  for (const bool deadlock : {true, false}) {
    SCOPED_TRACE(deadlock ? "deadlock" : "lock wait");
    conn.Execute("DELETE FROM settings");
    conn.Execute("DELETE FROM callerrows");
    rows({{"_DEPT01", "Surfacing"}, {"_DEPT02", "Coating"}, {"HOLDME", "0"}});
    tzysettings& s = open();
    platform::SqlConnection& mine = *db->connection;
    mine.Execute("SET SESSION innodb_lock_wait_timeout = 1");
    mine.Execute("START TRANSACTION");
    mine.Execute("INSERT INTO callerrows VALUES (1)");
    auto replace = [&s] {
      StringList codes, values;
      for (const char* code : {"01", "02", "03"}) codes.Add(code);
      for (const char* value : {"Surfacing", "Lapping", "Glazing"}) values.Add(value);
      return s.setmatchingid("_DEPT", &codes, &values);
    };
    if (deadlock) {
      mine.Execute("UPDATE settings SET Setting = 'caller' WHERE IDField = 'HOLDME'");
      testsupport::LockCrossing x(other, "INSERT INTO scratch VALUES (NULL)");
      x.holdfirst("SELECT * FROM settings WHERE IDField = '_DEPT01' FOR UPDATE");
      x.wait("UPDATE settings SET Setting = 'other' WHERE IDField = 'HOLDME'");
      EXPECT_FALSE(replace());
      x.finish();
      EXPECT_TRUE(mine.TransactionLost());
      // The caller's unit goes on: refused, nothing of it autocommitted.
      EXPECT_FALSE(replace());
      EXPECT_NE(globaljarerror->lasterror().find("The transaction was undone by the server"),
                std::string::npos)
          << globaljarerror->lasterror();
      EXPECT_EQ(family(), before);
      EXPECT_THROW(mine.Execute("COMMIT"), platform::SqlError);
      EXPECT_EQ(count("callerrows"), 0);
    } else {
      other.Execute("START TRANSACTION");
      other.Execute("SELECT * FROM settings WHERE IDField = '_DEPT01' FOR UPDATE");
      EXPECT_FALSE(replace());
      EXPECT_TRUE(mine.InTransaction());
      other.Execute("COMMIT");
      mine.Execute("COMMIT");
      EXPECT_EQ(count("callerrows"), 1);
    }
    EXPECT_EQ(family(), before);
    EXPECT_FALSE(mine.TransactionLost());
    // The next replacement of its own stores the family.
    EXPECT_TRUE(replace()) << globaljarerror->lasterror();
    EXPECT_EQ(family(), "_DEPT01=Surfacing,_DEPT02=Lapping,_DEPT03=Glazing");
  }
}

// The settings table on a database reached through a relay that cuts a chosen request.
class RelayedSettingsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    auto st = sqltest::serverstate();
    proxy = std::make_unique<sqltest::CutProxy>(static_cast<unsigned>(std::stoul(st["port"])));
    db->connection->SetTracer(nullptr);
    db.reset();
    db = std::make_unique<tMysqlJardatabase>(dbname);
    db->configure(dbname, st["user"], st["password"], platform::SqlLoopbackHost,
                  static_cast<int>(proxy->Port()));
    db->open();
  }
  void TearDown() override {
    settings.reset();
    db.reset();
    proxy.reset();
    SettingsTest::TearDown();
  }
  std::unique_ptr<sqltest::CutProxy> proxy;
};

// A setting whose COMMIT answer is lost while the server stays away: never "not stored" for a
// value the server holds. It is said not known and kept with what settles it; the next write,
// once the server answers, settles it (stored once) and goes in after it.
TEST_F(RelayedSettingsTest, SetIdWhoseCommitAnswerIsLostIsSaidNotKnownAndSettled) {
  rows({{"LABNAME", "North Lab"}});
  tzysettings& s = open();
  proxy->Arm(sqltest::CutProxy::Cut::AfterCommit);
  proxy->AwayAfterCut(1500);
  globaljarerror->clearerror();
  EXPECT_FALSE(s.setid("LABNAME", "South Lab"));
  EXPECT_TRUE(proxy->Cutdone());
  EXPECT_NE(globaljarerror->lasterror().find(db::WriteNotKnown), std::string::npos)
      << globaljarerror->lasterror();
  EXPECT_EQ(stored("LABNAME"), "South Lab");
  EXPECT_TRUE(s.UpdatesPending());
  bool next = false;
  for (int i = 0; i < 100 && !next; ++i) {
    next = s.setid("LABTOWN", "Leeds");
    if (!next) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(next) << globaljarerror->lasterror();
  EXPECT_FALSE(s.UpdatesPending());
  EXPECT_EQ(stored("LABNAME"), "South Lab");
  EXPECT_EQ(stored("LABTOWN"), "Leeds");
  EXPECT_EQ(count("settings", "IDField = 'LABNAME'"), 1);
}

// A plain setting written after the session went while idle (killed at night, no transaction
// anywhere): the write makes the session again and stores the value once.
TEST_F(SettingsTest, SetIdAfterAnIdleSessionWasKilled) {
  rows({{"LABNAME", "North Lab"}});
  tzysettings& s = open();
  platform::SqlConnection killer;
  killer.Connect(otherparams(true));
  struct Case {
    const char* name;
    std::string id, value;
  };
  const Case cases[] = {
      {"a stored setting changed", "LABNAME", "South Lab"},
      {"a new setting", "LABTOWN", "Leeds"},
      {"the same setting again", "LABNAME", "East Lab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::endsession(killer, db->connection->ThreadId());
    EXPECT_TRUE(s.setid(c.id, c.value)) << s.lasterrmess();
    EXPECT_EQ(stored(c.id), c.value);
    EXPECT_EQ(count("settings", "IDField = " + platform::sql::str(conn, c.id)), 1);
    EXPECT_FALSE(s.UpdatesPending());
    EXPECT_EQ(s.findid(c.id, ""), c.value);
  }
}

TEST_F(SettingsTest, OpeningWidensAnOldSettingColumn) {
  conn.Execute("ALTER TABLE settings MODIFY Setting VARCHAR(50) NULL DEFAULT NULL");
  rows({{"LABNAME", "North Lab"}});
  auto width = [&] {
    return one("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = \"" +
               dbname + "\" AND TABLE_NAME = \"settings\" AND COLUMN_NAME = \"Setting\"");
  };
  ASSERT_EQ(width(), "50");
  sent.clear();
  tzysettings& s = open();
  EXPECT_EQ(width(), "255");
  EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string(tzysettings::widensetting)), 1);
  EXPECT_TRUE(s.TableOpen);
  EXPECT_EQ(s.findid("LABNAME", ""), "North Lab");
  const std::string longvalue(200, 'v');
  EXPECT_TRUE(s.setid("LONGONE", longvalue));
  EXPECT_EQ(stored("LONGONE"), longvalue);

  sent.clear();
  tzysettings second;
  ASSERT_TRUE(second.openprimary(dbname));
  EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string(tzysettings::widensetting)), 0);
}

TEST_F(SettingsTest, FindFolderReplacesTheFilesMark) {
  rows({{"BACKSLASHED", "{files}\\orders"}, {"SLASHED", "{files}/orders"}, {"BARE", "{FILES}orders"},
        {"FIXED", "/fixed/path"}});
  tzysettings& s = open();
  struct Case {
    std::string id, replacefolder, folder;
  };
  for (const Case& c : {Case{"BACKSLASHED", "/srv/lab/", "/srv/lab/orders"},
                        Case{"BACKSLASHED", "C:\\lab\\", "C:\\lab\\orders"},
                        Case{"BACKSLASHED", "C:\\lab", "C:\\lab\\orders"},
                        Case{"SLASHED", "/srv/lab/", "/srv/lab/orders"},
                        Case{"SLASHED", "/srv/lab", "/srv/lab/orders"},
                        Case{"BARE", "/srv/lab/", "/srv/lab/orders"},
                        Case{"FIXED", "/srv/lab/", "/fixed/path"},
                        Case{"MISSING", "/srv/lab/", "/srv/lab/default"}}) {
    SCOPED_TRACE(c.id + " " + c.replacefolder);
    EXPECT_EQ(s.findfolder(c.id, "{files}/default", c.replacefolder), c.folder);
  }
}

TEST_F(SettingsTest, LookupCacheKeepsFoundValuesOnly) {
  rows({{"A", "1"}});
  tzysettings& s = open();
  s.refreshonfind = true;
  EXPECT_EQ(s.lookupid("a", "d"), "1");
  conn.Execute("UPDATE settings SET Setting = \"2\" WHERE IDField = \"A\"");
  EXPECT_EQ(s.lookupid("A", "d"), "1");
  EXPECT_EQ(s.findid("A", "d"), "2");
  EXPECT_EQ(s.lookupid("NOPE", "d"), "d");
  rows({{"NOPE", "5"}});
  EXPECT_EQ(s.lookupid("nope", "d"), "5");
  std::string value;
  EXPECT_TRUE(s.findlookedup("NOPE", value));
  EXPECT_EQ(value, "5");
  s.clearlookedup();
  EXPECT_EQ(s.lookupid("A", "d"), "2");
  s.close();
  EXPECT_FALSE(s.findlookedup("A", value));
  ASSERT_TRUE(s.openprimary(dbname));
  EXPECT_EQ(s.lookupid("A", "d"), "2");
}

TEST_F(SettingsTest, CloneMakesAnEmptyCopyUnderASafeName) {
  rows({{"LABNAME", "North Lab"}});
  tzysettings& s = open();
  const std::string name = s.clone(*db, "x1", "j.doe");
  EXPECT_EQ(name, "__TMPx1250101120000_j_doe");
  EXPECT_TRUE(db->tableexistsindatabase(name));
  EXPECT_EQ(count(name), 0);
  EXPECT_EQ(one("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = \"" + dbname +
                "\" AND TABLE_NAME = \"" + name + "\""),
            "3");
  EXPECT_EQ(s.findid("LABNAME", ""), "North Lab");  // the object is open on settings again

  const std::string hostile = s.clone(*db, "a`b; DROP TABLE settings", "x`y");
  EXPECT_EQ(hostile, "__TMPa_b__DROP_TABLE_settings250101120000_x_y");
  EXPECT_EQ(count("settings"), 1);

  tzysettings copy;
  ASSERT_TRUE(copy.opentemporary(dbname, name));
  EXPECT_TRUE(copy.temporarytable);
  EXPECT_TRUE(copy.setid("ONLYHERE", "1"));
  EXPECT_EQ(count(name), 1);
  EXPECT_EQ(count("settings"), 1);

  // A copy that cannot be made: logged, and no name.
  conn.Execute("DROP TABLE settings");
  EXPECT_EQ(s.clone(*db, "x2", "ann"), "");
  const std::string quicklog = readfile(layer->datafolder + "logs/" + todaydd() + "MySQL.log");
  EXPECT_NE(quicklog.find("error in clone " + dbname + ":x2:__TMPx2250101120000_ann"), std::string::npos)
      << quicklog;
}

}  // namespace
