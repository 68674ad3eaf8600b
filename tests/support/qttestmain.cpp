// Main of the test programs with windows: a home of the program's own that each test leaves its
// folders in (as in tests/testmain.cpp, with the configuration folder as Qt finds it), and Qt on
// its offscreen platform with a private runtime folder. A program that links the lens
// calculation (DRENMOR_TEST_CALC_LINKS) also gets the calculation's links to the order checks,
// and one built on the whole library (DRENMOR_TEST_RUNTIME) the whole start-up, made after the
// application object, as in tests/testmain.cpp.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "base/QZRLib.h"
#include "tests/support/privatehome.h"
#include "tests/support/stayinhome.h"
#ifdef DRENMOR_TEST_CALC_LINKS
#include "calc/calcmessages.h"
#include "calc/calcunits.h"
#endif
#ifdef DRENMOR_TEST_RUNTIME
#include "tests/services/programruntime.h"
#endif

#if defined(__SANITIZE_ADDRESS__)
// The leak checker's suppressions for every program on this main, the suite's own and those
// the runner's check runs: the font library keeps a one-time allocation of its set-up to the
// end (it shows with a long temporary folder path), which is not the program's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

int main(int argc, char** argv) {
  // Before anything reads a folder: the program's own home (tests/support/privatehome.h).
  static testsupport::PrivateHome home;
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::setenv("TZ", "UTC", 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !std::filesystem::is_directory(runtime)) {
    static std::string dir = std::filesystem::temp_directory_path().string() + "/drenmor-xdg-" +
                             std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    ::chmod(dir.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  tzset();
  unitstartup();
#ifdef DRENMOR_TEST_CALC_LINKS
  installcalcunitlink();
  installcalcmessagelink();
#endif
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::stayinhome(home, [] {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
  });
#ifdef DRENMOR_TEST_RUNTIME
  return programruntime::runalltests(argv[0]);
#else
  return RUN_ALL_TESTS();
#endif
}
