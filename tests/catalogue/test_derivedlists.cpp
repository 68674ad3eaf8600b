// Lists derived from the loaded catalogue: value lists, all products, allowed additions,
// finished and semi-finished lenses, range substitutions and remote edging.
#include "base/qzrfiles.h"
#include "tests/catalogue/catalogueobjtest.h"

namespace {

using namespace cataloguetest;

// Once the catalogue lists are filled, from files or by direct assignment, further lists are
// worked out from them: values for selection, products by code, lenses by addition, finished and
// semi-finished lenses, and remote edging. The tests call the Make methods and compare whole
// texts, so order and duplicates are checked as well. Some results are also saved to or steered by
// files in the shared folder. Lists are made once for an object, so a test that needs another
// build takes a new object or calls ReloadData.
class Derived : public CatalogueObject {};

// Gives a list as one line, where an empty entry shows as nothing before or between commas and an
// entry with a space is put in quotes.
std::string valuesof(const StringList& list) { return list.CommaText(); }

TEST_F(Derived, ValueLists) {
  // The lens fields mix brand names with plain marks. The 1 and 0 in L1 must not turn up as
  // brands, and the spaces around SHMC must be trimmed.
  tcatalogfolders::write(
      t.shared + "Lenses.1",
      {kLensHeader,
       lens({.code = "L1", .design = "", .ar = "HMC", .hard = "1", .tint = "0", .uv = ""}),
       lens({.code = "L2", .material = "POLY", .colour = "", .style = "Varifocal",
             .design = "Free", .ar = " SHMC ", .hard = "HC", .tint = "GRAD", .uv = "UV4"}),
       lens({.code = "L3", .material = "CR39", .design = "Free"})});
  tcatalogfolders::write(t.shared + "Treat.1",
                         {kTreatHeader, "T1,Coat,A,BR1", "T2,Coat 2,A,0", "T3,Coat 3,A, BR2 "});
  ASSERT_TRUE(d.Loadlenslist());
  EXPECT_TRUE(d.Allmateriallist.Empty());  // the treatments are not loaded yet
  // The value lists are made by this second load, because the brands come from lenses and
  // treatments together.
  ASSERT_TRUE(d.LoadTreatlist());
  EXPECT_EQ(valuesof(d.Allmateriallist), "CR39,POLY");
  // The empty colour of L2 is kept as an entry of its own and sorts first.
  EXPECT_EQ(valuesof(d.Allcolourlist), ",Clear");
  EXPECT_EQ(valuesof(d.Allstylelist), "\"Single Vision\",Varifocal");
  EXPECT_EQ(valuesof(d.Alldesignlist), "Free,Other,Regular");
  EXPECT_EQ(valuesof(d.AllManuflist), "Acme");
  // Brands of both kinds are merged and sorted. BR2 is trimmed, and the 0 of T2 is left out.
  EXPECT_EQ(valuesof(d.Alltreatbrandlist), "BR1,BR2,GRAD,HC,HMC,SHMC,UV4");
}

// Keys get a letter for their kind, so that equal codes of a frame, lens and treatment do not
// collide. The code is trimmed and put in capitals, turning sv1 into LSV1, and the row without a
// code is skipped. Where a code occurs more than once, the text that sorts first stays: A for T1,
// and Frame one for F1.
TEST_F(Derived, AllProducts) {
  d.Lensdatalist = {kLensHeader, lens({.code = " sv1", .descrip = "Single"})};
  d.TreatDatalist = {kTreatHeader, "T1,B,A,X", "T1,A,A,X", ",Nameless,A,X"};
  d.Framedatalist = {kFrameHeader, "F1,Frame one,52,18", "F1,Frame one b,54,18",
                     "F2,Frame two,50,20", "F1,Frame one again,56,18"};
  d.MakeAllproductlist();
  StringList lines;
  d.Allproductlist.AssignTo(lines);
  EXPECT_EQ(lines.Text(), "FF1=Frame one\r\nFF2=Frame two\r\nLSV1=Single\r\nTT1=A\r\n");
  EXPECT_EQ(d.Allproductlist.Values("TT1"), "A");
}

class AllowedAdds : public CatalogueObject {
 protected:
  void SetUp() override {
    CatalogueObject::SetUp();
    // Lenses are dated 100 seconds back and ranges 50, which leaves room for an AllowedAdds file
    // that is either newer or older than the ranges.
    tcatalogfolders::write(t.shared + "Lenses.1",
                           {kLensHeader, lens({.code = "R1", .style = "Varifocal", .design = "D1"}),
                            lens({.code = "R2", .style = "Bifocal", .design = "D2"}),
                            lens({.code = "R3", .style = "Varifocal", .design = "D1"})},
                           -100);
    // The numbers after the type are pairs of lowest and highest addition. R2 has two pairs, 1.00
    // to 1.00 and 4.00 to 5.00, and X9 has no lens row.
    tcatalogfolders::write(t.shared + "Ranges.1",
                           {kRangeHeader, "R1,65,F,0.75,3.00", "R1,70,F,1.00,3.50",
                            "X9,65,F,1.00,2.00", "R2,65,F,1.00,1.00,4.00,5.00",
                            "R3,65,F,17.00,17.50"},
                           -50);
    ASSERT_TRUE(d.Loadlenslist());
  }
};

TEST_F(AllowedAdds, BuiltFromRanges) {
  d.MakeAllowedAddlist();
  ASSERT_TRUE(d.AllowedAddlistmade);
  EXPECT_EQ(d.AllowedAddfilename, t.shared + "AllowedAdds.txt");
  StringList file;
  loadlist(file, d.AllowedAddfilename);
  // Three groups, CODE, DES and STY, with 65 lines each, which fits quarter steps from 0.00 to
  // 16.00.
  EXPECT_EQ(file.Count(), 195);
  tnamevaluelist nv(file);
  struct Case {
    const char* name;
    const char* value;
  };
  // R1 runs from 0.75 in its first row to 3.50 in its second. For R2, 4.00, 4.50 and 5.00 are
  // filled but 4.25 is not. R3 starts at 17.00, beyond the last step, and is entered under 16.00.
  // Styles are sorted, so Bifocal precedes Varifocal although R1 comes first.
  for (const Case& c : {Case{"CODE0.50", ""}, Case{"CODE0.75", "R1"}, Case{"CODE1.00", "R1:R2"},
                        Case{"CODE3.50", "R1"}, Case{"CODE3.75", ""}, Case{"CODE4.00", "R2"},
                        Case{"CODE4.25", ""}, Case{"CODE4.50", "R2"}, Case{"CODE5.00", "R2"},
                        Case{"CODE16.00", "R3"}, Case{"DES1.00", "D1:D2"},
                        Case{"STY1.00", "Bifocal:Varifocal"}, Case{"STY16.00", "Varifocal"}}) {
    EXPECT_EQ(nv.getvalue(c.name), c.value) << c.name;
    // The list in memory must agree with the saved file, as a later run may start from that file.
    EXPECT_EQ(d.AllowedAddnv->getvalue(c.name), c.value) << c.name;
  }
  EXPECT_EQ(tcatalogfolders::read(d.AllowedAddfilename).find("X9"), std::string::npos);
}

// ZZ cannot result from these ranges, so it shows that the file was reused. At 0 seconds the file
// is newer than the ranges and is kept; at -200 it is older and is built again.
TEST_F(AllowedAdds, ReusedWhenNotOlderThanTheRanges) {
  struct Case {
    int seconds;
    const char* code100;
  };
  for (const Case& c : {Case{0, "ZZ"}, Case{-200, "R1:R2"}}) {
    tcatalogfolders::write(t.shared + "AllowedAdds.txt", {"CODE1.00=ZZ"}, c.seconds);
    tdataobj e;
    e.filesfolder = t.shared;
    ASSERT_TRUE(e.Loadlenslist());
    e.MakeAllowedAddlist();  // loads the ranges itself
    EXPECT_EQ(e.AllowedAddnv->getvalue("CODE1.00"), c.code100) << c.seconds;
  }
}

TEST_F(AllowedAdds, ReloadBuildsAgain) {
  d.MakeAllowedAddlist();
  // Dated ten seconds ahead, so that it is newer than the AllowedAdds file just written; otherwise
  // that file would be reused after the reload.
  tcatalogfolders::write(t.shared + "Ranges.2", {kRangeHeader, "R2,65,F,2.00,2.00"}, 10);
  d.ReloadData();
  EXPECT_FALSE(d.AllowedAddlistmade);
  d.MakeAllowedAddlist();
  EXPECT_EQ(d.AllowedAddnv->getvalue("CODE2.00"), "R2");
  // Ranges.2 takes the place of Ranges.1 and is not added to it, so the earlier entries for 1.00
  // are gone.
  EXPECT_EQ(d.AllowedAddnv->getvalue("CODE1.00"), "");
}

class Finished : public CatalogueObject {
 protected:
  void SetUp() override {
    CatalogueObject::SetUp();
    // Each lens stands for one case: R1 has a finished range (F), S1 a semi-finished one (S), ST1
    // has no range but (st) in its description, N1 has neither, and R4 has a range but no
    // description. Q1 in the ranges has no lens.
    d.Lensdatalist = {kLensHeader,
                      lens({.code = "R1", .material = "1.5", .colour = "Clear", .descrip = "Fin one"}),
                      lens({.code = "S1", .material = "1.6", .colour = "Brown", .design = "Free",
                            .descrip = "Semi one"}),
                      lens({.code = "ST1", .material = "1.5", .colour = "Clear",
                            .descrip = "Stock (st)"}),
                      lens({.code = "N1", .descrip = "Nothing"}),
                      lens({.code = "R4", .material = "1.6", .descrip = ""})};
    tcatalogfolders::write(t.shared + "Ranges.1",
                           {kRangeHeader, "R1,65,F,0,0", "S1,70,S,0,0", "R4,65,F,0,0",
                            "Q1,65,F,0,0"});
  }
};

TEST_F(Finished, ListsAndClasses) {
  struct Case {
    bool twolevel;
    const char* classes;
    const char* sfclasses;
  };
  // Finished lenses are grouped by material and semi-finished ones by design. With two levels the
  // colour goes in front, as in Clear-1.5.
  for (const Case& c : {Case{false, "1.5=R1;ST1\r\n", "Free=S1\r\n"},
                        Case{true, "Clear-1.5=R1;ST1\r\n", "Brown-Free=S1\r\n"}}) {
    tdataobj e;
    e.filesfolder = t.shared;
    e.Lensdatalist = d.Lensdatalist;
    e.Twolevelclassification = c.twolevel;
    e.MakeFinishedlenslist();
    // ST1 gets in through its description alone. R4 is left out for want of a description, in
    // spite of its range.
    EXPECT_EQ(e.Finishedlenslist.Text(), "R1=Fin one\r\nST1=Stock (st)\r\n");
    EXPECT_EQ(e.Finishedclasslist.Text(), c.classes);
    EXPECT_EQ(e.SFlenslist.Text(), "S1=Semi one\r\n");
    EXPECT_EQ(e.SFclasslist.Text(), c.sfclasses);
    EXPECT_EQ(e.Finishedlensnv->getvalue("ST1"), "Stock (st)");
    EXPECT_EQ(e.Finishedlensstyle, "Single Vision");
  }
}

TEST_F(Finished, DataFolderFiles) {
  tcatalogfolders::write(t.shared + "Substitute.txt", {"R1=R2", "R1=FIN", "R5=FIN", "R6= R7 "});
  // An ignored code leaves the list but can still be looked up by name, and an unknown code in
  // this file has no effect.
  tcatalogfolders::write(t.shared + "Ignored.txt", {"ST1", "NOTTHERE"});
  // This file replaces the computed classes and is taken as it stands, so ST1 remains in its class
  // although it is ignored in the list.
  tcatalogfolders::write(t.shared + "Finished_classification.data", {"Mine=R1;ST1"});
  // Starts as true, so that the check after the call proves the flag is set even when no
  // substitution is found.
  bool finonly = true;
  EXPECT_EQ(d.checkrangesubstcode("R1", finonly), "R1");  // not made yet
  EXPECT_FALSE(finonly);
  d.MakeFinishedlenslist();
  EXPECT_EQ(d.Finishedlenslist.Text(), "R1=Fin one\r\n");
  EXPECT_EQ(d.Finishedlensnv->getvalue("ST1"), "Stock (st)");  // kept there
  EXPECT_EQ(d.Finishedclasslist.Text(), "Mine=R1;ST1\r\n");
  struct Case {
    const char* code;
    const char* result;
    bool finonly;
  };
  // R1 has two lines, and both count: R2 is the substitute and FIN sets the flag. R5 has FIN alone
  // and comes back unchanged with the flag false. The spaces around R7 are trimmed.
  for (const Case& c : {Case{"R1", "R2", true}, Case{"R5", "R5", false}, Case{"R6", "R7", false},
                        Case{"R9", "R9", false}}) {
    EXPECT_EQ(d.checkrangesubstcode(c.code, finonly), c.result) << c.code;
    EXPECT_EQ(finonly, c.finonly) << c.code;
  }
}

// An empty frame field, or a family without the RE: prefix, rules remote edging out; 2 makes it
// compulsory, while 1 and RE:FAM put the lens in neither list. The header is treated like a row,
// which is why Code appears among the results.
TEST_F(Derived, RemoteEdging) {
  d.Lensdatalist = {kLensHeader, lens({.code = "E0", .frame = ""}), lens({.code = "E1", .frame = "1"}),
                    lens({.code = "E2", .frame = "2"}), lens({.code = "E3", .frame = "RE:FAM"}),
                    lens({.code = "E4", .frame = "FAM"})};
  d.MakeDisallowedRemoteEdgelenslist();
  EXPECT_EQ(valuesof(d.DisallowedRemoteEdgeLenslist), "Code,E0,E4");
  EXPECT_EQ(valuesof(d.RemoteEdgeOnlylenslist), "E2");
  // With the source emptied, a second build would leave no entries, so the count of 1 proves that
  // the first result was kept.
  d.Lensdatalist.Clear();
  d.MakeDisallowedRemoteEdgelenslist();  // made once
  EXPECT_EQ(d.RemoteEdgeOnlylenslist.Count(), 1);
}

}  // namespace
