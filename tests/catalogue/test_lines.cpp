// The rules every catalogue line shares, shown on the lens and treatment records: quoting
// without doubled quotes, the blank that stands for an empty first field, the "," / ";"
// fallback, padding of short lines, the dropped trailing empty field and the title lines.
#include <gtest/gtest.h>

#include "base/qzrlines.h"
#include "catalogue/lensdetail.h"
#include "catalogue/treatdetail.h"
#include "tests/catalogue/cataloguetest.h"

namespace {

using LineRules = cataloguetest::Plain;

TEST_F(LineRules, QuotedFieldsKeepTheDelimiterAndTheirInnerQuotes) {
  lens_detaildefn lens;
  lens.lensdecode("Q1,CR39,Clear,Single Vision,,\"SV 1.5, Clear\",,,,,1500");
  EXPECT_EQ(lens.indescrip, "SV 1.5, Clear");
  EXPECT_EQ(lens.inrefindex, "1500");
  EXPECT_EQ(lens.lensencode(),
            "Q1,CR39,Clear,Single Vision,Regular,\"SV 1.5, Clear\",,,,,1500,,,,General,,,,,,,");

  // Doubled quotes are not an escape: they stay as they are.
  lens.lensdecode("Q2,,,,,\"12\"\" wide\",HMC");
  EXPECT_EQ(lens.indescrip, "12\"\" wide");
  EXPECT_EQ(lens.inarcoat, "HMC");
}

TEST_F(LineRules, AnEmptyFirstFieldIsWrittenAsOneBlank) {
  lens_detaildefn lens;
  lens.lensdecode(",CR39,Clear");
  EXPECT_EQ(lens.incode, "");
  const std::string line = lens.lensencode();
  EXPECT_EQ(line.substr(0, 6), " ,CR39");
  lens.lensdecode(line);
  EXPECT_EQ(lens.incode, "");  // the blank only keeps the field's place
}

TEST_F(LineRules, OneFieldFallsBackToTheOtherDelimiter) {
  lens_detaildefn lens;
  lens.lensdecode("A;B;C");
  EXPECT_EQ(lens.incode, "A");
  EXPECT_EQ(lens.inmaterial, "B");
  EXPECT_EQ(lens.incolour, "C");

  lensdelimiter = ';';
  lens.lensdecode("A,B,C");
  EXPECT_EQ(lens.incode, "A");
  EXPECT_EQ(lens.incolour, "C");

  lensdelimiter = '|';  // no fallback for other delimiters
  lens.lensdecode("A;B;C");
  EXPECT_EQ(lens.incode, "A;B;C");
  EXPECT_EQ(lens.inmaterial, "");

  treatdetaildefn treat;
  treat.treatdecode("X1;Anti-reflection;A");
  EXPECT_EQ(treat.useddelimiter, ';');
  EXPECT_EQ(treat.intype, "0");
  treatdetaildefn plain;
  plain.treatdecode("X1,Anti-reflection,A");
  EXPECT_EQ(plain.useddelimiter, '\0');
}

TEST_F(LineRules, ShortLinesArePaddedAndDefaulted) {
  lens_detaildefn lens;
  lens.lensdecode("S1,CR39,Clear");
  EXPECT_EQ(lens.inmanuf, "General");
  EXPECT_EQ(lens.indesign, "Other");
  EXPECT_EQ(lens.inrefindex, "");
  EXPECT_EQ(lens.inapplication, "");
  EXPECT_EQ(lens.indays, "");
  EXPECT_FALSE(lens.inremoteedge);

  lens.lensdecode("S1,CR39,Clear,,,,,,,,1500,1");
  EXPECT_EQ(lens.indesign, "Regular");  // form 1
  lens.lensdecode(",CR39,Clear,,,,,,,,1500,1");
  EXPECT_EQ(lens.indesign, "");  // no code, no default
}

TEST_F(LineRules, OneTrailingEmptyFieldIsDropped) {
  StringList fields;
  splitwithfallback("A,B,", fields, ',');
  EXPECT_EQ(fields.Count(), 2);
  splitwithfallback("A,B,,", fields, ',');
  EXPECT_EQ(fields.Count(), 3);
  // A single field followed by its delimiter is one field: it falls back to ";".
  EXPECT_EQ(splitwithfallback("A,", fields, ','), ';');
  EXPECT_EQ(fields.Count(), 1);
}

TEST_F(LineRules, TitleLines) {
  EXPECT_EQ(lens_detaildefn::maketitlestring(','),
            "Code,Material,Colour,Style,Design,Description,AR,Hard,Tint,UV,Index,Form,O/M,"
            "Coat Reqd.,Source,Min.Ht.,Abbe,Density,Frame,Apps");
  EXPECT_EQ(treatdetaildefn::maketitlestring(';'),
            "Code;Description;Type;Family;Restrictions;Form(S/G/O);Colour;Percent;Commercial;"
            "Traffic;UV Code");
  // A title holding the delimiter is quoted.
  EXPECT_NE(lens_detaildefn::maketitlestring('.').find("\"Coat Reqd.\""), std::string::npos);
}

TEST_F(LineRules, DelimitersStartAsCommaAndReset) {
  pricedelimiter = ';';
  lensdelimiter = '\t';
  resetdelimiters();
  for (char d : {lensdelimiter, treatdelimiter, combidelimiter, tintfamilydelimiter,
                 contactlensdelimiter, framedelimiter, frameshapedelimiter, rangesdelimiter,
                 pricedelimiter, techdelimiter, restrictdelimiter, glazesettingdelimiter,
                 pretintdelimiter})
    EXPECT_EQ(d, ',');
}

}  // namespace
