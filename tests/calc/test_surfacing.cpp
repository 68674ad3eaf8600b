// Surfacing data rows in their two layouts, and their lookup by frame and prescription.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/mail/mailservices.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "calc/rudururiza.h"
#include "calc/tmobj.h"
#include "platform/system.h"
#include "tests/support/httpserver.h"
#include "tests/support/tempdir.h"

namespace {

// A comma row of the given width with values placed by column letters.
std::string makerow(const std::map<std::string, std::string>& cells, int width = 270) {
  std::vector<std::string> cols(static_cast<std::size_t>(width));
  // columnindex counts from zero, so A lands in the first column. at() throws when letters lie
  // beyond the width, so a mistyped column fails the test at once.
  for (const auto& [letters, value] : cells) cols.at(static_cast<std::size_t>(columnindex(letters))) = value;
  std::string s;
  // Values are joined without quotes, so a value with a comma in it would shift the columns after
  // it.
  for (std::size_t i = 0; i < cols.size(); ++i) s += (i ? "," : "") + cols[i];
  return s;
}

// Every column holding its own letters, so each field shows where it was read.
std::string letterrow(int width) {
  std::map<std::string, std::string> cells;
  for (int i = 0; i < width; ++i) {
    std::string letters;
    // Column letters have no zero digit, hence the n - 1 in both places: 26 gives Z, 27 gives A
    // and then A again, so AA, and 28 gives AB.
    for (int n = i + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    cells[letters] = letters;
  }
  return makerow(cells, width);
}

TEST(SurfacingRow, FirstLayoutColumns) {
  RuduRurizaDefn r;
  // 214 columns end exactly at HF (8 * 26 + 6), the last one checked below.
  r.decode(letterrow(214));
  EXPECT_EQ(r.EyeshapeName, "A");
  EXPECT_EQ(r.RightDesign, "W");
  EXPECT_EQ(r.FrontVertPrismThin[0], "X");
  EXPECT_EQ(r.FrontHorizPrismThin[0], "Y");
  // The front values fit groups of three columns from X, the 24th: group 5 starts at 24 + 15 = 39,
  // and its third column is 41, AO.
  EXPECT_EQ(r.FrontCentThick[5], "AO");
  EXPECT_EQ(r.RearPuck, "AS");  // AP to AR are not read
  EXPECT_EQ(r.RearDecenty, "BB");
  EXPECT_EQ(r.RearVertThin[0], "BC");
  // The rear groups follow the same pattern from BC, the 55th column: 55 + 36 * 3 + 2 = 165, which
  // is FI.
  EXPECT_EQ(r.RearSubs[36], "FI");
  EXPECT_EQ(r.BLERIN, "FJ");
  EXPECT_EQ(r.InsFrontCyl, "FM");
  EXPECT_EQ(r.InsFrontPrismIn, "FO");
  EXPECT_EQ(r.FlagMass1Data, "FV");
  // The column holds the letters FV, which do not count as true; the data field still keeps the
  // text.
  EXPECT_FALSE(r.FlagMass1);
  EXPECT_EQ(r.InsideEdgethick, "GE");
  EXPECT_EQ(r.CmpPsmUp, "GM");
  EXPECT_EQ(r.VisDSph, "GO");
  EXPECT_EQ(r.ExpPrismValFrontRight, "HA");
  // One value column serves both eyes, while the angles have a column for each eye, the left one
  // first.
  EXPECT_EQ(r.ExpPrismValFrontLeft, "HA");
  EXPECT_EQ(r.ExpPrismAngFrontLeft, "HB");
  EXPECT_EQ(r.ExpPrismAngFrontRight, "HC");
  EXPECT_EQ(r.ExpPrismValRearLeft, "HD");
  EXPECT_EQ(r.ExpPrismAngRearRight, "HF");
  EXPECT_EQ(r.delim, ',');
}

// A plain 0 or 1 in a data column is replaced by a number belonging to the field, 19 for
// FlagMass1Data, and other text such as 12 is kept. The flag itself is true for 1 and TRUE, but
// not for 12. The second layout has separate columns for flag and data, so CK and CP both get the
// case's value, and its overall thickness gives 5 where the first layout gives 8.
TEST(SurfacingRow, FlagColumns) {
  const struct {
    const char* value;
    bool flag;
    const char* data;
  } cases[] = {{"1", true, "19"}, {"0", false, "19"}, {"12", false, "12"}, {"TRUE", true, "TRUE"}, {"", false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    RuduRurizaDefn r;
    r.decode(makerow({{"FV", c.value}, {"FW", "1"}, {"FX", "0"}, {"FY", "1"}, {"FZ", "0"}}));
    EXPECT_EQ(r.FlagMass1, c.flag);
    EXPECT_EQ(r.FlagMass1Data, c.data);
    EXPECT_EQ(r.FlagEdgeThickData, "6");
    EXPECT_EQ(r.FlagRearThickData, "4");
    EXPECT_EQ(r.FlagOverallThickData, "8");
    EXPECT_EQ(r.FlagInsideEdgeData, "4");
    RuduRurizaDefn r2;
    r2.decode2(makerow({{"CK", c.value}, {"CP", c.value}, {"CQ", "1"}, {"CR", "0"}, {"CS", "1"}, {"CN", "1"}}));
    EXPECT_EQ(r2.FlagMass1, c.flag);
    EXPECT_EQ(r2.FlagMass1Data, c.data);
    EXPECT_EQ(r2.FlagTempleEdgeData, "6");
    EXPECT_EQ(r2.FlagInsideEdgeData, "4");
    EXPECT_EQ(r2.FlagOverallThickData, "5");
    EXPECT_TRUE(r2.FlagOverallThick);
  }
}

TEST(SurfacingRow, SecondLayoutColumns) {
  RuduRurizaDefn r;
  r.Asize = "kept";
  // 267 columns end at JG (10 * 26 + 7), the last one checked below.
  r.decode2(letterrow(267));
  EXPECT_EQ(r.Asize, "kept");  // not a column of this layout
  EXPECT_EQ(r.Sph, "C");
  EXPECT_EQ(r.PALName, "Q");
  // Column Q fills three fields, since this layout has one design name for both eyes.
  EXPECT_EQ(r.RightDesign, "Q");
  EXPECT_EQ(r.LeftDesign, "Q");
  EXPECT_EQ(r.FS_BlockedHP, "W");
  EXPECT_EQ(r.FS_CribHeight, "AA");
  EXPECT_EQ(r.FS_CribWidth, "AB");
  EXPECT_EQ(r.FS_THKP, "AD");
  EXPECT_EQ(r.BCERUP, "AN");
  EXPECT_EQ(r.RearPuck, "AP");
  EXPECT_EQ(r.RS_BlockHP, "AZ");
  EXPECT_EQ(r.RS_InspectThickness, "BB");
  EXPECT_EQ(r.RS_CribWidth, "BE");
  EXPECT_EQ(r.RS_THKP, "BG");
  EXPECT_EQ(r.RS_THNP, "BI");
  EXPECT_EQ(r.RS_BlockPrismVal, "BK");
  EXPECT_EQ(r.NM_Centrey, "CA");
  EXPECT_EQ(r.GL_DesignCentration, "CD");
  EXPECT_EQ(r.GL_TempleRHBlockSKU, "CH");
  EXPECT_EQ(r.InsFrontSph, "CT");
  EXPECT_EQ(r.InsFrontPrismUp, "CY");
  EXPECT_EQ(r.LenscheckP1In, "DA");
  EXPECT_EQ(r.FrontFCOCUp, "DF");
  EXPECT_EQ(r.FrontMEIRadius, "DH");
  EXPECT_EQ(r.RearFCOCIn, "HA");
  EXPECT_EQ(r.RearMEIRadius, "HD");
  EXPECT_EQ(r.CmpDSph, "HU");
  EXPECT_EQ(r.codepath, "IN");
  EXPECT_EQ(r.NasBlockAngle, "IP");
  EXPECT_EQ(r.TmpBlockAngle, "IQ");
  EXPECT_EQ(r.FrGBaseX, "IS");
  EXPECT_EQ(r.BkGCrosX, "IV");
  EXPECT_EQ(r.ERDRIN, "IX");
  EXPECT_EQ(r.ERNRUP, "JC");
  EXPECT_EQ(r.FrontPower, "JE");
  EXPECT_EQ(r.RearCombined, "JG");
}

// Most thicknesses here are rounded to one decimal and written with two, so 2.34 becomes 2.30. The
// MEI thicknesses keep two decimals, 1.234 becoming 1.23. Blank input stays blank and does not
// turn into 0.00.
TEST(SurfacingRow, SecondLayoutNumbers) {
  RuduRurizaDefn r;
  r.decode2(makerow({{"X", "2.34"}, {"Y", " \t "}, {"Z", "2.5"}, {"AE", "2.35"}, {"AG", "2.25"}, {"BA", "-1.35"},
                     {"BC", "3"}, {"BD", ""}, {"BH", "0.05"}, {"BJ", "0.15"}, {"DG", "1.234"}, {"HC", "7"},
                     {"DI", "1.5"}, {"DJ", "-2"}, {"DK", "3.25"}, {"DL", "4"}, {"DM", "45"}, {"DN", "0.8"},
                     {"GU", "9"}, {"GZ", "1"}, {"HQ", "5.5"}, {"HR", "-6"}, {"HS", "30"}, {"HT", "1.2"}}));
  EXPECT_EQ(r.FS_GTHK, "2.30");
  EXPECT_EQ(r.FS_InspectThickness, "");
  EXPECT_EQ(r.FS_BoxCentreThick, "2.50");
  EXPECT_EQ(r.FS_THKA, "2.40");  // ties to even
  EXPECT_EQ(r.FS_THNA, "2.20");
  EXPECT_EQ(r.RS_GTHK, "-1.40");
  EXPECT_EQ(r.RS_BoxCentreThick, "3.00");
  EXPECT_EQ(r.RS_CribHeight, "");
  // 0.05 and 0.15 count as exact ties although a double cannot hold either exactly: the even
  // neighbours are 0.0 and 0.2. Rounding the stored binary values directly to one decimal would
  // give 0.1 for both.
  EXPECT_EQ(r.RS_THKA, "0.00");
  EXPECT_EQ(r.RS_THNA, "0.20");
  EXPECT_EQ(r.FrontMEIThick, "1.23");
  EXPECT_EQ(r.RearMEIThick, "7.00");
  // The six columns DI to DN become hundredths in order, so 1.5 is 150 and 45 is 4500.
  EXPECT_EQ(r.Dr_FNV1, (TMDrilldefn{150, -200, 325, 400, 4500, 80}));
  // Blank columns between the first and the sixth count as 0 and do not move the later values
  // forward.
  EXPECT_EQ(r.DR_FTH6, (TMDrilldefn{900, 0, 0, 0, 0, 100}));
  // This drilling has four columns, HQ to HT, so the first point 550, -600 is used again as the
  // second pair.
  EXPECT_EQ(r.Dr_RTMag, (TMDrilldefn{550, -600, 550, -600, 3000, 120}));
  EXPECT_EQ(r.Dr_RNPin, TMDrilldefn{});
}

TEST(SurfacingRow, InspectThicknessDebugSetting) {
  const std::string row = makerow({{"X", "2.34"}, {"Y", "9"}, {"BA", "3.06"}, {"BB", "8"}});
  RuduRurizaDefn r;
  r.decode2(row);
  // The front value is formatted with two decimals, while the rear one is passed on as it was
  // read.
  EXPECT_EQ(r.FS_InspectThickness, "9.00");
  EXPECT_EQ(r.RS_InspectThickness, "8");
  // The setting is static and so affects each row decoded by the process; it is turned off right
  // after the decode, before a check can fail.
  RuduRurizaDefn::debuginspectthickness = true;
  r.decode2(row);
  RuduRurizaDefn::debuginspectthickness = false;
  // With the setting on, columns Y and BB are ignored and the value comes from the thickness less
  // 0.20: 2.34 leads to 2.10 and 3.06 to 2.90.
  EXPECT_EQ(r.FS_InspectThickness, "2.10");
  EXPECT_EQ(r.RS_InspectThickness, "2.90");
}

TEST(SurfacingRow, ShortRowsQuotesAndKeys) {
  RuduRurizaDefn r;
  // Leftovers are put in first, to show that decoding a short row resets fields whose columns it
  // does not reach.
  r.FlagMass1 = true;
  r.Dr_FNV1.StX = 5;
  r.decode2("\"bx,12\",18,-2.00");
  EXPECT_EQ(r.EyeshapeName, "bx,12");  // one column
  EXPECT_EQ(r.DBL, "18");
  EXPECT_EQ(r.Sph, "-2.00");
  EXPECT_EQ(r.Cyl, "");
  EXPECT_FALSE(r.FlagMass1);
  EXPECT_EQ(r.Dr_FNV1.StX, 0);
  // The frame key is the first two characters in capitals; an empty name gives an empty key.
  EXPECT_EQ(r.framechange(), "BX");

  r.Matname = "gone";
  // A key row has the addition in F, ahead of the PD in G and the height in H.
  r.keydecode("fr9,18,+1.00,-0.50,90,2.00,32,20,Mat");
  EXPECT_EQ(r.Matname, "");  // cleared first; I is not a key column
  EXPECT_EQ(r.EyeshapeName, "fr9");
  EXPECT_EQ(r.OrdHt, "20");
  EXPECT_EQ(r.OverallAdd, "2.00");
  r.EyeshapeName.clear();
  EXPECT_EQ(r.framechange(), "");
}

// A plus cylinder is turned into a minus one, so +2.00 +0.50 x 90 and +2.50 -0.50 x 180 share a
// key. The axis goes to the nearest 5, 93 giving 95. A PD above 45 is halved, so 64.00 gives
// 32.00, 45 stays, and 45.01 gives 22.50. The bridge keeps two digits: 118 gives 18 and 7.6 gives
// 08. The addition is the last argument but stands before the height in the key.
TEST(SurfacingLookup, Keys) {
  TMObj t;
  const struct {
    const char *code, *dbl, *sph, *cyl, *axis, *pd, *ht, *add, *key;
  } cases[] = {
      {"BX12", "18", "+2.00", "+0.50", "90", "32", "20", "2", "BX:18:2.50:-0.50:180:32.00:2.00:20.00"},
      {"BX", "18", "+2.50", "-0.50", "180", "32", "20", "2", "BX:18:2.50:-0.50:180:32.00:2.00:20.00"},
      {"BX", "118", "-1", "0", "92", "64.00", "", "", "BX:18:-1.00:0.00:90:32.00:0.00:0.00"},
      {"B", "7.6", "-1", "-1", "93", "45", "18.5", "", "B:08:-1.00:-1.00:95:45.00:0.00:18.50"},
      {"BX", "18", "0", "0", "0", "45.01", "0", "0", "BX:18:0.00:0.00:0:22.50:0.00:0.00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(t.makeTMkey2(c.code, c.dbl, c.sph, c.cyl, c.axis, c.pd, c.ht, c.add), c.key) << c.key;
  // The older key leaves out bridge, axis and height and uses the PD of both eyes in whole
  // millimetres: 32 becomes 64, and the tie 64.5 goes to the even 64.
  EXPECT_EQ(t.xmakeTMkey("BX12", "+2.00", "+0.50", "32", "2"), "BX:2.50:-0.50:64:2.00");
  EXPECT_EQ(t.xmakeTMkey("BX", "-1", "0", "64.5", ""), "BX:-1.00:0.00:64:0.00");
}

TEST(SurfacingLookup, OldLookupRoundsHalvesToEven) {
  // Rows stored under the old keys of the binocular PDs 62 to 66; a PD below 50.00 is taken
  // as hundredths / 50, rounded, so 31.25 mm (62.5) goes to 62 and 32.75 mm (65.5) to 66.
  TMObj t;
  for (int pd = 62; pd <= 66; ++pd) {
    t.TMlist->Add("row " + std::to_string(pd));
    // The dictionary stores the row's position in TMlist as text, so the row must be added before
    // its entry is made.
    t.TMnv->setnamevalue(t.xmakeTMkey("BX", "-1.00", "0", std::to_string(pd), ""), std::to_string(t.TMlist->Count() - 1));
  }
  const struct {
    const char* ipd;
    const char* row;
  } cases[] = {
      {"31.25", "row 62"}, {"31.50", "row 63"}, {"31.74", "row 63"}, {"31.75", "row 64"},
      {"32.25", "row 64"}, {"32.26", "row 65"}, {"32.75", "row 66"}, {"64", "row 64"},
  };
  for (const auto& c : cases) EXPECT_EQ(t.xfindTMdata("BX", "-1.00", "0", c.ipd, ""), c.row) << c.ipd;
}

class SurfacingFile : public ::testing::Test {
 protected:
  void TearDown() override { platform::setcommandline(savedargs); }
  std::string file(const std::string& text) { return dir.write("tm.csv", text); }
  testsupport::TempDir dir;
  // Taken when the fixture is built, before a test can change the command line, so TearDown can
  // restore it.
  const std::vector<std::string> savedargs = platform::commandline();
};

const std::string title = "Eyeshape,DBL,Sph";

TEST_F(SurfacingFile, LoadAndFind) {
  TMObj t;
  const std::string row1 = "bx12,18,-2.00,+0.50,90,2.00,64,20,first";
  const std::string row2 = "BX,18,-1.50,-0.50,180,2.00,32,20,second";  // the same key
  const std::string row3 = ",18,-1.00,0,0,0,32,20,nocode";
  const std::string row4 = "Q,18,-1.00,0,0,0,32,20,short code";
  // Row 1 turns into the same key as row 2: bx12 shortens to BX, the powers become -1.50 -0.50 x
  // 180, and 64 is halved to 32. The first row keeps the key and the second is reported by its
  // key. Row 3 has no code and gets neither an entry nor an error, which leaves two entries.
  t.loadfile(file(title + "\r\n" + row1 + "\r\n" + row2 + "\r\n" + row3 + "\r\n" + row4 + "\r\n"));
  EXPECT_EQ(t.Titlestr, title);
  EXPECT_EQ(t.TMDelim, ',');
  EXPECT_EQ(t.TMnv->count(), 2);
  const std::string key = "BX:18:-1.50:-0.50:180:32.00:2.00:20.00";
  EXPECT_EQ(t.errorslist->Lines(), (std::vector<std::string>{key}));

  std::string uid;
  EXPECT_EQ(t.findTMdata2("BX", "18", "-2.00", "+0.50", "90", "32", "20", "2.00", uid), row1);
  EXPECT_EQ(uid, key);
  // The last line is the row's position in the list. The title is at 0, so row 1 is at 1; a failed
  // search logs -1.
  EXPECT_EQ(t.TMlog->Lines(), (std::vector<std::string>{"Usetable=FALSE", "UseAzure=FALSE", key, "1"}));
  EXPECT_EQ(t.findTMdatabyUID(uid), row1);
  EXPECT_EQ(t.findTMdata2("QX", "18", "-1.00", "0", "0", "32", "20", "0", uid), "");
  EXPECT_EQ(t.TMlog->Lines().back(), "-1");
  EXPECT_EQ(t.findTMdata2("Q", "18", "-1.00", "0", "0", "32", "20", "0", uid), row4);
  EXPECT_EQ(t.findTMdatabyUID("nothing"), "");

  // The old key pair looks in the same dictionary.
  t.TMnv->setnamevalue(t.xmakeTMkey("BX", "-2.00", "+0.50", "64", "2"), "2");
  EXPECT_EQ(t.xfindTMdata("BX", "-2.00", "+0.50", "32", "2"), row2);

  t.UseTable = true;
  t.TMlog->Clear();
  // A value is put in first to show that the search empties uid even when it finds nothing.
  uid = "x";
  EXPECT_EQ(t.findTMdata2("BX", "18", "-2.00", "+0.50", "90", "32", "20", "2.00", uid), "");
  EXPECT_EQ(uid, "");
  // With UseTable on, the loaded rows are not searched, so neither a key nor a position is logged.
  EXPECT_EQ(t.TMlog->Lines(), (std::vector<std::string>{"Usetable=TRUE", "UseAzure=FALSE"}));
  EXPECT_EQ(t.findTMdatabyUID(key), "");
  EXPECT_EQ(t.TMlog->Lines().back(), "Find TMData by UID");
}

TEST_F(SurfacingFile, BannerDelimiterAndMySQL) {
  TMObj t;
  std::map<std::string, std::string> titles{{"A", "Eyeshape"}, {"CK", "Mass"}, {"CL", "Temple"}, {"CM", "Inside"}, {"CN", "Overall"}};
  std::string titleline = makerow(titles, 95);
  // makerow writes commas, and this title needs semicolons to show that the delimiter is taken
  // from the file.
  std::replace(titleline.begin(), titleline.end(), ',', ';');
  t.loadfile(file("Surfacing export;v2\r\n" + titleline + "\r\nbx,18,-1,0,0,0,32,20\r\n"));
  EXPECT_EQ(t.TMDelim, ';');
  EXPECT_EQ(t.Titlestr, titleline);
  EXPECT_EQ(t.FlagMassstr, "Mass");
  EXPECT_EQ(t.FlagTempleEdgestr, "Temple");
  EXPECT_EQ(t.FlagInsideEdgestr, "Inside");
  EXPECT_EQ(t.FlagOverallThickstr, "Overall");
  EXPECT_EQ(t.TMnv->count(), 2);  // the title line is read as a row too, keyed EY
  std::string uid;
  EXPECT_EQ(t.findTMdata2("BX", "18", "-1", "0", "0", "32", "20", "0", uid), "bx,18,-1,0,0,0,32,20");

  // This name, in either case, is not opened as a file: it empties the rows and the dictionary.
  for (const char* name : {"MySQL", "mysql"}) {
    t.loadfile(name);
    EXPECT_TRUE(t.TMlist->Empty());
    EXPECT_EQ(t.TMnv->count(), 0);
    EXPECT_EQ(t.Titlestr, titleline);  // kept
  }
}

// The download and the poster's day log go to the test's own local folder.
TEST_F(SurfacingFile, Download) {
  registermailservices();
  // LOCALFOLDER leads localfolder() to the test's folder, so it must be set before the load writes
  // anything.
  platform::setcommandline({"test_calc", "LOCALFOLDER=" + dir.path()});
  const std::string body = title + "\r\nbx,18,-1,0,0,0,32,20\r\n";
  // The handler refers to body, which is declared before the server and therefore outlives it.
  testsupport::HttpServer server([&](httplib::Server& s) {
    s.Get("/tm.csv", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/csv"); });
  });
  TMObj t;
  t.loadfile(server.url("/tm.csv"));
  // The title line counts as a row, so one data row makes two.
  ASSERT_EQ(t.TMlist->Count(), 2);
  std::string uid;
  EXPECT_EQ(t.findTMdata2("BX", "18", "-1", "0", "0", "32", "20", "0", uid), "bx,18,-1,0,0,0,32,20");
  EXPECT_EQ(localfolder(), dir / "Vantorra/");
  EXPECT_TRUE(std::filesystem::exists(dir / ("Vantorra/QZRPost/" + todaydd() + ".qzrpost.log")));
}

}  // namespace
