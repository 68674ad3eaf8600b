// What a statement's first use after a loss meets, for the tests that check that each
// statement runs once per session it could have run on:
// - idlelimit: the server's idle limit ended the session (SET SESSION wait_timeout = 1, then a
//   wait of two seconds);
// - killed: a KILL ended the idle session;
// - restarted: the server was stopped and started while the session was idle;
// - cutafter: the answer to the statement was cut after the server ran it;
// - lockwait: another session holds the rows the statement needs until its first lock wait
//   timed out (no loss at all);
// - away: the idle session ended with the network, and the server cannot be reached while the
//   statement is tried (nothing of it reaches the server).
// The first three are seen before anything is sent: the statement runs once on a new session.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/platform/sql/cutproxy.h"

namespace runonce {

enum class loss { idlelimit, killed, restarted, cutafter, lockwait, away };

// Lost before anything of the statement was sent.
inline bool beforesending(loss how) {
  return how == loss::idlelimit || how == loss::killed || how == loss::restarted;
}

// Takes the relay down (the server away) and waits until it has closed every connection
// towards its clients, so that each client sees its session ended before it sends anything.
inline void takedown(sqltest::CutProxy& relay) {
  relay.Down();
  for (int i = 0; i < 400 && relay.Open() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

inline auto losses() {
  return ::testing::Values(loss::idlelimit, loss::killed, loss::restarted, loss::cutafter,
                           loss::lockwait, loss::away);
}

inline std::string lossname(const ::testing::TestParamInfo<loss>& info) {
  switch (info.param) {
    case loss::idlelimit: return "IdleLimit";
    case loss::killed: return "KilledWhileIdle";
    case loss::restarted: return "RestartedWhileIdle";
    case loss::cutafter: return "AnswerCutAfterTheServerRanIt";
    case loss::lockwait: return "LockWaitTimeout";
    case loss::away: return "ServerAwayWhileIdle";
  }
  return "Unknown";
}

}  // namespace runonce
