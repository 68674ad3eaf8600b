// The built monitor as a lab runs it: a program of its own on the offscreen platform, stopped
// by a signal while its disk-space batch hangs on a "df" that never answers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "platform/system.h"
#include "tests/support/processstate.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

// Waits up to a minute for the file to hold a line; its first word then.
bool firstword(const std::string& file, std::string& word) {
  for (int i = 0; i < 6000; ++i) {
    std::ifstream in(file);
    if (in >> word) return true;
    ::usleep(10000);
  }
  return false;
}

// Waits up to a minute for the child to end; true with its wait status.
bool endedwithinaminute(pid_t pid, int& status) {
  for (int i = 0; i < 6000; ++i) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0) return false;
    ::usleep(10000);
  }
  return false;
}

// Files below a folder whose names start with one of the given beginnings.
std::vector<std::string> filesstarting(const std::string& folder, const std::vector<std::string>& beginnings) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (const auto& b : beginnings)
      if (name.rfind(b, 0) == 0) out.push_back(it->path().string());
  }
  return out;
}

// A hang-up (the terminal closed, the remote session dropped) or a stop request while the
// first pass waits for its batch: the program closes the ordinary way, at once, stopping the
// batch with its "df"; no process of it is left and neither its batch file nor its output.
TEST(MonitorProgram, AStopDuringAHungBatchLeavesNothingBehind) {
  for (const int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal == SIGHUP ? "SIGHUP" : "SIGTERM");
    TempDir dir;
    // The program in a folder of its own: its batch file goes beside it.
    const std::string program = dir / "drenmor";
    std::error_code linked;
    std::filesystem::create_hard_link(DRENMOR_PROGRAM, program, linked);
    if (linked) std::filesystem::copy_file(DRENMOR_PROGRAM, program);
    const std::string pids = dir / "df.pids";
    const std::string df =
        dir.write("bin/df", "#!/bin/sh\necho $$ >> '" + pids + "'\nexec sleep 1000\n");
    ::chmod(df.c_str(), 0755);
    const std::string watched = removeslash(dir.mkdir("watched"));
    const std::string ini = dir.write("Drenmor.ini", "[_Active]\r\nActivefrom=00:00\r\nActiveto=23:59\r\n[" +
                                                         cleanfilename(watched) + "]\r\nName=" + watched +
                                                         "\r\nSize=2000\r\n");
    const std::string temp = removeslash(dir.mkdir("tmp"));

    std::vector<std::string> args = {program, "INI=" + ini, "LOCALFOLDER=" + dir.path(), "NODATABASE", "ONCE"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("PATH=", 0) == 0 || v.rfind("TMPDIR=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
      env.push_back(v);
    }
    env.push_back("PATH=" + removeslash(dir / "bin") + ":" + platform::getenvironment("PATH"));
    env.push_back("TMPDIR=" + temp);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string output = dir / "output.txt";

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    std::string dfpid;
    const bool hung = firstword(pids, dfpid);
    EXPECT_TRUE(hung) << TempDir::read(output);
    EXPECT_FALSE(filesstarting(dir.path(), {"Maxsize"}).empty()) << "the batch file is there while it runs";
    ::kill(pid, signal);
    int status = 0;
    const bool ended = endedwithinaminute(pid, status);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << TempDir::read(output);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                   << TempDir::read(output);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::read(output);
    }
    if (hung) {
      const bool dfended = testsupport::endedwithin10s(static_cast<pid_t>(std::stol(dfpid)));
      EXPECT_TRUE(dfended) << "the batch's df still runs";
      if (!dfended) ::kill(static_cast<pid_t>(std::stol(dfpid)), SIGKILL);
    }
    EXPECT_EQ(filesstarting(dir.path(), {"Maxsize", "hostname", "freespace"}), std::vector<std::string>{})
        << TempDir::read(output);
    EXPECT_NE(TempDir::read(output).find("Deleted Batch File"), std::string::npos) << TempDir::read(output);
  }
}

}  // namespace
