/*
 * Draws into small off-screen pictures through the Qt canvas, then reads single pixels back or
 * reloads the saved files to see what was drawn. Each test builds its own picture, so drawing
 * state does not carry over between them. What they do share is the process-wide picture factory,
 * which the test that installs it clears again, and a scratch folder in which each test uses its
 * own file names.
 */
#include "platform/gui/qtcanvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

namespace {

std::string scratch(const std::string& name) {
  // The process id keeps test runs going on at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("qtcanvas-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

}  // namespace

TEST(QtCanvas, ColourConversion) {
  const QColor c = colorreftoqcolor(0x00332211);
  // Red sits in the lowest byte: 0x00332211 gives red 0x11, green 0x22, blue 0x33.
  EXPECT_EQ(c.red(), 0x11);
  EXPECT_EQ(c.green(), 0x22);
  EXPECT_EQ(c.blue(), 0x33);
  EXPECT_EQ(qcolortocolorref(c), 0x00332211);
  EXPECT_EQ(qcolortocolorref(colorreftoqcolor(clr::red)), clr::red);
}

TEST(QtCanvas, InstalledPicturesDraw) {
  installqtpictures();
  auto p = makepicture(40, 30);
  // Cleared before the first assertion that can leave the test, so the factory never stays
  // installed; p already exists and is unaffected.
  setpicturefactory(nullptr);
  ASSERT_TRUE(dynamic_cast<tqtpicture*>(p.get()));
  EXPECT_EQ(p->width(), 40);
  EXPECT_EQ(p->pixel(5, 5), clr::white);
  auto& c = p->canvas();
  c.setbrushcolour(clr::red);
  c.setpencolour(clr::blue);
  c.rectangle(0, 0, 10, 10);
  EXPECT_EQ(p->pixel(0, 0), clr::blue);
  // The right and bottom bounds are exclusive: 0 to 10 paints pixels 0 to 9, so (10, 10) stays
  // white.
  EXPECT_EQ(p->pixel(9, 9), clr::blue);
  EXPECT_EQ(p->pixel(5, 5), clr::red);
  EXPECT_EQ(p->pixel(10, 10), clr::white);
  c.line(20, 20, 30, 20);
  EXPECT_EQ(p->pixel(25, 20), clr::blue);
  c.setbrushstyle(tbrushstyle::clear);
  c.polygon({{12, 0}, {18, 0}, {18, 6}, {12, 6}});
  EXPECT_EQ(p->pixel(15, 3), clr::white);
}

TEST(QtCanvas, TextByTopLeftAt96Dpi) {
  tqtpicture p(200, 60);
  auto& c = p.canvas();
  tcanvasfont f;
  f.size = 12;
  f.colour = clr::black;
  c.setfont(f);
  c.settransparenttext(true);
  const int h = c.textheight("My");
  EXPECT_GE(h, 16);  // 12 points at 96 dpi are 16 pixels
  EXPECT_LE(h, 22);
  EXPECT_GT(c.textwidth("MMMM"), c.textwidth("M"));
  c.textout(10, 20, "MMMM");
  // Ink below the top-left corner, none above it.
  bool above = false, below = false;
  for (int x = 0; x < 200; ++x) {
    for (int y = 0; y < 20; ++y) above = above || p.pixel(x, y) != clr::white;
    for (int y = 20; y < 20 + h; ++y) below = below || p.pixel(x, y) != clr::white;
  }
  EXPECT_FALSE(above);
  EXPECT_TRUE(below);
  EXPECT_EQ(p.image().dotsPerMeterX(), picturedotspermetre);
}

TEST(QtCanvas, RotatedText) {
  tqtpicture p(100, 100);
  auto& c = p.canvas();
  c.textoutangle(50, 90, 90, "MMMM");  // runs upwards from (50, 90)
  bool ink = false;
  for (int y = 40; y < 90; ++y)
    for (int x = 50; x < 70; ++x) ink = ink || p.pixel(x, y) != clr::white;
  EXPECT_TRUE(ink);
}

TEST(QtCanvas, JpegAndPngFiles) {
  tqtpicture p(64, 48);
  p.canvas().setbrushcolour(clr::green);
  p.canvas().fillrect(0, 0, 64, 48);
  // scratch creates only its own folder, so savejpeg has to create "sub" itself.
  const std::string jpg = scratch("sub/one.jpg");
  ASSERT_TRUE(p.savejpeg(jpg, 90));
  QImage back(QString::fromStdString(jpg));
  ASSERT_FALSE(back.isNull());
  // JPEG is lossy, so only the size is compared; the exact colour is checked on the PNG.
  EXPECT_EQ(back.width(), 64);
  EXPECT_EQ(back.height(), 48);
  const std::string png = scratch("one.png");
  ASSERT_TRUE(p.savepng(png));
  EXPECT_EQ(QImage(QString::fromStdString(png)).pixelColor(3, 3), colorreftoqcolor(clr::green));
  EXPECT_FALSE(p.savejpeg(""));
  // Folders cannot be created under /proc, even by root, so this save fails for any user.
  EXPECT_FALSE(p.savejpeg("/proc/no/such/folder/x.jpg"));
}

TEST(QtCanvas, StretchDraw) {
  tqtpicture src(10, 10);
  src.canvas().setbrushcolour(clr::red);
  src.canvas().fillrect(0, 0, 10, 10);
  const std::string png = scratch("src.png");
  ASSERT_TRUE(src.savepng(png));
  tqtpicture p(50, 50);
  EXPECT_TRUE(p.canvas().stretchdraw({10, 10, 40, 40}, png));
  EXPECT_EQ(p.pixel(25, 25), clr::red);
  EXPECT_EQ(p.pixel(5, 5), clr::white);
  EXPECT_FALSE(p.canvas().stretchdraw({0, 0, 5, 5}, scratch("missing.png")));
}
