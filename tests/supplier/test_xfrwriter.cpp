// The XFR writer against files written by hand from the column tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/dataobj.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/system.h"
#include "supplier/qzrxfr.h"
#include "tests/support/tempdir.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

namespace {

using testsupport::TempDir;

std::string readbytes(const std::string& path) { return TempDir::read(path); }

std::string datafile(const std::string& name) {
  return TempDir::read(std::string(DRENMOR_SOURCE_DIR) + "/tests/supplier/data/" + name);
}

// A circle of 25.00 mm at 360 points.
void circle(tradiilist& t) {
  t.clear();
  for (int i = 0; i < 360; ++i) t.addradiilist(i, 2500);
  t.findabed();
}

class XfrWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setfixedlocaltime(platform::encodedatetime(2026, 3, 4, 10, 20, 30));
    saved_ = xfrsleeper();
    xfrsleeper() = [](int ms) {
      platform::setfixedlocaltime(platform::now() + ms / platform::MSecsPerDay);
    };
    u().Labname = "Test Lab";
    u().Labtele = "0999";
    u().UserName = "Optika Nord";
    u().UserAddress1 = "1 Main St";
    u().UserAddress2 = "Townsville";
    u().UserAddress3 = "County";
    u().UserAddress4 = "AB1 2CD";
    u().UserTelephone = "0123 456";
  }
  void TearDown() override {
    xfrsleeper() = saved_;
    platform::resetclock();
  }
  usersessiondefn& u() { return *O.Usersessiondata; }

  // The order of the golden file "full.xfr": every record.
  void fullorder(edidefn& r) {
    r.cusno = "C0042";
    r.ordno = "a1234";
    r.refer = "REF-0123456789-ABCDEFGHIJ-XYZ";
    r.specins = "FRAGILE";
    r.Comment = "Call before\r\nR fake";
    r.ordtype = 'G';
    r.Sourcecodestr = "qzr";
    r.frame = "FR100";
    r.framedescrip = "Titan Frame";
    r.frame_case = "CS1";
    r.eyesize = 5200;
    r.dbl = 18;
    r.depth = 38;
    r.shf = 'S';
    r.coldesc = "Black";
    r.frmtype = "MT";
    r.polishededges = true;
    r.remoteedgestr = "REQ=FIL\r\nJOB=1\r\n";
    r.additionallist = std::make_unique<StringList>();
    r.additionallist->Add("EXTRA1");
    r.additionallist->Add("EXTRA2");
    edirxdefn& R = r.rightedi;
    R.lenscode = "-PROG";
    R.lensdescrip = "Lentille \u00c9CO \u2192";
    R.orddia = 70;
    R.sph = -125;
    R.cyl = -50;
    R.axis = 90;
    R.prism1 = 100;
    R.psmdir1 = 'I';
    R.add = 200;
    R.distpd = 3200;
    R.seght = 2000;
    R.segins = 250;
    R.ordvdec = -100;
    R.seghtdir = '3';
    R.centresmode = 'N';
    R.edgesubs = 200;
    R.MaterialCode = 'O';
    R.LensForm = 'V';
    R.RefIndex = 1600;
    R.InputHt = 2200;
    R.LongerDesc = "Progressive 1.6";
    R.extras[0] = {"HMC", 'C', "Hard multi coat"};
    R.extras[1] = {"POL", 'G', "Polish"};
    edirxdefn& L = r.leftedi;
    L.lenscode = "VX123";
    L.lensdescrip = "Single vision";
    L.orddia = 65;
    L.sph = 250;
    L.prism2 = 150;
    L.psmdir2 = 'U';
    L.add = 200;
    L.distpd = 3150;
    L.seghtdir = '0';
    L.edgesubs = 180;
    L.MaterialCode = 'M';
    L.LensForm = 'S';
    L.RefIndex = 1500;
    L.InputHt = 2150;
    L.LongerDesc = "Single 1.5";
    L.extras[1] = {"GRY", 'T', "Grey 85%"};
    O.inp.freeformanswerstr = "BVD=12";
    O.inp.Markingstr = "MK1";
    O.inp.Authorisation = "AB12";
    O.inp.ordertypecode = "11";
    O.inp.bevelcode = "V";
    O.inp.shapesource = "2";
    O.omafile->omastr = "REQ=FIL\r\n";
    circle(*O.inpshapelist);
  }

  std::string write(edidefn& r, const std::string& name = "order.xfr") {
    std::string step;
    std::string filename = dir / name;
    writexfrfile(r, O, "1.23", step, filename);
    return filename;
  }

  TempDir dir;
  tQZRDatadefn O;
  std::function<void(int)> saved_;
};

TEST_F(XfrWriter, FullOrderByteForByte) {
  edidefn r;
  fullorder(r);
  const std::string name = write(r);
  EXPECT_EQ(name, dir / "order.xfr");
  const std::string golden = datafile("full.xfr");
  EXPECT_EQ(readbytes(name), golden);
  EXPECT_EQ(readbytes(dir / "order.savedxfr"), golden);
  // The record is empty afterwards.
  EXPECT_EQ(r.cusno, "");
  EXPECT_EQ(r.specins, "");
  EXPECT_EQ(r.rightedi.lenscode, "");
  EXPECT_EQ(r.additionallist, nullptr);
  EXPECT_EQ(r.eyesize, 0);
}
}  // namespace
