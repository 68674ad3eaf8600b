/*
 * Draws a trace with its drills, cross, edge marks and size text through a QPainter, and writes
 * such drawings to picture files. Lengths are in hundredths of a millimetre, and one scale factor
 * derived from the grid size turns them into pixels, with y turned over because pixel rows grow
 * downwards. The file functions paint into a fresh image and then save it, and those that take a
 * trace turn exceptions into a false result. Drawing is not free of side effects: it can change
 * the drawing settings kept in the shape.
 */
#include "traces/gui/shapedraw.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrlines.h"
#include "traces/trcfmt.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/traceround.h"
#include "traces/radiilist.h"
#include "base/caughtexception.h"

namespace {

// Where a point of angle a (degrees) and radius r lands.
QPoint topixel(long double angle, long double r, long double s, int cx, int cy, int m) {
  // With m = -1 only x changes sign, which gives the mirrored eye. At scale 0.04 and centre (100,
  // 100), radius 2000 at 90 degrees lands on (100, 20).
  const long double a = degtorad(angle);
  return QPoint(cx + roundint(std::cos(a) * m * r * s), cy - roundint(std::sin(a) * r * s));
}

// The x or y value of a point text.
int pointvalue(const tracepointlist& list, int i) {
  // An index outside the list reads as 0, so x and y lists of different length do no harm in the
  // edge search.
  return i >= 0 && i < list.Count() ? list.value(i) : 0;
}

// Draws each hole as a row of filled circles stepped from its start towards its end. A position
// comes either straight from the record, for reference C, or from a search for the lens edge at
// the height of the hole, for reference E. Other references draw nothing. An eye other than L in
// the settings counts as the right one.
void drawdrills(tradiilist& shape, QPainter& t, long double s, int cx, int cy) {
  t.save();
  const QColor colour = colorreftoqcolor(shape.draw.drillcolor);
  t.setPen(colour);
  t.setBrush(colour);
  const char drawneye = shape.draw.drilleye == 'L' ? 'L' : 'R';
  for (const auto& line : shape.draw.drawdrilllist) {
    drilllinedefn d;
    d.decodedrill(line);
    if (d.eyecode != 'B' && d.eyecode != drawneye) continue;
    // A round hole has equal start and end, so both steps are 0 and the loop ends after its first
    // pass.
    int dx = (d.endx - d.startx) / 10, dy = (d.endy - d.starty) / 10;
    dx = std::clamp(dx, -10, 10);
    dy = std::clamp(dy, -10, 10);
    const int r = d.diameter / 2;
    int x = d.startx, y = d.starty;
    QRect previous;
    bool haveprevious = false;
    const char ref = d.reflocation.empty() ? '\0' : d.reflocation[0];
    const char ref2 = d.reflocation.size() > 1 ? d.reflocation[1] : '\0';
    for (int k = 0; k < 16; ++k) {
      bool found = false;
      int hx = 0, hy = 0;
      if (ref == 'C') {
        // A drill for both eyes is stored once, in right-eye coordinates, and is mirrored for the
        // left eye. A drill marked L already has left-eye coordinates and must not be turned
        // again.
        hx = (d.eyecode == 'B' && drawneye == 'L') ? -x : x;
        hy = y;
        found = true;
      } else if (ref == 'E') {
        if (shape.xlist.Count() == 0) shape.makexylists();
        const int n = shape.ylist.Count();
        // The points are taken to run evenly from angle 0. With 400 points, 100 to 299 are the
        // left half, where x is negative. Reference N uses the right half, which wraps at angle 0,
        // so the sign of y picks either 300 to 399 or 0 to 99.
        int from = n / 4, to = 3 * n / 4;
        if (ref2 == 'N') {
          if (y < 0)
            from = 3 * n / 4, to = n;
          else
            from = 0, to = n / 4;
        }
        // Looks for the point whose height is nearest to y, among those less than 1 mm away. This
        // previous is a point index and hides the rectangle of the same name outside.
        int best = -1, previous = -1;
        int i = from;
        while (i < to) {
          const int f = std::abs(pointvalue(shape.ylist, i) - y);
          if (f < 100) {
            // For distances 40, 10, 25 the search stops at 25 and takes the point with 10.
            if (best >= 0 && f > best) {
              // The distance grows again: the previous point is the edge point.
              const int px = pointvalue(shape.xlist, previous);
              hy = pointvalue(shape.ylist, previous);
              // A positive x leads from the edge towards the centre: it is added on the left side
              // for T and subtracted on the right side for N.
              hx = ref2 == 'T' ? px + x : px - x;
              found = true;
              break;
            }
            best = best < 0 ? f : std::min(best, f);
            previous = i;
            ++i;
          } else {
            // Far from the wanted height the search takes longer strides: 1 point up to a distance
            // of 200, then 2, 3 and 4. A distance of 600 skips 3 points.
            i += 1 + (f > 200) + (f > 500) + (f > 1000);
          }
        }
      }
      if (found) {
        const QRect box(QPoint(cx + roundint((hx - r) * s), cy + roundint((-hy - r) * s)),
                        QPoint(cx + roundint((hx + r) * s), cy + roundint((r - hy) * s)));
        // At a small scale several steps round to the same pixels, and such a repeated circle is
        // not painted again.
        if (!haveprevious || box != previous)
          t.drawEllipse(box.left(), box.top(), box.right() - box.left(),
                        box.bottom() - box.top());
        previous = box;
        haveprevious = true;
      }
      // A hole measured from the edge gets one circle. Further steps are taken only while no edge
      // point has been found.
      if (ref == 'E' && found) break;
      x += dx;
      y += dy;
      if (std::abs(d.endx - x) <= std::abs(dx) && std::abs(d.endy - y) <= std::abs(dy)) break;
    }
  }
  t.restore();
}

}  // namespace

// Paints the layers in a fixed order, so later ones cover earlier ones: border, outline, cross,
// centre lines, edge marks, drills, size text. An eye code of 1 mirrors the trace. The x and y
// lists are needed only for drills measured from the edge, and drawdrills builds them when they
// are empty.
void drawshaperel(tradiilist& shape, QPainter& t, int pleft, int ptop, int imwidth, int imheight,
                  int eyecode, bool ShowText) {
  if (shape.draw.borderdraw) t.drawRect(pleft, ptop, imwidth, imheight);
  // Without a positive grid there is no scale, and the divisions below would fail. The border is
  // still drawn.
  if (shape.draw.GridX <= 0 || shape.draw.GridY <= 0) return;
  // The smaller ratio keeps the proportions and lets the whole grid fit. A 300 by 200 picture with
  // a 6000 by 5000 grid gives 0.05 and 0.04, so 0.04 is used and a radius of 2500 takes 100
  // pixels.
  const long double s = std::min(static_cast<long double>(imwidth) / shape.draw.GridX,
                                 static_cast<long double>(imheight) / shape.draw.GridY);
  const int cx = imwidth / 2 + pleft, cy = imheight / 2 + ptop;
  const int m = eyecode == 1 ? -1 : 1;
  const int n = shape.readcount();
  std::vector<QPoint> points;
  points.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i)
    points.push_back(topixel(shape.extractangleelement(i), shape.extractradiuselement(i), s, cx,
                             cy, m));

  if (shape.draw.polygondraw) {
    if (!points.empty()) {
      t.save();
      t.setBrush(colorreftoqcolor(shape.draw.shapecolor));
      t.setPen(QPen(colorreftoqcolor(shape.draw.OutlineColor), shape.draw.OutlineWidth));
      t.drawPolygon(points.data(), static_cast<int>(points.size()));
      t.restore();
      if (shape.hasfixedarea()) {
        t.save();
        t.setPen(colorreftoqcolor(shape.draw.fixedcolor));
        const QPoint shift(roundint(shape.draw.shiftx * s), roundint(shape.draw.shifty * s));
        int i = 0;
        while (i < n) {
          if (!shape.infixedarea(shape.extractangleelement(i))) {
            ++i;
            continue;
          }
          // A fixed stretch begins at the point before it, so that its first segment is drawn too.
          // For point 0 that is the last point, which joins a stretch running across angle 0.
          QPoint from = points[static_cast<std::size_t>(i == 0 ? n - 1 : i - 1)] + shift;
          while (i < n && shape.infixedarea(shape.extractangleelement(i))) {
            const QPoint to = points[static_cast<std::size_t>(i)] + shift;
            t.drawLine(from, to);
            from = to;
            ++i;
          }
        }
        t.restore();
      }
    }
  } else if (!points.empty()) {
    t.save();
    // Starting from the last point closes the outline. Each segment takes the colour of the point
    // it ends at.
    QPoint from = points.back();
    for (int i = 0; i < n; ++i) {
      const bool fixed = shape.hasfixedarea() && shape.infixedarea(shape.extractangleelement(i));
      t.setPen(colorreftoqcolor(fixed ? shape.draw.fixedcolor : shape.draw.shapecolor));
      t.drawLine(from, points[static_cast<std::size_t>(i)]);
      from = points[static_cast<std::size_t>(i)];
    }
    t.restore();
  }

  if (shape.draw.drawcross && n > 10) {
    const int x0 = cx + roundint(shape.draw.crossx * m * s), y0 = cy - roundint(shape.draw.crossy * s);
    const int w = roundint(200 * s);
    t.drawLine(x0 - w, y0, x0 + w, y0);
    t.drawLine(x0, y0 - w, x0, y0 + w);
    if (shape.draw.drawinfo.hasdata && shape.draw.drawinfo.segmentwidth != 0) {
      const int x1 = x0 + roundint(shape.draw.drawinfo.insetx * s * m);
      // The drop is added to the pixel row, so a positive value lies below the cross, whereas a
      // positive crossy moves the cross up.
      const int y1 = y0 + roundint(shape.draw.drawinfo.dropy * s);
      t.drawLine(x1 - w, y1 - w, x1 + w, y1 + w);
      t.drawLine(x1 - w, y1 + w, x1 + w, y1 - w);
      // A width under 100 is taken as whole millimetres and stored back in hundredths. After 28
      // has become 2800, the next drawing finds it large enough and does not multiply again.
      if (shape.draw.drawinfo.segmentwidth < 100) shape.draw.drawinfo.segmentwidth *= 100;
      const int q = roundint(s * (shape.draw.drawinfo.segmentwidth / 2));
      const int down = roundint(500 * s);
      t.drawLine(x1 - q, y1, x1 + q, y1);
      t.drawLine(x1 - q, y1, x1 - q, y1 + down);
      t.drawLine(x1 + q, y1, x1 + q, y1 + down);
    }
  }

  if (shape.draw.drawcentring && n > 10) {
    t.drawLine(cx - imwidth / 2, cy, cx + imwidth / 2, cy);
    t.drawLine(cx, cy - imheight / 2, cx, cy + imheight / 2);
  }

  if (!shape.draw.polygondraw && shape.draw.drawedgeslist.Count() > 0 && n > 10) {
    t.save();
    for (const auto& line : shape.draw.drawedgeslist) {
      // The fields are angle, radius and colour, in the order adddrawedgedata writes them. The
      // mark runs outwards from the radius for 3 mm.
      StringList f;
      splitline(line, f, ':');
      const long double angle = texttofloat(listitem(f, 0));
      const int radius = texttoint(listitem(f, 1));
      t.setPen(colorreftoqcolor(texttoint(listitem(f, 2))));
      t.drawLine(topixel(angle, radius, s, cx, cy, m), topixel(angle, radius + 300, s, cx, cy, m));
    }
    t.restore();
  }

  if (shape.draw.drawdrilllist.Count() > 0 && n > 0) drawdrills(shape, t, s, cx, cy);

  // The size is shown only once a and b have been worked out; they are not calculated here.
  if (ShowText && shape.a > 0 && shape.b > 0) {
    t.save();
    QFont font = t.font();
    font.setPointSize(7);
    t.setFont(font);
    t.setPen(Qt::black);
    t.setBackgroundMode(Qt::OpaqueMode);
    t.setBackground(colorreftoqcolor(shape.draw.shapecolor));
    const std::string text = hundredthstotext(shape.a) + "x" + hundredthstotext(shape.b);
    t.drawText(QRect(0, 0, imwidth, imheight), Qt::AlignCenter | Qt::TextSingleLine,
               QString::fromStdString(text));
    t.restore();
  }
}

void drawshape(tradiilist& shape, QPainter& t, int imwidth, int imheight, int eyecode,
               bool ShowText) {
  drawshaperel(shape, t, 0, 0, imwidth, imheight, eyecode, ShowText);
}

// Each eye gets a square as wide as the picture is high, one at the left end and one at the right.
// The picture must be at least twice as wide as high, or they overlap. The border stays switched
// off in the shape afterwards.
void drawbotheyes(tradiilist& shape, QPainter& t, int imwidth, int imheight) {
  shape.draw.borderdraw = false;
  drawshaperel(shape, t, 0, 0, imheight, imheight, 0, false);
  drawshaperel(shape, t, imwidth - imheight, 0, imheight, imheight, 1, false);
}

bool adddrawedgedata(tradiilist& shape, double angle, int radius, int acolour) {
  std::string line;
  addfield(line, floattotext(angle), ':');
  addfield(line, inttotext(radius), ':');
  addfield(line, inttotext(acolour), ':');
  shape.draw.drawedgeslist.Add(line);
  return true;
}

namespace {

QImage drawimage(tradiilist& shape, int w, int h, int eyecode, bool ShowText) {
  // Qt can't paint on an image without width or height, so each side is at least one pixel.
  QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
  image.setDotsPerMeterX(picturedotspermetre);
  image.setDotsPerMeterY(picturedotspermetre);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  drawshape(shape, p, w, h, eyecode, ShowText);
  // The painter has to let go of the image before it is returned.
  p.end();
  return image;
}

// The picture format of a file name: PNG for .png, BMP for .bmp, JPEG for anything else.
const char* formatof(const std::string& name) {
  std::string ext = std::filesystem::path(name).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".png") return "PNG";
  if (ext == ".bmp") return "BMP";
  return "JPG";
}

bool saveimage(const QImage& image, const std::string& name, const char* format) {
  return writeimagefile(image, name, format);
}

}  // namespace

// Saves under the given name and tries once more if that fails. The name is passed by reference
// because the second attempt may use a different one, so the caller must read it back to find the
// picture.
bool makejpeg(tradiilist& shape, int imwidth, int imheight, int eyecode,
              std::string& jpegfilename) {
  try {
    const QImage image = drawimage(shape, imwidth, imheight, eyecode, false);
    if (saveimage(image, jpegfilename, formatof(jpegfilename))) return true;
    std::error_code ec;
    if (std::filesystem::exists(jpegfilename, ec)) {
      std::string folder = std::filesystem::path(jpegfilename).parent_path().string();
      if (!folder.empty()) folder += "/";
      // The file exists but could not be written, so a new name in the same folder is used. It
      // ends in .jpg, which makes the second attempt a JPEG even if a PNG was asked for.
      jpegfilename = folder + "__TMP" + timehhnnsszzzz() + ".jpg";
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return saveimage(image, jpegfilename, formatof(jpegfilename));
  } catch (...) {
    logcaughtexception("Picture " + jpegfilename);
    return false;
  }
}

bool saveasjpeg(tradiilist& shape, int imwidth, int imheight, int eyecode,
                const std::string& jpegfilename, bool ShowText) {
  try {
    std::error_code ec;
    const int c = shape.circ();
    // The file is left as it is when name and circumference equal those of the last call and it
    // still exists. The values are remembered before saving, and the check for the file makes a
    // later call draw again if none was written.
    if (jpegfilename == shape.draw.lastjpegname && c == shape.draw.lastjpegcirc &&
        std::filesystem::exists(jpegfilename, ec))
      return true;
    shape.draw.lastjpegname = jpegfilename;
    shape.draw.lastjpegcirc = c;
    const QImage image = drawimage(shape, imwidth, imheight, eyecode, ShowText);
    // The format is fixed here, whatever the extension says, unlike in makejpeg.
    return saveimage(image, jpegfilename, "JPG");
  } catch (...) {
    logcaughtexception("Picture " + jpegfilename);
    return false;
  }
}

bool saveaspng(tradiilist& shape, int imwidth, int imheight, int eyecode,
               const std::string& pngfilename, bool ShowText) {
  try {
    const QImage image = drawimage(shape, imwidth, imheight, eyecode, ShowText);
    return saveimage(image, pngfilename, "PNG");
  } catch (...) {
    logcaughtexception("Picture " + pngfilename);
    return false;
  }
}

bool makejpeg(tomafileobj& oma, int pwidth, int pheight, const std::string& jpegfilename) {
  // The shape is new on each call, so what saveasjpeg remembers does not carry over to the next
  // one. The result of the extraction is not used, and a picture is attempted in either case.
  tradiilist shape;
  (void)extractradiilistfromomalist(shape, oma.omalist, true);
  return saveasjpeg(shape, pwidth, pheight, 0, jpegfilename, false);
}

bool makepng(tomafileobj& oma, int pwidth, int pheight, const std::string& pngfilename) {
  tradiilist shape;
  (void)extractradiilistfromomalist(shape, oma.omalist, true);
  return saveaspng(shape, pwidth, pheight, 0, pngfilename, false);
}
