// The canvas and pictures of platform/canvas.h on Qt: a canvas over any QPainter (an image, a
// printer, a PDF writer) and pictures over QImage at 96 dpi. installqtpictures() makes
// makepicture() give Qt pictures; the program and the Qt tests call it once.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include "platform/canvas.h"

// A colour value (0x00BBGGRR) as a QColor, and back.
QColor colorreftoqcolor(int colorref);
int qcolortocolorref(const QColor& colour);

// Writes an image file in the format given ("JPG", "PNG", "BMP"; quality 0..100 or -1 for the
// format's default), making the folder when missing. False when it cannot be written.
[[nodiscard]] bool writeimagefile(const QImage& image, const std::string& filename,
                                  const char* format, int quality = -1);

// Dots per metre of 96 dpi, the resolution of every picture.
constexpr int picturedotspermetre = 3780;

class tqtcanvas : public tcanvas {
 public:
  // The painter must be active while the canvas draws; the canvas does not own it.
  explicit tqtcanvas(QPainter* painter = nullptr) : p(painter) {}
  void setpainter(QPainter* painter) { p = painter; }
  QPainter* painter() const { return p; }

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
  // Rectangles of real size: vector rectangles on a PDF page.
  void fillbars(int x, int y, double angle, const std::vector<tcanvasbar>& bars) override;

  // The QFont of the canvas font on the painter's device.
  QFont qfont() const;

 private:
  // Sets the painter's pen and brush (or no brush) from the canvas.
  bool ready(bool withbrush);

  QPainter* p;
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

class tqtpicture : public tpicture {
 public:
  tqtpicture(int width, int height);
  ~tqtpicture() override;
  int width() const override { return img.width(); }
  int height() const override { return img.height(); }
  void setsize(int width, int height) override;
  tcanvas& canvas() override { return c; }
  [[nodiscard]] bool savejpeg(const std::string& filename, int quality = -1) override;
  [[nodiscard]] bool savepng(const std::string& filename) override;
  int pixel(int x, int y) const override;
  // The image as drawn so far.
  const QImage& image();

 private:
  void begin();
  void end();

  QImage img;
  std::unique_ptr<QPainter> painter;
  tqtcanvas c;
};

// Makes makepicture() give Qt pictures.
void installqtpictures();
