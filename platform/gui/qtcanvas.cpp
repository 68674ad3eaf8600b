/*
 * Carries out canvas drawing through a QPainter and keeps pictures as QImage objects with a
 * painter attached. The canvas holds pen, brush and font itself and hands them to the painter when
 * it draws, so they survive a change of painter. A picture owns the image, the painter and the
 * canvas, and its begin and end connect and release them together. Without an active painter the
 * drawing calls paint nothing.
 */
#include "platform/gui/qtcanvas.h"

#include <QFontMetrics>
#include <QPen>
#include <QPolygon>
#include <algorithm>
#include <filesystem>

QColor colorreftoqcolor(int colorref) {
  return QColor(colourred(colorref), colourgreen(colorref), colourblue(colorref));
}

// The alpha part of the colour is dropped.
int qcolortocolorref(const QColor& colour) {
  return rgbcolour(colour.red(), colour.green(), colour.blue());
}

bool writeimagefile(const QImage& image, const std::string& filename, const char* format,
                    int quality) {
  if (filename.empty() || image.isNull()) return false;
  std::error_code ec;
  const auto folder = std::filesystem::path(filename).parent_path();
  // A bare file name has no parent folder to make. An error here is not reported by itself; if the
  // folder is still missing, the save fails and gives false.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  return image.save(QString::fromStdString(filename), format, quality);
}

namespace {

Qt::PenStyle qtpenstyle(tpenstyle s) {
  switch (s) {
    case tpenstyle::dash: return Qt::DashLine;
    case tpenstyle::dot: return Qt::DotLine;
    case tpenstyle::dashdot: return Qt::DashDotLine;
    case tpenstyle::clear: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

QPolygon qtpolygon(const std::vector<tcanvaspoint>& points) {
  QPolygon poly;
  poly.reserve(static_cast<int>(points.size()));
  for (const auto& q : points) poly << QPoint(q.x, q.y);
  return poly;
}

}  // namespace

// Sizes of zero or less fall back to 8 points. Because the size is in points, its extent in pixels
// depends on the device's resolution, which is why the text methods measure with the painter's
// device.
QFont tqtcanvas::qfont() const {
  QFont f(QString::fromStdString(fnt.name));
  f.setPointSizeF(fnt.size > 0 ? fnt.size : 8);
  f.setBold(fnt.bold);
  f.setItalic(fnt.italic);
  f.setUnderline(fnt.underline);
  return f;
}

// Called before outlines and shapes, since the text methods change the painter's pen. False means
// there is nothing to draw on.
bool tqtcanvas::ready(bool withbrush) {
  if (!p || !p->isActive()) return false;
  QPen qpen(colorreftoqcolor(pen));
  // Negative widths become 0, which Qt draws as a line one pixel wide at any scale.
  qpen.setWidth(std::max(penw, 0));
  qpen.setStyle(qtpenstyle(pens));
  p->setPen(qpen);
  if (withbrush && brushs == tbrushstyle::solid)
    p->setBrush(colorreftoqcolor(brush));
  else
    p->setBrush(Qt::NoBrush);
  return true;
}

void tqtcanvas::moveto(int x, int y) {
  penx = x;
  peny = y;
}

void tqtcanvas::lineto(int x, int y) {
  line(penx, peny, x, y);
}

// The current position moves even when nothing can be drawn. lineto passes the old position by
// value, so overwriting it first does not disturb the line.
void tqtcanvas::line(int x1, int y1, int x2, int y2) {
  penx = x2;
  peny = y2;
  if (ready(false)) p->drawLine(x1, y1, x2, y2);
}

void tqtcanvas::polyline(const std::vector<tcanvaspoint>& points) {
  if (points.empty() || !ready(false)) return;
  p->drawPolyline(qtpolygon(points));
  penx = points.back().x;
  peny = points.back().y;
}

void tqtcanvas::rectangle(int left, int top, int right, int bottom) {
  if (!ready(true)) return;
  // The rectangle covers left..right-1 and top..bottom-1 with its outline.
  p->drawRect(left, top, std::max(right - left - 1, 0), std::max(bottom - top - 1, 0));
}

// Paints without an outline, so the right and bottom edges are left out by the plain differences:
// 0 to 10 fills pixels 0 to 9.
void tqtcanvas::fillrect(int left, int top, int right, int bottom) {
  if (!p || !p->isActive() || brushs == tbrushstyle::clear) return;
  p->fillRect(QRect(left, top, right - left, bottom - top), colorreftoqcolor(brush));
}

void tqtcanvas::ellipse(int left, int top, int right, int bottom) {
  if (!ready(true)) return;
  // One is taken off because the outline reaches one pixel further: with a pen of width 1, 0 to 10
  // passes 9 and covers pixels 0 to 9.
  p->drawEllipse(left, top, std::max(right - left - 1, 0), std::max(bottom - top - 1, 0));
}

void tqtcanvas::polygon(const std::vector<tcanvaspoint>& points) {
  if (points.empty() || !ready(true)) return;
  p->drawPolygon(qtpolygon(points));
}

void tqtcanvas::textout(int x, int y, const std::string& text) {
  if (!p || !p->isActive()) return;
  const QString s = QString::fromStdString(text);
  p->setFont(qfont());
  // The font has to be set first, as the measurements are taken from the painter's font.
  const QFontMetrics m(p->font(), p->device());
  if (!transparenttext && brushs == tbrushstyle::solid)
    p->fillRect(QRect(x, y, m.horizontalAdvance(s), m.height()), colorreftoqcolor(brush));
  p->setPen(colorreftoqcolor(fnt.colour));
  // The given y is the top of the text, while Qt expects the baseline, so the ascent is added.
  p->drawText(x, y + m.ascent(), s);
}

void tqtcanvas::textoutangle(int x, int y, double angle, const std::string& text) {
  if (!p || !p->isActive()) return;
  p->save();
  p->setFont(qfont());
  const QFontMetrics m(p->font(), p->device());
  p->setPen(colorreftoqcolor(fnt.colour));
  p->translate(x, y);
  // Qt turns clockwise for positive degrees, so the negated angle turns counter-clockwise.
  // Translating first makes (x, y) the centre of the turn.
  p->rotate(-angle);
  p->drawText(0, m.ascent(), QString::fromStdString(text));
  p->restore();
}

int tqtcanvas::textwidth(const std::string& text) {
  const QFont f = qfont();
  // Measuring for the painter's device makes the result match what textout draws; without one,
  // Qt's default metrics serve.
  if (p && p->device()) return QFontMetrics(f, p->device()).horizontalAdvance(QString::fromStdString(text));
  return QFontMetrics(f).horizontalAdvance(QString::fromStdString(text));
}

int tqtcanvas::textheight(const std::string&) {
  const QFont f = qfont();
  if (p && p->device()) return QFontMetrics(f, p->device()).height();
  return QFontMetrics(f).height();
}

bool tqtcanvas::stretchdraw(const tcanvasrect& r, const std::string& imagefile) {
  if (!p || !p->isActive()) return false;
  const QImage image(QString::fromStdString(imagefile));
  if (image.isNull()) return false;
  // The image is scaled to fill the rectangle, whatever its own proportions.
  p->drawImage(QRect(r.left, r.top, r.width(), r.height()), image);
  return true;
}

void tqtcanvas::fillbars(int x, int y, double angle, const std::vector<tcanvasbar>& bars) {
  if (bars.empty() || !p || !p->isActive()) return;
  p->save();
  p->translate(x, y);
  if (angle != 0) p->rotate(-angle);
  const QColor ink = colorreftoqcolor(fnt.colour);
  // Bars take the font's colour, not the brush's, and lie relative to (x, y). QRectF keeps
  // fractional sizes.
  for (const tcanvasbar& b : bars) p->fillRect(QRectF(b.left, b.top, b.width, b.height), ink);
  p->restore();
}

tqtpicture::tqtpicture(int width, int height) {
  setsize(width, height);
}

tqtpicture::~tqtpicture() { end(); }

void tqtpicture::begin() {
  painter = std::make_unique<QPainter>(&img);
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  c.setpainter(painter.get());
}

void tqtpicture::end() {
  // The canvas lets go of the painter before it is destroyed, so it never holds a dangling
  // pointer. Calling this with no painter does nothing more.
  c.setpainter(nullptr);
  if (painter) painter->end();
  painter.reset();
}

void tqtpicture::setsize(int width, int height) {
  // The painter must be released before the image under it is replaced. What was drawn is lost,
  // and the new image starts white.
  end();
  // At least one pixel each way, because an image of size 0 is null and cannot be painted on.
  img = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  img.setDotsPerMeterX(picturedotspermetre);
  img.setDotsPerMeterY(picturedotspermetre);
  img.fill(Qt::white);
  begin();
}

const QImage& tqtpicture::image() {
  // The painter draws straight into the image memory; ending and beginning again only makes
  // sure nothing is pending.
  end();
  // The canvas now has a new painter, so a pointer fetched earlier from painter() no longer holds.
  begin();
  return img;
}

bool tqtpicture::savejpeg(const std::string& filename, int quality) {
  return writeimagefile(image(), filename, "JPG", quality);
}

bool tqtpicture::savepng(const std::string& filename) {
  return writeimagefile(image(), filename, "PNG");
}

int tqtpicture::pixel(int x, int y) const {
  // Points outside the image read as white, the colour of an empty picture.
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return clr::white;
  return qcolortocolorref(img.pixelColor(x, y));
}

void installqtpictures() {
  setpicturefactory([](int w, int h) -> std::unique_ptr<tpicture> {
    return std::make_unique<tqtpicture>(w, h);
  });
}
