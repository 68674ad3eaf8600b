// Glazing corrections with their file and backups, the glazing defaults by power band and
// the VCA lab settings.
#include <gtest/gtest.h>

#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "catalogue/glazingcorrection.h"
#include "catalogue/zyglazedata.h"
#include "tests/catalogue/catalogtestfiles.h"

namespace {

// Checks glazing corrections as single lines and as a file with numbered backups, then the default
// values chosen by power band and the lab settings. Corrections are held in hundredths and written
// with two decimals. An update changes only the list in memory; save writes that list out after
// moving the previous file and its backups along. A read finds a correction by type and id and
// leaves its row number and values in the object.
Glazingcorrectionline correction(const std::string& idtype, const std::string& id, int p, int m,
                                 int r, int s) {
  Glazingcorrectionline g;
  g.idtype = idtype;
  g.id = id;
  g.plastic = p;
  g.metal = m;
  g.rimless = r;
  g.supra = s;
  return g;
}

TEST(GlazingCorrection, Lines) {
  struct Case {
    Glazingcorrectionline g;
    const char* line;
    const char* idtype;
  };
  // An empty or blank type is written as "*" and stays "*" when read back, so the key must treat
  // all three as equal. The type is the single character before the id: "A100" is type A, id 100.
  for (const Case& c : {Case{correction("", "CUST1", 10, -20, 30, 0), "*CUST1:0.10:-0.20:0.30:0.00", "*"},
                        Case{correction(" ", "C2", 0, 0, 0, 5), "*C2:0.00:0.00:0.00:0.05", "*"},
                        Case{correction("A", "100", 125, 0, 0, 0), "A100:1.25:0.00:0.00:0.00", "A"}}) {
    EXPECT_EQ(c.g.encode(), c.line);
    Glazingcorrectionline back;
    back.decode(c.line);
    EXPECT_EQ(back.idtype, c.idtype);
    EXPECT_EQ(back.key(), c.g.key());
    EXPECT_EQ(back.encode(), c.line);
  }
}

TEST(GlazingCorrection, FindCorrection) {
  const Glazingcorrectionline g = correction("A", "1", 11, 22, 33, 44);
  struct Case {
    const char *frame, *edge;
    int result;
  };
  // Frame types 1 and 2 pick the plastic and metal values whatever the edge. Type 3 depends on the
  // edge: 2 gives the rimless value, 3 or nothing the supra value. Other frames get no correction.
  for (const Case& c : {Case{"1", "", 11}, Case{"2", "2", 22}, Case{"3", "2", 33}, Case{"3", "3", 44},
                        Case{"3", "", 44}, Case{"4", "2", 0}, Case{"", "", 0}, Case{"x", "2", 0}})
    EXPECT_EQ(g.findcorrection(c.frame, c.edge), c.result) << c.frame << "/" << c.edge;
}

class GlazingFile : public ::testing::Test {
 protected:
  tcatalogfolders t;
  std::string file() const { return t.shared + "Glazing_corrections.txt"; }
};

TEST_F(GlazingFile, NewFileKeepsItsFirstCorrection) {
  tGlazingcorrection gc;
  // Loading before the file exists is not an error and leaves the list empty.
  gc.load(file());
  EXPECT_TRUE(gc.gdatalist.Empty());
  std::string res;
  EXPECT_FALSE(gc.read("", "CUST1", res));
  gc.update(correction("", "CUST1", 10, 20, 30, 40));
  gc.update(correction("B", "7", 1, 2, 3, 4));
  // This replaces the first correction in its place and takes over the new spelling of the id, so
  // the file still has two lines.
  gc.update(correction("", "cust1", 50, 60, 70, 80));  // keys ignore case
  ASSERT_TRUE(gc.save(file()));
  EXPECT_FALSE(tcatalogfolders::exists(file() + ".1"));  // nothing to back up
  EXPECT_EQ(tcatalogfolders::read(file()),
            std::string(tGlazingcorrection::headerline) +
                "\r\n*cust1:0.50:0.60:0.70:0.80\r\nB7:0.01:0.02:0.03:0.04\r\n");

  tGlazingcorrection again;
  again.load(file());
  ASSERT_TRUE(again.read("*", "CUST1", res));
  // Rows are counted with the header as row 0, so the first correction is row 1.
  EXPECT_EQ(res, "1");
  EXPECT_EQ(again.readnum, 1);
  EXPECT_EQ(again.d.metal, 60);
  // A failed read resets the row to -1 and blanks the record, so the values of the previous hit
  // cannot be taken for a result.
  EXPECT_FALSE(again.read("B", "8", res));
  EXPECT_EQ(again.readnum, -1);
  EXPECT_EQ(again.d.id, "");
  EXPECT_EQ(again.d.plastic, 0);
}

TEST_F(GlazingFile, HandEditedDuplicates) {
  // Row 0 is treated as the header even though it looks like a correction here.
  tcatalogfolders::write(file(), {"*X:9.99:0:0:0", "*X:0.10:0:0:0", "*X:0.20:0:0:0"});
  tGlazingcorrection gc;
  gc.load(file());
  std::string res;
  ASSERT_TRUE(gc.read("", "X", res));
  EXPECT_EQ(gc.d.plastic, 10);  // the header is never a correction; the first line counts
  // Only the first matching row is encoded again. The header and the later duplicate keep their
  // text exactly as typed.
  gc.update(correction("", "X", 30, 0, 0, 0));
  EXPECT_EQ(gc.gdatalist.Strings(0), "*X:9.99:0:0:0");
  EXPECT_EQ(gc.gdatalist.Strings(1), "*X:0.30:0.00:0.00:0.00");
  EXPECT_EQ(gc.gdatalist.Strings(2), "*X:0.20:0:0:0");
}

TEST_F(GlazingFile, Backups) {
  tGlazingcorrection gc;
  gc.load(file());
  // The first save finds no file to back up, so three saves leave two backups.
  for (int i = 1; i <= 3; ++i) {
    gc.update(correction("", "C", i, 0, 0, 0));
    ASSERT_TRUE(gc.save(file()));
  }
  // Three saves: the file and backups 1 and 2, the newest backup being 1.
  EXPECT_NE(tcatalogfolders::read(file()).find("*C:0.03"), std::string::npos);
  EXPECT_NE(tcatalogfolders::read(file() + ".1").find("*C:0.02"), std::string::npos);
  EXPECT_NE(tcatalogfolders::read(file() + ".2").find("*C:0.01"), std::string::npos);
  EXPECT_FALSE(tcatalogfolders::exists(file() + ".3"));

  // With ten backups present the oldest is dropped and the others move up.
  for (int n = 1; n <= 10; ++n) tcatalogfolders::write(file() + "." + std::to_string(n), {"b" + std::to_string(n)});
  // The file on disk differs from the list in memory, which shows that backup 1 is the old file
  // and not a copy of what is being saved.
  tcatalogfolders::write(file(), {"current"});
  ASSERT_TRUE(gc.save(file()));
  EXPECT_EQ(tcatalogfolders::read(file() + ".1"), "current\r\n");
  // Each text has moved up by one, b1 to .2 and b9 to .10, and b10 is gone.
  for (int n = 2; n <= 10; ++n)
    EXPECT_EQ(tcatalogfolders::read(file() + "." + std::to_string(n)),
              "b" + std::to_string(n - 1) + "\r\n");
  EXPECT_FALSE(tcatalogfolders::exists(file() + ".11"));

  // A file that cannot be written is reported.
  EXPECT_FALSE(gc.save(t.root + "/nofolder/Glazing_corrections.txt"));
}

TEST(GlazingCorrection, FileName) {
  EXPECT_EQ(tGlazingcorrection::glazingcorrectionfilename(),
            addslash(datafolder()) + "Glazing_corrections.txt");
}

TEST(GlazeData, DefaultsForPower) {
  zyglazedatadefn g;
  EXPECT_TRUE(g.bcocisfcoc);
  // The first three columns are the band name and its limits. The rest become "title=value" pairs
  // named after this title line.
  g.powertitle = "Band,Low,High,Bevel,Pin";
  g.powervals->Add("A,-2.00,0.00,V,1");
  g.powervals->Add("B,0.25,2.00,M,2");
  g.powervals->Add("C,3.00,4.00,X");
  struct Case {
    int power;
    bool found;
    const char* values;
  };
  StringList values;
  // Powers are in hundredths and both limits belong to the band, so -200 matches but -201 does
  // not. 250 falls in the gap between 2.00 and 3.00. Band C has no Pin column, so no Pin pair is
  // written.
  for (const Case& c : {Case{-200, true, "Bevel=V\r\nPin=1\r\n"}, Case{0, true, "Bevel=V\r\nPin=1\r\n"},
                        Case{200, true, "Bevel=M\r\nPin=2\r\n"}, Case{250, false, ""},
                        Case{400, true, "Bevel=X\r\n"}, Case{-201, false, ""}}) {
    // The old entry must disappear even when no band matches, since the list is emptied before the
    // search.
    values.Add("stale");
    EXPECT_EQ(g.finddefaultsforpower(c.power, values), c.found) << c.power;
    EXPECT_EQ(values.Text(), c.values) << c.power;
  }
  // A semicolon as delimiter leaves the comma free as decimal sign: 1,00 to 2,00 contains 150.
  g.powerdelim = ';';
  g.powertitle = "Band;Low;High;Bevel";
  g.powervals->Clear();
  g.powervals->Add("A;1,00;2,00;V");
  EXPECT_TRUE(g.finddefaultsforpower(150, values));
  EXPECT_EQ(values.Text(), "Bevel=V\r\n");
  // Equal addresses show that the accessor hands out one shared object.
  EXPECT_EQ(&zyglazedata(), &zyglazedata());
}

TEST(GlazeData, VCALabsettings) {
  VCALabsettingsdefn v;
  v.MaxPrism = "2.50";
  v.IQMatchfront = true;
  // init resets the IQ fields to their defaults but leaves the prism limit as it was set.
  v.init();
  EXPECT_EQ(v.LensProbecode, '0');
  EXPECT_EQ(v.IQRingHt, "11.80");
  EXPECT_EQ(v.IQRingdia, "60");
  EXPECT_FALSE(v.IQMatchfront);
  EXPECT_EQ(v.MaxPrism, "2.50");
  VCALabsettings().init();
  EXPECT_EQ(VCALabsettings().IQRingdia, "60");
}

}  // namespace
