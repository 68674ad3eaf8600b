// A new order entered whatever the order list holds: the list's selection (RunSQLRequest, as an
// order list screen shows its columns) counts as the orders' own rows only when it holds every
// column of the orders table; anything narrower (some columns, however many, another table, a
// join) is a lookup, and the order goes in through the orders' own selection. Either way every
// column the program gave the order is stored, once, or the order is answered not stored; the
// lookup is given back on the row the program stood on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/qzrorder.h"
#include "tests/jobs/orderstoretest.h"

namespace neworderlist {

using orderstoretest::OrderStoreTest;

class NewOrderList : public OrderStoreTest {
 protected:
  // The columns of the orders table as the server lists them, joined for a SELECT.
  std::string columns(const std::string& leaveout = "") {
    const platform::SqlResult r = conn.Query(
        "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
        "AND TABLE_NAME = 'orders' ORDER BY ORDINAL_POSITION");
    std::string out;
    for (int i = 0; i < r.RowCount(); ++i) {
      if (r.Text(i, 0) == leaveout) continue;
      out += (out.empty() ? "" : ", ") + std::string("`") + r.Text(i, 0) + "`";
    }
    return out;
  }
  void fresh() {
    dm.reset();
    for (const char* t : {"orders", "customer"}) conn.Execute(std::string("DELETE FROM ") + t);
    setcounter("1000");
    addrow(1, "ACC", "OLDA", 1, "250101120000", "", "a");
    addrow(2, "ACC", "OLDB", 1, "250101120001", "", "b");
    addrow(3, "ACC", "OLDC", 1, "250101120002", "", "c");
    conn.Execute("INSERT INTO customer (Account, Name) VALUES ('ACC', 'First'), ('BCC', 'Second'), "
                 "('CCC', 'Third')");
    conn.Execute("CREATE TABLE IF NOT EXISTS ordcopy LIKE orders");
    conn.Execute("DELETE FROM ordcopy");
    conn.Execute("INSERT INTO ordcopy SELECT * FROM orders");
    openmodule();
  }
  // The order the program enters, with job data, tracking text, a tray, target days and a
  // supplier.
  void enter(const std::string& ref) {
    neworder("ACC", ref, 1);
    o().orderrec.Job_Data = "R SPH -2.25 CYL -0.50";
    o().orderrec.Track_Data = "tracked " + ref;
    o().orderrec.JobTray = "T9";
    o().orderrec.TargetDays = 5;
    o().orderrec.Suppliercode = "SUP1";
    o().orderrec.AutoJobnum = 0;
  }
  // The order stored once with every column the program gave it.
  std::string whatisstored(const std::string& ref) {
    const std::string id = upperfixedid("ACC", ref);
    if (count("orders", "OrderID = " + q(id)) != 1)
      return std::to_string(count("orders", "OrderID = " + q(id))) + " rows";
    return one("SELECT CONCAT_WS('|', IFNULL(JobData, 'NULL'), IFNULL(TrackData, 'NULL'), "
               "IFNULL(JobTray, 'NULL'), IFNULL(TargetDays, 'NULL'), IFNULL(Suppliercode, 'NULL')) "
               "FROM orders WHERE OrderID = " + q(id));
  }
};

TEST_F(NewOrderList, EveryColumnTheProgramGaveANewOrderIsStoredWhateverTheListHolds) {
  const std::string acc = " FROM orders WHERE AccountNo = 'ACC'";
  const struct Selection {
    const char* name;
    std::string sql;
    bool whole = false;  // the orders' own rows: the new order goes among them
  } selections[] = {
      {"the list's own select *", "select * from orders where AccountNo = 'ACC'", true},
      {"every column named", "SELECT " + columns() + acc, true},
      {"every column but one", "SELECT " + columns("TargetDays") + acc},
      {"the six key columns",
       "select AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, EnteredDate" + acc},
      {"the six and three more",
       "select AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, EnteredDate, "
       "ReceivedDate, JobTray, TargetDays" + acc},
      {"two columns", "select AccountNo, OrderID" + acc},
      {"a customer row", "select * from customer"},
      {"another table of the same shape", "select * from ordcopy"},
      {"a join", "select o.*, c.Name from orders o join customer c on c.Account = o.AccountNo "
                 "where o.AccountNo = 'ACC'"},
  };
  int n = 0;
  for (const Selection& sel : selections) {
    for (const int flushcount : {0, 2, 10}) {
      for (const bool inunit : {false, true}) {
        SCOPED_TRACE(std::string(sel.name) + ", flushcount " + std::to_string(flushcount) +
                     (inunit ? ", inside the program's unit" : ", outside a unit"));
        fresh();
        o().flushcount = flushcount;
        dm->RunSQLRequest(sel.sql);
        ASSERT_TRUE(dm->RunSQLSuccess) << dm->sqlerrorlist.Text();
        platform::SqlDataSet& list = dm->cdsVantorra;
        // The program stands on the third row of its list.
        list.SetRecNo(3);
        ASSERT_EQ(list.RecNo(), 3);
        const std::string stoodon = list.AsText(0) + "|" + list.AsText(1);
        if (inunit) db->connectioninuse()->Execute("START TRANSACTION");
        const std::string ref = "NEW" + std::to_string(n++);
        enter(ref);
        o().addrecord();
        EXPECT_TRUE(o().pp) << o().perrmess;
        if (inunit) db->connectioninuse()->Execute("COMMIT");
        EXPECT_TRUE(o().forceflush()) << o().perrmess;
        EXPECT_EQ(whatisstored(ref), "R SPH -2.25 CYL -0.50|tracked " + ref + "|T9|5|SUP1");
        EXPECT_EQ(count("orders"), 4);
        EXPECT_EQ(count("ordcopy"), 3) << "a row went into another table";
        // The program's selection is the list's again, on the row it stood on (a list of the
        // orders' own rows takes the new order among them).
        EXPECT_EQ(dm->QZROrderds.Lastsql, sel.sql);
        if (!sel.whole) {
          EXPECT_EQ(list.AsText(0) + "|" + list.AsText(1), stoodon);
        }
      }
    }
  }
}

// A new order that is not stored leaves the record as the program entered it, without the job
// number of the order stored before it.
TEST_F(NewOrderList, ANewOrderNotStoredTakesNoJobNumberOfAnother) {
  for (const char* sel : {"select * from orders", "select AccountNo, OrderID from orders"}) {
    SCOPED_TRACE(sel);
    fresh();
    dm->RunSQLRequest(sel);
    enter("FIRST");
    o().addrecord();
    ASSERT_TRUE(o().pp) << o().perrmess;
    ASSERT_GT(o().orderrec.AutoJobnum, 0);
    // The next order, entered over the record as a program does (its job number is the one
    // stored before), is refused (a reference past its column's width).
    dm->RunSQLRequest(sel);
    neworder("ACC", std::string(200, 'X'), 1);
    o().addrecord();
    EXPECT_FALSE(o().pp);
    EXPECT_EQ(o().orderrec.AutoJobnum, 0);
    EXPECT_EQ(count("orders"), 4);
  }
}

}  // namespace neworderlist
