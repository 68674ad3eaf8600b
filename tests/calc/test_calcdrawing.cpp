// The cross-section and the blank and shape diagram on a recording canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "calc/calcmessages.h"
#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "platform/canvas.h"
#include "traces/lensoptics.h"

namespace {

// A recording canvas that also notes each pen colour set.
class tpencanvas : public trecordingcanvas {
 public:
  // The base call keeps pencolour() up to date; without it the log would be right but the checks
  // on the final pen colour would fail.
  void setpencolour(int colour) override {
    calls.push_back("pen " + std::to_string(colour));
    trecordingcanvas::setpencolour(colour);
  }
  bool has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
  // rfind with position 0 can match only at the start, which makes this a starts-with test.
  bool hasprefix(const std::string& prefix) const {
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }
  // Gives an empty string when no call matches, so a drawing without outlines yields "" rather
  // than an error.
  std::string first(const std::string& prefix) const {
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) return c;
    return {};
  }
};

// Must build the same text that setpencolour records, since the tests compare the two as strings.
std::string pen(int r, int g, int b) { return "pen " + std::to_string(rgbcolour(r, g, b)); }

// A 50 mm round lens of front 4.00, edge 5.00 and centre 2.00 at its thickest edge (180).
void roundlens(Tcalcsi& c) {
  // Lengths are in hundredths of a millimetre. The shape is round, so its radius is 25 mm at the
  // thickest edge angle as at any other.
  c.makeboxshape(50, 50, 50);
  c.rxrec.front = 400;
  c.rxrec.thickedge = 500;
  c.rxrec.centsub = 200;
  c.rxrec.thickedgeangle = 180;
  c.rxrec.Asphpercent = 100;
}

}  // namespace

TEST(PolygonBuffer, HoldsPointsAndLeavesOutTheLast) {
  Tcalcsi c;
  tpencanvas t;
  c.clearpolygon();
  c.addpolygonpoint(1, 2);
  c.addpolygonpoint(3, 4);
  c.addpolygonpoint(5, 6);
  EXPECT_EQ(c.polygonptr, 3);
  EXPECT_EQ(c.polygonpointarray[2], (tcanvaspoint{5, 6}));
  t.setbrushcolour(clr::white);
  // Three points were added but two are drawn: fillpolygon leaves out the last, and puts back the
  // brush colour it found.
  c.fillpolygon(t, clr::silver);
  EXPECT_TRUE(t.has("polygon 1,2 3,4"));
  EXPECT_EQ(t.brushcolour(), clr::white);
  c.clearpolygon();
  EXPECT_EQ(c.polygonptr, 0);
  EXPECT_EQ(c.polygonpointarray[2], (tcanvaspoint{0, 0}));
  // Fills the buffer exactly to its capacity; one more point must throw instead of being written
  // past the end.
  for (int i = 0; i < Tcalcsi::polygoncapacity; ++i) c.addpolygonpoint(i, i);
  EXPECT_EQ(c.polygonpointarray[5000], (tcanvaspoint{5000, 5000}));
  EXPECT_THROW(c.addpolygonpoint(0, 0), std::out_of_range);
}

TEST(CrossSection, PolygonPoints) {
  Tcalcsi c;
  roundlens(c);
  tpencanvas t;
  // Scale min(200 / 2000, 800 / 8000) = 0.1; axis at x 400, back edge plane at y 180.
  c.drawxsection(t, 800, 200);
  EXPECT_EQ(t.calls[0], "rectangle 0 0 800 200");
  EXPECT_EQ(c.rect, (tcanvasrect{0, 0, 800, 200}));
  // Front 0..25 mm (26 points), edge and corner; back 26 points and the centre; twice.
  ASSERT_EQ(c.polygonptr, 110);
  // Height of the front vertex above the back edge plane: the sag of the 4.00 curve over 50 mm,
  // about 2.54 mm, plus the 5.00 mm edge.
  const int top = calcsag(400, 5000, 1498, 100) + 500;
  const auto pt = [&](int i) { return c.polygonpointarray[static_cast<std::size_t>(i)]; };
  // Adding 5 before dividing by 10 rounds hundredths to the nearest pixel at scale 0.1. With top
  // near 754 that is 75 pixels, so y is 105; the back centre, 2.00 mm lower, comes to y 125.
  EXPECT_EQ(pt(0), (tcanvaspoint{400, 180 - (top + 5) / 10}));
  EXPECT_EQ(pt(26), (tcanvaspoint{650, 130}));  // edge point: 5.00 above the plane
  EXPECT_EQ(pt(27), (tcanvaspoint{650, 180}));  // lower corner on the plane
  EXPECT_EQ(pt(54), (tcanvaspoint{400, 180 - (top - 200 + 5) / 10}));  // back centre
  // The other half mirrors the first about the axis; the last point repeats the first.
  for (int i = 0; i < 55; ++i) {
    // Points i and 109 - i are a mirrored pair, so their x values add up to 800, twice the axis
    // position.
    EXPECT_EQ(pt(109 - i).x, 800 - pt(i).x) << i;
    EXPECT_EQ(pt(109 - i).y, pt(i).y) << i;
  }
  EXPECT_EQ(c.rxrec.backsag, top - 200);
  EXPECT_EQ(c.rxrec.x, 0);
  // The fill leaves the last point out.
  const std::string poly = t.first("polygon");
  // Each recorded point holds one comma, so 109 commas mean 109 of the 110 points.
  EXPECT_EQ(std::count(poly.begin(), poly.end(), ','), 109);
  EXPECT_EQ(t.brushcolour(), clr::white);
}

TEST(CrossSection, WideImageAndEmptyShape) {
  Tcalcsi c;
  roundlens(c);
  tpencanvas t;
  c.drawxsection(t, 1600, 200);  // same scale 0.1, centred at 800
  // The height limits the scale: 200 / 2000 is 0.1 while 1600 / 8000 would be 0.2. The edge 25 mm
  // out is therefore at 800 + 250.
  EXPECT_EQ(c.polygonpointarray[26], (tcanvaspoint{1050, 130}));
  // No shape is given, so the radius is zero and every point falls on the axis at x 400.
  Tcalcsi e;
  e.rxrec.front = 400;
  e.rxrec.thickedge = 300;
  e.rxrec.centsub = 300;
  e.drawxsection(t, 800, 200);
  for (int i = 0; i < e.polygonptr; ++i) EXPECT_EQ(e.polygonpointarray[static_cast<std::size_t>(i)].x, 400) << i;
}

TEST(CrossSection, LenticularFollowsTheCarrier) {
  Tcalcsi c;
  roundlens(c);
  c.rxrec.Lenticular = true;
  // The front curve of 4.00 holds within the 30 mm bowl; outside it the surface follows the
  // flatter carrier curve of 2.00.
  c.rxrec.Bowldia = 3000;
  c.rxrec.carrier = 200;
  tpencanvas t;
  c.drawxsection(t, 800, 200);
  // Sags of the front and the carrier over the same bowl diameter, about 0.91 and 0.45 mm. Their
  // difference is the step that joins the two curves without a jump at the bowl's rim.
  const int bf = calcsag(400, 3000, 1498, 100), br = calcsag(200, 3000, 1498, 100);
  const int top = bf + 500 - br + calcsag(200, 5000, 1498, 100);
  EXPECT_EQ(c.rxrec.Bowlfsag, bf);
  EXPECT_EQ(c.rxrec.Bowlrsag, br);
  // At 20 mm from the axis the front is the carrier raised by the bowl's sag difference.
  const int y = top - (bf - br + calcsag(200, 4000, 1498, 100));
  EXPECT_EQ(c.polygonpointarray[20], (tcanvaspoint{600, 180 - (y + 5) / 10}));
}

TEST(DiagramLabels, Rounding) {
  struct C {
    int v;
    const char* dim;
    const char* edge;
  };
  // Dimension labels go to the nearest half millimetre and edge labels to the nearest tenth. 18.30
  // is nearer to 18.5 than to 18.0, while 18.20 is nearer to 18.0.
  for (const C& c : {C{1850, "18.5", "18.5"}, C{1830, "18.5", "18.3"}, C{1820, "18.0", "18.2"},
                     C{234, "2.5", "2.3"}, C{7000, "70.0", "70.0"}}) {
    EXPECT_EQ(drawmsudimensionlabel(c.v), c.dim) << c.v;
    EXPECT_EQ(drawmsuedgelabel(c.v), c.edge) << c.v;
  }
}

namespace {

// A drawing with known sizes and its optional layers switched off, so that a test sees only the
// effect of the flags it turns on itself.
struct Diagram {
  Tcalcsi c;
  tpencanvas t;
  Diagram() {
    c.makeboxshape(50, 40, 0);
    auto& r = c.rxrec;
    for (int a = 1; a <= 360; ++a) {
      r.shaperadius[static_cast<std::size_t>(a)] = c.findshaperadius(a);
      // An edge of 2.34 mm all round is labelled "2.3", the text the layer tests look for.
      r.edgesub[static_cast<std::size_t>(a)] = 234;
      r.blankknifedia[static_cast<std::size_t>(a)] = 6000;
    }
    r.shapea = 5000;
    r.shapeb = 4000;
    r.shapedbl = 1800;
    r.msu = 7000;
    r.centsub = 215;
    r.thinedgeangle = 90;
    r.thickedgeangle = 180;
    r.Ellw = 6000;
    r.Ellh = 5000;
    // The moves of 2.00 and 3.00 mm feed the expected labels: the PD of 32.0 uses the first, and
    // the second equals Boxht less PDht, 25.00 - 22.00.
    r.Decx = 200;
    r.Decy = 300;
    r.PDHtAng = 90;
    r.Boxht = 2500;
    r.PDht = 2200;
    auto& s = c.DrawMSUSettings;
    s.ConventionalEdge = false;
    s.DrawShapeCent = s.DrawPD = s.DrawPDht = s.DrawKnife = s.DrawOval = s.Draw_CribShape = s.ShowDims = false;
    s.ShowMSU = s.ShowKnife = s.ShowOval = s.ShowCrib = false;
  }
  // The first point of the first outline drawn (the MSU circle when only it is on).
  std::string firstmove(int w, int h) {
    // Old calls are dropped first, so that a second use cannot return the outline of an earlier
    // drawing.
    t.calls.clear();
    c.drawmsu(t, w, h, 0);
    return t.first("moveto");
  }
};

}  // namespace

TEST(Diagram, ScaleRules) {
  struct C {
    const char* name;
    bool conventional;
    int blankdia;
    int w, h;
    std::string move;
  };
  // The circle starts at angle 360: x = 35.00 mm, y 0, around the box centre.
  const C cases[] = {
      {"80 mm view", true, 0, 300, 300, "moveto 281 150"},          // 150 + 3500 x 300 / 8000
      {"span of the MSU", false, 0, 300, 300, "moveto 255 150"},    // span 70 + 30 mm
      {"span of the blank", false, 65, 300, 300, "moveto 261 150"}, // span 65 + 30 mm
      {"wide image: smaller", true, 0, 400, 200, "moveto 288 100"}, // 0.025 per hundredth
      {"near square: larger", true, 0, 300, 280, "moveto 281 140"},
  };
  for (const C& c : cases) {
    Diagram d;
    Vezquarocalcdefn v;
    v.dataloaded = true;
    v.blankdia = c.blankdia;
    // Only the 65 mm case attaches service data. Without it the span comes from the 70 mm MSU:
    // 3500 x 300 / 10000 = 105 pixels, so x is 255. With the 65 mm blank, 3500 x 300 / 9500 gives
    // 110.5, so x is 261.
    if (c.blankdia) d.c.Vezquarodata = &v;
    d.c.DrawMSUSettings.ConventionalEdge = c.conventional;
    d.c.DrawMSUSettings.ShowMSU = true;
    EXPECT_EQ(d.firstmove(c.w, c.h), c.move) << c.name;
    // firstmove cleared the log, so call 0 belongs to this drawing: the background rectangle comes
    // before everything else.
    EXPECT_EQ(d.t.calls[0], "rectangle 0 0 " + std::to_string(c.w) + " " + std::to_string(c.h)) << c.name;
  }
}

TEST(Diagram, LeftEyeIsMirrored) {
  Diagram right, left;
  for (Diagram* d : {&right, &left}) {
    d->c.DrawMSUSettings.ShowMSU = true;
    d->c.DrawMSUSettings.DrawPD = true;
  }
  // Eye code 1 is the left eye. The circle's first point changes from 150 + 105 to 150 - 105.
  left.c.rxrec.eyecode = 1;
  EXPECT_EQ(right.firstmove(300, 300), "moveto 255 150");
  EXPECT_EQ(left.firstmove(300, 300), "moveto 45 150");
  // The legend and the centre thickness move to the other side.
  EXPECT_TRUE(right.t.has("line 3 280 23 280"));
  // Mirrored in the 300 pixel width: 300 - 23 = 277 and 300 - 3 = 297, with the smaller x still
  // first.
  EXPECT_TRUE(left.t.has("line 277 280 297 280"));
  const std::string title = calcmess(cmCentrethickness);
  EXPECT_TRUE(right.t.has("text 3 1 " + title));
  // The text is placed by its left end, so its width is taken off at 6 pixels a character along
  // with the margin of 3; a title of 10 characters would start at 237.
  EXPECT_TRUE(left.t.has("text " + std::to_string(300 - 6 * static_cast<int>(title.size()) - 3) + " 1 " + title));
  // The shape's points mirror about the box centre.
  for (int i = 0; i < 359; ++i) {
    EXPECT_EQ(left.c.polygonpointarray[static_cast<std::size_t>(i)].x,
              300 - right.c.polygonpointarray[static_cast<std::size_t>(i)].x)
        << i;
  }
  // PD: from the centration point to the bridge centre, 25.00 + 9.00 - 2.00 = 32.0.
  EXPECT_TRUE(right.t.hasprefix("text ") && right.t.first("text").size() > 0);
  bool pd = false;
  // The label may stand in any text call, so all are searched. The leading space keeps a longer
  // number such as 132.0 from matching.
  for (const auto& call : right.t.calls) pd = pd || (call.rfind("text", 0) == 0 && call.find(" 32.0") != std::string::npos);
  EXPECT_TRUE(pd);
}

// Each case changes a fresh diagram through set, draws it, and looks for calls that must or must
// not appear. Several cases show that one flag is not enough: the knife legend needs DrawKnife and
// ShowKnife, and the box dimensions also need a global setting.
TEST(Diagram, LayersFollowTheFlags) {
  const std::string msulegend = " 70.0", knifelegend = " 60.0", dbl = calcmess(cmFramedbl),
                    centre = calcmess(cmCentrethickness);
  struct C {
    const char* name;
    std::function<void(Diagram&)> set;
    std::vector<std::string> present, absent;  // call prefixes, or pens
  };
  // Marks an entry to be matched against the end of a text call, because the coordinates stand
  // before the words. Unmarked entries are matched against the start of a call.
  const auto textwith = [](const std::string& s) { return "text~" + s; };
  const std::vector<C> cases = {
      {"nothing asked", [](Diagram&) {}, {pen(0, 0, 255), pen(0, 0, 0), textwith(centre), textwith("2.3")},
       {pen(255, 0, 0), pen(0, 255, 0), pen(255, 255, 0), textwith(dbl), "moveto"}},
      {"conventional edge", [](Diagram& d) { d.c.DrawMSUSettings.ConventionalEdge = true; }, {},
       {textwith(centre), textwith("2.3")}},
      {"shape centre", [](Diagram& d) { d.c.DrawMSUSettings.DrawShapeCent = true; }, {"line 156 150 144 150"}, {}},
      {"PD", [](Diagram& d) { d.c.DrawMSUSettings.DrawPD = true; }, {textwith(dbl), pen(187, 140, 167)}, {}},
      {"PD height", [](Diagram& d) { d.c.DrawMSUSettings.DrawPDht = true; }, {textwith(" 3.0")}, {}},
      {"PD height without angle",
       [](Diagram& d) { d.c.DrawMSUSettings.DrawPDht = true; d.c.rxrec.PDHtAng = 0; }, {}, {textwith(" 3.0")}},
      {"box dimensions need the debug setting",
       [](Diagram& d) { d.c.DrawMSUSettings.ShowDims = true; }, {}, {textwith(" 40.0"), textwith(" 50.0")}},
      {"box dimensions",
       [](Diagram& d) { d.c.DrawMSUSettings.ShowDims = true; drawmsuboxdimensions = true; },
       {textwith(" 40.0"), textwith(" 50.0")}, {}},
      {"MSU", [](Diagram& d) { d.c.DrawMSUSettings.ShowMSU = true; }, {pen(255, 0, 0), textwith(msulegend)}, {}},
      {"MSU worked to diameter",
       [](Diagram& d) { d.c.DrawMSUSettings.ShowMSU = true; d.c.rxrec.worktodia = true; }, {pen(255, 0, 0)},
       {textwith(msulegend), "moveto"}},
      {"knife not shown", [](Diagram& d) { d.c.DrawMSUSettings.DrawKnife = true; }, {}, {textwith(knifelegend)}},
      {"knife", [](Diagram& d) { d.c.DrawMSUSettings.DrawKnife = d.c.DrawMSUSettings.ShowKnife = true; },
       {textwith(knifelegend), "moveto"}, {}},
      {"oval", [](Diagram& d) { d.c.DrawMSUSettings.DrawOval = d.c.DrawMSUSettings.ShowOval = true; },
       {pen(0, 255, 0), "moveto"}, {}},
      {"oval without width",
       [](Diagram& d) { d.c.DrawMSUSettings.DrawOval = d.c.DrawMSUSettings.ShowOval = true; d.c.rxrec.Ellw = 0; },
       {pen(0, 255, 0)}, {"moveto"}},
      {"crib",
       [](Diagram& d) {
         d.c.DrawMSUSettings.Draw_CribShape = d.c.DrawMSUSettings.ShowCrib = true;
         d.c.CribShape = std::make_unique<tradiilist>();
         // 36 points at a radius of 28 mm. The next case leaves the list empty, and then neither
         // the crib's pen nor its outline may appear.
         for (int a = 0; a < 360; a += 10) d.c.CribShape->addradiilist(a, 2800);
       },
       {pen(255, 255, 0), "moveto"}, {}},
      {"crib without points",
       [](Diagram& d) {
         d.c.DrawMSUSettings.Draw_CribShape = d.c.DrawMSUSettings.ShowCrib = true;
         d.c.CribShape = std::make_unique<tradiilist>();
       },
       {}, {pen(255, 255, 0), "moveto"}},
  };
  const auto found = [](const tpencanvas& t, const std::string& what) {
    if (what.rfind("text~", 0) == 0) {
      const std::string s = what.substr(5);
      return std::any_of(t.calls.begin(), t.calls.end(), [&](const std::string& c) {
        // The length check must come before the subtraction, which would wrap round for a call
        // shorter than the wanted text.
        return c.rfind("text ", 0) == 0 && c.size() >= s.size() && c.compare(c.size() - s.size(), s.size(), s) == 0;
      });
    }
    return t.hasprefix(what);
  };
  for (const C& c : cases) {
    Diagram d;
    // This setting is global, unlike the flags in the diagram. It is reset before set() runs, so
    // the case that turns it on does not affect the next ones.
    drawmsuboxdimensions = false;
    c.set(d);
    d.c.drawmsu(d.t, 300, 300, 0);
    for (const auto& p : c.present) EXPECT_TRUE(found(d.t, p)) << c.name << ": " << p;
    for (const auto& a : c.absent) EXPECT_FALSE(found(d.t, a)) << c.name << ": " << a;
    // The pen colour is given back at the end.
    EXPECT_EQ(d.t.pencolour(), clr::black) << c.name;
    EXPECT_EQ(d.t.penwidth(), 1) << c.name;
  }
  // The last reset keeps the setting from reaching later tests in the same program.
  drawmsuboxdimensions = false;
}
