/*
 * Checks how tlayoutdefn turns one colon-separated layout line into an item and puts it on a
 * canvas. A drawing test decodes a line with layoutdecode, calls draw and compares what the canvas
 * recorded, as in "text 100 200 Other". Besides the canvas, an item reports through textdrawnlist,
 * errorloglist and discoverrect. The two lists keep growing until a test clears them, so an index
 * into them follows the order of the draws. An item draws once per decode, so a second draw needs
 * a new layoutdecode first.
 */
#include <gtest/gtest.h>

#include "base/qzrstrings.h"
#include "platform/canvas.h"
#include "printdesigner/layoutmanu.h"
#include "tests/printdesigner/printtest.h"

namespace {

// A recording canvas whose pictures can be drawn.
class DrawingCanvas : public trecordingcanvas {
 public:
  // The base still records the call, which Images compares. Its result is dropped and true
  // returned, so the item takes the picture as drawn and puts no replacement text after it.
  bool stretchdraw(const tcanvasrect& r, const std::string& file) override {
    (void)trecordingcanvas::stretchdraw(r, file);
    return true;
  }
};

// Holds one item on a page of 1000 by 2000 units. Positions in a layout line are percentages of
// the page, so 10:10 becomes x = 100 and y = 200; the unequal sides would show up a mix-up of
// width and height.
class LayoutItem : public PrintTest {
 protected:
  void SetUp() override {
    // The base goes first, so the recording printer and the private folders are in place before
    // the item is constructed.
    PrintTest::SetUp();
    lay = std::make_unique<tlayoutdefn>();
    lay->layoutdefaults.width = 1000;
    lay->layoutdefaults.height = 2000;
    tcanvasfont f;
    // At 10 points the recording canvas measures 6 units a character and 13 units a line; the
    // expected positions below rest on these two numbers.
    f.size = 10;
    c.setfont(f);
  }
  void TearDown() override {
    // The item goes before the base takes away the printer layer and the prompt.
    lay.reset();
    PrintTest::TearDown();
  }
  std::unique_ptr<tlayoutdefn> lay;
  DrawingCanvas c;
};

TEST_F(LayoutItem, LineBothWays) {
  // A backslash does not protect a colon: the preview ends after "12\" and the later fields move
  // up by one. Double quotes do protect it, as the next decode shows.
  lay->layoutdecode("2:Job <JOB>:12\\:30:10.5:20:30:40:Standard:3:1:0:1:255:0:1:1:90");
  EXPECT_EQ(lay->lttype, '2');
  EXPECT_EQ(lay->lyfield, "Job <JOB>");
  EXPECT_EQ(lay->lypreview, "12\\");
  lay->layoutdecode("2:Job <JOB>:\"12:30\":10.5:20:30:40:Standard:3:1:0:1:255:0:1:1:90");
  EXPECT_EQ(lay->lypreview, "12:30");
  EXPECT_DOUBLE_EQ(lay->lyx, 10.5);
  EXPECT_DOUBLE_EQ(lay->lyendy, 40);
  EXPECT_EQ(lay->lyfont, "Standard");
  EXPECT_EQ(lay->lysize, 3);
  EXPECT_TRUE(lay->lybold);
  EXPECT_FALSE(lay->lyitalic);
  EXPECT_TRUE(lay->lyunderline);
  EXPECT_EQ(lay->lycolour, 255);
  EXPECT_FALSE(lay->lyrepeatingfield);
  EXPECT_EQ(lay->lyjust, 1);
  EXPECT_TRUE(lay->lywordwrap);
  EXPECT_EQ(lay->lyangle, 90);
  // Encoding puts the quotes back around a value with a colon and writes the four coordinates with
  // two decimals, so 10.5 returns as 10.50.
  EXPECT_EQ(lay->layoutencode(),
            "2:Job <JOB>:\"12:30\":10.50:20.00:30.00:40.00:Standard:3:1:0:1:255:0:1:1:90");
  tlayoutdefn back;
  // Decoding the encoded line into a fresh item and encoding again must give the same text, or a
  // layout would change each time it is saved.
  back.layoutdecode(lay->layoutencode());
  EXPECT_EQ(back.layoutencode(), lay->layoutencode());
}

TEST_F(LayoutItem, ShortAndEmptyLines) {
  // Set by hand to show that layoutdecode clears the flag; a flag left over would keep the next
  // item from being drawn.
  lay->lydrawn = true;
  // Fields the line does not reach become zero or false instead of keeping the values of the line
  // before.
  lay->layoutdecode("1:x");
  EXPECT_EQ(lay->lttype, '1');
  EXPECT_EQ(lay->lysize, 0);
  EXPECT_FALSE(lay->lybold);
  EXPECT_FALSE(lay->lydrawn);
  // An empty line is accepted: the item has no type and draw leaves the canvas alone.
  lay->layoutdecode("");
  EXPECT_EQ(lay->decodelytype(), "");
  lay->draw(c);
  EXPECT_TRUE(c.calls.empty());
  // An empty first field is written as a blank.
  lay->clear();
  lay->lttype = '0';
  EXPECT_EQ(lay->layoutencode().substr(0, 8), "0:::0.00");
}

// calcfield is true when the tag is the entire field, partcalcfield when a tag is found within it,
// and iscalcfield when either is. "<SPH>" counts as both, while "<X>" and "<>" count as whole
// only. An opening bracket without its closing one is plain text.
TEST_F(LayoutItem, TagKinds) {
  struct Case {
    const char* field;
    bool whole, part;
  } cases[] = {{"<SPH>", true, true}, {"<X>", true, false}, {"Job <JOB> end", false, true},
               {"no tag", false, false}, {"<>", true, false}, {"a <b", false, false}};
  for (const Case& k : cases) {
    lay->lyfield = k.field;
    EXPECT_EQ(lay->calcfield(), k.whole) << k.field;
    EXPECT_EQ(lay->partcalcfield(), k.part) << k.field;
    EXPECT_EQ(lay->iscalcfield(), k.whole || k.part) << k.field;
  }
}

// The unturned box is 40 wide and 10 high and turns about its first corner, (10, 10). At 90
// degrees it rises from there: the top is 10 - 40 = -30 and the right side 10 + 10 = 20. The
// result always has left before right and top before bottom, also at 180 and 270.
TEST_F(LayoutItem, DiscoverRectangles) {
  struct Case {
    int angle;
    tcanvasrect want;
  } cases[] = {{0, {10, 10, 50, 20}}, {90, {10, -30, 20, 10}}, {270, {0, 10, 10, 50}},
               {180, {-30, 0, 10, 10}}};
  for (const Case& k : cases) {
    lay->setdiscoverrect(10, 10, 50, 20, k.angle);
    EXPECT_EQ(lay->discoverrect, k.want) << k.angle;
  }
  // In discover mode draw only works out the rectangle an item would cover. "Hello" is 5 x 6 = 30
  // wide and 13 high, so it ends at 130, 213; turned by 90 it reaches up from 200 to 170. A box
  // takes its far corner from the end fields instead.
  lay->discovermode = true;
  lay->layoutdecode("2:Hello::10:10:0:0::0:0:0:0:0:0:0:0:0");
  lay->draw(c);
  EXPECT_EQ(lay->discoverrect, (tcanvasrect{100, 200, 130, 213}));
  lay->layoutdecode("2:Hello::10:10:0:0::0:0:0:0:0:0:0:0:90");
  lay->draw(c);
  EXPECT_EQ(lay->discoverrect, (tcanvasrect{100, 170, 113, 200}));
  lay->layoutdecode("0:::10:10:20:20::0:0:0:0:0:0:0:0:0");
  lay->draw(c);
  EXPECT_EQ(lay->discoverrect, (tcanvasrect{100, 200, 200, 400}));
  EXPECT_TRUE(c.calls.empty());
}

// With a base of 10 points, codes 1 to 5 stand for sizes relative to it (12, 8, 14, 18 and 5), 0
// and -1 keep it, and 12 and -3 are taken as the size itself. A fontscale other than 0 multiplies
// the result: code 2 with scale 4 gives 8 x 4 = 32.
TEST_F(LayoutItem, SizeCodes) {
  struct Case {
    int code, fontscale;
    double size;
  } cases[] = {{0, 0, 10}, {1, 0, 12}, {2, 0, 8}, {3, 0, 14}, {4, 0, 18}, {5, 0, 5},
               {12, 0, 12}, {-1, 0, 10}, {-3, 0, -3}, {2, 4, 32}, {12, 4, 48}};
  for (const Case& k : cases) {
    // A canvas that keeps the font of the text drawn.
    struct FontCanvas : DrawingCanvas {
      double seen = 0;
      // The size has to be read during the call, because draw puts the font back before it
      // returns.
      void textout(int x, int y, const std::string& t) override { seen = font().size; }
    } fc;
    tcanvasfont f;
    f.size = 10;
    fc.setfont(f);
    // Set in each round, as layoutdecode leaves the defaults alone and a scale would otherwise
    // carry over to the next case.
    lay->layoutdefaults.fontscale = k.fontscale;
    lay->layoutdecode("2:Text::0:0:0:0::" + std::to_string(k.code) + ":0:0:0:0:0:0:0:0");
    lay->draw(fc);
    EXPECT_DOUBLE_EQ(fc.seen, k.size) << k.code;
    EXPECT_DOUBLE_EQ(fc.font().size, 10) << "the font size is put back";
  }
}

// A plain field prints itself unless a preview is given, which then replaces it. In a field with a
// tag the preview takes the place of the tag only, and a lone tag without a value prints an empty
// text. Right alignment moves the start back by the width: 100 - 5 x 6 = 70. An angle of 400 is
// ignored and the text drawn level.
TEST_F(LayoutItem, TextsDrawn) {
  struct Case {
    const char* line;
    const char* want;
  } cases[] = {
      {"2:Fixed text::10:10:0:0::0:0:0:0:0:0:0:0:0", "text 100 200 Fixed text"},
      {"2:Fixed text:Other:10:10:0:0::0:0:0:0:0:0:0:0:0", "text 100 200 Other"},
      {"2:Job <JOB> done:42:10:10:0:0::0:0:0:0:0:0:0:0:0", "text 100 200 Job 42 done"},
      {"2:<X>:7:10:10:0:0::0:0:0:0:0:0:0:0:0", "text 100 200 7"},
      {"2:<JOB>::10:10:0:0::0:0:0:0:0:0:0:0:0", "text 100 200 "},
      {"2:Right::10:10:0:0::0:0:0:0:0:0:1:0:0", "text 70 200 Right"},
      {"2:Turned::10:10:0:0::0:0:0:0:0:0:0:0:45", "textangle 100 200 45 Turned"},
      {"2:Unturned::10:10:0:0::0:0:0:0:0:0:0:0:400", "text 100 200 Unturned"},
      // Code 39 of "123" as 25 bars behind a quiet zone of 10 modules of 1 unit, as high as
      // a line of the 10-point font.
      {"2:123::10:10:0:0:SBF_Free 3of9:0:0:0:0:0:0:0:0:0", "bars 100 200 0 25 10 0 74 13"},
  };
  for (const Case& k : cases) {
    c.calls.clear();
    lay->layoutdecode(k.line);
    lay->draw(c);
    ASSERT_FALSE(c.calls.empty()) << k.line;
    EXPECT_EQ(c.calls.back(), k.want) << k.line;
    EXPECT_TRUE(lay->lydrawn);
  }
  // The list gains one entry per line drawn and is not emptied by layoutdecode, so the indexes are
  // those of the cases above.
  EXPECT_EQ(lay->textdrawnlist.Count(), 9);
  EXPECT_EQ(lay->textdrawnlist[2], "Job 42 done");
  EXPECT_EQ(lay->textdrawnlist[8], "*123*") << "the drawn-text log keeps the guards";
  // Drawn once between two decodes.
  c.calls.clear();
  // The last item is still marked as drawn, so this draw does nothing.
  lay->draw(c);
  EXPECT_TRUE(c.calls.empty());
}

// "Standard", "fixed" and "Barcode" are looked up in the layout defaults whatever their case.
// "SF_" is cut off in front of a font name, and other names are used as they are.
TEST_F(LayoutItem, Fonts) {
  lay->layoutdefaults.standardfont = "DejaVu Serif";
  lay->layoutdefaults.fixedfont = "DejaVu Sans Mono";
  lay->layoutdefaults.barcodefont = "Code 128";
  struct FontCanvas : DrawingCanvas {
    std::string name;
    void textout(int x, int y, const std::string& t) override {
      name = font().name;
      DrawingCanvas::textout(x, y, t);
    }
    // The "Barcode" case is drawn as bars and not through textout; without this override name
    // would still hold the font of the case before.
    void fillbars(int x, int y, double angle, const std::vector<tcanvasbar>& bars) override {
      name = font().name;
      DrawingCanvas::fillbars(x, y, angle, bars);
    }
  } fc;
  struct Case {
    const char* font;
    const char* name;
  } cases[] = {{"Standard", "DejaVu Serif"}, {"fixed", "DejaVu Sans Mono"},
               {"Barcode", "Code 128"}, {"SF_Liberation Sans", "Liberation Sans"},
               {"DejaVu Sans", "DejaVu Sans"}};
  for (const Case& k : cases) {
    lay->layoutdecode(std::string("2:AB::0:0:0:0:") + k.font + ":0:0:0:0:0:0:0:0:0");
    lay->draw(fc);
    EXPECT_EQ(fc.name, k.name) << k.font;
  }
  EXPECT_NE(lay->textdrawnlist[2], "AB") << "a Code 128 text gets its start and check characters";
}

TEST_F(LayoutItem, WordWrap) {
  // 6 pixels a character: x = 100, endx = 300 leaves room for 33 characters a line.
  lay->layoutdecode(
      "2:the quick brown fox jumps over the lazy dog and runs far away::10:10:30:0::0:0:0:0:0:0:0:1:0");
  // "the quick brown fox jumps over" has 30 characters, and " the" would make it 34, one more than
  // fits. The break replaces the blank, and the second line starts 13 units lower.
  lay->draw(c);
  ASSERT_EQ(c.calls.size(), 2u);
  EXPECT_EQ(c.calls[0], "text 100 200 the quick brown fox jumps over");
  EXPECT_EQ(c.calls[1], "text 100 213 the lazy dog and runs far away");
  // Thirty characters or fewer never wrap.
  c.calls.clear();
  // The box is only 10 units wide here, yet the text of exactly 30 characters stays on one line.
  lay->layoutdecode("2:abcdefghij abcdefghij abcdefgh::10:10:11:0::0:0:0:0:0:0:0:1:0");
  lay->draw(c);
  ASSERT_EQ(c.calls.size(), 1u);
}

// With the repeating field set, the preview is split at "|" and each piece gets a line of its own,
// 13 units below the one before. Right alignment is worked out piece by piece, so "Three" starts
// at 100 - 30 = 70.
TEST_F(LayoutItem, RepeatingLines) {
  lay->layoutdecode("2:<ADDR>:One|Two|Three:10:10:0:0::0:0:0:0:0:1:0:0:0");
  lay->draw(c);
  ASSERT_EQ(c.calls.size(), 3u);
  EXPECT_EQ(c.calls[0], "text 100 200 One");
  EXPECT_EQ(c.calls[1], "text 100 213 Two");
  EXPECT_EQ(c.calls[2], "text 100 226 Three");
  c.calls.clear();
  lay->layoutdecode("2:<ADDR>:One|Three:10:10:0:0::0:0:0:0:0:1:1:0:0");
  lay->draw(c);
  EXPECT_EQ(c.calls[1], "text 70 213 Three");
  // Empty pieces keep their lines: an address with a blank line is not pulled together.
  c.calls.clear();
  lay->layoutdecode("2:<ADDR>:A||C|:10:10:0:0::0:0:0:0:0:1:0:0:0");
  lay->draw(c);
  ASSERT_EQ(c.calls.size(), 2u);
  EXPECT_EQ(c.calls[0], "text 100 200 A");
  EXPECT_EQ(c.calls[1], "text 100 226 C");
  c.calls.clear();
  // The empty first piece draws nothing but uses up its line, so "Two" lands at 213; its x is 100
  // - 3 x 6 = 82.
  lay->layoutdecode("2:<ADDR>:|Two:10:10:0:0::0:0:0:0:0:1:1:0:0");
  lay->draw(c);
  ASSERT_EQ(c.calls.size(), 1u);
  EXPECT_EQ(c.calls[0], "text 82 213 Two");
}

// The symbology follows from the font name, whether it comes from the defaults or from the line
// after "SBF_". The numbers after "bars" are x, y, angle, bar count and the extent of the bars
// relative to x and y. For Code 39, "*12345*" is 7 characters of 5 bars, which makes 35, lying
// between 10 and 10 + 90 = 100. Right alignment counts the quiet zones too: 500 - 110 = 390.
TEST_F(LayoutItem, Barcodes) {
  // 10-point font: a line is 13 units high, so a module is 1 unit. Code 39 of "12345" is 90
  // modules, Code 128 of it in set B 90 too (start, five characters, check, stop); each has a
  // quiet zone of 10 modules on either side.
  lay->layoutdefaults.barcodefont = "IDAutomation C39";
  lay->layoutdefaults.standardfont = "DejaVu Serif";
  struct Case {
    const char* line;
    const char* drawn;   // the last drawing call
    const char* logged;  // the message list's line, or empty
  } cases[] = {
      {"2:<JOB>:12345:10:10:0:0:Barcode:0:0:0:0:0:0:0:0:0", "bars 100 200 0 35 10 0 100 13", ""},
      {"2:<JOB>:12345:10:10:0:0:SBF_Code 128:0:0:0:0:0:0:0:0:0", "bars 100 200 0 25 10 0 100 13",
       ""},
      // A box of its own: 220 units wide for 110 modules, 40 high.
      {"2:<JOB>:12345:10:10:32:12:Barcode:0:0:0:0:0:0:0:0:0", "bars 100 200 0 35 20 0 200 40",
       ""},
      // Right-aligned: the symbol ends at the position.
      {"2:<JOB>:12345:50:10:0:0:Barcode:0:0:0:0:0:0:1:0:0", "bars 390 200 0 35 10 0 100 13", ""},
      {"2:<JOB>:12345:10:10:0:0:Barcode:0:0:0:0:0:0:0:0:90", "bars 100 200 90 35 10 0 100 13", ""},
      {"2:<JOB>:12345:10:10:0:0:Barcode:4:0:0:0:0:0:0:0:0", "bars 100 200 0 35 20 0 200 24", ""},
      // What the symbology cannot take is printed as text in the page's font and logged.
      {"2:<JOB>:ab@1:10:10:0:0:Barcode:0:0:0:0:0:0:0:0:0", "text 100 200 ab@1",
       "Barcode Code 39 cannot take \"ab@1\": invalid character \"a\"; printed as text"},
      {"2:<JOB>:A~B:10:10:0:0:SBF_Code 128:0:0:0:0:0:0:0:0:0", "text 100 200 A~B",
       "Barcode Code 128 cannot take \"A~B\": invalid character \"~\"; printed as text"},
      {"2:<JOB>:caf\u00e9:10:10:0:0:SBF_Code 128:0:0:0:0:0:0:0:0:0",
       "text 100 200 caf\u00e9",
       "Barcode Code 128 cannot take \"caf\u00e9\": invalid character code 195; printed as text"},
  };
  struct FontCanvas : DrawingCanvas {
    std::string name;
    void textout(int x, int y, const std::string& t) override {
      name = font().name;
      DrawingCanvas::textout(x, y, t);
    }
  };
  for (const Case& k : cases) {
    // A new canvas per case lets the test ask for exactly one call and leaves no font name from an
    // earlier case.
    FontCanvas fc;
    tcanvasfont f;
    f.size = 10;
    fc.setfont(f);
    // Only the message list is emptied; textdrawnlist keeps growing, so its indexes after the loop
    // are those of the cases.
    lay->errorloglist.Clear();
    lay->layoutdecode(k.line);
    lay->draw(fc);
    ASSERT_EQ(fc.calls.size(), 1u) << k.line;
    EXPECT_EQ(fc.calls[0], k.drawn) << k.line;
    if (*k.logged) {
      ASSERT_EQ(lay->errorloglist.Count(), 1) << k.line;
      // The message names the first character refused. One outside ASCII is given as its byte
      // value: the accented letter starts with byte 195 in UTF-8.
      EXPECT_EQ(lay->errorloglist[0], k.logged);
      EXPECT_EQ(fc.name, "DejaVu Serif");
    } else {
      EXPECT_TRUE(lay->errorloglist.Empty()) << lay->errorloglist.Text();
    }
    EXPECT_EQ(fc.font().name, "DejaVu Sans") << "the font is put back";
  }
  EXPECT_EQ(lay->textdrawnlist[0], "*12345*");
  EXPECT_EQ(lay->textdrawnlist[1], code128text("12345"));
  EXPECT_EQ(lay->textdrawnlist[6], "*ab@1*");
  EXPECT_EQ(lay->textdrawnlist[7], "") << "as the Code 128 text of a value it cannot take";

  // An empty value draws and logs nothing; discover mode gives the symbol's box.
  c.calls.clear();
  lay->errorloglist.Clear();
  lay->layoutdecode("2:<JOB>::10:10:0:0:Barcode:0:0:0:0:0:0:0:0:0");
  lay->draw(c);
  EXPECT_TRUE(c.calls.empty());
  EXPECT_TRUE(lay->errorloglist.Empty());
  lay->discovermode = true;
  lay->layoutdecode("2:<JOB>:12345:10:10:0:0:Barcode:0:0:0:0:0:0:0:0:0");
  lay->draw(c);
  EXPECT_TRUE(c.calls.empty());
  // The box includes both quiet zones: 100 + 10 + 90 + 10 = 210, one line of 13 high.
  EXPECT_EQ(lay->discoverrect, (tcanvasrect{100, 200, 210, 213}));
}

// A box is drawn as one closed polyline, so its first corner appears again as the fifth point. A
// line runs straight from the start to the end position.
TEST_F(LayoutItem, BoxesAndLines) {
  lay->layoutdecode("0:::10:10:20:20::6:0:0:0:255:0:0:0:0");
  lay->draw(c);
  EXPECT_EQ(c.calls.back(), "polyline 100,200 200,200 200,400 100,400 100,200");
  lay->layoutdecode("1:::10:10:20:20::0:0:0:0:0:0:0:0:0");
  lay->draw(c);
  EXPECT_EQ(c.calls.back(), "line 100 200 200 400");
  EXPECT_EQ(c.penwidth(), 1) << "the pen is put back";
}

// A bare file name is looked for in layout_files under the data folder, and an absolute path is
// used as it stands. errorloglist is not cleared in between, so each draw adds one line and the
// indexes count the draws.
TEST_F(LayoutItem, Images) {
  // A 3 x 2 PNG header is all the size reader needs; the canvas draws nothing.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x03\0\0\0\x02\x08\x02\0\0\0", 29);
  tmp.write("files/layout_files/logo.png", png);
  tmp.write("files/layout_files/bad.jpg", "not a picture");
  const std::string abs = tmp.write("pic.png", png);
  lay->layoutdecode("3:logo.png:LOGO:10:10:20:20::0:0:0:0:0:0:0:0:0");
  lay->draw(c);
  // The logged numbers are the target rectangle followed by the size read from the file, 3 by 2.
  EXPECT_EQ(lay->errorloglist.Strings(0),
            "Image loaded logo.png   100   200   200   400     3     2");
  EXPECT_EQ(c.calls.back(), "image 100 200 200 400 " + tmp.path() + "files/layout_files/logo.png");
  lay->layoutdecode("3:" + abs + ":X:10:10:20:20::0:0:0:0:0:0:0:0:0");
  lay->draw(c);
  EXPECT_EQ(c.calls.back(), "image 100 200 200 400 " + abs);
  // When no picture can be shown, the preview is printed in its place; for a damaged file the
  // reason is added to it.
  lay->layoutdecode("3:missing.png:No logo:10:10:20:20::0:0:0:0:0:0:0:0:0");
  lay->draw(c);
  EXPECT_EQ(lay->errorloglist.Strings(2), "image file not found missing.png");
  EXPECT_EQ(c.calls.back(), "text 100 200 No logo");
  lay->layoutdecode("3:bad.jpg:Bad:10:10:20:20::0:0:0:0:0:0:0:0:0");
  lay->draw(c);
  EXPECT_EQ(lay->errorloglist.Strings(3),
            "Error Unsupported or damaged picture file loading image bad.jpg");
  EXPECT_EQ(c.calls.back(), "text 100 200 Bad Unsupported or damaged picture file");
  lay->discardimage = true;
  lay->layoutdecode("3:logo.png:LOGO:10:10:20:20::0:0:0:0:0:0:0:0:0");
  lay->draw(c);
  EXPECT_EQ(lay->errorloglist.Strings(4), "Discard image logo.png");
}

// In CSV mode the canvas stays untouched and only texts reach textdrawnlist, with the tag already
// replaced; a box adds no entry.
TEST_F(LayoutItem, CsvMode) {
  lay->csvmode = true;
  lay->layoutdecode("2:Name <NM>:Ann:10:10:0:0::0:0:0:0:0:0:0:0:0");
  lay->draw(c);
  lay->layoutdecode("0:::10:10:20:20::0:0:0:0:0:0:0:0:0");
  lay->draw(c);
  EXPECT_TRUE(c.calls.empty());
  ASSERT_EQ(lay->textdrawnlist.Count(), 1);
  EXPECT_EQ(lay->textdrawnlist[0], "Name Ann");
}

TEST_F(LayoutItem, ShapeItem) {
  // A round trace of 36 points, 20 mm radius, given as radii text.
  std::string radii;
  // Radii are hundredths of a millimetre, so 2000 is 20 mm, or 200 device units at the scale set
  // below. The 36 values are 10 degrees apart.
  for (int i = 0; i < 36; ++i) radii += (i ? ";" : "") + std::to_string(2000);
  lay->layoutdefaults.shapeskale = 10;  // device units per mm
  lay->layoutdefaults.dbl = 1800;
  lay->layoutdefaults.sd.rcrossx = 3200;
  lay->layoutdefaults.sd.lcrossx = 3200;
  lay->layoutdecode("2:<SHAPE>:" + radii + ":10:10:0:0::0:0:0:1:0:0:0:0:0");
  // One trace is enough for both eyes, as the left shape is the right one mirrored. The preview is
  // read as data here and never logged as drawn text.
  lay->draw(c);
  int polylines = 0, lines = 0;
  for (const std::string& s : c.calls) {
    polylines += s.rfind("polyline", 0) == 0;
    lines += s.rfind("line ", 0) == 0;
  }
  EXPECT_EQ(polylines, 2) << "right shape and mirrored left shape";
  EXPECT_GE(lines, 5) << "crosses, centring marks and the centre line";
  EXPECT_TRUE(lay->textdrawnlist.Empty());
}

}  // namespace
