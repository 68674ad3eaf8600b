// The drawings of a calculated lens: the cross-section and the blank and shape diagram, both
// on the canvas interface of platform/canvas.h, and the polygon buffer they share.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/qzrconvert.h"
#include "calc/calcmessages.h"
#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "traces/lensoptics.h"
#include "traces/traceround.h"

// Draws a calculated lens from the values in rxrec: a side view of its thickness, and a front view
// of the shape on its blank with dimensions and outlines. Both views work in hundredths, pick one
// scale for the canvas, and turn y over because pixels count downwards. Filled areas go through
// one shared point buffer, which must be cleared, filled in drawing order and then painted before
// the next area starts. The lens values must be calculated beforehand; drawing also writes some
// rxrec fields, so it is not read-only. The flag below gates the box dimensions together with
// ShowDims.
bool drawmsuboxdimensions = false;

// ---- Polygon buffer -----------------------------------------------------------------------

void Tcalcsi::clearpolygon() {
  polygonptr = 0;
  polygonpointarray.fill(tcanvaspoint{});
}

// polygonptr is both the number of stored points and the next free index. A full buffer throws
// instead of dropping points, so a caller that adds more points has to stay within
// polygoncapacity.
void Tcalcsi::addpolygonpoint(int x, int y) {
  if (polygonptr < 0 || polygonptr >= polygoncapacity) throw std::out_of_range("polygon buffer full");
  polygonpointarray[static_cast<std::size_t>(polygonptr)] = tcanvaspoint{x, y};
  ++polygonptr;
}

// Hands over all buffered points except the last one. In the cross-section that last point repeats
// the first, so nothing of the outline is lost. With fewer than two points nothing is painted, and
// the brush colour is put back either way.
void Tcalcsi::fillpolygon(tcanvas& t, int colour) {
  const int old = t.brushcolour();
  t.setbrushcolour(colour);
  if (polygonptr >= 2) {
    std::vector<tcanvaspoint> points(polygonpointarray.begin(), polygonpointarray.begin() + (polygonptr - 1));
    t.polygon(points);
  }
  t.setbrushcolour(old);
}

// ---- Cross-section ------------------------------------------------------------------------

void Tcalcsi::drawxsection(tcanvas& t, int imwidth, int imheight) {
  auto& r = rxrec;
  rect = tcanvasrect{0, 0, imwidth, imheight};
  t.rectangle(0, 0, imwidth, imheight);
  // The smaller scale wins, so that 8000 across and 2000 up both fit. A canvas of 400 by 200 gives
  // min(0.1, 0.05) = 0.05 pixels per hundredth.
  const double s = std::min(imheight / 2000.0, imwidth / 8000.0);
  const int x0 = imwidth / 2;
  const int y0 = imheight - 20;
  const auto topixel = [&](int x, int y) {
    return tcanvaspoint{roundint(x * s + x0), roundint(y0 - y * s)};
  };

  // The section is cut through the thickest edge, so that thickedge is the true height of the rim
  // drawn here.
  const int dia = 2 * findshaperadius(r.thickedgeangle);
  // The sag of the front over the full section, with the bowl and carrier of a lenticular lens.
  const auto edgesag = [&]() {
    if (!r.Lenticular) return calcsag(r.front, dia, 1498, r.Asphpercent);
    // Inside the bowl the front curve counts, outside it the carrier. Subtracting the carrier's
    // sag over the bowl from its sag over the full diameter leaves the part from the bowl's edge
    // outwards. The three parts stay in rxrec.
    r.Bowlfsag = calcsag(r.front, r.Bowldia, 1498, r.Asphpercent);
    r.Bowlrsag = calcsag(r.carrier, r.Bowldia, 1498, 100);
    r.Carriersag = calcsag(r.carrier, dia, 1498, 100);
    return r.Bowlfsag - r.Bowlrsag + r.Carriersag;
  };
  // Height 0 is the back rim: the front rim lies thickedge above it, and the front vertex a
  // further edge sag higher.
  const int top = edgesag() + r.thickedge;

  std::vector<tcanvaspoint> front;
  // Walks from the centre outwards in steps of 100, so it can stop short of the rim: with dia 6550
  // the last x is 3200, while the rim is at 3275.
  for (int x = 0; x <= dia / 2.0; x += 100) {
    int sag = 0;
    if (r.Lenticular && x > r.Bowldia / 2) {
      r.Bowlfsag = calcsag(r.front, r.Bowldia, 1498, r.Asphpercent);
      r.Bowlrsag = calcsag(r.carrier, r.Bowldia, 1498, 100);
      r.Carriersag = calcsag(r.carrier, 2 * x, 1498, 100);
      sag = r.Bowlfsag - r.Bowlrsag + r.Carriersag;
    } else {
      sag = calcsag(r.front, 2 * x, 1498, 100);
    }
    front.push_back({x, top - sag});
  }
  // For a lenticular lens the loop left Carriersag at its last x; this call sets it for the full
  // diameter again.
  const int sag = edgesag();
  // The exact rim, first on the front surface at height thickedge, then straight down to the back
  // surface at 0.
  front.push_back({dia / 2, top - sag});
  front.push_back({dia / 2, top - sag - r.thickedge});

  std::vector<tcanvaspoint> back;
  // The back vertex lies one centre thickness below the front vertex. The curve is then worked
  // back from that sag over dia, so the back surface runs from this vertex to the rim at 0.
  r.backsag = top - r.centsub;
  const int backcurve = curvefromsag(1498, dia, r.backsag, 100);
  for (double rad = dia / 2.0; rad >= 0; rad -= 100) {
    const int x = roundint(rad);
    back.push_back({x, r.backsag - calcsag(backcurve, roundint(2 * rad), 1498, 100)});
  }
  // The steps start at the rim, so they usually miss the centre: from 3275 they end at 75. This
  // point closes the gap.
  back.push_back({0, r.backsag});

  clearpolygon();
  for (const auto& p : front) {
    const auto q = topixel(p.x, p.y);
    addpolygonpoint(q.x, q.y);
  }
  for (const auto& p : back) {
    const auto q = topixel(p.x, p.y);
    addpolygonpoint(q.x, q.y);
  }
  // The left half is the right half mirrored and walked in reverse: back surface from centre to
  // rim, then front surface from rim to centre. This order keeps the outline one ring that does
  // not cross itself. With dia 6550 it takes 2 * (35 + 34) = 138 points of the buffer.
  for (auto it = back.rbegin(); it != back.rend(); ++it) {
    r.x = -it->x;
    const auto q = topixel(r.x, it->y);
    addpolygonpoint(q.x, q.y);
  }
  for (auto it = front.rbegin(); it != front.rend(); ++it) {
    r.x = -it->x;
    const auto q = topixel(r.x, it->y);
    addpolygonpoint(q.x, q.y);
  }
  fillpolygon(t, rgbcolour(192, 192, 192));
  r.x = 0;
}

// ---- Blank and shape diagram --------------------------------------------------------------

namespace {

constexpr double pi = 3.14159265358979323846;

double cosd(double a) { return std::cos(a * pi / 180.0); }
double sind(double a) { return std::sin(a * pi / 180.0); }

// A length rounded to the step and shown without its last digit: 1830 at step 50 gives
// "18.5", 234 at step 10 gives "2.3".
std::string steplabel(int value, int step) {
  // Rounding comes before the cut. Both steps in use are multiples of 10, so the digit cut off is
  // a zero and the label stays correctly rounded.
  const std::string s = hundredthstotext(roundint(static_cast<long double>(value) / step) * step);
  return s.empty() ? s : s.substr(0, s.size() - 1);
}

}  // namespace

std::string drawmsudimensionlabel(int value) { return steplabel(value, 50); }
std::string drawmsuedgelabel(int value) { return steplabel(value, 10); }

// Draws in layers, later ones over earlier ones, with the shape's box centred on the canvas.
// Positive x points to the bridge for either eye.
void Tcalcsi::drawmsu(tcanvas& t, int imwidth, int imheight, int /*eyecode*/) {
  auto& r = rxrec;
  const tDrawmsusettings& set = DrawMSUSettings;
  rect = tcanvasrect{0, 0, imwidth, imheight};
  t.rectangle(0, 0, imwidth, imheight);

  double hscale = 0, vscale = 0;
  if (set.ConventionalEdge) {
    hscale = imwidth / 8000.0;
    vscale = imheight / 8000.0;
  } else {
    // The span follows the MSU but is at least 6500 and no wider than the blank, plus 3000 for the
    // labels around it. An msu of 7000 on a blank of 65 gives 6500 + 3000 = 9500.
    int span = std::max(6500, r.msu);
    if (Vezquarodatapresent() && Vezquarodata->blankdia * 100 < span) span = Vezquarodata->blankdia * 100;
    span += 3000;
    hscale = static_cast<double>(imwidth) / span;
    vscale = static_cast<double>(imheight) / span;
  }
  const double ratio = imheight > 0 ? static_cast<double>(imwidth) / imheight : 0;
  // A nearly square canvas takes the larger scale, so the span may overrun its shorter side; other
  // proportions take the smaller one. With the conventional span, 400 by 320 has ratio 1.25 and
  // uses 0.05, not 0.04.
  const double scale = ratio >= 0.75 && ratio <= 1.25 ? std::max(hscale, vscale) : std::min(hscale, vscale);
  const int x0 = imwidth / 2;
  const int y0 = imheight / 2;
  const bool left = r.eyecode == 1;
  const int m = left ? -1 : 1;
  const auto px = [&](int n) { return roundint(n * scale); };
  // X mirrors for the left eye, px only scales. The lambda line takes lens coordinates, while
  // t.line takes pixels, so values must not be passed from one to the other unconverted.
  const auto X = [&](double x) { return x0 + m * roundint(x * scale); };
  const auto Y = [&](double y) { return y0 - roundint(y * scale); };
  const auto line = [&](double xa, double ya, double xb, double yb) { t.line(X(xa), Y(ya), X(xb), Y(yb)); };
  const int points = std::clamp(ShapePoints, 1, 362);
  // The index is also the angle in degrees. Clamping makes an angle outside 0 to 362 read the
  // nearest end entry.
  const auto at = [](const Resultsdefn& a, int angle) { return a[static_cast<std::size_t>(std::clamp(angle, 0, 362))]; };
  tcanvasfont labelfont = t.font();
  labelfont.size = imwidth < 200 ? 6 : 7;
  const int hm = r.hmove, vm = r.vmove;
  const int boxtop = r.shapeb / 2, boxbottom = -(r.shapeb / 2);

  // 1. The shape.
  clearpolygon();
  for (int i = 1; i <= points; ++i) {
    const double rad = at(r.shaperadius, i);
    addpolygonpoint(X(rad * cosd(i)), Y(rad * sind(i)));
  }
  fillpolygon(t, rgbcolour(213, 239, 255));

  // 2. Blue pen.
  const int oldpen = t.pencolour();
  const int blue = rgbcolour(0, 0, 255);
  t.setpencolour(blue);

  // 3. Blank cross.
  if (set.DrawShapeCent) {
    line(hm + 200, vm, hm - 200, vm);
    line(hm, vm + 200, hm, vm - 200);
  }

  // 4. Box dimensions.
  if (set.ShowDims && drawmsuboxdimensions) {
    t.setfont(labelfont);
    const int xl = px(300);
    t.line(xl, Y(boxbottom), xl, Y(boxtop));
    t.textout(px(100), y0, drawmsudimensionlabel(r.shapeb));
    t.setpenstyle(tpenstyle::dash);
    t.line(xl, Y(boxbottom), X(r.shapea / 2), Y(boxbottom));
    t.line(xl, Y(boxtop), X(r.shapea / 2), Y(boxtop));
    t.setpenstyle(tpenstyle::solid);
    const int yl = px(700);
    // The box is symmetrical about the centre, so px serves for both eyes and lx stays the left
    // end.
    const int lx = x0 - px(r.shapea / 2), rx = x0 + px(r.shapea / 2);
    t.line(lx, yl, rx, yl);
    const std::string a = drawmsudimensionlabel(r.shapea);
    t.textout(lx + (rx - lx) / 2 - t.textwidth(a), px(650) - t.textheight(a), a);
    t.setpenstyle(tpenstyle::dash);
    t.line(lx, yl, lx, Y(boxbottom));
    t.line(rx, yl, rx, Y(boxbottom));
    t.setpenstyle(tpenstyle::solid);
  }

  // 5. Centration point, fitting height, PD and DBL.
  if (set.DrawPD) {
    const int dx = r.Decx, dy = r.Decy;
    line(dx + 200, dy + 200, dx - 200, dy - 200);
    line(dx - 200, dy + 200, dx + 200, dy - 200);
    // Fitting height.
    const int xh = imwidth - px(300);
    t.line(xh, Y(dy), xh, Y(boxbottom));
    // Measured from the bottom of the box: with shapeb 3800 and Decy 200 it is 200 + 1900 = 2100,
    // shown as "21.0".
    const std::string h = drawmsudimensionlabel(dy + r.shapeb / 2);
    t.textout(imwidth - px(100) - t.textwidth(h), y0 + px(r.shapeb / 4), h);
    t.setpenstyle(tpenstyle::dash);
    t.line(X(dx), Y(dy), xh, Y(dy));
    t.line(X(dx), Y(boxbottom), xh, Y(boxbottom));
    t.setpenstyle(tpenstyle::solid);
    // PD.
    const int bridge = r.shapea / 2 + r.shapedbl / 2;
    const int yp = imheight - px(300);
    const int xd = X(dx), xb = X(bridge);
    t.line(xd, yp, xb, yp);
    const std::string pd = drawmsudimensionlabel(bridge - dx);
    t.textout(xd + (xb - xd) / 2 - t.textwidth(pd), imheight - px(500), pd);
    t.setpenstyle(tpenstyle::dash);
    t.line(xd, yp, xd, Y(dy));
    t.line(xb, yp, xb, Y(dy));
    t.setpenstyle(tpenstyle::solid);
    // DBL.
    t.setpencolour(rgbcolour(187, 140, 167));
    t.line(xb, Y(boxtop), xb, Y(boxbottom));
    t.setpencolour(blue);
    const int yd = px(700);
    t.line(xb, Y(boxtop), xb, yd);
    t.line(X(r.shapea / 2), yd, X(r.shapea / 2 + r.shapedbl), yd);
    const std::string dbl = drawmsudimensionlabel(r.shapedbl);
    t.textout(xb - t.textwidth(dbl) / 2, px(500), dbl);
    const tcanvasfont before = t.font();
    t.setfont(labelfont);
    const std::string title = calcmessage(calcmess(cmFramedbl));
    int ty = px(500) - t.textheight(title);
    // Keeps the title on the canvas when a small scale leaves no room above the DBL value.
    if (ty < 2) ty = 1;
    t.textout(xb - t.textwidth(title) / 2, ty, title);
    t.setfont(before);
    t.setpencolour(blue);
  }

  // 6. Height of the PD point above the box.
  if (set.DrawPDht && r.PDHtAng != 0) {
    const double rad = at(r.shaperadius, r.PDHtAng);
    const double ppx = rad * cosd(r.PDHtAng), ppy = rad * sind(r.PDHtAng);
    const int xh = imwidth - px(600);
    t.line(xh, Y(ppy), xh, Y(boxbottom));
    // The label comes from the calculated heights, not from the length of the line drawn beside
    // it.
    const std::string h = drawmsudimensionlabel(r.Boxht - r.PDht);
    t.textout(xh - t.textwidth(h) / 2, Y(boxbottom) + px(200), h);
    t.setpenstyle(tpenstyle::dash);
    t.line(X(ppx), Y(ppy), xh, Y(ppy));
    t.setpenstyle(tpenstyle::solid);
  }

  // 7. Thin and thick edge lines.
  const int oldwidth = t.penwidth();
  const auto shapepoint = [&](int angle, int extra) {
    const double rad = at(r.shaperadius, angle) + extra;
    return std::pair<int, int>{roundint(rad * cosd(angle)), roundint(rad * sind(angle))};
  };
  t.setpencolour(clr::black);
  {
    const auto p = shapepoint(r.thinedgeangle, 0);
    line(hm, vm, p.first, p.second);
  }
  t.setpenwidth(oldwidth * 3);
  {
    const auto p = shapepoint(r.thickedgeangle, 0);
    line(hm, vm, p.first, p.second);
  }
  t.setpenwidth(oldwidth);

  if (!set.ConventionalEdge) {
    // 8. Edge thickness every eighth of the shape.
    const tcanvasfont before = t.font();
    t.setfont(labelfont);
    for (int k = 1; k <= 8; ++k) {
      // With 360 points the angles are 45, 90 and so on up to 360. r.angle keeps the last of them
      // afterwards.
      const int i = roundint(points * k / 8.0L);
      r.angle = i;
      const double rad = at(r.shaperadius, i);
      const std::string label = drawmsuedgelabel(at(r.edgesub, i));
      int lx = X((rad + 320) * cosd(i));
      const int ly = Y((rad + 320) * sind(i)) - t.textheight(label) / 2;
      if (i == 90) {
        lx += left ? 2 : -2;
      } else if (i == 270) {
        lx += left ? -2 : 2;
      } else if (left ? (i < 90 || i >= 270) : (i >= 90 && i < 270)) {
        lx -= t.textwidth(label);
      }
      t.textout(lx, ly, label);
      line(rad * cosd(i), rad * sind(i), (rad + 300) * cosd(i), (rad + 300) * sind(i));
    }
    // 9. Centre thickness.
    const std::string title = calcmessage(calcmess(cmCentrethickness));
    const int tw = t.textwidth(title);
    // The corner away from the bridge, where the DBL and its title are not drawn.
    const int tx = left ? imwidth - tw - px(100) : px(100);
    t.textout(tx, 1, title);
    const std::string value = hundredthstotext(r.centsub);
    t.textout(tx + (tw - t.textwidth(value)) / 2, 1 + t.textheight(title), value);
    t.setpencolour(clr::black);
    t.setfont(before);
  }

  // The outlines around the blank position, closed through the start angle.
  const auto outline = [&](const std::vector<std::pair<int, int>>& pts) {
    for (std::size_t k = 0; k < pts.size(); ++k) {
      const int xx = X(pts[k].first + hm), yy = Y(pts[k].second + vm);
      if (k == 0) t.moveto(xx, yy);
      else t.lineto(xx, yy);
    }
  };
  // The sample line uses the current pen, so the outline's colour must be set before the call.
  // Callers give different heights, 20 and 40 pixels from the bottom, to keep the entries apart.
  const auto legend = [&](int y, const std::string& value) {
    const int lx = left ? imwidth - 23 : 3;
    t.line(lx, y, lx + 20, y);
    const int tx = left ? imwidth - 28 - t.textwidth(value) : 28;
    t.textout(tx, y - t.textheight(value) / 2, value);
  };

  // 10. MSU circle.
  if (set.ShowMSU) {
    t.setpencolour(rgbcolour(255, 0, 0));
    if (!r.worktodia) {
      std::vector<std::pair<int, int>> pts;
      const int half = r.msu / 2;
      for (int k = 0; k <= points; ++k) {
        // Starts at the angle the loop ends on, which closes the circle.
        const double a = k == 0 ? points : k;
        pts.push_back({roundint(half * cosd(a)), roundint(half * sind(a))});
      }
      outline(pts);
      legend(imheight - 20, drawmsudimensionlabel(r.msu));
    }
  }

  // 11. Knife-edge outline.
  if (set.DrawKnife && set.ShowKnife) {
    t.setpencolour(blue);
    t.setpenwidth(oldwidth);
    if (!r.worktodia) {
      std::vector<std::pair<int, int>> pts;
      const auto add = [&](int a) {
        const int half = at(r.blankknifedia, a) / 2;
        pts.push_back({roundint(half * cosd(a)), roundint(half * sind(a))});
      };
      add(points);
      // Every fifth degree is enough here. The line meets its start again when points is a
      // multiple of 5, as 360 is.
      for (int a = 5; a <= points; a += 5) add(a);
      outline(pts);
      // The diameter varies with the angle; the legend shows the entry at 1 degree.
      legend(imheight - 40, drawmsudimensionlabel(at(r.blankknifedia, 1)));
    }
  }

  // 12. Oval.
  if (set.DrawOval && set.ShowOval) {
    t.setpencolour(rgbcolour(0, 255, 0));
    t.setpenwidth(oldwidth);
    if (r.Ellw != 0) {
      std::vector<std::pair<int, int>> pts;
      for (int k = 0; k <= points; ++k) {
        const double a = k == 0 ? points : k;
        // Ellw and Ellh are full widths, so each coordinate is halved: 6500 by 6000 reaches 3250
        // across and 3000 up. An Ellw of 0 means there is no oval.
        pts.push_back({roundint(r.Ellw * cosd(a)) / 2, roundint(r.Ellh * sind(a)) / 2});
      }
      outline(pts);
    }
  }

  // 13. Crib shape.
  if (set.Draw_CribShape && set.ShowCrib && CribShape && CribShape->readcount() > 0) {
    t.setpencolour(rgbcolour(255, 255, 0));
    t.setpenwidth(oldwidth);
    std::vector<std::pair<int, int>> pts;
    for (int k = 0; k < CribShape->readcount(); ++k) {
      const double rad = CribShape->extractradiuselement(k);
      // The crib shape brings its own angles, so its points need not lie one degree apart.
      const double a = CribShape->extractangleelement(k);
      pts.push_back({roundint(rad * cosd(a)), roundint(rad * sind(a))});
    }
    outline(pts);
  }

  // 14. The pen as it was.
  t.setpencolour(oldpen);
}
