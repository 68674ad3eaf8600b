// The shape item of a layout: the order's right frame shape and the mirrored left one side by
// side, with their fitting crosses and, on request, centring marks.
#pragma once

class tcanvas;
class tlayoutdefn;
class tradiilist;

// Draws the shape item of the layout object at (x, y) on the canvas.
void drawlayoutshape(tlayoutdefn& layout, tcanvas& c, int x, int y);
// Draws one trace as an outline in the square (left, top, size, size) that stands for 80 mm,
// with its cross at (draw.crossx, draw.crossy) when draw.drawcross is set and a centring line
// through the box centre when draw.drawcentring is set. eyecode 1 mirrors it.
void drawshapeoncanvas(tradiilist& shape, tcanvas& c, int left, int top, int size, int eyecode);
