/*
 * Checks the order side lists: descriptions that count as stock, questions asked of the session
 * record, and frame traces that arrive as base64 text. Tests that need a session build a
 * tQZRDatadefn and clear its input record first. LoadTraceData then either fills the shape list
 * and the box sizes, or leaves the typed size alone and logs a line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "catalogue/dataobj.h"
#include "order/calcchecks.h"
#include "order/qzrdatadefn.h"
#include "order/sidelists.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

namespace {

// A round frame of the radius (1/100 mm), 40 points, both eyes, with a bridge.
std::string roundframe(int radius, const std::string& dbl) {
  // The 40 must match the radii written below, four R= lines of ten.
  std::string s = "TRCFMT=1;40;E;B;F\r\n";
  for (int line = 0; line < 4; ++line) {
    s += "R=";
    for (int i = 0; i < 10; ++i) s += (i ? ";" : "") + std::to_string(radius);
    s += "\r\n";
  }
  return s + "DBL=" + dbl + "\r\n";
}

TEST(SideLists, StockDescription) {
  struct C {
    std::string d;
    bool stock;
  };
  for (const C& c : {C{"Lens (ST)", true}, C{"Lens (st)", false}, C{"Lens stk", true}, C{"Stock lens", false},
                     C{"SV Stock", true}, C{"SV", false}})
    EXPECT_EQ(stockdescription(c.d), c.stock) << c.d;
}

TEST(SideLists, Queries) {
  tQZRDatadefn q;
  q.clearinputrec();
  q.Usersessiondata->LabEDIFileFormat = 12;
  EXPECT_FALSE(trialframeneeded(q));
  q.inp.lvprism = "1.00";
  EXPECT_TRUE(trialframeneeded(q));
  q.Usersessiondata->LabEDIFileFormat = 3;
  EXPECT_FALSE(trialframeneeded(q));
  q.inp.ignoreflags = "101,107";
  EXPECT_TRUE(ignoreonfile(q));
  q.inp.ignoreflags = "10,7";
  EXPECT_FALSE(ignoreonfile(q));

  struct C {
    std::string fcrv, added;
  };
  // The first filled value is kept, and two blank ones add no line at all.
  for (const C& c : {C{"FCRV=4.25;5.00", "FCRV=4.25"}, C{"FCRV=4.25", "FCRV=4.25"}, C{"FCRV=;5.00", "FCRV=5.00"},
                     C{"FCRV=;", ""}, C{"HBOX=50", ""}}) {
    q.omafile->omalist.Clear();
    q.omafile->omalist.Add("JOB=1");
    q.omafile->omalist.Add(c.fcrv);
    StringList add;
    addadditional(q, add);
    EXPECT_EQ(add.Text().empty() ? std::string() : add[0], c.added) << c.fcrv;
  }
}

TEST(SideLists, TraceFromBase64) {
  struct C {
    int radius;
    std::string dbl, a, b, bridge;
  };
  // The box is the diameter and halves go to the even number: 2 x 26.25 = 52.5 gives 52, 2 x 26.75
  // = 53.5 gives 54. The bridge rounds likewise, 17.50 to 18 and 16.50 to 16.
  for (const C& c : {C{2625, "17.50", "52", "52", "18"}, C{2675, "16.50", "54", "54", "16"},
                     C{2624, "18.00", "52", "52", "18"}}) {
    tQZRDatadefn q;
    q.clearinputrec();
    LoadTraceData(q, base64text(roundframe(c.radius, c.dbl)));
    EXPECT_GT(q.inpshapelist->readcount(), 0);
    EXPECT_EQ(q.inp.framea, c.a) << c.radius;
    EXPECT_EQ(q.inp.frameb, c.b) << c.radius;
    EXPECT_EQ(q.inp.framedbl, c.bridge) << c.radius;
  }
}

TEST(SideLists, BadTraceText) {
  tQZRDatadefn q;
  q.clearinputrec();
  q.inp.framea = "50";
  // One session serves the whole loop, so the typed 50 has to survive each failure in turn.
  for (const std::string& bad : std::vector<std::string>{"", "!!!!", base64text("JOB=1\r\nHBOX=50\r\n"), std::string(5000, 'A')}) {
    LoadTraceData(q, bad);
    EXPECT_EQ(q.inp.framea, "50");
    EXPECT_EQ(q.inpshapelist->readcount(), 0);
    ASSERT_FALSE(q.QZRLoglist->Empty());
    EXPECT_NE(q.QZRLoglist->Lines().back().find("No shape"), std::string::npos);
  }
}

}  // namespace
