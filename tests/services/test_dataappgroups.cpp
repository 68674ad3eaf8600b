// The data application object with the lab services' hooks installed: the working-day
// calculator made with the database (its targets read from the settings) and freed with it,
// and the business-object groups opened, checked and closed.
#include <gtest/gtest.h>

#include "services/zyReturndata.h"
#include "services/zyadvobj.h"
#include "services/zyvoucher.h"
#include "services/zyworkdayobj.h"
#include "tests/tables/apptablestest.h"

namespace {

// The groups' makers come from the program's start-up.
class DataAppGroups : public apptablestest::AppTablesTest {};

TEST_F(DataAppGroups, WorkingDayCalculatorWithTheDatabase) {
  conn.Execute("INSERT INTO settings (IDField, Setting) VALUES (\"TARGETLENSSTK\", \"0.75\")");
  openapp();
  ASSERT_NE(app->workdayobj.get(), nullptr);
  EXPECT_EQ(app->workdayobj->calendar, getworkingdayobj());
  EXPECT_EQ(app->workdayobj->lensstk, 75);
  EXPECT_EQ(app->workdayobj->lensrxstd, 100);  // the default
  closezydataapp();
  EXPECT_FALSE(zydataappassigned());
}

TEST_F(DataAppGroups, GroupsOpenCheckAndClose) {
  openapp();
  EXPECT_TRUE(app->CheckAdvopen("ann"));
  EXPECT_TRUE(app->CheckVoucheropen("ann"));
  EXPECT_TRUE(app->CheckReturnOpen("ann"));
  tAdvObj* adv = app->Advobj.get();
  app->OpenAdvtables("ann");  // open already: the same object and tables
  EXPECT_EQ(app->Advobj.get(), adv);
  EXPECT_EQ(app->Advobj->Advuser, "ann");
  EXPECT_EQ(app->Vouchobj->Voucheruser, "ann");
  EXPECT_EQ(app->Returndataobj->OperatorID, "ann");
  app->CloseAdvtables();
  EXPECT_EQ(getadvnameobj(), nullptr);
  EXPECT_TRUE(app->CheckAdvopen("bob"));  // new table objects
  EXPECT_NE(getadvnameobj(), nullptr);
  EXPECT_EQ(app->Advobj->Advuser, "bob");
  closezydataapp();  // every group closes with the database
  EXPECT_FALSE(zydataappassigned());
}

}  // namespace
