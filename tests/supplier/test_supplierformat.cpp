// The pieces every supplier format shares: fixed-column lines and peer files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/qzrconvert.h"
#include "supplier/supplierformat.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

TEST(FixedLine, TextsPadCutAndClean) {
  // Columns count from 1, and the calls chain into one line. Text shorter than its field is
  // padded, longer text is cut, and righttext pads on the left.
  tfixedline l("X5");
  l.text(1, 4, "ab").text(5, 3, "cdefg").righttext(8, 4, "xy").character(12, 0).character(13, 'Q')
      .text(20, 6, "\xC3\xA9t\xE2\x86\x92\r\n");
  EXPECT_TRUE(l.ok());
  // The zero character leaves column 12 blank, and columns 14 to 19, which no call wrote, are
  // spaces. From column 20 each character takes one byte: é becomes E9, the arrow has no such byte
  // and becomes a question mark, and CR and LF end as spaces so that a value can't break the line.
  EXPECT_EQ(l.line(), std::string("ab  cde  xy Q      \xE9t?   "));
  EXPECT_EQ(l.line().size(), 25u);
}

TEST(FixedLine, Numbers) {
  struct numbercase {
    long long value;
    int width;
    const char* text;
  };
  // The minus sign takes a column of its own, so 9999 just fills four columns and -99 just fills
  // three.
  for (const numbercase& c : {numbercase{-125, 6, "  -125"}, numbercase{0, 3, "  0"}, numbercase{9999, 4, "9999"},
                              numbercase{-99, 3, "-99"}}) {
    tfixedline l;
    l.number(1, c.width, c.value, "n");
    EXPECT_TRUE(l.ok());
    EXPECT_EQ(l.line(), c.text);
  }
  tfixedline wide("X7");
  wide.number(1, 4, 10050, "frame PD").text(5, 2, "ok");
  EXPECT_FALSE(wide.ok());
  // 10050 needs five columns. The field is left blank instead of cut, because cut digits would
  // read as another valid number.
  EXPECT_EQ(wide.error(), "X7: frame PD 10050 is wider than its 4 columns");
  EXPECT_EQ(wide.line(), "    ok");  // later fields keep their columns
  tfixedline negative;
  // With its sign -100 needs four columns.
  negative.number(1, 3, -100, "axis");
  EXPECT_FALSE(negative.ok());
}

TEST(SupplierSettings, FixedSeparators) {
  EXPECT_EQ(supplierformatsettings().decimalseparator, ".");
  EXPECT_EQ(supplierformatsettings().listseparator, ",");
  FormatSettings comma;
  comma.decimalseparator = ",";
  EXPECT_EQ(hundredthstotext(-125, supplierformatsettings()), "-1.25");
  // The sign must survive although the whole part is zero.
  EXPECT_EQ(hundredthstotext(-5, comma), "-0,05");
  EXPECT_EQ(signedhundredths(0, true, supplierformatsettings()), "+0.00");
  // Reading takes a point or a comma whatever the settings say; only writing follows them.
  EXPECT_EQ(texttohundredths("1,25", supplierformatsettings()), 125);
  EXPECT_EQ(texttohundredths(" -2.5 ", supplierformatsettings()), -250);
  EXPECT_EQ(texttohundredths("1.25", comma), 125);
  // Unreadable text gives 0, so a caller can't tell it from a real zero.
  EXPECT_EQ(texttohundredths("x", supplierformatsettings()), 0);
}

TEST(PeerFile, LinesAndSave) {
  TempDir dir;
  tpeerfile f;
  f.addline("A");
  f.addtextline("\xC3\xA9");
  f.addraw("Z");
  // addline and addtextline end the line with CR LF, addraw adds nothing. Only addtextline is
  // given UTF-8 here, and é comes out as the single byte E9.
  EXPECT_EQ(f.bytes(), "A\r\n\xE9\r\nZ");
  ASSERT_TRUE(f.savewithcopy(dir / "a.xfr", dir / "a.savedxfr"));
  EXPECT_EQ(TempDir::read(dir / "a.xfr"), f.bytes());
  EXPECT_EQ(TempDir::read(dir / "a.savedxfr"), f.bytes());
  // Saved again over both: the new bytes replace the old ones.
  tpeerfile g;
  g.addline("again");
  ASSERT_TRUE(g.savewithcopy(dir / "a.xfr", dir / "a.savedxfr"));
  EXPECT_EQ(TempDir::read(dir / "a.xfr"), "again\r\n");
  EXPECT_EQ(TempDir::read(dir / "a.savedxfr"), "again\r\n");
  ASSERT_TRUE(writepeerbytes(dir / "b.xfr", "one"));
  ASSERT_TRUE(writepeerbytes(dir / "b.xfr", "two"));
  EXPECT_EQ(TempDir::read(dir / "b.xfr"), "two");
  // Nothing but the three files is left.
  int count = 0;
  // The bool adds 0 or 1, so a temporary file left behind by a save would raise the count.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) count += e.is_regular_file();
  EXPECT_EQ(count, 3);
}

TEST(PeerFile, FailedSaveKeepsWhatWasThere) {
  TempDir dir;
  tpeerfile f;
  f.addline("new");
  std::string error;
  EXPECT_FALSE(f.save(dir / "missing/a.xfr", &error));
  EXPECT_NE(error, "");
  // A folder where the copy should go: the file is not put in place either.
  dir.write("b.xfr", "old");
  std::filesystem::create_directory(dir / "b.savedxfr");
  // With a file inside, the folder can't be removed as an empty one to make room for the copy.
  dir.write("b.savedxfr/inside", "x");
  EXPECT_FALSE(f.savewithcopy(dir / "b.xfr", dir / "b.savedxfr", &error));
  EXPECT_EQ(TempDir::read(dir / "b.xfr"), "old");
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) count += e.is_regular_file();
  // Only b.xfr counts: the folder is no regular file, and the iterator doesn't go into it.
  EXPECT_EQ(count, 1);
}

TEST(PeerFile, ReadLines) {
  TempDir dir;
  struct readcase {
    const char* bytes;
    std::vector<std::string> lines;
  };
  // The last line needs no line end, and a final line end adds no empty line. A byte order mark is
  // dropped and its UTF-8 text converted, while a lone E9, which is not valid UTF-8, stays as it
  // is.
  for (const readcase& c : {readcase{"a\r\nb\r\n", {"a", "b"}}, readcase{"a\nb", {"a", "b"}},
                            readcase{"\xEF\xBB\xBF\xC3\xA9\r\n", {"\xE9"}}, readcase{"\xE9\n\n", {"\xE9", ""}}}) {
    std::vector<std::string> lines;
    ASSERT_TRUE(readpeerlines(dir.write("r.txt", c.bytes), lines));
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
  // The list starts filled to show that a failed read empties it.
  std::vector<std::string> lines{"x"};
  EXPECT_FALSE(readpeerlines(dir / "none", lines));
  EXPECT_TRUE(lines.empty());
}

}  // namespace
