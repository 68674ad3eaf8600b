/*
 * Draws the shape item by cutting its preview text into right and left radii, loading them into a
 * tradiilist and outlining the two shapes beside each other. One scale, e, turns hundredths of a
 * millimetre into canvas units for the boxes, the spacing and the marks. The left shape is
 * produced by mirroring, so both go through drawshapeoncanvas unflipped. The canvas pen width is
 * changed for the item and put back at the end.
 */
#include "printdesigner/layoutshape.h"

#include <algorithm>
#include <cmath>

#include "platform/canvas.h"
#include "printdesigner/layoutmanu.h"
#include "traces/lensoptics.h"
#include "traces/radiilist.h"
#include "traces/traceround.h"

namespace {

int nearestint(long double v) { return static_cast<int>(std::nearbyint(static_cast<double>(v))); }

// Splits the preview into right and left radii texts.
void splitradii(const std::string& preview, std::string& right, std::string& left) {
  // A ":" splits first; a ";" counts only when there is no ":" and the text also holds a "+". With
  // no split, the whole text is the right eye and the left stays empty, so the caller mirrors the
  // right shape.
  auto colon = preview.find(':');
  if (colon == std::string::npos && preview.find(';') != std::string::npos &&
      preview.find('+') != std::string::npos)
    colon = preview.find(';');
  if (colon == std::string::npos) {
    right = preview;
    left.clear();
    return;
  }
  right = preview.substr(0, colon);
  left = preview.substr(colon + 1);
}

int crossxof(int pd, int inset, int framepd) {
  // The inset value decides when its decentration is above zero; otherwise pd is used.
  const int near = pdtodecentration(inset, framepd);
  return near > 0 ? near : pdtodecentration(pd, framepd);
}

}  // namespace

void drawshapeoncanvas(tradiilist& shape, tcanvas& c, int left, int top, int size, int eyecode) {
  if (shape.draw.borderdraw) c.polyline({{left, top}, {left + size, top}, {left + size, top + size},
                                     {left, top + size}, {left, top}});
  if (shape.draw.GridX <= 0 || size <= 0) return;
  const long double s = static_cast<long double>(size) / shape.draw.GridX;
  const int cx = size / 2 + left, cy = size / 2 + top;
  const int m = eyecode == 1 ? -1 : 1;
  const int n = shape.readcount();
  std::vector<tcanvaspoint> points;
  for (int i = 0; i < n; ++i) {
    const long double a = degtorad(shape.extractangleelement(i));
    const int r = shape.extractradiuselement(i);
    // Canvas y grows downwards, so the vertical part is subtracted. With size 800 and GridX 8000,
    // s is 0.1 and a radius of 2500 at angle 0 lands 250 units from the centre.
    points.push_back({cx + nearestint(m * r * std::cos(a) * s), cy - nearestint(r * std::sin(a) * s)});
  }
  if (!points.empty()) {
    points.push_back(points.front());
    c.polyline(points);
  }
  if (shape.draw.drawcross && n > 10) {
    const int x0 = cx + nearestint(shape.draw.crossx * m * s), y0 = cy - nearestint(shape.draw.crossy * s);
    const int w = nearestint(200 * s);
    c.line(x0 - w, y0, x0 + w, y0);
    c.line(x0, y0 - w, x0, y0 + w);
  }
  if (shape.draw.drawcentring && n > 10) {
    const int w = nearestint(300 * s);
    c.line(cx - w, cy, cx + w, cy);
    c.line(cx, cy - w, cx, cy + w);
  }
}

void drawlayoutshape(tlayoutdefn& layout, tcanvas& c, int x, int y) {
  tlayoutbasicdefn& d = layout.layoutdefaults;
  std::string righttext, lefttext;
  splitradii(layout.lypreview, righttext, lefttext);

  tradiilist right;
  right.draw.shapecolor = 0;
  right.draw.polygondraw = false;
  right.draw.borderdraw = false;
  right.loadfromradiistr(righttext);
  right.dbl = d.dbl;
  right.findabed();
  right.draw.drawcross = true;
  right.draw.drawcentring = layout.lyunderline;
  right.draw.crossx = crossxof(d.sd.rcrossx, d.sd.rcrossinsx, right.a + right.dbl);
  right.draw.crossy = d.sd.rcrossy;

  if (d.shapeskale == 0) d.shapeskale = 2.0;
  layout.readlocal(d.thislayoutname);
  if (d.localshapeskale == 0) d.localshapeskale = 1;
  // With local scale 1, shape scale 10 and correction 1, e is 0.1 and the box is 800 units wide.
  const long double e = static_cast<long double>(d.localshapeskale) * d.shapeskale / 100.0L *
                        d.printercorr;
  const int box = nearestint(8000 * e);

  const int savewidth = c.penwidth();
  int pw = savewidth;
  const int code = layout.lysize;
  // Sizes from 5 up are the pen width itself; 0 to 4 are steps that grow with the page width. At
  // width 4800 the factor is 6, so a saved width of 1 gives 24 for code 3 and 3 for code 2.
  if (code >= 5) {
    pw = code;
  } else {
    const int pagefactor = d.width / 800;
    if (code == 0 || code == 2) pw = pagefactor * savewidth;
    else if (code == 1) pw = pagefactor * savewidth * 2;
    else if (code == 3) pw = pagefactor * savewidth * 4;
    else if (code == 4) pw = pagefactor * savewidth * 8;
    if (pw == 0) pw = 1;
    if (code == 2) pw = std::max(1, pw / 2);
    if (layout.lybold && pw == 1) pw = 2;
  }
  if (d.fontscale > 0) pw *= d.fontscale;
  c.setpenwidth(pw);

  drawshapeoncanvas(right, c, x, y, box, 0);

  tradiilist leftshape;
  leftshape.draw.polygondraw = false;
  leftshape.draw.borderdraw = false;
  // The right shape is already drawn, so its list is reused to load the left radii before
  // mirroring.
  if (!lefttext.empty()) right.loadfromradiistr(lefttext);
  leftshape.mirrorshape(right);
  leftshape.dbl = d.dbl;
  leftshape.findabed();
  leftshape.draw.drawcross = true;
  leftshape.draw.drawcentring = layout.lyunderline;
  leftshape.draw.shapecolor = 0;
  leftshape.draw.crossx = -crossxof(d.sd.lcrossx, d.sd.lcrossinsx, leftshape.a + leftshape.dbl);
  leftshape.draw.crossy = d.sd.lcrossy;

  int dbl = right.dbl == 0 ? 2000 : right.dbl;
  right.findabed();
  const int cdist = right.a + dbl;
  if (layout.lyunderline) {
    const int lx = x + box / 2 + nearestint(cdist / 2 * e);
    const int r = nearestint(2000 * e);
    if (layout.discovermode) layout.setdiscoverrect(lx, y + box / 2 - r, lx, y + box / 2 + r, 0);
    else c.line(lx, y + box / 2 - r, lx, y + box / 2 + r);
  }
  drawshapeoncanvas(leftshape, c, x + nearestint(cdist * e), y, box, 0);
  c.setpenwidth(savewidth);
}
