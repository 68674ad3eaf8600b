#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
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
  // Reap it in the background so it does not stay behind as a zombie.
  const pid_t pid = h.pid;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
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

void stopprocess(ProcessHandle& handle) {
  if (handle.pid <= 0) return;
  ::kill(handle.pid, SIGTERM);
  int code = 0;
  if (!waitforprocess(handle, 1000, code)) {
    ::kill(handle.pid, SIGKILL);
    waitforprocess(handle, -1, code);
  }
  handle.pid = 0;
}

}  // namespace platform
