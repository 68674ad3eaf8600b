// Every stored form an uneven, off-centre trace reaches, byte for byte against golden files:
// the point texts, radii texts, OMA ASCII and binary trace records, a whole record set in
// ASCII and in binary, its base-64 form as the trace table stores it, the JTS text and the
// output for a lab device in several trace formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/uneventrace.h"
#include "traces/omafile.h"
#include "traces/omaoutput.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"
#include "traces/trcfmt.h"

using testsupport::expectgolden;
using testsupport::makeuneventrace;

namespace {

// Each record gets its own CRLF, the last one too, so a missing or additional record shows up as a
// difference in the golden text.
std::string lines(const StringList& list) {
  std::string s;
  for (const auto& l : list) s += l + "\r\n";
  return s;
}

// Radius, x and y are read at the same index, so the x and y lists must match the radii. That is
// why the test below calls makexylists after centring and after mirroring, before it comes here.
std::string points(const tradiilist& t) {
  std::string s;
  for (int i = 0; i < t.readcount(); ++i)
    s += t.radiilist[i] + "|" + t.xlist[i] + "|" + t.ylist[i] + "\n";
  return s;
}

// The trace is not const because the measures are worked out here first. Both calls must come
// before the fields are read, or the text would show figures of an earlier shape.
std::string measures(tradiilist& t) {
  t.findabed();
  t.findcirc();
  return "a=" + std::to_string(t.a) + " b=" + std::to_string(t.b) + " ed=" + std::to_string(t.ed) +
         " circ=" + std::to_string(t.fcirc) + " upper=" + std::to_string(t.upper) +
         " lower=" + std::to_string(t.lower) + " nasal=" + std::to_string(t.nasal) +
         " temporal=" + std::to_string(t.temporal) + "\n";
}

// A record set of both eyes (the left the mirror of the right) with a few job records.
void makeset(tomafileobj& o, const char* format) {
  tradiilist right, left;
  makeuneventrace(right);
  left.mirrorshape(right);
  // Only the mode character is replaced. The point count, spacing, eye and source of each side
  // stay as they are, and both sides must already have a non-empty format text.
  right.trcfmtstr[0] = format[0];
  left.trcfmtstr[0] = format[0];
  o.MakesimpleOMA(right, left, "4711", "17.50", 'B');
  o.omalist.Add("SPH=-1.25;-1.75");
  o.omalist.Add("CYL=-0.50;-0.25");
  o.omalist.Add("AX=15;165");
  // The text is built last so that it also holds the three job records added to the list after
  // MakesimpleOMA.
  o.listtoomastr();
}

}  // namespace

TEST(TraceGolden, PointsAndMeasures) {
  tradiilist t;
  makeuneventrace(t);
  std::string s = points(t) + measures(t);
  tradiilist centred;
  centred.copyradii(t);
  centred.trcfmtstr = "1;250;E;R;F";
  centred.centreshape();
  centred.makexylists();
  s += "centred\n" + points(centred) + measures(centred);
  tradiilist mirrored;
  mirrored.mirrorshape(t);
  mirrored.makexylists();
  s += "mirrored " + mirrored.trcfmtstr + "\n" + points(mirrored);
  expectgolden("traces/data/uneven/points.txt", s);
}

TEST(TraceGolden, RadiiTexts) {
  tradiilist t;
  makeuneventrace(t);
  std::string s = t.makeradiistr(true) + "\n" + t.makeradiistr(false) + "\n";
  tradiilist even;
  even.copyradii(t);
  even.converttoeven();
  s += even.makeradiistr(true) + "\n";
  tradiilist resampled;
  resampled.copyradii(t);
  resampled.trcfmtstr.clear();
  resampled.convertshape(360);
  s += resampled.makeradiistr(true) + "\n" + resampled.makeradiistr(false) + "\n";
  // The signed-difference text is loaded into an empty trace and written in the other form, so
  // this line of the golden file depends on the reader as well as on the writer.
  tradiilist back;
  back.loadfromradiistr(resampled.makeradiistr(true));
  s += back.makeradiistr(false) + "\n";
  expectgolden("traces/data/uneven/radii.txt", s);
}

TEST(TraceGolden, OmaTraceRecords) {
  tradiilist t;
  makeuneventrace(t);
  StringList ascii;
  ASSERT_TRUE(t.makeasciiradiilist(ascii, true));
  std::string s = lines(ascii);
  StringList zrecords;
  ASSERT_TRUE(t.makeasciiradiilist(zrecords, false));
  s += lines(zrecords);
  tradiilist even;
  even.copyradii(t);
  StringList evenlist;
  ASSERT_TRUE(even.makeevenradiilist(evenlist, true));
  s += lines(evenlist);
  expectgolden("traces/data/uneven/ascii.oma", s);

  tradiilist b;
  b.copyradii(t);
  b.trcfmtstr = "3;250;U;R;F";
  std::string binary;
  // Binary records hold the steps between neighbouring radii in one signed byte, and the writer
  // fails on a step of 128. The assertion therefore also requires the uneven trace to be smooth
  // enough for this form.
  ASSERT_TRUE(b.makebinaryradiilist(binary, true));
  std::string zbinary;
  ASSERT_TRUE(b.makebinaryradiilist(zbinary, false));
  expectgolden("traces/data/uneven/binary.oma", binary + "\r\n" + zbinary + "\r\n");
}

TEST(TraceGolden, RecordSetsAndTraceTableForm) {
  tomafileobj ascii;
  makeset(ascii, "1");
  expectgolden("traces/data/uneven/set-ascii.oma", ascii.omastr);
  ascii.encodebase64();
  expectgolden("traces/data/uneven/tracedata.txt", ascii.omastrasbase64);

  tomafileobj binary;
  makeset(binary, "3");
  expectgolden("traces/data/uneven/set-binary.oma", binary.omastr);

  // The binary set read back and written again in ASCII.
  tomafileobj again;
  // Only the text is handed over. The list is rebuilt from it, so the binary trace bytes have to
  // survive the split into records before the traces are extracted.
  again.omastr = binary.omastr;
  again.omastrtolist();
  tradiilist self, r, l;
  ASSERT_TRUE(extractradiilistfromomalist2(self, again.omalist, &r, &l, true));
  // The mode is switched between extracting and passing back: the first step needs the binary
  // format to decode, the second takes the new one for writing. The text is rebuilt from the list
  // afterwards.
  r.trcfmtstr[0] = '1';
  l.trcfmtstr[0] = '1';
  (void)passradiilisttoomalist2(again.omalist, &r, &l, true);
  again.listtoomastr();
  expectgolden("traces/data/uneven/set-binary-to-ascii.oma", again.omastr);
}

TEST(TraceGolden, JtsText) {
  tradiilist t;
  makeuneventrace(t);
  expectgolden("traces/data/uneven/jts.txt", t.makejtsradiistr());
}

TEST(TraceGolden, DeviceOutput) {
  std::string s;
  for (const char* format : {"1;400;E;R;F", "1;250;U;B;F", "3;200;E;R", "4;360;E;R;F"}) {
    tomafileobj o;
    // The stored set is ASCII in every round, and only the requested format changes. Each round
    // builds a new set, so the output for one format can't depend on the round before it.
    makeset(o, "1");
    ttrcfmtsetting tf, zf;
    tf.decodetrcfmtstr(format);
    StringList taglist;
    taglist.Add("TRCFMT;R;A;HBOX;VBOX;CIRC;FED;DBL;SPH;CYL;AX");
    tomaoutputobj opts;
    opts.setoutput(&tf, &zf, false, false, &taglist);
    StringList out;
    o.createoutputfile(opts, out);
    s += std::string("format ") + format + "\r\n" + lines(out);
  }
  expectgolden("traces/data/uneven/device.oma", s);
}

TEST(TraceGolden, TenThousandPoints) {
  // A fine trace keeps every point through copying and re-sampling to its own count, and its
  // records and radii text hold every radius.
  tradiilist t;
  makeuneventrace(t, 10000);
  ASSERT_EQ(t.readcount(), 10000);
  tradiilist copy;
  copy.copyradii(t);
  ASSERT_EQ(copy.readcount(), 10000);
  // The step of 997 samples eleven points from 0 to 9970, which covers the whole trace without ten
  // thousand comparisons.
  for (int i = 0; i < 10000; i += 997) EXPECT_EQ(copy.radiilist[i], t.radiilist[i]) << i;
  StringList records;
  ASSERT_TRUE(t.makeasciiradiilist(records, true));
  int radii = 0;
  for (const auto& l : records)
    if (l.rfind("R=", 0) == 0) radii += 1 + static_cast<int>(std::count(l.begin(), l.end(), ';'));
  // A record with k separators holds k + 1 radii, so ten radii count as 9 + 1. Other record types
  // are passed over by the check for the R= label.
  EXPECT_EQ(radii, 10000);
  tradiilist even;
  even.copyradii(t);
  even.trcfmtstr.clear();
  even.convertshape(10000);
  EXPECT_EQ(even.readcount(), 10000);
  int deltas = 0;
  const std::string text = even.makeradiistr(true);
  // The text starts with an unsigned radius and gives each further point as a signed difference.
  // Counting the signs therefore gives one less than the number of points, 9999 for 10000.
  for (char c : text) deltas += c == '+' || c == '-';
  EXPECT_EQ(deltas, 9999);
}
