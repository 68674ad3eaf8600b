// String utilities: character access, case, padding, search and replace, web and SQL text,
// hex and byte conversions, names and Code 128 text.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"

#include "tests/support/testhelpers.h"

namespace {

using testsupport::Restore;

// A check whose result was computed when the table was built.
struct Outcome {
  // Label printed when the two texts differ. The calls under test have already run by the time the
  // table exists, so one that throws ends the test before a row is compared.
  const char* what;
  std::string actual;
  std::string expected;
};

// EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row. The reported
// place is always this function, which is why the label has to identify the row.
void expectall(const std::vector<Outcome>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(StringsCharAccess, FirstLastAndIndexedCharacters) {
  struct Case {
    std::string text;
    // Characters are 16-bit units, and 0 stands for "there is none", as for the empty text.
    char16_t first;
    char16_t last;
  };
  // The euro sign is three bytes of UTF-8 but one unit. U+1F600 less 0x10000 is 0xF600, whose
  // upper ten bits give 0xD800 + 0x3D and lower ten bits 0xDC00 + 0x200.
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"a", u'a', u'a'},
      {"abc", u'a', u'c'},
      {"\u20ACx\u00E9", 0x20AC, 0xE9},
      // A character outside the 16-bit range is two units; the ends are its surrogates.
      {"\U0001F600", 0xD83D, 0xDE00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(firstchar(c.text), c.first);
    EXPECT_EQ(lastchar(c.text), c.last);
  }
}

TEST(StringsCharAccess, CharAtCountsFromOneAndGivesZeroOutside) {
  struct Case {
    int index;
    char16_t expected;
  };
  // Four characters make eight bytes but five units, so 5 is the last index that holds something.
  const std::string text = "a\u00E9\U0001F600z";  // units: a, é, high, low, z
  const std::vector<Case> cases = {
      {-1, 0}, {0, 0}, {1, u'a'}, {2, 0xE9}, {3, 0xD83D}, {4, 0xDE00}, {5, u'z'}, {6, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(charat(text, c.index), c.expected) << c.index;
  // With no units at all, even the first position is outside and gives 0.
  EXPECT_EQ(charat("", 1), 0);
}

TEST(StringsWords, FirstAndLastWord) {
  // The two functions treat blanks differently. firstword trims before it looks for a blank;
  // lastword takes what follows the last blank, colon or semicolon without trimming, so "word "
  // ends in an empty word. In "Order: 1234" the blank comes after the colon and decides.
  expectall({
      {"firstword plain", firstword("alpha beta gamma"), "alpha"},
      {"firstword trims first", firstword("  alpha beta"), "alpha"},
      {"firstword without blank", firstword(" alpha "), "alpha"},
      {"firstword empty", firstword(""), ""},
      {"lastword after colon and blank", lastword("Order: 1234"), "1234"},
      {"lastword after semicolon", lastword("a;b;c"), "c"},
      {"lastword after colon", lastword("key:value"), "value"},
      {"lastword without separator", lastword("Order#1234"), "Order#1234"},
      {"lastword of trailing blank", lastword("word "), ""},
      {"lastword empty", lastword(""), ""},
  });
}

TEST(StringsCase, UpperText) {
  // Letters outside ASCII change too, which a byte-by-byte conversion of the UTF-8 text would
  // miss.
  expectall({
      {"ascii", uppertext("abc XyZ 12"), "ABC XYZ 12"},
      {"accented letters", uppertext("\u00E9t\u00E9 \u00F8"), "\u00C9T\u00C9 \u00D8"},
      {"greek and cyrillic", uppertext("\u03B1\u0436"), "\u0391\u0416"},
      {"empty", uppertext(""), ""},
  });
}

TEST(StringsCase, ProperCase) {
  // Unlike uppertext, only A-Z and a-z change here. In the second accented word the T is lowered
  // while both accented capitals stay. A digit at the start of a word uses up the place of the
  // capital, so "1ST" becomes "1st" and not "1St".
  expectall({
      {"leading blank and mixed case", propercase(" hello WORLD"), "Hello World"},
      {"trimmed at both ends", propercase("  aBC dEF  "), "Abc Def"},
      {"only blanks separate words", propercase("o'neil-smith x.y"), "O'neil-smith X.y"},
      {"non-letter at word start", propercase("1ST floor"), "1st Floor"},
      {"letters outside A-Z kept", propercase("\u00E9COLE \u00C9T\u00C9"), "\u00E9cole \u00C9t\u00C9"},
      {"empty", propercase(""), ""},
  });
}

TEST(StringsCase, PosNoCase) {
  struct Case {
    std::string sub;
    std::string text;
    // Positions count from 1, so 0 is free to mean "not found". An empty search text also gives 0.
    int expected;
  };
  // In the row with two accented letters before the x, the x is the fifth byte but the third
  // character, so 3 is expected.
  const std::vector<Case> cases = {
      {"b", "abc", 2},
      {"ABC", "xxabcxx", 3},
      {"abc", "ABC", 1},
      {"d", "abc", 0},
      {"", "abc", 0},
      {"abc", "", 0},
      {"abcd", "abc", 0},
      // Positions count characters, not bytes, and the case of all letters is ignored.
      {"x", "\u00E9\u00E9x", 3},
      {"\u00C9", "ab\u00E9", 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(posnocase(c.sub, c.text), c.expected) << c.sub << " in " << c.text;
}

TEST(StringsCase, SameStart) {
  struct Case {
    std::string a;
    std::string b;
    bool expected;
  };
  // The comparison covers the length of the shorter text and works in both directions: "h" and
  // "http" agree on one character. An empty text would agree with anything by that rule, so it is
  // a case of its own and matches only another empty text.
  const std::vector<Case> cases = {
      {"HTTP://x", "http", true}, {"http", "HTTP://x", true}, {"h", "http", true},
      {"http", "http", true},     {"", "", true},             {"", "http", false},
      {"http", "", false},        {"ftp", "http", false},     {"httpx", "httpy", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(samestart(c.a, c.b), c.expected) << "'" << c.a << "' '" << c.b << "'";
}

TEST(StringsReplace, ReplacedTextAndReplaceAll) {
  struct Case {
    std::string text;
    std::string oldtext;
    std::string newtext;
    std::string expected;
  };
  // Matches are taken from the left and do not overlap: in "aaa" the first two letters become "b"
  // and the third stays. Inserted text is not searched again, or replacing "ab" by "abab" would
  // never end. Case is ignored in the search only; the new text goes in as given, hence "CAFe". An
  // empty search text changes nothing.
  const std::vector<Case> cases = {
      {"a-b-c", "-", "+", "a+b+c"},
      {"Foo foo FOO", "foo", "bar", "bar bar bar"},
      {"abc", "", "x", "abc"},
      {"abc", "x", "y", "abc"},
      {"aaa", "aa", "b", "ba"},
      {"abc", "b", "", "ac"},
      {"abab", "ab", "abab", "abababab"},
      {"\u00C4rger \u00E4rger", "\u00E4RGER", "ok", "ok ok"},
      {"caf\u00E9 CAF\u00C9", "\u00E9", "e", "cafe CAFe"},
      {"", "a", "b", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.oldtext);
    EXPECT_EQ(replacedtext(c.text, c.oldtext, c.newtext), c.expected);
    // replaceall changes its argument in place, so it gets a copy; the row itself is const. Both
    // forms have to agree on every row.
    std::string text = c.text;
    replaceall(text, c.oldtext, c.newtext);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(StringsPadding, PadFunctions) {
  // Widths count characters, and text that is already long enough is returned whole. zeropad trims
  // " 42 " to two characters and adds three zeros, while zerofill counts the blank in " 42" and
  // adds two. A sign counts towards the width but stays in front: "-12" at width 5 is the sign and
  // four digits.
  expectall({
      {"zeropad trims", zeropad(" 42 ", 5), "00042"},
      {"zeropad longer text not cut", zeropad("123456", 3), "123456"},
      {"zeropad zero width", zeropad("7", 0), "7"},
      {"zerofill keeps blanks", zerofill(" 42", 5), "00 42"},
      {"zeropadsigned plus", zeropadsigned("+5", 3), "+05"},
      {"zeropadsigned minus", zeropadsigned("-12", 5), "-0012"},
      {"zeropadsigned unsigned", zeropadsigned("7", 3), "007"},
      {"padleftwith", padleftwith(" ab ", 5, '*'), "***ab"},
      {"padrightwith", padrightwith(" ab ", 5, '.'), "ab..."},
      {"padright keeps blanks", padright(" ab", 5), " ab  "},
      {"padright counts characters", padright("\u00E9\u00E9", 4), "\u00E9\u00E9  "},
      {"padleftwith counts characters", padleftwith("\u20AC", 3, '0'), "00\u20AC"},
      {"padright longer text not cut", padright("abcdef", 3), "abcdef"},
      {"repeatchar", repeatchar('-', 4), "----"},
      {"repeatchar zero", repeatchar('-', 0), ""},
      {"repeatchar negative", repeatchar('-', -3), ""},
  });
}

TEST(StringsPadding, UpperFixedGivesExactWidth) {
  // Unlike the pad functions above, upperfixed also cuts, so the result has exactly the given
  // number of characters. Three accented letters cut to 2 leave two whole letters, four bytes, and
  // not half of one.
  expectall({
      {"padded", upperfixed("ab", 4, '.'), "AB.."},
      {"cut", upperfixed("abcdef", 4, '.'), "ABCD"},
      {"exact", upperfixed("abcd", 4, ' '), "ABCD"},
      {"not trimmed", upperfixed(" a", 3, '_'), " A_"},
      {"cut at a character boundary", upperfixed("\u00E9\u00E9\u00E9", 2, ' '), "\u00C9\u00C9"},
      {"padded by characters", upperfixed("\u00E9", 3, '.'), "\u00C9.."},
      {"zero width", upperfixed("abc", 0, '.'), ""},
      {"empty text", upperfixed("", 2, '#'), "##"},
  });
}

TEST(StringsZeros, StripLeadingZeros) {
  // The number is the length below which no zero is removed. "000123" with 4 loses two zeros and
  // stops at "0123", although another zero leads. With minimum 0 a text of zeros disappears
  // completely. A leading blank ends the stripping before it starts.
  expectall({
      {"to minimum", stripleadingzeros("000123", 4), "0123"},
      {"all leading", stripleadingzeros("000123", 0), "123"},
      {"already short", stripleadingzeros("0012", 4), "0012"},
      {"zero stays at minimum 1", stripleadingzeros("0000", 1), "0"},
      {"all zeros, minimum 0", stripleadingzeros("000", 0), ""},
      {"not trimmed", stripleadingzeros(" 007", 0), " 007"},
      {"inner zeros kept", stripleadingzeros("01020", 0), "1020"},
  });
}

TEST(StringsZeros, StripTrailingZerosUsesDecimalSeparator) {
  // This has to stand before the first assignment, so that it is given the settings as they were
  // before the test changed them.
  Restore<FormatSettings> keep(qzrformatsettings);
  qzrformatsettings.decimalseparator = ".";
  // Zeros go only from behind the separator, and the separator goes with them when nothing is left
  // after it: "10.0" becomes "10", not "1". Without a separator, as in "100", the zeros are part
  // of the number and stay.
  expectall({
      {"1.500", striptrailingzeros("1.500"), "1.5"},
      {"2.00", striptrailingzeros("2.00"), "2"},
      {"10.0", striptrailingzeros("10.0"), "10"},
      {"100 has no separator", striptrailingzeros("100"), "100"},
      {"0.0", striptrailingzeros("0.0"), "0"},
      {"1.05 unchanged", striptrailingzeros("1.05"), "1.05"},
      {"other separator unchanged", striptrailingzeros("1,50"), "1,50"},
  });
  // The separator has to change between the tables, since the calls in a table run while it is
  // being built.
  qzrformatsettings.decimalseparator = ",";
  expectall({
      {"comma 1,50", striptrailingzeros("1,50"), "1,5"},
      {"comma 20,0", striptrailingzeros("20,0"), "20"},
      {"point ignored", striptrailingzeros("1.50"), "1.50"},
  });
}

TEST(StringsUrl, UrlEncode) {
  struct Case {
    std::string text;
    bool spaceasplus;
    bool keepreserved;
    std::string expected;
  };
  // Characters become code values, not UTF-8 bytes: U+00E9 gives one escape, and U+20AC gives two,
  // high byte first. Without keepreserved only letters and digits pass, so even "-_.~" are
  // escaped. The percent sign is escaped under both settings, otherwise "50% off" would read as
  // the start of an escape.
  const std::vector<Case> cases = {
      {"a b&c", false, false, "a%20b%26c"},
      {"\u20AC", false, false, "%20%AC"},
      {"\u00E9", false, false, "%E9"},
      {"100%", false, false, "100%25"},
      {"AZaz09", false, false, "AZaz09"},
      {"-_.~", false, false, "%2D%5F%2E%7E"},
      {"a b", true, false, "a+b"},
      {"a/b?c=d&e", false, true, "a/b?c=d&e"},
      {"!#$&'()*+,/:;=?@[]", false, true, "!#$&'()*+,/:;=?@[]"},
      {"!#$&'()*+,/:;=?@[]", false, false,
       "%21%23%24%26%27%28%29%2A%2B%2C%2F%3A%3B%3D%3F%40%5B%5D"},
      {"50% off", true, true, "50%25+off"},
      {"", false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(urlencode(c.text, c.spaceasplus, c.keepreserved), c.expected);
  }
}

TEST(StringsUrl, UrlDecode) {
  // Each escape gives one character with that value, so %C3%A9 is two characters and not one
  // accented letter. A line feed or double quote anywhere leaves the whole text undecoded. A plus
  // sign is not turned into a blank, so the round trip relies on urlencode writing blanks as %20
  // by default.
  expectall({
      {"escaped blank", urldecode("a%20b"), "a b"},
      {"plus stays", urldecode("a+b"), "a+b"},
      {"two escapes", urldecode("%41%42"), "AB"},
      {"lower-case digits", urldecode("%4a%4B"), "JK"},
      {"one character per byte", urldecode("%C3%A9"), "\u00C3\u00A9"},
      {"line feed: unchanged", urldecode("a%20b\n"), "a%20b\n"},
      {"double quote: unchanged", urldecode("\"a%20b\""), "\"a%20b\""},
      {"percent at the end kept", urldecode("50%"), "50%"},
      {"percent with one character kept", urldecode("a%4"), "a%4"},
      {"other characters kept", urldecode("\u00E9%21"), "\u00E9!"},
      {"round trip of urlencode", urldecode(urlencode("a b&c=\u00FF")), "a b&c=\u00FF"},
  });
}

TEST(StringsHex, HexToInt64) {
  struct Case {
    std::string text;
    std::int64_t expected;
  };
  // One trailing h or H is accepted. In "12HH" the second one is left over as a bad digit, and any
  // bad digit makes the whole result 0. A caller therefore cannot tell a bad text from a true
  // zero. Sixteen digits fill all 64 bits, so sixteen F's read as -1.
  const std::vector<Case> cases = {
      {"FF", 255},
      {"ffh", 255},
      {"1A2BH", 0x1A2B},
      {"0", 0},
      {"", 0},
      {"H", 0},
      {"12HH", 0},
      {"G1", 0},
      {"12 ", 0},
      {"-1", 0},
      {"0x10", 0},
      {"7FFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max()},
      {"FFFFFFFFFFFFFFFF", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(hextoint64(c.text), c.expected) << c.text;
}

TEST(StringsSql, Escape) {
  // The control row gives its length, 13, because the text holds a nul byte at which a plain
  // literal would end. Percent and underscore are left alone here and are handled by
  // sqlescapelike. Passing true as second argument gives the same text as leaving it out.
  expectall({
      {"single quote", sqlescape("O'Brien"), "O\\'Brien"},
      {"double quote", sqlescape("say \"hi\""), "say \\\"hi\\\""},
      {"backslash", sqlescape("C:\\new"), "C:\\\\new"},
      {"control characters", sqlescape(std::string("a\0b\bc\td\ne\rf\x1Ag", 13)),
       "a\\0b\\bc\\td\\ne\\rf\\Zg"},
      {"percent kept", sqlescape("50%"), "50%"},
      {"underscore kept", sqlescape("a_b"), "a_b"},
      {"no pre-pass changes nothing", sqlescape("O\\'Brien", true), sqlescape("O\\'Brien")},
      {"plain", sqlescape("abc \u00E9"), "abc \u00E9"},
      {"empty", sqlescape(""), ""},
  });
}

TEST(StringsSql, EscapeIsNotIdempotent) {
  // An escaped text handed in again is a value of its own and is escaped again.
  EXPECT_EQ(sqlescape(sqlescape("O'Brien")), "O\\\\\\'Brien");
  // The second escape doubles the first one's backslash and escapes the quote again, which makes
  // three backslashes. Each sqlunescape takes off one layer, so two are needed.
  EXPECT_EQ(sqlunescape(sqlunescape(sqlescape(sqlescape("O'Brien")))), "O'Brien");
}

TEST(StringsSql, EscapeLike) {
  // The wildcards are escaped in addition to what sqlescape handles. It has to happen in a single
  // pass: escaping the result a second time would double the backslash just put before the percent
  // sign.
  expectall({
      {"percent", sqlescapelike("50%"), "50\\%"},
      {"underscore", sqlescapelike("a_b"), "a\\_b"},
      {"quote and backslash", sqlescapelike("it's C:\\x"), "it\\'s C:\\\\x"},
      {"control", sqlescapelike("a\nb"), "a\\nb"},
  });
}

TEST(StringsSql, UnescapeUndoesEscapeExactly) {
  // Several texts already look escaped, such as a backslash followed by a quote or by n. They must
  // come back as those two characters and not as a bare quote or a line feed.
  const std::vector<std::string> texts = {
      "",
      "plain",
      "O'Brien",
      "O\\'Brien",
      "C:\\new",
      "C:\\\\server\\share",
      "trailing\\",
      "say \"hi\"",
      "50% of a_b",
      std::string("nul\0inside", 10),
      "\b\t\n\r\x1A",
      "\\0\\n\\Z",
      "caf\u00E9 \\\u00E9",
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t);
    EXPECT_EQ(sqlunescape(sqlescape(t)), t);
    // One sqlunescape serves both escapes, because a backslash before a character with no special
    // meaning, here % or _, is simply dropped.
    EXPECT_EQ(sqlunescape(sqlescapelike(t)), t);
  }
}

TEST(StringsSql, Unescape) {
  // A backslash before an unknown letter vanishes and the letter stays. At the end of the text
  // there is nothing to escape, so the backslash itself stays. The first expected text begins with
  // a nul byte and needs its length.
  expectall({
      {"known escapes", sqlunescape("\\0\\b\\t\\n\\r\\Z"), std::string("\0\b\t\n\r\x1A", 6)},
      {"quotes and percent", sqlunescape("\\'\\\"\\%"), "'\"%"},
      {"backslash pair", sqlunescape("a\\\\b"), "a\\b"},
      {"other character", sqlunescape("\\q\\_"), "q_"},
      {"trailing backslash stays", sqlunescape("end\\"), "end\\"},
      {"lone backslash", sqlunescape("\\"), "\\"},
  });
}

TEST(StringsSql, EscapeQuotes) {
  // Here a quote is doubled instead of getting a backslash: the three quotes in the second row
  // become six. Double quotes are not touched.
  expectall({
      {"one", escapequotes("O'Brien"), "O''Brien"},
      {"several", escapequotes("''x'"), "''''x''"},
      {"none", escapequotes("a\"b"), "a\"b"},
  });
}

TEST(StringsBytes, HexRoundTripOverAllBytes) {
  std::vector<std::uint8_t> all;
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would never
  // end.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
  // Byte n becomes character n. From 128 up a character takes two bytes in the string, but it
  // still gives two hex digits.
  const std::string text = bytestotext(all);
  EXPECT_EQ(texttobytes(text), all);
  const std::string hex = texttohex(text);
  // An assertion that stops the test, since substr below throws when the text is shorter than its
  // start position. 256 characters at two digits each make 512.
  ASSERT_EQ(hex.size(), 512u);
  EXPECT_EQ(hex.substr(0, 6), "000102");
  EXPECT_EQ(hex.substr(hex.size() - 4), "FEFF");
  EXPECT_EQ(hextotext(hex), text);
}

TEST(StringsBytes, HexConversions) {
  // Digits are read in pairs and a lone last one is dropped. Bad digits count as 0 instead of
  // failing: "G1" is 0x01 and "zz" is 0x00, which puts a nul in the expected text.
  expectall({
      {"texttohex", texttohex("A"), "41"},
      {"texttohex latin-1", texttohex("a\u00E9"), "61E9"},
      {"texttohex empty", texttohex(""), ""},
      {"hextotext", hextotext("4142"), "AB"},
      {"hextotext lower case", hextotext("6a6B"), "jk"},
      {"hextotext odd digit ignored", hextotext("414"), "A"},
      {"hextotext bad digits count as 0", hextotext("G1zz"), std::string("\x01\0", 2)},
      {"hextotext high byte", hextotext("E9"), "\u00E9"},
  });
}

TEST(StringsBytes, WideCharactersAreRangeErrors) {
  // U+0100 is 256, the first value that does not fit a byte. One such character rejects the whole
  // text, even after two that fit.
  for (const std::string text : {"\u20AC", "ab\u0100", "\U0001F600"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(texttobytes(text), std::range_error);
    EXPECT_THROW(texttohex(text), std::range_error);
  }
  // 255 is the last value that fits, so the limit lies exactly between this text and the one with
  // U+0100.
  EXPECT_NO_THROW(texttohex("\u00FF"));
}

TEST(StringsBytes, SingleByteStrings) {
  // texttoansi does not throw on wide characters: it writes the high byte and then the low byte,
  // so U+0141 becomes 01 41. ansitotext maps single bytes and cannot join such a pair again, so
  // the round trip is checked with values below 256 only.
  expectall({
      {"texttoansi euro", texttoansi("\u20AC"), std::string("\x20\xAC", 2)},
      {"texttoansi latin-1", texttoansi("a\u00E9"), "a\xE9"},
      {"texttoansi mixed", texttoansi("\u0141x"), std::string("\x01\x41x", 3)},
      {"ansitotext", ansitotext("a\xE9\xFF"), "a\u00E9\u00FF"},
      {"ansitotext nul", ansitotext(std::string("a\0", 2)), std::string("a\0", 2)},
      {"shortstringtotext", shortstringtotext("\xC4rger"), "\u00C4rger"},
      {"round trip below 256", ansitotext(texttoansi("\u00FC\u00DF")), "\u00FC\u00DF"},
      {"bytestotext", bytestotext({0x41, 0xE9}), "A\u00E9"},
  });
}

TEST(StringsNames, SafeName) {
  // Replacement is one underscore per character, never per byte, and neighbours are not merged. In
  // the strict row the hyphen, the two-byte accented letter and the dot give exactly three
  // underscores.
  expectall({
      {"keep most replaces unsafe",
       safename("a!b#c$d&e'f+g/h:i<j=k>l?m@n\\o{p}q\"r`s|t", true),
       "a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p_q_r_s_t"},
      {"keep most keeps others", safename("a b-c.d_e(f)\u00E9%", true), "a b-c.d_e(f)\u00E9%"},
      {"strict", safename("Ab 1-\u00E9.txt", false), "Ab_1___txt"},
      {"strict keeps alphanumerics", safename("AZaz09", false), "AZaz09"},
      {"empty", safename("", false), ""},
  });
}

TEST(StringsNames, CleanFileName) {
  // The colon and the backslash after "C" each give an underscore, hence two in a row. Tab, line
  // feed and 0x1F are replaced in the same way.
  expectall({
      {"reserved characters", cleanfilename("a*b/c:d<e>f?g\\h\"i|j"), "a_b_c_d_e_f_g_h_i_j"},
      {"control characters", cleanfilename("a\tb\nc\x1F"), "a_b_c_"},
      {"others kept", cleanfilename("Lab 1 (\u00E9t\u00E9) [x].ini"), "Lab 1 (\u00E9t\u00E9) [x].ini"},
      {"section name", cleanfilename("C:\\Orders/Today"), "C__Orders_Today"},
  });
}

TEST(StringsNames, FileNameNoExt) {
  // The folder is cut off before the dot is looked for, so the dot in "data.d" does not count. A
  // dot at the very start of the name does not begin an extension, and of several extensions only
  // the last one goes.
  expectall({
      {"folder and extension", filenamenoext("/data/in/order.csv"), "order"},
      {"last extension only", filenamenoext("archive.tar.gz"), "archive.tar"},
      {"no extension", filenamenoext("/data/README"), "README"},
      {"dot in folder", filenamenoext("/data.d/file"), "file"},
      {"hidden file", filenamenoext("/home/u/.profile"), ".profile"},
      {"folder only", filenamenoext("/data/"), ""},
      {"empty", filenamenoext(""), ""},
  });
}

TEST(StringsCode128, SymbolText) {
  // Start code B has the value 104 and the stop code 106. Both are written with + 100, which gives
  // 204 (0xCC) and 206 (0xCE).
  const std::string start = "\u00CC";
  const std::string stop = "\u00CE";
  // A character's value is its code less 32, multiplied by its position from 1; A is 65 - 32 = 33.
  // One character that cannot be coded empties the whole result, so a partial symbol is not
  // returned. A tilde is refused as input but can still appear as a check character, for 94 + 32 =
  // 126.
  expectall({
      // 104 + 1*33 + 2*34 + 3*35 = 310; 310 mod 103 = 1; check character 1 + 32.
      {"ABC", code128text("ABC"), start + "ABC!" + stop},
      // 104 + 65 = 169 mod 103 = 66; 66 + 32.
      {"a", code128text("a"), start + "ab" + stop},
      // 104 + 93 = 197 mod 103 = 94; the last value written with + 32.
      {"}", code128text("}"), start + "}~" + stop},
      // 104 + 93 + 2*1 = 199 mod 103 = 96; values from 95 are written with + 100.
      {"}!", code128text("}!"), start + "}!\u00C4" + stop},
      // 104 + 0 = 104 mod 103 = 1.
      {"blank", code128text(" "), start + " !" + stop},
      {"empty", code128text(""), ""},
      {"tab", code128text("A\tB"), ""},
      {"tilde", code128text("A~"), ""},
      {"non-ASCII", code128text("\u00E9"), ""},
  });
}

}  // namespace
