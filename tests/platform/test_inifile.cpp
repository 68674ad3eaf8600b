/*
 * Runs IniFile against real files and compares both the values read and the exact bytes left on
 * disk. Bytes are decoded into lines, names are looked up without regard to case, and a write
 * changes or adds one line and leaves the others alone. With autoflush a change reaches the disk
 * at once; without it, changes wait in memory for UpdateFile. Reads and writes also take in edits
 * made to the file by others. Many tests open a second IniFile on the same path, so that the value
 * comes from disk and not from the first object's memory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/inifile.h"
#include "platform/system.h"
#include "tests/support/tempdir.h"

namespace {

using platform::IniFile;
using platform::StringList;
using testsupport::TempDir;

TEST(IniFile, ReadsWindowsStyleFiles) {
  TempDir dir;
  // The mark stands before the first comment and must not become part of it. Zeta's lines end in
  // CR LF and alpha's in LF alone, and both kinds are accepted in one file.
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
  // Blanks around the equals sign and at the end of the line are dropped, and both names match in
  // another spelling.
  EXPECT_EQ(ini.ReadString("ZETA", "name", "x"), "/srv/orders");
  EXPECT_EQ(ini.ReadString("zeta", "missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("nosection", "Name", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("Zeta", "Limit", 0), 100);
  // A leading dollar sign means hexadecimal, so $10 is 16.
  EXPECT_EQ(ini.ReadInteger("Alpha", "Hex", 0), 16);
  // The text must be a number as a whole: 12x gives the default 7 and not 12.
  EXPECT_EQ(ini.ReadInteger("Alpha", "Bad", 7), 7);
  EXPECT_TRUE(ini.ReadBool("Alpha", "Flag", false));
  StringList keys;
  ini.ReadSection("zeta", keys);
  EXPECT_EQ(keys.Lines(), (std::vector<std::string>{"Name", "Limit"}));
  // The list still holds the two key names from the call above; they are replaced, not added to.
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
  // The existing line is found as [One] and A, and the file's spelling of the key stays. The
  // blanks of the value are written out as given.
  EXPECT_TRUE(ini.WriteString("one", "a", "  :  "));
  // A new key goes after the section's last filled line, ahead of the blank line that sets off
  // [Two]. The value holds an equals sign of its own, so reading must split at the first one.
  EXPECT_TRUE(ini.WriteString("One", "New", "C:\\path\\x=y"));
  // A section that doesn't exist yet is added at the end of the file together with its heading.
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
  // Removing the last key leaves the heading, so the section goes on existing without keys.
  ini.DeleteKey("b", "Z");
  EXPECT_EQ(TempDir::read(path), "[B]\r\n");
  // Erasing a section that isn't there counts as success, since there is nothing left to do.
  EXPECT_TRUE(ini.EraseSection("none"));
}

TEST(IniFile, WithoutAutoflushChangesWaitForUpdateFile) {
  TempDir dir;
  const std::string path = dir / "d.ini";
  IniFile ini(path, false);
  ini.WriteString("S", "k", "v");
  // Neither opening a missing file nor changing a value in memory creates it.
  EXPECT_FALSE(platform::fileexists(path));
  EXPECT_TRUE(ini.UpdateFile());
  EXPECT_EQ(TempDir::read(path), "[S]\r\nk=v\r\n");
  ini.WriteString("S", "k", "w");
  // The change to w was not flushed, so reloading drops it and the v on disk is read again.
  ini.Reload();
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
}

TEST(IniFile, MissingFileReadsAsEmptyAndFailedWriteIsReported) {
  TempDir dir;
  // The parent folder doesn't exist. Opening still works and gives an empty configuration; the
  // trouble appears at the first write, which doesn't create the folder.
  IniFile ini(dir / "nofolder/e.ini");
  StringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections.Count(), 0);
  EXPECT_FALSE(ini.WriteString("S", "k", "v"));
  EXPECT_FALSE(ini.LastError().empty());
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");  // kept in memory
}

// Someone edits the file while it is open: a write changes only its own key and keeps the
// rest, and reads see the edit.
TEST(IniFile, EditsMadeByOthersAreKept) {
  TempDir dir;
  const std::string path = dir.write("f.ini", "[_Active]\r\nActivefrom=06:30\r\n[A]\r\nName=/a\r\n");
  IniFile ini(path);
  EXPECT_EQ(ini.ReadString("A", "Name", ""), "/a");
  // The stream is a temporary that closes at the end of this statement, so the new content is on
  // disk before the next read.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << "; by hand\r\n[_Active]\r\nActivefrom=06:30\r\n[A]\r\nName=/a\r\nLimit=7\r\n[B]\r\nName=/b\r\n";
  // This object has already read the old content, in which Limit was absent, so the answer 7
  // requires a fresh look at the file.
  EXPECT_EQ(ini.ReadString("A", "Limit", ""), "7");
  EXPECT_TRUE(ini.SectionExists("B"));
  // The new key must be merged into the content as edited. Writing back the lines from the first
  // read would lose Limit, [B] and the comment.
  EXPECT_TRUE(ini.WriteString("_Active", "Activeto", "19:30"));
  EXPECT_EQ(TempDir::read(path),
            "; by hand\r\n[_Active]\r\nActivefrom=06:30\r\nActiveto=19:30\r\n[A]\r\nName=/a\r\nLimit=7\r\n"
            "[B]\r\nName=/b\r\n");
  // Pending changes of a file without autoflush go on top of the file as it is at UpdateFile.
  IniFile later(path, false);
  EXPECT_TRUE(later.WriteString("A", "Limit", "8"));
  std::ofstream(path, std::ios::binary | std::ios::app) << "[C]\r\nName=/c\r\n";
  // A pending change wins over the file, which still says 7 here.
  EXPECT_EQ(later.ReadString("A", "Limit", ""), "8");
  EXPECT_TRUE(later.UpdateFile());
  IniFile check(path);
  EXPECT_EQ(check.ReadString("A", "Limit", ""), "8");
  // Section C was added after the pending change was made, and it survives the flush.
  EXPECT_EQ(check.ReadString("C", "Name", ""), "/c");
  EXPECT_EQ(check.ReadString("B", "Name", ""), "/b");
}

TEST(IniFile, ASymbolicLinkIsWrittenThrough) {
  TempDir dir;
  const std::string target = dir.write("real/Drenmor.ini", "[A]\r\nk=1\r\n");
  std::filesystem::create_directory(dir / "conf");
  const std::string link = dir / "conf/Drenmor.ini";
  // The target is relative to conf, where the link is, and not to the working folder.
  ASSERT_EQ(::symlink("../real/Drenmor.ini", link.c_str()), 0);
  IniFile ini(link);
  EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
  EXPECT_TRUE(ini.WriteString("A", "k", "2"));
  // Replacing the path with a new file would turn the link into an ordinary file and leave the
  // target at k=1, so the write has to go to what the link points at.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(TempDir::read(target), "[A]\r\nk=2\r\n");
  EXPECT_EQ(IniFile(link).ReadString("A", "k", ""), "2");
}

// One value can never add keys or sections: line breaks in names and values are refused and
// the file stays as it was.
TEST(IniFile, LineBreaksAreRefused) {
  TempDir dir;
  const std::string before = "[A]\r\nk=1\r\n";
  const std::string path = dir.write("g.ini", before);
  struct Case {
    std::string section, key, value;
  };
  // A lone CR counts as a line break as well. The other cases would not read back under the same
  // name: key x=y would come back as key x with value y=v, and key [B] could pass for a heading.
  // Empty section and key names are refused too.
  const std::vector<Case> cases = {
      {"A", "k", "2\r\n[Evil]\r\nx=1"}, {"A", "k", "2\nLimit=0"},   {"A", "k", "2\r"},
      {"A", "new\nkey", "v"},              {"A", "x=y", "v"},            {"A", "", "v"},
      {"A]\r\n[B", "k", "v"},               {"", "k", "v"},               {"A", "[B]", "v"},
  };
  IniFile ini(path);
  for (const auto& c : cases) {
    EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.section << "|" << c.key << "|" << c.value;
    EXPECT_FALSE(ini.LastError().empty());
  }
  EXPECT_EQ(TempDir::read(path), before);
  // A refused value is not kept in memory either, unlike one whose write to disk failed.
  EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
}

TEST(IniFile, SectionNamesHoldingBracketsAndEquals) {
  TempDir dir;
  const std::string path = dir / "h.ini";
  IniFile ini(path);
  // The heading becomes [_srv_a]b], so the name must run to the last bracket of the line; stopping
  // at the first would give _srv_a.
  EXPECT_TRUE(ini.WriteString("_srv_a]b", "Name", "/srv/a]b"));
  // A heading line may hold an equals sign and must still not be taken for a key line.
  EXPECT_TRUE(ini.WriteString("_srv_a=b", "Name", "/srv/a=b"));
  EXPECT_TRUE(ini.WriteString("_srv_R&D", "Name", "/srv/R&D"));
  IniFile again(path);
  StringList sections;
  again.ReadSections(sections);
  EXPECT_EQ(sections.Lines(), (std::vector<std::string>{"_srv_a]b", "_srv_a=b", "_srv_R&D"}));
  EXPECT_EQ(again.ReadString("_srv_a]b", "Name", ""), "/srv/a]b");
  EXPECT_EQ(again.ReadString("_srv_a=b", "Name", ""), "/srv/a=b");
}

}  // namespace

namespace {

TEST(IniFile, NamesAndValuesThatWouldOpenLinesAreRefused) {
  TempDir dir;
  const std::string path = dir.write("c.ini", "[A]\r\nK=1\r\n");
  IniFile ini(path);
  // A closing bracket is harmless in a section name by itself; in the first case it is the line
  // break after it that causes the refusal.
  for (const char* section : {"x]\r\n[Admin", "", "a\nb", "a\rb"})
    EXPECT_FALSE(ini.WriteString(section, "K", "v")) << section;
  EXPECT_FALSE(ini.WriteString("A", "K", "v\r\n[Admin]"));
  EXPECT_FALSE(ini.WriteString("A", "K", "v\nw"));
  EXPECT_FALSE(ini.LastError().empty());
  EXPECT_EQ(TempDir::read(path), "[A]\r\nK=1\r\n");
  // Refusals leave the object usable, and ordinary punctuation in a value is accepted.
  EXPECT_TRUE(ini.WriteString("A", "K", "a.b_c@d-e"));
}

}  // namespace

namespace {

const std::string Mark = "\xEF\xBB\xBF";

// A file edited by two editors: a UTF-8 mark, a section in UTF-8 and one Windows-1252 byte
// (0xE9, é) elsewhere. Every read gives the same names and values, and each write keeps the
// mark, writes its own line in UTF-8 and leaves the other lines' bytes as they were.
TEST(IniFile, AMarkedFileWithAStrayByteReadsTheSameAfterEachWrite) {
  TempDir dir;
  // The literal is split after \xE9 because a hex escape takes in every hex digit that follows,
  // and the letter e is one.
  const std::string path = dir.write("Drenmor.ini", Mark +
                                                        "[_Active]\r\nActivefrom=06:30\r\n"
                                                        "[Café]\r\nName=/srv/café\r\nLimit=7\r\n"
                                                        "[Other]\r\nNote=Ren\xE9" "e\r\n");
  IniFile ini(path);
  EXPECT_NE(ini.Notice().find("1 byte that is not UTF-8"), std::string::npos) << ini.Notice();
  EXPECT_NE(ini.Notice().find("line 7"), std::string::npos) << ini.Notice();
  EXPECT_EQ(ini.ReadString("Other", "Note", ""), "Renée");
  ASSERT_TRUE(ini.WriteString("Café", "Email", "lab@example.org")) << ini.LastError();
  const std::string key[] = {"Email", "Extension"};
  const std::string value[] = {"lab@example.org", "*.oma|*.xfr"};
  // Round 0 checks the file after the Email write and then adds Extension; round 1 checks the file
  // after that second write. Both open the file anew.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string bytes = TempDir::read(path);
    // Were the mark lost on a write, the next reader would have to judge the encoding from the
    // bytes alone.
    ASSERT_EQ(bytes.substr(0, 3), Mark);
    IniFile again(path);
    EXPECT_NE(again.Notice().find("1 byte that is not UTF-8"), std::string::npos) << again.Notice();
    StringList sections;
    again.ReadSections(sections);
    EXPECT_EQ(sections.Lines(), (std::vector<std::string>{"_Active", "Café", "Other"}));
    EXPECT_EQ(again.ReadString("Café", "Name", "<default>"), "/srv/café");
    EXPECT_EQ(again.ReadInteger("Café", "Limit", 100), 7);
    EXPECT_EQ(again.ReadString("Café", key[round], "<default>"), value[round]);
    EXPECT_EQ(again.ReadString("Other", "Note", ""), "Renée");
    if (round == 0) {
      ASSERT_TRUE(again.WriteString("Café", "Extension", "*.oma|*.xfr")) << again.LastError();
    }
  }
  // Note still holds the single byte 0xE9 although it reads as é, and both new keys stand at the
  // end of their own section.
  EXPECT_EQ(TempDir::read(path), Mark +
                                     "[_Active]\r\nActivefrom=06:30\r\n"
                                     "[Café]\r\nName=/srv/café\r\nLimit=7\r\nEmail=lab@example.org\r\n"
                                     "Extension=*.oma|*.xfr\r\n"
                                     "[Other]\r\nNote=Ren\xE9" "e\r\n");
}

TEST(IniFile, AFileKeepsTheFormItWasReadIn) {
  struct Case {
    const char* what;
    std::string bytes, written;
    const char* notice;
  };
  // The UTF-16 texts contain zero bytes, so their lengths are given; without them the strings
  // would end at the first zero. Their last line has no line break, and the write adds one before
  // the new key: 18 bytes, 4 for the break, 6 for N=ü and 4 for its own break make 32. The
  // Windows-1252 file is the exception to keeping its form: it is written back as UTF-8.
  const std::vector<Case> cases = {
      {"UTF-8 mark", Mark + "[A]\r\nK=é\r\n", Mark + "[A]\r\nK=é\r\nN=ü\r\n", ""},
      {"no mark", "[A]\r\nK=é\r\n", "[A]\r\nK=é\r\nN=ü\r\n", ""},
      {"UTF-16 LE", std::string("\xFF\xFE[\0A\0]\0\r\0\n\0K\0=\0\xE9\0", 18),
       std::string("\xFF\xFE[\0A\0]\0\r\0\n\0K\0=\0\xE9\0\r\0\n\0N\0=\0\xFC\0\r\0\n\0", 32), ""},
      {"UTF-16 BE", std::string("\xFE\xFF\0[\0A\0]\0\r\0\n\0K\0=\0\xE9", 18),
       std::string("\xFE\xFF\0[\0A\0]\0\r\0\n\0K\0=\0\xE9\0\r\0\n\0N\0=\0\xFC\0\r\0\n", 32), ""},
      {"Windows-1252 without a mark", "[A]\r\nK=\xE9\r\n", "[A]\r\nK=é\r\nN=ü\r\n", "read as Windows-1252"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.write("f.ini", c.bytes);
    IniFile ini(path);
    // An empty notice is found in any text, so this check says nothing for those cases; the next
    // one demands that no notice was given at all.
    EXPECT_NE(ini.Notice().find(c.notice), std::string::npos) << ini.Notice();
    EXPECT_EQ(std::string(c.notice).empty(), ini.Notice().empty()) << ini.Notice();
    ASSERT_TRUE(ini.WriteString("A", "N", "ü")) << ini.LastError();
    EXPECT_EQ(TempDir::read(path), c.written);
    IniFile again(path);
    EXPECT_EQ(again.ReadString("A", "K", ""), "é");
    EXPECT_EQ(again.ReadString("A", "N", ""), "ü");
  }
}

TEST(IniFile, TextThatIsNotUtf8IsRefused) {
  TempDir dir;
  const std::string path = dir.write("u.ini", Mark + "[A]\r\nK=1\r\n");
  IniFile ini(path);
  // Value, section and key are checked separately, since a bad byte in any of the three would
  // reach the file.
  EXPECT_FALSE(ini.WriteString("A", "K", "Ren\xE9" "e"));
  EXPECT_FALSE(ini.WriteString("Caf\xE9", "K", "v"));
  EXPECT_FALSE(ini.WriteString("A", "K\xE9", "v"));
  EXPECT_NE(ini.LastError().find("not UTF-8"), std::string::npos);
  // The message must itself be valid UTF-8, even though the text it complains about was not.
  EXPECT_TRUE(platform::isvalidutf8(ini.LastError()));
  EXPECT_EQ(TempDir::read(path), Mark + "[A]\r\nK=1\r\n");
  EXPECT_EQ(ini.ReadString("A", "K", ""), "1");
}

}  // namespace

namespace {

// A configuration in UTF-8 without a mark into which an editor put one Windows-1252 byte (the
// night shift's apostrophe, 0x92): read as UTF-8 with that byte as its Windows-1252 character,
// named once; a write changes its own line and every other line keeps its bytes. A file with
// no UTF-8 character at all is a Windows-1252 file and is read and written as before.
TEST(IniFile, AStrayByteKeepsAUtf8FileUtf8AndAWriteChangesOnlyItsLine) {
  // The euro sign's bytes and the 5 are separate literals, as the digit would otherwise be read as
  // part of the hex escape. The s after \x92 is no hex digit and needs no split.
  const std::string body = "; the night shift\x92s folders\r\n"
                           "[_srv_M\xC3\xBCller]\r\n"
                           "Name=/srv/M\xC3\xBCller\r\n"
                           "Owner=M\xC3\xBCller\r\n"
                           "Note=caf\xC3\xA9 \xE2\x82\xAC" "5\r\n"
                           "Limit=2\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string notice;  // a part of it; empty: none
    std::string written;  // the file after Limit=3 and Email=ops@example.org are written
  };
  const std::string changed = "; the night shift\x92s folders\r\n"
                              "[_srv_M\xC3\xBCller]\r\n"
                              "Name=/srv/M\xC3\xBCller\r\n"
                              "Owner=M\xC3\xBCller\r\n"
                              "Note=caf\xC3\xA9 \xE2\x82\xAC" "5\r\n"
                              "Limit=3\r\n"
                              "Email=ops@example.org\r\n";
  const std::vector<Case> cases = {
      {"no mark", body, "1 byte that is not UTF-8 in a UTF-8 file (first on line 1)", changed},
      {"a UTF-8 mark", Mark + body, "1 byte that is not UTF-8 after its UTF-8 mark (first on line 1)", Mark + changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.write("Drenmor.ini", c.bytes);
    IniFile ini(path);
    EXPECT_NE(ini.Notice().find(c.notice), std::string::npos) << ini.Notice();
    StringList sections;
    ini.ReadSections(sections);
    // One stray byte must not change how the rest is decoded. Read as Windows-1252, the two bytes
    // of ü would turn into two characters and the section would no longer be found as _srv_Müller.
    EXPECT_EQ(sections.Lines(), std::vector<std::string>{"_srv_Müller"});
    EXPECT_EQ(ini.ReadString("_srv_Müller", "Name", ""), "/srv/Müller");
    EXPECT_EQ(ini.ReadString("_srv_Müller", "Owner", ""), "Müller");
    EXPECT_EQ(ini.ReadString("_srv_Müller", "Note", ""), "café €5");
    // An unchanged value costs no write: the file keeps every byte.
    ASSERT_TRUE(ini.WriteString("_srv_Müller", "Name", "/srv/Müller")) << ini.LastError();
    EXPECT_EQ(TempDir::read(path), c.bytes);
    ASSERT_TRUE(ini.WriteString("_srv_Müller", "Limit", "3")) << ini.LastError();
    ASSERT_TRUE(ini.WriteString("_srv_Müller", "Email", "ops@example.org")) << ini.LastError();
    // The comment line keeps its single byte 0x92 through both writes; Limit is changed in place
    // and Email follows it.
    EXPECT_EQ(TempDir::read(path), c.written);
    IniFile again(path);
    EXPECT_EQ(again.ReadString("_srv_Müller", "Name", ""), "/srv/Müller");
    EXPECT_EQ(again.ReadInteger("_srv_Müller", "Limit", 0), 3);
  }

  // Nothing but Windows-1252: read and written as before.
  TempDir dir;
  const std::string path = dir.write("cp.ini", "; night shift\x92s\r\n[A]\r\nName=/srv/M\xFCller\r\n");
  IniFile ini(path);
  EXPECT_NE(ini.Notice().find("not UTF-8, read as Windows-1252"), std::string::npos) << ini.Notice();
  EXPECT_EQ(ini.ReadString("A", "Name", ""), "/srv/Müller");
  ASSERT_TRUE(ini.WriteString("A", "Limit", "3"));
  // Here lines that were not changed are converted too: 0x92 becomes E2 80 99 and 0xFC becomes C3
  // BC. Left as they were, they would be stray bytes in a file that is now UTF-8.
  EXPECT_EQ(TempDir::read(path), "; night shift\xE2\x80\x99s\r\n[A]\r\nName=/srv/M\xC3\xBCller\r\nLimit=3\r\n");
}

// A key held twice in a section: readers read the first copy, so a write changes that one and
// is reported done only when the value then reads back.
TEST(IniFile, AKeyHeldTwiceIsWrittenWhereItIsRead) {
  struct Case {
    const char* what;
    std::string before;
    std::string value;
    std::string after;
    bool autoflush = true;
  };
  // In the first case the second copy already holds v2 while readers see x, so a test for an
  // unchanged value must look at the first copy or the write would be skipped. The counter is the
  // same with numbers: 41 is read, 42 is wanted, and both copies end as 42. In the third case the
  // first copy is right already and the differing second one stays.
  const std::vector<Case> cases = {
      {"the second copy holds the value", "[A]\r\nK=x\r\nK=v2\r\n", "v2", "[A]\r\nK=v2\r\nK=v2\r\n"},
      {"a counter's two copies", "[Data]\r\nRecordid=41\r\nRecordid=42\r\n", "42",
       "[Data]\r\nRecordid=42\r\nRecordid=42\r\n"},
      {"the first copy holds it already", "[A]\r\nK=v2\r\nK=x\r\n", "v2", "[A]\r\nK=v2\r\nK=x\r\n"},
      {"two copies in two spellings", "[A]\r\nk=x\r\nK=v2\r\n", "v2", "[A]\r\nk=v2\r\nK=v2\r\n"},
      {"without autoflush", "[A]\r\nK=x\r\nK=v2\r\n", "v2", "[A]\r\nK=v2\r\nK=v2\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.write("k.ini", c.before);
    IniFile ini(path, c.autoflush);
    const std::string section = c.before.substr(1, c.before.find(']') - 1);
    // Section and key are cut from the file text itself. In "[A]\r\nK=x" the bracket is at 2, the
    // line feed at 4 and the equals sign at 6, so the key starts at 5 and is 6 - 4 - 1 = 1
    // character long.
    const std::string key = c.before.substr(c.before.find('\n') + 1, c.before.find('=') - c.before.find('\n') - 1);
    EXPECT_TRUE(ini.WriteString(section, key, c.value)) << ini.LastError();
    // Without autoflush this reads the pending change, before anything is on disk.
    EXPECT_EQ(ini.ReadString(section, key, ""), c.value);
    // With autoflush there is nothing left to write, and that is success too.
    EXPECT_TRUE(ini.UpdateFile());
    EXPECT_EQ(TempDir::read(path), c.after);
    EXPECT_EQ(IniFile(path).ReadString(section, key, ""), c.value);
  }
}

}  // namespace
