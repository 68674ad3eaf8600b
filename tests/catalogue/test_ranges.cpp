// Range and price lines: rules put in order and written short, addition repairs, PfD flags,
// power steps, addition and base lists, price grids, Max.Add in hundredths, single prices and
// price increases with and without a rounding step.
#include <gtest/gtest.h>

#include "catalogue/rangedetail.h"
#include "tests/catalogue/cataloguetest.h"

namespace {

// Runs each Ranges test once per locale parameter. Texts that depend on the locale are built with
// n() for numbers and L() for whole lines, so one table of cases serves both the input and the
// expected output. A literal that bypasses them must read the same in every locale.
class Ranges : public cataloguetest::Locale {};
CATALOGUE_LOCALES(Ranges);

// A rule is two sphere and cylinder pairs followed by one text field, held as hundredths. Decoding
// puts the pair with the lower sphere first, and encoding writes the shortest number, so "-6.00"
// becomes "-6" and "0.50" becomes "0.5".
TEST_P(Ranges, RulesAreOrderedAndWrittenShort) {
  struct Case {
    std::string in, out;
    int ssph, scyl, esph, ecyl;
  };
  // In the first case 4:2 and -6:0 change places as whole pairs, giving -600/0 and 400/200. The
  // second case stays as it is because the spheres alone decide the order: -600 is below 225,
  // although cylinder 50 is above -200. Fields that are absent count as 0, and the colon before an
  // empty last field is still written.
  const Case cases[] = {
      {"4:2:-6:0:B", "-6:0:4:2:B", -600, 0, 400, 200},
      {n("-6.00:0.50:2.25:-2.00:C"), n("-6:0.5:2.25:-2:C"), -600, 50, 225, -200},
      {"1:0:3", "1:0:3:0:", 100, 0, 300, 0},
      {"", "0:0:0:0:", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    rangeitemdefn rule;
    rule.rangeitemdecode(c.in);
    EXPECT_EQ(rule.instartsph, c.ssph);
    EXPECT_EQ(rule.instartcyl, c.scyl);
    EXPECT_EQ(rule.inendsph, c.esph);
    EXPECT_EQ(rule.inendcyl, c.ecyl);
    EXPECT_EQ(rule.rangeitemencode(), c.out);
    EXPECT_FALSE(rule.different(c.out));
  }
  rangeitemdefn rule;
  rule.rangeitemdecode("-6:0:4:2:B");
  // The comparison is exact on the last field, where "b" is not "B", and on the numbers, where an
  // end cylinder of 2.25 is not 2.
  EXPECT_TRUE(rule.different("-6:0:4:2:b"));
  EXPECT_TRUE(rule.different("-6:0:4:2.25:B"));
}

// Each line must come back in its normal form. An empty expected text means that the input is
// already in that form and must return unchanged.
TEST_P(Ranges, LinesDecodeAndEncode) {
  struct Case {
    std::string in, out;
  };
  // The columns follow the order of maketitlestring: fields 3 to 6, counted from 0, are the two
  // lower and upper addition pairs, field 11 holds the rules and field 12 the PfD value. In the
  // swapped case each pair is put right on its own: 3.00/1.00 becomes 1.00/3.00 and 2.50/2.00
  // becomes 2.00/2.50.
  const Case cases[] = {
      // Finished lenses, one set of rules; unchanged.
      {L({"SV15CL", "65", "F", "", "", "", "", "0", "0", "", "", "-6:0:4:2:B|-8:0:-6:2:C", "0",
          "Acme", "4", "1"}),
       ""},
      // Second upper bound in the first lower bound's place.
      {L({"PR16", "70", "F", "0", n("3.00"), "", n("0.75"), "2.5", "", "", "", "-4:0:4:4:B", "1",
          "Acme", "8", ""}),
       L({"PR16", "70", "F", n("0.75"), n("3.00"), "", "", "2.5", "", "", "", "-4:0:4:4:B", "1",
          "Acme", "8", ""})},
      // Additions in the wrong order are swapped.
      {L({"BF", "70", "F", n("3.00"), n("1.00"), n("2.50"), n("2.00"), "", "", "", "", "", "2",
          "", "", ""}),
       L({"BF", "70", "F", n("1.00"), n("3.00"), n("2.00"), n("2.50"), "", "", "", "", "", "2",
          "", "", ""})},
      // Semi-finished: PfD "1" is both eyes.
      {L({"SF", "75", "S", "", "", "", "", "", "", "", "", "2.00|4.00|6.00", "1", "Blanks", "",
          ""}),
       ""},
      // Short line: padded; PfD written as "0".
      {L({" SH ", " 60 ", "F"}),
       L({"SH", "60", "F", "", "", "", "", "", "", "", "", "", "0", "", "", ""})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    rangesdetaildefn r;
    r.rangesdecode(c.in);
    EXPECT_EQ(r.rangesencode(), c.out.empty() ? c.in : c.out);
  }
  // One object decodes four lines in turn, so a flag left over from an earlier line would fail the
  // later checks. PfD "1" sets prism for decentration in the second line, and PfD "2" in the third
  // must switch it off again.
  rangesdetaildefn r;
  r.rangesdecode(cases[0].in);
  EXPECT_TRUE(r.finishedrange());
  EXPECT_EQ(r.rangelist.Lines(), (std::vector<std::string>{"-6:0:4:2:B", "-8:0:-6:2:C"}));
  r.rangesdecode(cases[1].in);
  EXPECT_TRUE(r.inprismfordecentration);
  EXPECT_TRUE(r.inbotheyes);
  EXPECT_FALSE(r.indesigndecentre);
  // The second number agrees with 70 plus twice the horizontal decentration of 2.5, which is 75.
  // It appears with the argument 4, while the argument 1 gives the plain diameter.
  EXPECT_EQ(r.cataloguediameter(4), "70/75");
  EXPECT_EQ(r.cataloguediameter(1), "70");
  r.rangesdecode(cases[2].in);
  EXPECT_TRUE(r.indesigndecentre);
  EXPECT_FALSE(r.inprismfordecentration);
  r.rangesdecode(cases[3].in);
  EXPECT_TRUE(r.semifinishedrange());
  EXPECT_TRUE(r.inbotheyes);
}

TEST_P(Ranges, SimpleDecodeAndClear) {
  rangesdetaildefn r;
  // The simple decode trims and fills the identifying fields but leaves the rules text empty, even
  // though the line has "rules" in that column.
  r.simplerangesdecode(L({" C1 ", "65 ", "F", "", "", "", "", "", "", "", "", "rules", "", " Sup "}));
  EXPECT_EQ(r.incode, "C1");
  EXPECT_EQ(r.india, "65");
  EXPECT_EQ(r.insupplier, "Sup");
  EXPECT_EQ(r.inrangestr, "");
  r.rangesdecode(L({"C1", "65", "F", "", "", "", "", "", "", "", "", "a|b", "1"}));
  // clear() resets the text and the flags but leaves the two parsed rules in rangelist. Code that
  // reuses the object must also call clearranges() to drop them.
  r.clear();
  EXPECT_EQ(r.inrangestr, "");
  EXPECT_FALSE(r.inbotheyes);
  EXPECT_EQ(r.rangelist.Count(), 2);
  r.clearranges();
  EXPECT_EQ(r.rangelist.Count(), 0);
  EXPECT_EQ(rangesdetaildefn::maketitlestring(';'),
            "Code;Dia;Type;LowAdd1;UppAdd1;LowAdd2;UppAdd2;HDec;VDec;Inset;Prism;Ranges;PfD;"
            "Supplier;Power Step;MOQ");
}

// Addinrange takes hundredths and checks two bands with both ends included. With 0.75 to 2.00 and
// 2.50 to 3.50, the values 75, 200 and 350 fit, while 225 falls in the gap.
TEST_P(Ranges, AdditionsAndPowerSteps) {
  rangesdetaildefn r;
  r.inlowadd1 = n("0.75");
  r.inuppadd1 = n("2.00");
  r.inlowadd2 = n("2.50");
  r.inuppadd2 = n("3.50");
  EXPECT_TRUE(r.Addinrange(75));
  EXPECT_TRUE(r.Addinrange(200));
  EXPECT_FALSE(r.Addinrange(225));
  EXPECT_TRUE(r.Addinrange(350));
  // An empty lower bound is not read as 0: the first band stops matching, so 100 is now outside.
  r.inlowadd1.clear();
  EXPECT_FALSE(r.Addinrange(100));

  struct Step {
    std::string step, clean;
  };
  // The stored step is the number of steps in one unit, so "4" reads as 1/4 = 0.25 and "2" as
  // 0.50. For "8" the exact 0.125 is cut to two decimals, and that text is expected with a point
  // in every locale because it does not go through n(). Zero, empty and unreadable steps give an
  // empty text.
  for (const Step& s : {Step{"4", n("0.25")}, Step{"8", "0.12"}, Step{"2", n("0.50")},
                        Step{"0", ""}, Step{"", ""}, Step{"x", ""}}) {
    SCOPED_TRACE(s.step);
    r.inpowerstep = s.step;
    EXPECT_EQ(r.cleanpowerstep(), s.clean);
  }
  r.makepowerstep(n("0.25"));
  EXPECT_EQ(r.inpowerstep, "4");
  // The way back has to allow for the shortened decimal: 1 / 0.12 is about 8.33, yet the result
  // must be the whole step 8. Zero or unreadable text empties the step and does not keep the
  // previous one.
  r.makepowerstep(n("0.12"));
  EXPECT_EQ(r.inpowerstep, "8");
  r.makepowerstep("0");
  EXPECT_EQ(r.inpowerstep, "");
  r.makepowerstep("abc");
  EXPECT_EQ(r.inpowerstep, "");
}

TEST_P(Ranges, SetAddFindBaseAddAndSetBase) {
  rangesdetaildefn r;
  // Additions arrive in hundredths and build the bands as they come. 125 and 150 each follow on by
  // 0.25 and stretch the first band, while 250 leaves a gap and opens the second band with equal
  // bounds.
  for (int add : {100, 125, 150, 250}) r.setadd(add);
  EXPECT_EQ(r.inlowadd1, n("1.00"));
  EXPECT_EQ(r.inuppadd1, n("1.50"));
  EXPECT_EQ(r.inlowadd2, n("2.50"));
  EXPECT_EQ(r.inuppadd2, n("2.50"));
  StringList bases, adds;
  r.findbaseadd(bases, adds);
  EXPECT_EQ(adds.Lines(), (std::vector<std::string>{n("1.00"), n("1.25"), n("1.50"), n("2.50")}));
  EXPECT_EQ(bases.Count(), 0);

  r.setadd(125);  // inside: nothing changes
  EXPECT_EQ(r.inuppadd1, n("1.50"));
  // A value below the first band moves its lower bound even when it is more than one step away, so
  // 0.75 now counts as covered although it was never set.
  r.setadd(50);
  EXPECT_EQ(r.inlowadd1, n("0.50"));
  r.setadd(300);
  EXPECT_EQ(r.inuppadd2, n("3.00"));
  // Emptied first, so that the count below can hold only what the next call adds.
  adds.Clear();
  r.findbaseadd(bases, adds);
  EXPECT_EQ(adds.Count(), 5 + 2);  // 0.50..1.50 by 0.25, 2.50 and 3.00

  // With the first band empty, the list starts straight from the second one.
  rangesdetaildefn two;
  two.inlowadd2 = n("2.00");
  two.inuppadd2 = n("2.25");
  StringList a2;
  two.findbaseadd(bases, a2);
  EXPECT_EQ(a2.Lines(), (std::vector<std::string>{n("2.00"), n("2.25")}));

  // For type "S" the rules text is a plain list of bases split by "|". setbase writes "2" as 2.00
  // and inserts it by value, which keeps 10.00 last where a text sort would put it first. A base
  // that is already there is not added twice.
  rangesdetaildefn s;
  s.inrangetype = "S";
  s.inrangestr = n("4.00|10.00");
  s.setbase("2");
  EXPECT_EQ(s.inrangestr, n("2.00|4.00|10.00"));
  s.setbase(n("4.00"));
  EXPECT_EQ(s.inrangestr, n("2.00|4.00|10.00"));
  s.findbaseadd(bases, adds);
  EXPECT_EQ(bases.Count(), 3);
}

TEST_P(Ranges, ExtractAndFix) {
  rangesdetaildefn r;
  r.rangesdecode(L({"C", "65", "F", n("1.00"), n("2.00"), n("0.75"), n("3.00"), "", "", "", "",
                    "4:2:-6:0:B|-8:0:-2:2.5:1", ""}));
  // The last two outputs start at 9, so finding 0 in them proves that the call wrote them.
  int minadd, maxadd, minp, maxp, maxcyl, mpm = 9, mxm = 9;
  EXPECT_TRUE(r.extractrangedata2(minadd, maxadd, minp, maxp, maxcyl, mpm, mxm));
  EXPECT_EQ(minadd, 75);
  EXPECT_EQ(maxadd, 300);
  EXPECT_EQ(minp, -800);
  EXPECT_EQ(maxp, 400);
  EXPECT_EQ(maxcyl, 250);
  EXPECT_EQ(mpm, 0);
  EXPECT_EQ(mxm, 0);
  // Rewrites the rules text from the ordered rules. The first rule had its higher sphere in front
  // and is turned round, while the second already ran upwards and keeps its form.
  r.fixrangedata();
  EXPECT_EQ(r.inrangestr, n("-6:0:4:2:B|-8:0:-2:2.5:1"));

  rangesdetaildefn empty;
  // The call reports failure when there is nothing to extract but still sets its outputs: minadd
  // held 75 from the call above and must now be 0.
  EXPECT_FALSE(empty.extractrangedata(minadd, maxadd, minp, maxp, maxcyl));
  EXPECT_EQ(minadd, 0);
  // Rules without any additions are enough for success, and the additions are then 0.
  empty.inrangestr = "-2:0:2:0:B";
  EXPECT_TRUE(empty.extractrangedata(minadd, maxadd, minp, maxp, maxcyl));
  EXPECT_EQ(minp, -200);
  EXPECT_EQ(minadd, 0);
}

class Prices : public cataloguetest::Locale {};
CATALOGUE_LOCALES(Prices);

TEST_P(Prices, LinesDecodeAndEncode) {
  struct Case {
    std::string in, out;
    int maxadd;
  };
  // The grid lists power boundaries, then cylinder boundaries after the "|". Prices have one "|"
  // row for each power and one ":" cell for each cylinder, so three powers and two cylinders need
  // three rows of two. Max.Add is stored as 300 whether the line says 3.00 or 300. Empty limits
  // are written as 0.00, and short lines are padded to sixteen fields.
  const Case cases[] = {
      {L({"P1", "LSV15CL", "65", "1", "240101-241231", n("-4.00:0.00:4.00|0.00:2.00"),
          n("10.00:12.00|11.00:13.00|10.00:12.00"), "", n("-6.00"), n("6.00"), n("2.00"),
          n("0.00"), n("3.00"), n("1.00"), "X", "Lens SV"}),
       "", 300},
      // Max.Add given in hundredths.
      {L({"P1", "LPR", "", "", "", "", n("50.00"), "", "", "", "", "", "300", "", "", ""}),
       L({"P1", "LPR", "", "", "", "", n("50.00"), "", n("0.00"), n("0.00"), n("0.00"),
          n("0.00"), n("3.00"), n("0.00"), "", ""}),
       300},
      {L({" P2 ", " TAR ", "", "", "", "", n("15.5")}),
       L({"P2", "TAR", "", "", "", "", n("15.5"), "", n("0.00"), n("0.00"), n("0.00"), n("0.00"),
          n("0.00"), n("0.00"), "", ""}),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    pricedetaildefn p;
    p.pricedecode(c.in);
    EXPECT_EQ(p.inmaxadd, c.maxadd);
    EXPECT_EQ(p.priceencode(), c.out.empty() ? c.in : c.out);
  }
  pricedetaildefn p;
  p.pricedecode(cases[0].in);
  EXPECT_EQ(p.inminpower, -600);
  EXPECT_EQ(p.inprism, 100);
  StringList t;
  pricedetaildefn s;
  // The simple form fills fields such as the product and description but not the date range. The
  // caller gets all sixteen raw fields in the list.
  s.simplepricedecode(cases[0].in, t);
  EXPECT_EQ(s.inproductid, "LSV15CL");
  EXPECT_EQ(s.inpricedescrip, "Lens SV");
  EXPECT_EQ(s.indateid, "");
  EXPECT_EQ(t.Count(), 16);
  p.clear();
  EXPECT_EQ(p.inproductid, "");
  EXPECT_EQ(p.inmaxadd, 0);
  EXPECT_EQ(pricedetaildefn::maketitlestr(',').substr(0, 23), "Pricelist,Product,Size,");
}

using PriceLines = cataloguetest::Plain;

// The line has no comma, so splitting on "," gives a single field and the decoder has to try ";"
// instead. The size and the seventh field, the price, then land in their places.
TEST_F(PriceLines, FallBackToSemicolons) {
  pricedetaildefn p;
  p.pricedecode("P1;LSV;65;;;;12.50");
  EXPECT_EQ(p.inproductsize, "65");
  EXPECT_EQ(p.inprices, "12.50");
}

// A grid folds into one price only when every cell is equal and there are no discounts. The
// discount "5" blocks it at first; once that is cleared, the four cells of 12.50 become one price
// and the grid is emptied. Unequal prices stay as they are.
TEST_P(Prices, SinglePriceAndIncreases) {
  pricedetaildefn p;
  p.inpricegrid = n("0.00:2.00|0.00:1.00");
  p.inprices = n("12.50:12.50|12.50:12.50");
  p.indiscounts = "5";
  p.checksingleprice();
  EXPECT_FALSE(p.inpricegrid.empty());
  p.indiscounts.clear();
  p.checksingleprice();
  EXPECT_EQ(p.inpricegrid, "");
  EXPECT_EQ(p.inprices, n("12.50"));
  p.inprices = n("12.50:12.60");
  p.checksingleprice();
  EXPECT_EQ(p.inprices, n("12.50:12.60"));

  struct Case {
    std::string prices;
    double inc;
    bool fixed;
    double step;
    std::string out;
  };
  // A fractional increase multiplies, a fixed one adds. 12.30 * 1.1 = 13.53 goes to the nearest
  // half, 13.50, and step 0 keeps hundredths, with 0.055 going up to 0.06. Rounding applies even
  // with no increase: 12.25 is 24.5 steps and becomes 12.50. The ":" and "|" layout must survive.
  const Case cases[] = {
      {"12.30", 0.1, false, 0.5, "13.50"},
      {"12.30", 0.1, false, 0, "13.53"},
      {"12.30:20.00|7.00", 0.1, false, 0, "13.53:22.00|7.70"},
      {"10.00", 0.125, false, 0.5, "11.50"},  // 11.25 is a half step: it goes up
      {"12.30", 1.5, true, 0.5, "13.80"},    // a fixed increase is not rounded
      {"12.25", 0, false, 0.5, "12.50"},
      {"12.24", 0, false, 0.5, "12.00"},
      {"0.05", 0.1, false, 0, "0.06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prices);
    pricedetaildefn q;
    q.inprices = n(c.prices);
    q.increaseprices(c.inc, c.fixed, c.step);
    EXPECT_EQ(q.inprices, n(c.out));
  }
}

TEST_P(Prices, GridUpdates) {
  pricedetaildefn p;
  p.inpricegrid = n("0.00:4.00|0.00:2.00");
  p.inprices = n("10.00:12.00|11.00:13.00");
  // A small argument is taken as whole units and a large one as hundredths, so -2 gives -2.00 and
  // -400 gives -4.00. New boundaries go in by value, and the cylinder 1.00 is not repeated by the
  // second call.
  p.updategrid(-2, 100);
  EXPECT_EQ(p.inpricegrid, n("-2.00:0.00:4.00|0.00:1.00:2.00"));
  p.updategrid(-400, 100);
  EXPECT_EQ(p.inpricegrid, n("-4.00:-2.00:0.00:4.00|0.00:1.00:2.00"));

  pricedetaildefn q;
  q.inpricegrid = n("0.00:2.00:4.00|0.00:1.00");
  q.inprices = n("10.00|11.00:13.00");
  // Power 4 and cylinder 1 select the third row and second cell, and 1500 is the price in
  // hundredths. The price list is shorter than its grid, so the missing cells are filled with the
  // new price, including one in the first row. The limits widen too: this boundary takes the
  // minimum to -400 and leaves the maximum at 0.
  q.updateprice(4, 1, 1500);
  EXPECT_EQ(q.inprices, n("10.00:15.00|11.00:13.00|15.00:15.00"));
  EXPECT_EQ(q.inminpower, -400);
  EXPECT_EQ(q.inmaxpower, 0);
  EXPECT_EQ(q.inmaxcyl, 100);
  q.updateprice(3, 1, 999);  // not a boundary
  EXPECT_EQ(q.inprices, n("10.00:15.00|11.00:13.00|15.00:15.00"));

  pricedetaildefn r;
  r.inpricegrid = n("0.00:2.00|0.00");
  r.updateprice(200, 0, 800);
  EXPECT_EQ(r.inprices, n("8.00|8.00"));  // the padded row is filled too
  EXPECT_EQ(r.inminpower, -200);
  EXPECT_EQ(r.inmaxpower, 0);  // the minimum is negative by now
  pricedetaildefn plus;
  plus.inpricegrid = "-2:2|0";
  plus.inminpower = plus.inmaxpower = 100;
  // This grid has boundaries on both sides of zero. The power -200 lowers the minimum and leaves
  // the maximum at 100.
  plus.updateprice(-200, 0, 800);
  EXPECT_EQ(plus.inminpower, -200);
  EXPECT_EQ(plus.inmaxpower, 100);
  plus.inminpower = plus.inmaxpower = -200;
  plus.updateprice(200, 0, 900);
  EXPECT_EQ(plus.inmaxpower, 200);  // minimum and maximum were equal
  // Limits are widened, not replaced: the minimum addition stays 0 because the 25 given here is
  // higher, while 250 raises the maximum.
  r.updaterange(-300, 100, 50, 25, 250);
  EXPECT_EQ(r.inminpower, -300);
  EXPECT_EQ(r.inmaxpower, 100);
  EXPECT_EQ(r.inmaxcyl, 50);
  EXPECT_EQ(r.inminadd, 0);
  EXPECT_EQ(r.inmaxadd, 250);
}

}  // namespace
