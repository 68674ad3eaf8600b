// The reconnection ladder against a server that stops and starts again. The server is a
// private one of this test, started and stopped with the project's scripts, so the other
// database tests keep theirs. The database object reaches it through its Unix socket, whose
// path stays the same across restarts.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "db/mysqljardatabase.h"
#include "db/mysqljartable.h"
#include "platform/process.h"
#include "platform/sqlhelpers.h"
#include "tests/db/dbtest.h"
#include "tests/support/privateserver.h"

namespace sql = platform::sql;

namespace {

using testsupport::PrivateServer;

TEST(ReconnectionLadder, StoppedServerFailsThenRecoversWithoutLosingWrites) {
  dbtest::LayerControl layer;
  PrivateServer server(layer.temp.path());
  server.start();
  ASSERT_FALSE(::testing::Test::HasFailure());
  const std::string password = server.values["password"];
  {
    platform::SqlConnection admin;
    admin.Connect(server.params());
    admin.Execute("CREATE DATABASE t_ladder");
    admin.Execute("CREATE TABLE t_ladder.k (id INT PRIMARY KEY, v VARCHAR(10))");
    admin.Execute("INSERT INTO t_ladder.k VALUES (1, \"a\")");
  }
  tMysqlJardatabase d("t_ladder");
  d.configure("t_ladder", server.values["user"], password, "localhost", 3306);
  StringList socket;
  socket.Add("socket=" + server.values["socket"]);
  d.addconnectionparams(socket);
  d.open();
  tmysqljartable reader, writer;
  ASSERT_TRUE(reader.open("t_ladder", "k", 0));
  ASSERT_TRUE(writer.open("t_ladder", "k", 0));
  writer.flushcount = 5;
  ASSERT_TRUE(writer.setupdatemode(false));
  writer.fieldvalues.Put(0, "2");
  writer.fieldvalues.Put(1, "waiting");
  ASSERT_TRUE(writer.writerecord());
  ASSERT_TRUE(writer.UpdatesPending());

  server.stop();
  const std::string s = "select * from k where id > 0";
  layer.mark();
  EXPECT_FALSE(reader.runsql(s));
  EXPECT_TRUE(layer.logged("k SQL Error"));
  EXPECT_TRUE(layer.logged("Retry2:SQL Error"));
  EXPECT_FALSE(layer.logged("Reconnected-3"));
  EXPECT_FALSE(layer.sleeps.empty());  // the ladder's pauses were asked for, not waited
  EXPECT_EQ(globaljarerror->errorcode, 17);
  // The queued write is kept while the server is away.
  EXPECT_FALSE(writer.runsql(s));
  EXPECT_TRUE(writer.UpdatesPending());
  EXPECT_EQ(globaljarerror->errorcode, 17);

  server.start();
  {
    // The restart gave the account a new password; the lab's server keeps its own.
    platform::SqlConnection admin;
    admin.Connect(server.params());
    admin.Execute("SET PASSWORD = PASSWORD(" + sql::str(admin, password) + ")");
  }
  globaljarerror->clearerror();
  layer.mark();
  EXPECT_TRUE(reader.runsql(s));
  // The session is made again before the statement goes: no failure to climb the ladder for.
  EXPECT_FALSE(layer.logged("k SQL Error"));
  EXPECT_TRUE(reader.TableOpen);
  EXPECT_EQ(reader.numberofrecords(), 1);
  EXPECT_TRUE(writer.runsql(s));
  EXPECT_FALSE(writer.UpdatesPending());
  EXPECT_EQ(writer.numberofrecords(), 2);
  {
    auto p = server.params();
    p.Password = password;
    platform::SqlConnection check;
    check.Connect(p);
    const auto r = check.Query("SELECT GROUP_CONCAT(CONCAT(id, v) ORDER BY id) FROM t_ladder.k");
    EXPECT_EQ(r.Text(0, 0), "1a,2waiting");
  }
  reader.close();
  writer.close();
  d.close();
  server.stop();
}

}  // namespace
