// A stand-in for the program's chase copy, started by the chase tests: it writes its
// arguments, one a line, to the file named by DRENMOR_CHASE_RECORD (when set), then acts on
// its user: "USER=sleeper" sleeps for a minute, "USER=parent" starts a child of its own that
// waits until a signal ends it, writes that child's pid to the record's name followed by
// ".child", and sleeps for a minute; "USER=exit3" ends with code 3, any other ends with 0.
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (const char* record = std::getenv("DRENMOR_CHASE_RECORD")) {
    std::ofstream out(record, std::ios::trunc);
    for (int i = 0; i < argc; ++i) out << argv[i] << "\n";
  }
  const std::string user = argc > 2 ? argv[2] : "";
  if (user == "USER=sleeper") {
    for (int i = 0; i < 600; ++i) ::usleep(100000);
    return 0;
  }
  if (user == "USER=parent") {
    const pid_t child = ::fork();
    if (child == 0) {
      for (;;) ::pause();
    }
    if (const char* record = std::getenv("DRENMOR_CHASE_RECORD")) {
      std::ofstream out(std::string(record) + ".child", std::ios::trunc);
      out << child << "\n";
    }
    for (int i = 0; i < 600; ++i) ::usleep(100000);
    return 0;
  }
  return user == "USER=exit3" ? 3 : 0;
}
