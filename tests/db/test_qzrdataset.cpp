// The query wrapper against the test server: the ORDER BY for descending primary indexes,
// result texts of statements without rows, the reconnection ladder after a killed or closed
// connection with its log lines, emptying tables, parameters, escaping of record values, and
// UTF-8 bytes stored in latin1 columns.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "base/qzrfiles.h"
#include "base/qzrsystem.h"
#include "db/qzrdataset.h"
#include "db/qzrutffields.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/scopedprovider.h"
#include "platform/sqlhelpers.h"
#include "tests/db/dbtest.h"
#include "tests/support/endsession.h"

namespace sql = platform::sql;

namespace {

// Two connections are at work: conn, from the base fixture, prepares tables, while qc carries the
// wrapper's query. Ending or closing qc's session therefore leaves the set-up statements on conn
// unharmed. Waits are read from layer->sleeps.
class QZRDatasetTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    ipaddresscache.clear();
    sethostaddresslookup([](std::array<unsigned char, 4>& a) {
      a = {10, 1, 2, 3};
      return true;
    });
    qc.Connect(otherparams(true));
    query = std::make_unique<QZRQuery>(&qc);
    // The key is descending and the rows go in as 3, 1, 2, so neither the insert order nor the
    // index order is the ascending one that the tests expect.
    conn.Execute(
        "CREATE TABLE trayjobs (AutoJobnum INT NOT NULL, OrderId VARCHAR(40), Tray VARCHAR(10),"
        " PRIMARY KEY (AutoJobnum DESC)) DEFAULT CHARSET=latin1");
    conn.Execute(
        "INSERT INTO trayjobs VALUES (3, \"ACC1\", \"T1\"), (1, \"ACC2\", \"T1\"), (2, \"ACC3\", "
        "\"T2\")");
  }
  // The lookup and the cache are put back so that the made-up address does not leak into later
  // tests, and qc is closed before the base fixture is torn down.
  void TearDown() override {
    sethostaddresslookup(nullptr);
    ipaddresscache.clear();
    qc.Close();
    dbtest::DbTest::TearDown();
  }

  // The wrapper on the first route (zeos false) or the second.
  void attach(bool zeos) {
    // Exactly one of the two pointers is set and the other is null, with the same query behind
    // both. A test can switch routes midway by calling this again.
    ds.ASQL = zeos ? nullptr : query.get();
    ds.AZeos = zeos ? query.get() : nullptr;
  }
  // Reads by moving the cursor, so cds is left at its end; locate or go to the first record before
  // reading a field afterwards.
  std::vector<std::string> column(int field) {
    std::vector<std::string> out;
    for (cds.First(); !cds.Eof(); cds.Next()) out.push_back(cds.AsText(field));
    return out;
  }
  // Matches a part of any line since the list was last emptied. A test that runs several
  // statements must clear loglist in between, or an older line can satisfy it.
  bool logged(const std::string& part) const {
    return std::any_of(ds.loglist.begin(), ds.loglist.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  // The session is ended from a second connection, so qc is not told and only finds out with its
  // next statement. That differs from qc.Close(), where the client side already knows.
  void killsession() {
    platform::SqlConnection killer;
    killer.Connect(otherparams(true));
    testsupport::endsession(killer, qc.ThreadId());
  }

  // The order of these members matters: query holds a pointer to qc, and ds holds raw pointers to
  // query. Members are destroyed from last to first, so each user goes before what it points to.
  platform::SqlConnection qc;
  std::unique_ptr<QZRQuery> query;
  QZRDatasetdefn ds;
  platform::SqlDataSet cds;
};

TEST_F(QZRDatasetTest, DescendingPrimaryIndexPutsItsOrderBeforeTheLimit) {
  attach(false);
  // Checkindex takes no argument; the table it examines comes from the statement on the query, so
  // this must be set first.
  query->SetSQL("select * from trayjobs");
  EXPECT_TRUE(ds.Checkindex());
  EXPECT_TRUE(ds.indescending);
  EXPECT_EQ(ds.primaryindex, "AutoJobnum");
  // The cases cover a WHERE with LIMIT, no tail at all, a quoted first table followed by a second
  // one with a lower-case limit, a statement that has its own order, and one that is no selection.
  // The last two must come through unchanged.
  struct Case {
    std::string sql, expected;
  } cases[] = {
      {"select * from trayjobs where Tray = 'T1' LIMIT 10",
       "select * from trayjobs where Tray = 'T1' ORDER BY `trayjobs`.`AutoJobnum` LIMIT 10"},
      {"SELECT * FROM trayjobs", "SELECT * FROM trayjobs ORDER BY `trayjobs`.`AutoJobnum`"},
      {"Select OrderId From `trayjobs`, orders limit 5",
       "Select OrderId From `trayjobs`, orders ORDER BY `trayjobs`.`AutoJobnum` limit 5"},
      {"select * from trayjobs order by OrderId", "select * from trayjobs order by OrderId"},
      {"delete from trayjobs where Tray = 'T9'", "delete from trayjobs where Tray = 'T9'"},
  };
  for (const Case& c : cases) {
    ds.setsql(c.sql);
    // Lastsql keeps the caller's text, while currentsql gives what is really sent, ORDER BY
    // included.
    EXPECT_EQ(ds.Lastsql, c.sql);
    EXPECT_EQ(ds.currentsql(), c.expected);
  }
  // The rewritten statement runs: the rows come in the order of the key.
  EXPECT_EQ(ds.RunSQLstr(cds, "select * from trayjobs where Tray = 'T1' LIMIT 10"), "");
  // Tray T1 holds rows 3 and 1. The added ORDER BY has no DESC, so they come as 1, 3 although the
  // index itself runs downwards.
  EXPECT_EQ(column(0), (std::vector<std::string>{"1", "3"}));

  // The second route, and a table without a descending index, keep the text as given.
  QZRQuery zeos(&qc);
  // The descending index found above is still remembered in ds, so the unchanged text shows that
  // the route decides here. The pointer is cleared again below because zeos is a local and ds
  // outlives it.
  ds.AZeos = &zeos;
  ds.setsql("select * from trayjobs LIMIT 2");
  EXPECT_EQ(zeos.SQL(), "select * from trayjobs LIMIT 2");
  ds.AZeos = nullptr;
  conn.Execute("CREATE TABLE plain (id INT PRIMARY KEY)");
  // A fresh wrapper, so that nothing learned about trayjobs carries over to this table.
  QZRDatasetdefn other;
  other.ASQL = query.get();
  query->SetSQL("select * from plain");
  // False means that the primary index is not descending, not that there is none: primaryindex is
  // filled all the same.
  EXPECT_FALSE(other.Checkindex());
  EXPECT_EQ(other.primaryindex, "id");
  other.setsql("select * from plain LIMIT 1");
  EXPECT_EQ(other.currentsql(), "select * from plain LIMIT 1");
}

TEST_F(QZRDatasetTest, ExecSQLstrResultTexts) {
  struct Case {
    bool zeos;
    std::string statement;
    std::string expected;  // the whole text, or its start for server errors
    bool prefix;
  } cases[] = {
      {false, "UPDATE trayjobs SET Tray = \"T5\"",
       "3 rows affected UPDATE trayjobs SET Tray = \"T5\"", false},
      {false, "DELETE FROM trayjobs WHERE AutoJobnum > 7",
       "0 rows affected DELETE FROM trayjobs WHERE AutoJobnum > 7", false},
      {true, "UPDATE trayjobs SET Tray = \"T6\" WHERE AutoJobnum = 1",
       "Success UPDATE trayjobs SET Tray = \"T6\" WHERE AutoJobnum = 1", false},
      {false, "UPDATE nosuch SET a = 1", "Error in ExecSqlTable", true},
      {true, "UPDATE nosuch SET a = 1", "Error in ExecSqlTable", true},
  };
  // The cases share one table and build on each other: all trays become T5, then row 1 becomes T6,
  // which the last check reads. No case removes a row, since the DELETE asks for keys above 7, so
  // the reopened selection has 3 records each time.
  for (const Case& c : cases) {
    attach(c.zeos);
    ASSERT_EQ(ds.RunSQLstr(cds, "select * from trayjobs order by AutoJobnum"), "");
    const std::string result = ds.ExecSQLstr(cds, c.statement);
    if (c.prefix) {
      // rfind with position 0 can only match at the start, so this tests for a prefix.
      EXPECT_EQ(result.rfind(c.expected, 0), 0u) << result;
      EXPECT_NE(result.find("doesn't exist trying to run " + c.statement), std::string::npos)
          << result;
    } else {
      EXPECT_EQ(result, c.expected);
    }
    // The previous selection is open again, and it is Lastsql too: the statement ran once and
    // never becomes what the list opens with.
    EXPECT_TRUE(cds.Active());
    EXPECT_EQ(ds.currentsql(), "select * from trayjobs order by AutoJobnum");
    EXPECT_EQ(ds.Lastsql, "select * from trayjobs order by AutoJobnum");
    EXPECT_EQ(cds.RecordCount(), 3);
  }
  EXPECT_EQ(one("SELECT Tray FROM trayjobs WHERE AutoJobnum = 1"), "T6");
}

// The statement itself succeeds but removes the table that the open selection reads, so only the
// reopening fails. That is why scratch must be created again for the second route. The first
// route's text has two spaces after "Error", unlike the text for a refused statement.
TEST_F(QZRDatasetTest, ExecSQLstrReportsAFailedReopen) {
  conn.Execute("CREATE TABLE scratch (id INT)");
  attach(false);
  ASSERT_EQ(ds.RunSQLstr(cds, "select * from scratch"), "");
  const std::string result = ds.ExecSQLstr(cds, "DROP TABLE scratch");
  EXPECT_EQ(result.rfind("Error  in ExecSql", 0), 0u) << result;
  EXPECT_NE(result.find("  running select * from scratch"), std::string::npos) << result;

  // The second route raises it.
  conn.Execute("CREATE TABLE scratch (id INT)");
  attach(true);
  ASSERT_EQ(ds.RunSQLstr(cds, "select * from scratch"), "");
  EXPECT_THROW(ds.ExecSQLstr(cds, "DROP TABLE scratch"), platform::SqlError);
}

TEST_F(QZRDatasetTest, KilledConnectionIsReconnectedAtTheThirdStep) {
  attach(false);
  ASSERT_EQ(ds.RunSQLstr(cds, "select * from trayjobs"), "");
  killsession();
  // Waits from the set-up and the first selection are dropped, so that what is found later belongs
  // to the reconnection.
  layer->sleeps.clear();
  EXPECT_EQ(ds.RunSQLstr(cds, "select * from trayjobs where Tray = 'T1'"), "");
  EXPECT_TRUE(cds.Active());
  EXPECT_EQ(cds.RecordCount(), 2);
  EXPECT_TRUE(logged("Opencds A "));
  EXPECT_TRUE(logged("Opencds F Reconnected-3"));
  EXPECT_FALSE(logged("Reconnected-1"));
  // The flag stays set after the successful retry; it tells that the connection was lost on the
  // way, not that it is lost now.
  EXPECT_TRUE(ds.goneaway);
  // Searched for rather than compared with the whole list, because other waits may be recorded
  // beside the 250 ms one.
  EXPECT_NE(std::find(layer->sleeps.begin(), layer->sleeps.end(), 250), layer->sleeps.end());
  EXPECT_TRUE(qc.Connected());
}

TEST_F(QZRDatasetTest, ClosedConnectionComingBackIsTheFirstReconnection) {
  attach(true);
  ASSERT_EQ(ds.RunSQLstr(cds, "select * from trayjobs"), "");
  qc.Close();
  // The connection is back by the time the random wait is over.
  platform::scopedprovider<jarsleepfunction> sleeper{jarsleeperslot(), [this](int ms) {
    layer->sleeps.push_back(ms);
    if (!qc.Connected()) qc.Reconnect();
  }};
  EXPECT_EQ(ds.RunSQLstr(cds, "select * from trayjobs"), "");
  EXPECT_TRUE(logged("Opencds A Connection Closed"));
  EXPECT_TRUE(logged("Opencds B Reconnected-1"));
  EXPECT_FALSE(logged("Reconnected-3"));
  EXPECT_TRUE(ds.goneaway);
  EXPECT_EQ(cds.RecordCount(), 3);
}

TEST_F(QZRDatasetTest, WrongStatementIsNotRetried) {
  attach(false);
  layer->sleeps.clear();
  const std::string result = ds.RunSQLstr(cds, "select * from nosuch");
  EXPECT_NE(result.find("doesn't exist"), std::string::npos) << result;
  // The returned text and opencdserror are the same message, so a caller may use either.
  EXPECT_EQ(result, ds.opencdserror);
  EXPECT_FALSE(cds.Active());
  EXPECT_TRUE(layer->sleeps.empty());
  EXPECT_TRUE(logged("Opencds A Table"));
  EXPECT_FALSE(logged("Opencds B"));
  EXPECT_FALSE(logged("Opencds C"));
  EXPECT_FALSE(ds.goneaway);
}

// A lost connection is told by the error's number (or a connection that is no longer open),
// never by words of the message.
TEST(QZRLostConnection, ToldByTheNumber) {
  // Never connected, so it serves as the connection that is no longer open.
  platform::SqlConnection closed;
  struct Case {
    const char* name;
    std::exception_ptr error;
    const platform::SqlConnection* connection;
    bool lost;
  };
  // The errors are kept as exception pointers because the table mixes SqlError with a plain
  // runtime_error. Rethrowing each one hands the function the real type behind the std::exception
  // reference.
  auto sqlerror = [](const char* m, int code) {
    return std::make_exception_ptr(platform::SqlError(m, code, "HY000"));
  };
  // A server number decides by itself: 1644 is not a loss even with a closed connection beside it,
  // and 2006 is one with no connection given. Only with number 0 does the connection count: the
  // closed one gives true, a null pointer false.
  const Case cases[] = {
      {"refused login", sqlerror("Access denied for user 'lab'@'127.0.0.1' (Connect)", 1045), nullptr, false},
      {"unknown table", sqlerror("Table 'lab.Connectlog' doesn't exist", 1146), nullptr, false},
      {"trigger text", sqlerror("Gone away, Closed for the day", 1644), &closed, false},
      {"server gone", sqlerror("MySQL server has gone away", 2006), nullptr, true},
      {"lost during query", sqlerror("Lost connection to server during query", 2013), nullptr, true},
      {"killed", sqlerror("Connection was killed", 1927), nullptr, true},
      {"no host", sqlerror("Can't connect to server on '127.0.0.1'", 2003), nullptr, true},
      {"closed connection", sqlerror("Connection Closed - not connected to the server", 0), &closed, true},
      {"engine error, open connection", sqlerror("Connection Closed - no key", 0), nullptr, false},
      {"plain exception", std::make_exception_ptr(std::runtime_error("Connect failed")), nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      EXPECT_EQ(islostconnection(e, c.connection), c.lost);
    }
  }
}

// Statements the server refuses with words like "Connect", "Closed " or "Gone away" in the
// message are not taken for a lost connection: no wait, no retry, no reconnection.
TEST_F(QZRDatasetTest, RefusalsThatMentionAConnectionAreNotRetried) {
  attach(false);
  // The telling words are put into table and column names, which the server repeats in its error
  // messages.
  for (const char* statement : {"select * from `Connectlog`", "select `Closed ` from trayjobs",
                                "select * from `Gone away`"}) {
    SCOPED_TRACE(statement);
    ds.loglist.Clear();
    layer->sleeps.clear();
    EXPECT_NE(ds.RunSQLstr(cds, statement), "");
    EXPECT_TRUE(logged("Opencds A "));
    EXPECT_FALSE(logged("Opencds B"));
    EXPECT_FALSE(logged("Opencds C"));
    EXPECT_FALSE(logged("Opencds K"));
    EXPECT_TRUE(layer->sleeps.empty());
    EXPECT_FALSE(ds.goneaway);
  }
}

TEST_F(QZRDatasetTest, EmptySqlTouchesNothing) {
  attach(false);
  ASSERT_EQ(ds.RunSQLstr(cds, "select * from trayjobs"), "");
  // An empty result is also the text of success, so the unchanged line count and the still open
  // selection are what show that nothing was run.
  const int lines = ds.loglist.Count();
  EXPECT_EQ(ds.RunSQLstr(cds, ""), "");
  EXPECT_TRUE(cds.Active());
  EXPECT_EQ(cds.RecordCount(), 3);
  EXPECT_EQ(ds.loglist.Count(), lines);
}

TEST_F(QZRDatasetTest, LogLinesGoToTheLogFileWhenItIsNamed) {
  attach(false);
  ASSERT_EQ(ds.RunSQLstr(cds, "select * from trayjobs"), "");
  ASSERT_EQ(ds.loglist.Count(), 1);
  // The whole line is compared, time included, which works only because the test clock stands at
  // its start value. The parts are the program name, the time, the address and the statement.
  EXPECT_EQ(ds.loglist[0],
            ds.exename + " " +
                platform::datetimetostr(dbtest::startclock(), platform::appformatsettings()) +
                " 10.1.2.3 select * from trayjobs");
  ds.closecds(cds);  // no log file: the lines are dropped
  EXPECT_TRUE(ds.loglist.Empty());
  EXPECT_FALSE(cds.Active());
  EXPECT_FALSE(query->Active());

  // Lines are written when the selection is closed, so the name has to be set before closecds.
  ds.logname = layer->temp / "wrapper.log";
  ASSERT_EQ(ds.RunSQLstr(cds, "select * from trayjobs where Tray = 'T2'"), "");
  ds.closecds(cds);
  EXPECT_TRUE(ds.loglist.Empty());
  const std::string written = testsupport::TempDir::read(ds.logname);
  EXPECT_NE(written.find(" 10.1.2.3 select * from trayjobs where Tray = 'T2'\r\n"),
            std::string::npos)
      << written;
  // The first statement was dropped while no file was named and must not turn up later. The line
  // end in the search text keeps it from matching the longer statement with the WHERE.
  EXPECT_EQ(written.find("select * from trayjobs\r\n"), std::string::npos);
  // The log holds statements with personal data: its owner's only.
  struct stat st{};
  ASSERT_EQ(::stat(ds.logname.c_str(), &st), 0);
  // The mask leaves out the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(QZRDatasetTest, EmptyTable) {
  attach(false);
  ASSERT_EQ(ds.RunSQLstr(cds, "select * from trayjobs"), "");
  EXPECT_TRUE(ds.Empty_table("trayjobs", cds));
  EXPECT_EQ(one("SELECT COUNT(*) FROM trayjobs"), "0");
  // A table that is not there gives false and a text in errmess, not an exception.
  EXPECT_FALSE(ds.Empty_table("nosuch", cds));
  EXPECT_NE(ds.errmess.find("doesn't exist"), std::string::npos) << ds.errmess;

  // The second route deletes the rows through the client data set.
  conn.Execute("INSERT INTO trayjobs VALUES (7, \"A\", \"T\"), (8, \"B\", \"T\")");
  attach(true);
  // The selection must cover the whole table here, since this route can only delete the rows that
  // the data set holds.
  ASSERT_EQ(ds.RunSQLstr(cds, "select * from trayjobs"), "");
  EXPECT_TRUE(ds.Empty_table("trayjobs", cds));
  EXPECT_EQ(one("SELECT COUNT(*) FROM trayjobs"), "0");
}

TEST_F(QZRDatasetTest, ParametersArePlacedAsLiterals) {
  conn.Execute("INSERT INTO trayjobs VALUES (9, \"a\\\"b'c\\\\\", \"T9\")");
  attach(false);
  ds.setsql("select * from trayjobs where OrderId = :id");
  ds.SetParam("id", "a\"b'c\\");
  EXPECT_TRUE(ds.opencds(cds));
  ASSERT_EQ(cds.RecordCount(), 1);
  EXPECT_EQ(cds.AsText("Tray"), "T9");
  EXPECT_TRUE(ds.Prepare());
  StringList names;
  ds.Getfieldnames(names);
  EXPECT_EQ(names.Lines(), (std::vector<std::string>{"AutoJobnum", "OrderId", "Tray"}));
}

TEST_F(QZRDatasetTest, RecordValuesAreTextLiteralsOfEveryMode) {
  conn.Execute("CREATE TABLE copyjobs LIKE trayjobs");
  conn.Execute(
      "UPDATE trayjobs SET OrderId = \"50% O'Br\\\\\", Tray = \"é\\\"x\" WHERE AutoJobnum = 1");
  attach(false);
  ASSERT_EQ(ds.RunSQLstr(cds, "select * from trayjobs order by AutoJobnum"), "");
  EXPECT_EQ(ds.fieldnamesasstr(cds), "`AutoJobnum`,`OrderId`,`Tray`");
  const std::string values = ds.dataasstr(cds);
  EXPECT_EQ(values, "'1',_latin1 X'353025204F2742725C',_latin1 X'E92278'");
  conn.Execute("INSERT INTO copyjobs (" + ds.fieldnamesasstr(cds) + ") VALUES (" + values + ")");
  // The join is on all three columns, so the count is 1 only if each copied value equals its
  // source.
  EXPECT_EQ(
      one("SELECT COUNT(*) FROM copyjobs c JOIN trayjobs j USING (AutoJobnum, OrderId, Tray)"),
      "1");
}

// The reset reopens the query; a session that is there is never closed for it (a transaction of
// the caller's open on it goes on), and a lost one is made again by the connection after 250 ms.
TEST_F(QZRDatasetTest, ResetConnectionReopensTheQuery) {
  attach(false);
  platform::SqlConnection& c = qc;
  query->SetSQL("select * from trayjobs");
  // The open transaction is the probe: if the session were closed, the server would roll the
  // update back and the tray would not be T9 after the COMMIT.
  c.Execute("START TRANSACTION");
  c.Execute("UPDATE trayjobs SET Tray = 'T9' WHERE AutoJobnum = 1");
  const unsigned long session = c.ThreadId();
  EXPECT_TRUE(ds.resetconnection());
  // This line appears although the session was kept, so the log does not prove a new connection;
  // the thread id does.
  EXPECT_TRUE(logged("reset connection F Reconnected-3"));
  EXPECT_TRUE(query->Active());
  EXPECT_EQ(c.ThreadId(), session);
  EXPECT_TRUE(c.InTransaction());
  EXPECT_TRUE(layer->sleeps.empty());
  c.Execute("COMMIT");
  EXPECT_EQ(one("SELECT Tray FROM trayjobs WHERE AutoJobnum = 1"), "T9");

  killsession();
  // Closed by hand, so that an active query afterwards can only come from the reset.
  query->Close();
  EXPECT_TRUE(ds.resetconnection());
  EXPECT_TRUE(query->Active());
  EXPECT_NE(c.ThreadId(), session);
  const auto sleeps = layer->sleeps;
  EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 250), sleeps.end());
}

TEST_F(QZRDatasetTest, UtfFieldReadsTheStoredBytes) {
  // The bytes are placed as they are, without conversion to the column's character set. In the
  // third row E9 would start a three-byte UTF-8 sequence, but a plain t follows, so the text
  // cannot be UTF-8.
  conn.Execute("INSERT INTO settings VALUES (\"a\", \"1\", " + sql::bytes("Zoë ✓ €") +
               "), "
               "(\"b\", \"2\", NULL), (\"c\", \"3\", " +
               sql::bytes("\xE9t\xE9") +
               "), "
               "(\"d\", \"4\", \"plain\")");
  attach(false);
  ASSERT_EQ(ds.RunSQLstr(cds, "select * from settings order by IDField"), "");
  struct Case {
    std::string id, expected;
  } cases[] = {
      {"a", "Zoë ✓ €"},  // UTF-8 bytes in a latin1 column
      {"b", ""},         // NULL
      {"c", "été"},      // bytes that are not UTF-8 read as Windows-1252
      {"d", "plain"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(cds.Locate("IDField", {c.id}, false, false));
    // Starts with other text, so that a NULL must empty it and not merely leave it untouched.
    std::string text = "old";
    getutffield(cds, "Comment", text);
    EXPECT_EQ(text, c.expected) << c.id;
  }
  ASSERT_TRUE(cds.Locate("IDField", {"a"}, false, false));
  EXPECT_NE(cds.AsText("Comment"), "Zoë ✓ €");  // read as latin1 it is something else
  std::string text = "old";
  // A field that does not exist gives an empty text instead of an error, the same result as NULL.
  getutffield(cds, "NoSuchField", text);
  EXPECT_EQ(text, "");
}

}  // namespace
