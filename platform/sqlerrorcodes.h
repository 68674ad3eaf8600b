// The server's error numbers that writers retry on or decide by.
#pragma once

namespace platform {

inline constexpr int SqlErrDeadlock = 1213;         // the server undid the whole transaction
inline constexpr int SqlErrLockWaitTimeout = 1205;  // a row lock was not granted in time
inline constexpr int SqlErrDuplicateKey = 1062;     // a unique key already holds the value

}  // namespace platform
