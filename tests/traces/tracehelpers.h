// Small shapes for the trace tests.
#pragma once

#include <cmath>

#include "traces/radiilist.h"

// n evenly spaced points of the same radius.
inline void makecircle(tradiilist& t, int radius, int n) {
  t.clear();
  for (int i = 0; i < n; ++i) t.addradiilist(i * 360.0 / n, radius);
  t.makexylists();
}

// A circle of the radius whose centre lies at (cx, cy), as radii around the origin.
inline void makeoffcircle(tradiilist& t, int radius, int cx, int cy, int n) {
  t.clear();
  t.xlist.Clear();
  t.ylist.Clear();
  for (int i = 0; i < n; ++i) {
    const double a = i * 2 * M_PI / n;
    t.addxlist(static_cast<int>(std::lround(cx + radius * std::cos(a))));
    t.addylist(static_cast<int>(std::lround(cy + radius * std::sin(a))));
  }
  t.makeradiilistfromxy();
  t.convertshape(n);
}

// n points with radius f(i).
template <typename F>
void makeshape(tradiilist& t, int n, F f) {
  t.clear();
  for (int i = 0; i < n; ++i) t.addradiilist(i * 360.0 / n, f(i));
  t.makexylists();
}

// A box of straight sides (half width, half depth) seen from its centre, n points.
inline void makebox(tradiilist& t, int halfa, int halfb, int n, int raisedbottom = 0) {
  t.clear();
  t.xlist.Clear();
  t.ylist.Clear();
  for (int i = 0; i < n; ++i) {
    const double a = i * 2 * M_PI / n;
    const double c = std::cos(a), s = std::sin(a);
    const double r = std::min(std::fabs(c) < 1e-12 ? 1e12 : halfa / std::fabs(c),
                              std::fabs(s) < 1e-12 ? 1e12 : halfb / std::fabs(s));
    const int x = static_cast<int>(std::lround(r * c));
    int y = static_cast<int>(std::lround(r * s));
    // Optionally lift the bottom side between x -100 and 2000.
    if (raisedbottom != 0 && y < 0 && x > -100 && x < 2000) y = std::max(y, -halfb + raisedbottom);
    t.addxlist(x);
    t.addylist(y);
  }
  t.makeradiilistfromxy();
  t.findabed();
}
