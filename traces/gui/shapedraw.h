// Drawing a frame trace with QPainter, and pictures of it as JPEG, PNG or BMP files. The
// drawing options are fields of the trace (borders, polygon fill, fitting cross, centring
// lines, edge ticks, drill holes). Colours are kept as Windows-style COLORREF integers
// (0x00BBGGRR) in the trace and turned into QColor here only.
#pragma once
#include <QColor>
#include <string>

#include "platform/gui/qtcanvas.h"

class QPainter;
class tradiilist;
class tomafileobj;

// Draws the trace in the rectangle (pleft, ptop, imwidth, imheight); eyecode 1 draws the left
// eye (mirrored). The A x B text is written in the rectangle from (0, 0).
void drawshaperel(tradiilist& shape, QPainter& t, int pleft, int ptop, int imwidth, int imheight,
                  int eyecode, bool ShowText);
void drawshape(tradiilist& shape, QPainter& t, int imwidth, int imheight, int eyecode,
               bool ShowText);
// Right eye in the left square, left eye in the right square; turns draw.borderdraw off.
void drawbotheyes(tradiilist& shape, QPainter& t, int imwidth, int imheight);
// Adds an edge tick (angle, radius, colour) to the trace's draw.drawedgeslist.
bool adddrawedgedata(tradiilist& shape, double angle, int radius, int acolour);

// A picture of the trace without text, encoded by the file's extension (JPEG for .jpg,
// .jpeg and any other extension, PNG for .png, BMP for .bmp). The folder is made when
// missing. When the file cannot be written because a file of that name is there and cannot
// be replaced, the picture goes to "__TMP" + the time + ".jpg" in the same folder, and
// jpegfilename becomes that name; otherwise one more try follows after 100 ms.
[[nodiscard]] bool makejpeg(tradiilist& shape, int imwidth, int imheight, int eyecode,
                            std::string& jpegfilename);
// A JPEG picture; nothing is drawn again when the same name was written last with the same
// circumference and the file is still there.
[[nodiscard]] bool saveasjpeg(tradiilist& shape, int imwidth, int imheight, int eyecode,
                              const std::string& jpegfilename, bool ShowText);
[[nodiscard]] bool saveaspng(tradiilist& shape, int imwidth, int imheight, int eyecode,
                             const std::string& pngfilename, bool ShowText);

// Pictures of a record set's frame trace (the right eye, or the mirror of the left); false
// when the picture could not be written.
[[nodiscard]] bool makejpeg(tomafileobj& oma, int pwidth, int pheight, const std::string& jpegfilename);
[[nodiscard]] bool makepng(tomafileobj& oma, int pwidth, int pheight, const std::string& pngfilename);
