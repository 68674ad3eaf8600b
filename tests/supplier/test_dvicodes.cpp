// The DVI code table: lookups and the index kept beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "supplier/QZRDVI.h"
#include "tests/supplier/dvifixtures.h"

namespace fs = std::filesystem;

namespace {

struct lookupcase {
  const char* code;
  char type;
  bool result;
  const char* mat;
  const char* style;
  const char* color;
  const char* treatment;
  const char* descrip;
};

class DviCodes : public ::testing::TestWithParam<lookupcase> {};

TEST_P(DviCodes, Lookup) {
  dvitestfolder folder;
  folder.putcodes();
  tQZRDVIObj dvi(folder.codes(), folder.exchange());
  const lookupcase& c = GetParam();
  std::string mat = "x", style = "x", color = "x", treatment = "x", descrip = "x";
  EXPECT_EQ(dvi.getDVICodes(c.code, c.type, mat, style, color, treatment, descrip), c.result);
  EXPECT_EQ(mat, c.mat);
  EXPECT_EQ(style, c.style);
  EXPECT_EQ(color, c.color);
  EXPECT_EQ(treatment, c.treatment);
  EXPECT_EQ(descrip, c.descrip);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DviCodes,
    ::testing::Values(
        // The last line of the asked type wins.
        lookupcase{"LENS1", 'L', true, "POLY", "SV2", "GRY", "", "Later line wins"},
        lookupcase{"LENS1", 'T', false, "", "", "", "AR1", "Treatment under a lens code"},
        // The type letter is compared exactly.
        lookupcase{"LENS1", 'l', true, "LOW", "LOWS", "", "", "Lower-case type"},
        // Another type: empty texts and false.
        lookupcase{"TINTONLY", 'L', false, "", "", "", "", ""},
        lookupcase{"TINTONLY", 'T', false, "", "", "", "TNT", "Tint only"},
        // An empty style: false, but the other columns.
        lookupcase{"NOSTYLE", 'L', false, "MAT3", "", "COL3", "TR3", "No style"},
        // The header is never matched.
        lookupcase{"Code", 't', false, "", "", "", "", ""},
        // Quoted fields keep their commas.
        lookupcase{"Q,1", 'L', true, "M,AT", "QS", "QC", "", "desc, with comma"},
        // Missing trailing columns read as empty.
        lookupcase{"SHORT", 'L', false, "SM", "", "", "", ""},
        lookupcase{"UNKNOWN", 'L', false, "", "", "", "", ""},
        lookupcase{"", 'L', false, "", "", "", "", ""}));

TEST(DviTable, DecodeLine) {
  dvitestfolder folder;
  tQZRDVIObj dvi(folder.codes(), folder.exchange());
  dvi.decodedviline("A1,Tx,m,\"s,t\",c");
  EXPECT_EQ(dvi.d.Tesmaracode, "A1");
  EXPECT_EQ(dvi.d.Tesmaratype, 'T');
  EXPECT_EQ(dvi.d.DVIMat, "m");
  EXPECT_EQ(dvi.d.DVIStyle, "s,t");
  EXPECT_EQ(dvi.d.DVIColor, "c");
  EXPECT_EQ(dvi.d.DVITreatment, "");
  dvi.decodedviline("B2");
  EXPECT_EQ(dvi.d.Tesmaratype, '\0');
  EXPECT_EQ(dvi.d.DVIDescrip, "");
}

TEST(DviIndex, BuiltAndWrittenWhenMissing) {
  dvitestfolder folder;
  folder.putcodes();
  tQZRDVIObj dvi(folder.codes(), folder.exchange());
  EXPECT_TRUE(dvi.Indexrebuilt);
  EXPECT_EQ(sortedlines(readbytes(folder.index())),
            "LENS1=1:2:3:9\nNOSTYLE=5\nQ,1=6\nSHORT=8\nTINTONLY=4\n");
}

// The index on disk against the table's date and content.
struct indexcase {
  const char* name;
  const char* index;  // text of DVIhash.txt
  int age;            // seconds the index is newer than the table (0: same time, <0: older)
  bool rebuilt;
};

class DviIndexAge : public ::testing::TestWithParam<indexcase> {};

constexpr const char* GoodIndex = "LENS1=1:2:3:9\r\nTINTONLY=4\r\nNOSTYLE=5\r\nQ,1=6\r\nSHORT=8\r\n";

TEST_P(DviIndexAge, RebuiltUnlessNewerAndFitting) {
  const indexcase& c = GetParam();
  dvitestfolder folder;
  folder.putcodes();
  writebytes(folder.index(), c.index);
  const auto t = fs::last_write_time(folder.table());
  fs::last_write_time(folder.index(), t + std::chrono::seconds(c.age));
  tQZRDVIObj dvi(folder.codes(), folder.exchange());
  EXPECT_EQ(dvi.Indexrebuilt, c.rebuilt);
  if (c.rebuilt)
    EXPECT_EQ(sortedlines(readbytes(folder.index())), sortedlines(GoodIndex));
  else
    EXPECT_EQ(readbytes(folder.index()), c.index);
  // Whatever was on disk, the lookups are right.
  std::string m, s, co, t2, de;
  EXPECT_TRUE(dvi.getDVICodes("LENS1", 'L', m, s, co, t2, de));
  EXPECT_EQ(s, "SV2");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DviIndexAge,
    ::testing::Values(
        indexcase{"newer", GoodIndex, 60, false},
        indexcase{"same time", GoodIndex, 0, true},
        indexcase{"older", GoodIndex, -60, true},
        // Newer but no longer the table's: rows point at other lines.
        indexcase{"wrong rows", "LENS1=4:5\r\nTINTONLY=1\r\nNOSTYLE=2\r\nQ,1=3\r\nSHORT=6:8:9\r\n", 60, true},
        // Newer but a row beyond the table, or the header.
        indexcase{"beyond", "LENS1=1:2:3:9:40\r\nTINTONLY=4\r\nNOSTYLE=5\r\nQ,1=6\r\nSHORT=8\r\n", 60, true},
        indexcase{"header", "LENS1=1:2:3:9\r\nTINTONLY=4\r\nNOSTYLE=5\r\nQ,1=6\r\nSHORT=8\r\nCode=0\r\n", 60, true},
        // Newer but rows of the table missing from it.
        indexcase{"short", "LENS1=1:2\r\nTINTONLY=4\r\n", 60, true},
        indexcase{"garbage", "LENS1\r\n", 60, true}),
    [](const ::testing::TestParamInfo<indexcase>& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(DviIndex, MissingTableGivesAnEmptyIndex) {
  dvitestfolder folder;
  writebytes(folder.index(), GoodIndex);
  tQZRDVIObj dvi(folder.codes(), folder.exchange());
  EXPECT_TRUE(dvi.Indexrebuilt);
  EXPECT_EQ(dvi.DVICSVList.Count(), 0);
  EXPECT_EQ(readbytes(folder.index()), "");
  std::string m, s, c, t, d;
  EXPECT_FALSE(dvi.getDVICodes("LENS1", 'L', m, s, c, t, d));
}

TEST(DviIndex, NoFilesAtAll) {
  dvitestfolder folder;
  tQZRDVIObj dvi(folder.codes(), folder.exchange());
  EXPECT_TRUE(fs::exists(folder.index()));
  EXPECT_EQ(dvi.DVIHashlist.Count(), 0);
}

TEST(DviIndex, CannotBeWritten) {
  dvitestfolder folder;
  const std::string missing = folder.codes() + "/nothere";
  EXPECT_THROW(tQZRDVIObj(missing, folder.exchange()), tDVIIndexError);
  std::string error;
  EXPECT_EQ(newdviobj(missing, folder.exchange(), "", error), nullptr);
  EXPECT_NE(error.find("DVIhash.txt"), std::string::npos) << error;
}

TEST(DviIndex, FoldersGetTheirSeparator) {
  dvitestfolder folder;
  std::string error;
  const auto dvi = newdviobj(folder.codes(), folder.exchange(), "SITE", error);
  ASSERT_NE(dvi, nullptr) << error;
  EXPECT_EQ(dvi->DVICSVFolder, folder.codes() + "/");
  EXPECT_EQ(dvi->DVIXMLFolder, folder.exchange() + "/");
  EXPECT_EQ(dvi->DVISiteName, "SITE");
  EXPECT_EQ(error, "");
}

}  // namespace
