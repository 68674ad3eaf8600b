// What the tests of the lab services on the real server share: the table layer's test
// database, its settings table, a working-day calendar of three weeks around the clock's
// start (Wednesday 1 January 2025, 12:00) whose weekends carry the next Monday's number, and
// the lab's data folder in the test's temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "base/qzrdates.h"
#include "base/zycommon.h"
#include "platform/datetime.h"
#include "tables/zysettings.h"
#include "tables/zyworkday.h"
#include "tests/db/dbtest.h"

namespace labservicestest {

class LabServicesTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    savedfiles_ = zyfilesfolder;
    zyfilesfolder = layer->temp.mkdir("files");
    settings = std::make_unique<tzysettings>();
    ASSERT_TRUE(settings->openprimary(dbname)) << globaljarerror->errormess;
  }
  void TearDown() override {
    calendar.reset();
    settings.reset();
    zyfilesfolder = savedfiles_;
    dbtest::DbTest::TearDown();
  }

  // Mon 30 Dec 2024 is working day 100; each working day adds one up to Mon 20 Jan 2025
  // (115); Saturday and Sunday carry the Monday's number.
  tzyworkingday& makecalendar() {
    calendar = std::make_unique<tzyworkingday>();
    if (!calendar->TableExists(*db, tzyworkingday::zytablename)) {
      EXPECT_TRUE(calendar->createworkingdaytable(*db));
    }
    EXPECT_TRUE(calendar->openprimary(dbname));
    int n = 100;
    const platform::TDateTime first = platform::encodedate(2024, 12, 30);
    for (int i = 0; i < 22; ++i) {
      const platform::TDateTime d = first + i;
      const int dow = platform::dayofweek(d);  // 1 Sunday .. 7 Saturday
      EXPECT_TRUE(calendar->setworkingday(datetoyymmdd(d), n));
      if (dow != 1 && dow != 7) ++n;
    }
    return *calendar;
  }

  void set(const std::string& id, const std::string& value) {
    ASSERT_TRUE(settings->setid(id, value)) << id;
  }

  std::unique_ptr<tzysettings> settings;
  std::unique_ptr<tzyworkingday> calendar;

 private:
  std::string savedfiles_;
};

}  // namespace labservicestest
