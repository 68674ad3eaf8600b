// A home of the test program's own. The test mains make one before anything else runs: HOME,
// the XDG folders (configuration, data, cache, documents), the shared documents folder and the
// temporary folder (TMPDIR, and with it the library's private scratch folder) point into a
// fresh private folder under the temporary folder, so neither the library (its local folder,
// its logs, its scratch files) nor Qt (its settings, such as the file dialog's history) ever
// writes into the folders of the user who runs the tests, whether the program runs under
// scripts/run-tests.sh or by hand. The folder goes when the program ends.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace testsupport {

class PrivateHome {
 public:
  PrivateHome() : owner_(::getpid()) {
    const char* outer = std::getenv("HOME");
    outerhome() = outer ? outer : "";
    outertemp() = tempbase();
    std::string tmpl = outertemp() + "/drenmor-home-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make the test program's home");
    path_ = tmpl;
    pointintohome();
  }
  // HOME and the folders' variables point into the home again, and the folders are there.
  void pointintohome() const {
    const struct {
      const char* variable;
      const char* folder;
    } folders[] = {
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_DOCUMENTS_DIR", "/Documents"},
        {"VANTORRA_PUBLIC_DOCUMENTS", "/shared-documents"},
        {"TMPDIR", "/tmp"},
    };
    ::setenv("HOME", path_.c_str(), 1);
    for (const auto& f : folders) {
      const std::string folder = path_ + f.folder;
      std::filesystem::create_directories(folder);
      ::setenv(f.variable, folder.c_str(), 1);
    }
  }
  ~PrivateHome() {
    // A forked child that leaves through exit() must not take its parent's home away.
    if (::getpid() != owner_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    // What runs after the home is gone (the clean-up of later static objects) still finds a
    // temporary folder that is there.
    ::setenv("TMPDIR", outertemp().c_str(), 1);
  }
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

  const std::string& path() const { return path_; }
  // The temporary folder the home is made in: $TMPDIR as the program found it when it is a
  // folder, else /tmp.
  static std::string tempbase() {
    if (!outertemp().empty()) return outertemp();
    const char* tmp = std::getenv("TMPDIR");
    std::error_code ec;
    return tmp && *tmp && std::filesystem::is_directory(tmp, ec) ? std::string(tmp) : std::string("/tmp");
  }
  // The temporary folder as the program found it (empty before the home is made).
  static std::string& outertemp() {
    static std::string temp;
    return temp;
  }
  // HOME as the program found it (empty when it was not set).
  static std::string& outerhome() {
    static std::string home;
    return home;
  }

 private:
  pid_t owner_;
  std::string path_;
};

}  // namespace testsupport
