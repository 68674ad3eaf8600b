// A private MariaDB server of one test, started and stopped with the project's scripts, so
// the other database tests keep theirs. Clients reach it through its Unix socket, whose path
// stays the same across restarts. The test program defines DRENMOR_SOURCE_DIR.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/sqlconnection.h"
#include "tests/support/statefile.h"

namespace testsupport {

class PrivateServer {
 public:
  // keeppassword: the account keeps its password from one start to the next (a password file
  // beside the data folder); otherwise every start gives it a fresh one.
  // serveroptions: startup options of the server a test needs (mariadbd's own spelling).
  explicit PrivateServer(const std::string& folder, bool keeppassword = false,
                         std::vector<std::string> serveroptions = {})
      : state_(folder + "state"), datadir_(folder + "d"),
        passwordfile_(keeppassword ? folder + "pw" : std::string()),
        serveroptions_(std::move(serveroptions)) {}
  ~PrivateServer() {
    if (running_) script("mariadb-stop.sh", {"--state", state_});
  }
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  // Starts the server (installing the data folder the first time) and reads its state file.
  void start() {
    std::vector<std::string> args = {"--state", state_, "--datadir", datadir_};
    if (!passwordfile_.empty()) {
      args.push_back("--password-file");
      args.push_back(passwordfile_);
    }
    for (const std::string& option : serveroptions_) {
      args.push_back("--server-option");
      args.push_back(option);
    }
    ASSERT_TRUE(script("mariadb-start.sh", args));
    running_ = true;
    values = readstatefile(state_);
    ASSERT_FALSE(values["socket"].empty()) << "no socket in " << state_;
  }
  void stop() {
    ASSERT_TRUE(script("mariadb-stop.sh", {"--state", state_}));
    running_ = false;
  }
  platform::SqlConnectParams params() const { return socketparams(values); }

  std::map<std::string, std::string> values;

 private:
  bool script(const std::string& name, std::vector<std::string> args) {
    const std::string path = std::string(DRENMOR_SOURCE_DIR) + "/scripts/" + name;
    args.insert(args.begin(), path);
    platform::ProcessHandle handle;
    std::string error;
    if (!platform::startprocess(path, args, "", handle, error)) {
      ADD_FAILURE() << name << ": " << error;
      return false;
    }
    int code = -1;
    if (!platform::waitforprocess(handle, 120000, code)) {
      platform::stopprocess(handle);
      ADD_FAILURE() << name << " did not finish";
      return false;
    }
    EXPECT_EQ(code, 0) << name;
    return code == 0;
  }

  std::string state_, datadir_, passwordfile_;
  std::vector<std::string> serveroptions_;
  bool running_ = false;
};

}  // namespace testsupport
