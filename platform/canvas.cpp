/*
 * Fills rotated or upright bars with a canvas's own brush, hands out pictures from an installable
 * maker, and provides the canvas and picture that only write down what is drawn. The bar filling
 * is the default for a tcanvas; the recording canvas overrides it and logs one line for the whole
 * set. makepicture asks the installed maker first and falls back on a recording picture. The
 * recorder draws no pixels: its drawing calls append text to the calls list in the order they are
 * made, and the pen position links moveto to the lines that follow.
 */
#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Guards the function held by factory(); both the setter and makepicture take it.
std::mutex factorylock;
tpicturefactory& factory() {
  static tpicturefactory f;
  return f;
}

// Each point brings its own leading blank, so the caller joins it straight to the word: "polyline
// 1,2 3,4".
std::string points(const std::vector<tcanvaspoint>& p) {
  std::string s;
  for (const auto& q : p) s += " " + std::to_string(q.x) + "," + std::to_string(q.y);
  return s;
}

std::string four(int a, int b, int c, int d) {
  return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
         std::to_string(d);
}

}  // namespace

// Bars are fills, so the font's colour is lent to the brush for the call. At 90 degrees a bar
// point 10 to the right of the origin lands 10 above it: cos is 0, sin is 1, so y becomes y - 10.
void tcanvas::fillbars(int x, int y, double angle, const std::vector<tcanvasbar>& bars) {
  if (bars.empty()) return;
  const double a = angle * 3.14159265358979323846 / 180.0;
  const double ca = std::cos(a), sa = std::sin(a);
  // Counter-clockwise on a canvas whose y grows downwards.
  auto at = [&](double dx, double dy) {
    return tcanvaspoint{x + static_cast<int>(std::lround(dx * ca + dy * sa)),
                        y + static_cast<int>(std::lround(-dx * sa + dy * ca))};
  };
  const int savebrush = brushcolour();
  const tbrushstyle savebrushstyle = brushstyle();
  const tpenstyle savepenstyle = penstyle();
  setbrushcolour(font().colour);
  setbrushstyle(tbrushstyle::solid);
  // A visible pen would outline the polygons and widen the bars.
  setpenstyle(tpenstyle::clear);
  for (const tcanvasbar& b : bars) {
    // Both edges are rounded, not the width, so neighbours that touch still touch: a bar from 1.4
    // with width 1.4 fills 1 to 3, and one that starts at 2.8 begins at 3.
    if (angle == 0) {
      fillrect(x + static_cast<int>(std::lround(b.left)), y + static_cast<int>(std::lround(b.top)),
               x + static_cast<int>(std::lround(b.left + b.width)),
               y + static_cast<int>(std::lround(b.top + b.height)));
    } else {
      polygon({at(b.left, b.top), at(b.left + b.width, b.top),
               at(b.left + b.width, b.top + b.height), at(b.left, b.top + b.height)});
    }
  }
  // The caller gets back the brush and pen style it had set; pen colour and width were not
  // touched.
  setbrushcolour(savebrush);
  setbrushstyle(savebrushstyle);
  setpenstyle(savepenstyle);
}

void setpicturefactory(tpicturefactory f) {
  std::lock_guard lock(factorylock);
  factory() = std::move(f);
}

std::unique_ptr<tpicture> makepicture(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  // The maker is copied under the lock but run outside it, so one that calls makepicture or
  // setpicturefactory itself does not deadlock on the mutex.
  tpicturefactory f;
  {
    std::lock_guard lock(factorylock);
    f = factory();
  }
  // A maker that returns null also ends in the recording picture, so the caller has a picture
  // either way.
  if (f) {
    if (auto p = f(width, height)) return p;
  }
  return std::make_unique<trecordingpicture>(width, height);
}

void trecordingcanvas::moveto(int x, int y) {
  penx = x;
  peny = y;
  calls.push_back("moveto " + std::to_string(x) + " " + std::to_string(y));
}

void trecordingcanvas::lineto(int x, int y) {
  calls.push_back("line " + four(penx, peny, x, y));
  penx = x;
  peny = y;
}

void trecordingcanvas::line(int x1, int y1, int x2, int y2) {
  calls.push_back("line " + four(x1, y1, x2, y2));
  penx = x2;
  peny = y2;
}

void trecordingcanvas::polyline(const std::vector<tcanvaspoint>& p) { calls.push_back("polyline" + points(p)); }

void trecordingcanvas::rectangle(int left, int top, int right, int bottom) {
  calls.push_back("rectangle " + four(left, top, right, bottom));
}

void trecordingcanvas::fillrect(int left, int top, int right, int bottom) {
  calls.push_back("fillrect " + four(left, top, right, bottom));
}

void trecordingcanvas::ellipse(int left, int top, int right, int bottom) {
  calls.push_back("ellipse " + four(left, top, right, bottom));
}

void trecordingcanvas::polygon(const std::vector<tcanvaspoint>& p) { calls.push_back("polygon" + points(p)); }

void trecordingcanvas::textout(int x, int y, const std::string& text) {
  calls.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " + text);
}

void trecordingcanvas::textoutangle(int x, int y, double angle, const std::string& text) {
  calls.push_back("textangle " + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::to_string(static_cast<int>(std::lround(angle))) + " " + text);
}

int trecordingcanvas::textwidth(const std::string& text) { return 6 * static_cast<int>(text.size()); }

// Points to pixels at 96 dots per inch, whatever the text: the default 8 points give 10.67,
// rounded to 11.
int trecordingcanvas::textheight(const std::string&) {
  return static_cast<int>(std::lround(fnt.size * 96.0 / 72.0));
}

bool trecordingcanvas::stretchdraw(const tcanvasrect& r, const std::string& imagefile) {
  calls.push_back("image " + four(r.left, r.top, r.right, r.bottom) + " " + imagefile);
  return false;
}

// The first bar seeds the extent, so 0 is not drawn into it: bars at 2 with width 1 and at 5 with
// width 3 span 2 to 8. An empty list logs count 0 and an extent of zeros.
void trecordingcanvas::fillbars(int x, int y, double angle, const std::vector<tcanvasbar>& bars) {
  double left = 0, top = 0, right = 0, bottom = 0;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const tcanvasbar& b = bars[i];
    if (i == 0 || b.left < left) left = b.left;
    if (i == 0 || b.top < top) top = b.top;
    if (i == 0 || b.left + b.width > right) right = b.left + b.width;
    if (i == 0 || b.top + b.height > bottom) bottom = b.top + b.height;
  }
  auto r = [](double v) { return static_cast<int>(std::lround(v)); };
  calls.push_back("bars " + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::to_string(r(angle)) + " " + std::to_string(bars.size()) + " " +
                  four(r(left), r(top), r(right), r(bottom)));
}

trecordingpicture::trecordingpicture(int width, int height) : w(width), h(height) {}

// Earlier calls stay in the list; the change of size is one more line after them.
void trecordingpicture::setsize(int width, int height) {
  w = std::max(width, 1);
  h = std::max(height, 1);
  c.calls.push_back("size " + std::to_string(w) + " " + std::to_string(h));
}

bool trecordingpicture::savejpeg(const std::string&, int) { return false; }
bool trecordingpicture::savepng(const std::string&) { return false; }
