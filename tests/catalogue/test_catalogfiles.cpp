// Finding the current version of a catalogue kind along the folder chain, and the hash side
// files beside it.
#include <gtest/gtest.h>

#include "catalogue/catalogfiles.h"
#include "catalogue/dataobj.h"
#include "catalogue/hashedlist.h"
#include "tests/catalogue/catalogtestfiles.h"

namespace {

std::string base(const std::string& path) { return std::filesystem::path(path).filename().string(); }

struct FinderCase {
  const char* name;
  std::vector<std::string> files;  // in the shared folder
  std::string current;             // expected current file name
  std::vector<std::string> gone;   // deleted during the search
};

class Finder : public ::testing::TestWithParam<FinderCase> {};

// Finding the current version also deletes old ones, so both sides are checked: the files listed
// as gone must be gone, and the others must survive.
TEST_P(Finder, SharedFolder) {
  tcatalogfolders t;
  const FinderCase& c = GetParam();
  for (const auto& f : c.files) tcatalogfolders::write(t.shared + f, {"Code,Description"});
  tdataobj d;
  d.filesfolder = t.shared;
  EXPECT_EQ(base(d.FindcurrentLensDataname()), c.current);
  for (const auto& f : c.gone) EXPECT_FALSE(tcatalogfolders::exists(t.shared + f)) << f;
  for (const auto& f : c.files) {
    if (std::find(c.gone.begin(), c.gone.end(), f) == c.gone.end()) {
      EXPECT_TRUE(tcatalogfolders::exists(t.shared + f)) << f;
    }
  }
}

// Both ends are included: numbered(1, 12) gives twelve names.
std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back("Lenses." + std::to_string(i));
  return v;
}

// Versions compare as numbers, not as text, so 10 beats 9 and 10000 beats 9999. The ten highest
// stay: of 1 to 12, versions 1 and 2 are deleted, and of 9990 to 10000 only 9990. A bare name
// counts as version 0 and so loses to Lenses.1 but beats Lenses.csv. With no numbered or bare
// file, .csv is preferred to .data, and .bak is never chosen here. Letter case is ignored
// throughout.
INSTANTIATE_TEST_SUITE_P(
    Versions, Finder,
    ::testing::Values(
        FinderCase{"ByNumber", {"Lenses.9", "Lenses.10"}, "Lenses.10", {}},
        FinderCase{"KeepsTen", numbered(1, 12), "Lenses.12", {"Lenses.1", "Lenses.2"}},
        FinderCase{"PastFourDigits", {"Lenses.9999", "Lenses.10000"}, "Lenses.10000", {}},
        FinderCase{"PruneKeepsNewest",
                   {"Lenses.9990", "Lenses.9991", "Lenses.9992", "Lenses.9993", "Lenses.9994",
                    "Lenses.9995", "Lenses.9996", "Lenses.9997", "Lenses.9998", "Lenses.9999",
                    "Lenses.10000"},
                   "Lenses.10000",
                   {"Lenses.9990"}},
        FinderCase{"BareNameIsVersionZero", {"Lenses", "Lenses.csv"}, "Lenses", {}},
        FinderCase{"BareNameLosesToOne", {"Lenses", "Lenses.1"}, "Lenses.1", {}},
        FinderCase{"OtherForm", {"Lenses.bak", "Lenses.csv", "Lenses.data"}, "Lenses.csv", {}},
        FinderCase{"OtherFormAnyCase", {"LENSES.CSV", "Lenses.data"}, "LENSES.CSV", {}},
        FinderCase{"BaseFile", {"Lenses.bak", "Lenses.data"}, "Lenses.data", {}},
        FinderCase{"MixedCase", {"lenses.3", "LENSES.2"}, "lenses.3", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first folder in the chain that holds a version wins. Numbers are not compared between
// folders, so the user's version 1 hides the shared version 40.
TEST(FinderChain, UserVersionHidesShared) {
  tcatalogfolders t;
  tcatalogfolders::write(t.user + "Lenses.1", {"Code"});
  tcatalogfolders::write(t.shared + "Lenses.40", {"Code"});
  tdataobj d;
  d.filesfolder = t.shared;
  d.Userfilesfolder = t.user;
  d.UserGroupfilesfolder = t.group;
  EXPECT_EQ(d.FindcurrentLensDataname(), t.user + "Lenses.1");
  EXPECT_EQ(d.DataObjLoglist.Strings(0), "Usersfile");
  EXPECT_EQ(d.DataObjLoglist.Strings(1), "Lenscheck:" + t.user);
}

// Frames come from the frame group folder although the group folder has a higher number. The lens
// file in the frame group folder is passed over, and the lens search goes on to the group folder.
TEST(FinderChain, FrameGroupOnlyForFramesAndShapes) {
  tcatalogfolders t;
  tcatalogfolders::write(t.framegroup + "Frames.2", {"Code"});
  tcatalogfolders::write(t.framegroup + "Lenses.2", {"Code"});
  tcatalogfolders::write(t.group + "Frames.5", {"Code"});
  tcatalogfolders::write(t.group + "Lenses.5", {"Code"});
  tdataobj d;
  d.filesfolder = t.shared;
  d.Userfilesfolder = t.user;
  d.UserGroupfilesfolder = t.group;
  d.UserFrameGroupfilesfolder = t.framegroup;
  EXPECT_EQ(d.FindCurrentFrameDataname(), t.framegroup + "Frames.2");
  EXPECT_EQ(d.FindcurrentLensDataname(), t.group + "Lenses.5");
  EXPECT_GT(d.CurrentFramesdatafiledate, 40000.0);
}

// When no folder has a lens file, the search creates one holding just the header line. It goes
// into the shared folder even though the user folder comes earlier in the chain.
TEST(FinderChain, BaseFileCreatedInSharedOnly) {
  tcatalogfolders t;
  tdataobj d;
  d.filesfolder = t.shared;
  d.Userfilesfolder = t.user;
  EXPECT_EQ(d.FindcurrentLensDataname(), t.shared + "Lenses.data");
  EXPECT_EQ(tcatalogfolders::read(t.shared + "Lenses.data"),
            "Code,Material,Colour,Style,Design,Description,AR,Hard,Tint,UV,Index,Form,"
            "OrganicMineral,Default,Manuf,Min.Fitt.Ht\r\n");
  EXPECT_FALSE(tcatalogfolders::exists(t.user + "Lenses.data"));
  // Kinds without a base file, and restrictions unless asked, find nothing.
  EXPECT_EQ(d.FindCurrentSunglassDataname(), "");
  EXPECT_EQ(d.FindCurrentGlazeSettingDataname(""), "");
  // With false the search only looks and leaves the folder as it is, which the next line confirms.
  EXPECT_EQ(d.FindCurrentRestrictDataname(false), "");
  EXPECT_FALSE(tcatalogfolders::exists(t.shared + "Restrict.data"));
  EXPECT_EQ(d.FindCurrentPriceDataname(), "");
  EXPECT_FALSE(tcatalogfolders::exists(t.shared + "Prices.data"));
}

TEST(FinderChain, GlazingFolderReplacesChain) {
  tcatalogfolders t;
  tcatalogfolders::write(t.shared + "GlazingSettings.3", {"Frame"});
  tcatalogfolders::write(t.group + "GlazingSettings.1", {"Frame"});
  tdataobj d;
  d.filesfolder = t.shared;
  EXPECT_EQ(d.FindCurrentGlazeSettingDataname(""), t.shared + "GlazingSettings.3");
  // The group folder is not set on the object, so this file can be reached only through the
  // argument. Its version 1 is taken over the shared version 3.
  EXPECT_EQ(d.FindCurrentGlazeSettingDataname(t.group), t.group + "GlazingSettings.1");
  // The hash file name follows the latest search, so it now points into the group folder.
  EXPECT_EQ(d.CurrentGlazeSettingHashfilename, t.group + "GlazingSettingshash.1");
}

TEST(SideFiles, OtherVersionsDeleted) {
  tcatalogfolders t;
  for (const auto& f : {"Lenses.11", "Lenses.12", "Lenseshash.11", "Lenseshash.12",
                        "Lenseshash.data", "Rangeshash.3"})
    tcatalogfolders::write(t.shared + f, {"Code"});
  tdataobj d;
  d.filesfolder = t.shared;
  EXPECT_EQ(d.FindcurrentLensDataname(), t.shared + "Lenses.12");
  EXPECT_EQ(d.CurrentLensHashfilename, t.shared + "Lenseshash.12");
  EXPECT_TRUE(tcatalogfolders::exists(t.shared + "Lenseshash.12"));
  EXPECT_FALSE(tcatalogfolders::exists(t.shared + "Lenseshash.11"));
  EXPECT_FALSE(tcatalogfolders::exists(t.shared + "Lenseshash.data"));
  EXPECT_TRUE(tcatalogfolders::exists(t.shared + "Rangeshash.3"));
}

// The word hash goes in front of the extension of the last path part. A name without an extension
// comes back unchanged, and a dot in a folder name such as /a.b does not count as one.
TEST(SideFiles, Names) {
  const std::pair<const char*, const char*> cases[] = {
      {"Lenses.12", "Lenseshash.12"},
      {"Lenses.csv", "Lenseshash.csv"},
      {"/x/y/Prices.data", "/x/y/Priceshash.data"},
      {"Frames", "Frames"},
      {"/a.b/Frames", "/a.b/Frames"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(tdataobj::FindHashFilename(in), out) << in;
}

// Row numbers may be joined with either a colon or a semicolon, and blanks around them are
// ignored: "2;4; 5" gives 2, 4 and 5. An unknown key gives an empty list.
TEST(HashedList, RowsIgnoreCaseAndJoiners) {
  thashedlist h;
  h.Add("AB1=1:3");
  h.Add("cd2", "2;4; 5");
  h.Add("AB1=9");  // a later line of the same name is not used
  EXPECT_EQ(h.rowsof("ab1"), (std::vector<int>{1, 3}));
  EXPECT_EQ(h.rowsof("CD2"), (std::vector<int>{2, 4, 5}));
  EXPECT_TRUE(h.rowsof("zz").empty());
}

TEST(HashedList, BuildsFromColumnWithQuotes) {
  StringList lines{"Code,Name,Key", "A1,\"x,y\",K1", " A1 ,n,K2", ",n,K1", "B2,n"};
  thashedlist h;
  // Row 0 is the header, so data rows count from 1. " A1 " is trimmed and joins A1 as row 2, and
  // row 3 has no code and is skipped, which leaves A1 with rows 1 and 2 and B2 with row 4.
  buildhashedindex(lines, h, 0, ',', ':');
  ASSERT_EQ(h.Count(), 2);
  EXPECT_EQ(h.Strings(0), "A1=1:2");
  EXPECT_EQ(h.Strings(1), "B2=4");
  // The comma inside the quotes does not split the field, so K1 is still column 2 of row 1. Row 3
  // has K1 as well, giving "1;3"; row 4 ends before that column.
  buildhashedindex(lines, h, 2, ',', ';');
  EXPECT_EQ(h.Values("k1"), "1;3");
  // Columns count from 0 and the surrounding quotes are dropped; a column past the end gives an
  // empty text.
  EXPECT_EQ(catalogfield("a,\"b,c\",d", ',', 1), "b,c");
  EXPECT_EQ(catalogfield("a,b", ',', 5), "");
}

// The spelling met first becomes the stored key, and later spellings add their rows to it: sv1,
// SV1 and Sv1 share rows 1, 3 and 4 under sv1.
TEST(HashedList, CodesDifferingOnlyInCaseAreOneKey) {
  StringList lines{"Code,Name", "sv1,a", "SV2,b", "SV1,c", "Sv1,d", "sv2,e"};
  thashedlist h;
  buildhashedindex(lines, h, 0, ',', ':');
  ASSERT_EQ(h.Count(), 2);
  EXPECT_EQ(h.Strings(0), "sv1=1:3:4");
  EXPECT_EQ(h.Strings(1), "SV2=2:5");
  struct Case {
    const char* key;
    std::vector<int> rows;
  };
  for (const Case& c : {Case{"sv1", {1, 3, 4}}, Case{"SV1", {1, 3, 4}}, Case{"Sv1", {1, 3, 4}},
                        Case{"sv2", {2, 5}}, Case{"SV2", {2, 5}}})
    EXPECT_EQ(h.rowsof(c.key), c.rows) << c.key;
  StringList found;
  // The lines come back in file order with their own spelling, whichever spelling was asked for.
  rowsforkey(h, lines, "SV1", ':', found);
  EXPECT_EQ(found.Lines(), (std::vector<std::string>{"sv1,a", "SV1,c", "Sv1,d"}));
}

TEST(LineReader, EncodingsAndBreaks) {
  tcatalogfolders t;
  const std::string p = t.shared + "x.txt";
  {
    // The enclosing block closes the stream, so the bytes are on disk before the file is read.
    std::ofstream out(p, std::ios::binary);
    out << "Code\r\nA\xE9\r\n\nB\nC";  // Windows-1252 e acute, CR LF and LF, no final break
  }
  StringList l;
  ASSERT_TRUE(readcataloglines(p, l, false));
  // The five lines are Code, the accented A, a blank one, B and C; the last counts although no
  // break follows it. The lone byte E9 is turned into the UTF-8 pair C3 A9. Passing true below
  // drops the blank line and leaves four.
  ASSERT_EQ(l.Count(), 5);
  EXPECT_EQ(l.Strings(1), "A\xC3\xA9");
  EXPECT_EQ(l.Strings(2), "");
  ASSERT_TRUE(readcataloglines(p, l, true));
  EXPECT_EQ(l.Count(), 4);
  EXPECT_FALSE(readcataloglines(t.shared + "missing", l, true));
}

}  // namespace
