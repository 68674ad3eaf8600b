/*
 * Checks how trace format texts and drill records are decoded, changed and encoded again. Most
 * tests run a table of input lines through a fresh object and compare the fields or the encoded
 * text, so a new rule is usually one more row. Drill positions and diameters are held as integers
 * in hundredths, while the records carry decimals. Several expected texts differ from their input
 * on purpose, because encoding writes a normal form and not the original spelling.
 */
#include <gtest/gtest.h>

#include "traces/radiilist.h"
#include "traces/trcfmt.h"

namespace {

TEST(TrcFmt, DecodeAndEncode) {
  struct Case { const char* text; char mode; int points; char spacing, eye, source; const char* encoded; };
  // Blanks around fields are dropped and a point count that is no number becomes 0. Mode 0 ignores
  // the rest of the text and takes the defaults E, B and F with no points. Mode B keeps its
  // decoded fields but is encoded as the letter alone, and an empty text is encoded as one blank.
  const Case cases[] = {
      {"1;400;E;R;F", '1', 400, 'E', 'R', 'F', "1;400;E;R;F"},
      {"1;400;E;R", '1', 400, 'E', 'R', 0, "1;400;E;R"},
      {" 3 ; 1000 ; U ; L ; P ", '3', 1000, 'U', 'L', 'P', "3;1000;U;L;P"},
      {"1;400;;R", '1', 400, 0, 'R', 0, "1;400;;R"},
      {"1;x;E;B;F", '1', 0, 'E', 'B', 'F', "1;0;E;B;F"},
      {"0;400;U;R;P", '0', 0, 'E', 'B', 'F', "0"},
      {"0", '0', 0, 'E', 'B', 'F', "0"},
      {"", 0, 0, 0, 0, 0, " "},
      {"B;1024;E;R;F", 'B', 1024, 'E', 'R', 'F', "B"},
  };
  for (const auto& c : cases) {
    ttrcfmtsetting f;
    f.decodetrcfmtstr(c.text);
    EXPECT_EQ(f.trcfmtmode, c.mode) << c.text;
    EXPECT_EQ(f.points, c.points) << c.text;
    EXPECT_EQ(f.spacing, c.spacing) << c.text;
    EXPECT_EQ(f.eye, c.eye) << c.text;
    EXPECT_EQ(f.source, c.source) << c.text;
    // The old content proves that encoding replaces the string and does not append to it.
    std::string s = "old";
    f.encodetrcfmtstr(s);
    EXPECT_EQ(s, c.encoded) << c.text;
  }
  ttrcfmtsetting f;
  // A cleared setting has a blank as its eye, whereas decoding an empty text above leaves 0 there.
  f.clear();
  EXPECT_EQ(f.eye, ' ');
  EXPECT_EQ(f.points, 0);
  ttrcfmtsetting g;
  g.decodetrcfmtstr("4;360;E;L;F");
  f.copyfrom(g);
  EXPECT_EQ(f.encoded(), "4;360;E;L;F");
}

// The label is kept, but the eye falls back to B although the text says R. The number of fields
// alone does not decide this: DRILL=B;10.00;2.00;1.50 in the Records test also has four and is
// decoded.
TEST(Drill, ShortValueLeavesClearedRecord) {
  drilllinedefn d;
  d.decodedrill("DRILL=R;10;5;2");
  EXPECT_EQ(d.tagstr, "DRILL");
  EXPECT_EQ(d.eyecode, 'B');
  EXPECT_EQ(d.reflocation, "C");
  EXPECT_EQ(d.diameter, 0);
  EXPECT_EQ(d.startx, 0);
}

// Without an end point the end is set to the start and nullend remembers that it was absent. A
// DRILL record still writes the end out, so -23.50;4.00 appears twice in the encoded text.
TEST(Drill, DrillRoundTrip) {
  drilllinedefn d;
  d.decodedrill("DRILL=R;-23.5;4;1.4;;;;F");
  EXPECT_EQ(d.eyecode, 'R');
  EXPECT_EQ(d.startx, -2350);
  EXPECT_EQ(d.starty, 400);
  EXPECT_EQ(d.diameter, 140);
  EXPECT_EQ(d.endx, -2350);
  EXPECT_EQ(d.endy, 400);
  EXPECT_TRUE(d.nullend);
  EXPECT_TRUE(d.nulldepth);
  EXPECT_EQ(d.anglemode, 'F');
  EXPECT_EQ(d.feature, "0");
  EXPECT_EQ(d.encodedrill(), "DRILL=R;-23.50;4.00;1.40;-23.50;4.00;;F;0;0");
}

TEST(Drill, Records) {
  struct Case { const char* line; const char* encoded; };
  // A decimal comma is accepted, so 20,5 becomes 20.50, and the unknown angle mode X becomes F. An
  // empty DRILLE reference becomes C, and its missing end stays empty where a DRILL record repeats
  // the start.
  const Case cases[] = {
      // A slot with depth and angles read back as 0 in a DRILL record.
      {"DRILL=L;20,5;-3;2;22;-3.5;1.2;A;5;150", "DRILL=L;20.50;-3.00;2.00;22.00;-3.50;1.20;A;0;0"},
      // No angle mode: two empty angle fields, removed at the end.
      {"DRILL=B;10.00;2.00;1.50", "DRILL=B;10.00;2.00;1.50;10.00;2.00"},
      {"DRILL=R;10.00;2.00;1.50;;;;X", "DRILL=R;10.00;2.00;1.50;10.00;2.00;;F;0;0"},
      // DRILLE: reference, feature, angles in hundredths from 100 up.
      {"DRILLE=R;;12.00;3.00;1.60;;;;1;A;2.4;150", "DRILLE=R;C;12.00;3.00;1.60;;;;1;A;2;1.50"},
      {"DRILLE=L;N;12.00;3.00;1.60;14;3;0;2;B;1;1", "DRILLE=L;N;12.00;3.00;1.60;14.00;3.00;0.00;2;B;1;1"},
      {"DRILLE=L;N;12.00;3.00;1.60;14;3;0;2", "DRILLE=L;N;12.00;3.00;1.60;14.00;3.00;0.00;2"},
      // Another label decodes to a cleared record and encodes to nothing.
      {"ENGMARK=R;1;2;3;4;5;6", ""},
  };
  for (const auto& c : cases) {
    drilllinedefn d;
    d.decodedrill(c.line);
    EXPECT_EQ(d.encodedrill(), c.encoded) << c.line;
  }
  drilllinedefn e;
  e.decodedrill("DRILLE=R;C;12.00;3.00;1.60;;;;1;A;2;50");
  // With this flag angles below 100 are written in hundredths as well, so 2 and 50 become 0.02 and
  // 0.50. The conversion to DRILL still writes them as 2 and 50.
  e.alwaysini2 = true;
  EXPECT_EQ(e.encodedrill(), "DRILLE=R;C;12.00;3.00;1.60;;;;1;A;0.02;0.50");
  EXPECT_EQ(e.fromDrillE(), "DRILL=R;12.00;3.00;1.60;12.00;3.00;;A;2;50");
  drilllinedefn f;
  f.decodedrill("DRILL=R;-23.5;4;1.4;;;;F");
  EXPECT_EQ(f.toDrillE(), "DRILLE=R;C;-23.50;4.00;1.40;;;;0;F;0;0");
  drilllinedefn g;
  EXPECT_EQ(g.encodedrill(), "DRILL=B;0.00;0.00;0.00;;;;F;0;0");
}

TEST(Drill, MirrorAndMove) {
  drilllinedefn d;
  d.decodedrill("DRILL=B;20;3;2;22;4;;F");
  // Mirroring negates x and leaves y alone. It swaps R and L, but a drill for both eyes keeps its
  // B.
  d.mirror();
  EXPECT_EQ(d.eyecode, 'B');
  EXPECT_EQ(d.startx, -2000);
  EXPECT_EQ(d.endx, -2200);
  EXPECT_EQ(d.starty, 300);
  d.eyecode = 'R';
  d.mirror();
  EXPECT_EQ(d.eyecode, 'L');

  struct Case { const char* line; int sx, sy, ex, ey; };
  // The first two amounts move points with positive x and y, the last two those with negative x
  // and y. For the right eye this is outward: 2000 becomes 2100 and -2000 becomes -2200. For the
  // left eye the x shift is reversed, giving 1900 and -1800.
  const Case cases[] = {
      {"DRILL=R;20;3;2;22;4;;F", 2100, 500, 2300, 600},     // nasal, upper
      {"DRILL=R;-20;-3;2;-22;-4;;F", -2200, -600, -2400, -700},  // temporal, lower
      {"DRILL=L;20;3;2;22;4;;F", 1900, 500, 2100, 600},
      {"DRILL=L;-20;-3;2;;;;F", -1800, -600, -1800, -600},
      {"DRILLE=R;N;20;3;2;22;4;;0;F", 2000, 300, 2200, 400},  // not centre-referenced
  };
  for (const auto& c : cases) {
    drilllinedefn m;
    m.decodedrill(c.line);
    m.movedrill(100, 200, 200, 300);
    EXPECT_EQ(m.startx, c.sx) << c.line;
    EXPECT_EQ(m.starty, c.sy) << c.line;
    EXPECT_EQ(m.endx, c.ex) << c.line;
    EXPECT_EQ(m.endy, c.ey) << c.line;
  }
  tradiilist shape;
  drilllinedefn r;
  r.decodedrill("DRILL=R;20;3;2;22;4;;F");
  const std::string before = r.encodedrill();
  // The shape has no points to measure a new reference from, so the drill must stay as it was.
  r.changerefloc("N", shape);
  EXPECT_EQ(r.encodedrill(), before);
}

TEST(Drill, MirrorDrillLines) {
  tdrilllist list;
  list.drilllines.Add("DRILL=R;20.00;3.00;2.00");
  list.drilllines.Add("DRILL=L;-20.00;3.00;2.00");
  list.drilllines.Add("DRILL=R;21.00;3.00;2.00");
  list.drilllines.Add("DRILL=L;-21.00;3.00;2.00");
  list.drilllines.Add("DRILL=R;22.00;3.00;2.00");
  // The right eye's lines stay as written and the old left lines are replaced by mirrored ones,
  // three of each. The new lines have been decoded and encoded, which is why they carry an end
  // point.
  list.mirrordrilllines();
  ASSERT_EQ(list.drilllines.Count(), 6);
  EXPECT_EQ(list.drilllines[0], "DRILL=R;20.00;3.00;2.00");
  EXPECT_EQ(list.drilllines[2], "DRILL=R;22.00;3.00;2.00");
  EXPECT_EQ(list.drilllines[3], "DRILL=L;-20.00;3.00;2.00;-20.00;3.00");
  EXPECT_EQ(list.drilllines[5], "DRILL=L;-22.00;3.00;2.00;-22.00;3.00");

  tdrilllist both;
  both.drilllines.Add("DRILL=B;20.00;3.00;2.00");
  both.drilllines.Add("DRILL=L;-20.00;3.00;2.00");
  both.mirrordrilllines();
  // A drill for both eyes is in the list, and the list keeps its two lines.
  EXPECT_EQ(both.drilllines.Count(), 2);
  tdrilllist empty;
  empty.mirrordrilllines();
  EXPECT_EQ(empty.drilllines.Count(), 0);
}

}  // namespace
