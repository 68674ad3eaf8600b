// The monitor's tests run on the whole library's start-up, made once by the test main; the
// window system's providers are left to each test (a scripted prompt in place of the dialogs).
#include <gtest/gtest.h>

#include "base/providers.h"
#include "base/zycommon.h"
#include "tests/services/programruntime.h"

vantorraruntimeoptions programruntime::programoptions() { return {}; }

namespace {

TEST(Startup, TheProgramRunsOnTheWholeLibrary) {
  ASSERT_TRUE(programruntime::up());
  const vantorraproviders& p = providers();
  EXPECT_TRUE(p.orderlenses && p.jobslist && p.ediobj && p.stockengine && p.poobject && p.workday);
  EXPECT_TRUE(p.adv && p.voucher && p.returns && p.safety);
  EXPECT_TRUE(p.trackinghandoff);
  EXPECT_TRUE(zycommondata.ChaseObj && zycommondata.HeartTimer);
  const std::vector<std::string>& lines = programruntime::runtime().startuplines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3],
            "Start-up: user prompt not installed: messages go to standard error and questions are answered no");
}

}  // namespace
