// The lens record: hand-written lens lines decoded and encoded, the index forms and defaults,
// the Min.Ht. sub-fields, the Frame and Apps columns, the material and index predicates, the
// default Abbe number and density tables, and catalogue membership with "#", "!" and flags.
#include <gtest/gtest.h>

#include "catalogue/lensdetail.h"
#include "tests/catalogue/cataloguetest.h"

namespace {

// Runs lens lines through the lens record: each is decoded, its fields or predicates are checked,
// and the encoded line is compared with the expected one. Decoding tidies the input and fills in
// some defaults, so a line need not come back as it went in. Encoding changes the record as well,
// for instance by turning an index into thousandths. The Apps column holds flags and catalogue
// lists separated by colons, which the membership methods edit in place. The delimiter is a
// global, which matters wherever a test splits an encoded line itself.
class LensLine : public cataloguetest::Locale {};
CATALOGUE_LOCALES(LensLine);

TEST_P(LensLine, DecodesAndEncodesBack) {
  struct Case {
    std::string in, out;  // out empty: the line comes back as it was
  };
  // Where the second line differs it shows what decoding did: 1.6 became 1600, an empty source
  // became General, and an empty design on a Single lens became Regular.
  const Case cases[] = {
      // Every column set; comes back unchanged.
      {L({"SV15CL", "CR39", "Clear", "Single Vision", "Regular", "SV 1.5 Clear (ST)", "HMC", "HC",
          "0", "0", "1500", "1", "O", "", "Acme", "18M:-22:B30", "58", "1.32", "RE:FAM1",
          "S:O:#CAT1;CAT2", "3", "CL"}),
       ""},
      // Index in dioptres, no source, remote-edged only, discontinued, days and colour empty.
      {L({"PR16", "Poly", "Grey", "Varifocal", "Comfort", "Prog 1.6 Transitions", "", "", "", "",
          "1.6", "4", "P", "AR1", "", "16M:-20:B28", "", "", "2", "D", "", ""}),
       L({"PR16", "Poly", "Grey", "Varifocal", "Comfort", "Prog 1.6 Transitions", "", "", "", "",
          "1600", "4", "P", "AR1", "General", "16M:-20:B28", "", "", "2", "D", "", ""})},
      // Coat required "0" means none; remote edging "1"; heights without corridors.
      {L({"BF70", "Glass", "White", "Bifocal", "D28", "Flat top", "", "", "", "", "1700", "2",
          "G", " 0 ", "Vetro", "20:B32", "39", "2.99", "1", "A", "5", "W"}),
       L({"BF70", "Glass", "White", "Bifocal", "D28", "Flat top", "", "", "", "", "1700", "2",
          "G", "", "Vetro", "20:B32", "39", "2.99", "1", "A", "5", "W"})},
      // Trimmed columns; a plain family without remote edging.
      {L({"T1", " CR39 ", " Brown", "Single ", "", "Tinted", "", "", "", "", "1500", "1", "O",
          "", "Acme", "", "", "", "FAMX", "", "", ""}),
       L({"T1", "CR39", "Brown", "Single", "Regular", "Tinted", "", "", "", "", "1500", "1", "O",
          "", "Acme", "", "", "", "FAMX", "", "", ""})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Each case needs a new record, because some fields survive a clear.
    lens_detaildefn lens;
    lens.lensdecode(c.in);
    EXPECT_EQ(lens.lensencode(), c.out.empty() ? c.in : c.out);
  }
}

TEST_P(LensLine, IndexForms) {
  struct Case {
    std::string column, index, twodp;
  };
  // Values below 2 are taken as an index and multiplied by 1000, so 1.498 becomes 1498. From 2
  // upwards the text is kept, yet the two-decimal form still reads it as a plain index.
  const Case cases[] = {
      {"1.6", "1600", "1.60"}, {"1600", "1600", "1.60"}, {"1.498", "1498", "1.50"},
      {"1585", "1585", "1.58"},  // a half goes to the even neighbour
      {"1595", "1595", "1.60"},  {"2", "2", "2.00"},       {"2.1", "2.1", "2.10"},
      {"1.5", "1500", "1.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    lens_detaildefn lens;
    // The index is the eleventh column, after nine empty ones.
    lens.lensdecode(L({"X", "", "", "", "", "", "", "", "", "", n(c.column)}));
    EXPECT_EQ(lens.inrefindex, n(c.index));
    EXPECT_EQ(lens.indexto2dp(), n(c.twodp));
  }
  // An index held in dioptres is written in thousandths, in the record too.
  lens_detaildefn lens;
  lens.incode = "X";
  // Setting the field directly skips the conversion done by decoding, so the encoder has to do it.
  lens.inrefindex = "1.67";
  EXPECT_NE(lens.lensencode().find(L({"1670", ""})), std::string::npos);
  EXPECT_EQ(lens.inrefindex, "1670");
  EXPECT_EQ(lens.refindexasint(), 1670);
  lens.inrefindex = "1.74";
  // Reading the index as a number converts it too, without an encode first.
  EXPECT_EQ(lens.refindexasint(), 1740);
  EXPECT_EQ(lens.indexto2dp(), n("1.74"));
  lens.inorganicmineral = "O";
  lens.inrefindex = "1600";
  EXPECT_EQ(lens.basematerial(), "O1600");
  // The rounded form groups lenses by two decimals: 1598 and 1600 would both give 1.60.
  EXPECT_EQ(lens.basematerialrounded(), "O" + n("1.60"));
}

TEST_P(LensLine, DefaultsFillAbbeAndDensityOnlyWhenAsked) {
  const std::string line = L({"P", "CR39", "Clear", "", "", "", "", "", "", "", "1.5", "1", "O"});
  lens_detaildefn lens;
  lens.lensdecode(line);
  EXPECT_EQ(lens.inabbe, "");
  // Defaults are off in a new record. Once on, they match the tables' values for organic 1500, 58
  // and 1.32. The tables answer nothing for "1.5", so the index has to be converted before they
  // are consulted.
  lens.setdefaults = true;
  lens.lensdecode(line);
  EXPECT_EQ(lens.inabbe, "58");
  EXPECT_EQ(lens.indensity, "1.32");
  lens.lensdecode(L({"P", "CR39", "Clear", "", "", "", "", "", "", "", "1500", "1", "O", "", "",
                     "", "60", "1.4"}));
  EXPECT_EQ(lens.inabbe, "60");  // a given value stays
  EXPECT_EQ(lens.indensity, "1.4");
}

TEST(LensDetail, MinHeightSubFields) {
  struct Case {
    std::string column, minht, fromtop, frameb;
    bool multi;
    std::string encoded;
  };
  // The sub-fields may come in any order but are written as height, distance from the top, then
  // "B" with the frame height. A number with a minus is the distance from the top, "M" marks
  // several corridors, and B305 keeps just 30. Without a height the leading colon holds its place,
  // as in ":-22".
  const Case cases[] = {
      {"16M:-20:B28", "16", "-20", "28", true, "16M:-20:B28"},
      {"18", "18", "", "", false, "18"},
      {"B305:14", "14", "", "30", false, "14:B30"},
      {"-22", "", "-22", "", false, ":-22"},
      {"14:16M", "16", "", "", true, "16M"},  // a later height wins
      {"", "", "", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    lens_detaildefn lens;
    lens.lensdecode("X,,,,,,,,,,1500,1,O,,,," + c.column);
    lens.lensdecode("X,,,,,,,,,,1500,1,O,,," + c.column);
    EXPECT_EQ(lens.inminfittht, c.minht);
    EXPECT_EQ(lens.infitthtfromtop, c.fromtop);
    EXPECT_EQ(lens.inminframeb, c.frameb);
    EXPECT_EQ(lens.inmulticorridor, c.multi);
    // The encoder writes this global delimiter, so it must be a comma for the split to find the
    // heights in field 15.
    lensdelimiter = ',';
    StringList f;
    splitwithfallback(lens.lensencode(), f, ',');
    EXPECT_EQ(f[15], c.encoded);
  }
}

TEST(LensDetail, FrameColumn) {
  struct Case {
    std::string column;
    bool remote, only;
    std::string family, encoded;
  };
  // A lone 1 means remote edging and a lone 2 remote edging only, while another number such as 3
  // is dropped. Other text is a frame family, which implies remote edging only behind "RE:".
  const Case cases[] = {
      {"RE:FAM1", true, false, "FAM1", "RE:FAM1"},
      {"re:FAM1", false, false, "re:FAM1", "re:FAM1"},  // the marker is upper-case
      {"2", true, true, "", "2"},
      {"1", true, false, "", "1"},
      {"3", false, false, "", ""},
      {"FAM2", false, false, "FAM2", "FAM2"},
      {"", false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    lens_detaildefn lens;
    lens.lensdecode("X,,,,,,,,,,1500,1,O,,,,,," + c.column);
    EXPECT_EQ(lens.inremoteedge, c.remote);
    EXPECT_EQ(lens.inremoteedgeonly, c.only);
    EXPECT_EQ(lens.inframefamily, c.family);
    StringList f;
    splitwithfallback(lens.lensencode(), f, ',');
    EXPECT_EQ(f[18], c.encoded);
  }
  // Remote-edged only with a family is written as the family, read back as remote edging.
  lens_detaildefn lens;
  lens.incode = "X";
  // The column holds either the number 2 or a family, so the "only" flag cannot be kept beside
  // FAM3.
  lens.inremoteedge = lens.inremoteedgeonly = true;
  lens.inframefamily = "FAM3";
  lens_detaildefn back;
  back.lensdecode(lens.lensencode());
  EXPECT_TRUE(back.inremoteedge);
  EXPECT_FALSE(back.inremoteedgeonly);
  EXPECT_EQ(back.inframefamily, "FAM3");
}

TEST(LensDetail, AppsFlags) {
  struct Case {
    std::string apps;
    bool vantorra, tesmara, pellavor, inventory, discontinued;
  };
  // An empty column leaves the lens usable in three of the four applications, and inventory has to
  // be switched on with O. Flags are read in either case. A column holding only catalogues is not
  // the same as an empty one: none of the applications is on.
  const Case cases[] = {
      {"S:O", true, false, true, true, false},
      {"", true, true, true, false, false},
      {"D", false, false, false, false, true},
      {"s:a", true, true, false, false, false},
      // Catalogue ids ending in a flag letter are not flags.
      {"#OLD;STD", false, false, false, false, false},
      {"#CATA:!PRO", false, false, false, false, false},
      {"#OLD:D", false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apps);
    lens_detaildefn lens;
    lens.lensdecode("X,,,,,,,,,,1500,1,O,,,,,,," + c.apps);
    // A filled column is held with a closing colon, and an empty one stays empty.
    EXPECT_EQ(lens.inapplication, c.apps.empty() ? "" : c.apps + ":");
    EXPECT_EQ(lens.UseinVantorra(), c.vantorra);
    EXPECT_EQ(lens.UseinTesmara(), c.tesmara);
    EXPECT_EQ(lens.UseinPellavor(), c.pellavor);
    EXPECT_EQ(lens.UseinInventory(), c.inventory);
    EXPECT_EQ(lens.Discontinued(), c.discontinued);
  }
  // After the catalogues are cleared the flags still answer.
  lens_detaildefn lens;
  lens.lensdecode("X,,,,,,,,,,1500,1,O,,,,,,,S:#CAT1:A");
  lens.clearcatalogue();
  // Clearing also removes the closing colon, so the last flag must be found without one.
  EXPECT_EQ(lens.inapplication, "S:A");
  EXPECT_TRUE(lens.UseinTesmara());
  EXPECT_TRUE(lens.UseinVantorra());
}

TEST(LensDetail, Membership) {
  lens_detaildefn lens;
  lens.lensdecode("X,,,,,,,,,,1500,1,O,,,,,,,S:#C1;c2:!C3:#C4");
  // With two "#" entries the list methods report the last one, while the membership check below
  // looks through them all.
  EXPECT_EQ(lens.getcatalogue(), "C4");
  StringList in, out;
  lens.getcatalogues(in, out);
  EXPECT_EQ(in.Lines(), std::vector<std::string>{"C4"});
  EXPECT_EQ(out.Lines(), std::vector<std::string>{"C3"});
  EXPECT_TRUE(lens.catalogueset("C2"));  // the first entry naming it decides
  EXPECT_TRUE(lens.catalogueset("c1"));
  EXPECT_FALSE(lens.catalogueset("C3"));
  EXPECT_FALSE(lens.catalogueset("C9"));

  // Here the exclusion stands before the inclusion, so the lens is out.
  lens.lensdecode("X,,,,,,,,,,1500,1,O,,,,,,,!C1:#C1");
  EXPECT_FALSE(lens.catalogueset("C1"));
  // A flag is not a catalogue id, even when the name asked for is the same.
  lens.lensdecode("X,,,,,,,,,,1500,1,O,,,,,,,S");
  EXPECT_FALSE(lens.catalogueset("S"));

  lens.lensdecode("X,,,,,,,,,,1500,1,O,,,,,,,S:O");
  // The new list goes behind the flags. The second b2 is dropped because ids are compared without
  // regard to case.
  lens.addcatalogue("B2;A1;b2");
  EXPECT_EQ(lens.inapplication, "S:O:#B2;A1");
  // New ids join the existing list and A1 is not repeated.
  lens.addcatalogue("A1;N3");
  EXPECT_EQ(lens.inapplication, "S:O:#B2;A1;N3");
  lens.addcatalogue("");
  EXPECT_EQ(lens.inapplication, "S:O:#B2;A1;N3");

  lens.removecatalogue("a1");
  EXPECT_EQ(lens.inapplication, "S:O:#B2;N3");
  lens.removecatalogue("ZZ");
  EXPECT_EQ(lens.inapplication, "S:O:#B2;N3");
  // When the last id goes, the "#" and its colon go too, so no empty list is left behind.
  lens.removecatalogue("B2");
  lens.removecatalogue("N3");
  EXPECT_EQ(lens.inapplication, "S:O");

  StringList inc{"K1", "K2"}, exc{"K3"};
  // Both lists are replaced as a whole and the flags in front are kept. An empty list writes no
  // entry.
  lens.setcatalogues(inc, exc);
  EXPECT_EQ(lens.inapplication, "S:O:#K1;K2:!K3");
  inc.Clear();
  lens.setcatalogues(inc, exc);
  EXPECT_EQ(lens.inapplication, "S:O:!K3");
  lens.clearcatalogue();
  EXPECT_EQ(lens.inapplication, "S:O");
  lens.inapplication = "S:O:";
  lens.clearcatalogue();  // nothing deleted: the field stays as it is
  EXPECT_EQ(lens.inapplication, "S:O:");
}

TEST(LensDetail, MaterialPredicates) {
  struct Case {
    std::string letter, index, descrip;
    bool glass, poly, trivex, transition, polarised;
  };
  // The letter comes first: M at 1590 is glass, while P at 1595 is polycarbonate by its index
  // alone. A missing letter counts as plastic. Trivex covers 1530 but not 1536. Transition and
  // polarised lenses are recognised by words in the description, in either case.
  const Case cases[] = {
      {"G", "1600", "", true, false, false, false, false},
      {"M", "1590", "", true, false, false, false, false},
      {"O", "1585", "Polycarbonate", false, true, false, false, false},
      {"P", "1595", "", false, true, false, false, false},
      {"", "1530", "", false, false, true, false, false},
      {"O", "1536", "", false, false, false, false, false},
      {"O", "1500", "Transitions grey", false, false, false, true, false},
      {"O", "1500", "Sun pol lens", false, false, false, false, true},
      {"O", "1500", "Polarised", false, false, false, false, true},
      {"O", "1500", "DriveWear", false, false, false, false, true},
      {"O", "1500", "xperio", false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter + c.index + c.descrip);
    lens_detaildefn lens;
    lens.inorganicmineral = c.letter;
    lens.inrefindex = c.index;
    lens.indescrip = c.descrip;
    EXPECT_EQ(lens.glasslens(), c.glass);
    EXPECT_EQ(lens.plasticlens(), !c.glass);
    EXPECT_EQ(lens.polylens(), c.poly);
    EXPECT_EQ(lens.trivexlens(), c.trivex);
    EXPECT_EQ(lens.transitionlens(), c.transition);
    EXPECT_EQ(lens.polarisedlens(), c.polarised);
    // Being polarised does not make a material flexible.
    EXPECT_EQ(lens.flexiblematerial(), c.poly || c.trivex || c.transition);
  }
}

TEST(LensDetail, StockAndExtendedDiscount) {
  struct Case {
    std::string descrip, form;
    bool stock;
    std::string ext;
  };
  // The description needs "(st)" or the word stock with a blank beside it, so "STOCK" alone,
  // "STOCKED" and "Overstock" do not count. The added digit depends on the form and, for form 1,
  // on stock: 1 for stock, 2 otherwise. Form 2 gives 3, forms 4 and 5 give 4, and no form gives 0.
  const Case cases[] = {
      {"SV 1.5 (st)", "1", true, "121"},   {"STOCK lens", "4", true, "124"},
      {"STOCKED", "1", false, "122"},       {"Lens in stock", "2", true, "123"},
      {"Overstock", "5", false, "124"},     {"Plain", "", false, "120"},
      {"STOCK", "1", false, "122"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descrip);
    lens_detaildefn lens;
    lens.indescrip = c.descrip;
    lens.inlensform = c.form;
    EXPECT_EQ(lens.IsStock(), c.stock);
    // The result comes from the lens passed in, not from the empty record the method is called on.
    lens_detaildefn other;
    EXPECT_EQ(other.findextdiscount("12", lens), c.ext);
  }
}

TEST(LensDetail, AbbeAndDensityTables) {
  struct Case {
    std::string letter, index, colour, abbe, density;
  };
  // The tables work by index ranges in thousandths, so "1.5" finds nothing, nor does an index
  // outside them, such as 1760 for organic or 1399 for glass. Around 1503 to 1550 the colour
  // changes the answer: at 1520 Grey gives 52 and White 45. A missing or unknown letter gets
  // densities like those of glass, 2.99 at 1700 against 1.41 for organic.
  const Case cases[] = {
      {"O", "1500", "", "58", "1.32"},          {"p", "1400", "Clear", "58", "1.32"},
      {"O", "1503", "Grey", "45", "1.11"},      {"O", "1520", "Grey", "52", "1.11"},
      {"O", "1520", "White", "45", "1.11"},     {"O", "1550", "", "40", "1.2"},
      {"O", "1550", "Brown", "47", "1.21"},     {"O", "1560", "", "37", "1.34"},
      {"O", "1580", "", "43", "1.21"},          {"O", "1590", "", "31", "1.20"},
      {"O", "1600", "", "42", "1.30"},          {"O", "1670", "", "32", "1.35"},
      {"O", "1700", "", "36", "1.41"},          {"O", "1740", "", "33", "1.46"},
      {"O", "1760", "", "", ""},                {"O", "1.5", "", "", ""},
      {"G", "1525", "", "58", "2.61"},          {"M", "1600", "", "41", "2.63"},
      {"", "1700", "", "39", "2.99"},           {"G", "1800", "", "35", "3.65"},
      {"X", "1900", "", "31", "3.74"},          {"G", "1399", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter + c.index + c.colour);
    EXPECT_EQ(defaultabbe(c.letter, c.index, c.colour), c.abbe);
    EXPECT_EQ(defaultdensity(c.letter, c.index, c.colour), c.density);
  }
}

TEST(LensDetail, RecordWithoutACodeCopiesWithoutOne) {
  struct Case {
    std::string code, copied;
  };
  for (const Case& c : {Case{"", ""}, Case{"C1", "C1"}, Case{" C2 ", "C2"}}) {
    lens_detaildefn source;
    source.incode = c.code;
    source.instyle = "Varifocal";
    lens_detaildefn copy;
    // The old code must be overwritten even when the source has none.
    copy.incode = "OLD";
    copy.Copyfrom(source);
    EXPECT_EQ(copy.incode, c.copied) << "[" << c.code << "]";
    // The design default is for a lens that has a code.
    EXPECT_EQ(copy.indesign, c.copied.empty() ? "" : "Other") << "[" << c.code << "]";
  }
  lens_detaildefn empty;
  const std::string line = empty.lensencode();
  ASSERT_EQ(line.substr(0, 2), std::string(" ") + lensdelimiter);  // the blank keeps the first field's place
  lens_detaildefn decoded;
  decoded.lensdecode(line);
  EXPECT_EQ(decoded.incode, "");
  // The code is set first so that the simple decode has something to replace.
  decoded.incode = "X";
  decoded.simplelensdecode(line);
  EXPECT_EQ(decoded.incode, "");
}

TEST(LensDetail, ClearCopyAndSimpleDecode) {
  lens_detaildefn lens;
  lens.lensdecode("SV15CL,CR39,Clear,Single Vision,,SV,,,,,1.5,1,O,,Acme,18,,,FAM1,S:#C1,3,CL");
  // Clearing empties the code but keeps remote edging, the frame family, the Apps column and the
  // days, so a reused record carries them on until they are set again.
  lens.clear();
  EXPECT_EQ(lens.incode, "");
  EXPECT_TRUE(lens.inremoteedge);
  EXPECT_EQ(lens.inframefamily, "FAM1");
  EXPECT_EQ(lens.inapplication, "S:#C1:");
  EXPECT_EQ(lens.indays, "3");

  lens_detaildefn source;
  source.incode = "C1";
  source.inrefindex = "1.6";
  lens_detaildefn copy;
  // Copying changes the source as well: its index goes from 1.6 to 1600, just as encoding does.
  copy.Copyfrom(source);
  EXPECT_EQ(copy.inrefindex, "1600");
  EXPECT_EQ(source.inrefindex, "1600");

  lens_detaildefn simple;
  simple.indays = "9";
  // The simple decode unquotes, trims and fills in the General source, but adds no design, leaves
  // "RE:" in the family and does not touch the days.
  simple.simplelensdecode("\"Q,1\", CR39 ,Clear,Single,,Desc,,,,,1500,1,O,,,,,,RE:FAM");
  EXPECT_EQ(simple.incode, "Q,1");
  EXPECT_EQ(simple.inmaterial, "CR39");
  EXPECT_EQ(simple.indesign, "");
  EXPECT_EQ(simple.inmanuf, "General");
  EXPECT_EQ(simple.inframefamily, "RE:FAM");
  EXPECT_EQ(simple.indays, "9");
  // A line without commas is split at semicolons instead.
  simple.simplelensdecode("Q2;Glass");
  EXPECT_EQ(simple.inmaterial, "Glass");
}

}  // namespace
