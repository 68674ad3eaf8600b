// Starting other programs: always with an argument vector, never through a shell command
// line built from data.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

struct ProcessHandle {
  pid_t pid = 0;
  bool running() const { return pid > 0; }
};

// Starts program with args (args[0] is passed as the program's own name; when empty the
// program is used). program is looked up on PATH when it holds no "/". folder, when not
// empty, is the working folder of the child. Returns false with error (the system's
// message) when it cannot be started.
bool startprocess(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder, ProcessHandle& handle, std::string& error);

// Starts a program that nobody waits for: it is not left behind as a zombie.
bool startdetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& folder, std::string& error);

// Without waiting: true while the process runs; once it has ended, false with its exit
// code (128 + signal number when a signal ended it) and the handle cleared.
bool processrunning(ProcessHandle& handle, int& exitcode);

// Waits up to timeoutms (negative: without limit) for the end; true with the exit code when
// it ended.
bool waitforprocess(ProcessHandle& handle, int timeoutms, int& exitcode);

// Ends the process (SIGTERM, then SIGKILL when it does not go within a second) and reaps it.
void stopprocess(ProcessHandle& handle);

// Full path of a program found on PATH; empty when none.
std::string findonpath(const std::string& program);

}  // namespace platform
