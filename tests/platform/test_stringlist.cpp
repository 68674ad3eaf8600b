/*
 * Exercises platform::StringList, a list of text lines with sorted, name=value, delimited-text and
 * file modes, and platform::writefileatomic, which replaces a whole file. The tests fill a list
 * through one route, such as Add, SetText, SetDelimitedText or LoadFromFile, and compare its lines
 * with the expected ones. Mode switches are set ahead of the calls they govern, since they decide
 * how lines are placed, split or quoted. File tests work in a TempDir and read raw bytes back, so
 * encodings, line ends, permissions and links are checked on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/stringlist.h"
#include "tests/support/tempdir.h"

namespace {

using platform::Duplicates;
using platform::StringList;
using platform::StringListError;
using testsupport::TempDir;

std::vector<std::string> lines(const StringList& l) { return l.Lines(); }

TEST(StringList, UnsortedKeepsOrderAndDuplicates) {
  StringList l;
  l.Add("b");
  l.Add("a");
  l.Add("b");
  EXPECT_EQ(lines(l), (std::vector<std::string>{"b", "a", "b"}));
  // Lookup ignores case by default and gives the first of equal lines, so "B" finds the "b" at 0,
  // not the one at 2.
  EXPECT_EQ(l.IndexOf("B"), 0);
  EXPECT_EQ(l.IndexOf("c"), -1);
  l.Insert(1, "x");
  l.Delete(0);
  EXPECT_EQ(lines(l), (std::vector<std::string>{"x", "a", "b"}));
  l.Exchange(0, 2);
  EXPECT_EQ(lines(l), (std::vector<std::string>{"b", "a", "x"}));
  // Move takes the line out first and then counts positions: without "b" the list is a, x, and
  // index 2 is its end.
  l.Move(0, 2);
  EXPECT_EQ(lines(l), (std::vector<std::string>{"a", "x", "b"}));
}

TEST(StringList, SortedDuplicatesRules) {
  struct Case {
    Duplicates rule;
    std::vector<std::string> expect;
    bool throws;
  };
  for (const Case& c : {Case{Duplicates::Ignore, {"apple", "Banana", "cherry"}, false},
                        Case{Duplicates::Accept, {"apple", "Banana", "banana", "cherry"}, false},
                        Case{Duplicates::Error, {"apple", "Banana", "cherry"}, true}}) {
    StringList l;
    // Sorting is on before the first Add, so each line goes straight to its place and the
    // duplicates rule applies to it.
    l.SetSorted(true);
    l.SetDuplicates(c.rule);
    l.Add("cherry");
    l.Add("Banana");
    l.Add("apple");
    // A refused Add must leave the list as it was, which is why the Error row expects the same
    // three lines as Ignore.
    if (c.throws)
      EXPECT_THROW(l.Add("banana"), StringListError);
    else
      l.Add("banana");
    EXPECT_EQ(lines(l), c.expect);
    // Find sets index on a miss too, to the place where the text would go. "blueberry" belongs
    // after every banana: that is 3 when Accept has kept both, otherwise 2. On a hit among equals
    // it is the first, 1.
    int index = -1;
    EXPECT_TRUE(l.Find("BANANA", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(l.Find("blueberry", index));
    EXPECT_EQ(index, c.rule == Duplicates::Accept ? 3 : 2);
  }
}

TEST(StringList, SortedRefusesInsertAndKeepsOrderOnPut) {
  StringList l;
  l.SetSorted(true);
  l.Add("b");
  l.Add("d");
  EXPECT_THROW(l.Insert(0, "z"), StringListError);
  // Put on a sorted list does not keep the position: "e" replaces "b" at 0 but ends up after "d".
  l.Put(0, "e");
  EXPECT_EQ(lines(l), (std::vector<std::string>{"d", "e"}));
}

TEST(StringList, CaseSensitiveCompare) {
  StringList l;
  l.SetCaseSensitive(true);
  l.Add("Abc");
  EXPECT_EQ(l.IndexOf("abc"), -1);
  EXPECT_EQ(l.IndexOf("Abc"), 0);
  l.SetCaseSensitive(false);
  EXPECT_EQ(l.IndexOf("ABC"), 0);
  // Letters beyond ASCII compare without case too.
  l.Add("Größe");
  // Case is compared letter for letter, so ß does not equal SS, while Ö and ö match.
  EXPECT_EQ(l.IndexOf("GRÖSSE"), -1);
  EXPECT_EQ(l.IndexOf("gröSSe"), -1);
  EXPECT_EQ(l.IndexOf("GRÖßE"), 1);
}

TEST(StringList, IndexOutOfRangeRaises) {
  StringList l{"a"};
  EXPECT_THROW(l.Strings(1), StringListError);
  EXPECT_THROW(l.Strings(-1), StringListError);
  EXPECT_THROW(l.Delete(3), StringListError);
}

TEST(StringList, NameValueLines) {
  // Only the first separator splits a line, so Path has the value "a=b". A line without one has no
  // name: IndexOfName skips it and Names gives "".
  StringList l{"Name=Ann", "novalue", "Empty=", "Path=a=b", "other:x"};
  EXPECT_EQ(l.IndexOfName("name"), 0);
  EXPECT_EQ(l.IndexOfName("novalue"), -1);
  EXPECT_EQ(l.Names(1), "");
  EXPECT_EQ(l.Values("PATH"), "a=b");
  EXPECT_EQ(l.ValueFromIndex(2), "");
  // A missing name and an empty value both read as "", so only IndexOfName tells them apart.
  EXPECT_EQ(l.Values("missing"), "");

  l.SetValue("Name", "Bob");
  EXPECT_EQ(l[0], "Name=Bob");
  l.SetValue("New", "1");
  EXPECT_EQ(l[l.Count() - 1], "New=1");
  // An empty value removes the line. A remaining "Name=" would still be found by its name.
  l.SetValue("Name", "");
  EXPECT_EQ(l.IndexOfName("Name"), -1);

  // The separator is applied at lookup, so lines already in the list are read by the new one.
  l.NameValueSeparator = ':';
  EXPECT_EQ(l.Values("other"), "x");
}

TEST(StringList, SetValueOnSortedListReplacesTheLine) {
  StringList l;
  l.SetSorted(true);
  l.Add("b=1");
  // A new name on a sorted list goes in by order, so "a=2" lands before "b=1" instead of at the
  // end.
  l.SetValue("a", "2");
  l.SetValue("b", "3");
  EXPECT_EQ(lines(l), (std::vector<std::string>{"a=2", "b=3"}));
}

TEST(StringList, TextSplitsAnyLineEnd) {
  StringList l;
  // CR LF counts as one line end, and the end after "d" starts no fifth line. Text() writes CR LF
  // after every line, the last included.
  l.SetText("a\r\nb\nc\rd\r\n");
  EXPECT_EQ(lines(l), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n");
  l.SetText("\r\n\r\nx");
  EXPECT_EQ(lines(l), (std::vector<std::string>{"", "", "x"}));
  l.SetText("");
  EXPECT_EQ(l.Count(), 0);
  // LineBreak changes only the writing; SetText still splits at CR LF.
  l.LineBreak = "\n";
  l.SetText("p\r\nq");
  EXPECT_EQ(l.Text(), "p\nq\n");
}

TEST(StringList, DelimitedTextReading) {
  struct Case {
    std::string text;
    char delim;
    bool strict;
    std::vector<std::string> expect;
  };
  // Without strict, blanks split as well as the delimiter, and blanks at either end make no empty
  // items. With strict, only the delimiter splits. A delimiter at the end gives a last empty item,
  // but an empty text gives no items at all.
  const std::vector<Case> cases = {
      {"a,b,c", ',', false, {"a", "b", "c"}},
      {"a b,c", ',', false, {"a", "b", "c"}},
      {"a b,c", ',', true, {"a b", "c"}},
      {"\"x,y\",z", ',', false, {"x,y", "z"}},
      {"\"say \"\"hi\"\"\",2", ',', true, {"say \"hi\"", "2"}},
      {"a,,b", ',', true, {"a", "", "b"}},
      {"a,b,", ',', true, {"a", "b", ""}},
      {"", ',', true, {}},
      {"a;b", ';', true, {"a", "b"}},
      {"  lead,trail  ", ',', false, {"lead", "trail"}},
  };
  for (const auto& c : cases) {
    StringList l;
    l.Delimiter = c.delim;
    l.StrictDelimiter = c.strict;
    l.SetDelimitedText(c.text);
    EXPECT_EQ(lines(l), c.expect) << c.text;
  }
}

TEST(StringList, DelimitedTextWritingQuotesWhatItMust) {
  StringList l{"plain", "with space", "a,b", "q\"x", ""};
  EXPECT_EQ(l.CommaText(), "plain,\"with space\",\"a,b\",\"q\"\"x\",");
  // In strict mode with ';' a blank or a comma no longer needs quotes; a quote inside the item
  // still does, and is doubled.
  l.StrictDelimiter = true;
  l.Delimiter = ';';
  EXPECT_EQ(l.DelimitedText(), "plain;with space;a,b;\"q\"\"x\";");
  // A lone empty line is written as a quoted empty item, because an empty text would read back as
  // no lines.
  StringList one{""};
  EXPECT_EQ(one.CommaText(), "\"\"");
  // What is written reads back the same.
  StringList back;
  back.SetCommaText(StringList{"x y", "a,b", "q\"x"}.CommaText());
  EXPECT_EQ(lines(back), (std::vector<std::string>{"x y", "a,b", "q\"x"}));
}

TEST(StringList, FilesRoundTripAndEncodings) {
  TempDir dir;
  StringList l{"één", "twee"};
  const std::string path = dir / "list.txt";
  l.SaveToFile(path);
  EXPECT_EQ(TempDir::read(path), "één\r\ntwee\r\n");

  struct Case {
    std::string bytes;
    std::vector<std::string> expect;
  };
  // A mark selects UTF-8 or UTF-16 and is dropped from the text. The UTF-16 row gives its length,
  // 8, because its zero bytes would otherwise end the string early.
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBFhead\nx\n", {"head", "x"}},
      {"caf\xE9\r\n\x80", {"café", "€"}},  // Windows-1252 bytes
      {std::string("\xFF\xFEh\0i\0\n\0", 8), {"hi"}},
  };
  for (const auto& c : cases) {
    dir.write("in.txt", c.bytes);
    StringList in;
    in.LoadFromFile(dir / "in.txt");
    EXPECT_EQ(lines(in), c.expect);
  }
  StringList missing;
  EXPECT_THROW(missing.LoadFromFile(dir / "nothing.txt"), StringListError);
  EXPECT_THROW(l.SaveToFile(dir / "no/such/folder/x.txt"), StringListError);
}

TEST(StringList, SortedLoadAppliesDuplicatesRule) {
  TempDir dir;
  // With no rule set, a sorted list drops duplicates: "a" equals "A" without case, and the line
  // that came first stays.
  dir.write("in.txt", "b\nA\na\nc\n");
  StringList l;
  l.SetSorted(true);
  l.LoadFromFile(dir / "in.txt");
  EXPECT_EQ(lines(l), (std::vector<std::string>{"A", "b", "c"}));
}

TEST(StringList, CustomSort) {
  StringList l{"10", "9", "100"};
  // The function gets two indexes into the list, not the texts, and a negative result puts the
  // first one earlier. As text, "9" would come last.
  l.CustomSort([](const StringList& s, int a, int b) {
    return std::stoi(s[a]) - std::stoi(s[b]);
  });
  EXPECT_EQ(lines(l), (std::vector<std::string>{"9", "10", "100"}));
}

TEST(StringList, AtomicWriteLeavesNoTemporaryFiles) {
  TempDir dir;
  const std::string path = dir / "keep.txt";
  dir.write("keep.txt", "old\r\n");
  ::chmod(path.c_str(), 0640);
  std::string err;
  EXPECT_TRUE(platform::writefileatomic(path, "new", &err)) << err;
  EXPECT_EQ(TempDir::read(path), "new");
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its permissions
  int files = 0;
  // A single entry in the folder shows that nothing but the target is left after the write.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_FALSE(platform::writefileatomic(dir / "missing/keep.txt", "new", &err));
  EXPECT_NE(err.find("missing/keep.txt"), std::string::npos);
}

TEST(StringList, AtomicWriteGoesThroughALinkToItsTarget) {
  TempDir dir;
  dir.write("shared/lab.csv", "old\r\n");
  std::filesystem::create_directories(dir / "station");
  // A relative link, and a link to that link.
  std::filesystem::create_symlink("../shared/lab.csv", dir / "station/lab.csv");
  std::filesystem::create_symlink(dir / "station/lab.csv", dir / "lab.csv");
  // Each round writes a text of its own, so the second cannot pass on what the first left in the
  // target.
  for (const std::string name : {"station/lab.csv", "lab.csv"}) {
    SCOPED_TRACE(name);
    std::string err;
    ASSERT_TRUE(platform::writefileatomic(dir / name, "new " + name, &err)) << err;
    // Renaming a new file over the link itself would turn it into a plain file and leave the
    // target old.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / name));
    EXPECT_EQ(TempDir::read(dir / "shared/lab.csv"), "new " + name);
    EXPECT_EQ(TempDir::read(dir / name), "new " + name);
  }
  StringList l{"a"};
  l.SaveToFile(dir / "lab.csv");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "lab.csv"));
  EXPECT_EQ(TempDir::read(dir / "shared/lab.csv"), "a\r\n");
}

}  // namespace
