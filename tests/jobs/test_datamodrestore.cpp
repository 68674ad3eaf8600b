// The lab data module brings its connection back after the server went away: three rounds
// while the server is down, one round once it is back. The server is a private one of this
// test, started and stopped with the project's scripts, so the other database tests keep theirs.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/qzrcipher.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "platform/process.h"
#include "platform/sqlconnection.h"
#include "tests/db/dbtest.h"
#include "tests/platform/sql/sqltestserver.h"

namespace {

class PrivateServer {
 public:
  explicit PrivateServer(const std::string& folder)
      : state_(folder + "state"), datadir_(folder + "d"), passwordfile_(folder + "pw") {}
  ~PrivateServer() {
    if (running_) script("mariadb-stop.sh", {"--state", state_});
  }
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  // The account keeps its password from one start to the next (the password file).
  void start() {
    ASSERT_TRUE(script("mariadb-start.sh",
                       {"--state", state_, "--datadir", datadir_, "--password-file", passwordfile_}));
    running_ = true;
    values.clear();
    std::ifstream in(state_);
    std::string line;
    while (std::getline(in, line)) {
      const auto eq = line.find('=');
      if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    ASSERT_FALSE(values["socket"].empty()) << "no socket in " << state_;
  }
  void stop() {
    ASSERT_TRUE(script("mariadb-stop.sh", {"--state", state_}));
    running_ = false;
  }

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
  bool running_ = false;
};

int countlines(const StringList& list, const std::string& part) {
  int n = 0;
  for (const std::string& l : list)
    if (l.find(part) != std::string::npos) ++n;
  return n;
}

TEST(DataModRestore, ThreeRoundsWhileTheServerIsDownOneWhenItIsBack) {
  dbtest::LayerControl layer;
  PrivateServer server(layer.temp.path());
  server.start();
  ASSERT_FALSE(::testing::Test::HasFailure());
  {
    platform::SqlConnection admin;
    platform::SqlConnectParams p;
    p.Host = "localhost";
    p.UnixSocket = server.values["socket"];
    p.User = server.values["user"];
    p.Password = server.values["password"];
    admin.Connect(p);
    admin.Execute("CREATE DATABASE t_restore");
    admin.SelectDatabase("t_restore");
    sqltest::runscript(admin, sqltest::labtablesfile());
  }
  const std::string files = layer.temp.mkdir("labfiles");
  layer.temp.write("labfiles/Labconfig.data",
                   "[DATABASE]\r\nDATABASENAME=t_restore\r\nHOSTNAME=localhost\r\nUSERNAME=" + server.values["user"] +
                       "\r\nUSERPASSWORD=" + scramblesetting(server.values["password"]) +
                       "\r\n[Connection]\r\nsocket=" + server.values["socket"] + "\r\n");
  auto dm = std::make_unique<TQZRDataModule>();
  QZRDataModule = dm.get();
  StringList log;
  dm->initialisesql(files, "", &log);
  ASSERT_TRUE(dm->fDBConnected) << dm->sqlerrorlist.Text();

  server.stop();
  EXPECT_TRUE(dm->DropConnection());
  layer.sleeps.clear();
  dm->sqlerrorlist.Clear();
  EXPECT_FALSE(dm->RestoreConnection());
  EXPECT_EQ(countlines(dm->sqlerrorlist, "Restore"), 3) << dm->sqlerrorlist.Text();
  EXPECT_EQ(countlines(dm->sqlerrorlist, "Restore try3"), 1);
  EXPECT_EQ(layer.sleeps.size(), 2u);
  EXPECT_FALSE(dm->sqlinitialised);

  server.start();
  dm->sqlerrorlist.Clear();
  EXPECT_TRUE(dm->RestoreConnection()) << dm->sqlerrorlist.Text();
  EXPECT_EQ(countlines(dm->sqlerrorlist, "Restore"), 1);
  EXPECT_TRUE(dm->DBOrder);
  dm.reset();
}

}  // namespace
