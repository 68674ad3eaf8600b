// The trend, ERP link and ERP log tables on the real server, opened through the data
// application object: the trend key and its insert-or-update, the link key read back, a link
// added twice or changed (also by another workstation), and log rows of the same second.
#include <gtest/gtest.h>

#include "tables/zyerp.h"
#include "tables/zytrends.h"
#include "tests/tables/hoteltest.h"

namespace {

// Checks three tables through the data application object: trend values, the links from jobs to
// ERP numbers, and the log kept of those links. The trends fixture opens its table on request,
// while the ERP fixture opens links and log together before each test, because the link object
// writes its log rows through the log object it points to. Direct SQL checks what reached the
// server and also plays the part of another workstation. The clock belongs to the fixture, so
// stamps such as 250101120000 are predictable and move on when a test advances it.
class TrendsTable : public hoteltest::AppTest {
 protected:
  tzytrends& opentrends() {
    bool opened = false;
    // The create and open steps are passed as member functions, and the outcome comes back in
    // `opened`.
    app->opentablefamily(app->Trendsobj, opened, &tzytrends::createTrendsdatatable,
                         &tzytrends::openprimary);
    EXPECT_TRUE(opened) << globaljarerror->errormess;
    return *app->Trendsobj;
  }
};

TEST_F(TrendsTable, LoadAllGivesTheRowCount) {
  tzytrends& t = opentrends();
  EXPECT_EQ(t.loadall(), 0);
  for (const char* code : {"A", "B", "C"}) {
    t.d = {"", "ACC1", u'M', "240101", code, "1", "trend"};
    ASSERT_TRUE(t.savedata()) << globaljarerror->errormess;
  }
  ASSERT_TRUE(t.forceflush());
  // The limit of 2 must not cut the load short: all three rows are counted, and the caller's limit
  // is the same afterwards.
  t.limitcount = 2;
  EXPECT_EQ(t.loadall(), 3);
  EXPECT_EQ(t.limitcount, 2);
}

TEST_F(TrendsTable, KeyIsPaddedWithStarsAndBlanks) {
  struct Case {
    std::string customer;
    char16_t category;
    std::string start, code, key;
  };
  tzytrends trends;
  // The key has 27 characters: 10 of customer filled with stars, 1 of category, 6 of start date
  // and 10 of code filled with blanks. Longer values are cut and letters become capitals, so "ab1"
  // gives AB1*******. The part key is the first three pieces, 10 + 1 + 6 = 17.
  for (const Case& c :
       {Case{"ab1", u'm', "240101", "lens", "AB1*******M240101LENS      "},
        Case{"ABCDEFGHIJKL", u'Y', "2401", "coatingcodes", "ABCDEFGHIJY2401  COATINGCOD"},
        Case{"", u'w', "24010199", "", "**********W240101          "}}) {
    SCOPED_TRACE(c.customer);
    trends.d = {"", c.customer, c.category, c.start, c.code, "", ""};
    EXPECT_EQ(trends.makekey(), c.key);
    EXPECT_EQ(trends.makekey().size(), 27u);
    EXPECT_EQ(trends.partkey(), c.key.substr(0, 17));
  }
}

TEST_F(TrendsTable, SaveDataInsertsThenUpdates) {
  tzytrends& trends = opentrends();
  EXPECT_EQ(layout("trends"),
            "Trendkey varchar(27);Customerid char(10);DateCat char(1);StartDate char(6);"
            "Trendcode varchar(10);Trendval varchar(12);Trenddescription varchar(30);");
  trends.d = {"", "ab1", u'm', "240101", "lens", "12", "first"};
  ASSERT_TRUE(trends.savedata()) << globaljarerror->errormess;
  // Differs from the first save only in letter case, value and description, so it builds the same
  // key and must update the row instead of adding one.
  trends.d = {"", "AB1", u'M', "240101", "LENS", "15", "second"};
  ASSERT_TRUE(trends.savedata()) << globaljarerror->errormess;
  EXPECT_EQ(count("trends"), 1);
  // The stored key ends at LENS, without the six blanks that makekey() adds.
  EXPECT_EQ(one("SELECT CONCAT_WS('|', Trendkey, Customerid, DateCat, Trendval, Trenddescription) "
                "FROM trends"),
            "AB1*******M240101LENS|AB1|M|15|second");

  trends.cleardata();
  trends.d = {"", "ab1", u'm', "240101", "lens", "", ""};
  ASSERT_TRUE(trends.getself());
  EXPECT_TRUE(trends.readdata());
  EXPECT_EQ(trends.d.Trendval, "15");
  EXPECT_EQ(trends.d.Datecat, u'M');
  EXPECT_EQ(trends.d.Trendkey, "");  // the key is not read back
}

class ErpTable : public hoteltest::AppTest {
 protected:
  void SetUp() override {
    hoteltest::AppTest::SetUp();
    app->OpenERPtable("ann");
    ASSERT_TRUE(app->CheckERPOpen("ann"));
  }
  tzyerp& erp() { return *app->ERPobj; }
  std::string logrows() {
    // CONCAT_WS leaves out NULL arguments together with their separator, so the response is turned
    // into an empty string to keep its place in the row.
    const auto r = conn.Query(
        "SELECT CONCAT_WS('|', Keyval, ProcessCode, UniqueID, Request, IFNULL(Response, '')) "
        "FROM erplog "
        "ORDER BY Keyval");
    std::string out;
    for (int i = 0; i < r.RowCount(); ++i) out += r.Text(i, 0) + ";";
    return out;
  }
};

TEST_F(ErpTable, OpensWithItsLogAndUpgradesAnOlderLayout) {
  EXPECT_EQ(erp().erplog, app->ERPlogobj.get());
  EXPECT_TRUE(erp().discarderrors);
  EXPECT_FALSE(erp().refreshonfind);
  EXPECT_EQ(layout("erp"),
            "Jobnumver varchar(13);erptype char(1);erpnum varchar(10);erpdate char(6);"
            "erptime char(6);erpkey varchar(80);");
  EXPECT_EQ(layout("erplog"),
            "Keyval varchar(30);ProcessCode char(2);UniqueID varchar(16);Request varchar(200);"
            "StatusCode varchar(6);Response varchar(200);");
  EXPECT_EQ(indexes("erplog"), "PRIMARY:Keyval;Index 2:UniqueID;");

  app->CloseERP();
  EXPECT_EQ(app->ERPobj, nullptr);
  EXPECT_EQ(app->ERPlogobj, nullptr);
  // Dropping the last column imitates an older layout; opening the table again has to add it back.
  conn.Execute("ALTER TABLE erp DROP COLUMN erpkey");
  app->OpenERPtable("ann");
  ASSERT_TRUE(app->ERPOpened);
  EXPECT_EQ(erp().numberoffields(), tzyerp::currentcolumns);
  EXPECT_NE(layout("erp").find("erpkey varchar(80);"), std::string::npos);
}

TEST_F(ErpTable, TheLinkKeyReadsBackIntoJobVersionAndType) {
  conn.Execute("INSERT INTO erp VALUES ('000001234501I', 'I', 'E77', '250101', '101500', 'K'),"
               " ('000000000700S', 'S', 'E78', '250101', '101500', '')");
  // The rows were written behind the object, so the table is closed and opened again before they
  // are looked up.
  app->CloseERP();
  app->OpenERPtable("ann");
  struct Case {
    std::int64_t job;
    std::string version;
    char16_t type;
    std::string key, jobnum, readversion, erpnum;
  };
  for (const Case& c : {Case{12345, "1", u'I', "000001234501I", "12345", "1", "E77"},
                        Case{7, "00", u'S', "000000000700S", "7", "", "E78"}}) {
    SCOPED_TRACE(c.key);
    // findloadederpnum() searches the loaded rows, so each round loads the table again before
    // asking.
    ASSERT_TRUE(erp().loadall());
    erp().cleardata();
    erp().d.jobnum = std::to_string(c.job);
    erp().d.version = c.version;
    erp().d.erptype = c.type;
    EXPECT_EQ(erp().makekey(), c.key);
    EXPECT_EQ(erp().findloadederpnum(c.job, c.version, c.type), c.erpnum);
    EXPECT_TRUE(erp().loadederpnumfound);
    EXPECT_EQ(erp().d.jobnum, c.jobnum);
    EXPECT_EQ(erp().d.version, c.readversion);
    EXPECT_EQ(erp().d.erptype, c.type);
    EXPECT_EQ(erp().finderpnum(c.job, c.version, c.type), c.erpnum);
    EXPECT_EQ(erp().findtesmaranum(c.erpnum), c.jobnum);
  }
  EXPECT_EQ(erp().findloadederpnum(12345, "2", u'I'), "");
  EXPECT_FALSE(erp().loadederpnumfound);
  EXPECT_EQ(erp().finderpnum(12345, "2", u'I'), "");
  EXPECT_EQ(erp().findtesmaranum("e77"), "");  // the number must match exactly
  // The quotes are matched as part of the number; taken as SQL, the condition would be true for
  // every row.
  EXPECT_EQ(erp().findtesmaranum("\" or 1=1 or \""), "");
}

TEST_F(ErpTable, ANumberIsAddedOnceWhileTheTableIsOpen) {
  EXPECT_TRUE(erp().adderp(12345, "1", "E100", "KEY1", u'I'));
  EXPECT_EQ(one("SELECT CONCAT_WS('|', Jobnumver, erptype, erpnum, erpdate, erptime, erpkey) FROM erp"),
            "000001234501I|I|E100|250101|120000|KEY1");
  // The number is already linked to another job, and the comparison ignores case. Nothing is
  // added, neither a link nor a log row.
  EXPECT_FALSE(erp().adderp(999, "", "e100", "KEY2", u'I'));
  EXPECT_EQ(count("erp"), 1);
  EXPECT_EQ(logrows(), "250101120000XI12345-1|XI|12345-1|E100|;");
}

TEST_F(ErpTable, AnExistingLinkTakesTheNewNumber) {
  ASSERT_TRUE(erp().adderp(12345, "1", "E100", "KEY1", u'I'));
  layer->advance(5);
  // False does not mean that nothing changed: the insert fails on the existing key, then the link
  // takes the number E200 while its erpkey stays KEY1. The failed insert is what puts the key
  // violation in the log.
  EXPECT_FALSE(erp().adderp(12345, "1", "E200", "KEY2", u'I'));
  EXPECT_EQ(count("erp"), 1);
  EXPECT_EQ(one("SELECT CONCAT_WS('|', erpnum, erpkey) FROM erp"), "E200|KEY1");
  const std::string log = logrows();
  EXPECT_NE(log.find("250101120005XI12345-1|XI|12345-1|E200|"), std::string::npos) << log;
  EXPECT_NE(log.find("Key violation"), std::string::npos) << log;

  // A link written by another workstation after this one loaded its rows.
  conn.Execute("INSERT INTO erp VALUES ('000000000800S', 'S', 'E300', '250101', '090000', '')");
  // The loaded rows do not know this link, so the clash shows up on the server, and the number
  // must still be replaced there.
  EXPECT_FALSE(erp().adderp(8, "", "E301", "", u'S'));
  EXPECT_EQ(one("SELECT erpnum FROM erp WHERE Jobnumver = '000000000800S'"), "E301");
  EXPECT_EQ(count("erp"), 2);
  EXPECT_EQ(erp().finderpnum(8, "", u'S'), "E301");
}

TEST_F(ErpTable, ALogRowOfTheSameSecondIsWrittenUnderTheNextFreeStamp) {
  tzyerplog& log = *app->ERPlogobj;
  ASSERT_TRUE(log.adderplog("j1-2", "xi", "req1", "200", "ok"));
  // Emptied so that the check below counts only the wait caused by the second row.
  layer->sleeps.clear();
  ASSERT_TRUE(log.adderplog("j1-2", "xi", "req2", "200", "ok"));
  EXPECT_EQ(layer->sleeps, std::vector<int>{1000});
  ASSERT_TRUE(log.adderplog("j1-2", "XI", "req3", "", ""));
  // The key is stamp, code and id in capitals, so "xi" and "XI" collide, while the columns keep
  // the text as given.
  EXPECT_EQ(logrows(),
            "250101120000XIJ1-2|xi|j1-2|req1|ok;250101120001XIJ1-2|xi|j1-2|req2|ok;"
            "250101120002XIJ1-2|XI|j1-2|req3|;");

  // Another workstation's row of this second is not overwritten either.
  layer->advance(60);
  conn.Execute("INSERT INTO erplog (Keyval, ProcessCode, UniqueID, Request) VALUES "
               "('250101120100XIJ9', 'XI', 'J9', 'theirs')");
  // The clock now stands at 12:01:00, as the recorded waits did not move it. That stamp is taken,
  // so this row goes to 120101.
  ASSERT_TRUE(log.adderplog("J9", "XI", "mine", "", ""));
  EXPECT_EQ(one("SELECT Request FROM erplog WHERE Keyval = '250101120100XIJ9'"), "theirs");
  EXPECT_EQ(one("SELECT Request FROM erplog WHERE Keyval = '250101120101XIJ9'"), "mine");

  log.cleardata();
  log.d.datetime = "250101120001";
  log.d.processcode = "xi";
  log.d.uniqueid = "j1-2";
  // Finds the row from the three key parts alone, given in small letters.
  ASSERT_TRUE(log.getself());
  log.readdata();
  EXPECT_EQ(log.d.request, "req2");
  EXPECT_EQ(log.d.datetime, "250101120001");
}

}  // namespace
