// Two ends of a unit that the program does not choose, made for real on a test's session c
// (its unit open, rows 1 and 2 of a table `crossing (id, v)` and a table `scratch` with an
// AUTO_INCREMENT key there), each followed by the program's ROLLBACK:
// - deadlockunit: the server picks c's unit as the victim of a deadlock with another
//   workstation (other, a session of its own on the same database);
// - killunit: c's session is ended from another session (connected with killer, an account
//   that may end it); c's next statement finds it gone.
#pragma once

#include <gtest/gtest.h>

#include "platform/sqlconnection.h"
#include "tests/support/endsession.h"
#include "tests/support/lockcrossing.h"

namespace testsupport {

inline void deadlockunit(platform::SqlConnection& c, platform::SqlConnection& other) {
  LockCrossing x(other, "INSERT INTO scratch VALUES (NULL)");
  x.holdfirst("UPDATE crossing SET v = v + 1 WHERE id = 1");
  c.Execute("UPDATE crossing SET v = v + 1 WHERE id = 2");
  x.wait("UPDATE crossing SET v = v + 1 WHERE id = 2");
  EXPECT_THROW(c.Execute("UPDATE crossing SET v = v + 1 WHERE id = 1"), platform::SqlError);
  x.finish();
  EXPECT_TRUE(c.TransactionUndone()) << x.failure();
  c.Execute("ROLLBACK");
}

// The program ends the unit it lost (or one still open) with its ROLLBACK: answered ok where
// the unit is rolled back, and with its end not known (outcome Lost) where a statement that may
// have ended it was lost in flight; either way the unit is over. Where a statement whose work is
// not seen ended the unit and the program was not told yet, the ROLLBACK goes out and answers as
// that end says: ok where the unit was rolled back there, failed where it was committed there
// (refused: it could not undo it) or its end is not known (lost).
inline void endunit(platform::SqlConnection& c) {
  if (c.TransactionEndedUnseen()) {
    try {
      c.Execute("ROLLBACK");
    } catch (const platform::SqlError& e) {
      EXPECT_TRUE(e.Outcome() == platform::SqlOutcome::Refused || e.Outcome() == platform::SqlOutcome::Lost)
          << e.what();
    }
    EXPECT_FALSE(c.TransactionEndedUnseen());
    EXPECT_FALSE(c.InTransaction());
    return;
  }
  if (!c.InTransaction() && !c.TransactionLost()) return;
  const bool notknown = c.TransactionLost() && c.TransactionLostError().Outcome() == platform::SqlOutcome::Lost;
  try {
    c.Execute("ROLLBACK");
    EXPECT_FALSE(notknown) << "the ROLLBACK of a unit whose end is not known answered ok";
  } catch (const platform::SqlError& e) {
    EXPECT_TRUE(notknown) << e.what();
    EXPECT_EQ(e.Outcome(), platform::SqlOutcome::Lost) << e.what();
  }
  EXPECT_FALSE(c.TransactionLost());
}

inline void killunit(platform::SqlConnection& c, const platform::SqlConnectParams& killer) {
  platform::SqlConnection k;
  k.Connect(killer);
  endsession(k, c.ThreadId());
  EXPECT_THROW(c.Execute("UPDATE crossing SET v = v + 1 WHERE id = 2"), platform::SqlError);
  EXPECT_TRUE(c.TransactionLost());
  c.Execute("ROLLBACK");
}

}  // namespace testsupport
