// The test program runs in a home of its own: what the library writes without being told where
// (its local folder, the poster's day log) lands there, never in the folders of the user who
// runs the tests.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/mail/qzrpost.h"
#include "base/qzrfolders.h"
#include "platform/system.h"
#include "tests/support/privatehome.h"

namespace {

std::string environmentvalue(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool startswith(const std::string& text, const std::string& start) {
  return !start.empty() && text.compare(0, start.size(), start) == 0;
}

TEST(ProgramHome, WhatTheLibraryWritesStaysInTheProgramsOwnHome) {
  platform::setcommandline({"test_mail"});  // no LOCALFOLDER switch: the default folders
  const std::string home = environmentvalue("HOME");
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  EXPECT_NE(std::filesystem::weakly_canonical(home), std::filesystem::weakly_canonical(user->pw_dir))
      << "the tests run in the user's own home";
  EXPECT_NE(home, testsupport::PrivateHome::outerhome());
  EXPECT_TRUE(startswith(home, testsupport::PrivateHome::tempbase())) << home;
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR",
                               "VANTORRA_PUBLIC_DOCUMENTS", "TMPDIR"})
    EXPECT_TRUE(startswith(environmentvalue(variable), home + "/")) << variable << "=" << environmentvalue(variable);

  EXPECT_TRUE(startswith(localfolder(), home + "/")) << localfolder();
  EXPECT_TRUE(startswith(platform::privatetempfolder(), home + "/")) << platform::privatetempfolder();
  std::string logname;
  {
    TQZRPost poster;
    poster.AddExtraField("job", "1");
    poster.Savelog();
    logname = poster.LogName();
  }
  EXPECT_TRUE(startswith(logname, home + "/")) << logname;
  EXPECT_TRUE(std::filesystem::exists(logname)) << logname;
}

}  // namespace
