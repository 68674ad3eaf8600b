#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "traces/radiilist.h"
#include "traces/traceencodings.h"
#include "tracehelpers.h"

namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(static_cast<unsigned char>(v));
  return s;
}

std::vector<int> radiiof(const tradiilist& t) {
  std::vector<int> r;
  for (int i = 0; i < t.readcount(); ++i) r.push_back(t.extractradiuselement(i));
  return r;
}

std::vector<int> decode(const std::string& value, const std::string& format, bool* ok = nullptr) {
  tradiilist t;
  const bool result = decodetracerecord(t, value, format);
  if (ok) *ok = result;
  return radiiof(t);
}

using V = std::vector<int>;

TEST(Decode, Ascii) {
  EXPECT_EQ(decode("2500;2501;;2499", "1;4;E;R;F"), (V{2500, 2501, 0, 2499}));
  EXPECT_EQ(decode("2500;2501;", "1;4;E;R;F"), (V{2500, 2501}));
  EXPECT_EQ(decode(" 2500 ; x ;2502", "1;4;E;R;F"), (V{2500, 0, 2502}));
  EXPECT_EQ(decode("", "1;4;E;R;F"), V{});
  EXPECT_EQ(decode(";", "1;4;E;R;F"), (V{0}));
  // Every value of a record is added, also past the point count.
  EXPECT_EQ(decode("1;2;3;4;5;6", "1;4;E;R;F"), (V{1, 2, 3, 4, 5, 6}));
  // Nothing without a format value.
  EXPECT_EQ(decode("2500", ""), V{});
}

TEST(Decode, AnglesContinueOverRecords) {
  tradiilist t;
  ASSERT_TRUE(decodetracerecord(t, "2500;2501", "1;4;E;R;F"));
  ASSERT_TRUE(decodetracerecord(t, "2502;2503", "1;4;E;R;F"));
  EXPECT_EQ(t.radiilist[2], "180.000 2502");
  EXPECT_EQ(t.radiilist[3], "270.000 2503");
  // A full trace takes no further record, unless it is being checked.
  ASSERT_TRUE(decodetracerecord(t, "2504", "1;4;E;R;F"));
  EXPECT_EQ(t.readcount(), 4);
  t.checkinggoodtrace = true;
  ASSERT_TRUE(decodetracerecord(t, "2504", "1;4;E;R;F"));
  EXPECT_EQ(t.readcount(), 5);
  EXPECT_EQ(t.radiilist[4], "  0.000 2504");  // 4 x 360 / 4
}

TEST(Decode, Differences) {
  const std::string f = "3;10;E;R;F";
  EXPECT_EQ(decode(bytes({196, 9, 3, 253}), f), (V{2500, 2503, 2500}));
  EXPECT_EQ(decode(bytes({196, 9, 3, 253, 128, 100, 9}), f), (V{2500, 2503, 2500, 2404}));
  EXPECT_EQ(decode(bytes({196, 9, 127, 129}), f), (V{2500, 2627, 2500}));
  // Negative start value.
  EXPECT_EQ(decode(bytes({0xFF, 0xFF, 1}), f), (V{-1, 0}));
  // Reading stops at the point count.
  EXPECT_EQ(decode(bytes({196, 9, 1, 1, 1, 1}), "3;3;E;R;F"), (V{2500, 2501, 2502}));
  // Values cut off by the end: a lone start byte, an absolute value missing a byte.
  EXPECT_EQ(decode(bytes({196}), f), V{});
  EXPECT_EQ(decode(bytes({196, 9, 1, 128, 100}), f), (V{2500, 2501}));
  // An escape cut off by the end ends the value.
  EXPECT_EQ(decode(bytes({196, 9, 1, 27}), f), (V{2500, 2501}));
  // Leaving the 16-bit range is an error.
  bool ok = true;
  EXPECT_EQ(decode(bytes({0xFF, 0x7F, 1}), f, &ok), (V{32767}));
  EXPECT_FALSE(ok);
  decode(bytes({196, 9, 1}), f, &ok);
  EXPECT_TRUE(ok);
}

TEST(Decode, Escapes) {
  const std::string f = "3;20;E;R;F";
  // Each escaped byte as a difference: ESC then the byte with its top bit set.
  for (int b : {6, 10, 13, 17, 19, 21, 26, 27, 28, 29, 30}) {
    EXPECT_EQ(decode(bytes({196, 9, 27, b ^ 128}), f), (V{2500, 2500 + b})) << b;
    EXPECT_TRUE(isescapedbyte(static_cast<unsigned char>(b)));
  }
  EXPECT_FALSE(isescapedbyte(12));
  EXPECT_FALSE(isescapedbyte(0));
  // An escaped byte inside the start value.
  EXPECT_EQ(decode(bytes({27, 134, 10 ^ 128 ^ 128 ^ 128}), f).size(), 1u);
  EXPECT_EQ(decode(bytes({27, 155, 27, 138}), f), (V{27 + 10 * 256}));
  bool cut = false;
  EXPECT_EQ(unescapetracebytes(bytes({27, 155}), cut), bytes({27}));
  EXPECT_FALSE(cut);
  EXPECT_EQ(unescapetracebytes(bytes({1, 27}), cut), bytes({1}));
  EXPECT_TRUE(cut);
  EXPECT_EQ(escapetracebytes(bytes({12, 13, 27, 200})), bytes({12, 27, 141, 27, 155, 200}));
}

TEST(Decode, Offsets) {
  const std::string f = "B;10;E;R;F";
  EXPECT_EQ(decode("2500," + bytes({130, 124}), f), (V{2500, 2503, 2500}));
  EXPECT_EQ(decode("2500," + bytes({0, 255}), f), (V{2500, 2373, 2501}));
  EXPECT_EQ(decode("2500", f), (V{2500}));
  EXPECT_EQ(decode("2500," + bytes({27, 128 + 10}), f), (V{2500, 2383}));
  EXPECT_EQ(decode("2500," + bytes({128, 128, 128}), "B;2;E;R;F"), (V{2500, 2501}));
  bool ok = true;
  decode("32767," + bytes({128}), f, &ok);
  EXPECT_FALSE(ok);
  decode("40000,", f, &ok);
  EXPECT_FALSE(ok);
}

// Packed values, written by hand unit by unit.
TEST(Decode, Packed) {
  const std::string f = "4;10;E;R;F";
  // 16-bit absolute 2500; 16-bit -32768 switches to 8-bit increments; +3.
  EXPECT_EQ(decode(bytes({196, 9, 0, 128, 3, 0x05}), f), (V{2500, 2503, 2508}));
  // The last byte is read while the trace lacks points.
  EXPECT_EQ(decode(bytes({196, 9, 0, 128, 3}), f), (V{2500, 2503}));
  // 8-bit -128 switches to 4-bit differential; nibbles +1, +1, -1 accumulate.
  // Increment 2 first: 2500, 2502; then diff +1: acc 1, 2502+2+1 = 2505; +1: acc 2, 2509;
  // -1: acc 1, 2512; 0: 2515.
  EXPECT_EQ(decode(bytes({196, 9, 0, 128, 2, 128, 0x11, 0xF0}), f),
            (V{2500, 2502, 2505, 2509, 2512, 2515}));
  // 4-bit -8 back to 8-bit increments; 8-bit -127 to 16-bit absolute.
  // After the 4-bit switch the 8-bit unit starts on a low nibble: 0x0 then 0x5 = 5.
  EXPECT_EQ(decode(bytes({196, 9, 0, 128, 2, 128, 0x18, 0x05, 129, 0x10, 0x27}), f),
            (V{2500, 2502, 2505, 2510, 10000}));
}

TEST(Decode, PackedNibbleBoundaries) {
  const std::string f = "4;20;E;R;F";
  // 16-bit absolute units off the byte boundary: switch to 8-bit, to 4-bit, then -8 back to
  // 8-bit (now off the boundary), -127 to 16-bit off the boundary: nibbles 0 7 D 0 = 2000.
  // Units: [C4 09] 2500, [00 80] switch, [80] switch, nib 8 switch,
  // 8-bit from low nibble: 0x8 0x1 = -127 switch, 16-bit from the next low nibble.
  EXPECT_EQ(decode(bytes({196, 9, 0, 128, 128, 0x88, 0x10, 0x7D, 0x00}), f), (V{2500, 2000}));
  // Switches off the boundary: 4-bit -8 in a high nibble, 8-bit -127 from a low nibble, then
  // a 16-bit -32768 from a low nibble and an 8-bit increment of 5 from a low nibble.
  EXPECT_EQ(decode(bytes({196, 9, 0, 128, 128, 0x88, 0x18, 0x00, 0x00, 0x50}), f), (V{2500, 2505}));
  // 8-bit -128 from a low nibble back to 4-bit differences: +1 from the next low nibble.
  EXPECT_EQ(decode(bytes({196, 9, 0, 128, 128, 0x88, 0x01}), f), (V{2500, 2501}));
  // The same 16-bit unit cut off by the end adds nothing.
  EXPECT_EQ(decode(bytes({196, 9, 0, 128, 128, 0x88, 0x10, 0x7D}), f), (V{2500}));
  // 4-bit differential from the start: +1 gives 2501. The padding nibble 0 after it would
  // repeat the step; it adds no point once the trace is full.
  EXPECT_EQ(decode(bytes({196, 9, 0, 128, 128, 0x10}), "4;2;E;R;F"), (V{2500, 2501}));
  EXPECT_EQ(decode(bytes({196, 9, 0, 128, 128, 0x10}), f), (V{2500, 2501, 2502}));
}

TEST(Decode, UnsupportedModes) {
  for (const char* f : {"2;4;E;R;F", "0;4;E;R;F", "X;4;E;R;F", ";4;E;R;F"}) {
    tradiilist t;
    ASSERT_TRUE(decodetracerecord(t, "2500;2500", f));
    EXPECT_EQ(t.readcount(), 0) << f;
    EXPECT_TRUE(t.errors.invalidtrcfrmt) << f;
    EXPECT_FALSE(t.goodtrace());
    EXPECT_NE(t.errors.traceerrormessage.find("Unsupported TRCFMT"), std::string::npos);
  }
  tradiilist t;
  t.checkinggoodtrace = true;
  ASSERT_TRUE(decodetracerecord(t, "2500", "1;0;E;R;F"));
  EXPECT_EQ(t.readcount(), 0);
  EXPECT_TRUE(t.errors.invalidnumberofpoints);
}

TEST(Decode, PointLimit) {
  // Far longer than the point count: ASCII and packed add every value, up to the limit.
  std::string ascii;
  for (int i = 0; i < 12000; ++i) ascii += "2500;";
  tradiilist t;
  ASSERT_TRUE(decodetracerecord(t, ascii, "1;400;E;R;F"));
  EXPECT_EQ(t.readcount(), maxtracepoints);
  EXPECT_TRUE(t.errors.invalidnumberofpoints);
  std::string packed = bytes({196, 9, 0, 128, 128});
  packed += std::string(8000, '\x11');
  tradiilist p;
  ASSERT_TRUE(decodetracerecord(p, packed, "4;400;E;R;F"));
  EXPECT_EQ(p.readcount(), maxtracepoints);
  EXPECT_TRUE(p.errors.invalidnumberofpoints);
  // Binary differences stop at the point count.
  std::string diffs = bytes({196, 9});
  diffs += std::string(50000, '\x00');
  tradiilist d;
  ASSERT_TRUE(decodetracerecord(d, diffs, "3;400;E;R;F"));
  EXPECT_EQ(d.readcount(), 400);
  EXPECT_FALSE(d.errors.invalidnumberofpoints);
}

TEST(Write, Ascii) {
  tradiilist t;
  makeshape(t, 25, [](int i) { return 2000 + i; });
  StringList records{"old"};
  EXPECT_TRUE(t.makeasciiradiilist(records, true));
  ASSERT_EQ(records.Count(), 3);
  EXPECT_EQ(records[0], "R=2000;2001;2002;2003;2004;2005;2006;2007;2008;2009");
  EXPECT_EQ(records[2], "R=2020;2021;2022;2023;2024");
  t.trcfmtstr = "1;25;U;R;F";
  EXPECT_TRUE(t.makeasciiradiilist(records, false));
  ASSERT_EQ(records.Count(), 6);
  EXPECT_EQ(records[0].substr(0, 7), "Z=2000;");
  EXPECT_EQ(records[3], "ZA=0;1440;2880;4320;5760;7200;8640;10080;11520;12960");
  EXPECT_EQ(records[5], "ZA=28800;30240;31680;33120;34560");
  tradiilist empty;
  EXPECT_TRUE(empty.makeasciiradiilist(records, true));
  EXPECT_EQ(records.Count(), 0);
}

TEST(Write, Binary) {
  tradiilist t;
  t.addradiilist(0, 2500);
  t.addradiilist(90, 2501);
  t.addradiilist(180, 2513);
  t.addradiilist(270, 2526);
  std::string data = "old";
  ASSERT_TRUE(t.makebinaryradiilist(data, true));
  // 12 is written bare, 13 escaped.
  EXPECT_EQ(data, "R=" + bytes({196, 9, 1, 12, 27, 141}));
  // Read back.
  tradiilist back;
  ASSERT_TRUE(decodetracerecord(back, data.substr(2), "3;4;E;R;F"));
  EXPECT_EQ(radiiof(back), (V{2500, 2501, 2513, 2526}));
  // Every escaped byte as a difference, and as part of the first radius.
  tradiilist e;
  int r = 10 + 256 * 6;  // low byte 10, high byte 6
  e.addradiilist(0, r);
  for (int b : {6, 10, 13, 17, 19, 21, 26, 27, 28, 29, 30}) e.addradiilist(0, r += b);
  ASSERT_TRUE(e.makebinaryradiilist(data, false));
  EXPECT_EQ(data.substr(0, 6), "Z=" + bytes({27, 138, 27, 134}));
  EXPECT_EQ(data.size(), 2u + 4u + 22u);
  tradiilist eb;
  ASSERT_TRUE(decodetracerecord(eb, data.substr(2), "3;12;E;R;F"));
  EXPECT_EQ(radiiof(eb), radiiof(e));
  // A jump past 1.27 mm or a first radius past 16 bits fails and leaves the text alone.
  tradiilist j;
  j.addradiilist(0, 2500);
  j.addradiilist(1, 2628);
  data = "kept";
  EXPECT_FALSE(j.makebinaryradiilist(data, true));
  EXPECT_EQ(data, "kept");
  tradiilist big;
  big.addradiilist(0, 40000);
  EXPECT_FALSE(big.makebinaryradiilist(data, true));
  tradiilist minus;
  minus.addradiilist(0, 2500);
  minus.addradiilist(1, 2373);
  EXPECT_TRUE(minus.makebinaryradiilist(data, true));
  EXPECT_EQ(data, "R=" + bytes({196, 9, 129}));
}

TEST(Write, Jts) {
  tradiilist empty;
  const std::string e = empty.makejtsradiistr();
  EXPECT_EQ(e, "0000," + std::string(1023, '\x7F'));
  tradiilist t;
  makeshape(t, 400, [](int) { return 850; });
  const std::string s = t.makejtsradiistr();
  EXPECT_EQ(t.readcount(), 1024);
  EXPECT_EQ(s.substr(0, 5), "0850,");
  EXPECT_EQ(s.size(), 5u + 1023u);
  EXPECT_EQ(s.substr(5), std::string(1023, '\x7F'));
  tradiilist b;
  ASSERT_TRUE(decodetracerecord(b, s, "B;1024;E;R;F"));
  EXPECT_EQ(b.readcount(), 1024);
  EXPECT_EQ(b.extractradiuselement(1023), 850);
  tradiilist w;
  makeshape(w, 1024, [](int i) { return 2000 + (i % 2) * 3; });
  const std::string ws = w.makejtsradiistr();
  EXPECT_EQ(ws.substr(0, 7), "2000," + bytes({130, 124}));
}

}  // namespace
