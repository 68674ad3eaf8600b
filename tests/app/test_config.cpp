#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/drenmorconfig.h"
#include "base/QZRLib.h"
#include "platform/inifile.h"
#include "platform/system.h"
#include "tests/support/tempdir.h"

namespace {

TEST(MonitorConfig, SectionNamesAndListLines) {
  EXPECT_EQ(foldersectionname("/srv/lab/orders", ""), "_srv_lab_orders");
  EXPECT_EQ(foldersectionname("C:\\Lab:x", "a"), "C__Lab_x&a");
  EXPECT_EQ(foldersectionname("/srv/in", "night shift"), "_srv_in&night shift");

  EXPECT_EQ(folderlistline("_srv_in", "/srv/in"), "/srv/in");
  EXPECT_EQ(folderlistline("_srv_in&a", "/srv/in"), "/srv/in&a");
  EXPECT_EQ(folderlistline("_Active", ""), "");
  // The variant part of a line is at most 30 characters, the "&" included.
  const std::string longvariant(40, 'v');
  EXPECT_EQ(folderlistline("_srv_in&" + longvariant, "/srv/in"), "/srv/in&" + std::string(29, 'v'));
  const auto repeat = [](const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  // Characters, not bytes, are counted.
  EXPECT_EQ(folderlistline("_x&" + repeat("é", 40), "/x"), "/x&" + repeat("é", 29));

}

// List lines taken apart against the configuration: the "&" of a variant is the one after
// which a section with that Name exists; a path's own "&" is part of the folder.
TEST(MonitorConfig, FolderLinesAgainstTheConfiguration) {
  testsupport::TempDir dir;
  const std::string longvariant(40, 'v');
  platform::IniFile ini(dir.write("Drenmor.ini", "[_srv_in&night]\r\nName=/srv/in\r\n"
                                                 "[_srv_in&" + longvariant + "]\r\nName=/srv/in\r\n"
                                                 "[_srv_R&D]\r\nName=/srv/R&D\r\n"
                                                 "[_srv_R&D&a]\r\nName=/srv/R&D\r\n"
                                                 "[_srv_R]\r\nName=/srv/R\r\n"
                                                 "[_x&y&z]\r\nName=/x\r\n"));
  struct Case {
    std::string line, folder, variant, section;
  };
  const std::vector<Case> cases = {
      {"/srv/in&night", "/srv/in", "night", "_srv_in&night"},
      {"/srv/in", "/srv/in", "", "_srv_in"},
      {"/srv/R&D", "/srv/R&D", "", "_srv_R&D"},
      {"/srv/R&D&a", "/srv/R&D", "a", "_srv_R&D&a"},
      {"/srv/R", "/srv/R", "", "_srv_R"},
      {"/x&y&z", "/x", "y&z", "_x&y&z"},  // a variant may hold "&"
      {"/new/A&B", "/new/A&B", "", "_new_A&B"},  // just added, no section yet
  };
  for (const auto& c : cases) {
    const tfolderline parts = parsefolderline(c.line, &ini);
    EXPECT_EQ(parts.folder, c.folder) << c.line;
    EXPECT_EQ(parts.variant, c.variant) << c.line;
    EXPECT_EQ(parts.section, c.section) << c.line;
  }
  std::string folder, variant;
  splitfolderline("/srv/in&" + longvariant, folder, variant, &ini);
  EXPECT_EQ(variant, std::string(30, 'v'));

  // The list lines of those sections: a path's "&" is no variant, a variant follows the Name.
  EXPECT_EQ(folderlistline("_srv_R&D", "/srv/R&D"), "/srv/R&D");
  EXPECT_EQ(folderlistline("_srv_R&D&a", "/srv/R&D"), "/srv/R&D&a");
  EXPECT_EQ(folderlistline("orders&b", "/srv/orders"), "/srv/orders&b");  // named by hand
}

TEST(MonitorConfig, ActiveTimes) {
  struct Case {
    std::string text;
    int minutes;
    std::string normal;
  };
  const std::vector<Case> cases = {
      {"06:30", 390, "06:30"}, {"9:00", 540, "09:00"},  {" 9:00", 540, "09:00"}, {"9 :00", 540, "09:00"},
      {"19:30", 1170, "19:30"}, {"  :  ", -1, "  :  "}, {"", -1, ""},             {"9:0", -1, "9:0"},
      {"ab:cd", -1, "ab:cd"},  {"10:75", -1, "10:75"},  {"0630", -1, "0630"},   {"24:00", 1440, "24:00"},
      {"25:00", -1, "25:00"},  {"25:99", -1, "25:99"},  {"9.00", -1, "9.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(activetimeminutes(c.text), c.minutes) << "[" << c.text << "]";
    EXPECT_EQ(normalactivetime(c.text), c.normal) << "[" << c.text << "]";
  }
}

TEST(MonitorConfig, SizeConversion) {
  struct Case {
    std::string typed;
    bool ok;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"1G", true, "1073741824"},   {"1g", true, "1073741824"},  {"2G", false, ""},
      {"2047M", true, "2146435072"}, {"2048M", false, ""},         {" 10 m ", true, "10485760"},
      {"mm5", true, "5242880"},      {"abcM", false, ""},          {"1.5G", false, ""},
      {"M", false, ""},              {"500", true, "500"},         {"lots", true, "lots"},
      {"99999999999M", false, ""},   {"-1M", true, "-1048576"},
  };
  for (const auto& c : cases) {
    std::string stored = "unchanged";
    std::string error;
    EXPECT_EQ(convertsizetext(c.typed, stored, error), c.ok) << c.typed;
    if (c.ok) {
      EXPECT_EQ(stored, c.stored) << c.typed;
    } else {
      EXPECT_EQ(stored, "unchanged") << c.typed;
      EXPECT_FALSE(error.empty()) << c.typed;
    }
  }
}

// The file holds bytes: only a whole number within 32 bits is a Size the check can use.
TEST(MonitorConfig, SizeAsTheFileHoldsIt) {
  struct Case {
    std::string text;
    bool readable;
    int bytes;
  };
  const std::vector<Case> cases = {
      {"5000", true, 5000},        {" 2147483647 ", true, 2147483647}, {"-1", true, -1},  {"", true, -1},
      {"   ", true, -1},           {"100M", false, 0},                  {"1G", false, 0}, {"3000000000", false, 0},
      {"1.5", false, 0},           {"lots", false, 0},                  {"-5", false, 0}, {"0", true, 0},
  };
  for (const auto& c : cases) {
    int bytes = 12345;
    EXPECT_EQ(readsizebytes(c.text, bytes), c.readable) << "[" << c.text << "]";
    EXPECT_EQ(bytes, c.bytes) << "[" << c.text << "]";
  }
}

TEST(MonitorConfig, ConfigurationFileName) {
  const auto saved = platform::commandline();
  platform::setcommandline({"drenmor", "INI=/etc/lab/Monitor.ini"});
  EXPECT_EQ(findconfigname(), "/etc/lab/Monitor.ini");
  platform::setcommandline({"drenmor"});
  datafoldercache = "/srv/labdata/";
  EXPECT_EQ(findconfigname(), "/srv/labdata/config_files/Drenmor.ini");
  datafoldercache.clear();
  platform::setcommandline(saved);
}

// A configuration file that is there but cannot be read is told from one that is not there,
// with the system's reason; the file without read permission is tried as a user without it
// (root reads every file).
TEST(MonitorConfig, ConfigurationFileThatCannotBeRead) {
  testsupport::TempDir dir;
  const std::string file = dir.write("Drenmor.ini", "[_Active]\r\n");
  EXPECT_EQ(configreadproblem(file), "");
  EXPECT_EQ(configreadproblem(dir / "none.ini"), "");
  EXPECT_EQ(configreadproblem(dir.path()), std::strerror(EISDIR));
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  ::chmod(dir.path().c_str(), 0755);
  const auto denied = [&] { return configreadproblem(file) == std::strerror(EACCES); };
  if (::geteuid() == 0) {
    EXPECT_EXIT(
        {
          if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(2);
          std::_Exit(denied() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  } else {
    EXPECT_TRUE(denied());
  }
}

}  // namespace
