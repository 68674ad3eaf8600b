// Pictures and their canvases: a picture of a size in pixels with a canvas to draw on (pen,
// brush, font, lines, rectangles, ellipses, polygons, text and its size, rotated text,
// stretched images), saved as a JPEG or PNG file. The library draws through this interface
// only; the Qt Gui implementation (platform/gui) is installed by the program and the tests
// with installqtpictures(). Without it pictures are recording pictures: their canvas keeps a
// line per call and they cannot be saved.
//
// Colours are Windows-style colour values, 0x00BBGGRR. Text is placed by the top-left corner
// of its box. Pictures are 96 dots per inch, so a font of 10 points is 13 pixels high.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Colour values (0x00BBGGRR).
namespace clr {
constexpr int black = 0x000000;
constexpr int maroon = 0x000080;
constexpr int green = 0x008000;
constexpr int olive = 0x008080;
constexpr int navy = 0x800000;
constexpr int purple = 0x800080;
constexpr int teal = 0x808000;
constexpr int gray = 0x808080;
constexpr int silver = 0xC0C0C0;
constexpr int red = 0x0000FF;
constexpr int lime = 0x00FF00;
constexpr int yellow = 0x00FFFF;
constexpr int blue = 0xFF0000;
constexpr int fuchsia = 0xFF00FF;
constexpr int aqua = 0xFFFF00;
constexpr int white = 0xFFFFFF;
}  // namespace clr

// The red, green and blue parts of a colour value, and a colour value from them.
constexpr int colourred(int colour) { return colour & 0xFF; }
constexpr int colourgreen(int colour) { return colour >> 8 & 0xFF; }
constexpr int colourblue(int colour) { return colour >> 16 & 0xFF; }
constexpr int rgbcolour(int r, int g, int b) { return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16; }

struct tcanvaspoint {
  int x = 0;
  int y = 0;
  bool operator==(const tcanvaspoint&) const = default;
};

struct tcanvasrect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const tcanvasrect&) const = default;
};

// A filled rectangle in device units, fractions kept (for bars of barcodes).
struct tcanvasbar {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

enum class tpenstyle { solid, dash, dot, dashdot, clear };
enum class tbrushstyle { solid, clear };

struct tcanvasfont {
  std::string name = "DejaVu Sans";
  double size = 8;  // points
  int colour = clr::black;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const tcanvasfont&) const = default;
};

class tcanvas {
 public:
  virtual ~tcanvas() = default;

  // Pen: colour, width in pixels, style.
  virtual void setpencolour(int colour) = 0;
  virtual int pencolour() const = 0;
  virtual void setpenwidth(int width) = 0;
  virtual int penwidth() const = 0;
  virtual void setpenstyle(tpenstyle style) = 0;
  virtual tpenstyle penstyle() const = 0;
  // Brush: the fill of rectangles, ellipses and polygons, and the background of text.
  virtual void setbrushcolour(int colour) = 0;
  virtual int brushcolour() const = 0;
  virtual void setbrushstyle(tbrushstyle style) = 0;
  virtual tbrushstyle brushstyle() const = 0;
  // Font.
  virtual void setfont(const tcanvasfont& font) = 0;
  virtual tcanvasfont font() const = 0;

  // Lines from the pen position (moveto, lineto) or between two points; the end point is
  // drawn, as the pen moves there.
  virtual void moveto(int x, int y) = 0;
  virtual void lineto(int x, int y) = 0;
  virtual void line(int x1, int y1, int x2, int y2) = 0;
  virtual void polyline(const std::vector<tcanvaspoint>& points) = 0;
  // Filled with the brush, outlined with the pen; right and bottom are outside.
  virtual void rectangle(int left, int top, int right, int bottom) = 0;
  virtual void fillrect(int left, int top, int right, int bottom) = 0;
  virtual void ellipse(int left, int top, int right, int bottom) = 0;
  virtual void polygon(const std::vector<tcanvaspoint>& points) = 0;

  // Text at its top-left corner in the font's colour, on the brush colour unless the brush
  // is clear or transparent text is set.
  virtual void textout(int x, int y, const std::string& text) = 0;
  // Text turned counter-clockwise by angle degrees about its top-left corner, always on a
  // transparent background.
  virtual void textoutangle(int x, int y, double angle, const std::string& text) = 0;
  virtual int textwidth(const std::string& text) = 0;
  virtual int textheight(const std::string& text) = 0;
  virtual void settransparenttext(bool transparent) = 0;

  // An image file stretched into the rectangle; false when it cannot be read.
  [[nodiscard]] virtual bool stretchdraw(const tcanvasrect& r, const std::string& imagefile) = 0;

  // Bars filled in the font's colour, without outline: each placed relative to (x, y) and the
  // whole turned counter-clockwise by angle degrees about it, as rotated text is. Devices
  // that can keep fractions of a unit (PDF pages) keep them and draw vector rectangles; this
  // default fills whole-unit polygons.
  virtual void fillbars(int x, int y, double angle, const std::vector<tcanvasbar>& bars);
};

class tpicture {
 public:
  virtual ~tpicture() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // A new size clears the picture to white.
  virtual void setsize(int width, int height) = 0;
  virtual tcanvas& canvas() = 0;
  // Saves the picture as a JPEG file (quality 0..100, or -1 for the default) or a PNG file;
  // the folder is made when missing. False when the file cannot be written.
  [[nodiscard]] virtual bool savejpeg(const std::string& filename, int quality = -1) = 0;
  [[nodiscard]] virtual bool savepng(const std::string& filename) = 0;
  // The colour value of one pixel (white outside the picture).
  virtual int pixel(int x, int y) const = 0;
};

using tpicturefactory = std::function<std::unique_ptr<tpicture>(int width, int height)>;

// The maker of pictures; an empty function puts back the recording pictures.
void setpicturefactory(tpicturefactory factory);
// A white picture of that size (at least 1 x 1).
std::unique_ptr<tpicture> makepicture(int width, int height);

// The canvas of a recording picture: it keeps a line per drawing call ("line 1 2 3 4",
// "text 5 6 hello"...), measures text as 6 pixels a character and a font's pixel height.
class trecordingcanvas : public tcanvas {
 public:
  std::vector<std::string> calls;

  void setpencolour(int colour) override { pen = colour; }
  int pencolour() const override { return pen; }
  void setpenwidth(int width) override { penw = width; }
  int penwidth() const override { return penw; }
  void setpenstyle(tpenstyle style) override { pens = style; }
  tpenstyle penstyle() const override { return pens; }
  void setbrushcolour(int colour) override { brush = colour; }
  int brushcolour() const override { return brush; }
  void setbrushstyle(tbrushstyle style) override { brushs = style; }
  tbrushstyle brushstyle() const override { return brushs; }
  void setfont(const tcanvasfont& f) override { fnt = f; }
  tcanvasfont font() const override { return fnt; }
  void moveto(int x, int y) override;
  void lineto(int x, int y) override;
  void line(int x1, int y1, int x2, int y2) override;
  void polyline(const std::vector<tcanvaspoint>& points) override;
  void rectangle(int left, int top, int right, int bottom) override;
  void fillrect(int left, int top, int right, int bottom) override;
  void ellipse(int left, int top, int right, int bottom) override;
  void polygon(const std::vector<tcanvaspoint>& points) override;
  void textout(int x, int y, const std::string& text) override;
  void textoutangle(int x, int y, double angle, const std::string& text) override;
  int textwidth(const std::string& text) override;
  int textheight(const std::string& text) override;
  void settransparenttext(bool transparent) override { transparenttext = transparent; }
  [[nodiscard]] bool stretchdraw(const tcanvasrect& r, const std::string& imagefile) override;
  // One line: "bars x y angle count left top right bottom", the last four the rounded extent
  // of the bars relative to (x, y) before turning.
  void fillbars(int x, int y, double angle, const std::vector<tcanvasbar>& bars) override;

 private:
  int pen = clr::black;
  int penw = 1;
  tpenstyle pens = tpenstyle::solid;
  int brush = clr::white;
  tbrushstyle brushs = tbrushstyle::solid;
  tcanvasfont fnt;
  bool transparenttext = false;
  int penx = 0;
  int peny = 0;
};

class trecordingpicture : public tpicture {
 public:
  trecordingpicture(int width, int height);
  int width() const override { return w; }
  int height() const override { return h; }
  void setsize(int width, int height) override;
  tcanvas& canvas() override { return c; }
  trecordingcanvas& recorder() { return c; }
  // Nothing can be saved: false.
  [[nodiscard]] bool savejpeg(const std::string& filename, int quality = -1) override;
  [[nodiscard]] bool savepng(const std::string& filename) override;
  int pixel(int x, int y) const override { return clr::white; }

 private:
  int w;
  int h;
  trecordingcanvas c;
};
