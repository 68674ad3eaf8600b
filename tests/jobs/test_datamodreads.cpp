// The lab data module's order reads by status, date, account and key, the follow-up readers of
// jobs, and the small reads. The clock stands at 1 January 2025, 12:00.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "platform/userprompt.h"
#include "tests/jobs/orderstoretest.h"

namespace {

using orderstoretest::OrderStoreTest;

// An inactive dataset gives the same empty list as a selection without rows, so callers that care
// check Active themselves. The walk leaves the cursor past the last row, and the sort lets
// expected numbers be written in ascending order whatever order the query used.
std::vector<long long> loaded(TQZRDataModule& dm) {
  std::vector<long long> out;
  if (!dm.cdsVantorra.Active()) return out;
  dm.cdsVantorra.First();
  while (!dm.cdsVantorra.Eof()) {
    out.push_back(std::stoll(dm.cdsVantorra.AsText("AutoJobnum")));
    dm.cdsVantorra.Next();
  }
  std::sort(out.begin(), out.end());
  return out;
}

class DataModReads : public OrderStoreTest {
 protected:
  // The rows differ in just what the reads select on. Dates are yymmddhhnn: row 5, entered in
  // December 2023, has the same account and status as row 1 but is over a year old at the fixed
  // clock, so ReadCurrentOrders leaves it out while ReadCurrentOrderstatus keeps it.
  void SetUp() override {
    OrderStoreTest::SetUp();
    addrow(1, "A1", "open", 5, "2412201000");
    addrow(2, "A1", "done today", 99, "2412201000", "2501011100");
    addrow(3, "B2", "done before", 99, "2412201000", "2412281100");
    addrow(4, "B2", "cancelled", 13, "2412201000", "", "", "2412301000");
    addrow(5, "A1", "old open", 5, "2312201000");
    addrow(6, "C3", "entered at new year", 20, "2501010900");
    addrow(7, "C3", "entered at new year too", 30, "2501011000", "", "T1");
  }
};

TEST_F(DataModReads, Selections) {
  StringList none, b2;
  b2.Add("B2");
  const StringList ids{upperfixedid("A1", "open"), upperfixedid("C3", "entered at new year")};
  // Each case names a read and the job numbers it must leave loaded. The day formats differ:
  // completed and cancelled reads take yymmdd ("250101"), the entered-on-a-day read takes ddmmyy
  // ("010125"). References match whole and without regard to case, so "Entered at new year" finds
  // row 6 and not row 7. In the job number list "x" is dropped, and Readfirstjobafter includes the
  // number it is given.
  struct Case {
    const char* name;
    std::function<void()> read;
    std::vector<long long> expected;
  } cases[] = {
      {"current", [&] { dm->ReadCurrentOrders(); }, {1, 6, 7}},
      {"past status 10", [&] { dm->ReadCurrentOrdersPastStatus(10); }, {6, 7}},
      {"status", [&] { dm->ReadCurrentOrderstatus(); }, {1, 5, 6, 7}},
      {"recent 2 days", [&] { dm->ReadRecentOrders(2); }, {1, 2, 4, 6, 7}},
      {"completed 7 days", [&] { dm->ReadCompletedOrders(true, "250101", 7, none, ""); }, {2, 3}},
      {"completed of B2", [&] { dm->ReadCompletedOrders(false, "250101", 7, b2, ""); }, {3}},
      {"completed filtered", [&] { dm->ReadCompletedOrders(true, "250101", 7, none, "`AccountNo` = 'A1'"); }, {2}},
      {"cancelled", [&] { dm->ReadCancelledOrders(true, "250101", 7, none); }, {4}},
      {"entered on a day", [&] { dm->ReadOrdersenteredonaday("010125", 10); }, {6, 7}},
      {"entered, limit 1", [&] { dm->ReadOrdersenteredonaday("010125", 1); }, {6}},
      {"references", [&] { dm->ReadReferences("c3", StringList{"Entered at new year"}); }, {6}},
      {"orders", [&] { dm->ReadOrders(ids); }, {1, 6}},
      {"no orders", [&] { dm->ReadOrders(none); }, {}},
      {"job numbers", [&] { dm->ReadJobnums(StringList{"2", "7", "x"}); }, {2, 7}},
      {"all", [&] { dm->ReadAlljobs(0); }, {1, 2, 3, 4, 5, 6, 7}},
      {"in a tray", [&] { dm->ReadCurrentOrdersinatray(8); }, {}},
      {"first after", [&] { dm->Readfirstjobafter("C3", 7); }, {7}},
      {"first after a day", [&] { dm->Readfirstjob("A1", std::string("2412")); }, {1, 2}},
  };
  for (const Case& c : cases) {
    c.read();
    // Two cases expect no rows, and loaded() also returns an empty list for a closed dataset, so
    // the open state is checked separately.
    EXPECT_TRUE(dm->cdsVantorra.Active()) << c.name;
    EXPECT_EQ(loaded(*dm), c.expected) << c.name << "\n" << dm->QZROrderds.currentsql();
  }
  // Moves the selection away from the start-up one, so that Reload has something to put back.
  dm->ReadOrdersenteredonaday("010125", 10);
  dm->Reload();
  EXPECT_EQ(dm->QZROrderds.currentsql(), dm->InitialCommandtext);
  // Values are only values.
  dm->ReadOrders(StringList{"x\" OR \"1\"=\"1"});
  EXPECT_EQ(loaded(*dm), std::vector<long long>{});
  EXPECT_TRUE(dm->ReadJobnum("6"));
  EXPECT_FALSE(dm->ReadJobnum("1 OR 1=1"));
}

TEST_F(DataModReads, NothingWhenNotConnected) {
  dm->ReadAlljobs(0);
  dm->Setdbconnected(false);
  // Clearing the flag alone is not enough, because a guarded read may try to reconnect; 99 tries
  // spend that budget. The reads must then leave the SQL text of ReadAlljobs in place.
  dm->dbconnecttries = 99;
  const std::string before = dm->QZROrderds.currentsql();
  dm->ReadCurrentOrders();
  dm->ReadRecentOrders(3);
  dm->ReadOrders(StringList{"x"});
  EXPECT_EQ(dm->QZROrderds.currentsql(), before);
}

TEST_F(DataModReads, SmallSearchLimit) {
  for (int i = 0; i < 3; ++i)
    conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId) VALUES (" + std::to_string(i + 1) + ", " +
                 q(upperfixedid(i < 2 ? "A1" : "B2", i == 0 ? "open" : i == 1 ? "done today" : "done before")) + ")");
  // Three orders are loaded, so the two limits lie on either side of the switch: 3 is not below 3,
  // but it is below 4.
  for (int limit : {3, 4}) {
    dm->SmallSearchlimit = limit;
    // Without this, the second round could find the first round's "Loaded orders3" line.
    o().loglist.Clear();
    dm->ReadJobnums(StringList{"1", "2", "3"});
    dm->Readjobsforloadedorders("u", false);
    EXPECT_EQ(dm->DBJobs->numberofrecords(), 3) << limit;
    // Below the limit the keys go inline and are logged; at it, they go as a list.
    EXPECT_EQ(logged("\"" + upperfixedid("A1", "open") + "\""), limit == 4) << limit;
    EXPECT_TRUE(logged("Loaded orders3"));
    EXPECT_EQ(o().lastloadedjobnumlist.Count(), 3);
  }
  dm->SmallSearchlimit = 200;
  StringList nums{"1", "3"};
  EXPECT_TRUE(dm->ReadOrdersandJobsByJobNumFromalist(nums, "u"));
  EXPECT_EQ(dm->DBJobs->numberofrecords(), 2);
}

TEST_F(DataModReads, SmallReads) {
  // Rows 1 and 2 get a supplier; the others stay without one, and no row stores the text "Not
  // Specified" that is expected below.
  conn.Execute("UPDATE orders SET SupplierCode = 'S1' WHERE AutoJobnum < 3");
  dm->ReadAlljobs(0);
  dm->findsuppliers();
  EXPECT_TRUE(dm->Suppliersfound);
  EXPECT_TRUE(dm->Suppliersused.IndexOf("S1") >= 0);
  EXPECT_TRUE(dm->Suppliersused.IndexOf("Not Specified") >= 0);
  EXPECT_EQ(loaded(*dm).size(), 7u);  // the selection is back
  std::int64_t from = 0, to = 0;
  // The days are ddmmyy, 20 December 2024 to 1 January 2025. Rows 1 to 4, 6 and 7 were entered
  // then, giving 1 and 7; row 5 falls inside the number range though its own date does not.
  EXPECT_EQ(dm->FindOrdernumberrange("201224", "010125", from, to), "");
  EXPECT_EQ(from, 1);
  EXPECT_EQ(to, 7);
  const platform::TDateTime t = dm->GetDBTime();
  EXPECT_GT(t, 40000);  // the server's clock, not the test's fixed one
}

}  // namespace

namespace {

TEST_F(DataModReads, RefusedChangeAsksTheUser) {
  platform::ScriptedPrompt prompt;
  platform::setuserprompt(&prompt);
  struct Case {
    bool answer;
    std::string value;
    int pending;
  } cases[] = {{false, "", 0}, {true, "Cancel", 0}};  // refused for good: cancelled either way
  for (const Case& c : cases) {
    prompt.calls.clear();
    if (c.answer) prompt.queue(true, c.value);
    dm->ReadAlljobs(0);
    ASSERT_TRUE(o().findrecord(upperfixedid("A1", "open")));
    o().readrecord();
    // Deleted over the test's own connection after the module has read the record, so the update
    // sent by flush finds no row to change.
    conn.Execute("DELETE FROM orders WHERE AutoJobnum = 1");
    o().orderrec.JobTray = "T9";
    o().updaterecord();
    (void)o().flush();
    ASSERT_GE(prompt.calls.size(), 1u) << c.value;
    EXPECT_NE(prompt.calls[0].text.find("Modify"), std::string::npos);
    EXPECT_EQ(dm->cdsVantorra.ChangeCount(), c.pending) << c.value;
    dm->cdsVantorra.CancelUpdates();
    // Puts the deleted row back under the same number and key, so the next round can find it
    // again.
    addrow(1, "A1", "open", 5, "2412201000");
  }
  // The prompt is a local of this test, so the global pointer must be cleared before it goes out
  // of scope.
  platform::setuserprompt(nullptr);
}

}  // namespace
