#include "process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "system.h"

extern char** environ;

namespace platform {

namespace {

int decodestatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Whether the child has ended, without reaping it: while it is not reaped its pid stays
// taken, so the group it leads cannot be confused with another one. A pid that is not a
// child of this process counts as ended.
bool childended(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) return errno != EINTR;
  return info.si_pid != 0;
}

// Whether a process of the group is left that is not a zombie. Without /proc to read, the
// group counts as running while the system knows it at all.
bool grouprunning(pid_t group) {
  DIR* folder = ::opendir("/proc");
  if (!folder) return ::kill(-group, 0) == 0;
  bool running = false;
  while (const dirent* entry = ::readdir(folder)) {
    const char* name = entry->d_name;
    if (*name < '0' || *name > '9') continue;
    const std::string path = std::string("/proc/") + name + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // ended meanwhile
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) continue;
    text[n] = '\0';
    // "pid (name) state ppid pgrp ...": the name may hold anything but is at most 16 bytes.
    const char* end = std::strrchr(text, ')');
    char state = 0;
    long parent = 0;
    long pgrp = 0;
    if (!end || std::sscanf(end + 1, " %c %ld %ld", &state, &parent, &pgrp) != 3) continue;
    if (pgrp == group && state != 'Z' && state != 'X') {
      running = true;
      break;
    }
  }
  ::closedir(folder);
  return running;
}

// Signals the group the child leads; the child alone when it has left that group.
void signalgroup(pid_t pid, int signal) {
  if (::kill(-pid, signal) < 0 && errno == ESRCH) ::kill(pid, signal);
}

}  // namespace

std::string findonpath(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : std::string();
  std::string path = getenvironment("PATH");
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find(':', start);
    std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

bool startprocess(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder, ProcessHandle& handle, std::string& error) {
  return startprocess(program, args, folder, ProcessFiles{}, handle, error);
}

bool startprocess(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder, const ProcessFiles& files, ProcessHandle& handle,
                  std::string& error) {
  handle.pid = 0;
  const std::string path = findonpath(program);
  if (path.empty()) {
    error = "Cannot start the application " + program + " " + std::strerror(ENOENT);
    return false;
  }
  std::vector<std::string> argvstore = args;
  if (argvstore.empty()) argvstore.push_back(program);
  std::vector<char*> argv;
  for (auto& a : argvstore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
#endif
  }
  // Opened in the child; a file that cannot be opened fails the start.
  if (!files.Input.empty())
    posix_spawn_file_actions_addopen(&actions, 0, files.Input.c_str(), O_RDONLY, 0);
  if (!files.Output.empty())
    posix_spawn_file_actions_addopen(&actions, 1, files.Output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!files.Errors.empty())
    posix_spawn_file_actions_addopen(&actions, 2, files.Errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A group of its own (group 0: the child's pid), so that a stop reaches whatever the child
  // starts; no signal blocked and SIGTERM at its default, whatever this thread has set.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  int rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                     POSIX_SPAWN_SETSIGDEF);
  if (rc == 0) rc = posix_spawnattr_setpgroup(&attributes, 0);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &defaults);
  pid_t pid = 0;
  if (rc == 0) rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error = "Cannot start the application " + program + " " + std::strerror(rc);
    return false;
  }
  handle.pid = pid;
  error.clear();
  return true;
}

bool startdetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& folder, std::string& error) {
  ProcessHandle h;
  if (!startprocess(program, args, folder, h, error)) return false;
  reapinbackground(h);
  return true;
}

void reapinbackground(ProcessHandle& handle) {
  if (handle.pid <= 0) return;
  const pid_t pid = handle.pid;
  handle.pid = 0;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

bool processrunning(ProcessHandle& handle, int& exitcode) {
  if (handle.pid <= 0) return false;
  int status = 0;
  const pid_t r = ::waitpid(handle.pid, &status, WNOHANG);
  if (r == 0) return true;
  exitcode = r == handle.pid ? decodestatus(status) : -1;
  handle.pid = 0;
  return false;
}

bool waitforprocess(ProcessHandle& handle, int timeoutms, int& exitcode) {
  if (handle.pid <= 0) return false;
  if (timeoutms < 0) {
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(handle.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    exitcode = r == handle.pid ? decodestatus(status) : -1;
    handle.pid = 0;
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
  for (;;) {
    if (!processrunning(handle, exitcode)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void stopprocess(ProcessHandle& handle, int gracems) {
  if (handle.pid <= 0) return;
  const pid_t pid = handle.pid;
  // The child is reaped only at the end, so its pid names its group until then, even when
  // the child has gone before the rest of the group.
  signalgroup(pid, SIGTERM);
  signalgroup(pid, SIGCONT);  // a stopped process takes the SIGTERM only once it runs
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gracems);
  bool ended = false;
  for (;;) {
    if (childended(pid) && !grouprunning(pid)) {
      ended = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) signalgroup(pid, SIGKILL);
  int code = 0;
  waitforprocess(handle, -1, code);
  handle.pid = 0;
}

bool waitforgroupend(pid_t group, int timeoutms) {
  if (group <= 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
  for (;;) {
    if (!grouprunning(group)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace platform
