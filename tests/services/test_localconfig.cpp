// Local settings and service tokens in a temporary local folder, with a fixed clock.
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

#include <stdexcept>
#include <string>

#include "base/zycommon.h"
#include "platform/datetime.h"
#include "platform/system.h"
#include "platform/scopedprovider.h"
#include "services/zylocalconfig.h"
#include "tests/services/programruntime.h"
#include "tests/support/tempdir.h"

namespace {

// Exercises the settings object and the token cache against real files, with the time held at noon
// so that expiry results are the same on any day. The fixture points the program's local folder at
// a temporary one through the command line, so stores built without a file name work under its
// Vantorra folder. Writes are checked through a second object or by reading the file, since the
// first object could answer from memory. The helper here returns the permission bits, or -1 if
// stat fails, which matches no real mode.
int filemode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

class LocalStores : public ::testing::Test {
 protected:
  // Runs before the test body builds a store, because the stores find their files through the
  // LOCALFOLDER argument set here.
  void SetUp() override {
    saved_ = platform::commandline();
    platform::setcommandline({"test_services", "LOCALFOLDER=" + temp.path()});
    // 1 June 2025, 12:00:00.
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2025, 6, 1, 12, 0, 0)));
  }
  // The command line and the clock belong to the whole process, so both are put back; otherwise
  // later tests would see this folder and a clock stopped at noon.
  void TearDown() override {
    clock_.reset();
    platform::setcommandline(saved_);
  }
  // Optional, so that the replacement can begin in SetUp and be ended by reset() in TearDown
  // instead of lasting as long as the fixture.
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  // Appends directly to the folder path, which therefore has to end in a separator.
  std::string local(const std::string& name) const { return temp.path() + "Vantorra/" + name; }

  testsupport::TempDir temp;

 private:
  std::vector<std::string> saved_;
};

TEST_F(LocalStores, SettingsReadAndWritten) {
  zylocalconfigdefn config;
  EXPECT_EQ(config.ini->FileName(), local("LocalSettings.data"));
  EXPECT_EQ(config.findid("Monitor", "Printer", "none"), "none");  // no file yet
  EXPECT_TRUE(config.readbool("Monitor", "Quiet", true));
  config.setid("Monitor", "Printer", "Lab 1");
  config.setbool("Monitor", "Quiet", false);
  config.setbool("Chase", "Auto", true);
  EXPECT_TRUE(config.lasterror.empty());
  EXPECT_EQ(filemode(local("LocalSettings.data")), 0600);

  // The first object is still alive here, so these values can only be found if each set call wrote
  // the file at once and did not wait for the object to be freed.
  zylocalconfigdefn again;
  EXPECT_EQ(again.findid("Monitor", "Printer", ""), "Lab 1");
  // The default is the opposite of the stored value, so falling back to it would show.
  EXPECT_FALSE(again.findbool("Monitor", "Quiet", true));
  EXPECT_TRUE(again.readbool("Chase", "Auto", false));
  EXPECT_EQ(again.findid("Nowhere", "Printer", "default"), "default");
  // A true flag is stored as the text 1.
  EXPECT_EQ(again.ini->ReadString("Chase", "Auto", ""), "1");
}

TEST_F(LocalStores, SettingsWriteFailures) {
  // A folder that does not exist: setid keeps the message, setbool raises.
  zylocalconfigdefn config(temp.path() + "missing/LocalSettings.data");
  config.setid("Monitor", "Printer", "Lab 1");
  EXPECT_FALSE(config.lasterror.empty());
  // The failed write leaves no value behind in memory either: the default comes back.
  EXPECT_EQ(config.findid("Monitor", "Printer", "none"), "none");
  EXPECT_THROW(config.setbool("Monitor", "Quiet", true), std::runtime_error);
}

TEST_F(LocalStores, TokenExpiries) {
  // An expiry has to be strictly later than the fixture's clock: 12:00:01 is in date, 12:00:00 is
  // not. Text that is no full, valid date and time counts as expired and does not raise.
  const struct {
    const char* expiry;
    bool indate;
  } cases[] = {
      {"2025-06-01 13:00:00", true},   // an hour ahead
      {"2025-06-01 12:00:01", true},   // a second ahead
      {"2025-06-01 12:00:00", false},  // now
      {"2025-06-01 11:59:00", false},  // a minute past
      {"2024-12-31 23:59:59", false},
      {"2099-01-01 00:00:00", true},
      {"", false},
      {"soon", false},
      {"2025-13-01 12:00:00", false},  // no such month
      {"2025-02-30 12:00:00", false},  // no such day
      {"2025-06-01 25:00:00", false},
      {"2025-06-01 13:00", false},     // seconds missing
      {"2025-06-01T13:00:00", true},   // only the digit positions count
  };
  for (const auto& c : cases) EXPECT_EQ(commontokensdefn::tokenindate(c.expiry), c.indate) << c.expiry;
}

TEST_F(LocalStores, ActiveTokens) {
  commontokensdefn tokens;
  EXPECT_EQ(tokens.commontokensfilename, local("commontokens.txt"));
  EXPECT_TRUE(tokens.updatetoken("labweb", "tok1", "ref1", "2025-06-01 13:00:00"));
  EXPECT_TRUE(tokens.updatetoken("courier", "tok2", "ref2", "2025-06-01 11:59:00"));
  // An empty expiry is accepted and stored, but the token never counts as active.
  EXPECT_TRUE(tokens.updatetoken("broken", "tok3", "ref3", ""));
  EXPECT_TRUE(tokens.tokenactive("labweb"));
  EXPECT_FALSE(tokens.tokenactive("courier"));
  EXPECT_FALSE(tokens.tokenactive("broken"));
  EXPECT_FALSE(tokens.tokenactive("missing"));

  // Start values that differ from the expected ones show which arguments each call overwrites.
  std::string token = "x", reftoken = "keep", expiry = "x";
  tokens.getactivetoken("labweb", token, reftoken, expiry);
  EXPECT_EQ(token, "tok1");
  EXPECT_EQ(reftoken, "ref1");
  EXPECT_EQ(expiry, "2025-06-01 13:00:00");
  tokens.getactivetoken("courier", token, reftoken, expiry);  // expired: the refresh token stays
  EXPECT_EQ(token, "");
  EXPECT_EQ(reftoken, "ref2");
  EXPECT_EQ(expiry, "");
  tokens.getactivetoken("broken", token, reftoken, expiry);
  EXPECT_EQ(token, "");
  EXPECT_EQ(reftoken, "ref3");
  // Set again because the call before left ref3 here. For an unknown source the token is cleared
  // but the refresh token is not touched, unlike for an expired source, whose own refresh token is
  // returned.
  reftoken = "keep";
  tokens.getactivetoken("missing", token, reftoken, expiry);
  EXPECT_EQ(token, "");
  EXPECT_EQ(reftoken, "keep");

  // Replacing a source keeps its place.
  EXPECT_TRUE(tokens.updatetoken("labweb", "tok9", "ref9", "2025-06-02 00:00:00"));
  // Each entry is source=token;refresh;expiry in order of first insertion, so labweb stays first
  // after its change, and an empty expiry leaves a trailing semicolon.
  EXPECT_EQ(tokens.datalist.Text(),
            "labweb=tok9;ref9;2025-06-02 00:00:00\r\ncourier=tok2;ref2;2025-06-01 11:59:00\r\n"
            "broken=tok3;ref3;\r\n");
}

TEST_F(LocalStores, TokensWrittenBackAtFreeWithMode0600) {
  {
    // The inner block matters: the file is written when the object is freed, so it can only be
    // read after the closing brace.
    commontokensdefn tokens;
    EXPECT_TRUE(tokens.updatetoken("labweb", "tok1", "ref1", "2025-06-01 13:00:00"));
    EXPECT_TRUE(tokens.updatetoken("courier", "tok2", "ref2", "2025-06-01 14:00:00"));
  }
  EXPECT_EQ(testsupport::TempDir::read(local("commontokens.txt")),
            "labweb=tok1;ref1;2025-06-01 13:00:00\r\ncourier=tok2;ref2;2025-06-01 14:00:00\r\n");
  EXPECT_EQ(filemode(local("commontokens.txt")), 0600);
  {
    commontokensdefn tokens;  // loaded again, one source changed
    EXPECT_TRUE(tokens.tokenactive("courier"));
    EXPECT_TRUE(tokens.updatetoken("courier", "tok3", "ref3", "2025-06-01 15:00:00"));
  }
  // The labweb line was not touched by the second object, yet it has to survive, as the whole list
  // is written again.
  EXPECT_EQ(testsupport::TempDir::read(local("commontokens.txt")),
            "labweb=tok1;ref1;2025-06-01 13:00:00\r\ncourier=tok3;ref3;2025-06-01 15:00:00\r\n");
  EXPECT_EQ(filemode(local("commontokens.txt")), 0600);
}

TEST_F(LocalStores, AnEmptyCacheLeavesTheFileAlone) {
  {
    commontokensdefn tokens;  // no file: nothing read, nothing written
  }
  EXPECT_FALSE(platform::fileexists(local("commontokens.txt")));
  temp.write("Vantorra/commontokens.txt", "");
  ::chmod(local("commontokens.txt").c_str(), 0640);
  {
    commontokensdefn tokens;
    EXPECT_EQ(tokens.datalist.Count(), 0);
  }
  EXPECT_EQ(testsupport::TempDir::read(local("commontokens.txt")), "");
  // The content would be empty either way; the mode tells the cases apart, because a rewrite
  // leaves 0600, as the test above shows.
  EXPECT_EQ(filemode(local("commontokens.txt")), 0640);
}

TEST_F(LocalStores, AFailedWriteIsReportedWithoutTheTokens) {
  temp.mkdir("Vantorra");
  const std::string name = temp.path() + "Vantorra/sub/commontokens.txt";  // folder missing
  commontokensdefn tokens(name);
  // Succeeds although the file cannot be written: the update changes the list in memory, and only
  // save() meets the missing folder.
  EXPECT_TRUE(tokens.updatetoken("labweb", "secret-token", "secret-refresh", "2025-06-01 13:00:00"));
  EXPECT_FALSE(tokens.save());
  EXPECT_NE(tokens.lasterror.find("commontokens.txt"), std::string::npos);
  EXPECT_EQ(tokens.lasterror.find("secret"), std::string::npos);  // no token in the message
  // An empty list is not written at free, so the destructor does not try the failing write a
  // second time.
  tokens.datalist.Clear();
}

TEST_F(LocalStores, StartUpMakesBothStoresAndShutDownWritesTheTokens) {
  programruntime::freshrecord record;  // made by the program's start-up under the test's folder
  ASSERT_TRUE(zycommondata.commontokens && zylocalconfig);
  EXPECT_EQ(zylocalconfig->ini->FileName(), local("LocalSettings.data"));
  EXPECT_TRUE(zycommondata.commontokens->updatetoken("labweb", "tok1", "ref1", "2025-06-01 13:00:00"));
  // Frees both stores, and freeing the token cache is what writes the file read below.
  shutdowncommon();
  EXPECT_FALSE(zycommondata.commontokens || zylocalconfig);
  EXPECT_EQ(testsupport::TempDir::read(local("commontokens.txt")),
            "labweb=tok1;ref1;2025-06-01 13:00:00\r\n");
}

}  // namespace
