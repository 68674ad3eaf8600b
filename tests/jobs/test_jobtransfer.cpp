// Job transfer blocks: written from the current records, read back into them, and imported
// into the database from a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "tests/jobs/orderstoretest.h"

namespace {

using orderstoretest::OrderStoreTest;

// The list total is quantity times unit price, while the nett figure is taken as it stands,
// without the quantity: 3 x 10.00 gives 30 with a nett of 18. In the two-entry case the sign of -2
// is dropped, so 2 x 4.50 + 3.00 = 12 and 8.00 + 3.00 = 11, and only the S entry's 2.25 reaches
// the cost.
TEST(JobTransferTotals, PriceEntries) {
  struct Case {
    std::string price;
    double list, nett, cost, post;
  } cases[] = {
      {"L1:Lens:3:10.00:x:18.00", 30, 18, 0, 0},
      {"L1:Postage:3:10.00:x:18.00", 30, 18, 0, 18},
      {"L1:Lens:-2:4.50:x:8.00:y:S:2.25|L2:Tint:1:3.00:x:3.00:y:P:1.00", 12, 11, 2.25, 3},
      {"junk|L1:Lens|:", 0, 0, 0, 0},            // fewer than two fields, or no numbers
      {"L1:Credit:2:5.00:x:-10.00", -10, -10, 0, 0},  // a credit turns the list total
      {"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const tjobtransfertotals t = jobtransfertotals(c.price);
    EXPECT_DOUBLE_EQ(t.list, c.list) << c.price;
    EXPECT_DOUBLE_EQ(t.nett, c.nett) << c.price;
    EXPECT_DOUBLE_EQ(t.cost, c.cost) << c.price;
    EXPECT_DOUBLE_EQ(t.post, c.post) << c.price;
  }
}

class JobTransfer : public OrderStoreTest {
 protected:
  // Sets the current order and job records in memory only; a test stores nothing until it imports
  // a block. The total is a parameter so that a test can pass one that needs rounding or one that
  // disagrees with the price line.
  void fill(long long job, const std::string& ref, double total) {
    tdborderrec& r = o().orderrec;
    o().cleardborder();
    r.AutoJobnum = job;
    r.Accountno = "ACC1";
    r.Reference = ref;
    r.OrderId = o().makeorderid();
    r.OrderStatus = 5;
    r.EnteredDate = "250101120000";
    r.ReceivedDate = "";
    r.JobTray = "T7";
    r.TargetDays = 3;
    r.Totallist = total;
    r.TotalNett = 20;
    r.Totalcost = 7.5;
    r.Suppliercode = "SUP";
    r.SupplierStatus = 2;
    r.FrameStatus = true;
    r.StockPicked = false;
    r.SupplierDelivery = "250105";
    r.Attributes = "AB";
    r.Version = "2";
    r.CompletedDate = "2501021000";
    r.LastActivity = "2501021100";
    r.Cancelleddate = "";
    tdbjobsrec& j = dm->DBJobs->jobsrec;
    j.clear();
    j.JobData = "SPH=1.00\r\nCYL=-0.50";
    j.TrackData = "A 250101";
    j.PriceData = "L1:Lens:3:10.00:x:18.00";
    j.CommentData = "";
    j.SFData = "sf";
  }
};

TEST_F(JobTransfer, BlockRoundTrip) {
  fill(41, "R1", 12.346);
  StringList list;
  dm->Addcurrentjobtojoblist(list);
  // A text of several lines is still one entry here, so a block is 32 entries whatever the texts
  // hold. The fixed positions used below rely on that.
  ASSERT_EQ(list.Count(), 32);
  EXPECT_EQ(list[0], "<NEWJOB>");
  EXPECT_EQ(list[1], "41");
  EXPECT_EQ(list[9], "SPH=1.00\r\nCYL=-0.50");
  // This marker ends the job text, whose number of lines varies once the list is saved to a file.
  EXPECT_EQ(list[10], "-)(-");
  // Totals are written with two decimals, so 12.346 becomes 12.35 and that is also what is read
  // back.
  EXPECT_EQ(list[18], "12.35");
  EXPECT_EQ(list[24], "TRUE");
  EXPECT_EQ(list[25], "FALSE");
  const std::string id = o().orderrec.OrderId;
  o().cleardborder();
  // With both records emptied, the values checked below can only have come from the block.
  dm->DBJobs->jobsrec.clear();
  dm->ReadImportfile(list);
  const tdborderrec& r = o().orderrec;
  EXPECT_EQ(r.AutoJobnum, 41);
  EXPECT_EQ(r.OrderId, id);
  EXPECT_EQ(r.Reference, "R1");
  EXPECT_EQ(r.OrderStatus, 5);
  EXPECT_EQ(r.JobTray, "T7");
  EXPECT_DOUBLE_EQ(r.Totallist, 12.35);
  EXPECT_DOUBLE_EQ(r.Totalcost, 7.5);
  EXPECT_TRUE(r.FrameStatus);
  EXPECT_FALSE(r.StockPicked);
  EXPECT_EQ(r.LastActivity, "2501021100");
  const tdbjobsrec& j = dm->DBJobs->jobsrec;
  // Each line of a text is read back with its own line end, so the last line gains one it did not
  // have.
  EXPECT_EQ(j.JobData, "SPH=1.00\r\nCYL=-0.50\r\n");
  EXPECT_EQ(j.TrackData, "A 250101\r\n");
  EXPECT_EQ(j.CommentData, "\r\n");  // an empty text is one empty line
  EXPECT_EQ(j.SFData, "sf");
  // The fixture never sets the job number on this record; 41 comes from the block.
  EXPECT_EQ(j.AutoJobnum, 41);
  // Two blocks: the records hold the second; a block with a bad number is skipped.
  fill(5000000000LL, "R2", 1);
  // This block is added after the one already in the list. Its number does not fit in 32 bits.
  dm->Addcurrentjobtojoblist(list);
  fill(43, "R3", 1);
  StringList bad;
  dm->Addcurrentjobtojoblist(bad);
  bad.Put(1, "4x3");
  list.AddStrings(bad);
  dm->ReadImportfile(list);
  // The bad block comes last, so R3 would show here if it had been read.
  EXPECT_EQ(o().orderrec.AutoJobnum, 5000000000LL);
  EXPECT_EQ(o().orderrec.Reference, "R2");
  EXPECT_NE(dm->sqlerrorlist.Text().find("job number not a number:4x3"), std::string::npos);
}

TEST_F(JobTransfer, ImportFile) {
  // 99 is not what the price line adds up to, which lets the import below show where its totals
  // come from.
  fill(41, "R1", 99);
  StringList list;
  dm->Addcurrentjobtojoblist(list);
  fill(42, "R2", 99);
  dm->Addcurrentjobtojoblist(list);
  list.Put(32 + 1, "");  // the second block's job number is missing: skipped
  const std::string file = layer->temp.path() + "transfer.txt";
  list.SaveToFile(file);
  dm->ReadfromImportfile(file, false);
  EXPECT_EQ(count("orders"), 1);
  // The totals are worked out from the price line (3 x 10.00 = 30, nett 18), not taken from the
  // block's 99, 20 and 7.5.
  EXPECT_EQ(one("SELECT CONCAT(AutoJobnum, '|', Reference, '|', JobTray, '|', TotalList, '|', TotalNett, '|', "
                "TotalCost, '|', TotalPost) FROM orders"),
            "41|R1|T7|30|18|0|0");
  EXPECT_EQ(one("SELECT CONCAT(AutoJobnum, '|', JobData, '|', SFData) FROM jobs"), "41|SPH=1.00\r\nCYL=-0.50\r\n|sf");
  // An existing order: unchanged without allowupdate, changed with it.
  list.Put(4, "R1 changed");
  // Entry 11 is the tracking text, right after the marker that ends the job text.
  list.Put(11, "A 250202");
  list.SaveToFile(file);
  dm->ReadfromImportfile(file, false);
  EXPECT_EQ(one("SELECT Reference FROM orders"), "R1");
  EXPECT_EQ(one("SELECT TrackData FROM jobs"), "A 250101\r\n");
  dm->ReadfromImportfile(file, true);
  // The update changes the existing row and adds no second one.
  EXPECT_EQ(count("orders"), 1);
  EXPECT_EQ(one("SELECT Reference FROM orders"), "R1 changed");
  EXPECT_EQ(one("SELECT TrackData FROM jobs"), "A 250202\r\n");
  // Only local files.
  dm->ReadfromImportfile("https://example.invalid/t.txt", true);
  EXPECT_NE(dm->sqlerrorlist.Text().find("only local files"), std::string::npos);
}

}  // namespace
