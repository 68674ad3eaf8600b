// The lab services' objects in the common record, and the tracking hand-off, as the program's
// start-up makes them.
#include <gtest/gtest.h>

#include "base/zycommon.h"
#include "services/chaseobj.h"
#include "services/commonservices.h"
#include "services/hbtimer.h"
#include "services/web/externalmess.h"
#include "tables/zylocation.h"
#include "tests/services/programruntime.h"

namespace {

TEST(CommonServices, TheRecordMakesAndFreesTheServiceObjects) {
  programruntime::freshrecord record;
  zycommondatadefn& c = zycommondata;
  ASSERT_TRUE(c.ChaseObj && c.Externalmess && c.HeartTimer);
  EXPECT_FALSE(c.ChaseObj->Launched);
  EXPECT_FALSE(c.Externalmess->configloaded);
  EXPECT_FALSE(c.HeartTimer->HBTimer->enabled());
  EXPECT_FALSE(c.HeldQueue) << "made by the code that needs it";
  c.HeldQueue = makeheld<HeldQueueobj>();
  EXPECT_NE(&trackinghandoff(), static_cast<tzytrackinghandoff*>(&trackingrecorder()));
  shutdowncommon();
  EXPECT_FALSE(c.ChaseObj || c.Externalmess || c.HeartTimer || c.HeldQueue);
}

}  // namespace
