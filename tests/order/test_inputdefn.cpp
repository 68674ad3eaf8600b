// The order input record: defaults and clearing, error collection, extra items, the general
// value check, the order-type predicates and the route decisions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/qzrconvert.h"
#include "order/inputdefn.h"
#include "platform/formatsettings.h"

namespace {

// Returns a fresh message record by value. The checkvalue tests below depend on setdefaults
// filling in the texts they expect, such as "Must be numeric".
userconstdefn english() {
  userconstdefn m;
  m.setdefaults();
  return m;
}

// clear is not the way back to the defaults: MinMinusEdge goes from -50 to 0 and MaxFrameWidth
// from 70 to 0. A record that should have its defaults after clear needs setdefaults once more.
TEST(InputRecord, DefaultsAndClear) {
  tInputdefn inp;
  inp.setdefaults();
  EXPECT_EQ(inp.MinMinusEdge, -50);
  EXPECT_EQ(inp.Inpdefaults.MaxFrameWidth, 70);
  inp.rsph = "-2.25";
  inp.frametypecode = 3;
  inp.fcase[2] = "C1";
  inp.NoSendOrder = true;
  inp.addextraitems("X1", "Extra");
  inp.clear();
  EXPECT_EQ(inp.rsph, "");
  EXPECT_EQ(inp.frametypecode, 0);
  EXPECT_EQ(inp.fcase[2], "");
  EXPECT_FALSE(inp.NoSendOrder);
  EXPECT_EQ(inp.MinMinusEdge, 0);
  EXPECT_EQ(inp.Inpdefaults.MaxFrameWidth, 0);
  // The item lists are gone after clear, not just emptied. A count of -1 means there are no lists,
  // while 0 means lists without items.
  EXPECT_EQ(inp.exitemscodelist, nullptr);
  EXPECT_EQ(inp.extraitemscount(), -1);
}

TEST(InputRecord, ClearErrors) {
  tInputdefn inp;
  inp.rlenserrlab = "a";
  inp.ShapeSourceerrlab = "b";
  inp.Smallheightlab = "c";
  inp.inperror = 21201;
  inp.rsph = "1.00";
  // Wipes the error texts and inperror but keeps what was entered, so rsph is still "1.00"
  // afterwards. extracterrors then serves as the probe: a text left behind would show up as a line
  // or a code.
  inp.clearerrors();
  StringList t;
  int code = 0;
  inp.extracterrors(t, true, code);
  EXPECT_TRUE(t.Empty());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(inp.inperror, 0);
  EXPECT_EQ(inp.rsph, "1.00");
}

// Every error field set to its own name: the lines come in the fixed order.
tInputdefn allerrors() {
  tInputdefn inp;
// #f turns the field name into the text stored in it, so each extracted line tells which field it
// came from. The fields are set in another order than the one expected below, which shows that the
// order comes from extracterrors.
#define SET(f) inp.f = #f;
  SET(rcolourerrlab) SET(lcolourerrlab) SET(rcorrerrlab) SET(lcorrerrlab) SET(rlenserrlab) SET(llenserrlab)
  SET(coaterrlab) SET(tinterrlab) SET(uverrlab) SET(oterrlab) SET(refererrlab) SET(trayerrlab) SET(rrxerrlab)
  SET(lrxerrlab) SET(rprismerrlab) SET(lprismerrlab) SET(rpderrlab) SET(lpderrlab) SET(Freeformerrlab)
  SET(Frameerrlab) SET(Smalldepthlab) SET(SmallWidthlab) SET(Smallheightlab) SET(Smalldbllab) SET(Shapepdlab)
  SET(Diaerrlab) SET(Specinserrlab) SET(Traceerrlab) SET(ShapeSourceerrlab)
#undef SET
  return inp;
}

TEST(InputRecord, ExtractErrorsInOrder) {
  const tInputdefn inp = allerrors();
  StringList t;
  int code = 0;
  inp.extracterrors(t, true, code);
  // 29 fields are set but 28 lines come out. ShapeSourceerrlab is missing because Traceerrlab is
  // set too; both report code 21215, and the shape source text appears when it stands alone, as
  // the next tests show.
  EXPECT_EQ(t.Lines(), (std::vector<std::string>{
                           "rlenserrlab", "llenserrlab", "rcorrerrlab", "lcorrerrlab", "rcolourerrlab",
                           "lcolourerrlab", "coaterrlab", "tinterrlab", "uverrlab", "Freeformerrlab", "oterrlab",
                           "refererrlab", "trayerrlab", "rrxerrlab", "lrxerrlab", "rprismerrlab", "lprismerrlab",
                           "rpderrlab", "lpderrlab", "Frameerrlab", "Smalldepthlab", "SmallWidthlab",
                           "Smallheightlab", "Smalldbllab", "Shapepdlab", "Diaerrlab", "Specinserrlab",
                           "Traceerrlab"}));
  EXPECT_EQ(code, 21201);

  StringList u;
  // The code must go back to 0 before another call, since extracterrors keeps a code that is
  // already there.
  code = 0;
  // With false the small height line is dropped, which leaves 27 lines and moves the DBL line from
  // 23 to 22. The depth, width, DBL and Shape/PD texts are replaced by fixed questions, while a
  // real error such as Diaerrlab keeps its own text.
  inp.extracterrors(u, false, code);
  EXPECT_EQ(u[20], "Please confirm small depth");
  EXPECT_EQ(u[21], "Please confirm small width");
  EXPECT_EQ(u[22], "Please confirm small DBL");
  EXPECT_EQ(u[23], "Please confirm Shape/PD");
  EXPECT_EQ(u[24], "Diaerrlab");
  EXPECT_EQ(u.Count(), 27);
}

TEST(InputRecord, FirstCodeWins) {
  struct Case {
    // A pointer to member lets one loop set a different error field in each case.
    std::string tInputdefn::*field;
    int code;
  };
  const Case cases[] = {
      {&tInputdefn::rcolourerrlab, 21203}, {&tInputdefn::rcorrerrlab, 21225}, {&tInputdefn::llenserrlab, 21201},
      {&tInputdefn::coaterrlab, 21202},    {&tInputdefn::tinterrlab, 21203},  {&tInputdefn::uverrlab, 21204},
      {&tInputdefn::oterrlab, 21206},      {&tInputdefn::refererrlab, 21207}, {&tInputdefn::trayerrlab, 21208},
      {&tInputdefn::lrxerrlab, 21209},     {&tInputdefn::rprismerrlab, 21210}, {&tInputdefn::lpderrlab, 21211},
      {&tInputdefn::Freeformerrlab, 21205}, {&tInputdefn::Frameerrlab, 21212}, {&tInputdefn::Smalldepthlab, 21114},
      {&tInputdefn::SmallWidthlab, 21113}, {&tInputdefn::Smallheightlab, 21116}, {&tInputdefn::Smalldbllab, 21115},
      {&tInputdefn::Shapepdlab, 21120},    {&tInputdefn::Diaerrlab, 21213},   {&tInputdefn::Specinserrlab, 21214},
      {&tInputdefn::Traceerrlab, 21215},   {&tInputdefn::ShapeSourceerrlab, 21215},
  };
  for (const Case& c : cases) {
    tInputdefn inp;
    inp.*c.field = "x";
    StringList t;
    int code = 0;
    inp.extracterrors(t, true, code);
    EXPECT_EQ(code, c.code) << c.code;
    EXPECT_EQ(t.Count(), 1);
    // A code found earlier wins: 7 survives although the record still holds an error with a code
    // of its own.
    code = 7;
    inp.extracterrors(t, true, code);
    EXPECT_EQ(code, 7);
  }
  tInputdefn inp;
  // Set in the reverse of the reporting order. The frame line still comes first, so its code 21212
  // is returned and not 21214.
  inp.Specinserrlab = "Thickness";
  inp.Frameerrlab = "Frame";
  StringList t;
  int code = 0;
  inp.extracterrors(t, true, code);
  EXPECT_EQ(t.Lines(), (std::vector<std::string>{"Frame", "Thickness"}));
  EXPECT_EQ(code, 21212);
}

// A request to click makes no sense without a screen, so with false the small height text yields
// neither a line nor a code. A real error set beside it is still reported with its code.
TEST(InputRecord, PromptsWithoutAScreen) {
  tInputdefn inp;
  inp.Smallheightlab = "Click here to confirm height below recommended";
  StringList t;
  int code = 0;
  inp.extracterrors(t, false, code);
  EXPECT_TRUE(t.Empty());
  EXPECT_EQ(code, 0);
  inp.ShapeSourceerrlab = "Shape";
  inp.extracterrors(t, false, code);
  EXPECT_EQ(t.Lines(), std::vector<std::string>{"Shape"});
  EXPECT_EQ(code, 21215);
}

TEST(InputRecord, ExtraItems) {
  tInputdefn inp;
  EXPECT_EQ(inp.extraitemscount(), -1);
  // Lookups without lists give an empty text, just as the indexes -1 and 2 do further down, so
  // callers may ask without checking the range first.
  EXPECT_EQ(inp.findextraitemscode(0), "");
  inp.initextraitems();
  EXPECT_EQ(inp.extraitemscount(), 0);
  inp.addextraitems("C1", "Case");
  inp.addextraitems("C2", "Cloth");
  EXPECT_EQ(inp.extraitemscount(), 2);
  EXPECT_EQ(inp.findextraitemscode(1), "C2");
  EXPECT_EQ(inp.findextraitemsdescrip(0), "Case");
  EXPECT_EQ(inp.findextraitemscode(2), "");
  EXPECT_EQ(inp.findextraitemscode(-1), "");
  tInputdefn copy = inp;  // copies share the lists
  copy.addextraitems("C3", "Chain");
  // The item was added through the copy, yet the original's count rises from 2 to 3. Code that
  // needs independent lists can't get them by assigning the record.
  EXPECT_EQ(inp.extraitemscount(), 3);
  inp.doneextraitems();
  EXPECT_EQ(inp.extraitemscount(), -1);
}

// Limits may come in hundredths: -3000 to 3000 means -30 to 30, and the message shows the
// converted limit. Limits such as 0 to 180 are taken as they are. Step 0.12 stands for eighths:
// 1.125 and its two-decimal forms 1.12 and 1.13 pass, while 1.135 and 1.10 fail with 0.125 in the
// text. An empty entry is accepted, and text that isn't a number is reported as below the minimum
// when that is 5, but as not numeric when it is 0.
TEST(InputRecord, CheckValue) {
  struct Case {
    std::string tocheck;
    double minval, maxval, incval;
    std::string expected;
  };
  const Case cases[] = {
      {"abc", 0, 30, 0.25, "Sph Must be numeric"},
      {"abc", 5, 30, 0.25, "Sph Below Minimum value 5"},
      {"-2.25", -3000, 3000, 0.25, ""},
      {"-2.30", -3000, 3000, 0.25, "Sph Has to be in steps of 0.25"},
      {"-31", -3000, 3000, 0.25, "Sph Below Minimum value -30"},
      {"30.25", -3000, 3000, 0.25, "Sph Above Maximum value 30"},
      {"1.125", 0, 10, 0.12, ""},
      {"1.13", 0, 10, 0.12, ""},
      {"1.12", 0, 10, 0.12, ""},
      {"1.135", 0, 10, 0.12, "Sph Has to be in steps of 0.125"},
      {"1.10", 0, 10, 0.12, "Sph Has to be in steps of 0.125"},
      {"64", 5000, 8000, 0.5, ""},    // hundredths limits for a value in units
      {"40", 5000, 8000, 0.5, "Sph Below Minimum value 50"},
      {"64.3", 50, 80, 0.5, "Sph Has to be in steps of 0.5"},
      {"180", 0, 180, 1, ""},
      {"181", 0, 180, 1, "Sph Above Maximum value 180"},
      {"", 0, 10, 0.25, ""},
      {"2,50", 0, 10, 0.25, ""},
      {"2.5", 0, 10, 0, ""},  // no step
  };
  tInputdefn inp;
  const userconstdefn mess = english();
  for (const Case& c : cases) {
    std::string err;
    // The label is passed with surrounding blanks; the expected texts begin with "Sph", so
    // checkvalue trims it.
    inp.checkvalue(err, c.tocheck, c.minval, c.maxval, c.incval, "  Sph ", mess);
    EXPECT_EQ(err, c.expected) << c.tocheck << " " << c.minval << ".." << c.maxval << " / " << c.incval;
  }
  // An error already present is kept, even though "abc" fails this check too. Several checks can
  // therefore share one error text, and the first failure stays.
  std::string err = "Earlier";
  inp.checkvalue(err, "abc", 5, 30, 0.25, "Sph", mess);
  EXPECT_EQ(err, "Earlier");
}

TEST(InputRecord, CheckValueNumbersFollowTheDecimalSeparator) {
  // Both separators are global to the program, so they are saved here and put back before the
  // comparison. Left at a comma, they would change the numbers that other tests expect with a
  // point. The entry "1.10" still has its point; it is the step in the message that turns into
  // 0,125.
  const platform::FormatSettings saved = platform::appformatsettings();
  const char savedsep = localedecimalsep;
  platform::appformatsettings().decimalseparator = ",";
  localedecimalsep = ',';
  tInputdefn inp;
  std::string err;
  inp.checkvalue(err, "1.10", 0, 10, 0.12, "Add", english());
  platform::appformatsettings() = saved;
  localedecimalsep = savedsep;
  EXPECT_EQ(err, "Add Has to be in steps of 0,125");
}

TEST(InputRecord, CheckComma) {
  const std::pair<std::string, std::string> cases[] = {{"1,25", "1.25"}, {"1,2,5", "1.2,5"}, {"1.25", "1.25"}, {"", ""}};
  // The pair is taken by value because checkcomma changes its argument in place and the table is
  // const. Only the first comma becomes a point, so "1,2,5" ends as "1.2,5".
  for (auto [in, out] : cases) {
    tInputdefn::checkcomma(in);
    EXPECT_EQ(in, out);
  }
}

TEST(InputRecord, OrderTypePredicates) {
  struct Case {
    const char* type;
    bool glazed, hasframe, uncut, rx;
  };
  // An empty type behaves like "0". Type "11" is the odd one: it counts as glazed but has no frame
  // and is uncut. Types "31" and "51" answer false to all four questions.
  const Case cases[] = {{"0", false, false, true, true},  {"1", true, true, false, true},
                        {"11", true, false, true, true},  {"21", true, true, false, true},
                        {"31", false, false, false, false}, {"41", true, true, false, true},
                        {"51", false, false, false, false}, {"", false, false, true, true}};
  for (const Case& c : cases) {
    tInputdefn inp;
    inp.ordertypecode = c.type;
    EXPECT_EQ(inp.Glazedorder(), c.glazed) << c.type;
    EXPECT_EQ(inp.OrderhasFrame(), c.hasframe) << c.type;
    EXPECT_EQ(inp.UncutOrder(), c.uncut) << c.type;
    EXPECT_EQ(inp.RxOrder(), c.rx) << c.type;
  }
}

// For type "0" the right eye must be entered and finished, and the left must be finished only if
// it was entered. With "1.00" on the right and nothing on the left, finright alone is enough; add
// "-0.50" on the left and finleft is needed as well.
TEST(InputRecord, FinishedUncut) {
  struct Case {
    const char* rsph;
    const char* lcyl;
    bool finright, finleft, expected;
  };
  const Case cases[] = {
      {"", "-0.50", false, true, false},  // only the left eye: the right must be entered
      {"1.00", "", true, false, true},    {"1.00", "", false, false, false},
      {"1.00", "-0.50", true, true, true}, {"1.00", "-0.50", true, false, false},
      {"", "", false, false, false},
  };
  for (const Case& c : cases) {
    tInputdefn inp;
    inp.ordertypecode = "0";
    inp.rsph = c.rsph;
    inp.lcyl = c.lcyl;
    inp.finright = c.finright;
    inp.finleft = c.finleft;
    EXPECT_EQ(inp.FinishedUncut(), c.expected) << c.rsph << "/" << c.lcyl;
    // Type "11" is an uncut order too, yet it is never a finished uncut in these cases, whatever
    // the finish flags say.
    inp.ordertypecode = "11";
    EXPECT_FALSE(inp.FinishedUncut());
  }
}

TEST(InputRecord, SmallQueries) {
  tInputdefn inp;
  EXPECT_FALSE(inp.rightentered());
  // One power field is enough for an eye to count as entered; the sphere may stay empty.
  inp.rcyl = "-0.25";
  EXPECT_TRUE(inp.rightentered());
  inp.lsph = "+1";
  EXPECT_TRUE(inp.leftentered());
  EXPECT_FALSE(inp.FCasePresent());
  inp.fcase[1] = "CASE";
  EXPECT_TRUE(inp.FCasePresent());
  inp.libframecode = " ownMT";
  EXPECT_FALSE(inp.Ownframerequested());  // the first three characters are " ow"
  inp.libframecode = "own1";
  EXPECT_TRUE(inp.Ownframerequested());
  EXPECT_TRUE(inp.inpnullcode(""));
  EXPECT_EQ(inp.Notwantedcode, "None");
  EXPECT_TRUE(inp.inpnullcode("None"));
  EXPECT_FALSE(inp.inpnullcode("none"));
  // Replacing the word for "not wanted" makes the old one an ordinary code: "None" no longer
  // counts as empty.
  inp.Notwantedcode = "Aucun";
  EXPECT_TRUE(inp.inpnullcode("Aucun"));
  EXPECT_FALSE(inp.inpnullcode("None"));
  EXPECT_FALSE(inp.dummyframe("DUM1;DUM2"));
  // The lens code is looked up in the semicolon list with exact case, so "dum2" does not match
  // DUM2.
  inp.rlenscode = "DUM2";
  EXPECT_TRUE(inp.dummyframe("DUM1;DUM2"));
  EXPECT_FALSE(inp.dummyframe("dum2"));
  EXPECT_FALSE(inp.Boxhtsupplied());
  inp.Kitting = "Case|eyeruler";
  EXPECT_TRUE(inp.Boxhtsupplied());
  inp.Kitting = "Case|EyeRulers";
  EXPECT_FALSE(inp.Boxhtsupplied());
  for (int code : {0, 1, 2}) EXPECT_TRUE(tInputdefn::HtIsHCL(code));
  for (int code : {-1, 3, 4, 9}) EXPECT_FALSE(tInputdefn::HtIsHCL(code));
}

TEST(InputRecord, DetermineRoute) {
  tInputdefn inp;
  char r = 0, l = 0;
  inp.rlenscode = "X100";
  inp.llenscode = "F200";
  // With true the lens codes decide: "X100" gives S, "F200" gives F and an empty code gives B.
  inp.DetermineRoute(r, l, "", true);
  EXPECT_EQ(r, 'S');
  EXPECT_EQ(l, 'F');
  inp.llenscode = "";
  inp.DetermineRoute(r, l, "", true);
  EXPECT_EQ(l, 'B');

  // With false the lens codes no longer decide: the right eye still has "X100" but gets B, because
  // it has neither a surfacing line nor a finish flag.
  inp.DetermineRoute(r, l, "", false);
  EXPECT_EQ(r, 'B');
  EXPECT_EQ(l, 'B');
  // Surfacing lines: manufacturer, code, diameter, base, addition, eye, ...
  const std::string sfdata = "ACME,SF1,70,4.00,,R,OPC1|ACME,SF2,70,6.00,,L";
  inp.DetermineRoute(r, l, sfdata, false);
  EXPECT_EQ(r, 'S');
  EXPECT_EQ(l, 'S');
  // The finish flag outranks the surfacing line: the left eye still has its line in sfdata, but
  // turns from S to F.
  inp.finleft = true;
  inp.DetermineRoute(r, l, sfdata, false);
  EXPECT_EQ(r, 'S');
  EXPECT_EQ(l, 'F');
  inp.finright = true;
  inp.DetermineRoute(r, l, sfdata, false);
  EXPECT_EQ(r, 'F');
  EXPECT_EQ(l, 'F');
  inp.finright = false;
  // Only the left eye has a line here, so the right one falls back to B. The sixth field, R or L,
  // ties a line to its eye.
  inp.DetermineRoute(r, l, "ACME,SF2,70,6.00,,L", false);
  EXPECT_EQ(r, 'B');
}

// An empty third argument accepts any manufacturer here, and names are compared without regard to
// case. The calls build on each other: "Stop" sets NoSendOrder and passes, after which "Other",
// refused before, passes as well.
TEST(InputRecord, CheckLensRoute) {
  tInputdefn inp;
  EXPECT_TRUE(inp.CheckLensRoute("L1", "ACME", ""));
  EXPECT_TRUE(inp.CheckLensRoute("L1", "acme", "ACME"));
  EXPECT_FALSE(inp.NoSendOrder);
  EXPECT_FALSE(inp.CheckLensRoute("L1", "Other", "ACME"));
  EXPECT_FALSE(inp.NoSendOrder);
  EXPECT_TRUE(inp.CheckLensRoute("L1", "Stop", "ACME"));
  EXPECT_TRUE(inp.NoSendOrder);
  EXPECT_TRUE(inp.CheckLensRoute("L1", "Other", "ACME"));  // already not sent
}

}  // namespace
