// The calculation's pictures as JPEG files: Qt's JPEG plugin writes them, libjpeg reads them
// back.
#include <gtest/gtest.h>

#include <QImageWriter>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "calc/orderlenses.h"
#include "catalogue/dataobj.h"
#include "catalogue/detaillines.h"
#include "catalogue/hashedlist.h"
#include "order/qzrdatadefn.h"
#include "platform/gui/qtcanvas.h"
#include "tests/calc/calctesthelpers.h"
#include "traces/radiilist.h"

namespace {

// Draws calculation pictures through Qt, then decodes the saved JPEG files with libjpeg to check
// their size and colours. The fixture installs the picture factory, fills a one-lens catalogue and
// an order, and takes the factory away again afterwards. A test sets its picture requests on an
// eye's results before calling run(), which calculates the order and writes the files. The decoder
// turns each file into RGB bytes, and the pixel counts use tolerances because JPEG does not keep
// exact colours.
struct decodedjpeg {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // Pixels whose colour lies within tol of (r, g, b).
  int count(int r, int g, int b, int tol) const {
    int n = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
      if (std::abs(rgb[i] - r) <= tol && std::abs(rgb[i + 1] - g) <= tol && std::abs(rgb[i + 2] - b) <= tol) ++n;
    return n;
  }
  // Pixels where one channel (0 red, 1 green, 2 blue) stands 40 above both others: thin
  // coloured lines keep their hue through JPEG's colour subsampling, not their exact colour.
  int dominant(int channel) const {
    int n = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
      // The modulo wraps round the three channels: for channel 2 the others are 0 and 1. White has
      // equal channels and the pale shape fill (213, 239, 255) has blue only 16 above green, so
      // neither is counted.
      const int c = rgb[i + channel], a = rgb[i + (channel + 1) % 3], b = rgb[i + (channel + 2) % 3];
      if (c > a + 40 && c > b + 40) ++n;
    }
    return n;
  }
};

// mgr must stay the first member: jpegfail casts the address of mgr back to the whole struct to
// reach jump.
struct jpegerror {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg's error_exit must not return, and its default ends the process; the jump hands control
// back to decodejpegfile instead.
void jpegfail(j_common_ptr info) { std::longjmp(reinterpret_cast<jpegerror*>(info->err)->jump, 1); }

// Decodes a JPEG file with libjpeg into RGB; false when it is not a readable JPEG.
bool decodejpegfile(const std::string& name, decodedjpeg& out) {
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct info;
  jpegerror err;
  info.err = jpeg_std_error(&err.mgr);
  // Set after jpeg_std_error, which fills in every handler and would overwrite this one.
  err.mgr.error_exit = jpegfail;
  // Zero on the first pass; after a libjpeg error execution resumes here with 1. It must be armed
  // before the decoding calls below, and out may already be partly filled when false is returned.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  // Reading the header picks a default output colour space, so the choice of RGB goes after it and
  // before decompression starts.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  // The cast comes first so that the product is worked out in size_t rather than int; 300 x 240
  // needs 216000 bytes.
  out.rgb.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
  // jpeg_read_scanlines advances output_scanline, which both moves the row pointer and ends the
  // loop.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(f);
  return true;
}

class CalcPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    installqtpictures();
    resetcalcunitvalues();
    lensdelimiter = ',';
    tdataobj& d = *q.dataobj;
    d.CurrentLensDatafilename = "hand-written";
    d.TechnicalExists = false;
    d.Lensdatalist.Add("Code,Material,Colour,Style,Design,Description,AR,Hard,Tint,UV,Index,Form,O/M");
    d.Lensdatalist.Add("SV15,CR39,Clear,Single Vision,,SV 1.5,1,1,1,1,1500,1,O,0,Acme,,,,,");
    // "1" is the position of the SV15 row in Lensdatalist, counting the heading as 0.
    d.LensHashedlist.Add("SV15", "1");
    d.rangedatalist.Add("Code,Dia");
    Tcalcsi maker;
    // The 54 mm circle cuts the corners: they lie about 32 mm from the centre, the circle reaches
    // 27 mm.
    maker.makeboxshape(50, 40, 54);
    shape.copyradii(maker.Radiilist);
    tInputdefn& i = q.inp;
    i.shapesource = "2";
    i.framedbl = "18";
    i.rlenscode = i.llenscode = "SV15";
    i.rsph = i.lsph = "-4.00";
    i.rpd = i.lpd = "31.00";
    results.init();
    results.MSUShow = true;
    results.MSUShowEdges = true;
  }
  // The factory is global, so it is removed to keep it from later tests.
  void TearDown() override { setpicturefactory(nullptr); }
  void run() {
    StringList ranges;
    tordercalcdriver::calculateorderlenses(q.inp, shape, ranges, q, results, false);
  }
  scratchfolder dir{"pictures"};
  tQZRDatadefn q;
  tcalcresults results;
  tradiilist shape;
};

}  // namespace

TEST(QtJpeg, PluginLoads) {
  const auto formats = QImageWriter::supportedImageFormats();
  EXPECT_TRUE(formats.contains("jpeg"));
  EXPECT_TRUE(formats.contains("jpg"));
}

TEST_F(CalcPictures, WrittenAndDecodedAtTheAskedSize) {
  const std::string msu = dir.file("RMSU1.jpeg"), xsect = dir.file("RXSECT1.jpeg"), lmsu = dir.file("LMSU1.jpeg");
  results.righteye.setmsuimage(300, 240, msu);
  results.righteye.setxsectimage(400, 100, xsect);
  results.lefteye.setmsuimage(200, 200, lmsu);
  run();
  ASSERT_EQ(results.righteye.errorstr, "");
  // A name that is still set after the run marks a picture that was written; a failed one is
  // emptied.
  EXPECT_EQ(results.righteye.msuimagefilename, msu);
  EXPECT_EQ(results.righteye.xsectimagefilename, xsect);
  decodedjpeg m, x, l;
  ASSERT_TRUE(decodejpegfile(msu, m));
  EXPECT_EQ(m.width, 300);
  EXPECT_EQ(m.height, 240);
  EXPECT_GT(m.dominant(0), 20);               // the MSU circle
  // The tolerance of 12 accepts red from 201 to 225, so the white background at 255 does not
  // count.
  EXPECT_GT(m.count(213, 239, 255, 12), 500);  // the shape fill
  ASSERT_TRUE(decodejpegfile(xsect, x));
  EXPECT_EQ(x.width, 400);
  EXPECT_EQ(x.height, 100);
  EXPECT_GT(x.count(192, 192, 192, 12), 200);  // the silver section
  ASSERT_TRUE(decodejpegfile(lmsu, l));
  EXPECT_EQ(l.width, 200);
  EXPECT_EQ(l.height, 200);
}

// A path below a plain file cannot be created, so that one picture fails. Only its name is
// cleared: the other picture and both eyes' centre results must still arrive.
TEST_F(CalcPictures, AFolderThatIsAFileLosesTheName) {
  const std::string blocker = dir.file("plain");
  writetext(blocker, "not a folder");
  const std::string xsect = dir.file("RXSECT2.jpeg");
  results.righteye.setmsuimage(300, 240, blocker + "/RMSU2.jpeg");
  results.righteye.setxsectimage(400, 100, xsect);
  run();
  EXPECT_EQ(results.righteye.msuimagefilename, "");
  EXPECT_EQ(results.righteye.xsectimagefilename, xsect);
  EXPECT_FALSE(results.righteye.centstr.empty());
  EXPECT_FALSE(results.lefteye.centstr.empty());
  decodedjpeg x;
  EXPECT_TRUE(decodejpegfile(xsect, x));
  EXPECT_EQ(readtext(blocker), "not a folder");
}

TEST_F(CalcPictures, DrawingsRenderedOffscreen) {
  Tcalcsi c;
  c.makeboxshape(50, 40, 0);
  auto& r = c.rxrec;
  // The per-degree arrays are filled from 1 to 360, with 360 standing for angle 0. Lengths are in
  // hundredths of a millimetre, so 6000 is 60 mm.
  for (int a = 1; a <= 360; ++a) {
    r.shaperadius[static_cast<std::size_t>(a)] = c.findshaperadius(a);
    r.edgesub[static_cast<std::size_t>(a)] = 300;
    r.blankknifedia[static_cast<std::size_t>(a)] = 6000;
  }
  r.front = 400;
  r.thickedge = 500;
  r.centsub = 200;
  r.thickedgeangle = 180;
  r.Asphpercent = 100;
  r.shapea = 5000;
  r.shapeb = 4000;
  r.shapedbl = 1800;
  r.msu = 7000;
  r.Ellw = 6000;
  r.Ellh = 5000;
  c.DrawMSUSettings.ConventionalEdge = false;
  c.DrawMSUSettings.DrawOval = c.DrawMSUSettings.DrawKnife = true;
  auto msu = makepicture(320, 320);
  c.drawmsu(msu->canvas(), 320, 320, 0);
  ASSERT_TRUE(msu->savejpeg(dir.file("msu.jpeg")));
  auto xs = makepicture(600, 150);
  c.drawxsection(xs->canvas(), 600, 150);
  ASSERT_TRUE(xs->savejpeg(dir.file("xsect.jpeg")));
  decodedjpeg m, x;
  ASSERT_TRUE(decodejpegfile(dir.file("msu.jpeg"), m));
  EXPECT_EQ(m.width, 320);
  EXPECT_EQ(m.height, 320);
  EXPECT_GT(m.dominant(1), 20);  // the oval
  EXPECT_GT(m.dominant(0), 20);  // the MSU circle
  ASSERT_TRUE(decodejpegfile(dir.file("xsect.jpeg"), x));
  EXPECT_EQ(x.width, 600);
  EXPECT_EQ(x.height, 150);
  EXPECT_GT(x.count(192, 192, 192, 12), 200);
  decodedjpeg none;
  EXPECT_FALSE(decodejpegfile(dir.file("missing.jpeg"), none));
}
