#include <gtest/gtest.h>

#include "platform/inifile.h"
#include "platform/system.h"
#include "tests/support/tempdir.h"

namespace {

using platform::IniFile;
using platform::StringList;
using testsupport::TempDir;

TEST(IniFile, ReadsWindowsStyleFiles) {
  TempDir dir;
  const std::string path = dir.write("a.ini",
                                     "\xEF\xBB\xBF; comment\r\n"
                                     "[Zeta]\r\n"
                                     "Name = /srv/orders \r\n"
                                     "Limit=100\r\n"
                                     "\r\n"
                                     "[alpha]\n"
                                     "Hex=$10\n"
                                     "Bad=12x\n"
                                     "Flag=1\n");
  IniFile ini(path);
  StringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections.Lines(), (std::vector<std::string>{"Zeta", "alpha"}));  // file order
  EXPECT_EQ(ini.ReadString("ZETA", "name", "x"), "/srv/orders");
  EXPECT_EQ(ini.ReadString("zeta", "missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("nosection", "Name", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("Zeta", "Limit", 0), 100);
  EXPECT_EQ(ini.ReadInteger("Alpha", "Hex", 0), 16);
  EXPECT_EQ(ini.ReadInteger("Alpha", "Bad", 7), 7);
  EXPECT_TRUE(ini.ReadBool("Alpha", "Flag", false));
  StringList keys;
  ini.ReadSection("zeta", keys);
  EXPECT_EQ(keys.Lines(), (std::vector<std::string>{"Name", "Limit"}));
  ini.ReadSectionValues("Zeta", keys);
  EXPECT_EQ(keys.Lines(), (std::vector<std::string>{"Name=/srv/orders", "Limit=100"}));
  EXPECT_TRUE(ini.SectionExists("ALPHA"));
  EXPECT_TRUE(ini.ValueExists("alpha", "hex"));
  EXPECT_FALSE(ini.ValueExists("alpha", "nothing"));
}

TEST(IniFile, WritesRawTextAndKeepsLayout) {
  TempDir dir;
  const std::string path = dir.write("b.ini", "; keep me\r\n[One]\r\nA=1\r\n\r\n[Two]\r\nB=2\r\n");
  IniFile ini(path);
  EXPECT_TRUE(ini.WriteString("one", "a", "  :  "));
  EXPECT_TRUE(ini.WriteString("One", "New", "C:\\path\\x=y"));
  EXPECT_TRUE(ini.WriteString("Three", "K", "v"));
  EXPECT_EQ(TempDir::read(path),
            "; keep me\r\n[One]\r\nA=  :  \r\nNew=C:\\path\\x=y\r\n\r\n[Two]\r\nB=2\r\n[Three]\r\nK=v\r\n");
  IniFile again(path);
  EXPECT_EQ(again.ReadString("One", "New", ""), "C:\\path\\x=y");
}

TEST(IniFile, EraseSectionAndDeleteKeyAreWrittenAtOnce) {
  TempDir dir;
  const std::string path = dir.write("c.ini", "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n[a]\r\nw=4\r\n");
  IniFile ini(path);
  ini.EraseSection("a");  // both spellings go
  EXPECT_EQ(TempDir::read(path), "[B]\r\nz=3\r\n");
  ini.DeleteKey("b", "Z");
  EXPECT_EQ(TempDir::read(path), "[B]\r\n");
  EXPECT_TRUE(ini.EraseSection("none"));
}

TEST(IniFile, WithoutAutoflushChangesWaitForUpdateFile) {
  TempDir dir;
  const std::string path = dir / "d.ini";
  IniFile ini(path, false);
  ini.WriteString("S", "k", "v");
  EXPECT_FALSE(platform::fileexists(path));
  EXPECT_TRUE(ini.UpdateFile());
  EXPECT_EQ(TempDir::read(path), "[S]\r\nk=v\r\n");
  ini.WriteString("S", "k", "w");
  ini.Reload();
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
}

TEST(IniFile, MissingFileReadsAsEmptyAndFailedWriteIsReported) {
  TempDir dir;
  IniFile ini(dir / "nofolder/e.ini");
  StringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections.Count(), 0);
  EXPECT_FALSE(ini.WriteString("S", "k", "v"));
  EXPECT_FALSE(ini.LastError().empty());
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");  // kept in memory
}

}  // namespace

namespace {

TEST(IniFile, NamesAndValuesThatWouldOpenLinesAreRefused) {
  TempDir dir;
  const std::string path = dir.write("c.ini", "[A]\r\nK=1\r\n");
  IniFile ini(path);
  for (const char* section : {"x]\r\n[Admin", "x]", "[x", "a\nb", "a\rb"})
    EXPECT_FALSE(ini.WriteString(section, "K", "v")) << section;
  EXPECT_FALSE(ini.WriteString("A", "K", "v\r\n[Admin]"));
  EXPECT_FALSE(ini.WriteString("A", "K", "v\nw"));
  EXPECT_FALSE(ini.LastError().empty());
  EXPECT_EQ(TempDir::read(path), "[A]\r\nK=1\r\n");
  EXPECT_TRUE(ini.WriteString("A", "K", "a.b_c@d-e"));
}

}  // namespace
