// The heartbeat on a manual timer and a fake window system, at fixed clock times; the held
// queue in a temporary data folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/qzrfolders.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "services/hbtimer.h"
#include "tests/support/tempdir.h"

namespace {

using platform::encodedatetime;

// Windows that close when asked, unless they refuse.
class FakeWindows : public IWindowSystem {
 public:
  std::vector<windowid> open;  // the last is active
  // These are asked like the others but stay open, and so stay active.
  std::vector<windowid> refusing;
  std::vector<windowid> requests;
  windowid activeWindow() override { return open.empty() ? 0 : open.back(); }
  void postClose(windowid w) override {
    // Recorded before the refusal is looked at, so tests can count requests to windows that stay.
    requests.push_back(w);
    for (windowid r : refusing)
      if (r == w) return;
    std::erase(open, w);
  }
};

// No real time passes: a test moves the clock with at() and then plays a tick by calling OnTimer()
// or firing the manual timer.
class Heartbeat : public ::testing::Test {
 protected:
  void SetUp() override {
    at(17, 0);
    sethbwindowsystem(&windows);
  }
  // Takes the pointer out before the windows member it points to is destroyed.
  void TearDown() override { sethbwindowsystem(nullptr); }
  void at(int h, int n, int s = 0) { clock_.set(platform::fixedlocalclock(encodedatetime(2024, 5, 10, h, n, s))); }
  // The test's clock, moved by at(); the one before comes back when the test ends.
  platform::scopedprovider<platform::ClockFunction> clock_{platform::clockslot(), nullptr};
  FakeWindows windows;
};

TEST_F(Heartbeat, StartValuesAndSwitching) {
  tHBTimerObj hb;
  EXPECT_FALSE(hb.HBTimer->enabled());
  EXPECT_EQ(hb.HBTimer->interval(), 3600000);
  EXPECT_FALSE(hb.HBActive);
  // A new object's close time is one day after the clock, here 17:00 on the 11th, so it does not
  // fall due by itself in these tests.
  EXPECT_DOUBLE_EQ(hb.HBClosetime, encodedatetime(2024, 5, 11, 17, 0, 0));
  EXPECT_EQ(hb.HBMaxInactive, 999999);
  hb.turnon(5);
  // turnon() takes minutes and the limit is held in seconds: 5 * 60 = 300. The timer interval is
  // in milliseconds, so it now ticks once a minute.
  EXPECT_EQ(hb.HBMaxInactive, 300);
  EXPECT_EQ(hb.HBTimer->interval(), 60000);
  EXPECT_TRUE(hb.HBTimer->enabled() && hb.HBActive);
  hb.turnoff();
  EXPECT_FALSE(hb.HBTimer->enabled() || hb.HBActive);
}

TEST_F(Heartbeat, Setclosetime) {
  struct Case {
    int h, n;
    const char* text;
    platform::TDateTime expected;  // 0: unchanged
  };
  // A time still to come is meant for today, one already past for tomorrow: 18:30 set at 19:00
  // gives the 11th. Text of the wrong length, out of range or without digits leaves the close time
  // alone.
  const Case cases[] = {
      {17, 0, "18:30", encodedatetime(2024, 5, 10, 18, 30, 0)},
      {17, 0, "1830", encodedatetime(2024, 5, 10, 18, 30, 0)},
      {19, 0, "18:30", encodedatetime(2024, 5, 11, 18, 30, 0)},
      {17, 0, "183", 0},
      {17, 0, "18:300", 0},
      {17, 0, "25:00", 0},
      {17, 0, "ab:cd", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    at(c.h, c.n);
    // Made after the clock is set, because its starting close time is taken from the clock.
    tHBTimerObj hb;
    const platform::TDateTime before = hb.HBClosetime;
    hb.Setclosetime(c.text);
    EXPECT_DOUBLE_EQ(hb.HBClosetime, c.expected == 0 ? before : c.expected);
  }
}

TEST_F(Heartbeat, ClosesByInactivityWindowAfterWindow) {
  windows.open = {1, 2};
  tHBTimerObj hb;
  hb.turnonsec(120);
  at(17, 2, 0);
  hb.OnTimer();
  EXPECT_TRUE(windows.requests.empty()) << "two minutes are not more than 120 seconds";
  at(17, 2, 1);
  // 121 seconds is over the limit. Firing the timer, instead of calling OnTimer(), also proves
  // that the two are connected. The cast needs the timer to be a tManualTimer, as it is here.
  static_cast<tManualTimer&>(*hb.HBTimer).fire();
  EXPECT_EQ(windows.requests, (std::vector<windowid>{2}));
  EXPECT_TRUE(hb.Closedownwanted);
  // Once closing has begun the ticks come every 10 seconds, and each one asks the window that is
  // active by then.
  EXPECT_EQ(hb.HBTimer->interval(), 10000);
  hb.OnTimer();  // window 1 is active now
  hb.OnTimer();  // none left
  EXPECT_EQ(windows.requests, (std::vector<windowid>{2, 1}));
  EXPECT_TRUE(windows.open.empty());
}

TEST_F(Heartbeat, AWindowThatStaysGetsOneRequestThenTheTimerStops) {
  windows.open = {5};
  windows.refusing = {5};
  tHBTimerObj hb;
  hb.turnonsec(0);  // no inactivity check: only the close time counts
  at(23, 0);
  hb.OnTimer();
  EXPECT_TRUE(windows.requests.empty());
  // Needed because the starting close time is not until the next day.
  hb.Setclosetime("23:30");
  at(23, 31);
  hb.OnTimer();
  EXPECT_TRUE(hb.HBTimer->enabled());
  // Window 5 is still the active one. It is not asked a second time; the timer stops instead, so a
  // window that refuses is not pestered.
  hb.OnTimer();
  EXPECT_EQ(windows.requests, (std::vector<windowid>{5}));
  EXPECT_FALSE(hb.HBTimer->enabled());
}

TEST_F(Heartbeat, TheTimerGoesWithTheObject) {
  tManualTimer* timer = nullptr;
  int made = 0;
  sethbtimerfactory([&] {
    ++made;
    auto t = std::make_unique<tManualTimer>();
    // The raw pointer is noted before ownership passes to the heartbeat object, for the comparison
    // below. It must not be used after hb.reset().
    timer = t.get();
    return t;
  });
  auto hb = std::make_unique<tHBTimerObj>();
  // Taken out at once, since the lambda refers to local variables of this test.
  sethbtimerfactory(nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(hb->HBTimer.get(), timer);
  hb->turnon(1);
  hb.reset();  // the timer is destroyed with it: nothing can call the freed object
}

class HeldQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data folder is a global, so the old value is kept and put back for the tests that
    // follow.
    saved = datafoldercache;
    datafoldercache = home.path();
    session.Usersessiondata->LabCountryCode = "GB";
  }
  void TearDown() override { datafoldercache = saved; }
  testsupport::TempDir home;
  std::string saved;
  tQZRDatadefn session;
  HeldQueueobj queue;
};

TEST_F(HeldQueue, AppendsForOtherCountriesOnly) {
  EXPECT_TRUE(queue.AddtoHeldQueue(session, "IE", "ACC1", 1001));
  EXPECT_TRUE(queue.AddtoHeldQueue(session, "IE", "ACC1", 1002));
  // The session's own country and an empty country write no file but still return true: the result
  // means that nothing failed, not that a line was added.
  EXPECT_TRUE(queue.AddtoHeldQueue(session, "GB", "ACC1", 1003));
  EXPECT_TRUE(queue.AddtoHeldQueue(session, "", "ACC1", 1004));
  EXPECT_EQ(testsupport::TempDir::read(home / "Completed_Queue/IE_ACC1.txt"), "1001\r\n1002\r\n");
  EXPECT_FALSE(std::filesystem::exists(home / "Completed_Queue/GB_ACC1.txt"));
  EXPECT_FALSE(std::filesystem::exists(home / "Completed_Queue/_ACC1.txt"));
}

TEST_F(HeldQueue, HostileNamesStayInTheFolder) {
  // Dots and slashes are dropped from both parts before the file name is built, so "../IE" and
  // "../../x/y" give IE_xy.txt.
  EXPECT_TRUE(queue.AddtoHeldQueue(session, "../IE", "../../x/y", 7));
  EXPECT_EQ(testsupport::TempDir::read(home / "Completed_Queue/IE_xy.txt"), "7\r\n");
  // Here nothing is left of either name, and the call fails.
  EXPECT_FALSE(queue.AddtoHeldQueue(session, "..", "/..", 8));
  EXPECT_EQ(safename("a/b\\c.d e-1"), "abcde1");
}

}  // namespace
