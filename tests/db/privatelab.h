// A private MariaDB server of one test (tests/support/privateserver.h) holding one database for
// the lab's program, with the server's own account and a lab account that has only the lab's
// rights on that database, both kept across restarts; database objects reach it over its
// socket, as a lab configuration that names a socket does.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "db/mysqljardatabase.h"
#include "platform/sqlconnection.h"
#include "tests/db/dbtest.h"
#include "tests/support/privateserver.h"

namespace dbtest {

class PrivateLab {
 public:
  PrivateLab(const std::string& folder, std::string database)
      : database(std::move(database)), server_(folder, true) {}

  // Starts the server and makes the database and the lab account; false when the server did
  // not start (the failure is the test's then).
  [[nodiscard]] bool start() {
    server_.start();
    if (::testing::Test::HasFailure()) return false;
    platform::SqlConnection admin;
    admin.Connect(sqltest::asroot(server_.params()));
    admin.Execute("CREATE DATABASE " + database);
    makeaccount(admin, labuser, "localhost", labpassword, LabAccountRights, database);
    return true;
  }
  // Stops the server and starts it again: every session of it ends.
  void restart() {
    server_.stop();
    server_.start();
  }
  // The server's own account (lab false) or the lab account on the database, over the socket.
  platform::SqlConnectParams params(bool lab = false) const {
    platform::SqlConnectParams p = testsupport::socketparams(server_.values, database);
    if (lab) {
      p.User = labuser;
      p.Password = labpassword;
    }
    return p;
  }
  // A database object on the database, opened as the account (user and password).
  std::unique_ptr<tMysqlJardatabase> open(const std::string& user,
                                          const std::string& password) const {
    auto d = std::make_unique<tMysqlJardatabase>(database);
    d->configure(database, user, password, "localhost", 3306);
    StringList socket;
    socket.Add("socket=" + server_.values.at("socket"));
    d->addconnectionparams(socket);
    d->open();
    return d;
  }

  const std::string database;
  const std::string labuser = "labprivate";
  const std::string labpassword = "pwprivate";

 private:
  testsupport::PrivateServer server_;
};

}  // namespace dbtest
