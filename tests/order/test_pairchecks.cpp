/*
 * Tests the checks made on an order before it is accepted: whether the right and left lenses
 * belong together, whether the freeform answers are complete and in range, and whether the job
 * reference can be used. Each test fills one tQZRDatadefn, runs a check on it and reads the result
 * from the error labels and from input fields that the check may have corrected. Labels and
 * corrections stay in the record, so the loops call SetUp again for each case and other tests
 * clear a label by hand. The data folder cache and the reference hooks are shared outside the
 * fixtures and must be put back in TearDown. The last group needs a running database server.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/tnamevaluelist.h"
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "db/jartables.h"
#include "db/mysqljardatabase.h"
#include "order/pairchecks.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/inifile.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/tempdir.h"
#include "traces/macrodefn.h"

namespace {

// The manufacturer and, by default, the style are the same for every lens made here, so a message
// about a pair can only come from the values a test passes in.
lens_detaildefn lens(const std::string& code, const std::string& colour, const std::string& design,
                     const std::string& descrip, const std::string& style = "S") {
  lens_detaildefn l;
  l.incode = code;
  l.incolour = colour;
  l.indesign = design;
  l.indescrip = descrip;
  l.instyle = style;
  l.inmanuf = "Maker";
  return l;
}

class PairTest : public ::testing::Test {
 protected:
  // Loops in the tests call this again between cases, so it has to bring the input record back to
  // a known state. Extended data is switched off, and only the test that supplies it turns it on.
  void SetUp() override {
    q.clearinputrec();
    q.dataobj->Extendedexists = false;
    q.inp.rlenscode = "R1";
    q.inp.llenscode = "L1";
    q.inp.rsph = q.inp.lsph = "1.00";
  }
  // Each eye gets its own copy of the record, and the order's codes are set to match it. The codes
  // from SetUp are replaced, so record and order always name the same lens.
  void pair(const lens_detaildefn& r, const lens_detaildefn& l) {
    q.dataobj->RLensData = std::make_unique<lens_detaildefn>(r);
    q.dataobj->LLensdata = std::make_unique<lens_detaildefn>(l);
    q.inp.rlenscode = r.incode;
    q.inp.llenscode = l.incode;
  }
  const userconstdefn& m() { return q.messdata.inpmess; }
  tQZRDatadefn q;
};

// White and Clear count as the same colour. Other colours have to be equal, and the message about
// a difference is expected at the left lens.
TEST_F(PairTest, Colours) {
  struct C {
    std::string rc, lc;
    bool odd;
  };
  for (const C& c : {C{"White", "Clear", false}, C{"Grey", "Brown", true}, C{"Grey", "Grey", false}}) {
    SetUp();
    pair(lens("R1", c.rc, "D", "Lens"), lens("L1", c.lc, "D", "Lens"));
    InpCheckColours(q, m(), false);
    EXPECT_EQ(q.inp.llenserrlab, c.odd ? m().Oddcoloursmess : "") << c.rc << c.lc;
  }
}

TEST_F(PairTest, DesignsAndCorridors) {
  pair(lens("R1", "W", "Alpha", "Prog 14mm"), lens("L1", "W", "Beta", "Prog 14mm"));
  InpCheckColours(q, m(), false);
  EXPECT_EQ(q.inp.rlenserrlab, m().Odddesignsmess);

  SetUp();
  // Both descriptions give a corridor of 14, yet the pair is refused because only one of them is
  // marked Short. The corridor found is also written to the input.
  pair(lens("R1", "W", "Alpha", "Prog 14mm Short"), lens("L1", "W", "Alpha", "Prog 14mm"));
  q.inp.rlensform = q.inp.llensform = 4;
  InpCheckColours(q, m(), false);
  EXPECT_EQ(q.inp.rcorridor, "14");
  EXPECT_EQ(q.inp.llenserrlab, m().Oddcorridorsmess);

  struct C {
    std::string descrip, corridor;
  };
  // The corridor is taken from the two digits before "mm". A blank in front of them is not needed,
  // as "P14mm" gives 14, but a description that starts with the digits gives nothing. Values out
  // of range, here 06 and 31, are ignored and leave the field empty.
  for (const C& c : {C{"P 14mm", "14"}, C{"P 06mm", ""}, C{"P 31mm", ""}, C{"14mm", ""}, C{"P14mm", "14"}}) {
    SetUp();
    pair(lens("R1", "W", "Alpha", c.descrip), lens("L1", "W", "Alpha", c.descrip));
    q.inp.rlensform = q.inp.llensform = 5;
    InpCheckColours(q, m(), false);
    EXPECT_EQ(q.inp.rcorridor, c.corridor) << c.descrip;
  }

  // These descriptions carry no corridor, so the entered values are compared, and 14 against 16 is
  // refused.
  SetUp();
  pair(lens("R1", "W", "Alpha", "P"), lens("L1", "W", "Alpha", "P"));
  q.inp.rlensform = q.inp.llensform = 4;
  q.inp.rcorridor = "14";
  q.inp.lcorridor = "16";
  InpCheckColours(q, m(), false);
  EXPECT_EQ(q.inp.rlenserrlab, m().Oddcorridorsmess);
}

// Where the codes have a slash, the part after it decides: "A/HC" goes with "B/HC" but not with
// "A/AR". Without a slash the codes themselves are compared, so A and B differ.
TEST_F(PairTest, Treatments) {
  struct C {
    std::string r, l;
    bool odd;
  };
  for (const C& c : {C{"A/HC", "A/AR", true}, C{"A/HC", "B/HC", false}, C{"A", "B", true}}) {
    SetUp();
    pair(lens(c.r, "W", "D", "x"), lens(c.l, "W", "D", "x"));
    q.Usersessiondata->AllowDifferentDesigns = true;
    InpCheckColours(q, m(), true);
    EXPECT_EQ(q.inp.rlenserrlab, c.odd ? m().Oddtreatmess : "") << c.r << " " << c.l;
  }
}

// The extended entry has three groups parted by bars: colours, corridors and corridor names. Names
// and corridors match by position, so "Long", the second name, is replaced by 16, the second
// corridor. Colours are found whatever their case, and a corridor that is not listed stays as
// entered beside its message.
TEST_F(PairTest, ExtendedColoursAndCorridors) {
  struct C {
    const char* name;
    std::string colourcode, corridor;
    std::string colourlab, corrlab, corridorafter;
  };
  const std::string nocolour = "Colour is not specified", nocorridor = "Corridor is not specified";
  for (const C& c : std::vector<C>{{"listed", "red", "14", "", "", "14"},
                                   {"mapped corridor", "RED", "Long", "", "", "16"},
                                   {"unknown colour", "PINK", "14", nocolour, "", "14"},
                                   {"no colour", "", "14", nocolour, "", "14"},
                                   {"no corridor", "RED", "", "", nocorridor, ""},
                                   {"unknown corridor", "RED", "20", "", nocorridor, "20"}}) {
    SetUp();
    pair(lens("E1", "W", "D", "x"), lens("E1", "W", "D", "x"));
    q.dataobj->Extendedexists = true;
    q.dataobj->CurrentExtendedDatafilename = "extended.csv";
    q.dataobj->Extendednv = std::make_unique<tnamevaluelist>();
    q.dataobj->Extendednv->dict["E1"] = "BLUE:RED|14:16|Short:Long";
    // Only the right colour is entered. The check is expected to copy it to the left eye, which
    // also gives both eyes the same colour message.
    q.inp.RExtendedColourcode = c.colourcode;
    q.inp.rcorridor = q.inp.lcorridor = c.corridor;
    InpCheckColours(q, m(), false);
    EXPECT_EQ(q.inp.rcolourerrlab, c.colourlab) << c.name;
    EXPECT_EQ(q.inp.lcolourerrlab, c.colourlab) << c.name;
    EXPECT_EQ(q.inp.rcorrerrlab, c.corrlab) << c.name;
    EXPECT_EQ(q.inp.rcorridor, c.corridorafter) << c.name;
    EXPECT_EQ(q.inp.LExtendedColourcode, c.colourcode) << c.name;
  }
}

class FreeformTest : public PairTest {
 protected:
  void SetUp() override {
    PairTest::SetUp();
    datafoldercache = dir.path();
    // The stream is a temporary, so the file is closed at the end of this statement and is
    // complete when the IniFile below reads it. Lens R1 leads to macro Pro, whose one question,
    // BVD, is mandatory, runs from 10 to 20 and defaults to 12.
    std::ofstream(dir.path() + "m.ini") << "[Lenses]\nR1=Pro\n[Macro0]\nMacroname=Pro\nMacroQuestions=V\nMacroPD=1\n"
                                            "MacroShape=1\n[QuestionV]\nField=BVD\nPrompt=Vertex\nQuestionType=1\n"
                                            "MinimumValue=10\nMaximumValue=20\nDefault=12\nMandatory=1\n";
    q.dataobj->Macroini = std::make_unique<platform::IniFile>(dir.path() + "m.ini", false);
    q.inp.rpd = q.inp.lpd = "32";
    q.inp.shapesource = "2";
  }
  // The cache outlives the fixture, while the folder it names does not. Left set, it would send
  // later tests to a folder that is gone.
  void TearDown() override { datafoldercache.clear(); }
  testsupport::TempDir dir;
};

// The steps share one record and build on each other, so their order matters. Each clears the
// label first, otherwise a message from the step before could pass for a new one.
TEST_F(FreeformTest, Messages) {
  InpCheckFreeform(q, *q.macrodata, m());
  EXPECT_EQ(q.inp.freeformcode, "Pro");
  EXPECT_EQ(q.inp.Freeformerrlab, "");
  EXPECT_EQ(q.inp.freeformanswerstr, "BVD=12");  // the default written back

  q.inp.Freeformerrlab.clear();
  q.inp.freeformanswerstr = "BVD=25";
  q.macrodata->defaultspresent = false;
  InpCheckFreeform(q, *q.macrodata, m());
  EXPECT_EQ(q.inp.Freeformerrlab, "BVD more than maximum(20.00)");

  q.inp.Freeformerrlab.clear();
  // A shape source of 0 ends in the same message as the empty pupil distances tested next, so the
  // text alone does not tell the two cases apart.
  q.inp.shapesource = "0";
  InpCheckFreeform(q, *q.macrodata, m());
  EXPECT_EQ(q.inp.Freeformerrlab, m().NeedsPDmess);

  q.inp.Freeformerrlab.clear();
  q.inp.shapesource = "2";
  q.inp.rpd = q.inp.lpd = "";
  InpCheckFreeform(q, *q.macrodata, m());
  EXPECT_EQ(q.inp.Freeformerrlab, m().NeedsPDmess);

  // A lens without a macro empties the answers.
  q.inp.Freeformerrlab.clear();
  q.inp.rlenscode = "X";
  q.inp.llenscode = "X";
  q.inp.freeformanswerstr = "BVD=12";
  InpCheckFreeform(q, *q.macrodata, m());
  EXPECT_EQ(q.inp.freeformanswerstr, "");
  EXPECT_EQ(q.macrodata->OriginalAnswer, "BVD=12");
}

// The macro is changed in the open ini object before the check runs. With the left power and lens
// both empty, a macro that asks for both prescriptions is refused.
TEST_F(FreeformTest, BothPrescriptions) {
  q.dataobj->Macroini->WriteString("Macro0", "MacroBothRX", "1");
  q.inp.lsph = "";
  q.inp.llenscode = "";
  InpCheckFreeform(q, *q.macrodata, m());
  EXPECT_EQ(q.inp.Freeformerrlab, m().NeedsBothRXMess);
}

class ReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q.clearinputrec();
    q.inp.jobreference = "JOB1";
    q.inp.ordertypecode = "0";
    q.Usersessiondata->UserAccount = "acc1";
    q.Usersessiondata->LabAllowanycharinreference = true;
  }
  // The hooks are shared by all tests in the program, so they go back to their defaults even
  // though this fixture sets none itself.
  void TearDown() override { referencehooks() = treferencehooks{}; }
  void check(bool viewmode = false, bool creditmode = false, const std::string& allowed = "") {
    inpcheckreference(q, viewmode, creditmode, "Reference", "Order type", "Source", allowed, q.messdata.inpmess);
  }
  tQZRDatadefn q;
};

// A double quote and a backslash are refused even when the lab allows any character. Without that
// permission the percent sign, point and comma are refused too, while a hyphen passes.
TEST_F(ReferenceTest, Characters) {
  struct C {
    std::string ref;
    bool anychar;
    bool refused;
  };
  for (const C& c : {C{"AB/1", true, false}, C{"A\"B", true, true}, C{"A\\B", true, true}, C{"A%B", true, false},
                     C{"A%B", false, true}, C{"A.B", false, true}, C{"A-B", false, false}, C{"A,B", false, true}}) {
    SetUp();
    q.inp.jobreference = c.ref;
    q.Usersessiondata->LabAllowanycharinreference = c.anychar;
    check();
    EXPECT_EQ(q.inp.refererrlab, c.refused ? q.messdata.inpmess.Invalidcharinreferencemess : "") << c.ref;
  }
}

// A reference of blanks counts as empty, and a trailing slash is removed without a message.
TEST_F(ReferenceTest, BlankLengthTrailingAndOrderTypes) {
  q.inp.jobreference = "  ";
  check();
  EXPECT_EQ(q.inp.refererrlab, "Reference needs a value");

  SetUp();
  q.inp.jobreference = "JOB7/";
  check();
  EXPECT_EQ(q.inp.jobreference, "JOB7");
  EXPECT_EQ(q.inp.refererrlab, "");

  SetUp();
  q.inp.jobreference = std::string(25, 'A');
  q.Usersessiondata->LabMaxReferLength = 20;
  q.Usersessiondata->LabShortenReference = true;
  check();
  EXPECT_EQ(q.inp.jobreference, std::string(20, 'A'));
  EXPECT_EQ(q.inp.refererrlab, "");
  // The first check cut the reference to 20 characters, so the long one has to be entered again.
  // With both settings on, the error is given in spite of the permission to shorten.
  q.inp.jobreference = std::string(25, 'A');
  q.Usersessiondata->LabErrorOnReferenceLength = true;
  check();
  EXPECT_EQ(q.inp.refererrlab, "Reference too long");

  for (const std::string ot : {"0", "1", "11", "21", "31", "41", "51", "61", "2"}) {
    SetUp();
    q.inp.ordertypecode = ot;
    check();
    // Only the start of the message is compared, because more text may follow it. Of the types
    // listed, 2 is the one that is refused.
    EXPECT_EQ(q.inp.oterrlab.rfind("Order type needs to be selected", 0) == 0, ot == "2") << ot;
  }
}

// The key is in upper case, and the account takes exactly ten characters, padded or cut:
// "ACCOUNT12345" becomes "ACCOUNT123". This keeps the reference at a fixed place.
TEST(OrderKey, Widths) {
  EXPECT_EQ(makeorderkey("acc1", "job/1"), "ACC1      JOB/1                         ");
  EXPECT_EQ(makeorderkey("ACCOUNT12345", "R").substr(0, 10), "ACCOUNT123");
}

// The in-use test against the orders table of a real server.
class InUseTest : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    sqltest::SqlTest::SetUp();
    sqltest::runscript(conn, sqltest::labtablesfile());
    drsjarinitialization();
    auto s = sqltest::serverstate();
    db = std::make_unique<tMysqlJardatabase>(dbname);
    db->configure(dbname, s["user"], s["password"], platform::SqlLoopbackHost, std::stoi(s["port"]));
    db->open();
    // The hook captures this fixture and hands out a plain pointer to a database the fixture owns.
    // TearDown therefore resets the hooks before it destroys the database.
    referencehooks().database = [this] { return db.get(); };
    q.clearinputrec();
    q.Usersessiondata->UserAccount = "acc1";
    q.Usersessiondata->LabAllowanycharinreference = true;
    q.inp.ordertypecode = "0";
  }
  void TearDown() override {
    referencehooks() = treferencehooks{};
    db.reset();
    sqltest::SqlTest::TearDown();
  }
  // The stored OrderID is built by the same function as the key under test. Text values go through
  // the escaping function, which the quote in one of the references needs.
  void addorder(int n, const std::string& account, const std::string& ref, const std::string& entered) {
    conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference, EnteredDate) VALUES (" +
                 std::to_string(n) + ", " + platform::sql::str(conn, makeorderkey(account, ref)) + ", " +
                 platform::sql::str(conn, account) + ", " + platform::sql::str(conn, ref) + ", " +
                 platform::sql::str(conn, entered) + ")");
  }
  std::string check(const std::string& ref, bool viewmode = false, bool creditmode = false,
                    const std::string& allowed = "") {
    q.inp.jobreference = ref;
    inpcheckreference(q, viewmode, creditmode, "Reference", "Order type", "Source", allowed, q.messdata.inpmess);
    return q.inp.refererrlab;
  }
  std::unique_ptr<tMysqlJardatabase> db;
  tQZRDatadefn q;
};

// The references cover a lower-case entry that must match, and a quote and percent sign that must
// be taken literally in the query. An order entered today gets a different message from an older
// one.
TEST_F(InUseTest, Cases) {
  EXPECT_EQ(check("JOB1"), "");  // an empty table
  addorder(1, "ACC1", "JOB1", todayyymmdd() + "0900");
  addorder(2, "ACC1", "OLD'2%", "2301010900");
  addorder(3, "ACC2", "OTHER", "2301010900");
  const userconstdefn& m = q.messdata.inpmess;
  EXPECT_EQ(check("job1"), m.orderenteredtodaymess);
  EXPECT_EQ(check("OLD'2%"), m.orderonfilemess);
  EXPECT_EQ(check("JOB"), "");    // a prefix of a used reference is free
  EXPECT_EQ(check("OTHER"), "");  // another account's reference
  EXPECT_EQ(check("NEW"), "");
  // The allowed key names the order being edited, which would otherwise be found as its own
  // duplicate. In credit mode that exception does not apply.
  const std::string key = makeorderkey("ACC1", "JOB1");
  EXPECT_EQ(check("JOB1", false, false, key), "");                           // the order being edited
  EXPECT_EQ(check("JOB1", false, true, key), m.orderenteredtodaymess);       // credited: in use
  EXPECT_EQ(check("JOB1", true), "");                                        // view mode
  q.inp.IsaTestOrder = true;
  EXPECT_EQ(check("JOB1"), "");
  q.inp.IsaTestOrder = false;
  db->close();
  EXPECT_EQ(check("JOB1"), "");  // no open database: not tested
}

}  // namespace
