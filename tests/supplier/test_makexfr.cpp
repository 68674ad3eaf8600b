// The XFR order builder: the record it fills and the file it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "catalogue/dataobj.h"
#include "catalogue/hashedlist.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/stringlist.h"
#include "platform/textcodec.h"
#include "platform/scopedprovider.h"
#include "supplier/makexfr.h"
#include "supplier/qzrxfr.h"
#include "tests/support/tempdir.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

namespace {

using testsupport::TempDir;

// Shared start for the tests: O is the job given to the builder, and fill() runs the record step
// alone, without a file. gtest makes a new fixture for each test, so nothing carries over between
// tests, but inside one test a value set on O stays until it is set again. Several checks after a
// loop rely on what the last case left behind.
class MakeXfr : public ::testing::Test {
 protected:
  // Fills a right eye only. The left eye stays blank, so a test that needs it has to enter it,
  // sphere included. Powers, PD and diameter are text here and become whole numbers in the record,
  // for example "-1.00" becomes -100 in hundredths.
  void SetUp() override {
    // The clock is fixed before anything is built, so results do not depend on the time of the
    // run.
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2026, 3, 4, 10, 20, 30)));
    u().Labname = "Test Lab";
    auto& i = O.inp;
    i.cusno = "C042";
    i.jobreference = "JR1";
    i.ordertypecode = "0";
    i.rlenscode = "SV15";
    i.rlensdescrip = "SV 1.5";
    i.rsph = "-1.00";
    i.rcyl = "-0.50";
    i.raxis = "90";
    i.rpd = "31.5";
    i.rphysicaldia = "65.4";
    i.rlensform = 1;
    i.rrefindex = 1500;
    i.rlensmat = 'P';
  }
  // Ends the provider's scope here instead of leaving it to the destruction of the fixture's
  // members.
  void TearDown() override { clock_.reset(); }
  // Held in an optional because the provider is made in SetUp, not together with the fixture.
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  usersessiondefn& u() { return *O.Usersessiondata; }
  // Starts from a new record on each call, so a value seen in the result was put there by this
  // call. O is handed over itself, not a copy, and the builder may change it: a left eye without
  // sphere is cleared in O as well. The step text is dropped because these tests do not look at
  // it.
  edidefn fill(const std::string& ordno = "123") {
    edidefn rec;
    std::string step;
    fillxfrrecord(ordno, O, "", rec, step);
    return rec;
  }
  tQZRDatadefn O;
};

TEST_F(MakeXfr, Header) {
  struct Case {
    const char* ordno;
    const char* group;
    const char* ordertype;
    const char* ordexpect;
    const char* refexpect;
    char type;
  };
  // A seven-digit number loses its first digit, 1234567 giving 234567, while A234567 with its
  // letter stays whole. In the third row the group adds a colon and the order number to the
  // reference. In the fourth it puts S000 in front and adds a semicolon and the number filled to
  // six digits, 123 giving 000123. Order types 0 and 11 give 'U'; 1, 21 and 41 give 'G'.
  const Case cases[] = {
      {"1234567", "", "0", "234567", "JR1", 'U'},
      {"A234567", "", "11", "A234567", "JR1", 'U'},
      {"123", "seiko_d28", "1", "123", "JR1:123", 'G'},
      {"123", "SightCare", "21", "123", "S000JR1;000123", 'G'},
      {"123", "", "41", "123", "JR1", 'G'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ordno + std::string(" ") + c.group);
    u().Usergroup = c.group;
    O.inp.ordertypecode = c.ordertype;
    const edidefn r = fill(c.ordno);
    EXPECT_EQ(r.ordno, c.ordexpect);
    EXPECT_EQ(r.refer, c.refexpect);
    EXPECT_EQ(r.ordtype, c.type);
    EXPECT_EQ(r.cusno, "C042");
    EXPECT_EQ(r.Sourcecodestr, "QZR");
  }
  // A lab reference of the user takes the place of the job's customer number C042.
  u().UserLabreference = "LABREF";
  EXPECT_EQ(fill().cusno, "LABREF");
}

TEST_F(MakeXfr, HeightsByLensForm) {
  struct Case {
    int form, dir;
    const char* nearpd;
    int vdec, seght, segins, inputht;
  };
  // The height 2.00 becomes 200 and lands in one of two fields. Form 1 uses ordvdec, negative
  // below HCL; forms 2, 4 and 5 use seght, positive below. InputHt repeats the signed value,
  // except that form 5 has the sign of single vision: seght 200 but InputHt -200. A near PD of
  // 29.5 on a bifocal goes to segins as 2950.
  const Case cases[] = {
      {1, 2, "", -200, 0, 0, -200},   // single vision below HCL
      {1, 0, "", 200, 0, 0, 200},     // on HCL
      {4, 2, "", 0, 200, 0, 200},     // varifocal below HCL
      {4, 1, "", 0, -200, 0, -200},   // varifocal above HCL
      {2, 2, "", 0, 200, 200, 200},   // bifocal without near PD
      {2, 2, "29.5", 0, 200, 2950, 200},
      {5, 2, "", 0, 200, 0, -200},    // degressive counts as "other" for the input height
  };
  for (const auto& c : cases) {
    // Form and direction as one number, so 42 in a failure message means form 4, direction 2.
    SCOPED_TRACE(c.form * 10 + c.dir);
    O.inp.rlensform = c.form;
    O.inp.rhtdircode = c.dir;
    O.inp.rht = "2.00";
    O.inp.rnearpd = c.nearpd;
    const edidefn r = fill();
    EXPECT_EQ(r.rightedi.ordvdec, c.vdec);
    EXPECT_EQ(r.rightedi.seght, c.seght);
    EXPECT_EQ(r.rightedi.segins, c.segins);
    EXPECT_EQ(r.rightedi.InputHt, c.inputht);
    // The direction is kept as a digit character, so 2 is stored as '2' and not as the number 2.
    EXPECT_EQ(r.rightedi.seghtdir, '0' + c.dir);
  }
}

TEST_F(MakeXfr, AsdaCommentFromTheJobData) {
  struct Case {
    const char* folder;
    const char* privatedata;
    const char* comment;
  };
  // Two conditions must hold together: the folder name and an RTL entry in the job's private data.
  // The entries are divided by bars and RTL may stand at any place among them. Its value is copied
  // as text, so 9 stays 9 and does not become 9.00. If either condition fails, the comment is
  // empty.
  const Case cases[] = {
      {"/data/asda_files/", "RTL=12.50|OTHER=1", "asd:RPRC=12.50|PTNT=JR1"},
      {"/data/ASDA_files/", "OTHER=1|RTL=9", "asd:RPRC=9|PTNT=JR1"},  // any case of the folder
      {"/data/asda_files/", "OTHER=1", ""},
      {"/data/files/", "RTL=12.50", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + c.privatedata);
    O.dataobj->filesfolder = c.folder;
    O.inp.privatedatastr = c.privatedata;
    EXPECT_EQ(fill().Comment, c.comment);
  }
  // The comment reaches the file.
  TempDir dir;
  // The file is really written here, so the job gets a folder that exists, under the name that
  // switches the comment on.
  O.dataobj->filesfolder = dir.mkdir("asda_files");
  O.inp.privatedatastr = "RTL=12.50";
  std::string name = dir / "order.xfr", error;
  ASSERT_TRUE(makexfr("1", name, O, "", error, "12")) << error;
  EXPECT_NE(TempDir::read(name).find("asd:RPRC=12.50|PTNT=JR1"), std::string::npos) << TempDir::read(name);
}

// Lengths and powers are stored in hundredths, 1.50 giving 150, but the diameter in whole
// millimetres, 65.4 giving 65, and the axis in degrees. A prism direction is cut to its first
// letter, IN to 'I' and DOWN to 'D'.
TEST_F(MakeXfr, EyeValues) {
  O.inp.rhprism = "1.50";
  O.inp.rhprismdir = "IN";
  O.inp.rvprism = "0.50";
  O.inp.rvprismdir = "DOWN";
  O.inp.rpd.clear();
  O.inp.rnearpd = "30.0";
  const edidefn r = fill();
  EXPECT_EQ(r.rightedi.lenscode, "SV15");
  EXPECT_EQ(r.rightedi.lensdescrip, "SV 1.5");
  EXPECT_EQ(r.rightedi.LongerDesc, "SV 1.5");
  EXPECT_EQ(r.rightedi.orddia, 65);
  EXPECT_EQ(r.rightedi.sph, -100);
  EXPECT_EQ(r.rightedi.cyl, -50);
  EXPECT_EQ(r.rightedi.axis, 90);
  EXPECT_EQ(r.rightedi.prism1, 150);
  EXPECT_EQ(r.rightedi.psmdir1, 'I');
  EXPECT_EQ(r.rightedi.psmdir2, 'D');
  EXPECT_EQ(r.rightedi.distpd, 3000);  // the near PD without a distance PD
  EXPECT_EQ(r.rightedi.LensForm, 'S');
  EXPECT_EQ(r.rightedi.RefIndex, 1500);
  EXPECT_EQ(r.rightedi.centresmode, 'E');
}

TEST_F(MakeXfr, DescriptionAndDiameterByLab) {
  // With this format the lens code goes in front of the description, filled to six columns. SV15PX
  // takes all six, so the description follows at once; SV15P has five characters and gets one
  // space. Format 1 leaves the description alone.
  u().LabEDIFileFormat = 6;
  O.inp.rlenscode = "SV15PX";
  EXPECT_EQ(fill().rightedi.lensdescrip, "SV15PXSV 1.5");
  O.inp.rlenscode = "SV15P";
  EXPECT_EQ(fill().rightedi.lensdescrip, "SV15P SV 1.5");
  u().LabEDIFileFormat = 1;
  EXPECT_EQ(fill().rightedi.lensdescrip, "SV 1.5");
  // Reduced diameters: the catalogue diameter when every entered lens is a stock lens.
  O.inp.rcatdia = 60;
  u().LabAllowReduceddia = true;
  // The lab's permission is not enough: this description does not name a stock lens, so the
  // entered 65.4 still counts.
  EXPECT_EQ(fill().rightedi.orddia, 65);
  O.inp.rlensdescrip = "stock SV";
  EXPECT_EQ(fill().rightedi.orddia, 60);
}

// A left eye with a code and a cylinder but no sphere is not sent. The builder clears the code in
// the job too, so a caller that reads O afterwards no longer finds the left lens. The right eye is
// untouched.
TEST_F(MakeXfr, LeftWithoutSphereDropped) {
  O.inp.llenscode = "SV15";
  O.inp.lcyl = "-1.00";
  const edidefn r = fill();
  EXPECT_TRUE(r.leftedi.lenscode.empty());
  EXPECT_TRUE(O.inp.llenscode.empty());
  EXPECT_EQ(r.rightedi.lenscode, "SV15");
}

TEST_F(MakeXfr, IntegratedCoating) {
  struct Case {
    const char* lens;
    const char* coat;
    const char* expect;
    bool coatextra;
  };
  // A lens code of three characters is completed from the coating: ABC with QRSY takes the fourth
  // character and gives ABCY. Without a coating the place is filled with 0, and "None" counts as
  // no coating, so its own fourth letter is not used. ABCD is already full, so the code stays and
  // HC travels as an extra.
  const Case cases[] = {
      {"ABC", "ABCX", "ABCX", false},
      {"ABC", "None", "ABC0", false},
      {"ABC", "", "ABC0", false},
      {"ABC", "QRSY", "ABCY", false},
      {"ABCD", "HC", "ABCD", true},
  };
  u().LabIntegratedcoating = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    O.inp.rlenscode = c.lens;
    O.inp.rcoatcode = c.coat;
    const edidefn r = fill();
    EXPECT_EQ(r.rightedi.lenscode, c.expect);
    // Type 'C' in the first slot means the coating was sent separately. If it also appeared after
    // being built into the lens code, it would be sent twice.
    EXPECT_EQ(r.rightedi.extras[0].chgtype == 'C', c.coatextra);
  }
}

// Coating, tint, UV and polish fill the slots in that order, index 0 to 3 when all are present.
// The user's own tint description replaces the catalogue's, and the polish code and text come from
// the message data, not from the job.
TEST_F(MakeXfr, ExtrasSlots) {
  O.messdata.inpmess.Polishcodemess = "PO";
  O.messdata.inpmess.Polishdescripmess = "Polish";
  auto& i = O.inp;
  i.rcoatcode = "HC";
  i.rcoatdescrip = "Hard coat";
  i.rtintcode = "BR";
  i.rtintdescrip = "Brown";
  i.rusertintdescrip = "My brown";
  i.ruvcode = "UV";
  i.ruvdescrip = "UV 400";
  i.polish = "1";
  edidefn r = fill();
  EXPECT_TRUE(r.polishededges);
  EXPECT_EQ(r.rightedi.extras[0].extra, "HC");
  EXPECT_EQ(r.rightedi.extras[0].chgtype, 'C');
  EXPECT_EQ(r.rightedi.extras[1].descrip, "My brown");
  EXPECT_EQ(r.rightedi.extras[2].extra, "UV");
  EXPECT_EQ(r.rightedi.extras[3].extra, "PO");
  EXPECT_EQ(r.rightedi.extras[3].chgtype, 'G');
  // The two gaps behave differently. With a coating present, the missing tint leaves index 1
  // blank, but the missing UV gives up its slot and polish moves from index 3 to 2.
  i.rtintcode = i.ruvcode = "None";
  r = fill();
  EXPECT_EQ(r.rightedi.extras[1].extra, "");
  EXPECT_EQ(r.rightedi.extras[2].extra, "PO");
  // No coating, the tint in slot 2 when the lab says so.
  i.polish = "0";
  // The slots in the remark above count from one, the array from zero, so slot 2 is extras[1].
  i.rcoatcode = "None";
  i.rtintcode = "BR";
  u().LabTintinXFRExtra2 = true;
  r = fill();
  EXPECT_EQ(r.rightedi.extras[0].extra, "");
  EXPECT_EQ(r.rightedi.extras[1].extra, "BR");
  // Without the lab's setting the tint moves up into the first slot, which the missing coating
  // left free.
  u().LabTintinXFRExtra2 = false;
  EXPECT_EQ(fill().rightedi.extras[0].extra, "BR");
}

// The estimated centre is used for a plus lens when the lab user has the automatic setting on, and
// a marker in the special instructions tells that it was calculated. Sphere -1.00 with cylinder
// -0.50 gives -1.00 and -1.50, both minus, so nothing is set.
TEST_F(MakeXfr, CalcCent) {
  u().AutoCalcCentSubs = true;
  O.inp.r_estcentre = "3.2";
  O.inp.specins = "Take care";
  EXPECT_EQ(fill().rightedi.centsubs, 0);  // minus power in both meridians
  // Now the meridians are +1.00 and +0.50, so the estimate 3.2 is taken as 320.
  O.inp.rsph = "+1.00";
  edidefn r = fill();
  EXPECT_EQ(r.rightedi.centsubs, 320);
  EXPECT_EQ(r.specins, "Take care CalcCent");
  // A marker that is already there is not added a second time.
  O.inp.specins = "CalcCent";
  EXPECT_EQ(fill().specins, "CalcCent");
  // An entered centre thickness wins over the estimate: 2.5 gives 250, not 320.
  O.inp.rcent = "2.5";
  EXPECT_EQ(fill().rightedi.centsubs, 250);
}

TEST_F(MakeXfr, FrameByShapeSource) {
  struct Case {
    const char* source;
    const char* ordertype;
    const char* frametype;
    const char* frame;
    const char* descrip;
    const char* frmtype;
    int eye, dbl, depth;
    char shf;
  };
  // Without box sizes, source 0 falls back to 50, 20 and 20 on the edged orders. The uncut order
  // in the third row gets neither frame nor sizes but keeps its type. Own frames are coded OWN
  // plus the type, with MT for an empty type. Sources 1 and 2 round the box, 40.6 giving 41.
  // Source 3 takes code, eye 54 and bridge 17 from the library, and its depth is 40.
  const Case cases[] = {
      {"0", "1", "", "OWNMT", "SENT", "MT", 50, 20, 20, 'F'},
      {"0", "41", "Rimless", "OWNRL", "SENT", "RL", 50, 20, 20, 'U'},
      {"0", "0", "Metal", "", "", "MT", 0, 0, 0, 'U'},
      {"2", "1", "Plastic", "OWNPL", "TRACED FRAME", "PL", 52, 18, 41, 'F'},
      {"1", "11", "Supra", "OWNNS", "OWNNS Standard7", "NS", 52, 18, 41, 'U'},
      {"3", "21", "Metal", "FR1", "Lib frame", "MT", 54, 17, 40, 'S'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + "/" + c.ordertype);
    auto& i = O.inp;
    i.shapesource = c.source;
    i.ordertypecode = c.ordertype;
    i.frametype = c.frametype;
    i.sendinframe = "SENT";
    i.Shapeselected = 7;
    i.libframecode = "FR1";
    // The box is left blank on source 0, because otherwise the fallback sizes would not show.
    const bool sized = std::string(c.source) != "0";
    i.libframedescrip = sized ? "Lib frame" : "";  // no library frame on source 0
    i.libframeeye = "54";
    i.libframedbl = "17";
    i.framea = sized ? "52.4" : "";
    i.framedbl = sized ? "18.2" : "";
    i.frameb = sized ? "40.6" : "";
    const edidefn r = fill();
    EXPECT_EQ(r.frame, c.frame);
    EXPECT_EQ(r.framedescrip, c.descrip);
    EXPECT_EQ(r.frmtype, c.frmtype);
    EXPECT_EQ(r.eyesize, c.eye);
    EXPECT_EQ(r.dbl, c.dbl);
    EXPECT_EQ(r.depth, c.depth);
    EXPECT_EQ(r.shf, c.shf);
  }
  // Source 0 with a library frame: its code and description, the sizes from the box.
  O.inp.shapesource = "0";
  // The library code FR1 and the other box values are still those of the last case; only what
  // differs is set here.
  O.inp.ordertypecode = "1";
  O.inp.libframedescrip = "Lib frame";
  O.inp.framea = "52.6";
  const edidefn r = fill();
  EXPECT_EQ(r.frame, "FR1");
  EXPECT_EQ(r.framedescrip, "Lib frame");
  EXPECT_EQ(r.eyesize, 53);
}

TEST_F(MakeXfr, SeikoStock) {
  u().Labname = "Seiko Vision";
  O.inp.rlensdescrip = "SV Stock 1.5";
  O.inp.rcatdia = 70;
  // A shape is put in first so that the check below can see it removed: for a stock lens at this
  // lab the builder empties the shape list in the job itself. The diameter is then the catalogue's
  // 70 instead of the entered 65.
  O.inpshapelist->addradiilist(0, 2500);
  O.inp.ordertypecode = "1";
  EXPECT_EQ(fill().rightedi.orddia, 70);
  EXPECT_EQ(O.inpshapelist->readcount(), 0);
}

TEST_F(MakeXfr, EdgedOrderSendsOmaWithoutFirstLtype) {
  O.inp.ordertypecode = "1";
  // Two LTYPE lines show that just the first one is taken out and the second survives. The other
  // lines keep their order and line ends.
  O.omafile->omastr = "JOB=1\r\nLTYPE=SV\r\nLTYPE=PR\r\nDBL=18\r\n";
  EXPECT_EQ(fill().remoteedgestr, "JOB=1\r\nLTYPE=PR\r\nDBL=18\r\n");
  // The OMA text is still in the job, but an uncut order does not send it.
  O.inp.ordertypecode = "0";
  EXPECT_EQ(fill().remoteedgestr, "");
}

TEST_F(MakeXfr, WritesFile) {
  TempDir dir;
  // The error starts with old text, so the check after the call proves that success clears it.
  std::string name = dir / "order.xfr", error = "old";
  ASSERT_TRUE(makexfr("1234567", name, O, "", error, "12"));
  EXPECT_EQ(error, "");
  thashedlist v;
  // Reading the file back by field name checks values without tying the test to columns.
  // Hundredths are printed as decimals again, so -100 comes back as -1.00.
  xfrtovalues(name, &v);
  EXPECT_EQ(v.Values("ORDNO"), "234567");
  EXPECT_EQ(v.Values("CUSNO"), "C042");
  EXPECT_EQ(v.Values("ORDTYPE"), "U");
  EXPECT_EQ(v.Values("RLENSCODE"), "SV15");
  EXPECT_EQ(v.Values("RSPH"), "-1.00");
  EXPECT_EQ(v.Values("RDIA"), "65");
  EXPECT_NE(TempDir::read(name).find("QZR"), std::string::npos);
}

TEST_F(MakeXfr, CombinationDescriptionOnBothRecords) {
  TempDir dir;
  // The combination is looked up as lens code, plus sign and coating code, so SV15 with HC finds
  // the row with code C100.
  const std::string combi = dir.write("combi.csv",
                                      "Code,Combination,Description\r\n"
                                      "C100,SV15+HC,Single vision hard coat\r\n");
  O.inp.rcoatcode = "HC";
  O.inp.rcoatdescrip = "Hard coat";
  std::string name = dir / "order.xfr", error;
  ASSERT_TRUE(makexfr("1", name, O, combi, error, "12")) << error;
  StringList lines;
  lines.SetText(TempDir::read(name));
  std::string q, r;
  for (const std::string& line : lines) {
    // The order number takes the first six columns, so index 6 holds the record letter. The length
    // is tested first because shorter lines have no such place.
    if (line.size() > 7 && line[6] == 'Q') q = line;
    if (line.size() > 7 && line[6] == 'R') r = line;
  }
  // Order number, "Q", the description in 30 columns, material P, form S, index 1500 in four
  // columns, input height 0 in six.
  EXPECT_EQ(q, "1     QSingle vision hard coat       PS1500     0");
  // The lens record: the combination's code and the description cut to its 20 columns; the
  // coating is part of the code, so no extra.
  ASSERT_GE(r.size(), 72u);
  // Five columns of code, C100 and one space, then twenty of description, which cut the text after
  // the "c" of "coat".
  EXPECT_EQ(r.substr(10, 25), "C100 Single vision hard c");
  // The columns of the extras, 37 to 71, must be blank; the length check above guarantees that all
  // 72 are there.
  EXPECT_EQ(r.substr(37, 35), std::string(35, ' '));
}

// The other tests look at the record; this one checks that the same rules still show in the file,
// with both eyes filled and differing in form, height, coating and centre.
TEST_F(MakeXfr, WrittenFileCarriesTheBuild) {
  TempDir dir;
  u().AutoCalcCentSubs = true;
  O.messdata.inpmess.Polishcodemess = "PO";
  O.messdata.inpmess.Polishdescripmess = "Polish";
  auto& i = O.inp;
  i.ordertypecode = "1";
  i.shapesource = "0";
  i.sendinframe = "SENT";
  i.rsph = "+2.00";
  i.r_estcentre = "4.1";
  i.rhtdircode = 2;
  i.rht = "3.00";
  i.rcoatcode = "HC";
  i.rcoatdescrip = "Hard coat";
  i.polish = "1";
  i.llenscode = "BF15";
  i.llensdescrip = "Bifocal";
  // Without this sphere the whole left eye would be dropped and its fields below would come back
  // empty.
  i.lsph = "+1.00";
  i.lphysicaldia = "70";
  i.llensform = 2;
  i.lhtdircode = 2;
  i.lht = "2.50";
  i.lnearpd = "29.5";
  i.lpd = "31.5";
  i.lrefindex = 1500;
  i.llensmat = 'P';
  std::string name = dir / "order.xfr", error;
  ASSERT_TRUE(makexfr("1", name, O, "", error, "12")) << error;
  thashedlist v;
  xfrtovalues(name, &v);
  struct Field {
    const char* name;
    const char* value;
  };
  // The right eye is single vision, so its height 3.00 below goes to RVDEC as -3.00 and RSEGTOP
  // stays 0.00. The left is a bifocal, so 2.50 goes to LSEGTOP and the near PD to LSEGINS. RCENT
  // is the estimate 4.1; the left eye has no estimate and no coating, so LCENT and LTREATCODE1 are
  // blank. The frame sizes are the fallback ones.
  const Field fields[] = {
      {"FRAMENAME", "OWNMT"}, {"FRAMEDESC", "SENT"}, {"FRAMETYPE", "MT"}, {"FRAMESUP", "F"},
      {"EYE", "50"},          {"DBL", "20"},         {"DEPTH", "20"},     {"ORDTYPE", "G"},
      {"RVDEC", "-3.00"},     {"RSEGTOP", "0.00"},   {"RINPHT", "-3.00"}, {"LSEGTOP", "2.50"},
      {"LSEGINS", "29.50"},   {"LVDEC", "0.00"},     {"RCENT", "4.10"},   {"LCENT", ""},
      {"RTREATCODE1", "HC"},  {"LTREATCODE1", ""},
  };
  for (const auto& f : fields) EXPECT_EQ(v.Values(f.name), f.value) << f.name;
  // Position 0 means the text begins with the marker, since no instructions were entered before
  // it.
  EXPECT_EQ(v.Values("SPECINS").rfind("CalcCent", 0), 0u) << v.Values("SPECINS");
  // The source code in the header and the polish extra on each eye's lens line.
  StringList lines;
  lines.SetText(TempDir::read(name));
  ASSERT_GE(lines.Count(), 6);
  EXPECT_NE(lines[0].find("QZR"), std::string::npos) << lines[0];
  for (const std::string& line : lines) {
    if (line.size() > 7 && (line[6] == 'R' || line[6] == 'L')) {
      // Trailing blanks of the line are cut first, so the last three characters are the final
      // extra. The left eye has no coating and must still carry the polish.
      EXPECT_EQ(platform::trimmed(line).substr(platform::trimmed(line).size() - 3), "2PO") << line;
    }
  }
}

TEST_F(MakeXfr, Failures) {
  TempDir dir;
  std::string name = dir / "order.xfr", error;
  O.inp.rrefindex = 16000;  // five digits in the four columns of the Q record
  EXPECT_FALSE(makexfr("1", name, O, "", error, "12"));
  // The step code stands at both ends of the message, before the reason and after it.
  EXPECT_EQ(error.rfind("xfr error X10: ", 0), 0u) << error;
  EXPECT_NE(error.find("refractive index"), std::string::npos) << error;
  EXPECT_EQ(error.substr(error.size() - 4), " X10") << error;
  EXPECT_FALSE(std::filesystem::exists(name));
  // Long special instructions are no failure: written cut, the rest reported.
  O.inp.rrefindex = 1500;
  // One character over the limit of 60, so exactly one x is reported as not sent.
  O.inp.specins = std::string(61, 'x');
  StringList warnings;
  EXPECT_TRUE(makexfr("1", name, O, "", error, "12", &warnings)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(warnings.Lines(), std::vector<std::string>{"Order 1 (JR1): special instructions cut to 60 characters, "
                                                       "not sent: x|"});
  // No customer: the writer makes nothing.
  std::filesystem::remove(name);
  // The instructions are emptied so that the missing customer is the sole fault left.
  O.inp.specins.clear();
  O.inp.cusno.clear();
  EXPECT_FALSE(makexfr("1", name, O, "", error, "12"));
  EXPECT_EQ(error, "xfr file not created " + name + " Q");
}

}  // namespace
