// The test server of the "mariadb" fixture: where it is, and a database of its own for each
// test. The state file is the one the fixture's start script wrote (or the file named by
// DRENMOR_MARIADB_STATE). A missing server fails the test; it never skips.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqlhelpers.h"
#include "tests/support/statefile.h"

namespace sqltest {

inline std::map<std::string, std::string> serverstate() {
  const char* env = std::getenv("DRENMOR_MARIADB_STATE");
  const std::string path = env && *env ? env : DRENMOR_MARIADB_STATE;
  if (!std::ifstream(path)) throw std::runtime_error("no MariaDB test server: state file " + path + " is missing");
  return testsupport::readstatefile(path);
}

// Over the server's socket, or over TCP to the loopback host and its port.
inline platform::SqlConnectParams serverparams(bool tcp = false) {
  auto s = serverstate();
  platform::SqlConnectParams p;
  if (tcp) {
    p.Host = platform::SqlLoopbackHost;
    p.Port = static_cast<unsigned>(std::stoul(s["port"]));
  } else {
    p.Host = "localhost";
    p.UnixSocket = s["socket"];
  }
  p.User = s["user"];
  p.Password = s["password"];
  return p;
}

// The server's administrator on the socket of p: the system's root user, whom a server started
// by the project's scripts knows by its socket.
inline platform::SqlConnectParams asroot(platform::SqlConnectParams p) {
  p.User = "root";
  p.Password.clear();
  return p;
}

inline std::string randomname() {
  std::random_device rd;
  std::ostringstream out;
  out << "t_" << std::hex << rd() << rd();
  return out.str();
}

// Runs a file of statements, each ending with ";" at the end of a line; "--" lines are
// comments.
inline void runscript(platform::SqlConnection& c, const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string line, statement;
  while (std::getline(in, line)) {
    if (line.rfind("--", 0) == 0) continue;
    statement += line + "\n";
    auto end = line.find_last_not_of(" \t\r");
    if (end != std::string::npos && line[end] == ';') {
      c.Execute(statement);
      statement.clear();
    }
  }
}

// The rows a query gives on c as "a|b|c" lines (NULL as "~").
inline std::vector<std::string> rowlines(platform::SqlConnection& c, const std::string& query) {
  const auto r = c.Query(query);
  std::vector<std::string> out;
  for (int i = 0; i < r.RowCount(); ++i) {
    std::string line;
    for (int f = 0; f < r.FieldCount(); ++f)
      line += (f ? "|" : "") + (r.IsNull(i, f) ? std::string("~") : r.Text(i, f));
    out.push_back(line);
  }
  return out;
}

// How TransactionOutcome answered, as a name ("still open" for none).
inline std::string endname(const std::optional<platform::SqlConnection::TransactionEnd>& how) {
  using End = platform::SqlConnection::TransactionEnd;
  if (!how) return "still open";
  switch (*how) {
    case End::Committed:
      return "Committed";
    case End::RolledBack:
      return "RolledBack";
    case End::Unknown:
      return "Unknown";
  }
  return "?";
}

inline std::string labtablesfile() { return std::string(DRENMOR_SOURCE_DIR) + "/scripts/labtables.sql"; }

// An account of a test's own, made and dropped through the server's root account, with the
// rights each grant gives it ("SELECT, INSERT ON `db`.*").
class Account {
 public:
  Account(const std::string& name, const std::vector<std::string>& grants) : name(name), password("pw" + name) {
    admin_.Connect(asroot(serverparams()));
    admin_.Execute("CREATE USER '" + name + "'@'%' IDENTIFIED BY '" + password + "'");
    for (const std::string& g : grants) admin_.Execute("GRANT " + g + " TO '" + name + "'@'%'");
  }
  Account(const std::string& name, const std::string& grant)
      : Account(name, std::vector<std::string>{grant}) {}
  ~Account() {
    try {
      admin_.Execute("DROP USER '" + name + "'@'%'");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "dropping the account " << name << ": " << e.what();
    }
  }
  Account(const Account&) = delete;
  Account& operator=(const Account&) = delete;

  const std::string name;
  const std::string password;

 private:
  platform::SqlConnection admin_;
};

// A fixture that gives each test a database of its own (created and dropped) and a
// connection to it, with the server's warnings collected.
class SqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dbname = randomname();
    conn.SetLogger([this](const std::string& line) { log.push_back(line); });
    conn.Connect(serverparams());
    conn.Execute("CREATE DATABASE " + platform::sql::ident(dbname));
    conn.SelectDatabase(dbname);
  }
  void TearDown() override {
    try {
      platform::SqlConnection admin;
      admin.Connect(serverparams());
      admin.Execute("DROP DATABASE IF EXISTS " + platform::sql::ident(dbname));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "dropping " << dbname << ": " << e.what();
    }
  }
  // A second connection to the same database (another user of the lab).
  platform::SqlConnectParams otherparams(bool tcp = false) {
    auto p = serverparams(tcp);
    p.Database = dbname;
    return p;
  }
  // The same as an account of the test's own (the test's account where none is given).
  platform::SqlConnectParams otherparams(const Account* account, bool tcp = false) {
    auto p = otherparams(tcp);
    if (account) {
      p.User = account->name;
      p.Password = account->password;
    }
    return p;
  }

  std::string dbname;
  platform::SqlConnection conn;
  std::vector<std::string> log;
};

}  // namespace sqltest
