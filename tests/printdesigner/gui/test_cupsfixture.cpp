// The CUPS fixture's scripts take their state file from DRENMOR_CUPS_STATE, so that two test
// runs of one build folder, each with its own, start and stop a scheduler each.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/support/capture.h"
#include "tests/support/statefile.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::capture;

std::string script(const std::string& name) {
  return std::string(DRENMOR_SOURCE_DIR) + "/scripts/" + name;
}

// Runs a fixture script as the fixture does, with DRENMOR_CUPS_STATE set to the state file.
void run(const std::string& name, const std::string& state, const std::string& fallback,
         const std::string& queue = {}) {
  std::vector<std::string> args = {"env", "DRENMOR_CUPS_STATE=" + state, script(name),
                                   "--default-state", fallback};
  if (!queue.empty()) {
    args.push_back("--queue");
    args.push_back(queue);
  }
  (void)capture(args);
}

bool answers(const std::map<std::string, std::string>& state) {
  const std::string out = capture({"env", "CUPS_SERVER=" + state.at("socket"), "lpstat", "-r"});
  return out.find("scheduler is running") != std::string::npos;
}

TEST(CupsFixture, TwoRunsOfOneBuildKeepTheirSchedulers) {
  testsupport::TempDir tmp;
  const std::string fallback = tmp / "build/cups-test.state";
  const std::string first = tmp / "run1/cups.state", second = tmp / "run2/cups.state";
  run("cups-start.sh", first, fallback, "Run_One");
  run("cups-start.sh", second, fallback, "Run_Two");
  const auto one = testsupport::readstatefile(first);
  const auto two = testsupport::readstatefile(second);
  ASSERT_EQ(one.count("socket"), 1u) << "no state in " << first;
  ASSERT_EQ(two.count("socket"), 1u) << "no state in " << second;
  EXPECT_FALSE(std::filesystem::exists(fallback));
  EXPECT_NE(one.at("socket"), two.at("socket"));
  EXPECT_TRUE(answers(one));
  EXPECT_TRUE(answers(two));

  // The first run ends: its scheduler goes, the second run's stays.
  run("cups-stop.sh", first, fallback);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_NE(::kill(std::stoi(one.at("pid")), 0), 0) << "the first scheduler still runs";
  EXPECT_TRUE(answers(two));
  run("cups-stop.sh", second, fallback);
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_FALSE(std::filesystem::exists(two.at("dir")));
}

}  // namespace
