// What the system says of a process by its pid, for tests that check nothing they started is
// left running or left unreaped.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace testsupport {

// The state letter of /proc/<pid>/stat ('R', 'S', 'D', 'T', 'Z', ...); 0 when no such process
// is there (ended and reaped).
inline char processstate(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return 0;
  const auto end = text.rfind(')');
  if (end == std::string::npos || end + 2 >= text.size()) return 0;
  return text[end + 2];
}

// The process group of a process; 0 when it is not there.
inline pid_t processgroup(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return 0;
  const auto end = text.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream rest(text.substr(end + 1));
  char state = 0;
  long parent = 0;
  long group = 0;
  if (!(rest >> state >> parent >> group)) return 0;
  return static_cast<pid_t>(group);
}

// True once the process no longer runs: gone, or a zombie left for whoever is its parent
// now (a process this test did not start is not the test's to reap). Looks for up to about
// ten seconds, as a killed process takes a moment to go.
inline bool endedwithin10s(pid_t pid) {
  for (int i = 0; i < 2000; ++i) {
    const char state = processstate(pid);
    if (state == 0 || state == 'Z' || state == 'X') return true;
    ::usleep(5000);
  }
  return false;
}

// True once no process of the group runs (zombies aside), looked for as above.
inline bool groupendedwithin10s(pid_t group) {
  for (int i = 0; i < 2000; ++i) {
    bool running = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name[0] < '0' || name[0] > '9') continue;
      const pid_t pid = static_cast<pid_t>(std::stol(name));
      const char state = processstate(pid);
      if (state != 0 && state != 'Z' && state != 'X' && processgroup(pid) == group) {
        running = true;
        break;
      }
    }
    if (!running) return true;
    ::usleep(5000);
  }
  return false;
}

// True once no process of that pid is there at all: it ended and was reaped.
inline bool reapedwithin10s(pid_t pid) {
  for (int i = 0; i < 2000; ++i) {
    if (processstate(pid) == 0) return true;
    ::usleep(5000);
  }
  return false;
}

// The pid written as the first word of a file, once the file holds a whole line; 0 when
// none comes within about ten seconds.
inline pid_t pidfromfile(const std::string& path) {
  for (int i = 0; i < 2000; ++i) {
    std::ifstream in(path);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    long pid = 0;
    std::istringstream words(text);
    if (text.find('\n') != std::string::npos && words >> pid && pid > 0) return static_cast<pid_t>(pid);
    ::usleep(5000);
  }
  return 0;
}

}  // namespace testsupport
