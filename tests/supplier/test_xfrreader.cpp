// The XFR reader on small files written by hand.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/qzrconvert.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "supplier/qzrxfr.h"
#include "tests/support/tempdir.h"
#include "traces/omafile.h"

namespace {

using testsupport::TempDir;

// A line of the given length with text placed at 1-based columns.
struct line {
  std::string s;
  explicit line(std::size_t length = 0) : s(length, ' ') {}
  line& at(std::size_t column, const std::string& text) {
    // Grows the line with blanks if the text would pass its end. Columns are counted in bytes and
    // start at 1; a column of 0 would wrap around in the subtraction.
    if (s.size() < column - 1 + text.size()) s.resize(column - 1 + text.size(), ' ');
    s.replace(column - 1, text.size(), text);
    return *this;
  }
};

std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Puts in what the records share: the order number in columns 1 to 6 and the record letter in
// column 7. With length 0 the line ends right after the letter.
line rec(char letter, std::size_t length) {
  line l(length);
  l.at(1, "000777").at(7, std::string(1, letter));
  return l;
}

struct readercase {
  // Becomes part of the test name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::vector<std::string> lines;
  // Only the names listed here are checked; other values may differ unnoticed.
  std::vector<std::pair<const char*, const char*>> expected;
};

// Must stay above the INSTANTIATE line: cases() copies it during static initialisation, which runs
// from top to bottom within a file.
const line S = rec('S', 133).at(8, "040326").at(14, "C0042").at(29, "G").at(30, "REF1").at(50, "FRAGILE");

// Powers are stored in hundredths, so -125 reads as -1.25. A blank power is +0.00 if its R or L
// line exists, but empty if the line is missing. A slash splits a keyword into right and left:
// BASE=/4.00 leaves the right side empty, while CENT=1.5 without a slash fills both.
std::vector<readercase> cases() {
  // WANT takes six digits as day, month, year and turns them round, 120326 into 260312; the word
  // is then cut from the instructions, leaving both spaces. Four digits are left in the text. A
  // prism without a direction letter gets IN, and a zero prism gives a single space for value and
  // direction.
  return {
      {"OnlyS",
       {S.s},
       {{"ORDNO", "000777"}, {"ORDDATE", "040326"}, {"CUSNO", "C0042"}, {"ORDTYPE", "G"},
        {"REFER1", "REF1"}, {"REFER", "REF1"}, {"SPECINS", "FRAGILE"}, {"RSPH", ""},
        {"FRAMENAME", ""}, {"SHAPE", ""}, {"WANT", ""}}},
      {"SignedPowers",
       {S.s, rec('R', 204).at(115, "  -125").at(121, "   150").at(127, " 90").s,
        rec('L', 204).at(115, "     0").s},
       {{"RSPH", "-1.25"}, {"RCYL", "+1.50"}, {"RAXIS", "90"}, {"LSPH", "+0.00"}, {"LCYL", "+0.00"}}},
      {"UncutWithBevel",
       {rec('S', 133).at(29, "U").at(50, "X BEVEL:V").s},
       {{"ORDTYPE", "R"}}},
      {"UncutWithoutBevel", {rec('S', 133).at(29, "U").s}, {{"ORDTYPE", "U"}}},
      {"YLineMakesRemote", {S.s, rec('Y', 21).at(8, "OMA ST").s}, {{"ORDTYPE", "R"}}},
      {"KeywordSplits",
       {rec('S', 133).at(50, "EDGE=2.00/1.80 CENT=1.5 BASE=/4.00 FIN=3").s},
       {{"REDGE", "2.00"}, {"LEDGE", "1.80"}, {"RCENT", "1.5"}, {"LCENT", "1.5"}, {"RBASE", ""},
        {"LBASE", "4.00"}, {"FIN", "3"}}},
      {"WantSixDigits",
       {rec('S', 133).at(50, "A WANT120326 B").s},
       {{"WANT", "260312"}, {"SPECINS", "A  B"}}},
      {"WantFourDigits",
       {rec('S', 133).at(50, "A WANT1203 B").s},
       {{"WANT", ""}, {"SPECINS", "A WANT1203 B"}}},
      {"CaseAgainstLuv",
       {S.s, rec('L', 204).at(187, "CASE01").s},
       {{"CASE", "CASE01"}, {"LUV", ""}}},
      {"ShortUvStays",
       {S.s, rec('L', 204).at(187, "UV4").s},
       {{"CASE", "UV4"}, {"LUV", "UV4"}}},
      {"FrameTypes",
       {S.s, rec('F', 139).at(82, "PU").s},
       {{"FRAMETYPE", "ND"}}},
      {"FrameTypeRimless", {S.s, rec('F', 139).at(82, "RI").s}, {{"FRAMETYPE", "RL"}}},
      {"FrameTypeKept", {S.s, rec('F', 139).at(82, "MT").s}, {{"FRAMETYPE", "MT"}}},
      {"PrismSplit",
       {S.s, rec('R', 204).at(130, "   200").at(137, "     0").s},
       {{"RHPRISM", "2.00"}, {"RHPRISMDIR", "IN"}, {"RVPRISM", " "}, {"RVPRISMDIR", " "}}},
      {"PrismWithDirections",
       {S.s, rec('R', 204).at(130, "   150").at(136, "O").at(137, "   100").at(143, "D").s},
       {{"RHPRISM", "1.50"}, {"RHPRISMDIR", "OUT"}, {"RVPRISM", "1.00"}, {"RVPRISMDIR", "DOWN"}}},
      {"LensCodeFiveColumns", {S.s, rec('R', 204).at(11, "VX123").s}, {{"RLENSCODE", "VX123"}}},
      {"ShortLine", {S.s, rec('R', 40).at(11, "AB").s}, {{"RLENSCODE", "AB"}, {"RSPH", "+0.00"}, {"RPD", "0.00"}, {"RUV", ""}}},
      {"FirstLineWins",
       {S.s, rec('R', 204).at(11, "FIRST").s, rec('R', 204).at(11, "SECND").s},
       {{"RLENSCODE", "FIRST"}}},
      {"NotANumber", {S.s, rec('R', 204).at(108, "  3x.5").s}, {{"RPD", "0.00"}}},
      {"Oadd", {S.s, "000777<WKD=650|X"}, {{"OADD", "<WKD=650|X"}}},
  };
}

class XfrReader : public ::testing::TestWithParam<readercase> {};

TEST_P(XfrReader, Values) {
  TempDir dir;
  const readercase& c = GetParam();
  const std::string file = dir.write("in.xfr", crlf(c.lines));
  thashedlist v;
  xfrtovalues(file, &v);
  for (const auto& [name, value] : c.expected) EXPECT_EQ(v.Values(name), value) << c.name << " " << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, XfrReader, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XfrReaderFile, MissingFileGivesEmptyRowsAndComputedOnes) {
  platform::scopedprovider testclock(platform::clockslot(),
                                     platform::fixedlocalclock(platform::encodedatetime(2026, 3, 4, 10, 20, 30)));
  thashedlist v;
  xfrtovalues("/nonexistent/none.xfr", &v);
  testclock.set(nullptr);  // the system clock for the rest of the test
  EXPECT_EQ(v.Count(), 95 - 2 + 0);  // RPRISM and LPRISM only change other rows
  // A file that can't be read still gives the full set of rows, with empty values.
  EXPECT_EQ(v.Values("ORDNO"), "");
  const std::string printed = v.Values("PRINTED");
  // Checked first because size() - 9 would wrap around on a shorter text.
  ASSERT_GE(printed.size(), 9u);
  // Only the time is compared, so the date format in front of it is left open.
  EXPECT_EQ(printed.substr(printed.size() - 9), " 10:20:30");
  EXPECT_GE(v.IndexOfName("OADD"), 0);
}

TEST(XfrReaderFile, NullListDoesNothing) { xfrtovalues("/nonexistent/none.xfr", nullptr); }

TEST(XfrReaderFile, ZBlockOverSeveralLinesAndLf) {
  TempDir dir;
  const std::string oma = "REQ=FIL\r\nJOB=777\r\nDO=B\r\n";
  // The length field in columns 12 to 17 counts bytes with line ends: 9 + 9 + 6 = 24. A change to
  // the block needs a new count here. The reader must go by this length, as the block itself
  // contains line ends.
  std::string z = rec('Z', 0).at(8, "OMA ").at(12, "    24").s + oma;
  // LF line ends are read alike.
  std::string text = S.s + "\n" + z + "\r\n" + rec('Y', 21).at(8, "OMA ST").s + "\n";
  const std::string file = dir.write("z.xfr", text);
  thashedlist v;
  xfrtovalues(file, &v);
  tomafileobj o;
  // The reader hands the block on as base64, so it is decoded before the comparison.
  o.omastrasbase64 = v.Values("TRACE");
  o.decodebase64();
  EXPECT_EQ(o.omastr, oma);
  EXPECT_EQ(v.Values("ORDTYPE"), "R");
}

TEST(XfrReaderFile, Utf8WithByteOrderMark) {
  TempDir dir;
  line r = rec('R', 204);
  r.at(16, "Verre \xC3\x89");  // É as UTF-8: two bytes, one column
  // Byte 37 is character column 36, because the É before it takes two bytes. The reader must
  // decode the line before it counts columns.
  r.at(37, "70");
  const std::string file = dir.write("u.xfr", "\xEF\xBB\xBF" + crlf({S.s, r.s}));
  thashedlist v;
  xfrtovalues(file, &v);
  EXPECT_EQ(v.Values("RLENSDESC"), "Verre \xC3\x89");
  EXPECT_EQ(v.Values("RDIA"), "70");
}

TEST(XfrReaderFile, Windows1252Bytes) {
  TempDir dir;
  line r = rec('R', 204);
  // Here É is one byte, so bytes and columns agree and the diameter goes in at 36. A lone C9 is
  // not valid UTF-8; the file is read as Windows-1252 and the value still comes out as UTF-8.
  r.at(16, "Verre \xC9").at(36, "70");
  const std::string file = dir.write("w.xfr", crlf({S.s, r.s}));
  thashedlist v;
  xfrtovalues(file, &v);
  EXPECT_EQ(v.Values("RLENSDESC"), "Verre \xC3\x89");
  EXPECT_EQ(v.Values("RDIA"), "70");
}

TEST(XfrReaderFile, ListIsNotCleared) {
  thashedlist v;
  v.Add("ORDNO", "kept");
  xfrtovalues("/nonexistent/none.xfr", &v);
  // A row already in the list wins over the one read, so a caller who reuses a list for another
  // file must clear it first.
  EXPECT_EQ(v.Values("ORDNO"), "kept");
}

}  // namespace
