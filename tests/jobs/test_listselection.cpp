// The order list opens only with a statement that returns rows. A statement without rows given
// to any of the module's runners (RunSQLRequest, ExecSQLRequest either way, the list's
// ExecSQLstr) runs once and never becomes what the list opens with: whatever the program does
// next (enters an order, reads the server's time, looks up the suppliers, reruns the list, runs
// a script that puts the list back and then looks up the suppliers), the statement is not run
// again, the list is open or opens with a selection, and the list's last statement is that
// selection. A relative change (qty = qty + 1) shows a second run as plainly as a second row.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tests/jobs/orderstoretest.h"

namespace listselection {

class ListSelection : public orderstoretest::OrderStoreTest {
 protected:
  void SetUp() override {
    OrderStoreTest::SetUp();
    conn.Execute("CREATE TABLE daylog (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, note VARCHAR(20)) "
                 "ENGINE=InnoDB");
    conn.Execute("CREATE TABLE k (id INT NOT NULL PRIMARY KEY, qty INT NOT NULL) ENGINE=InnoDB");
  }

  // The rows of the day and an open list on every order, nothing held.
  void arrange() {
    conn.Execute("DELETE FROM daylog");
    conn.Execute("REPLACE INTO k VALUES (1, 10)");
    conn.Execute("DELETE FROM orders");
    setcounter("1000");
    addrow(1, "ACC", "OLD", 1, "250101120000");
    conn.Execute("UPDATE orders SET SupplierCode = 'SUP'");
    o().flushcount = 0;
    (void)dm->RunSQLRequest("select * from orders");
    ASSERT_TRUE(dm->RunSQLSuccess) << dm->sqlerrorlist.Text();
    ASSERT_TRUE(dm->cdsVantorra.Active());
    dm->Suppliersfound = false;
    dm->sqlerrorlist.Clear();
  }
  // The list's last statement is the one it stands on, and a selection.
  void expectselection() {
    const std::string last = dm->QZROrderds.Lastsql;
    EXPECT_EQ(last, dm->QZROrderds.currentsql());
    EXPECT_EQ(platform::asciiupper(last.substr(0, 7)), "SELECT ") << last;
  }
};

TEST_F(ListSelection, AStatementWithoutRowsRunsOnceWhateverComesNext) {
  const struct {
    const char* name;
    std::string text;
    std::function<std::string()> stored;  // what the server holds of it
    std::string once;                     // that, after one run
  } statements[] = {
      {"an insert", "INSERT INTO daylog (note) VALUES ('ran')",
       [this] { return one("SELECT COUNT(*) FROM daylog"); }, "1"},
      {"a relative update", "UPDATE k SET qty = qty + 1 WHERE id = 1",
       [this] { return one("SELECT qty FROM k WHERE id = 1"); }, "11"},
  };
  const struct {
    const char* name;
    std::function<void(const std::string&)> run;
  } runners[] = {
      {"RunSQLRequest", [this](const std::string& s) { (void)dm->RunSQLRequest(s); }},
      {"ExecSQLRequest, the list not put back",
       [this](const std::string& s) { (void)dm->ExecSQLRequest("SET @step = 1; " + s, false); }},
      {"ExecSQLRequest, the list put back",
       [this](const std::string& s) { (void)dm->ExecSQLRequest("SET @step = 1; " + s, true); }},
      {"the list's ExecSQLstr",
       [this](const std::string& s) {
         const std::string result = dm->QZROrderds.ExecSQLstr(dm->cdsVantorra, s);
         EXPECT_EQ(result.rfind("Error", 0), std::string::npos) << result;
       }},
  };
  const struct {
    const char* name;
    std::function<void()> run;
  } nexts[] = {
      {"an order entered",
       [this] {
         neworder("ACC", "NEW", 1);
         o().addrecord();
         EXPECT_TRUE(o().pp) << o().perrmess;
         EXPECT_EQ(o().perrmess.find("closed"), std::string::npos) << o().perrmess;
         EXPECT_EQ(count("orders", "OrderID = " + q(upperfixedid("ACC", "NEW"))), 1);
       }},
      {"GetDBTime", [this] { EXPECT_NO_THROW((void)dm->GetDBTime()); }},
      {"findsuppliers",
       [this] {
         dm->Suppliersfound = false;
         dm->findsuppliers();
         EXPECT_TRUE(dm->Suppliersfound);
         EXPECT_GE(dm->Suppliersused.IndexOf("SUP"), 0) << dm->Suppliersused.Text();
       }},
      {"RerunSQL", [this] { o().RerunSQL(); }},
      {"a script that puts the list back, then findsuppliers",
       [this] {
         (void)dm->ExecSQLRequest("SET @step = 2", true);
         dm->Suppliersfound = false;
         dm->findsuppliers();
         EXPECT_TRUE(dm->Suppliersfound);
         EXPECT_GE(dm->Suppliersused.IndexOf("SUP"), 0) << dm->Suppliersused.Text();
       }},
  };
  for (const auto& st : statements) {
    for (const auto& r : runners) {
      for (const auto& n : nexts) {
        SCOPED_TRACE(std::string(st.name) + " by " + r.name + ", then " + n.name);
        arrange();
        r.run(st.text);
        EXPECT_EQ(st.stored(), st.once) << dm->sqlerrorlist.Text();
        expectselection();
        n.run();
        // The list is open, or opens with its selection (which runs nothing else).
        if (!dm->cdsVantorra.Active()) {
          EXPECT_TRUE(dm->opencds()) << dm->QZROrderds.opencdserror;
        }
        EXPECT_TRUE(dm->cdsVantorra.Active());
        expectselection();
        EXPECT_EQ(st.stored(), st.once) << dm->sqlerrorlist.Text();
      }
    }
  }
}

}  // namespace listselection
