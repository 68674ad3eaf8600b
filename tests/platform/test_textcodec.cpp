/*
 * Checks the conversions between UTF-8, UTF-16, Windows-1252 and raw file bytes, and the case,
 * compare, trim and number parsing helpers. For files, decodefiletext returns UTF-8 text and fills
 * a filetextform with the mark found, the code page and the stray bytes. encodefiletext takes that
 * form to write the text back, so the checks on a form belong to the latest decode into it.
 */
#include <gtest/gtest.h>

#include "platform/numparse.h"
#include "platform/textcodec.h"

namespace {

using namespace platform;

TEST(TextCodec, Utf16RoundTripAndBadBytes) {
  const std::string s = "a€😀é";
  const std::u16string u = utf8to16(s);
  EXPECT_EQ(u.size(), 5u);  // the emoji takes two units
  EXPECT_EQ(u[1], 0x20AC);
  EXPECT_EQ(utf16to8(u), s);
  // Characters are counted, not bytes or UTF-16 units: 4 here, against 10 bytes and 5 units.
  EXPECT_EQ(utf8length(s), 4u);
  // A byte that is not UTF-8 is read as Windows-1252 rather than lost.
  EXPECT_EQ(utf16to8(utf8to16("x\x80y")), "x€y");
  // 0xC3 opens a two-byte character, and the second byte is absent.
  EXPECT_FALSE(isvalidutf8("\xC3"));
  EXPECT_TRUE(isvalidutf8("é"));
}

TEST(TextCodec, Windows1252) {
  EXPECT_EQ(cp1252to8("\x80\xE9\x9F"), "€éŸ");
  EXPECT_EQ(utf8to1252("€éŸ"), "\x80\xE9\x9F");
  EXPECT_EQ(utf8to1252("中"), "?");
  // All 256 bytes must survive the round trip, even those to which Windows-1252 assigns no
  // character.
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(utf8to1252(cp1252to8(one)), one) << b;
  }
  EXPECT_EQ(latin1to8("\x80"), "\xC2\x80");
  EXPECT_EQ(decodefiletext("\xEF\xBB\xBFok"), "ok");
}

TEST(TextCodec, AfterAUtf8MarkStrayBytesReadAsWindows1252) {
  const std::string bytes = "\xEF\xBB\xBF[Caf\xC3\xA9]\r\nNote=Ren\xE9" "e\r\nEuro=\x80";
  filetextform form;
  const std::string text = decodefiletext(bytes, form);
  EXPECT_EQ(text, "[Café]\r\nNote=Renée\r\nEuro=€");
  EXPECT_EQ(decodefiletext(bytes), text);
  EXPECT_EQ(form.bom, filetextform::mark::utf8);
  EXPECT_FALSE(form.windows1252);
  EXPECT_EQ(form.straybytes, 2u);
  EXPECT_EQ(form.firststrayline, 2u);
  // Written back in its form and read again: the same text, nothing stray.
  const std::string again = encodefiletext(text, form);
  EXPECT_EQ(again, "\xEF\xBB\xBF" + text);
  EXPECT_EQ(decodefiletext(again, form), text);
  // The count starts anew with each decode: the form held 2 before this call.
  EXPECT_EQ(form.straybytes, 0u);

  EXPECT_EQ(decodefiletext("caf\xE9", form), "café");
  EXPECT_TRUE(form.windows1252);
  EXPECT_EQ(form.bom, filetextform::mark::none);
  // The form still says windows1252, yet the text is written as UTF-8 without a mark.
  EXPECT_EQ(encodefiletext("café", form), "café");
  EXPECT_EQ(decodefiletext(std::string("\xFE\xFF\0\xE9", 4), form), "é");
  EXPECT_EQ(form.bom, filetextform::mark::utf16be);
  EXPECT_EQ(encodefiletext("é€", form), std::string("\xFE\xFF\0\xE9\x20\xAC", 6));
}

// Without a mark, a file that holds UTF-8 characters is UTF-8 but for its stray bytes, each
// read as its Windows-1252 character; one that holds none is Windows-1252.
TEST(TextCodec, WithoutAMarkUtf8CharactersMakeAFileUtf8) {
  struct Case {
    std::string bytes, text;
    bool windows1252;
    std::size_t stray, line;
  };
  const std::vector<Case> cases = {
      {"; shift\x92s\r\nName=M\xC3\xBCller\r\n", "; shift’s\r\nName=Müller\r\n", false, 1, 1},
      {"a\nb=caf\xC3\xA9\nc=\xE9\x80\n", "a\nb=café\nc=é€\n", false, 2, 3},
      {"Name=M\xFCller\r\nNote=\x80" "5\r\n", "Name=Müller\r\nNote=€5\r\n", true, 0, 0},
      {"Name=Müller\r\n", "Name=Müller\r\n", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    filetextform form;
    EXPECT_EQ(decodefiletext(c.bytes, form), c.text);
    EXPECT_EQ(form.bom, filetextform::mark::none);
    EXPECT_EQ(form.windows1252, c.windows1252);
    EXPECT_EQ(form.straybytes, c.stray);
    EXPECT_EQ(form.firststrayline, c.line);
  }
}

TEST(TextCodec, CaseAndCompare) {
  // ß has no single-letter capital in this mapping and stays as it is.
  EXPECT_EQ(toupperutf8("straße é ω"), "STRAßE É Ω");
  EXPECT_EQ(tolowerutf8("ÉCOLE"), "école");
  EXPECT_EQ(comparetext("abc", "ABD"), -1);
  EXPECT_EQ(comparetext("Émile", "émile"), 0);
  EXPECT_EQ(comparetext("ab", "abc"), -1);
  EXPECT_TRUE(sametext("MiXeD", "mixed"));
  EXPECT_EQ(trimmed(" \t x y \r\n"), "x y");
}

TEST(NumParse, WholeNumbers) {
  struct Case {
    std::string text;
    bool ok;
    std::int32_t value;
  };
  // Hex digits may fill all 32 bits, so $FFFFFFFF reads as -1, while the decimal 2147483648 is one
  // too large and is refused. Blanks and trailing characters are refused too.
  const std::vector<Case> cases = {
      {"42", true, 42},         {"-7", true, -7},           {"+7", true, 7},
      {"$1F", true, 31},        {"0x10", true, 16},         {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},  {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0}, {"", false, 0},           {"4.2", false, 0},
      {" 42", false, 0},        {"0x", false, 0},           {"12a", false, 0},
      {"-", false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t v = 0;
    EXPECT_EQ(tryparseint32(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  std::int64_t big = 0;
  EXPECT_TRUE(tryparseint64("9223372036854775807", big));
  EXPECT_EQ(big, INT64_MAX);
  EXPECT_FALSE(tryparseint64("9223372036854775808", big));
}

}  // namespace
