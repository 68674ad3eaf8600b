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
#include "tests/support/privateserver.h"
#include "tests/platform/sql/sqltestserver.h"

#include "tests/support/testhelpers.h"

namespace {

using testsupport::PrivateServer;

using testsupport::countlines;

TEST(DataModRestore, ThreeRoundsWhileTheServerIsDownOneWhenItIsBack) {
  dbtest::LayerControl layer;
  PrivateServer server(layer.temp.path(), true);
  server.start();
  ASSERT_FALSE(::testing::Test::HasFailure());
  {
    platform::SqlConnection admin;
    admin.Connect(server.params());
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
