// The heartbeat on Qt's offscreen platform, as the program's start-up installs it: two windows
// asked to close in turn, and a window that refuses, after which the timer stops. The ticks are
// called directly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>
#include <optional>

#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "services/ui/qthbtimer.h"
#include "tests/services/programruntime.h"

// This program's window system is the heartbeat's on Qt, given to the program's start-up.
vantorraruntimeoptions programruntime::programoptions() {
  vantorraruntimeoptions options;
  options.replace.push_back({"heartbeat timer", "services/ui/ (installqtheartbeat)", true, "", installqtheartbeat,
                             [] {
                               sethbtimerfactory(nullptr);
                               sethbwindowsystem(nullptr);
                             },
                             {}});
  return options;
}

namespace {

class Stubborn : public QWidget {
 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

void activate(QWidget& w) {
  w.show();
  w.activateWindow();
  for (int i = 0; i < 50 && QApplication::activeWindow() != &w; ++i) QApplication::processEvents();
}

class QtHeartbeat : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2024, 5, 10, 23, 0, 0)));
  }
  void TearDown() override { clock_.reset(); }
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  void pastclosetime() { clock_->set(platform::fixedlocalclock(platform::encodedatetime(2024, 5, 10, 23, 31, 0))); }
};

TEST_F(QtHeartbeat, ClosesTwoWindowsInTurn) {
  QWidget first, second;
  activate(first);
  activate(second);
  ASSERT_EQ(QApplication::activeWindow(), &second);
  tHBTimerObj hb;
  hb.turnonsec(0);
  hb.Setclosetime("23:30");
  EXPECT_TRUE(hb.HBTimer->enabled());
  EXPECT_EQ(hb.HBTimer->interval(), 60000);
  pastclosetime();
  hb.OnTimer();
  QApplication::processEvents();
  EXPECT_FALSE(second.isVisible());
  EXPECT_EQ(hb.HBTimer->interval(), 10000);
  activate(first);
  hb.OnTimer();
  QApplication::processEvents();
  EXPECT_FALSE(first.isVisible());
  EXPECT_TRUE(hb.HBTimer->enabled());
}

TEST_F(QtHeartbeat, AWindowThatRefusesStopsTheTimer) {
  Stubborn window;
  activate(window);
  tHBTimerObj hb;
  hb.turnonsec(0);
  hb.Setclosetime("23:30");
  pastclosetime();
  hb.OnTimer();
  QApplication::processEvents();
  EXPECT_TRUE(window.isVisible());
  hb.OnTimer();
  EXPECT_FALSE(hb.HBTimer->enabled());
}

}  // namespace
