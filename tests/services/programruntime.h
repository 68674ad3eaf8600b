// The start-up of a test program built on the whole library. Its main (tests/testmain.cpp or
// tests/support/qttestmain.cpp, built with DRENMOR_TEST_RUNTIME) makes one vantorraruntime
// before the first test and takes it down after the last, as the monitor does; each such
// program says in programoptions() which window-system providers of its own it gives. The
// program's local folder is a private temporary one, so the common lab record reads and writes
// no user's files.
//
// A test uses the links as the start-up filled them and replaces one for its own scope with
// platform::scopedprovider. Only what belongs to one test is made per test: a test that needs
// the common lab record under its own folders holds a freshrecord, and a test of the start-up
// itself holds a standdown and makes its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/mail/settingssource.h"
#include "platform/system.h"
#include "services/vantorraruntime.h"

namespace programruntime {

// The program's own providers and options; defined once by each program whose main makes the
// start-up. Without a log of their own the start-up lines are only kept (startuplines()).
vantorraruntimeoptions programoptions();

struct programstate {
  std::unique_ptr<vantorraruntime> runtime;
  std::vector<std::string> commandline;  // the program's, naming its private local folder
  std::string localfolder;               // removed when the program ends
};

inline programstate& state() {
  static programstate s;
  return s;
}

// Runs f under the program's command line, and puts back the one in use after it.
template <class F>
void underprogramcommandline(F&& f) {
  const std::vector<std::string> now = platform::commandline();
  platform::setcommandline(state().commandline);
  try {
    f();
  } catch (...) {
    platform::setcommandline(now);
    throw;
  }
  platform::setcommandline(now);
}

// Makes the program's start-up; throws vantorrastartuperror as the monitor's would.
inline void start() {
  underprogramcommandline([] {
    vantorraruntimeoptions options = programoptions();
    if (!options.log) options.log = [](const std::string&) {};
    state().runtime = std::make_unique<vantorraruntime>(std::move(options));
  });
}

inline void stop() { state().runtime.reset(); }

inline bool up() { return state().runtime != nullptr; }
inline vantorraruntime& runtime() { return *state().runtime; }

// The main's part: the private local folder and the start-up before the first test, both gone
// after the last.
inline void startprogram(const char* argv0) {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/drenmorlocal-XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make the test program's local folder");
  state().localfolder = tmpl + "/";
  state().commandline = {argv0, "LOCALFOLDER=" + state().localfolder};
  platform::setcommandline(state().commandline);
  start();
}

inline void stopprogram() {
  underprogramcommandline(stop);  // what the take-down writes goes to the program's folder
  std::error_code ec;
  if (!state().localfolder.empty()) std::filesystem::remove_all(state().localfolder, ec);
}

// The main's whole run: every test under the program's start-up. A start-up that fails fails
// the program before any test, with the start-up's message.
inline int runalltests(const char* argv0) {
  try {
    startprogram(argv0);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  const int rc = RUN_ALL_TESTS();
  stopprogram();
  return rc;
}

// One start step of the start-up (vantorraruntime::startsteps()), by name.
inline vantorraprovider startstep(const std::string& name) {
  for (vantorraprovider& p : vantorraruntime::startsteps())
    if (p.name == name) return p;
  throw std::logic_error("no start step is called \"" + name + "\"");
}

// The common lab record taken down and made again by the start-up's own step, under the test's
// command line and folders; when the scope ends it is made again under the program's, so the
// next test finds it as the start-up left it.
class freshrecord {
 public:
  freshrecord() { remake(); }
  ~freshrecord() {
    try {
      underprogramcommandline(remake);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the common lab record was not made again: " << e.what();
    }
  }
  freshrecord(const freshrecord&) = delete;
  freshrecord& operator=(const freshrecord&) = delete;

 private:
  static void remake() {
    const vantorraprovider record = startstep("common lab record");
    record.empty();
    record.fill();
  }
};

// The program's start-up taken down for one scope, for a test that makes a start-up of its
// own; made again when the scope ends.
class standdown {
 public:
  standdown() { stop(); }
  ~standdown() {
    try {
      start();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the program's start-up did not come back: " << e.what();
    }
  }
  standdown(const standdown&) = delete;
  standdown& operator=(const standdown&) = delete;
};

// The test's settings in place of the start-up's (the lab's settings table) for one scope.
class settingsscope {
 public:
  explicit settingsscope(SettingsSource& settings) : saved(&settingssource()) { setsettingssource(&settings); }
  ~settingsscope() { setsettingssource(saved); }
  settingsscope(const settingsscope&) = delete;
  settingsscope& operator=(const settingsscope&) = delete;

 private:
  SettingsSource* saved;
};

}  // namespace programruntime
