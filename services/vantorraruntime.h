// The one start-up of a program built on the library: fills every link from a lower folder to
// a higher one (the record of base/providers.h and the provider interfaces of platform/ and
// base/), in an order that works, checks that each needed one is there, starts the lab tables'
// layer and the common lab record, and takes all of it down in reverse order at the end.
//
// The monitor makes one in app/main.cpp with its window-system providers (pictures, printers,
// user prompt, message pump, heartbeat timer); test programs and benchmarks that need the whole
// library make one without them, and replace single providers for a scope where they must.
#pragma once

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// One link of the wiring.
struct vantorraprovider {
  std::string name;                // what it provides; start-up errors and lines name it
  std::string from;                // who provides it
  bool needed = true;              // false: a program may run without it
  std::string without;             // what happens without it, for the start-up line
  std::function<void()> fill;      // puts it in place
  std::function<void()> empty;     // takes it out at the end (none: nothing to take out)
  std::function<bool()> present;   // whether it is in place after fill (none: fill suffices)
};

struct vantorraruntimeoptions {
  // The program's own providers (the window system's), filled after the library's links and
  // before the lab record is made, in this order.
  std::vector<vantorraprovider> program;
  // Providers, by name, replaced by these (a test's own stock engine, say).
  std::vector<vantorraprovider> replace;
  // Providers, by name, that this program runs without: a needed one is a start-up error, an
  // optional one a start-up line.
  std::set<std::string> leaveout;
  // Where the start-up lines go; none: standard error.
  std::function<void(const std::string&)> log;
};

// A needed provider that is missing, or a name in the options that no provider has.
class vantorrastartuperror : public std::runtime_error {
 public:
  vantorrastartuperror(const std::string& provider, const std::string& message)
      : std::runtime_error(message), providername(provider) {}
  const std::string& provider() const { return providername; }

 private:
  std::string providername;
};

class vantorraruntime {
 public:
  // Fills and starts everything; throws vantorrastartuperror, with everything it filled taken
  // down again, when a needed provider is missing.
  explicit vantorraruntime(vantorraruntimeoptions options = {});
  ~vantorraruntime();
  vantorraruntime(const vantorraruntime&) = delete;
  vantorraruntime& operator=(const vantorraruntime&) = delete;

  // The library's links and start-up steps in start-up order (the program's providers come
  // between the links and the steps).
  static std::vector<vantorraprovider> libraryproviders();
  static std::vector<vantorraprovider> startsteps();

  // The lines written at start-up (the optional providers that are not there).
  const std::vector<std::string>& startuplines() const { return lines; }

 private:
  void takedown() noexcept;
  std::vector<vantorraprovider> filled;  // in the order they were filled
  std::vector<std::string> lines;
};
