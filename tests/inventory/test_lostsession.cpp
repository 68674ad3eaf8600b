// A workstation that met one lost session books stock again without a restart. After issues on
// two codes, the session is lost (tests/db/sessionloss.h: killed or cut inside a transaction of
// the caller's, the network down during a movement in autocommit, the server restarted); an
// issue meeting the loss, and a read of a purchase order, fail with their reason (never "No
// stock row", and no header row is made for a code that exists), and the stock tables are said
// not usable while the caller's lost transaction stands or the server cannot be reached. Once
// the caller ended the lost transaction (its ROLLBACK answers ok), or the server answers again,
// the stock tables are usable and what follows works: movements in autocommit, a transaction
// of the caller's with an issue and a receipt ending in COMMIT, a purchase order and a movement
// in one transaction. Every later movement is stored with its number, each level is its first
// level and the sum of its stored movements, the purchase orders are stored, and nothing of the
// lost transaction is. On a full account and on an account with only SELECT, INSERT, UPDATE,
// DELETE and EXECUTE.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/qzrcipher.h"
#include "tests/db/dbtest.h"
#include "tests/db/sessionloss.h"
#include "tests/inventory/inventorytest.h"

namespace {

using inventorytest::RelayedStockTest;

class LostSessionStockTest : public RelayedStockTest {
 protected:
  void SetUp() override {
    RelayedStockTest::SetUp();
    conn.Execute("CREATE TABLE callers (tag VARCHAR(20))");
    // The server's administrator, who may end the sessions of any account.
    platform::SqlConnectParams p = sqltest::serverparams();
    p.User = "root";
    p.Password.clear();
    admin.Connect(p);
  }
  // The engine and the purchase orders opened again over the relay on an account.
  void openas(const std::string& user, const std::string& password) {
    if (po) po->ClosePO();
    po.reset();
    closezydataapp();
    writeconfig(layer->datafolder,
                labconfig({{"MYSQLPORT", std::to_string(proxy->Port())},
                           {"USERNAME", user},
                           {"USERPASSWORD", scramblesetting(password)}}));
    (void)engine();
    (void)openpo();
  }
  tInvenObj& stock() { return *dynamic_cast<tInvenObj*>(app->invenobj.get()); }
  platform::SqlConnection& mine() { return *app->dbobj->connection; }
  // What the stored movements of a code add to its first level.
  int moved(const std::string& code) {
    return std::stoi(one("SELECT COALESCE(SUM(CASE TxType WHEN 'R' THEN Quantity WHEN 'I' THEN "
                         "-Quantity ELSE 0 END), 0) FROM inv_tx WHERE Code LIKE " +
                         platform::sql::likeprefix(conn, code)));
  }

  platform::SqlConnection admin;
};

// What follows the loss.
enum class Then { autocommit, transaction, orderandmovement };

TEST_F(LostSessionStockTest, StockIsBookedAgainAfterALostSession) {
  const std::pair<Then, const char*> follows[] = {
      {Then::autocommit, "movements and an order in autocommit"},
      {Then::transaction, "an issue and a receipt in a transaction ending in COMMIT"},
      {Then::orderandmovement, "an order and a movement in one transaction"},
  };
  dbtest::TestAccount lab(dbname, dbtest::LabAccountRights);
  auto s = sqltest::serverstate();
  // The data application object makes its own purchase-order object, as the program does.
  struct makerback {
    zypoobjectmaker saved = poobjectmaker();
    ~makerback() { setpoobjectmaker(saved); }
  } restoremaker;
  installpurchaseorders();
  int index = 0;
  for (const bool restricted : {false, true}) {
    SCOPED_TRACE(restricted ? "an account with only the lab's rights" : "a full account");
    // The full account goes first: it makes the stock and purchase-order tables.
    if (restricted)
      openas(lab.name, lab.password);
    else
      openas(s["user"], s["password"]);
    tInvenObj& e = stock();
    tPOObj& p = *po;
    for (const dbtest::sessionloss& loss : dbtest::sessionlosses()) {
      for (const auto& [then, thenname] : follows) {
        SCOPED_TRACE(std::string(loss.name) + ", then " + thenname);
        ++index;
        const std::string tag = "LS" + std::to_string(index);
        auto codeof = [&](char letter) {
          return std::string("L-") + letter + (index < 10 ? "0" : "") + std::to_string(index) +
                 "65+01.25+00.75";
        };
        const std::string a = codeof('A'), b = codeof('B'), c = codeof('C');
        std::map<std::string, int> expect = {{a, 10}, {b, 10}, {c, 10}};
        for (const auto& [k, first] : expect) addrow(k, first);
        std::vector<std::int64_t> numbers;
        // A movement that must be stored with its number.
        auto stored = [&](char type, const std::string& k, int qty, const std::string& ref) {
          std::int64_t n = 0;
          const bool written = type == 'I' ? e.Setstockissue(n, k, qty, ref, "SUP", "")
                                           : e.Setstockreceipt(n, k, qty, ref, "SUP");
          EXPECT_TRUE(written) << ref << ": " << e.Txerrlog->Text();
          EXPECT_GT(n, 0) << ref;
          if (!written || n <= 0) return;
          numbers.push_back(n);
          expect[k] += type == 'I' ? -qty : qty;
        };
        // A movement that meets the loss: refused with its reason, nothing made.
        auto refused = [&](const std::string& k, const std::string& ref, const std::string& why) {
          e.Txerrlog->Clear();
          std::int64_t n = 0;
          EXPECT_FALSE(e.Setstockissue(n, k, 1, ref, "SUP", ""));
          EXPECT_EQ(n, 0);
          const std::string log = e.Txerrlog->Text();
          EXPECT_NE(log.find(ref), std::string::npos) << log;
          EXPECT_NE(log.find(why), std::string::npos) << log;
          EXPECT_EQ(log.find("No stock row"), std::string::npos) << log;
          EXPECT_EQ(log.find(" NEW "), std::string::npos) << log;
        };
        const int ponum = 9000 + index;

        stored('I', a, 1, tag + "-0");
        stored('I', b, 1, tag + "-0");
        if (loss.callers) {
          mine().Execute("START TRANSACTION");
          mine().Execute("INSERT INTO callers VALUES (" + q(tag) + ")");
        }
        dbtest::makeloss(loss, *proxy, admin, mine().ThreadId(), dbname, conn.ThreadId());
        refused(a, tag + "-lost",
                loss.callers ? "The transaction was lost with its session" : "SQL Error");
        EXPECT_FALSE(p.ReadHeaderPONum(ponum));
        EXPECT_FALSE(app->CheckInventoryOpen("ann"));
        EXPECT_FALSE(app->CheckPOOpen("ann"));
        if (loss.callers) mine().Execute("ROLLBACK");
        if (loss.away) {
          refused(b, tag + "-away", "SQL Error");
          EXPECT_FALSE(app->CheckInventoryOpen("ann"));
          EXPECT_FALSE(app->CheckPOOpen("ann"));
          proxy->Up();
        }
        ASSERT_TRUE(app->CheckInventoryOpen("ann")) << app->Openlog.Text();
        ASSERT_TRUE(app->CheckPOOpen("ann")) << app->Openlog.Text();

        e.Txerrlog->Clear();
        switch (then) {
          case Then::autocommit:
            stored('I', a, 2, tag + "-1");
            stored('R', b, 3, tag + "-2");
            stored('I', c, 1, tag + "-3");
            EXPECT_TRUE(p.AddPOHeader(ponum, tag, nullptr, "", 'M')) << globaljarerror->errormess;
            break;
          case Then::transaction:
            mine().Execute("START TRANSACTION");
            stored('I', a, 2, tag + "-1");
            stored('R', b, 3, tag + "-2");
            mine().Execute("COMMIT");
            break;
          case Then::orderandmovement:
            mine().Execute("START TRANSACTION");
            EXPECT_TRUE(p.AddPOHeader(ponum, tag, nullptr, "", 'M')) << globaljarerror->errormess;
            stored('I', a, 2, tag + "-1");
            mine().Execute("COMMIT");
            break;
        }
        EXPECT_EQ(e.Txerrlog->Count(), 0) << e.Txerrlog->Text();
        for (const std::int64_t n : numbers)
          EXPECT_EQ(count("inv_tx", "TxNum = " + std::to_string(n) + " AND Reference LIKE " +
                                        q(tag + "-%")),
                    1)
              << n;
        for (const auto& [k, expected] : expect) {
          EXPECT_EQ(level(k), expected) << k;
          EXPECT_EQ(10 + moved(k), expected) << k;
        }
        EXPECT_EQ(count("inv_tx", "Reference IN (" + q(tag + "-lost") + ", " +
                                      q(tag + "-away") + ")"),
                  0);
        EXPECT_EQ(count("callers", "tag = " + q(tag)), 0);
        EXPECT_EQ(count("po_header", "POSupplier = " + q(tag)),
                  then == Then::transaction ? 0 : 1);
      }
    }
  }
  // Every movement has a number of its own.
  EXPECT_EQ(one("SELECT COUNT(DISTINCT TxNum) = COUNT(*) FROM inv_tx"), "1");
  closezydataapp();
}

}  // namespace
