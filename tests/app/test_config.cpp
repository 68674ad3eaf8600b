#include <gtest/gtest.h>

#include "app/drenmorconfig.h"
#include "base/QZRLib.h"
#include "platform/system.h"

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

  std::string folder, variant;
  splitfolderline("/srv/in&night", folder, variant);
  EXPECT_EQ(folder, "/srv/in");
  EXPECT_EQ(variant, "night");
  splitfolderline("/srv/in", folder, variant);
  EXPECT_EQ(folder, "/srv/in");
  EXPECT_EQ(variant, "");
  splitfolderline("/srv/in&" + longvariant, folder, variant);
  EXPECT_EQ(variant, std::string(30, 'v'));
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

}  // namespace
