// The entry checks read the lab's values as the lab configuration sets them, at the time of
// the check.
#include <string>

#include "tests/order/checkfixture.h"

namespace {

using ordercheck::CheckTest;

class LabChecks : public CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    dir.write("files/Labconfig.data",
              "[DATA]\r\nNAME=North Lab\r\nMINHTALLOWANCE=1\r\n"
              "[DEFAULT]\r\nAXISROUNDING=5\r\nMAXPRISM=5\r\nRLSTD=1.40\r\nMINMONOPD=28\r\nMAXMONOPD=38\r\n");
    q->findlabdata();
    q->LoadLabDefaults();
  }
};

TEST_P(LabChecks, ChecksFollowTheLabConfiguration) {
  ASSERT_TRUE(q->Usersessiondata->LabDataread);
  tInputdefn& i = inp();
  i.rsph = "-1.00";
  i.rcyl = "-1.00";
  i.raxis = "92";
  i.inpcheckrx("R", "L", "Sph", "Cyl", "Axis", "Add", mess(), 0.25);
  EXPECT_EQ(i.rrxerrlab, "R Axis " + tr("Has to be in steps of") + " 5");

  i.rhprism = "6.00";
  i.inpcheckprism("R", "L", "H", "V", "Dec", true, true, true, true, mess());
  EXPECT_EQ(i.rprismerrlab, "R H " + tr("Above Maximum value") + " 5");

  // A 2.00 mm edge on a minus lens in a rimless frame: the lab's 1.40 rimless edge allows it.
  i.frametypecode = 3;
  i.shapesource = "2";
  i.redge = "2.0";
  EXPECT_EQ(i.Inpcheckspecins(false, "R", "L", "Centre", "Edge", "Base", mess(), false), "");

  // Mono PD limits and the height allowance.
  i.rhprism.clear();
  i.rpd = "27";
  i.frameb = "30";
  i.InpCheckPD("R", "L", "PD", "NearPD", "Ht", "HtDir", 0.5, mess());
  EXPECT_EQ(i.rpderrlab, "R PD " + tr("Below Minimum value") + " 28");
  i.rpd = "32";
  i.rminfittht = "16";
  i.rht = "15";
  i.rhtdircode = 3;
  i.InpCheckPD("R", "L", "PD", "NearPD", "Ht", "HtDir", 0.5, mess());
  EXPECT_EQ(i.rpderrlab, std::string("R ") + (GetParam() ? "Hoehe unter 16 mm" : "Height below minimum(16)"));
  EXPECT_EQ(i.Smallheightlab, "Click here to confirm height below recommended");
  i.rht = "15.5";
  i.InpCheckPD("R", "L", "PD", "NearPD", "Ht", "HtDir", 0.5, mess());
  EXPECT_EQ(i.Smallheightlab, "");
}

INSTANTIATE_TEST_SUITE_P(Languages, LabChecks, ::testing::Bool(), ordercheck::languagename);

}  // namespace
