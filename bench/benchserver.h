// What the two-workstation benchmarks share: child processes with their peak resident size,
// SQL scripts, the traffic each side sends (runs of the two sides alternating and their medians
// come from benchruns.h), and
// the private MariaDB server of a run (scripts/mariadb-start.sh) with
// a client option file for the mariadb command-line client. Both sides reach the server the
// way a lab's workstations reach theirs: over TCP to 127.0.0.1 on the server's port (never
// the Unix socket), so neither side gets a cheaper transport than the other.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchruns.h"
#include "platform/sqlconnection.h"
#include "tests/support/statefile.h"

extern char** environ;

namespace benchsupport {

// Starts args[0] with input on standard input and standard output discarded; -1 on failure.
inline pid_t spawn(const std::vector<std::string>& args, const std::string& input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline double cpuseconds(const struct rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The CPU time (user and system) this process has used so far.
inline double processcpu() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return cpuseconds(usage);
}

// Waits for the process; false unless it ended with status 0. The peak resident size in kB;
// its CPU time (user and system, the whole process) is added to cpu when given.
inline bool finish(pid_t pid, long& maxrsskb, double* cpu = nullptr) {
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return false;
  maxrsskb = std::max(maxrsskb, usage.ru_maxrss);
  if (cpu) *cpu += cpuseconds(usage);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the statements of an SQL file, each ending with ";" at the end of a line.
inline void runscript(platform::SqlConnection& c, const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string line, statement;
  while (std::getline(in, line)) {
    if (line.rfind("--", 0) == 0) continue;
    statement += line + "\n";
    const auto end = line.find_last_not_of(" \t\r");
    if (end != std::string::npos && line[end] == ';') {
      c.Execute(statement);
      statement.clear();
    }
  }
}

// The statements of an SQL file as the mariadb client sends them: one request (one round trip)
// for each statement ending with ";" at the end of a line.
inline long countstatements(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  long n = 0;
  while (std::getline(in, line)) {
    if (line.rfind("--", 0) == 0) continue;
    const auto end = line.find_last_not_of(" \t\r");
    if (end != std::string::npos && line[end] == ';') ++n;
  }
  return n;
}

// What a workstation process sent to the server, kept in a file for the parent to read.
inline void writetraffic(const std::string& path, const platform::SqlTraffic& before) {
  const platform::SqlTraffic now = platform::SqlConnection::ProcessTraffic();
  std::ofstream out(path);
  out << now.Statements - before.Statements << " " << now.Prepares - before.Prepares << " "
      << now.RoundTrips - before.RoundTrips << "\n";
}

// The CPU time a workstation process spent on its units of work alone (its loop, without the
// connect and the tables' opening), kept in a file for the parent to read.
inline void writecpu(const std::string& path, double seconds) {
  std::ofstream out(path);
  out << seconds << "\n";
}

// The summed CPU time of the workstation processes of one run (files "cpu0", "cpu1", ...).
inline double readcpu(const std::string& workdir, int processes) {
  double total = 0;
  for (int p = 0; p < processes; ++p) {
    std::ifstream in(workdir + "/cpu" + std::to_string(p));
    double s = 0;
    if (in >> s) total += s;
  }
  return total;
}

inline platform::SqlTraffic readtraffic(const std::string& path) {
  platform::SqlTraffic t;
  std::ifstream in(path);
  in >> t.Statements >> t.Prepares >> t.RoundTrips;
  return t;
}

// Adds what the workstation processes of one run (files "traffic0", "traffic1", ... in the
// run's folder) sent to the server.
inline void addtraffic(platform::SqlTraffic& total, const std::string& workdir, int processes) {
  for (int p = 0; p < processes; ++p) {
    const platform::SqlTraffic t = readtraffic(workdir + "/traffic" + std::to_string(p));
    total.Statements += t.Statements;
    total.Prepares += t.Prepares;
    total.RoundTrips += t.RoundTrips;
  }
}

// What both two-workstation benchmarks print after their medians: every run of the two sides,
// the statements and round trips per unit of work (order, movement) on each side, and the peak
// memory of one process of each.
inline void printsides(const std::string& ours, const std::string& theirs, const char* unit,
                       const std::map<std::string, std::vector<double>>& seconds,
                       const std::map<std::string, long>& peakkb, const platform::SqlTraffic& traffic,
                       int trafficruns, long clientstatements, int perprocess) {
  const auto runs = [&](const std::string& side) {
    const auto it = seconds.find(side);
    return it == seconds.end() ? std::vector<double>{} : it->second;
  };
  const auto peak = [&](const std::string& side) {
    const auto it = peakkb.find(side);
    return it == peakkb.end() ? 0L : it->second;
  };
  const std::vector<double> a = runs(ours), b = runs(theirs);
  std::printf("  runs (ms, %s / clients):", ours.c_str());
  for (std::size_t r = 0; r < a.size() && r < b.size(); ++r) std::printf(" %.0f/%.0f", a[r] * 1e3, b[r] * 1e3);
  std::printf("\n");
  const double units = 2.0 * perprocess * std::max(trafficruns, 1);
  std::printf("  per %s: %s %.2f statements, %.2f round trips (%.4f prepares); "
              "%s %.2f statements, %.2f round trips\n",
              unit, ours.c_str(), traffic.Statements / units, traffic.RoundTrips / units,
              traffic.Prepares / units, theirs.c_str(), clientstatements / (2.0 * perprocess),
              clientstatements / (2.0 * perprocess));
  std::printf("  peak resident: workstation process %.1f MB, mariadb client %.1f MB\n",
              peak(ours) / 1024.0, peak(theirs) / 1024.0);
}

// The medians of the wall and CPU times per unit of work of both sides: the workstations'
// CPU in their loops and in their whole processes, the clients' in their whole processes
// (each summed over the two processes of a run, then divided by the units of the run).
inline void printcpu(const std::string& ours, const std::string& theirs, const char* unit,
                     const std::map<std::string, std::vector<double>>& seconds,
                     const std::map<std::string, std::vector<double>>& cpu, int perprocess) {
  const auto med = [](const std::map<std::string, std::vector<double>>& m, const std::string& k) {
    const auto it = m.find(k);
    return it == m.end() ? 0.0 : median(it->second);
  };
  const double us = 1e6 / (2.0 * perprocess);
  std::printf("  per %s (medians): %s wall %.1f us, CPU %.1f us in the loop (%.1f us the whole "
              "processes); %s wall %.1f us, CPU %.1f us (whole processes)\n",
              unit, ours.c_str(), med(seconds, ours) * us, med(cpu, ours + " loop") * us,
              med(cpu, ours) * us, theirs.c_str(), med(seconds, theirs) * us,
              med(cpu, theirs) * us);
}

// The private server of one run, in a temporary folder of its own.
struct privateserver {
  std::string workdir, statefile, clientcnf;
  std::map<std::string, std::string> server;

  // Starts the server with the database; false (with a line on standard error) when it did not.
  bool start(const std::string& database, const char* program) {
    char tmpl[] = "/tmp/drbench.XXXXXX";
    if (!mkdtemp(tmpl)) {
      std::perror("mkdtemp");
      return false;
    }
    workdir = tmpl;
    statefile = workdir + "/state";
    long ignored = 0;
    if (!finish(spawn({DRENMOR_SOURCE_DIR "/scripts/mariadb-start.sh", "--state", statefile,
                       "--database", database},
                      "/dev/null"),
                ignored)) {
      std::fprintf(stderr, "%s: the MariaDB server did not start\n", program);
      return false;
    }
    server = testsupport::readstatefile(statefile);
    clientcnf = workdir + "/client.cnf";
    const int fd = ::open(clientcnf.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string text = "[client]\nuser=" + server["user"] + "\npassword=" +
                             server["password"] + "\nprotocol=TCP\nhost=" +
                             platform::SqlLoopbackHost + "\nport=" + server["port"] + "\n";
    const bool written =
        fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) ::close(fd);
    if (!written) throw std::runtime_error("cannot write the client option file");
    return true;
  }

  // The connection settings of both sides: TCP to 127.0.0.1 on the server's port.
  platform::SqlConnectParams params(const std::string& database) {
    platform::SqlConnectParams p;
    p.Host = platform::SqlLoopbackHost;
    p.Port = static_cast<unsigned>(std::stoi(server["port"]));
    p.User = server["user"];
    p.Password = server["password"];
    p.Database = database;
    return p;
  }

  // How both sides reach the server, for the summary.
  std::string transport() {
    return std::string("TCP to ") + platform::SqlLoopbackHost + ":" + server["port"] +
           " (engines and mariadb clients alike)";
  }

  // Stops the server (when it was started) and removes the folder.
  void stop() {
    if (!statefile.empty()) {
      long ignored = 0;
      (void)finish(spawn({DRENMOR_SOURCE_DIR "/scripts/mariadb-stop.sh", "--state", statefile},
                         "/dev/null"),
                   ignored);
    }
    if (!workdir.empty()) std::filesystem::remove_all(workdir);
  }
};

}  // namespace benchsupport
