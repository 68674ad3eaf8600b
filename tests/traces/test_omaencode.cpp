/*
 * These tests cover the text encodings of a record set and the questions answered from its format
 * records. The encoders work from omastr into omastrasbase64 or omastrashex and the decoders work
 * back, so each round trip spoils or clears omastr in between. The format questions look at the
 * TRCFMT and ZFMT records in the list, with the decoded TRCFMT kept between calls.
 */
#include <gtest/gtest.h>

#include "traces/omafile.h"

namespace {

// Adds the records to the list and then rebuilds the text from it, so both forms hold the same
// set.
tomafileobj recordset(std::initializer_list<std::string> records) {
  tomafileobj o;
  for (const auto& r : records) o.omalist.Add(r);
  o.listtoomastr();
  return o;
}

}  // namespace

// The texts of one, two and three bytes cover the padding forms "==", "=" and none. The last case
// has an explicit length because it begins with a NUL.
TEST(OmaEncode, Base64) {
  struct Case {
    std::string text, base64;
  } cases[] = {{"", ""},
               {"R", "Ug=="},
               {"RE", "UkU="},
               {"REQ", "UkVR"},
               {"REQ=FIL\r\n", "UkVRPUZJTA0K"},
               {std::string("\x00\xff\x1b\x8d", 4), "AP8bjQ=="}};
  for (const auto& c : cases) {
    tomafileobj o;
    o.omastr = c.text;
    o.encodebase64();
    EXPECT_EQ(o.omastrasbase64, c.base64);
    // Overwritten so that the check below can pass only if decoding really fills omastr.
    o.omastr = "junk";
    o.decodebase64();
    EXPECT_EQ(o.omastr, c.text);
  }
  // A long text has no line breaks; a wrapped copy still decodes.
  tomafileobj o;
  o.omastr = std::string(300, 'x');
  o.encodebase64();
  // Every three bytes become four characters: 300 / 3 * 4 = 400.
  EXPECT_EQ(o.omastrasbase64.size(), 400u);
  EXPECT_EQ(o.omastrasbase64.find('\n'), std::string::npos);
  o.omastrasbase64.insert(76, "\r\n");
  o.decodebase64();
  EXPECT_EQ(o.omastr, std::string(300, 'x'));
}

TEST(OmaEncode, Hex) {
  tomafileobj o;
  o.omastr = "REQ";
  o.encodehex();
  EXPECT_EQ(o.omastrashex, "524551");
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  o.omastr = all;
  o.encodehex();
  o.omastr.clear();
  o.decodehex();
  EXPECT_EQ(o.omastr, all);
  EXPECT_EQ(o.omastrasansi, all);
  // Characters before the first hex digit are skipped and a lone last digit is dropped, so "xx4A4"
  // gives just 4A. Inside a pair, a character that is no hex digit counts as zero: "4G" gives 40.
  struct Case {
    std::string hex, bytes;
  } cases[] = {{"xx4A4", "\x4a"},      {"4a4b", "JK"},   {"  :4G41", std::string("\x40\x41", 2)},
               {"zz", ""},             {"", ""},         {"0", ""}};
  for (const auto& c : cases) {
    o.omastrashex = c.hex;
    o.decodehex();
    EXPECT_EQ(o.omastr, c.bytes) << c.hex;
  }
}

TEST(OmaEncode, FormatQueries) {
  // With two TRCFMT records the first one answers: ASCII, even, 400 points and no pattern,
  // although the second says the opposite. Having two formats is what makes singleeyetraced false.
  tomafileobj o = recordset({"REQ=FIL", "TRCFMT=1;400;E;R;F", "R=2500", "TRCFMT=3;400;U;L;P"});
  EXPECT_TRUE(o.omafileisascii());
  EXPECT_TRUE(o.omafileiseven());
  EXPECT_EQ(o.traceformat(), '1');
  EXPECT_EQ(o.zformat(), '\0');
  EXPECT_EQ(o.numberofpoints(), 400);
  EXPECT_FALSE(o.singleeyetraced());
  EXPECT_FALSE(o.IsPattern());
  o = recordset({"TRCFMT= 4;479;U;R;P", "ZFMT=1;100;E;R;F"});
  EXPECT_FALSE(o.omafileisascii());
  EXPECT_FALSE(o.omafileiseven());
  // traceformat returns the first character of the value as it stands, here the leading blank and
  // not the 4.
  EXPECT_EQ(o.traceformat(), ' ');
  EXPECT_EQ(o.zformat(), '1');
  EXPECT_FALSE(o.sufficientpointsforglazing());
  EXPECT_TRUE(o.singleeyetraced());
  EXPECT_TRUE(o.IsPattern());
  o.setomatag("TRCFMT", "1;480;E;R;F");
  EXPECT_EQ(o.numberofpoints(), 479);  // decoded once per read
  // The decoded TRCFMT is held in loadedtrcfmt, so changing the tag has no effect on the point
  // count until this is cleared. After that 480 points are enough, where 479 were not.
  o.loadedtrcfmt->clear();
  EXPECT_TRUE(o.sufficientpointsforglazing());
  o = recordset({"SPH=1"});
  EXPECT_EQ(o.traceformat(), '\0');
  EXPECT_FALSE(o.IsPattern());
  EXPECT_EQ(o.numberofpoints(), 0);
  // A set without any trace also counts as single-eyed, so this answer does not prove that a trace
  // exists.
  EXPECT_TRUE(o.singleeyetraced());
}

TEST(OmaEncode, ValidTraceMessages) {
  struct Case {
    int bits;
    const char* message;
  } cases[] = {{0, ""},
               {1, "Invalid number of points"},
               {2, "Invalid Radii"},
               {4, "Not a good trace"},
               {4 | 128, "There are multiple formats in the trace"},
               {1 | 256, "Invalid Radii"},
               {2 | 512, "Not a good trace"}};
  // The bits are set directly, without running a check. In the mixed cases the added high bit
  // changes the message: 1 alone reports the number of points, but 1 with 256 reports the radii.
  for (const auto& c : cases) {
    tomafileobj o;
    o.lastvalidresult = c.bits;
    EXPECT_EQ(o.lastvalidtracemess(), c.message) << c.bits;
  }
}
