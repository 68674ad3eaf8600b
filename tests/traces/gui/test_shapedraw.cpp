/*
 * Draws traced shapes into pictures and checks them by the colour of single pixels, by the format
 * Qt finds in a written file, or by whether a file was written again. A test fills a radii list
 * with a circle, sets the switches in its draw member and renders it on white. Pixel positions
 * follow from the scale: 1/100 mm times pixels per 1/100 mm, counted from the middle of the
 * drawing area. Eye code 0 is the right eye, 1 the left, which is drawn mirrored.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "tests/support/tempdir.h"
#include "tests/traces/omasamples.h"
#include "traces/gui/shapedraw.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

namespace {

// A circle of the radius with 400 points.
void circle(tradiilist& t, int radius) {
  // Steps of 0.9 degrees make 400 points a full turn: the last sits at 359.1, so the point at 0 is
  // not entered twice.
  for (int i = 0; i < 400; ++i) t.addradiilist(i * 0.9, radius);
  t.makexylists();
  t.findabed();
}

// The painter is ended before the return, so no painter is still active on the image when it
// leaves the function.
QImage draw(tradiilist& t, int w, int h, int eyecode, bool text = false) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  drawshape(t, p, w, h, eyecode, text);
  p.end();
  return image;
}

// 14799057 is 0xE1D0D1. The low byte is red and the high byte blue, so the colour is D1, D0, E1 in
// red, green, blue order.
const QColor shape = colorreftoqcolor(14799057);

// No format is handed to the reader, so the answer does not come from the test: a .pic file that
// reports jpeg holds JPEG data.
QByteArray formatof(const std::string& name) {
  QImageReader reader(QString::fromStdString(name));
  return reader.format();
}

}  // namespace

TEST(ShapeDraw, Colours) {
  EXPECT_EQ(colorreftoqcolor(0x00FF0000), QColor(0, 0, 255));
  EXPECT_EQ(colorreftoqcolor(65280), QColor(0, 255, 0));
  EXPECT_EQ(shape, QColor(0xD1, 0xD0, 0xE1));
}

TEST(ShapeDraw, PointPositions) {
  tradiilist t;
  circle(t, 2500);
  // With fill and border off only the points are left, which is why the middle of the circle has
  // to stay white.
  t.draw.polygondraw = false;
  t.draw.borderdraw = false;
  // 400 x 200 on an 80 mm grid: 0.025 pixels per 1/100 mm, 2500 lands 62 pixels out.
  QImage right = draw(t, 400, 200, 0);
  EXPECT_EQ(right.pixelColor(262, 100), shape);
  EXPECT_EQ(right.pixelColor(200, 38), shape);
  EXPECT_EQ(right.pixelColor(200, 100), QColor(Qt::white));
  // A shape off to the right shows the mirror for the left eye.
  tradiilist off;
  // The bulge of 3000 lies about 18 degrees to each side of angle 0. It lands 3000 x 0.025 = 75
  // pixels out, at 275 for the right eye and 125 for the left; the other side reaches only 50
  // pixels.
  for (int i = 0; i < 400; ++i) off.addradiilist(i * 0.9, i < 20 || i > 380 ? 3000 : 2000);
  off.draw.polygondraw = false;
  off.draw.borderdraw = false;
  right = draw(off, 400, 200, 0);
  const QImage left = draw(off, 400, 200, 1);
  EXPECT_EQ(right.pixelColor(275, 100), shape);
  EXPECT_EQ(left.pixelColor(125, 100), shape);
  EXPECT_EQ(left.pixelColor(275, 100), QColor(Qt::white));
}

TEST(ShapeDraw, PolygonFillAndOffset) {
  tradiilist t;
  circle(t, 2500);
  t.draw.borderdraw = false;
  QImage image(600, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  // The area starts at x 100 and is 400 wide, so the middle is 100 + 200 = 300 and the outline 62
  // pixels on, at 362. Pixel 200 is inside the area but outside the circle.
  drawshaperel(t, p, 100, 0, 400, 200, 0, false);
  p.end();
  EXPECT_EQ(image.pixelColor(300, 100), shape);
  EXPECT_EQ(image.pixelColor(200, 100), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(362, 100), QColor(Qt::black));  // the outline
}

TEST(ShapeDraw, DrillCircles) {
  tradiilist t;
  circle(t, 2500);
  t.draw.borderdraw = false;
  t.draw.drillcolor = 0x000000FF;  // red
  t.draw.drawdrilllist.Add("DRILL=B;20;0;4;;;;F");
  const QColor red(255, 0, 0);
  QImage right = draw(t, 400, 400, 0);
  // 400 x 400: 0.05 pixels per 1/100 mm; the hole at x 20 mm sits 100 pixels right.
  EXPECT_EQ(right.pixelColor(300, 200), red);
  EXPECT_NE(right.pixelColor(100, 200), red);
  // The eye letter in drilleye is separate from the eye code given to draw, so the test changes
  // both together. The mirrored hole moves from pixel 300 to 100.
  t.draw.drilleye = u'L';
  const QImage left = draw(t, 400, 400, 1);
  EXPECT_EQ(left.pixelColor(100, 200), red);
  // A right-eye hole is not drawn on the left eye; a slot is a row of circles.
  t.draw.drawdrilllist.Clear();
  // The slot starts at x -20 mm, 100 pixels left of the middle. Sixteen circles 0.10 mm apart put
  // the last one 1.5 mm or 7.5 pixels further, which covers pixel 107.
  t.draw.drawdrilllist.Add("DRILL=R;-20;0;2;-10;0;;F");
  EXPECT_NE(draw(t, 400, 400, 1).pixelColor(100, 200), red);
  t.draw.drilleye = u'R';
  const QImage slot = draw(t, 400, 400, 0);
  EXPECT_EQ(slot.pixelColor(100, 200), red);
  EXPECT_EQ(slot.pixelColor(107, 200), red);
  EXPECT_NE(slot.pixelColor(125, 200), red);  // at most 16 circles of 0.10 mm steps
}

TEST(ShapeDraw, TextAndBothEyes) {
  tradiilist t;
  circle(t, 2500);
  t.draw.borderdraw = false;
  const QImage plain = draw(t, 400, 200, 0, false);
  const QImage text = draw(t, 400, 200, 0, true);
  EXPECT_NE(plain, text);
  QImage both(600, 200, QImage::Format_RGB32);
  both.fill(Qt::white);
  QPainter p(&both);
  // The border is switched on first so that the check after the call can show that drawbotheyes
  // leaves it off in the caller's list.
  t.draw.borderdraw = true;
  drawbotheyes(t, p, 600, 200);
  p.end();
  EXPECT_FALSE(t.draw.borderdraw);
  EXPECT_EQ(both.pixelColor(100, 100), shape);
  EXPECT_EQ(both.pixelColor(500, 100), shape);
  EXPECT_EQ(both.pixelColor(300, 100), QColor(Qt::white));
}

TEST(ShapeDraw, EdgeTicks) {
  tradiilist t;
  circle(t, 2500);
  t.draw.borderdraw = false;
  t.draw.polygondraw = false;
  EXPECT_TRUE(adddrawedgedata(t, 0, 2500, 0x0000FF00));
  // An edge entry is kept as text: the angle with two decimals, the radius, and the colour as a
  // decimal number (0x0000FF00 is 65280).
  EXPECT_EQ(t.draw.drawedgeslist[0], "0.00:2500:65280");
  // The circle ends at pixel 262, so green at 268 shows the tick standing outside the edge.
  EXPECT_EQ(draw(t, 400, 200, 0).pixelColor(268, 100), QColor(0, 255, 0));
}

TEST(ShapeDraw, PicturesByExtension) {
  testsupport::TempDir dir;
  tradiilist t;
  circle(t, 2500);
  struct Case {
    std::string name;
    QByteArray format;
  } cases[] = {{"a/b/shape.jpg", "jpeg"}, {"shape.JPEG", "jpeg"}, {"shape.png", "png"},
               {"shape.bmp", "bmp"},      {"shape.pic", "jpeg"}};
  for (const auto& c : cases) {
    // The name is passed as a variable because makejpeg may change it. The folders a/b are not
    // made here, so the call has to create them; an extension it has no format for gives a JPEG.
    std::string name = dir / c.name;
    ASSERT_TRUE(makejpeg(t, 200, 100, 0, name)) << c.name;
    EXPECT_EQ(name, dir / c.name);
    EXPECT_EQ(formatof(name), c.format) << c.name;
    const QImage back(QString::fromStdString(name));
    EXPECT_EQ(back.size(), QSize(200, 100));
  }
}

TEST(ShapeDraw, HeldFileGoesToATemporaryName) {
  testsupport::TempDir dir;
  tradiilist t;
  circle(t, 2500);
  // A folder with the picture's name keeps the file from being opened for writing. The call still
  // succeeds, and name then holds the temporary file in the same folder, with the extension kept.
  std::filesystem::create_directories(dir / "held.jpg");
  std::string name = dir / "held.jpg";
  ASSERT_TRUE(makejpeg(t, 100, 100, 0, name));
  EXPECT_EQ(std::filesystem::path(name).parent_path().string() + "/", dir.path());
  EXPECT_EQ(std::filesystem::path(name).filename().string().substr(0, 5), "__TMP");
  EXPECT_EQ(std::filesystem::path(name).extension(), ".jpg");
  EXPECT_EQ(formatof(name), "jpeg");
}

TEST(ShapeDraw, SaveAsJpegCache) {
  testsupport::TempDir dir;
  tradiilist t;
  circle(t, 2500);
  const std::string name = dir / "cache.jpg";
  ASSERT_TRUE(saveasjpeg(t, 100, 100, 0, name, true));
  EXPECT_EQ(formatof(name), "jpeg");
  { std::ofstream(name, std::ios::trunc) << "x"; }
  ASSERT_TRUE(saveasjpeg(t, 100, 100, 0, name, true));
  EXPECT_EQ(std::filesystem::file_size(name), 1u);  // not written again
  // The changed shape makes the existing file out of date, so the one-byte file is replaced by a
  // picture. Further down, a missing file is written again although the shape is unchanged.
  t.explode(100);
  ASSERT_TRUE(saveasjpeg(t, 100, 100, 0, name, true));
  EXPECT_EQ(formatof(name), "jpeg");
  std::filesystem::remove(name);
  ASSERT_TRUE(saveasjpeg(t, 100, 100, 0, name, true));
  EXPECT_TRUE(std::filesystem::exists(name));
  ASSERT_TRUE(saveaspng(t, 100, 100, 0, dir / "s.png", false));
  EXPECT_EQ(formatof(dir / "s.png"), "png");
}

TEST(ShapeDraw, RecordSetPictures) {
  testsupport::TempDir dir;
  tomafileobj o;
  o.omalist.Assign(samples::setof({samples::eveneye('L', 400, 400)}));
  ASSERT_TRUE(makejpeg(o, 120, 80, dir / "set.jpg"));
  ASSERT_TRUE(makepng(o, 120, 80, dir / "set.png"));
  // A picture that cannot be written says so.
  dir.write("plain", "a file, not a folder");
  // The parent of the target is an ordinary file, so no folder can be made there and both writers
  // return false.
  EXPECT_FALSE(makejpeg(o, 120, 80, dir / "plain/set.jpg"));
  EXPECT_FALSE(makepng(o, 120, 80, dir / "plain/set.png"));
  EXPECT_EQ(formatof(dir / "set.jpg"), "jpeg");
  const QImage png(QString::fromStdString(dir / "set.png"));
  ASSERT_EQ(png.size(), QSize(120, 80));
  EXPECT_EQ(png.pixelColor(60, 40), shape);
}
