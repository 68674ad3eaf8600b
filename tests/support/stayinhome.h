// The test programs stay in their own home (tests/support/privatehome.h) from the first test to
// the last. After each test, every folder the library or Qt writes to without being told where
// is resolved as they would resolve it now: the documents folder's Vantorra, the shared
// documents folder's Vantorra, the configuration folder (Qt's settings such as QtProject.conf),
// the temporary folder and the library's scratch folder in it. A test that left one of them
// outside the program's home (a variable set to a folder of the user's, unset so that a default
// such as /srv/Documents applies, or pointing at a temporary folder that is gone) fails, naming
// each folder, and the variables are pointed back into the home for the tests after it.
//
// The check is made inside the program, by what the program itself resolves: a run never fails
// because another program of the user (the monitor started by hand, say) wrote into the user's
// own folders meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/qzrfolders.h"
#include "platform/system.h"
#include "tests/support/privatehome.h"

namespace testsupport {

struct ResolvedFolder {
  std::string what;
  std::string path;
};

// The user's configuration folder by the rule Qt follows on Linux: XDG_CONFIG_HOME when it is
// an absolute path, else ~/.config. Programs with Qt ask Qt itself.
inline std::string xdgconfigfolder() {
  const std::string xdg = platform::getenvironment("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  return platform::getenvironment("HOME") + "/.config";
}

// The path lies in the folder (or is the folder), links and "." or ".." resolved as far as the
// path exists. An empty path, or one that cannot be resolved, lies nowhere.
inline bool liesin(const std::string& folder, const std::string& path) {
  if (path.empty() || folder.empty()) return false;
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return false;
  const std::filesystem::path full = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) return false;
  const std::filesystem::path relative = full.lexically_relative(base);
  return !relative.empty() && *relative.begin() != "..";
}

// The folders the library and Qt resolve now that lie outside home, each with what it is.
inline std::vector<ResolvedFolder> foldersoutside(const std::string& home, const std::string& configfolder) {
  std::vector<ResolvedFolder> outside;
  const std::string temporary = platform::temporaryfolder();
  const ResolvedFolder folders[] = {
      {"the documents folder's " + productfoldername, addslash(platform::documentsfolder()) + productfoldername},
      {"the shared documents folder's " + productfoldername,
       addslash(platform::publicdocumentsfolder()) + productfoldername},
      {"the configuration folder (Qt's settings)", configfolder},
      {"the temporary folder (and the library's scratch folder in it)", temporary},
  };
  for (const ResolvedFolder& f : folders)
    if (!liesin(home, f.path)) outside.push_back(f);
  // The scratch folder is made when it is asked for: only once its temporary folder is known
  // to lie in the home.
  if (liesin(home, temporary)) {
    const std::string scratch = platform::privatetempfolder();
    if (!liesin(home, scratch)) outside.push_back({"the library's scratch folder", scratch});
  }
  return outside;
}

// Fails a test that ends with a folder outside the program's home, and points the folders back.
class StayInHome : public ::testing::EmptyTestEventListener {
 public:
  StayInHome(const PrivateHome& home, std::function<std::string()> configfolder)
      : home_(home), configfolder_(std::move(configfolder)) {}

  void OnTestEnd(const ::testing::TestInfo&) override {
    try {
      const std::vector<ResolvedFolder> outside = foldersoutside(home_.path(), configfolder_());
      if (outside.empty()) return;
      std::string list;
      for (const ResolvedFolder& f : outside) list += "\n  " + f.what + ": " + f.path;
      ADD_FAILURE() << "The test left folders the library writes to outside the program's own home "
                    << home_.path() << " (they are pointed back into it for the tests after it):" << list;
      home_.pointintohome();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "The folders of the program's own home could not be checked: " << e.what();
    }
  }

 private:
  const PrivateHome& home_;
  std::function<std::string()> configfolder_;
};

// Checks after every test of the program that its folders stayed in home (the test mains call
// it after InitGoogleTest). configfolder gives the configuration folder; by default the XDG rule.
inline void stayinhome(const PrivateHome& home, std::function<std::string()> configfolder = xdgconfigfolder) {
  ::testing::UnitTest::GetInstance()->listeners().Append(new StayInHome(home, std::move(configfolder)));
}

}  // namespace testsupport
