// Standard output of a program run with an argument vector, and one value of pdfinfo's
// "Key: value" listing; for the printing tests that check their PDF files and print spools.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testsupport {

inline std::string capture(std::vector<std::string> args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

inline std::string pdfvalue(const std::string& info, const std::string& key) {
  const auto p = info.find(key + ":");
  if (p == std::string::npos) return {};
  auto e = info.find('\n', p);
  std::string v = info.substr(p + key.size() + 1, e - p - key.size() - 1);
  v.erase(0, v.find_first_not_of(' '));
  return v;
}

}  // namespace testsupport
