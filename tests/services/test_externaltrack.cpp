// External job-status tracking against a fake order-status service on loopback, at fixed
// clock times, with its files in a temporary lab folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/qzrfolders.h"
#include "base/zycommon.h"
#include "platform/datetime.h"
#include "platform/system.h"
#include "platform/scopedprovider.h"
#include "services/web/externaltrack.h"
#include "tests/services/orderstatusservice.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::OrderStatusService;
using testsupport::TempDir;

// The job numbers of the requests, in order.
std::vector<std::string> references(const OrderStatusService& service) {
  std::vector<std::string> jobs;
  for (const auto& r : service.requests()) {
    // The job number is taken as the first value in the body with this type attribute, up to the
    // next "<". Each request must hold the marker for the cut to be right.
    const std::string open = "xsi:type=\"s0:decimal\">";
    const auto start = r.body.find(open) + open.size();
    jobs.push_back(r.body.substr(start, r.body.find('<', start) - start));
  }
  return jobs;
}

// A plain vector can be compared with an expected list and is printed by gtest when it differs.
std::vector<std::string> lines(const StringList& list) {
  std::vector<std::string> out;
  for (const std::string& line : list) out.push_back(line);
  return out;
}

// The tracking code keeps its queue, retry list and settings outside any object, so they would
// leak from test to test. resettracking() clears them at both ends, and tests also call it midway
// to play the start of a new run with only the files left.
class Tracking : public ::testing::Test {
 protected:
  void SetUp() override {
    resettracking();
    at(14, 30, 0);
    zyfilesfolder = home.path();
    platform::setcommandline({"test_services", "LOCALFOLDER=" + home.path()});
    local = home.mkdir("Vantorra");
    // The name becomes the front of the left-over file's name, drenmorLastexternaltrack.txt, which
    // leftover() writes.
    settrackingprogramname("drenmor");
    // The hook answers false each time, so whatever depends on chance goes the same way in every
    // run and the request order can be compared exactly.
    settrackingchance([](int) { return false; });
  }
  void TearDown() override {
    resettracking();
    settrackingprogramname("");
    settrackingchance(nullptr);
    zyfilesfolder.clear();
    platform::setcommandline(savedargs_);
  }
  // Moves only the time of day; the date stays 10 May 2024. Retry delays are tested by calling
  // this between updates, without waiting.
  void at(int h, int n, int s) {
    clock_.set(platform::fixedlocalclock(platform::encodedatetime(2024, 5, 10, h, n, s)));
  }
  // The test's clock, moved by at(); the one before comes back when the test ends.
  platform::scopedprovider<platform::ClockFunction> clock_{platform::clockslot(), nullptr};
  void settings(const std::string& body) { home.write("tracking.data", "[Tracking]\r\n" + body); }
  void servicemode() { settings("WS=" + service.url() + "\r\nMode=1\r\n"); }
  // A line is job|status|user, while trackjobstatus() takes status, user, job: trackjobstatus(45,
  // "cy", 13) becomes 13|45|cy.
  void leftover(const std::string& text) { home.write("Vantorra/drenmorLastexternaltrack.txt", text); }
  std::string log() { return TempDir::read(home / "logs/10externaltrack.log"); }
  // Queued answers are used up one per request, in order. Once they are gone the service answers
  // with success again.
  void failnext(int n) {
    for (int i = 0; i < n; ++i) service.queue(500, OrderStatusService::fault("Busy", "try later"));
  }

  TempDir home;
  std::string local;
  // Initialised while the fixture is built, so it holds the real arguments before SetUp() replaces
  // them.
  std::vector<std::string> savedargs_ = platform::commandline();
  OrderStatusService service;
};

TEST_F(Tracking, LeftOverLinesGoFirst) {
  servicemode();
  leftover("11|40|ann\r\n12|41|bob\r\n");
  loadtrackingsettings();  // as a location table does when it opens
  EXPECT_NE(log(), "");
  trackjobstatus(45, "cy", 13);
  // The new update for job 13 waits behind the two lines read from the file, so the service gets
  // the updates in the order they arose.
  EXPECT_EQ(references(service), (std::vector<std::string>{"11", "12", "13"}));
  EXPECT_FALSE(std::filesystem::exists(local + "drenmorLastexternaltrack.txt"));
  EXPECT_EQ(trackingqueue().Count(), 0);
  EXPECT_TRUE(trackingsettingsloaded);
  const auto requests = service.requests();
  EXPECT_NE(requests[2].body.find(">13</ns0:iP_Store>"), std::string::npos);
  EXPECT_NE(requests[2].body.find(">cy</ns2:ip_User>"), std::string::npos);
  EXPECT_NE(requests[2].body.find(">45</ns3:iP_Status>"), std::string::npos);
  const std::string text = log();
  EXPECT_EQ(text.rfind("\r\n", 0), 0u) << "a run starts with an empty line";
  EXPECT_NE(text.find("\r\n1\r\n"), std::string::npos) << "then the mode";
  EXPECT_NE(text.find(" 13 45 cy OK\r\n"), std::string::npos) << text;
}

TEST_F(Tracking, LeftOverLinesSurviveAStopBeforeTheyAreDelivered) {
  servicemode();
  leftover("11|40|ann\r\n12|41|bob\r\n");
  // One failure for each line of the pass: the two from the file and the new one.
  failnext(3);  // the service is down for this pass
  trackjobstatus(45, "cy", 13);
  EXPECT_EQ(references(service), (std::vector<std::string>{"11", "12", "13"}));
  // The run stops here without finishtracking (a crash, a power cut): the file still holds
  // every line that did not go.
  const std::string file = local + "drenmorLastexternaltrack.txt";
  ASSERT_TRUE(std::filesystem::exists(file));
  // The file is brought up to date during the pass, not only by finishtracking(), so it already
  // includes job 13 here.
  EXPECT_EQ(TempDir::read(file), "11|40|ann\r\n12|41|bob\r\n13|45|cy\r\n");

  // Empties the lists in memory, which leaves the file as the only place the three lines can come
  // from.
  resettracking();  // the next run delivers them
  trackjobstatus(46, "dee", 14);
  EXPECT_EQ(references(service), (std::vector<std::string>{"11", "12", "13", "11", "12", "13", "14"}));
  EXPECT_FALSE(std::filesystem::exists(file)) << "all delivered";

  // Modes that do not deliver keep the lines too: the file stays as it was read.
  resettracking();
  leftover("21|40|ann\r\n");
  settings("Mode=3\r\nFolder=" + home.path() + "\r\n");
  trackjobstatus(5, "ann", 123);
  EXPECT_EQ(TempDir::read(file), "21|40|ann\r\n");
}

TEST_F(Tracking, ARefusedUpdateIsRetried) {
  servicemode();
  // The HTTP status is 200 but the answer itself says no. That counts as a failure, so the line
  // goes to the retry list just as after a fault.
  service.queue(200, OrderStatusService::response(false, "R1", "No such job"));
  trackjobstatus(40, "ann", 1234);
  EXPECT_NE(log().find(" 1234 40 ann Not worked\r\nNo such job\r\nR1\r\n"), std::string::npos) << log();
  EXPECT_EQ(lines(trackingretrylist()), (std::vector<std::string>{"1234|40|ann"}));
}

TEST_F(Tracking, FourFailuresSkipAThirdOfTheQueue) {
  servicemode();
  leftover("1|1|u\r\n2|1|u\r\n3|1|u\r\n4|1|u\r\n5|1|u\r\n6|1|u\r\n7|1|u\r\n8|1|u\r\n9|1|u\r\n");
  // More failures than the pass can use, so that each request it makes fails.
  failnext(10);
  trackjobstatus(1, "u", 10);
  // Jobs 1 to 4 fail, 5 to 8 are passed over, and 9 and 10 are still tried. The six that were
  // tried move to the retry list and the four passed over stay in the queue, so no line is lost.
  EXPECT_EQ(references(service), (std::vector<std::string>{"1", "2", "3", "4", "9", "10"}));
  EXPECT_EQ(lines(trackingqueue()), (std::vector<std::string>{"5|1|u", "6|1|u", "7|1|u", "8|1|u"}));
  EXPECT_EQ(trackingretrylist().Count(), 6);
  EXPECT_NE(log().find("Error\r\nBusy: try later\r\n"), std::string::npos);
}

TEST_F(Tracking, RetriedAfterAMinuteOnceSomethingWentThrough) {
  servicemode();
  failnext(1);
  trackjobstatus(40, "ann", 1);
  // 59 seconds after the failure of job 1, so the success of job 3 does not yet bring a retry.
  at(14, 30, 59);
  trackjobstatus(40, "ann", 3);  // delivered, but the failure is not a minute old yet
  EXPECT_EQ(trackingretrylist().Count(), 1);
  // Now 61 seconds have passed. Job 2 goes first, and its success is followed by the second try
  // for job 1.
  at(14, 31, 1);
  trackjobstatus(40, "ann", 2);
  EXPECT_EQ(references(service), (std::vector<std::string>{"1", "3", "2", "1"}));
  EXPECT_EQ(trackingretrylist().Count(), 0);
  EXPECT_EQ(trackingqueue().Count(), 0);

  // A line that fails again in the second pass stays on the retry list, timed afresh.
  failnext(1);
  trackjobstatus(40, "ann", 4);
  at(14, 32, 30);
  // The success is queued explicitly so that the failure after it falls on the retry of job 4 and
  // not on job 5. It is 89 seconds since job 4 failed, so a retry is due.
  service.queue(200, OrderStatusService::response(true));
  failnext(1);
  trackjobstatus(40, "ann", 5);
  EXPECT_EQ(lines(trackingretrylist()), (std::vector<std::string>{"4|40|ann"}));
  // Two minutes after job 4 first failed but only 30 seconds after its second failure. It is not
  // sent again, which shows that the wait restarts with each failure.
  at(14, 33, 0);
  trackjobstatus(40, "ann", 6);
  EXPECT_EQ(references(service),
            (std::vector<std::string>{"1", "3", "2", "1", "4", "5", "4", "6"}));
  EXPECT_EQ(lines(trackingretrylist()), (std::vector<std::string>{"4|40|ann"}));
}

TEST_F(Tracking, ALineWithoutAJobNumberIsDropped) {
  servicemode();
  leftover("ABC|40|ann\r\n");
  trackjobstatus(41, "ann", 5);
  EXPECT_EQ(references(service), (std::vector<std::string>{"5"}));
  EXPECT_EQ(trackingqueue().Count(), 0);
  EXPECT_NE(log().find("Dropped a line without a job number: ABC|40|ann"), std::string::npos);
}

TEST_F(Tracking, NoServiceAddressKeepsTheLines) {
  settings("Mode=1\r\n");
  trackjobstatus(40, "ann", 5);
  // Without an address nothing is tried, so the line waits in the queue and not on the retry list.
  EXPECT_EQ(lines(trackingqueue()), (std::vector<std::string>{"5|40|ann"}));
  EXPECT_NE(log().find("no service address"), std::string::npos);
}

TEST_F(Tracking, StatusFilesAndCsv) {
  struct Case {
    std::string settings;
    std::string file;  // below the lab folder; empty: none written
    std::string text;
  };
  // The file name takes 1430 from the clock, and the text takes 240510143000 as year, month, day,
  // hour, minute, second. Status 5 is written as 1005 in mode 2 and as 5 in mode 3. Without a
  // folder, mode 2 writes nothing and mode 3 falls back to the lab folder. vcaext replaces the
  // whole extension, dot included.
  const Case cases[] = {
      {"Mode=2\r\nFolder=" + home.path() + "x\r\n", "x/Ext_1430.vcatrk", "123;1005;240510143000;ann\r\n"},
      {"Mode=2\r\nFolder=" + home.path() + "x\r\nvcaext=.trk\r\n", "x/Ext_1430.trk", "123;1005;240510143000;ann\r\n"},
      {"Mode=2\r\n", "", ""},
      {"Mode=3\r\nFolder=" + home.path() + "x\r\n", "x/Statustoprocess.csv", "123,5,240510143000\r\n"},
      {"Mode=3\r\n", "Statustoprocess.csv", "123,5,240510143000\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // Settings are kept once loaded, so each case needs a reset before its own file counts. The
    // removals below keep one case's output from passing for the next one's.
    resettracking();
    std::filesystem::remove_all(home / "x");
    std::filesystem::remove(home / "Statustoprocess.csv");
    home.mkdir("x");
    settings(c.settings);
    trackjobstatus(5, "ann", 123);
    EXPECT_EQ(trackingqueue().Count(), 0) << "modes 2 and 3 keep no lines";
    if (!c.file.empty()) EXPECT_EQ(TempDir::read(home / c.file), c.text);
    else EXPECT_TRUE(std::filesystem::is_empty(home / "x"));
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(Tracking, WhatIsLeftAtShutDownGoesInTheNextRun) {
  servicemode();
  failnext(2);
  settings("WS=" + service.url() + "\r\nMode=1\r\n");
  trackjobstatus(40, "ann", 7);
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xB6
  // escape.
  trackjobstatus(41, "b\xC3\xB6" "b", 8);
  ASSERT_TRUE(finishtracking());
  EXPECT_EQ(TempDir::read(local + "drenmorLastexternaltrack.txt"), "7|40|ann\r\n8|41|b\xC3\xB6" "b\r\n");

  resettracking();  // the next run
  trackjobstatus(42, "cy", 9);
  EXPECT_EQ(references(service), (std::vector<std::string>{"7", "8", "7", "8", "9"}));
  // Index 3 is the second try for job 8, whose user name has by then been written to the file and
  // read back. Its UTF-8 bytes must be unchanged.
  EXPECT_NE(service.requests()[3].body.find(">b\xC3\xB6" "b</ns2:ip_User>"), std::string::npos) << service.requests()[3].body;
  EXPECT_FALSE(std::filesystem::exists(local + "drenmorLastexternaltrack.txt"));
  // Finishing with nothing waiting must not leave an empty file behind.
  ASSERT_TRUE(finishtracking());
  EXPECT_FALSE(std::filesystem::exists(local + "drenmorLastexternaltrack.txt")) << "nothing left";
}

}  // namespace
