/*
 * Checks how colours are packed into one integer and the two ways makepicture gets its picture:
 * from the installed factory, or, once that is cleared, as a recorder that keeps drawing calls as
 * text.
 */
#include "platform/canvas.h"

#include <gtest/gtest.h>

TEST(Canvas, ColourParts) {
  EXPECT_EQ(colourred(0x00332211), 0x11);
  EXPECT_EQ(colourgreen(0x00332211), 0x22);
  EXPECT_EQ(colourblue(0x00332211), 0x33);
  // Red is the lowest byte and blue the third, so the hex digits read in reverse order of the
  // arguments.
  EXPECT_EQ(rgbcolour(0x11, 0x22, 0x33), 0x00332211);
  EXPECT_EQ(rgbcolour(255, 0, 0), clr::red);
}

TEST(Canvas, RecordingPictureWithoutFactory) {
  setpicturefactory(nullptr);
  auto p = makepicture(0, 20);
  ASSERT_TRUE(p);
  // A width of 0 is raised to 1, while the height of 20 passes through.
  EXPECT_EQ(p->width(), 1);
  EXPECT_EQ(p->height(), 20);
  auto& c = p->canvas();
  c.moveto(1, 2);
  c.lineto(3, 4);
  c.rectangle(0, 0, 10, 10);
  c.polygon({{1, 1}, {2, 2}});
  c.textout(5, 6, "hello");
  auto* rec = dynamic_cast<trecordingpicture*>(p.get());
  ASSERT_TRUE(rec);
  // The line entry starts at 1 2 because moveto set that position; lineto was given just its end
  // point.
  const std::vector<std::string> want{"moveto 1 2", "line 1 2 3 4", "rectangle 0 0 10 10",
                                      "polygon 1,1 2,2", "text 5 6 hello"};
  EXPECT_EQ(rec->recorder().calls, want);
  EXPECT_EQ(c.textwidth("abc"), 18);
  EXPECT_FALSE(p->savejpeg("/tmp/never.jpg"));
}

TEST(Canvas, FactoryIsUsed) {
  int made = 0;
  setpicturefactory([&](int w, int h) {
    ++made;
    // Doubling the width marks the factory's own result: 5 asked for, 10 received.
    return std::make_unique<trecordingpicture>(w * 2, h);
  });
  auto p = makepicture(5, 5);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(p->width(), 10);
  // The lambda holds a reference to the local made, so it must be out of the shared factory before
  // this function returns.
  setpicturefactory(nullptr);
}
