// The configuration reader: INI keys (type "A") and text lines (type "B"), on file fixtures.
#include <gtest/gtest.h>

#include "db/dbjar.h"
#include "tests/support/tempdir.h"

namespace {

// GoogleTest builds the fixture anew for each test, so files written by one test are not in the
// way of the next.
class DbJarTest : public ::testing::Test {
 protected:
  testsupport::TempDir temp;
};

TEST_F(DbJarTest, IniKeysNeedSectionAndKey) {
  // The byte FC is ü in latin1. The reader hands it on as UTF-8, which the City case checks.
  const std::string file = temp.write("lab.ini",
                                      "[DATABASE]\r\nUSERNAME=lab\r\nEMPTY=\r\nCity=M\xfcnchen\r\n"
                                      "[CONNECTION]\r\nhostName=db1\r\nport=3307\r\n");
  tdbjar jar;
  EXPECT_EQ(jar.jarsourcetype(), '-');
  EXPECT_EQ(jar.readdata("dflt"), "dflt");
  jar.open('A', file);
  EXPECT_EQ(jar.jarsourcetype(), 'A');
  EXPECT_EQ(jar.jarfilename(), file);
  struct Case {
    std::vector<std::string> path;
    std::string value;
  };
  // A value needs a path of two parts: "DATABASE" alone gives the default. Names match in any
  // case, and a key that is present but empty gives "" instead of the default.
  for (const Case& c : {Case{{"database", "username"}, "lab"}, Case{{"DATABASE"}, "dflt"},
                        Case{{"DATABASE", "MISSING"}, "dflt"}, Case{{"DATABASE", "EMPTY"}, ""},
                        Case{{"DATABASE", "City"}, "M\u00fcnchen"}, Case{{"NOSECTION", "USERNAME"}, "dflt"}}) {
    SCOPED_TRACE(c.path.size() > 1 ? c.path[1] : c.path[0]);
    // indexset starts a new path and indexadd lengthens it, so nothing of the previous case's path
    // is left over.
    jar.indexset(c.path[0]);
    for (std::size_t i = 1; i < c.path.size(); ++i) jar.indexadd(c.path[i]);
    EXPECT_EQ(jar.readdata("dflt"), c.value);
  }
  StringList section;
  // Planted to show that readsection replaces what the list held. An unknown section likewise
  // leaves the list empty.
  section.Add("stale");
  jar.readsection("connection", section);
  EXPECT_EQ(section.Lines(), (std::vector<std::string>{"hostName=db1", "port=3307"}));
  jar.readsection("nosuch", section);
  EXPECT_EQ(section.Count(), 0);
  // Moving by rows belongs to type 'B'. On an INI source the moves answer false and no error is
  // thrown.
  EXPECT_FALSE(jar.movefirst());
  EXPECT_FALSE(jar.endoffile());
  EXPECT_FALSE(jar.movenext());
  jar.close();
  EXPECT_EQ(jar.jarsourcetype(), '-');
  EXPECT_EQ(jar.keylist, nullptr);
}

TEST_F(DbJarTest, IniWritesCreateTheFileAndSectionsCanGo) {
  const std::string file = temp.path() + "new.ini";
  tdbjar jar;
  jar.open('A', file);
  jar.indexset("ORDER");
  jar.indexadd("Last");
  jar.writedata("42");
  jar.indexset("OTHER");
  jar.indexadd("Keep");
  jar.writedata("yes");
  jar.indexset("ORDER");
  jar.writedata("ignored");  // one key line: nothing written
  jar.close();
  // Open again on the same object: the key list comes back.
  jar.open('A', file);
  jar.indexset("order");
  jar.indexadd("last");
  EXPECT_EQ(jar.readdata(""), "42");
  jar.deletesection("ORDER");
  jar.close();
  // Deleting the section took its heading and key along. The other key keeps the spelling it was
  // written with, and lines end in CR LF.
  EXPECT_EQ(testsupport::TempDir::read(file), "[OTHER]\r\nKeep=yes\r\n");

  tdbjar ro;
  ro.open('A', temp.path() + "nofolder/x.ini");
  ro.indexset("S");
  ro.indexadd("K");
  // A write creates a missing file but not a missing folder. Opening such a path goes through, so
  // the failure first shows at the write.
  EXPECT_THROW(ro.writedata("v"), EIniFileException);
}

TEST_F(DbJarTest, LinesAreReadOneByOne) {
  // Mixes CR LF with a bare LF and leaves the last line without an end; all three must still be
  // read as lines. The byte A3 is the pound sign in latin1.
  const std::string file = temp.write("lines.txt", "first\r\nsecond\n\xa3third");
  tdbjar jar;
  jar.open('B', file);
  EXPECT_TRUE(jar.movefirst());
  EXPECT_EQ(jar.jariostatus, 0);
  std::vector<std::string> lines;
  while (!jar.endoffile()) {
    lines.push_back(jar.readdata("dflt"));
    // The step past the last line also returns true, so a reading loop has to ask endoffile, not
    // the result of movenext.
    EXPECT_TRUE(jar.movenext());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "\u00a3third"}));
  EXPECT_TRUE(jar.endoffile());
  EXPECT_EQ(jar.readdata("dflt"), "");  // past the end: empty, not the default
  EXPECT_EQ(jar.jariostatus, 0);
  EXPECT_TRUE(jar.movefirst());
  EXPECT_EQ(jar.readdata(""), "first");
  jar.close();
  EXPECT_EQ(jar.readdata("dflt"), "dflt");

  tdbjar missing;
  missing.open('B', temp.path() + "missing.txt");
  EXPECT_EQ(missing.readdata("dflt"), "dflt");
  // Opening a missing file does not throw. The failure is kept in jariostatus and readdata falls
  // back to the default, while endoffile and movefirst throw.
  EXPECT_NE(missing.jariostatus, 0);
  EXPECT_THROW(missing.endoffile(), FileOpenError);
  EXPECT_THROW(missing.movefirst(), FileOpenError);
}

TEST_F(DbJarTest, OtherTypesOnlyRecordTheType) {
  tdbjar jar;
  jar.open('X', temp.path() + "whatever");
  EXPECT_EQ(jar.jarsourcetype(), 'X');
  EXPECT_EQ(jar.readdata("d"), "d");
  StringList l;
  // For a type it does not read, readsection leaves the caller's list alone, whereas type 'A'
  // empties it even for an unknown section.
  l.Add("kept");
  jar.readsection("S", l);
  EXPECT_EQ(l.Count(), 1);
  jar.close();
}

}  // namespace
