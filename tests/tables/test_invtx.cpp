// The stock movement table on the real server: the key of code and stamp, the second's wait
// without a real wait, the retry a second later, the movement id kept whole, line numbers,
// the selections and the movement log.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "db/jartables.h"
#include "platform/scopedprovider.h"
#include "tables/zyinvtx.h"
#include "tests/tables/apptablestest.h"

namespace {

class InvTxTest : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    db = makedatabase();
    // A wait moves the clock on instead of sleeping.
    sleeper_.emplace(jarsleeperslot(), [this](int ms) {
      layer->sleeps.push_back(ms);
      layer->advance(ms / 1000.0);
    });
  }
  void TearDown() override {
    t.reset();
    sleeper_.reset();
    apptablestest::AppTablesTest::TearDown();
  }
  tzyinvtx& open() {
    t = std::make_unique<tzyinvtx>();
    EXPECT_TRUE(t->createinvtxtable(*db));
    EXPECT_TRUE(t->openprimary(dbname)) << globaljarerror->errormess;
    return *t;
  }
  bool move(const std::string& code, char16_t type, int num, int qty,
            const std::string& stamp = "", const std::string& op = "ann") {
    t->cleardata();
    t->d.prodcode = code;
    t->d.txtype = type;
    t->d.Txnum = num;
    t->d.Qty = qty;
    t->d.DateTime = stamp;
    t->d.OperatorID = op;
    t->settxlinenum(num);
    return t->adddata();
  }
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    t->WhileNotEOF([&] {
      t->readdata();
      out.push_back(t->d.keycode);
    });
    return out;
  }
  std::unique_ptr<tzyinvtx> t;
  // The test's waits; those before come back when the test ends.
  std::optional<platform::scopedprovider<jarsleepfunction>> sleeper_;
};

TEST_F(InvTxTest, CreatedWithWideIdAndUpgradedOnce) {
  open();
  EXPECT_EQ(columncount("inv_tx"), 12);
  const std::string l = layout("inv_tx");
  EXPECT_NE(l.find("TxId varchar(42);"), std::string::npos) << l;
  EXPECT_NE(l.find("Supplier varchar(16);"), std::string::npos) << l;
  EXPECT_NE(indexes("inv_tx").find("DatetimeIndex:DateTime"), std::string::npos);
  t->close();
  open();
  EXPECT_EQ(layout("inv_tx"), l);
}

TEST_F(InvTxTest, OldLayoutWidened) {
  conn.Execute(
      "CREATE TABLE inv_tx (`Code` VARCHAR(30) NOT NULL DEFAULT '', `TxType` CHAR(1), "
      "`TxNum` INT(10), `Quantity` INT(10), `NewLevel` INT(10), `Cost` FLOAT, `Reference` "
      "VARCHAR(50), `Supplier` VARCHAR(10), `TxId` VARCHAR(30), `Operator` VARCHAR(10), "
      "`DateTime` VARCHAR(12), PRIMARY KEY (`Code`))");
  open();
  EXPECT_EQ(t->codefieldlen, 52);
  EXPECT_EQ(t->supplierfieldlen, 16);
  const std::string l = layout("inv_tx");
  EXPECT_NE(l.find("TxId varchar(42);"), std::string::npos) << l;
  EXPECT_NE(l.find("Lineno int(5);"), std::string::npos) << l;
}

TEST_F(InvTxTest, KeyOfCodeAndStampAndTheSecondsWait) {
  open();
  ASSERT_TRUE(move("abc", u'r', 7, 3));
  ASSERT_TRUE(move("abc", u'I', 7, 1));
  ASSERT_TRUE(move("xyz", u'I', 8, 1));
  EXPECT_EQ(layer->sleeps, std::vector<int>{1000});
  EXPECT_EQ(count("inv_tx"), 3);
  EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT_WS('|', Code, TxId, Lineno) ORDER BY Code) FROM inv_tx"),
            "ABC250101120000|ABCR7|1,ABC250101120001|ABCI7|2,XYZ250101120001|XYZI8|1");
}

TEST_F(InvTxTest, EmptyCodeWritesNothing) {
  open();
  EXPECT_TRUE(move("", u'R', 1, 1));
  EXPECT_EQ(count("inv_tx"), 0);
}

// A stamp a row written elsewhere holds is tried again a second later, never earlier, also
// when the refused change would otherwise still wait in the data set; five refusals in a row
// refuse the movement.
TEST_F(InvTxTest, KeyViolationRetriedLaterNeverEarlier) {
  open();
  const struct {
    const char* code;
    int taken;  // stamps from 12:00:00 on that other rows hold
    bool discard;
    const char* stored;  // the stamp the movement gets, "" when refused
  } cases[] = {
      {"ABC", 1, true, "250101120001"},
      {"DEF", 3, true, "250101120003"},
      {"GHI", 2, false, "250101120002"},
      {"JKL", 5, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    for (int i = 0; i < c.taken; ++i)
      conn.Execute("INSERT INTO inv_tx (Code) VALUES ('" + std::string(c.code) + "2501011200" +
                   (i < 10 ? "0" : "") + std::to_string(i) + "')");
    t->discarderrors = c.discard;
    EXPECT_EQ(move(c.code, u'R', 1, 1), *c.stored != 0) << globaljarerror->errormess;
    EXPECT_EQ(one("SELECT IFNULL(MAX(DateTime), '') FROM inv_tx WHERE Code LIKE '" + std::string(c.code) + "%'"),
              c.stored);
    EXPECT_FALSE(t->UpdatesPending());
  }
  EXPECT_TRUE(layer->sleeps.empty());
  t->discarderrors = true;
  EXPECT_TRUE(move("MNO", u'R', 1, 1));  // the object goes on working
}

// A clock that stays in one second: every movement of the code is stored, one second after
// the last, in the order they were made; a wait of a second each time.
TEST_F(InvTxTest, MovementsOfOneSecondWithAClockThatDoesNotMove) {
  sleeper_->set([this](int ms) { layer->sleeps.push_back(ms); });
  open();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(move("abc", u'R', 7, i + 1)) << globaljarerror->errormess;
  ASSERT_TRUE(move("xyz", u'R', 8, 1));
  EXPECT_EQ(layer->sleeps, std::vector<int>(4, 1000));
  EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT_WS('|', Code, Quantity) ORDER BY Code) FROM inv_tx"),
            "ABC250101120000|1,ABC250101120001|2,ABC250101120002|3,ABC250101120003|4,ABC250101120004|5,"
            "XYZ250101120000|1");
  EXPECT_EQ(t->nowstamp("XYZ"), "250101120001");
  EXPECT_EQ(t->nowstamp("QRS"), "250101120000");
}

TEST_F(InvTxTest, ReadBackWhole) {
  open();
  const std::string longcode = "L-" + std::string(35, 'A') + "1.2";  // 40 characters
  ASSERT_TRUE(move(longcode, u'R', 12345, 1, "240101120000"));
  ASSERT_TRUE(move("ABC", u'I', 3, 1, "240101120000"));
  tzyinvtx r;
  ASSERT_TRUE(r.openprimary(dbname));
  r.setkeys("ABC240101120000");
  ASSERT_TRUE(r.findkey());
  r.readdata();
  EXPECT_EQ(r.d.prodcode, "ABC");
  EXPECT_EQ(r.d.DateTime, "240101120000");
  EXPECT_EQ(r.d.txid, "ABCI3");
  ASSERT_TRUE(r.loadlasttxforitem("L-A", "250101000000"));
  ASSERT_EQ(r.numberofrecords(), 1);
  r.gotofirst();
  r.readdata();
  EXPECT_EQ(r.d.txid, longcode + "R12345");
  EXPECT_EQ(r.d.prodcode, longcode);
}

TEST_F(InvTxTest, FullKeyTakesItsCodeFromTheWholeId) {
  open();
  // A 40-character code and its stamp fill the 52-wide key; the whole id names the code and
  // no digit is guessed.
  const std::string code = "L-" + std::string(36, 'B') + ".2";
  conn.Execute("INSERT INTO inv_tx (Code, TxType, TxNum, TxId, DateTime) VALUES (" +
               q(code + "240101120000") + ", 'R', 9, " + q(code + "R9") + ", '240101120000')");
  tzyinvtx r;
  ASSERT_TRUE(r.openprimary(dbname));
  ASSERT_TRUE(r.gotofirst());
  r.readdata();
  EXPECT_EQ(r.d.prodcode, code);
  EXPECT_EQ(r.d.keycode, code + "240101120000");
}

TEST_F(InvTxTest, SelectionsAndTheirDefaults) {
  open();
  ASSERT_TRUE(move("A%1", u'R', 1, 1, "221231235959"));
  ASSERT_TRUE(move("A%1", u'R', 2, 1, "230101000000"));
  ASSERT_TRUE(move("A%1", u'I', 3, 1, "250101235959"));
  ASSERT_TRUE(move("AX1", u'I', 4, 1, "240601000000"));
  ASSERT_TRUE(t->loadtxbetweendates("", ""));
  EXPECT_EQ(t->numberofrecords(), 3);
  ASSERT_TRUE(t->loadtxbetweendates("2401", "240601"));
  EXPECT_EQ(t->numberofrecords(), 2);
  ASSERT_TRUE(t->loadtxbetweendates("240601123000", "250101"));
  EXPECT_EQ(keys(), std::vector<std::string>{"A%1250101235959"});
  ASSERT_TRUE(t->loadlasttxforitem("A%", "250101000000"));
  EXPECT_EQ(keys(), std::vector<std::string>{"A%1230101000000"});
  StringList codes;
  EXPECT_FALSE(t->loadlasttxforitems(codes, "250101000000"));
  codes.Add("A%");
  codes.Add("AX");
  ASSERT_TRUE(t->loadlasttxforitems2(codes, "250101000000"));
  EXPECT_EQ(t->numberofrecords(), 2);
}

TEST_F(InvTxTest, LineNumbersUnderOneMovement) {
  tzyinvtx x;
  std::vector<int> lines;
  for (int n : {7, 7, 8}) {
    x.settxlinenum(n);
    lines.push_back(x.txlinenum);
  }
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 1}));
}

TEST_F(InvTxTest, MovementLogSkipsServiceOperators) {
  open();
  const std::string log = layer->temp.path() + "241231.csv";
  t->set_logging(log, 3);
  ASSERT_TRUE(move("A1", u'R', 1, 2, "240101120000"));
  ASSERT_TRUE(move("A2", u'R', 2, 2, "240101120000", "GSM"));
  ASSERT_TRUE(move("A3", u'R', 3, 2, "240101120000", "ELIS"));
  ASSERT_TRUE(move("A4", u'R', 4, 2, "240101120000"));
  EXPECT_FALSE(std::filesystem::exists(log));
  ASSERT_TRUE(move("A5", u'I', 5, -1, "240101120000"));
  EXPECT_EQ(readfile(log),
            "A1,R,1,2,240101120000,0.00,,1\r\nA4,R,4,2,240101120000,0.00,,1\r\n"
            "A5,I,5,-1,240101120000,0.00,,1\r\n");
  // An unwritable log keeps its lines.
  t->set_logging(layer->temp.path() + "no/such/folder/x.csv", 1);
  EXPECT_EQ(t->loglist->Count(), 0);
  ASSERT_TRUE(move("A6", u'R', 6, 1, "240101120000"));
  EXPECT_EQ(t->loglist->Count(), 1);
  EXPECT_FALSE(t->forceflushlog());
  EXPECT_EQ(t->loglist->Count(), 1);
}

}  // namespace
