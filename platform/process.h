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
// empty, is the working folder of the child. The child leads a process group of its own,
// which holds whatever it starts in turn, with no signal blocked and SIGTERM at its default.
// Returns false with error (the system's message) when it cannot be started.
bool startprocess(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder, ProcessHandle& handle, std::string& error);

// Where a started program's standard streams go: Input is a file it reads, Output and Errors
// files it writes (made anew, mode 0600). An empty name leaves the stream as this process has
// it.
struct ProcessFiles {
  std::string Input;
  std::string Output;
  std::string Errors;
};

// startprocess with the program's standard streams on the files named.
[[nodiscard]] bool startprocess(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder, const ProcessFiles& files, ProcessHandle& handle,
                  std::string& error);

// Starts a program that nobody waits for: it is not left behind as a zombie.
bool startdetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& folder, std::string& error);

// Leaves a started program running and reaps it in the background once it ends, so it does
// not stay behind as a zombie; the handle is cleared. Nothing when the handle holds none.
void reapinbackground(ProcessHandle& handle);

// Without waiting: true while the process runs; once it has ended, false with its exit
// code (128 + signal number when a signal ended it) and the handle cleared. This follows the
// child alone: what it started and left running when it ended by itself is not waited for.
bool processrunning(ProcessHandle& handle, int& exitcode);

// Waits up to timeoutms (negative: without limit) for the end; true with the exit code when
// it ended.
bool waitforprocess(ProcessHandle& handle, int timeoutms, int& exitcode);

// Ends the process and everything in its process group: SIGTERM to the group, then SIGKILL
// to the group when some of it still runs after gracems; then reaps the child and clears the
// handle. Nothing when the handle holds no process.
void stopprocess(ProcessHandle& handle, int gracems = 1000);

// Waits up to timeoutms for every process of the group to end (zombies count as ended); true
// when none is left. A process that waits in the kernel on a file system that does not
// answer may outlive even SIGKILL; its group then stays.
[[nodiscard]] bool waitforgroupend(pid_t group, int timeoutms);

// Full path of a program found on PATH; empty when none.
std::string findonpath(const std::string& program);

}  // namespace platform
