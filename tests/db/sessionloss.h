// The ways a session of the table layer is lost, made for real on the test's server for a
// client that reaches it through a relay (tests/platform/sql/cutproxy.h):
// - killed: the session is ended by KILL CONNECTION from another session; the server stays.
// - cut: the relay cuts the next request of any kind (before the server gets it) and takes no
//   connection after it until the test brings the server back (Up).
// - restarted: the server goes away as a restart takes it: every session on the database ends
//   and no connection is taken until the test brings it back (the relay stands for the stop
//   and start of the shared test server, which the other tests use meanwhile).
// A loss is made inside a transaction of the caller's, or while the client works in
// autocommit.
#pragma once

#include <string>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/cutproxy.h"

namespace dbtest {

// The server's error number for a KILL of a session that is no more.
inline constexpr int unknownthread = 1094;

struct sessionloss {
  enum kind { killed, cut, restarted };
  const char* name;
  kind how;
  bool callers;  // made inside a transaction of the caller's
  bool away;     // the server stays away until the test brings it back
};

inline const std::vector<sessionloss>& sessionlosses() {
  static const std::vector<sessionloss> all = {
      {"session killed inside the caller's transaction", sessionloss::killed, true, false},
      {"network cut inside the caller's transaction", sessionloss::cut, true, true},
      {"network down during a use in autocommit", sessionloss::cut, false, true},
      {"server restarted", sessionloss::restarted, false, true},
  };
  return all;
}

// Makes the loss for the client whose session is victim on database. killer is a session of an
// account that may end the client's sessions; keep is a session of the test's that stays.
inline void makeloss(const sessionloss& loss, sqltest::CutProxy& proxy,
                     platform::SqlConnection& killer, unsigned long victim,
                     const std::string& database, unsigned long keep) {
  switch (loss.how) {
    case sessionloss::killed:
      killer.Execute("KILL CONNECTION " + std::to_string(victim));
      break;
    case sessionloss::cut:
      proxy.AwayAfterCut(60000);
      proxy.ArmRequest(sqltest::CutProxy::Cut::BeforeCommit, 1);
      break;
    case sessionloss::restarted: {
      proxy.Down();
      const platform::SqlResult r = killer.Query(
          "SELECT ID FROM information_schema.PROCESSLIST WHERE DB = " +
          platform::sql::str(killer, database) + " AND ID <> CONNECTION_ID() AND ID <> " +
          std::to_string(keep));
      for (int i = 0; i < r.RowCount(); ++i) {
        try {
          killer.Execute("KILL CONNECTION " + r.Text(i, 0));
        } catch (const platform::SqlError& e) {
          // A session that ended between the list and its KILL (unknown thread) is gone.
          if (e.Code() != unknownthread) throw;
        }
      }
      break;
    }
  }
}

}  // namespace dbtest
