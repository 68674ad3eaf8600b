/*
 * Checks which safety allowance findsafetyallowance picks from the lens record and the lab, and
 * that calcmessage returns its text unchanged without a translation.
 */
#include <gtest/gtest.h>

#include "calc/calcmessages.h"
#include "calc/safetyallowance.h"
#include "catalogue/techdetail.h"
#include "order/qzrdatadefn.h"
#include "order/rangechecks.h"

TEST(SafetyAllowance, FromRecordAndLab) {
  tQZRDatadefn q;
  lens_techdefn t;
  struct C {
    std::string glaze;
    int lab;
    bool squeeze;
    int expected;
  };
  // In hundredths: "2.00" gives 200 over the lab's 150, "0.40" and "3.50" fall back to 50, and
  // squeezing gives 10.
  for (const C& c : {C{"0.40", 0, false, 50}, C{"", 0, false, 50}, C{"3.50", 0, false, 50}, C{"", 150, false, 150},
                     C{"2.00", 150, false, 200}, C{"2.00", 150, true, 10}}) {
    t.d.inGlazeAllow = c.glaze;
    q.Usersessiondata->LabSafetyAllowance = c.lab;
    EXPECT_EQ(findsafetyallowance(q, t, c.squeeze), c.expected) << c.glaze << " " << c.lab;
  }
}

TEST(CalcMessage, TextUntilTranslationIsSetUp) {
  EXPECT_EQ(calcmessage("Diameter"), "Diameter");
  ASSERT_TRUE(rangecheckhooks().calcmessage);
  EXPECT_EQ(rangecheckhooks().calcmessage("Power"), "Power");
}
