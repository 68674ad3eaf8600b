// The sales job's print data in a purchase order's print file, read through the lab data
// module from the real server, leaving the order being entered as it was.
#include <gtest/gtest.h>

#include "base/qzrfiles.h"
#include "db/labconfigrec.h"
#include "inventory/purchasing/poprintfile.h"
#include "order/qzrdatadefn.h"
#include "tests/jobs/orderstoretest.h"

namespace {

// Stores one job, 5501, through the order store fixture and sets the lab as the only print source.
// The job's lines are then read by number, both directly and through MakePrintfile.
class POSalesJob : public orderstoretest::OrderStoreTest {
 protected:
  void SetUp() override {
    orderstoretest::OrderStoreTest::SetUp();
    poprintsources() = tpoprintsources{};
    poprintsources().lab = &lab;
    addrow(5501, "1001", "REF-9", 0, "250101120000");
  }
  void TearDown() override {
    poprintsources() = tpoprintsources{};
    orderstoretest::OrderStoreTest::TearDown();
  }
  tlabconfigrec lab;
};

TEST_F(POSalesJob, LinesOfTheJobWithoutTouchingTheOrderBeingEntered) {
  // Stands in for an order half typed in: reading another job must change neither its fields nor
  // the global pointer to it.
  tQZRDatadefn entering;
  entering.inp.cusno = "2002";
  entering.inp.jobreference = "BEING ENTERED";
  tQZRDatadefn* saved = globalqzrdata;
  globalqzrdata = &entering;

  StringList lines;
  posalesjoblines("5501", 30, lines);
  EXPECT_GE(lines.IndexOf("Jobnum=5501"), 0) << lines.Text();
  // The list still holds the lines of 5501, so an unknown job must empty it.
  posalesjoblines("5599", 30, lines);
  EXPECT_EQ(lines.Count(), 0);

  poheaderdefn h;
  h.ponum = "000000000077";
  h.posales = "5501";
  const std::string name = layer->temp.path() + "po.txt";
  ASSERT_TRUE(MakePrintfile(h, StringList{}, 30, name));
  StringList out;
  loadlist(out, name);
  EXPECT_GE(out.IndexOf("Jobnum=5501"), 0) << out.Text();
  // With no items there is one page, and no page marker from the job's data may slip in.
  EXPECT_EQ(out.IndexOf("<NEWPAGE>"), -1);

  EXPECT_EQ(entering.inp.cusno, "2002");
  EXPECT_EQ(entering.inp.jobreference, "BEING ENTERED");
  EXPECT_EQ(globalqzrdata, &entering);
  // The pointer must be put back before the local order goes out of scope.
  globalqzrdata = saved;
}

}  // namespace
