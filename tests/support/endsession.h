// Ends a session on the server from another session (KILL CONNECTION, as an administrator or a
// server's idle limit would end it) and waits, bounded, until the server has let it go: the
// victim's next statement then finds its session ended before anything is sent, as a session
// ended long before would be. A KILL that lands while a statement is under way is another
// fault, made by the tests that need it without this wait.
#pragma once

#include <mysql.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/sqlconnection.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/support/rawsql.h"

namespace testsupport {

// killer: a session of the victim's account (an account sees and ends its own sessions).
inline void endsession(platform::SqlConnection& killer, unsigned long id) {
  const std::string victim = std::to_string(id);
  killer.Execute("KILL CONNECTION " + victim);
  for (int i = 0; i < 400; ++i) {
    if (killer.Query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + victim)
            .Text(0, 0) == "0")
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The same, and then until the victim's own socket shows the end (the server closed it): its
// next statement cannot go out before the end is seen, however loaded the machine.
inline void endsession(platform::SqlConnection& killer, platform::SqlConnection& victim) {
  st_mysql* h = platform::SqlConnectionTestAccess::handle(victim);
  endsession(killer, victim.ThreadId());
  pollfd p{static_cast<int>(mysql_get_socket(h)), POLLIN | POLLRDHUP, 0};
  (void)::poll(&p, 1, 10000);
}

// The same for a victim that reaches the server through the relay: the end reaches the victim
// once the relay has closed the victim's connection too.
inline void endsession(platform::SqlConnection& killer, unsigned long id,
                       const sqltest::CutProxy& relay) {
  const int open = relay.Open();
  endsession(killer, id);
  for (int i = 0; i < 400 && relay.Open() >= open; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace testsupport
