// Treatment, combination, tint family and contact lens lines: type digits only for an exact
// letter, tint forms, family membership by whole entries, header repair, combinations with and
// without a coating, contact lens colour codes, additions as words and the filters.
#include <gtest/gtest.h>

#include "catalogue/treatdetail.h"
#include "tests/catalogue/cataloguetest.h"

namespace {

using Treatments = cataloguetest::Plain;

// Each row goes in through treatdecode and must come out of treatencode in full form: eleven
// fields, so ten commas, however few were read. The type letters A, H, T, U and M become the
// digits 0 to 4.
TEST_F(Treatments, DecodeAndEncode) {
  struct Case {
    // out is the line written back, type the converted value and origtype the value as it was
    // read. The two are equal when nothing was converted, as in the D1 row, where the file already
    // holds the digit 2.
    std::string in, out, type, origtype, form;
  };
  // The form survives only when it starts with a known capital: S, Solid and Gradient are kept,
  // while X and fade are written back as an empty field. In the P1 row the space before A prevents
  // the conversion, yet the stored value is trimmed, so the letter A itself is written.
  const Case cases[] = {
      {"X1,Super AR,A,AR1:AR2,,S,,,,,", "X1,Super AR,0,AR1:AR2,,S,,,,,", "0", "A", "S"},
      {"H1,Hard coat,H", "H1,Hard coat,1,,,,,,,,", "1", "H", ""},
      {"T1,Grey tint,T,TINTS,Not on glass,Solid,Grey,85,Sunny,2,UV4",
       "T1,Grey tint,2,TINTS,Not on glass,Solid,Grey,85,Sunny,2,UV4", "2", "T", "Solid"},
      {"U1,UV,U,,,Gradient,,,,,", "U1,UV,3,,,Gradient,,,,,", "3", "U", "Gradient"},
      {"M1,Mirror,M,,,X,,,,,", "M1,Mirror,4,,,,,,,,", "4", "M", ""},
      {"D1,Digit,2,,,fade,,,,,", "D1,Digit,2,,,,,,,,", "2", "2", ""},  // lower-case f is no form
      {"P1,Padded, A", "P1,Padded,A,,,,,,,,", "A", "A", ""},  // only the exact letter
      {"L1,Lower,a", "L1,Lower,a,,,,,,,,", "a", "a", ""},
      {" C1 , Trimmed ,H, F1 , lab ", "C1,Trimmed,1,F1,lab,,,,,,", "1", "H", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    treatdetaildefn t;
    t.treatdecode(c.in);
    EXPECT_EQ(t.intype, c.type);
    EXPECT_EQ(t.inorigtype, c.origtype);
    EXPECT_EQ(t.intintform, c.form);
    EXPECT_EQ(t.treatencode(), c.out);
  }
  treatdetaildefn t;
  // A line of only four fields is enough to set the type that isarcoat, iscoat and istint answer
  // from.
  t.treatdecode("X1,Super AR,A,AR1:AR2");
  EXPECT_TRUE(t.isarcoat());
  EXPECT_TRUE(t.iscoat());
  EXPECT_FALSE(t.istint());
  // clear empties the code but leaves inorigtype as it was, so a caller must not take a leftover
  // original type as a sign that a record is loaded.
  t.clear();
  EXPECT_EQ(t.incode, "");
  EXPECT_EQ(t.inorigtype, "A");
  treatdetaildefn copy;
  t.treatdecode("T1,Grey tint,T");
  // The copy ends with 2 as its original type, not the T that t read from its line. The letter is
  // therefore lost in a copy, although istint still answers correctly.
  copy.copyfrom(t);
  EXPECT_TRUE(copy.istint());
  EXPECT_EQ(copy.inorigtype, "2");
}

// Membership ignores case, but the code must equal one whole entry between colons.
TEST_F(Treatments, MemberOfFamilyComparesWholeEntries) {
  struct Case {
    std::string family, code;
    bool member;
  };
  // AR and R2 are parts of entries and would pass a plain substring search. The code itself is not
  // split, so AR1:AR2 is no member of AR1. An empty family has no entries, not even an empty one,
  // whereas the double colon in AR1::AR2 makes an empty entry that an empty code matches.
  const Case cases[] = {
      {"AR1:AR2", "ar2", true}, {"AR1:AR2", "AR", false}, {"AR1:AR2", "R2", false},
      {"AR1:AR2", "AR1", true}, {"AR1", "AR1:AR2", false}, {"", "", false},
      {"AR1::AR2", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family + "/" + c.code);
    treatdetaildefn t;
    t.inbrand = c.family;
    EXPECT_EQ(t.memberoffamily(c.code), c.member);
  }
}

TEST_F(Treatments, CheckTitleRepairsTheHeader) {
  StringList file{"Code,Description,Type,Family,Restrictions,Form(S/G/O),Colour,Percent,Commercial",
                  "X1,AR,A"};
  bool changed = false;
  treatdetaildefn t;
  t.checktitle(file, changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(file[0], treatdetaildefn::maketitlestring(','));
  EXPECT_EQ(file[1], "X1,AR,A");

  // Here the number of columns is right but the third heading is blank. The repaired title must
  // keep the semicolon of the file, or the data rows would no longer agree with their header.
  StringList gap{"Code;Description;;Family;Restrictions;Form(S/G/O);Colour;Percent;Commercial;"
                 "Traffic;UV Code"};
  t.checktitle(gap, changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(gap[0], treatdetaildefn::maketitlestring(';'));

  // changed is still true from the call before, so the false expected here proves that checktitle
  // sets the flag itself on a good header.
  StringList good{treatdetaildefn::maketitlestring(',')};
  t.checktitle(good, changed);
  EXPECT_FALSE(changed);
  // An empty list has no header line to compare, and the call must neither fail nor report a
  // change.
  StringList none;
  t.checktitle(none, changed);
  EXPECT_FALSE(changed);
}

TEST_F(Treatments, Combinations) {
  struct Case {
    std::string in, lens, coat, out;
  };
  // The split is at the last plus sign that has a coating after it: L1++HC gives the lens L1+ and
  // the coating HC. In L1+ nothing follows the sign, so it stays part of the lens code. Spaces
  // around either part are dropped.
  const Case cases[] = {
      {"C1,L1+HC,Lens with hard coat", "L1", "HC", "C1,L1+HC,Lens with hard coat"},
      {"C2,L1,Lens alone", "L1", "", "C2,L1,Lens alone"},  // no trailing "+"
      {"C3,L1+,Plus", "L1+", "", "C3,L1+,Plus"},
      {"C4,L1++HC,Double", "L1+", "HC", "C4,L1++HC,Double"},
      {"C5, L1 + HC ,Spaced", "L1", "HC", "C5,L1+HC,Spaced"},
      {"C6", "", "", "C6,,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    combidetaildefn combi;
    combi.combidecode(c.in);
    EXPECT_EQ(combi.incombilens, c.lens);
    EXPECT_EQ(combi.incombicoat, c.coat);
    const std::string out = combi.combiencode();
    EXPECT_EQ(out, c.out);
    // Decoding the written line again must give the same two parts, which shows that joining them
    // with a plus sign loses nothing, even when the lens code ends in one.
    combidetaildefn back;
    back.combidecode(out);
    EXPECT_EQ(back.incombilens, c.lens);
    EXPECT_EQ(back.incombicoat, c.coat);
  }
  // A semicolon line is one field: there is no fallback for combinations.
  combidetaildefn combi;
  combi.combidecode("C1;L1+HC;x");
  EXPECT_EQ(combi.incode, "C1;L1+HC;x");
}

// The same object is decoded twice. The second line has a single field, so the empty informs shows
// that S:G from the first line is not left behind.
TEST_F(Treatments, TintFamilies) {
  tintfamilydefn f;
  f.tintfamilydecode("FAM1,S:G,Grey:Brown,10,85");
  EXPECT_EQ(f.infamily, "FAM1");
  EXPECT_EQ(f.informs, "S:G");
  EXPECT_EQ(f.inmaxpercent, "85");
  EXPECT_EQ(f.tintfamilyencode(), "FAM1,S:G,Grey:Brown,10,85");
  f.tintfamilydecode("FAM2;S");  // always ","
  EXPECT_EQ(f.infamily, "FAM2;S");
  EXPECT_EQ(f.informs, "");
}

class ContactLens : public cataloguetest::Locale {};
CATALOGUE_LOCALES(ContactLens);

TEST_P(ContactLens, DecodeAndEncode) {
  contactlensdefn cl;
  // The delimiter belongs to the object and must be set before decoding. Objects that do not set
  // it read commas, as the ContactLensRecord tests do.
  cl.contactlensdelim = D;
  const std::string line =
      L({"Daily", "Soft", "Hydrogel", "Multifocal", "Plus", "Toric", "Etafilcon", "Acme",
         "AcmeBrand", "Acme daily multi", "R100", "30", "8.6", "14.2", "Blue [B2] tint",
         "5012345678900", n("12.50"), "SUP1", "WH1", "3", "1", "0"});
  cl.contactlensdecode(line);
  EXPECT_EQ(cl.Visiontype, "Multifocal");
  EXPECT_EQ(cl.Colourcode, "B2");
  // Only the bracketed code is cut out, so the spaces on both sides of it remain and the
  // description has two in a row.
  EXPECT_EQ(cl.ColourDescrip, "Blue  tint");
  EXPECT_DOUBLE_EQ(cl.Cost, 12.5);
  EXPECT_EQ(cl.DeliveryDays, 3);
  EXPECT_TRUE(cl.TextAdd);
  EXPECT_FALSE(cl.Discontinued);
  EXPECT_TRUE(cl.ActiveItem());
  EXPECT_EQ(cl.lensform(), 4);
  // The exact round trip needs the colour written with its bracketed code, not the shortened
  // description, and the cost with two decimals again.
  EXPECT_EQ(cl.contactlensencode(), line);

  contactlensdefn copy;
  copy.contactlensdelim = D;
  copy.copydata(cl);
  EXPECT_EQ(copy.WarehouseCode, "WH1");
  EXPECT_DOUBLE_EQ(copy.Cost, 12.5);

  contactlensdefn s;
  s.contactlensdelim = D;
  // Only five fields are given: the absent numbers must read as 0 and the absent flags as false.
  s.contactlensdecode(L({"Daily", "Soft", "Hydrogel", "Bifocal", "Plus"}));
  EXPECT_DOUBLE_EQ(s.Cost, 0);
  EXPECT_EQ(s.DeliveryDays, 0);
  EXPECT_FALSE(s.TextAdd);
  EXPECT_FALSE(s.Discontinued);
  EXPECT_EQ(s.lensform(), 2);
  // The 25 characters are SupplyType (10), ProductGroupA (13) and the delimiter after each.
  EXPECT_EQ(s.maketitlestring().substr(0, 25), L({"SupplyType", "ProductGroupA", ""}));
}

TEST_P(ContactLens, ConvertAdd) {
  contactlensdefn cl;
  EXPECT_EQ(cl.convertadd(n("2.00")), n("2.00"));
  // Without TextAdd an addition is returned as it came; with it, 1, 2 and 3 become words. 2.50 has
  // no word and comes back unchanged.
  cl.TextAdd = true;
  EXPECT_EQ(cl.convertadd(n("1.00")), "Low");
  EXPECT_EQ(cl.convertadd(n("2.00")), "Medium");
  EXPECT_EQ(cl.convertadd("3"), "High");
  EXPECT_EQ(cl.convertadd(n("2.50")), n("2.50"));
}

TEST(ContactLensRecord, Colours) {
  struct Case {
    std::string colour, code, descrip;
  };
  // A code needs an opening bracket with a closing one after it. Otherwise the code is empty and
  // the description is the whole text. The space before a removed code stays, as in "Blue ".
  const Case cases[] = {
      {"Blue", "", "Blue"},
      {"Blue [B2]", "B2", "Blue "},
      {"Blue [B2", "", "Blue [B2"},
      {"Blue ]B2[", "", "Blue ]B2["},
      {"[G1]Green", "G1", "Green"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    contactlensdefn cl;
    // Fourteen empty fields put the colour in its place as the 15th.
    cl.contactlensdecode(",,,,,,,,,,,,,," + c.colour);
    EXPECT_EQ(cl.Colour, c.colour);
    EXPECT_EQ(cl.Colourcode, c.code);
    EXPECT_EQ(cl.ColourDescrip, c.descrip);
  }
}

TEST(ContactLensRecord, MatchFilter) {
  contactlensdefn cl;
  cl.contactlensdecode("Daily,,,Single Vision,Minus,Sphere,,Acme,AcmeBrand");
  // The filters are, in order, manufacturer, vision type, the plus or minus field, the sphere or
  // toric field, and brand. A blank filter accepts every value and the others ignore case, but one
  // mismatch refuses the lens.
  EXPECT_TRUE(cl.matchfilter("", "", "", "", ""));
  EXPECT_TRUE(cl.matchfilter("acme", "single vision", "", "", "ACMEBRAND"));
  EXPECT_FALSE(cl.matchfilter("Other", "", "", "", ""));
  EXPECT_FALSE(cl.matchfilter("", "", "Plus", "", ""));
  EXPECT_FALSE(cl.matchfilter("", "", "", "Toric", ""));
  EXPECT_EQ(cl.lensform(), 1);
  cl.Discontinued = true;
  EXPECT_FALSE(cl.ActiveItem());
  cl.clear();
  EXPECT_EQ(cl.Manufacturer, "");
  EXPECT_FALSE(cl.Discontinued);
  // The blank that accepts everything is the first argument, so the order of the two matters.
  EXPECT_TRUE(blankorsametext("", "General"));
  EXPECT_TRUE(blankorsametext("general", "General"));
  EXPECT_FALSE(blankorsametext("Acme", "General"));
}

}  // namespace
