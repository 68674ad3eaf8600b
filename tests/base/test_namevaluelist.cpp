/*
 * Checks a list of named values through its life: setting and changing values, importing and
 * exporting string lists, and saving and loading files. What happens to a name already held
 * depends on flags set on the list beforehand, and updstatus then tells the outcome: 0 for no
 * change, 1 for a new name, 2 for a changed value. The parameterized cases run one held value and
 * one new value through combinations of those flags. The later tests cover upper-casing, the
 * separators used for CSV and the rule for reading a file again.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrlines.h"
#include "base/tnamevaluelist.h"
#include "tests/support/tempdir.h"

namespace {

struct UpdateCase {
  const char* what;
  bool allowupdate;
  bool allowlater;
  bool saveaslist;
  const char* held;
  const char* newvalue;
  const char* expected;
  int updstatus;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UpdateCase; otherwise a failing case would be printed as raw bytes.
void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.what; }

class UpdatePolicy : public ::testing::TestWithParam<UpdateCase> {};

// setnamevalue returns true only for a new name. The second call returns false even when it
// changes the value, so updstatus is what tells a change from a refusal.
TEST_P(UpdatePolicy, SetNameValueOnAHeldName) {
  const UpdateCase& c = GetParam();
  tnamevaluelist list;
  list.allowupdate = c.allowupdate;
  list.allowlater = c.allowlater;
  list.saveaslist = c.saveaslist;
  ASSERT_TRUE(list.setnamevalue("NAME", c.held));
  EXPECT_EQ(list.updstatus, 1);
  EXPECT_FALSE(list.setnamevalue("NAME", c.newvalue));
  EXPECT_EQ(list.getvalue("NAME"), c.expected);
  EXPECT_EQ(list.updstatus, c.updstatus);
  EXPECT_EQ(list.listdelim, ';');
}

// allowlater compares as text: dates written year first work, but "10" is refused after "9". It
// only narrows allowupdate and does nothing alone. saveaslist appends instead, whatever the order,
// and quotes just the new value: "A;B" and "C;D" give A;B;"C;D".
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatePolicy,
    ::testing::Values(
        UpdateCase{"default keeps the first value", false, false, false, "1", "2", "1", 0},
        UpdateCase{"allowupdate replaces", true, false, false, "1", "2", "2", 2},
        UpdateCase{"allowupdate with the same value changes nothing", true, false, false, "2", "2", "2", 0},
        UpdateCase{"allowlater refuses an earlier date", true, true, false, "240105", "231231", "240105", 0},
        UpdateCase{"allowlater takes a later date", true, true, false, "240105", "240106", "240106", 2},
        UpdateCase{"allowlater compares texts", true, true, false, "9", "10", "9", 0},
        UpdateCase{"allowlater without allowupdate refuses", false, true, false, "1", "2", "1", 0},
        UpdateCase{"saveaslist appends", true, false, true, "A", "B", "A;B", 2},
        UpdateCase{"saveaslist quotes a value holding the delimiter", true, false, true, "A;B", "C;D",
                   "A;B;\"C;D\"", 2},
        UpdateCase{"saveaslist wins over allowlater", true, true, true, "B", "A", "B;A", 2}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) {
      std::string name;
      // Test names may hold only letters, digits and underscores, and must be unique, so two
      // descriptions must not differ in punctuation alone. The cast is needed because isalnum is
      // undefined for negative char values.
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(NameValueList, UpdateNameValueChangesWithoutAllowUpdate) {
  tnamevaluelist list;
  EXPECT_TRUE(list.updatenamevalue("A", "1"));
  EXPECT_FALSE(list.updatenamevalue("A", "2"));
  EXPECT_EQ(list.getvalue("A"), "2");
  EXPECT_EQ(list.updstatus, 2);
}

// The amount is added to the held number, 5 - 7 = -2, without allowupdate being set. The sum is
// capped, not wrapped: 2147483000 + 1000 would be 353 above the limit.
TEST(NameValueList, AddNameValueCountsWhateverAllowUpdateSays) {
  tnamevaluelist list;
  EXPECT_TRUE(list.addnamevalue("N", 5));
  EXPECT_EQ(list.updstatus, 1);
  EXPECT_FALSE(list.addnamevalue("N", -7));
  EXPECT_EQ(list.getvalue("N"), "-2");
  EXPECT_EQ(list.updstatus, 2);

  list.setnamevalue("X", "x");
  list.addnamevalue("X", 3);
  EXPECT_EQ(list.getvalue("X"), "3") << "a held non-number counts as 0";

  list.setnamevalue("BIG", "2147483000");
  list.addnamevalue("BIG", 1000);
  EXPECT_EQ(list.getvalue("BIG"), "2147483647") << "a sum beyond 32 bits stops at the limit";
}

// removename returns true even when the name is already gone, so its result does not tell whether
// something was removed.
TEST(NameValueList, NotPresentCodeAndRemove) {
  tnamevaluelist list;
  list.Notpresentcode = "?";
  EXPECT_EQ(list.getvalue("MISSING"), "?");
  list.setnamevalue("A", "1");
  EXPECT_TRUE(list.removename("A"));
  EXPECT_TRUE(list.removename("A"));
  EXPECT_FALSE(list.namepresent("A"));
  EXPECT_EQ(list.count(), 0);
}

// The name is stored as "ABC". getvalue trims and upper-cases before the lookup, while namepresent
// looks for the name with its blanks.
TEST(NameValueList, UpcaseNameTrimsOnlyInGetValue) {
  tnamevaluelist list;
  list.upcasename = true;
  list.setnamevalue("abc", "1");
  EXPECT_TRUE(list.namepresent("ABC"));
  EXPECT_EQ(list.getvalue("  abc "), "1");
  EXPECT_FALSE(list.namepresent("  abc ")) << "namepresent upper-cases without trimming";
}

TEST(NameValueList, NamesAreCaseSensitiveByDefault) {
  tnamevaluelist list;
  list.setnamevalue("Abc", "1");
  EXPECT_FALSE(list.namepresent("ABC"));
  EXPECT_EQ(list.getvalue("Abc"), "1");
}

TEST(NameValueList, ImportFirstOccurrenceWins) {
  const StringList lines{"A=1", "A=2", "B", "C = spaced ", ""};
  tnamevaluelist list(lines);
  EXPECT_EQ(list.count(), 4);
  EXPECT_EQ(list.getvalue("A"), "1");
  EXPECT_EQ(list.getvalue("B"), "B");
  EXPECT_EQ(list.getvalue("C "), "spaced") << "the name is not trimmed, the value is";
  EXPECT_TRUE(list.namepresent(""));
}

// With upcasename "a" and "A" are one name, so the first value, x, is kept. Unlike clear,
// importlist leaves fileloaded as it was.
TEST(NameValueList, ImportReplacesContentAndUpcasesValues) {
  tnamevaluelist list;
  list.setnamevalue("OLD", "1");
  list.fileloaded = "kept";
  list.upcasevalues = true;
  list.upcasename = true;
  list.importlist(StringList{"a=x", "A=y"});
  EXPECT_FALSE(list.namepresent("OLD"));
  EXPECT_EQ(list.getvalue("A"), "X");
  EXPECT_EQ(list.fileloaded, "kept");
  list.importlist(nullptr);
  EXPECT_EQ(list.count(), 1) << "nothing happens without a list";
}

// The import needs another separator for a while, and as namevaluesep is shared it must be put
// back after each call. The tab in the second import shows that detection starts afresh.
TEST(NameValueList, ImportCsvDetectsTheSeparatorAndRestoresIt) {
  const char before = namevaluesep;
  tnamevaluelist list;
  list.importcsvlist(StringList{"A;1", "B;2"});
  EXPECT_EQ(list.getvalue("A"), "1");
  EXPECT_EQ(list.getvalue("B"), "2");
  EXPECT_EQ(namevaluesep, before);
  list.importcsvlist(StringList{"K\tv"});
  EXPECT_EQ(list.getvalue("K"), "v");
  EXPECT_EQ(namevaluesep, before);
}

TEST(NameValueList, ExportsSortWhenAsked) {
  tnamevaluelist list;
  for (const char* n : {"B", "C", "A"}) list.setnamevalue(n, std::string("v") + n);
  StringList out{"stale"};
  list.exportlist(out);
  EXPECT_EQ(out.Lines(), (std::vector<std::string>{"A=vA", "B=vB", "C=vC"}));

  // The second argument tells whether lines already in the target are cleared: false keeps "Z" and
  // "AA", true drops the "x" below.
  StringList names{"Z", "AA"};
  list.exportnames(names, false);
  EXPECT_EQ(names.Lines(), (std::vector<std::string>{"A", "AA", "B", "C", "Z"}))
      << "lines already there are sorted together with the names";
  StringList values{"x"};
  list.exportvalues(values, true);
  EXPECT_EQ(values.Lines(), (std::vector<std::string>{"vA", "vB", "vC"}));

  list.sortexport = false;
  list.exportnames(names, true);
  EXPECT_EQ(names.Count(), 3);
}

TEST(NameValueList, SaveAndLoadFiles) {
  testsupport::TempDir dir;
  tnamevaluelist list;
  list.setnamevalue("B", "2");
  list.setnamevalue("A", "1");
  list.savetofile(dir / "list.txt");
  EXPECT_EQ(testsupport::TempDir::read(dir / "list.txt"), "A=1\r\nB=2\r\n");
  list.savetocsv(dir / "list.csv");
  EXPECT_EQ(testsupport::TempDir::read(dir / "list.csv"),
            std::string("A") + localelistsep + "1\r\nB" + localelistsep + "2\r\n");

  tnamevaluelist loaded;
  loaded.loadfromfile(dir / "list.txt");
  EXPECT_EQ(loaded.getvalue("B"), "2");
  EXPECT_EQ(loaded.fileloaded, dir / "list.txt");

  // The same name again does not read the file again.
  dir.write("list.txt", "A=changed\r\n");
  loaded.loadfromfile(dir / "list.txt");
  EXPECT_EQ(loaded.getvalue("A"), "1");
  // clear also forgets the file name, and only then does loading the same name read the changed
  // file.
  loaded.clear();
  EXPECT_EQ(loaded.fileloaded, "");
  loaded.loadfromfile(dir / "list.txt");
  EXPECT_EQ(loaded.getvalue("A"), "changed");

  tnamevaluelist missing;
  missing.setnamevalue("X", "1");
  // A missing file raises nothing: the old content goes, and the name is recorded as if loaded.
  missing.loadfromfile(dir / "none.txt");
  EXPECT_EQ(missing.count(), 0);
  EXPECT_EQ(missing.fileloaded, dir / "none.txt");
}

TEST(NameValueList, GetValueListSplitsOnSemicolons) {
  tnamevaluelist list;
  list.setnamevalue("L", "a;\"b;c\";d");
  StringList parts{"old"};
  EXPECT_EQ(list.getvaluelist("L", parts), 3);
  EXPECT_EQ(parts.Lines(), (std::vector<std::string>{"a", "b;c", "d"}));
}

}  // namespace
