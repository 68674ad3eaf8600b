// The RxPO job written from an order, compared byte for byte with hand-written files.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <pugixml.hpp>

#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "supplier/QZRDVI.h"
#include "tests/supplier/dvifixtures.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

namespace fs = std::filesystem;

namespace {

// A round shape of 50 mm, one point a degree.
void roundshape(tradiilist& t) {
  t.clear();
  // Radii are in hundredths of a millimetre, so 2500 is a radius of 25.00 mm.
  for (int angle = 0; angle < 360; ++angle) t.addradiilist(angle, 2500);
}

// The same shape as OMA trace records.
std::string roundoma(const std::string& job) {
  std::string s = "REQ=FIL\r\nJOB=" + job + "\r\nTRCFMT=1;360;E;R;F\r\n";
  // 36 lines of 10 radii give the 360 points announced in TRCFMT; change one and the other must
  // follow. Only the right eye is traced.
  for (int line = 0; line < 36; ++line) {
    s += "R=";
    for (int i = 0; i < 10; ++i) s += i ? ";2500" : "2500";
    s += "\r\n";
  }
  return s;
}

// Each test fills q.inp, calls exported and compares the bytes or reads the XML. The fixture
// supplies a fixed clock, a code table and an exchange folder of its own, so the output depends on
// nothing but the order.
class DviJob : public ::testing::Test {
 protected:
  void SetUp() override {
    // Byte comparison needs a fixed time, and the clock is set before the object under test is
    // made.
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2026, 3, 7, 10, 0, 0)));
    folder.putcodes("jobs.csv");
    std::string error;
    dvi = newdviobj(folder.codes(), folder.exchange(), "SITE", error);
    ASSERT_NE(dvi, nullptr) << error;
  }
  // Ends the fixed clock before the other members are destroyed; as clock_ is declared ahead of
  // them, it would otherwise go last.
  void TearDown() override { clock_.reset(); }
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock

  // Exports the order and gives the file's bytes.
  std::string exported(bool doright, bool doleft, bool redo) {
    // The returned path, the last log line and the file are checked together, because the path
    // alone does not prove a write: it also comes back when saving fails.
    name = dvi->makeDVIPrefRXfile(q, doright, doleft, redo);
    EXPECT_EQ(name, folder.exchange() + "/" + q.inp.jobnum + "_tezu.xml");
    EXPECT_EQ(lastlog(), "Saved:" + name + " TRUE");
    return readbytes(name);
  }
  std::string lastlog() const {
    // Needs at least one log line, as an empty list would ask for index -1. Whatever stands before
    // "Saved:" is cut off so that tests can compare the rest exactly.
    const std::string& line = q.QZRLoglist->Strings(q.QZRLoglist->Count() - 1);
    const auto p = line.find("Saved:");
    return p == std::string::npos ? line : line.substr(p);
  }

  dvitestfolder folder;
  std::unique_ptr<tQZRDVIObj> dvi;
  tQZRDatadefn q;
  std::string name;
};

TEST_F(DviJob, UncutRightEyeOnly) {
  tInputdefn& i = q.inp;
  i.jobnum = "12345";
  i.jobreference = "SMITH";
  i.cusno = "C100";
  i.ordertypecode = "0";
  i.shapesource = "0";
  i.rsph = "-2.00";
  i.rlenscode = "XSV150";
  i.rlensform = 1;
  i.rphysicaldia = "65";
  // The left eye is asked for but has no sphere: nothing is written for it.
  EXPECT_EQ(exported(true, true, false), readbytes(dvifixture("uncut.xml")));
  EXPECT_EQ(dvi->OTint, 0);
  EXPECT_EQ(q.omafile->omastr, "");  // without a shape the records are left alone
}

TEST_F(DviJob, UncutCribFromTheTable) {
  tInputdefn& i = q.inp;
  i.jobnum = "2001";
  // The non-ASCII letter makes the byte comparison cover the file's text encoding as well.
  i.jobreference = "Zoë+";
  i.cusno = "C7";
  i.ordertypecode = "0";
  i.shapesource = "0";
  i.rsph = "+1.00";
  i.radd = "1.50";
  i.rlensform = 5;
  i.rlenscode = "FDG1";
  i.rphysicaldia = "70";
  i.lsph = "-0.50";
  i.lcyl = "-0.75";
  i.laxis = "90";
  i.ladd = "2.00";
  i.llensform = 2;
  i.llenscode = "FBF2";
  i.lphysicaldia = "65";
  EXPECT_EQ(exported(true, true, false), readbytes(dvifixture("uncut-crib.xml")));
}

TEST_F(DviJob, GlazedWithShape) {
  tInputdefn& i = q.inp;
  i.jobnum = "777";
  i.jobreference = "GREEN";
  i.cusno = "C1";
  i.ordertypecode = "1";
  i.shapesource = "2";
  i.framea = "52";
  i.framedbl = "18";
  i.frameb = "40";
  i.framename = "Site Vista 52";
  i.frametype = "Metal";
  i.frametypecode = 1;
  // Only one outline is given; the export has to produce the second eye from it.
  roundshape(*q.inpshapelist);
  i.rsph = "-1.25";
  i.rcyl = "-0.50";
  i.raxis = "180";
  i.rlenscode = "LENS1";
  i.rlensform = 1;
  i.rpd = "32.5";
  i.rht = "22.34";
  i.rhtdircode = 3;
  i.rbase = "6.25";
  i.rcent = "4.2";
  i.redge = "1.8";
  i.rhprism = "1.1";
  i.rhprismdir = "IN";
  i.rvprism = "0.62";
  i.rvprismdir = "UP";
  i.rtintcode = "TINT1";
  i.rtintdescrip = "Grey 50%";
  i.rcoatcode = "ARC";
  i.ruvcode = "UV4";
  i.lsph = "+0.75";
  i.ladd = "2.00";
  i.llensform = 2;
  i.llenscode = "BIF1";
  i.lpd = "64";
  i.lnearpd = "60";
  i.lht = "20.6";
  i.lhtdircode = 3;
  i.lhprism = "0.5";
  // The not-wanted code counts as a choice made, not as an empty field, and must not come out as a
  // coating or tint.
  i.lcoatcode = q.genNotWantedCode;
  i.ltintcode = q.genNotWantedCode;
  EXPECT_EQ(exported(true, true, false), readbytes(dvifixture("glazed-shape.xml")));
  // The right eye has a real tint and the left the not-wanted code; the uncut order above, without
  // any tint, gives 0.
  EXPECT_EQ(dvi->OTint, 1);
  // The order's records are now a simple set made from the shape and its mirror.
  const std::string& oma = q.omafile->omastr;
  // rfind with position 0 matches only at the start, so this asks whether the text begins with
  // these records. DO=B stands for both eyes.
  EXPECT_EQ(oma.rfind("REQ=FIL\r\nJOB=777\r\nDO=B\r\n", 0), 0u) << oma;
  EXPECT_NE(oma.find(";R;"), std::string::npos);
  EXPECT_NE(oma.find(";L;"), std::string::npos);
  EXPECT_NE(oma.find("DBL=18"), std::string::npos);
}

TEST_F(DviJob, GlazedFromOmaRecordsInTenths) {
  q.Usersessiondata->UserLabreference = "LAB9";
  q.Usersessiondata->LabPDintenths = true;
  tInputdefn& i = q.inp;
  i.jobnum = "555";
  i.jobreference = "BROWN+";
  i.cusno = "C5";
  i.ordertypecode = "41";
  i.shapesource = "2";
  i.framea = "50";
  i.framedbl = "20";
  i.frameb = "40";
  i.framename = "Whatever";
  i.libframecode = "LIB77";
  i.frametype = "Plastic";
  i.frametypecode = 0;
  // Here the shape comes as trace records while inpshapelist stays unfilled, the opposite of the
  // test above. The job number in the records agrees with the order's.
  q.omafile->omastr = roundoma("555");
  i.rsph = "0.00";
  i.rlensform = 2;
  i.rlenscode = "FBI1";
  i.rpd = "31";
  i.ropticaldia = "70";
  i.rphysicaldia = "65";
  i.rht = "22.34";
  i.rhtdircode = 3;
  i.lsph = "-3.00";
  i.lcyl = "+0.25";
  i.laxis = "5";
  i.llensform = 2;
  i.ladd = "1.00";
  i.llenscode = "FBI2";
  i.lopticaldia = "65";
  i.lphysicaldia = "65";
  i.ldefinset = 0;
  i.lht = "18.04";
  i.lhtdircode = 3;
  // The one export in these tests that is marked as a redo.
  EXPECT_EQ(exported(true, true, true), readbytes(dvifixture("glazed-oma.xml")));
  // The records keep their job and trace, as ASCII records.
  q.omafile->omastrtolist();
  EXPECT_EQ(q.omafile->findvalue("JOB"), "555");
  EXPECT_EQ(q.omafile->findvalue("TRCFMT"), "1;360;E;R;F");
}

TEST_F(DviJob, ExportReplacesTheEarlierFile) {
  q.inp.jobnum = "42";
  q.inp.rsph = "-1.00";
  (void)exported(true, false, false);
  // The job number stays 42, so both exports use the same file name; the changed reference tells
  // which of the two is on disk.
  q.inp.jobreference = "AGAIN";
  EXPECT_NE(exported(true, false, false).find("<Name>AGAIN</Name>"), std::string::npos);
  // Only the document is left in the folder: no temporary file.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder.exchange())) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(DviJob, ExchangeFolderMissing) {
  std::string error;
  // A missing exchange folder does not stop the object from being made; it shows up when a job is
  // saved.
  const auto other = newdviobj(folder.codes(), folder.root() + "/gone", "", error);
  ASSERT_NE(other, nullptr) << error;
  q.inp.jobnum = "12345";
  q.inp.rsph = "-1.00";
  // A failed save still returns the full path, and the log line ending in FALSE is what tells it
  // apart. A refused job number, tested further down, returns an empty name instead.
  EXPECT_EQ(other->makeDVIPrefRXfile(q, true, false, false), folder.root() + "/gone/12345_tezu.xml");
  EXPECT_EQ(lastlog(), "Saved:" + folder.root() + "/gone/12345_tezu.xml FALSE");
}

// The service lines by lens codes and order type.
struct servicecase {
  const char* rcode;
  const char* lcode;
  const char* ordertype;
  const char* services;  // the Service texts joined with " "
};

// DviJob already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class DviServices : public DviJob, public ::testing::WithParamInterface<servicecase> {};

TEST_P(DviServices, Lines) {
  const servicecase& c = GetParam();
  q.inp.jobnum = "9";
  q.inp.ordertypecode = c.ordertype;
  q.inp.rsph = "-1.00";
  q.inp.lsph = "-1.00";
  q.inp.rlenscode = c.rcode;
  q.inp.llenscode = c.lcode;
  q.inp.rphysicaldia = "70";
  q.inp.lphysicaldia = "65";
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(exported(true, true, false).c_str()));
  std::string services;
  for (pugi::xml_node s : doc.child("RxPO").child("Job").children("Service"))
    services += (services.empty() ? "" : " ") + std::string(s.text().get());
  EXPECT_EQ(services, c.services);
}

// The right and left lens codes must agree for a service: F on the right with F or nothing on the
// left gives FIN, X or nothing on both gives SF, and X1 with F2 gives neither. With order type 0
// the rows without FIN also get CR70, where 70 is the larger of the diameters 70 and 65. The rows
// of types 21 and 41 have no CR line.
INSTANTIATE_TEST_SUITE_P(Table, DviServices,
                         ::testing::Values(servicecase{"", "", "0", "SF CR70"},
                                           servicecase{"X1", "", "0", "SF CR70"},
                                           servicecase{"X1", "F2", "0", "CR70"},
                                           servicecase{"F1", "", "0", "FIN"},
                                           servicecase{"F1", "F2", "0", "FIN"},
                                           servicecase{"F1", "F2", "1", "FIN"},
                                           servicecase{"L1", "F2", "0", "CR70"},
                                           servicecase{"L1", "L2", "21", ""},
                                           servicecase{"X1", "X2", "41", "SF"}));

TEST_F(DviJob, BifocalInsetStored) {
  q.inp.jobnum = "10";
  q.inp.shapesource = "1";
  q.inp.rsph = "+1.00";
  q.inp.radd = "2.00";
  q.inp.rlensform = 2;
  // The stored inset is in hundredths, so 180 is expected as 1.80.
  q.inp.rdefinset = 180;
  q.inp.ropticaldia = "60";
  q.inp.rphysicaldia = "65";  // a smaller optical diameter gives no inset
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(exported(true, false, false).c_str()));
  // pugixml returns empty nodes for missing elements, so a lost element fails the comparisons
  // below instead of crashing.
  const pugi::xml_node near = doc.child("RxPO").child("Job").child("Rx").child("NearPD");
  EXPECT_STREQ(near.text().get(), "1.80");
  EXPECT_STREQ(near.attribute("Form").value(), "I");
}

class DviJobNumber : public DviJob, public ::testing::WithParamInterface<const char*> {};

TEST_P(DviJobNumber, RefusedAndNothingWritten) {
  q.inp.jobnum = GetParam();
  q.inp.rsph = "-1.00";
  // Records and shape are filled in because an accepted glazed job would rewrite omastr. Finding
  // the text unchanged at the end shows that the number is refused before the order is touched.
  q.omafile->omastr = roundoma("1");
  roundshape(*q.inpshapelist);
  q.inp.shapesource = "2";
  EXPECT_EQ(dvi->makeDVIPrefRXfile(q, true, false, false), "");
  const std::string log = lastlog();
  // The 6 is the length of " FALSE" with its blank. The next check makes sure that a line break
  // inside the job number does not split the log entry.
  EXPECT_EQ(log.substr(log.size() - 6), " FALSE");
  EXPECT_EQ(log.find_first_of("\r\n"), std::string::npos);
  // Nothing new anywhere under the test folder, and the order is untouched.
  EXPECT_TRUE(fs::is_empty(folder.exchange()));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(folder.root())) ++entries;
  EXPECT_EQ(entries, 4);  // codes/, exchange/, DVI.CSV, DVIhash.txt
  EXPECT_EQ(q.omafile->omastr, roundoma("1"));
}

// The job number becomes part of the file name, so nothing but ASCII digits passes: no empty text,
// sign, blank, letter, separator or digits of another script.
INSTANTIATE_TEST_SUITE_P(Hostile, DviJobNumber,
                         ::testing::Values("", "../12345", "..", "12/34", "/tmp/x", "12a", " 12",
                                           "12 ", "1\r\n2", "١٢", "+12", "-12"));

}  // namespace
