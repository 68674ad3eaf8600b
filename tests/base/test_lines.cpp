// Name=value lines, pairs, delimited lines and the lookups over string lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"

#include "tests/support/testhelpers.h"

namespace {

using Lines = std::vector<std::string>;

using testsupport::Restore;

using testsupport::makelist;

// Brackets keep the bounds of items visible in a comparison: {"a", ""} becomes "[a][]", and {"a",
// "b"} differs from {"ab"}.
std::string show(const Lines& lines) {
  std::string out;
  for (const auto& line : lines) out += "[" + line + "]";
  return out;
}

// A line is cut at its first separator, so "a=b=c" has the value "b=c". Names keep their blanks;
// valuepart and uppervaluepart trim, rawvaluepart does not. A line without a separator is all
// name, yet valuepart still returns its trimmed text while rawvaluepart returns nothing.
TEST(LinesValueParts, NameValueAndRawParts) {
  struct Case {
    std::string line;
    std::string name;
    std::string value;
    std::string raw;
    std::string uppervalue;
  };
  const std::vector<Case> cases = {
      {"NAME=x", "NAME", "x", "x", "X"},
      {"NAME = x ", "NAME ", "x", " x ", "X"},
      {"no separator ", "no separator ", "no separator", "", "NO SEPARATOR"},
      {"a=b=c", "a", "b=c", "b=c", "B=C"},
      {"=v", "", "v", "v", "V"},
      {"k=", "k", "", "", ""},
      {"", "", "", "", ""},
      {"n=\u00E9t\u00E9", "n", "\u00E9t\u00E9", "\u00E9t\u00E9", "\u00C9T\u00C9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(namepart(c.line), c.name);
    EXPECT_EQ(valuepart(c.line), c.value);
    EXPECT_EQ(rawvaluepart(c.line), c.raw);
    EXPECT_EQ(uppervaluepart(c.line), c.uppervalue);
  }
}

TEST(LinesValueParts, FollowTheUnitSeparator) {
  // namevaluesep is shared state that the functions below read, so the guard has to take it before
  // the next line changes it.
  Restore<char> keep(namevaluesep);
  namevaluesep = ';';
  EXPECT_EQ(namepart("a;b=c"), "a");
  EXPECT_EQ(valuepart("a; b=c"), "b=c");
  EXPECT_EQ(rawvaluepart("a=b"), "");
}

// The text after the optional name is trimmed as a whole and then split, so inner blanks stay: "R=
// 1 ; 2 " gives "1 " and " 2". A missing second part or "~" repeats the first, whereas a trailing
// semicolon gives an empty second. A third part is ignored.
TEST(LinesPairs, SplitPair) {
  struct Case {
    std::string line;
    std::string first;
    std::string second;
  };
  const std::vector<Case> cases = {
      {"R=1.5;2.0", "1.5", "2.0"},
      {"R=1.5;~", "1.5", "1.5"},
      {"R=1.5", "1.5", "1.5"},
      {"R=1.5;", "1.5", ""},
      {"R=;2", "", "2"},
      {"1.5;2.0", "1.5", "2.0"},
      {"R= 1 ; 2 ", "1 ", " 2"},
      {"R=a;b;c", "a", "b"},
      {"R=\"1;2\";3", "1;2", "3"},
      {"R=~;~", "~", "~"},
      {"R=", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Both outputs start filled, because "R=" has to empty them and not just leave them alone.
    std::string first = "old", second = "old";
    splitpair(c.line, first, second);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(firstofpair(c.line), c.first);
    EXPECT_EQ(secondofpair(c.line), c.second);
  }
}

// An empty name takes its '=' with it, but empty values keep the semicolon. makepairpoint turns
// commas into points in the two values only, so the name "A,B" keeps its comma.
TEST(LinesPairs, MakePair) {
  EXPECT_EQ(makepair("R", "1.5", "2.0"), "R=1.5;2.0");
  EXPECT_EQ(makepair("", "1.5", "2.0"), "1.5;2.0");
  EXPECT_EQ(makepair("R", "", ""), "R=;");
  EXPECT_EQ(makepairpoint("SPH", "1,5", "2,25"), "SPH=1.5;2.25");
  EXPECT_EQ(makepairpoint("", "1,5", "-0,25"), "1.5;-0.25");
  EXPECT_EQ(makepairpoint("A,B", "1", "2"), "A,B=1;2");
  // A pair made from two values splits back into them.
  std::string first, second;
  splitpair(makepair("R", "1.5", "2.0"), first, second);
  EXPECT_EQ(first + "|" + second, "1.5|2.0");
}

// Quotes count only at the start of an item and only when closed, and doubled quotes inside are
// not reduced to one. A trailing delimiter ends the last item and starts no new one: "a,b," has
// two items and "," has one empty item. An empty item at the end needs the quoted form.
TEST(LinesSplitJoin, SplitLine) {
  struct Case {
    std::string text;
    char delimiter;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {"a,,b", ',', {"a", "", "b"}},
      {"a,b,", ',', {"a", "b"}},
      {"", ',', {}},
      {",a", ',', {"", "a"}},
      {",", ',', {""}},
      {"\"x,y\",z", ',', {"x,y", "z"}},
      {"a;\"b;c\";d", ';', {"a", "b;c", "d"}},
      {"\"a\"\"b\",c", ',', {"a\"\"b", "c"}},
      {" a , b ", ',', {" a ", " b "}},
      {"a,\"\"", ',', {"a", ""}},
      {"x\"y,z", ',', {"x\"y", "z"}},
      {"\"open,rest", ',', {"\"open,rest"}},
      {"a\tb c", '\t', {"a", "b c"}},
      {"\u00E9,\u00FC", ',', {"\u00E9", "\u00FC"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    StringList list = makelist({"stale"});
    splitline(c.text, list, c.delimiter);
    EXPECT_EQ(show(list.Lines()), show(c.expected));
  }
  splitline("a,b", nullptr, ',');  // no list: nothing happens
}

// An item is quoted when it holds the delimiter in use, unless it already stands in quotes. An
// empty first item is written as two quotes, since a bare one would make {""} look like a list
// without items. Later empty items stay bare.
TEST(LinesSplitJoin, JoinLine) {
  struct Case {
    Lines items;
    char delimiter;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"a", "", "b,c"}, ',', "a,,\"b,c\""},
      {{"", "x"}, ',', "\"\",x"},
      {{""}, ',', "\"\""},
      {{"", ""}, ',', "\"\","},
      {{}, ',', ""},
      {{"\"b,c\"", "d"}, ',', "\"b,c\",d"},
      {{"a;b", "c,d"}, ';', "\"a;b\";c,d"},
      {{"a", "b"}, '\t', "a\tb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.items));
    std::string line = "stale";
    joinline(makelist(c.items), line, c.delimiter);
    EXPECT_EQ(line, c.expected);
  }
}

// These lists all end in a non-empty item. {"", ""} would come back one item short: it joins to
// two quotes and a comma, and splitline starts no new item after a trailing comma.
TEST(LinesSplitJoin, JoinedLinesSplitBack) {
  const std::vector<Lines> cases = {
      {"a", "", "b,c", "d"},
      {"", "x"},
      {"x,y", "z"},
      {"one"},
      {" blank ", "1,5", "2,25"},
  };
  for (const auto& items : cases) {
    SCOPED_TRACE(show(items));
    std::string line;
    joinline(makelist(items), line, ',');
    StringList back;
    splitline(line, back, ',');
    EXPECT_EQ(show(back.Lines()), show(items));
  }
}

// Empty items are dropped together with their delimiter, and items already in the given quote
// character are not quoted again.
TEST(LinesSplitJoin, JoinQuoted) {
  struct Case {
    Lines items;
    char delimiter;
    char quotechar;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"a", "", "b"}, ',', '\'', "'a','b'"},
      {{"'a'", "b"}, ',', '\'', "'a','b'"},
      {{"", "x"}, ';', '"', "\"x\""},
      {{"", ""}, ',', '"', ""},
      {{}, ',', '"', ""},
      {{"a b", "c"}, ' ', '"', "\"a b\" \"c\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.items));
    std::string line = "stale";
    joinquoted(makelist(c.items), line, c.delimiter, c.quotechar);
    EXPECT_EQ(line, c.expected);
  }
}

// splitnonempty cuts at each delimiter, even inside quotes, and drops empty pieces. splitstrict
// honours quotes, turns doubled ones into one, and keeps empty items, also after a trailing
// delimiter: three commas give four items.
TEST(LinesSplitJoin, SplitNonEmptyAndStrict) {
  struct Case {
    std::string text;
    char delimiter;
    Lines nonempty;
    Lines strict;
  };
  const std::vector<Case> cases = {
      {"a,,b,", ',', {"a", "b"}, {"a", "", "b", ""}},
      {"", ',', {}, {}},
      {",,,", ',', {}, {"", "", "", ""}},
      {" a , b", ',', {" a ", " b"}, {" a ", " b"}},
      {"a b,c", ',', {"a b", "c"}, {"a b", "c"}},
      {"\"x,y\",z", ',', {"\"x", "y\"", "z"}, {"x,y", "z"}},
      {"\"he said \"\"hi\"\"\";x", ';', {"\"he said \"\"hi\"\"\"", "x"}, {"he said \"hi\"", "x"}},
      {"a;b c", ';', {"a", "b c"}, {"a", "b c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    StringList list = makelist({"stale"});
    splitnonempty(c.text, c.delimiter, list);
    EXPECT_EQ(show(list.Lines()), show(c.nonempty));
    list = makelist({"stale"});
    splitstrict(c.delimiter, c.text, list);
    EXPECT_EQ(show(list.Lines()), show(c.strict));
  }
}

// The delimiter passed in stays when the first line holds it or nothing else is found. A '|' or
// '\0' gives way to localelistsep, which decides for "a;b" with ';', while "a\tb" is left to the
// scan and gives the tab. The last character does not count, so "abc;" keeps the comma.
TEST(LinesDelimiters, DetectDelimiter) {
  struct Case {
    const char* what;
    Lines lines;
    char start;
    char listsep;
    char expected;
  };
  const std::vector<Case> cases = {
      {"empty list leaves it", {}, 'x', ';', 'x'},
      {"first line holds it", {"a,b"}, ',', ';', ','},
      {"semicolon found", {"a;b"}, ',', ',', ';'},
      {"comma found", {"a,b"}, ';', ';', ','},
      {"tab found first", {"a\tb,c"}, ';', ';', '\t'},
      {"unusual replaced by locale", {"a;b"}, '|', ';', ';'},
      {"no delimiter yet", {"a;b"}, '\0', ';', ';'},
      {"locale separator then scan", {"a\tb"}, '|', ';', '\t'},
      {"nothing found", {"abc"}, ',', ';', ','},
      {"last character not scanned", {"abc;"}, ',', ';', ','},
      {"only the first line", {"a|b", "c;d"}, ',', ',', ','},
  };
  Restore<char> keep(localelistsep);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    localelistsep = c.listsep;
    char delimiter = c.start;
    detectdelimiter(makelist(c.lines), delimiter);
    EXPECT_EQ(delimiter, c.expected);
  }
}

// A comma wins over a semicolon that stands before it: "a;b,c" gives ','. Text with neither leaves
// the variable as it was.
TEST(LinesDelimiters, GuessDelimiter) {
  struct Case {
    char start;
    std::string text;
    char expected;
  };
  const std::vector<Case> cases = {
      {'\t', "a;b,c", ','},
      {'\t', "a;b", ';'},
      {'|', "abc", '|'},
      {'|', "", '|'},
  };
  for (const auto& c : cases) {
    char delimiter = c.start;
    guessdelimiter(delimiter, c.text);
    EXPECT_EQ(delimiter, c.expected) << c.text;
  }
}

// An empty first field is the special case, because the line would look as if no field had been
// added. addfield writes a blank for it, so "" and "x" give " ,x"; the other two write nothing and
// the result is "x". A field of one NUL counts as empty.
TEST(LinesFields, AddField) {
  struct Case {
    Lines fields;
    char delimiter;
    std::string expected;      // addfield
    std::string expectedwide;  // addfieldws and addwidefield
  };
  // Built by count and character, because a string made from the literal "\0" would stop at the
  // NUL and be empty.
  const std::string nul(1, '\0');
  const std::vector<Case> cases = {
      {{""}, ',', " ", ""},
      {{"", "x"}, ',', " ,x", "x"},
      {{nul, "y"}, ',', " ,y", "y"},
      {{"a", "b,c", "d"}, ',', "a,\"b,c\",d", "a,\"b,c\",d"},
      {{"a", ""}, ',', "a,", "a,"},
      {{"a", nul}, ';', "a;", "a;"},
      {{"a;b"}, ';', "\"a;b\"", "\"a;b\""},
      {{"1,5", "2"}, ';', "1,5;2", "1,5;2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.fields));
    std::string line, ws, wide;
    for (const auto& f : c.fields) {
      addfield(line, f, c.delimiter);
      addfieldws(ws, f, c.delimiter);
      addwidefield(wide, f, c.delimiter);
    }
    EXPECT_EQ(line, c.expected);
    EXPECT_EQ(ws, c.expectedwide);
    EXPECT_EQ(wide, c.expectedwide);
  }
}

TEST(LinesFields, AddFieldDefaultUsesDefaultDelimiter) {
  Restore<char> keep(defaultdelim);
  defaultdelim = ';';
  std::string line;
  addfielddefault(line, "a");
  addfielddefault(line, "b;c");
  EXPECT_EQ(line, "a;\"b;c\"");
}

// A line of blanks alone counts as empty: the blanks go and no delimiter is written. An empty
// field still adds a pair of quotes.
TEST(LinesFields, AddQuotedField) {
  struct Case {
    std::string line;
    std::string field;
    char delimiter;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", "a", ',', "\"a\""},
      {"  ", "a", ',', "\"a\""},
      {"\"x\"", "b", ';', "\"x\";\"b\""},
      {"x", "\"y\"", ',', "x,\"y\""},
      {"x", "", ',', "x,\"\""},
      {"x", "a,b", ',', "x,\"a,b\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line + " + " + c.field);
    std::string line = c.line;
    addquotedfield(line, c.field, c.delimiter);
    EXPECT_EQ(line, c.expected);
  }
}

// A lone quote is not a pair, so quote turns it into three; dequote returns it unchanged, but
// stripquotes returns nothing. dequote trims before it removes a pair, while for stripquotes
// blanks outside the quotes keep them in place.
TEST(LinesFields, QuoteDequoteStripQuotes) {
  struct Case {
    std::string text;
    std::string quoted;
    std::string dequoted;
    std::string stripped;
  };
  const std::vector<Case> cases = {
      {"", "", "", ""},
      {"a", "\"a\"", "a", "a"},
      {"\"a\"", "\"a\"", "a", "a"},
      {"\"\"", "\"\"", "", ""},
      {"\"", "\"\"\"", "\"", ""},
      {"\"a", "\"\"a\"", "\"a", "\"a"},
      {"  \"a b\"  ", "\"  \"a b\"  \"", "a b", "  \"a b\"  "},
      {" x ", "\" x \"", "x", " x "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(quote(c.text), c.quoted);
    EXPECT_EQ(dequote(c.text), c.dequoted);
    EXPECT_EQ(stripquotes(c.text), c.stripped);
  }
}

// Callers can't tell an index outside the list from an empty item, as both give an empty string.
TEST(LinesLookups, ListItemOutsideTheListIsEmpty) {
  const StringList list = makelist({"a", "b", "c"});
  const std::vector<std::string> strings = {"a", "b", "c"};
  struct Case {
    int index;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {-1, ""}, {0, "a"}, {2, "c"}, {3, ""}, {1000, ""}, {-1000, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(listitem(list, c.index), c.expected);
    EXPECT_EQ(stringsitem(list, c.index), c.expected);
    EXPECT_EQ(stringsitem(strings, c.index), c.expected);
  }
  EXPECT_EQ(listitem(StringList(), 0), "");
}

// Letters count from A=1 to Z=26 in base 26, less one for a zero-based index: "AB" is 1*26+2-1 =
// 27 and "XFD" is 24*676+6*26+4-1 = 16383.
TEST(LinesLookups, ColumnIndex) {
  struct Case {
    std::string letters;
    int expected;
  };
  const std::vector<Case> cases = {
      {"A", 0},   {"B", 1},   {"Z", 25},   {"AA", 26},  {"AB", 27},
      {"AZ", 51}, {"BA", 52}, {"ZZ", 701}, {"AAA", 702}, {"XFD", 16383},
  };
  for (const auto& c : cases) EXPECT_EQ(columnindex(c.letters), c.expected) << c.letters;

  StringList row;
  for (int i = 0; i < 28; ++i) row.Add("c" + std::to_string(i));
  EXPECT_EQ(listitembycolumn(row, "A"), "c0");
  EXPECT_EQ(listitembycolumn(row, "AB"), "c27");
  EXPECT_EQ(listitembycolumn(row, "AC"), "");
}

// indexoftext compares whole lines ignoring case, so "alpha" does not match "Alpha=1";
// findlistvalue compares only the name part, where "ALPHA" does match.
TEST(LinesLookups, IndexOfTextAndFindListValue) {
  const StringList list = makelist({"Alpha=1", "beta = 2", "Gamma", "alpha=3", "d=x=y"});
  struct Case {
    std::string text;
    int index;
  };
  for (const Case& c : std::vector<Case>{
           {"gamma", 2}, {"ALPHA=1", 0}, {"alpha", -1}, {"delta", -1}, {"", -1}}) {
    EXPECT_EQ(indexoftext(list, c.text), c.index) << c.text;
  }

  struct ValueCase {
    std::string name;
    bool found;
    std::string value;
  };
  const std::vector<ValueCase> cases = {
      {"ALPHA", true, "1"},    // the first of two lines of that name
      {"beta ", true, " 2"},   // the name part is not trimmed, the value is raw
      {"beta", false, ""},
      {"gamma", true, ""},     // a line without separator is all name
      {"d", true, "x=y"},
      {"delta", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string value = "stale";
    EXPECT_EQ(findlistvalue(list, c.name, value), c.found);
    EXPECT_EQ(value, c.value);
  }
}

// Sorted and unsorted lists must give the same answers. The names sit around '=' in ASCII order,
// with the blank and '<' before it and '>' and letters after it. The bare line "a" must not be
// taken for the name "a", as its value would not be "1".
TEST(LinesLookups, FindNameIndexOnSortedAndUnsortedLists) {
  const Lines lines = {"b=2", "a=1", "ab=3", "a", "A b=4", "c=5", "a<=6", "a>=7"};
  struct Case {
    std::string name;
    std::string value;  // of the line found; empty for none
  };
  const std::vector<Case> cases = {
      {"a", "1"},  {"A", "1"},   {"ab", "3"},  {"a b", "4"}, {"b", "2"}, {"c", "5"},
      {"a<", "6"}, {"a>", "7"},  {"d", ""},    {"", ""},     {"b=2", ""},
  };
  for (const bool sorted : {false, true}) {
    StringList list = makelist(lines);
    list.SetSorted(sorted);
    for (const auto& c : cases) {
      SCOPED_TRACE((sorted ? "sorted: " : "unsorted: ") + c.name);
      const int index = findnameindex(list, c.name);
      if (c.value.empty()) {
        EXPECT_EQ(index, -1);
        continue;
      }
      // ASSERT ends the test here, so that -1 does not reach ValueFromIndex when a name is
      // missing.
      ASSERT_GE(index, 0);
      EXPECT_EQ(list.ValueFromIndex(index), c.value);
    }
  }
}

// The separator comes from the list's own NameValueSeparator, not from namevaluesep, and sorting
// must not change that.
TEST(LinesLookups, FindNameIndexUsesTheListSeparator) {
  StringList list = makelist({"a:1", "b:2"});
  list.NameValueSeparator = ':';
  EXPECT_EQ(findnameindex(list, "b"), 1);
  list.SetSorted(true);
  EXPECT_EQ(findnameindex(list, "b"), 1);
  EXPECT_EQ(findnameindex(list, "c"), -1);
}

TEST(LinesLookups, RemoveListNameAndValueOfName) {
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    StringList list = makelist({"b=2", "a= 1", "c=3"});
    list.SetSorted(sorted);
    EXPECT_EQ(valueofname(list, "A"), " 1");
    EXPECT_EQ(valueofname(list, "x"), "");
    removelistname("A", list);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(valueofname(list, "a"), "");
    removelistname("x", list);
    EXPECT_EQ(list.Count(), 2);
  }
}

// The order of the candidates decides, not that of the list: fam2 before fam1 gives FAM2. The list
// is upper-cased in place even when nothing matches, so its original case is lost to the caller.
TEST(LinesLookups, FirstCommonItem) {
  struct Case {
    Lines list;
    Lines candidates;
    bool found;
    std::string item;
    Lines after;
  };
  const std::vector<Case> cases = {
      {{"a", "b"}, {"x", "B"}, true, "B", {"A", "B"}},
      {{"FAM1", "fam2"}, {"fam2", "fam1"}, true, "FAM2", {"FAM1", "FAM2"}},
      {{"a"}, {"x", "y"}, false, "", {"A"}},
      {{}, {"a"}, false, "", {}},
      {{"a"}, {}, false, "", {"A"}},
      {{"\u00E9t\u00E9"}, {"\u00C9T\u00C9"}, true, "\u00C9T\u00C9", {"\u00C9T\u00C9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.list) + " / " + show(c.candidates));
    StringList list = makelist(c.list);
    std::string found = "stale";
    EXPECT_EQ(firstcommonitem(list, makelist(c.candidates), found), c.found);
    EXPECT_EQ(found, c.item);
    EXPECT_EQ(show(list.Lines()), show(c.after));
  }
}

// Upper-casing makes x and X equal. With duplicates accepted both must remain, and the rewritten
// lines must still be in sorted order.
TEST(LinesLookups, FirstCommonItemKeepsEveryLineOfASortedList) {
  StringList list;
  list.SetSorted(true);
  list.SetDuplicates(platform::Duplicates::Accept);
  for (const char* s : {"y", "x", "X"}) list.Add(s);
  std::string found;
  EXPECT_TRUE(firstcommonitem(list, makelist({"y"}), found));
  EXPECT_EQ(found, "Y");
  EXPECT_EQ(show(list.Lines()), show({"X", "X", "Y"}));
  EXPECT_TRUE(list.Sorted());
}

// The value is trimmed and the name is not. A line without a separator serves as both, hence
// "c=c". Swapping twice need not restore a line, since "x=y=d" splits at its first '='.
TEST(LinesLookups, SwapNamesValues) {
  const StringList source = makelist({"a=1", "b = 2 ", "c", "d=x=y"});
  StringList destination = makelist({"stale"});
  swapnamesvalues(source, destination);
  EXPECT_EQ(show(destination.Lines()), show({"1=a", "2=b ", "c=c", "x=y=d"}));

  // Missing lists: nothing happens.
  StringList untouched = makelist({"keep"});
  swapnamesvalues(nullptr, &untouched);
  swapnamesvalues(&source, nullptr);
  EXPECT_EQ(show(untouched.Lines()), show({"keep"}));

  // The same list as source and destination.
  StringList same = makelist({"n=v"});
  // Clearing the destination before the source has been read would lose the line here.
  swapnamesvalues(same, same);
  EXPECT_EQ(show(same.Lines()), show({"v=n"}));
}

// Each value moves with its key, and both lists end up as long as the keys were. Equal keys go by
// value: k with 2 and K with 1 come out as K, k. "x=1" comes before "x", which fits comparing key
// and value as one text, "x=1=first" before "x=second".
TEST(LinesSort, SortParallelLists) {
  struct Case {
    const char* what;
    Lines keys;
    Lines values;
    Lines sortedkeys;
    Lines sortedvalues;
  };
  const std::vector<Case> cases = {
      {"by key ignoring case", {"b", "C", "a"}, {"2", "3", "1"}, {"a", "b", "C"}, {"1", "2", "3"}},
      {"missing values are empty", {"b", "a"}, {"2"}, {"a", "b"}, {"", "2"}},
      {"values beyond the keys dropped", {"b", "a"}, {"2", "1", "x"}, {"a", "b"}, {"1", "2"}},
      {"equal keys by value", {"k", "K"}, {"2", "1"}, {"K", "k"}, {"1", "2"}},
      {"key holding = keeps it", {"x", "x=1"}, {"second", "first"}, {"x=1", "x"},
       {"first", "second"}},
      {"entries are not changed", {" b", "\"a\""}, {" v ", "w"}, {" b", "\"a\""}, {" v ", "w"}},
      {"empty", {}, {"x"}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StringList keys = makelist(c.keys);
    StringList values = makelist(c.values);
    sortparallellists(values, keys);
    EXPECT_EQ(show(keys.Lines()), show(c.sortedkeys));
    EXPECT_EQ(show(values.Lines()), show(c.sortedvalues));
  }
}

}  // namespace
