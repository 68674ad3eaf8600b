#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

std::mutex factorylock;
tpicturefactory& factory() {
  static tpicturefactory f;
  return f;
}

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

void setpicturefactory(tpicturefactory f) {
  std::lock_guard lock(factorylock);
  factory() = std::move(f);
}

std::unique_ptr<tpicture> makepicture(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  tpicturefactory f;
  {
    std::lock_guard lock(factorylock);
    f = factory();
  }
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

int trecordingcanvas::textheight(const std::string&) {
  return static_cast<int>(std::lround(fnt.size * 96.0 / 72.0));
}

bool trecordingcanvas::stretchdraw(const tcanvasrect& r, const std::string& imagefile) {
  calls.push_back("image " + four(r.left, r.top, r.right, r.bottom) + " " + imagefile);
  return false;
}

trecordingpicture::trecordingpicture(int width, int height) : w(width), h(height) {}

void trecordingpicture::setsize(int width, int height) {
  w = std::max(width, 1);
  h = std::max(height, 1);
  c.calls.push_back("size " + std::to_string(w) + " " + std::to_string(h));
}

bool trecordingpicture::savejpeg(const std::string&, int) { return false; }
bool trecordingpicture::savepng(const std::string&) { return false; }
