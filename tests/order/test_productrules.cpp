// Checks over a small hand-written catalogue: lenses and treatments against the catalogue,
// product data for checking, exclusion pairs, sunglass and package lists, mirror, polish, both
// eyes traced, pairs as two orders and the lab configuration reader.
#include <functional>
#include <string>
#include <vector>

#include "base/tnamevaluelist.h"
#include "catalogue/lensdetail.h"
#include "catalogue/techdetail.h"
#include "catalogue/treatdetail.h"
#include "order/usersession.h"
#include "tests/order/checkfixture.h"
#include "traces/omafile.h"

namespace {

using ordercheck::CheckTest;

// Builds one catalogue row. The values have to stay in the column order of the heading line used
// with them, and none may contain a comma, since nothing is quoted here. A treatment column holds
// a colon-separated list of families, or a plain 0 or 1.
std::string lens(const std::string& code, const std::string& material, const std::string& colour,
                 const std::string& design, const std::string& descrip, const std::string& ar, const std::string& hard,
                 const std::string& tint, const std::string& uv, const std::string& index, const std::string& form,
                 const std::string& coatreqd, const std::string& manuf) {
  return code + "," + material + "," + colour + ",Style," + design + "," + descrip + "," + ar + "," + hard + "," + tint +
         "," + uv + "," + index + "," + form + ",O," + coatreqd + "," + manuf + ",,,,,";
}

// Every test in this group starts from the same small catalogue, written before the test body
// runs. Tests that need package, exclusion or sunglass lists add those files themselves, so their
// absence can be tested too.
class ProductRules : public CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    // The rows differ in the points the rules look at: SV15 lists treatment families and requires
    // the HMC coat, TNT15 requires a tint, NOAR takes no coating, POL15 is polarised by its
    // description alone, and PR16 has another index, design and manufacturer. XV15 and AB15 have
    // the same product values as each other and serve the comparison of code endings.
    catalogue("Lenses.1",
              {ordercheck::LensHead,
               lens("SV15", "CR39", "Clear", "Standard", "SV 1.5", "HMC:SHMC", "HC", "GREY:BROWN", "UVF", "1500", "1", "HMC",
                    "General"),
               lens("PR16", "MR8", "Clear", "Progressive Pro", "Prog 1.6", "HMC", "0", "0", "0", "1600", "4", "0", "Acme"),
               lens("STOPL", "CR39", "Clear", "Standard", "Stop lens", "1", "1", "1", "1", "1500", "1", "0", "STOP"),
               lens("TNT15", "CR39", "Clear", "Standard", "Sun lens", "1", "1", "1", "1", "1500", "1", "TINT", "General"),
               lens("POL15", "CR39", "Grey", "Standard", "Polar grey", "0", "0", "0", "0", "1500", "1", "0", "General"),
               lens("NOAR", "CR39", "Clear", "Standard", "No AR", "0", "HC", "0", "0", "1500", "1", "0", "General"),
               lens("XV15", "CR39", "Clear", "Standard", "SV 1.5 other", "1", "1", "1", "1", "1500", "1", "0", "General"),
               lens("AB15", "CR39", "Clear", "Standard", "SV 1.5 stock", "1", "1", "1", "1", "1500", "1", "0", "General")});
    // Each row ends with the treatment's type letter and its family. The family is what gets
    // compared with the lens's column, so AR1 fits SV15 through HMC, while AR2 with XAR does not.
    catalogue("Treat.1", {ordercheck::TreatHead, "AR1,Super AR,A,HMC", "AR2,Other AR,A,XAR", "HC1,Hard,H,HC",
                          "G15,Grey 15,T,GREY", "PNK,Pink,T,PINK", "UV4,UV 400,U,UVF", "MIR,Mirror,M,"});
  }
  tdataobj& data() { return *q->dataobj; }
};

// ---- Lenses and treatments against the catalogue -------------------------------------------

TEST_P(ProductRules, LensesAndTreatmentsInTheCatalogue) {
  struct lenscase {
    const char* name;
    std::function<void(tInputdefn&, usersessiondefn&)> set;
    std::vector<std::string> want;  // rlens, llens, coat, tint, uv
  };
  const std::string invlens = tr("Invalid") + " " + tr("Lens");
  const std::string none = tr("None");
  // Both eyes share one label for each treatment, so an error in either eye shows there. A
  // description without a code is refused like an unknown code. The route is compared with the
  // lens's manufacturer regardless of case. The word for no treatment is tr("None") as written:
  // "none" in lower case is looked up as a code and refused.
  const std::vector<lenscase> cases = {
      {"all known",
       [&](tInputdefn& i, usersessiondefn&) {
         i.rlenscode = i.llenscode = "SV15"; i.rcoatcode = "AR1"; i.lcoatcode = none; i.rtintcode = "G15"; i.luvcode = "UV4";
       },
       {"", "", "", "", ""}},
      {"unknown lens and a description only",
       [](tInputdefn& i, usersessiondefn&) { i.rlenscode = "ZZ"; i.llensdescrip = "Typed lens"; },
       {invlens, invlens, "", "", ""}},
      {"the same code gives the same answer",
       [](tInputdefn& i, usersessiondefn&) { i.rlenscode = i.llenscode = "ZZ"; }, {invlens, invlens, "", "", ""}},
      {"lens on another route", [](tInputdefn& i, usersessiondefn& u) { i.rlenscode = "PR16"; u.LabLensRoute = "Hoya"; },
       {invlens, "", "", "", ""}},
      {"lens on the lab's route", [](tInputdefn& i, usersessiondefn& u) { i.rlenscode = "PR16"; u.LabLensRoute = "acme"; },
       {"", "", "", "", ""}},
      {"unknown treatments",
       [](tInputdefn& i, usersessiondefn&) { i.rcoatcode = "none"; i.ltintcode = "XX"; i.ruvcode = "UV9"; },
       {"", "", tr("Invalid") + " " + tr("Coat"), tr("Invalid") + " " + tr("Tint"), tr("Invalid") + " " + tr("UV")}},
  };
  for (const lenscase& c : cases) {
    q->clearinputrec();
    // The route belongs to the session and not to the input record, so it is emptied separately.
    // Otherwise the route of one case would still be in force for the next.
    q->Usersessiondata->LabLensRoute.clear();
    c.set(inp(), *q->Usersessiondata);
    q->inpchecklens();
    EXPECT_EQ((std::vector<std::string>{inp().rlenserrlab, inp().llenserrlab, inp().coaterrlab, inp().tinterrlab,
                                        inp().uverrlab}),
              c.want)
        << c.name;
  }
  // A lens made by "STOP" is accepted but the order is not sent.
  q->clearinputrec();
  // The route is Acme and this lens has another manufacturer, yet it is accepted. STOP is
  // therefore exempt from the route test, and the order is held back by NoSendOrder instead.
  q->Usersessiondata->LabLensRoute = "Acme";
  inp().rlenscode = "STOPL";
  q->inpchecklens();
  EXPECT_EQ(inp().rlenserrlab, "");
  EXPECT_TRUE(inp().NoSendOrder);
  // A virtual lens on one eye needs a prescription on the other.
  q->clearinputrec();
  q->Usersessiondata->LabLensRoute.clear();
  inp().rlenscode = "SV15";
  inp().rsph = "1.00";
  // The flag is set directly in the technical record of the right eye. The left eye is empty, so
  // the message appears there, while the right lens itself stays without an error.
  data().RTechdata->d.invirtuallens = true;
  q->inpchecklens();
  EXPECT_EQ(inp().llenserrlab, tr("Left") + " " + tr("Missing"));
  EXPECT_EQ(inp().rlenserrlab, "");
}

// A lens can refuse a treatment in three ways: it requires one that is absent, it allows none of
// that kind, or the treatment's family is not in its list. The message for the last case shows
// both sides, as in "HMC:SHMC v XAR".
TEST_P(ProductRules, TreatmentsTheLensTakes) {
  struct treatcase {
    const char* name;
    std::function<void(tInputdefn&)> set;
    std::vector<std::string> want;
  };
  const std::string none = tr("None");
  const std::vector<treatcase> cases = {
      {"coat, tint and UV of the lens's families",
       [](tInputdefn& i) { i.rlenscode = "SV15"; i.rcoatcode = "AR1"; i.rtintcode = "G15"; i.ruvcode = "UV4"; }, {}},
      {"coat wanted", [&](tInputdefn& i) { i.rlenscode = "SV15"; i.rcoatcode = none; }, {tr("Coat") + " " + tr("Wanted")}},
      {"tint wanted", [](tInputdefn& i) { i.rlenscode = "TNT15"; }, {tr("Tint") + " " + tr("Wanted")}},
      {"coat not allowed", [](tInputdefn& i) { i.rlenscode = "NOAR"; i.rcoatcode = "AR1"; },
       {tr("AR Coating") + " " + tr("Not allowed")}},
      {"coat of another family", [](tInputdefn& i) { i.rlenscode = "SV15"; i.rcoatcode = "AR2"; },
       {tr("Invalid") + " " + tr("AR Coating") + " (" + tr("Different") + " Family HMC:SHMC v XAR)"}},
      {"hard coat of the family", [](tInputdefn& i) { i.rlenscode = "NOAR"; i.rcoatcode = "hc1"; }, {}},
      {"tint of another family", [](tInputdefn& i) { i.rlenscode = "SV15"; i.rcoatcode = "AR1"; i.rtintcode = "PNK"; },
       {tr("Invalid") + " " + tr("Tinting") + " (" + tr("Different") + " Family GREY:BROWN v PINK)"}},
      {"unknown lens", [](tInputdefn& i) { i.rlenscode = "ZZ"; }, {tr("Invalid") + " " + tr("Lens")}},
      {"left eye like the right is checked once",
       [&](tInputdefn& i) { i.rlenscode = i.llenscode = "SV15"; i.rcoatcode = i.lcoatcode = none; i.lsph = "1"; },
       {tr("Coat") + " " + tr("Wanted")}},
      {"left eye of its own",
       [](tInputdefn& i) { i.rlenscode = "SV15"; i.rcoatcode = "AR1"; i.llenscode = "NOAR"; i.lcoatcode = "AR1"; i.lsph = "1"; },
       {tr("AR Coating") + " " + tr("Not allowed")}},
  };
  for (const treatcase& c : cases) {
    q->clearinputrec();
    // The right eye has a power in every case. The left eye gets one only where a case sets it,
    // which is where the left lens is meant to be checked as well.
    inp().rsph = "1";
    c.set(inp());
    StringList errors;
    // The return value and the list have to agree: true goes with an empty list, false with at
    // least one text.
    EXPECT_EQ(q->checkvalidtreatments(&errors, false), c.want.empty()) << c.name;
    EXPECT_EQ(errors.Lines(), c.want) << c.name;
  }
  // The order of the last case is still loaded and still wrong, so the answer is false. A null
  // list is accepted and only means that no texts are collected.
  EXPECT_FALSE(q->checkvalidtreatments(nullptr, false));
  StringList errors;
  errors.Add("earlier");
  q->clearinputrec();
  // The order was just emptied, so nothing in it is wrong. The answer is still false, with the
  // flag set and an earlier text already in the list.
  EXPECT_FALSE(q->checkvalidtreatments(&errors, true));
}

// ---- Product data for checking ------------------------------------------------------------------

TEST_P(ProductRules, ProductDataReadOnlyWhenTheCodeChanges) {
  inp().rlenscode = inp().llenscode = "SV15";
  inp().rcoatcode = "AR1";
  inp().lcoatcode = "None";
  inp().rtintcode = inp().ltintcode = "G15";
  q->EnsureProductDataloadedforchecking();
  tdataobj& d = data();
  EXPECT_EQ(d.RLensData->indescrip, "SV 1.5");
  EXPECT_EQ(d.LLensdata->incode, "SV15");
  EXPECT_EQ(d.RCoatData->indescrip, "Super AR");
  // The word "None" loads no record and leaves the coat record empty, just as a code that was
  // never entered does for the UV record below.
  EXPECT_EQ(d.LCoatdata->incode, "");
  EXPECT_EQ(d.LTintData->indescrip, "Grey 15");
  EXPECT_EQ(d.RUVData->incode, "");

  // A newer catalogue: records that hold the order's codes are not read again.
  catalogue("Lenses.2", {ordercheck::LensHead,
                         lens("SV15", "CR39", "Clear", "Standard", "Changed", "1", "1", "1", "1", "1500", "1", "0", "General"),
                         lens("PR16", "MR8", "Clear", "Progressive Pro", "Prog new", "1", "0", "0", "0", "1600", "4", "0",
                              "Acme")});
  // With the remembered file name emptied, the next read has to look for the catalogue again and
  // finds the newer one. SV15 keeps its old description because its code has not changed.
  d.CurrentLensDatafilename.clear();
  q->EnsureProductDataloadedforchecking();
  EXPECT_EQ(d.RLensData->indescrip, "SV 1.5");
  EXPECT_EQ(d.LLensdata->indescrip, "SV 1.5");
  // Changing one code reads that record alone. "Prog new" shows that the newer catalogue was in
  // reach, so the unchanged right lens was kept and not just read again from the old file.
  inp().llenscode = "PR16";
  q->EnsureProductDataloadedforchecking();
  EXPECT_EQ(d.RLensData->indescrip, "SV 1.5");
  EXPECT_EQ(d.LLensdata->indescrip, "Prog new");
  // Null codes empty their records; a left code equal to the right one copies the right record.
  inp().rlenscode.clear();
  inp().llenscode.clear();
  inp().rcoatcode = "";
  // The left coat and tint now differ from the right ones and have to be read on their own. The
  // right tint code is unchanged, so its record must stay as it was.
  inp().lcoatcode = "HC1";
  inp().ltintcode = "PNK";
  q->EnsureProductDataloadedforchecking();
  EXPECT_EQ(d.RLensData->incode, "");
  EXPECT_EQ(d.LLensdata->incode, "");
  EXPECT_EQ(d.RCoatData->incode, "");
  EXPECT_EQ(d.LCoatdata->indescrip, "Hard");
  EXPECT_EQ(d.RTintData->indescrip, "Grey 15");
  EXPECT_EQ(d.LTintData->indescrip, "Pink");
}

// ---- Exclusion pairs and exclusion texts --------------------------------------------------------

TEST_P(ProductRules, ExclusionPairs) {
  // A letter before each code tells its kind: T for a treatment, L for a lens, F for a frame.
  // "TAR1,TG15:LPR16" therefore bars AR1 both with tint G15 and with lens PR16, and "FF9" is frame
  // F9.
  catalogue("ExcludeCombo.1", {"Code,Incompatible", "TAR1,TG15:LPR16", "THC1,FF9"});
  inp().rcoatcode = inp().lcoatcode = "AR1";
  inp().rcoatdescrip = inp().lcoatdescrip = "Super AR";
  inp().rtintcode = inp().ltintcode = "G15";
  inp().rtintdescrip = inp().ltintdescrip = "Grey 15";
  inp().rlenscode = inp().llenscode = "PR16";
  inp().rlensdescrip = inp().llensdescrip = "Prog 1.6";
  StringList errors;
  // Both eyes hold the same products, yet each barred pair is reported once. The texts use the
  // descriptions in the order, which is why the test fills them in along with the codes.
  q->checkexclusioncombos(errors);
  EXPECT_EQ(errors.Lines(), (std::vector<std::string>{"Incompatiblity between Super AR  and Grey 15",
                                                      "Incompatiblity between Super AR  and Prog 1.6"}));
  errors.Clear();
  // Without a right tint code the pair of coat and tint is no longer reported, although G15 is
  // still entered on the left, where the coat becomes HC1. That new coat brings in the pair with
  // the frame.
  inp().rtintcode = "None";
  inp().lcoatcode = "HC1";
  inp().lcoatdescrip = "Hard";
  inp().libframecode = "F9";
  inp().libframedescrip = "Frame 9";
  q->checkexclusioncombos(errors);
  EXPECT_EQ(errors.Lines(), (std::vector<std::string>{"Incompatiblity between Super AR  and Prog 1.6",
                                                      "Incompatiblity between Hard  and Frame 9"}));
}

TEST_P(ProductRules, ExclusionTexts) {
  struct exclcase {
    const char* text;
    std::function<void(tInputdefn&)> set;
    bool want;
  };
  // The text is a list of terms parted by semicolons, and one match is enough. An ADD term matches
  // only above its value: 2.50 passes 2.00, while 2.00 itself does not. INDEX is compared with the
  // catalogue's form, so "16" fits 1600 and "1.6" does not. A term without a keyword can be a
  // treatment code, in either case. Empty terms and an empty text match nothing.
  const std::vector<exclcase> cases = {
      {"", [](tInputdefn& i) { i.rtintcode = "G15"; }, false},
      {"TINT;ADD:2.00", [](tInputdefn& i) { i.ladd = "2.50"; }, true},
      {"TINT;ADD:2.00", [](tInputdefn& i) { i.radd = "2.00"; i.ladd = "1.50"; }, false},
      {"tint", [](tInputdefn& i) { i.ltintcode = "G15"; }, true},
      {"UV", [](tInputdefn& i) { i.ruvcode = "None"; }, false},
      {"UV", [](tInputdefn& i) { i.luvcode = "UV4"; }, true},
      {"DESIGN:Prog", [](tInputdefn& i) { i.llenscode = "PR16"; }, true},
      {"DESIGN:Single", [](tInputdefn& i) { i.llenscode = "PR16"; }, false},
      {"INDEX:16", [](tInputdefn& i) { i.rlenscode = "PR16"; }, true},
      {"INDEX:1.6", [](tInputdefn& i) { i.rlenscode = "PR16"; }, false},
      {"X;ar1", [](tInputdefn& i) { i.rcoatcode = "AR1"; }, true},
      {"X;;Y", [](tInputdefn&) {}, false},
      {"ADD:1.00", [](tInputdefn& i) { i.rcoatcode = "AR1"; }, false},
  };
  for (const exclcase& c : cases) {
    q->clearinputrec();
    // The right lens is set before the case runs, so a case may replace it or add a different left
    // lens to show that either eye can match.
    inp().rlenscode = "SV15";
    c.set(inp());
    // The DESIGN and INDEX terms depend on the lens records, so these have to be loaded for the
    // current codes before the text is considered.
    q->EnsureProductDataloadedforchecking();
    EXPECT_EQ(q->considerexclusions(c.text), c.want) << c.text;
  }
}

// ---- Sunglass frames and packages ---------------------------------------------------------------

TEST_P(ProductRules, SunglassFrames) {
  // The list works in two steps: the frame's line names groups, and each group's line names the
  // codes allowed. SG1 therefore allows SV15 and POL15 as lenses, and AR1 and G15 as treatments.
  catalogue("Sunglass.1", {"SG1=LENSES:COATS", "LENSES=SV15:POL15", "COATS=AR1:G15"});
  struct sgcase {
    const char* name;
    std::function<void(tInputdefn&)> set;
    std::vector<std::string> want;
  };
  // The second case has a lens and a coat that are both barred, but only the lens is reported, so
  // the check stops at its first finding. A frame that is not in the list has no restrictions.
  const std::vector<sgcase> cases = {
      {"lens and treatments allowed", [](tInputdefn& i) { i.rlenscode = "sv15"; i.rcoatcode = "AR1"; i.rtintcode = "G15"; }, {}},
      {"lens not allowed", [&](tInputdefn& i) { i.rlenscode = "PR16"; i.rcoatcode = "HC1"; },
       {tr("Lens is not compatible with this frame")}},
      {"left coating not allowed", [](tInputdefn& i) { i.rlenscode = i.llenscode = "SV15"; i.rcoatcode = "AR1"; i.lcoatcode = "HC1"; },
       {tr("Coating is not compatible with this frame")}},
      {"tint not allowed", [](tInputdefn& i) { i.rlenscode = "POL15"; i.ltintcode = "PNK"; },
       {"Tinting is not compatible with this frame"}},
      {"UV not allowed", [](tInputdefn& i) { i.luvcode = "UV4"; }, {"UV is not compatible with this frame"}},
      {"frame without sunglass data", [](tInputdefn& i) { i.libframecode = "F2"; i.rlenscode = "PR16"; }, {}},
  };
  for (const sgcase& c : cases) {
    q->clearinputrec();
    inp().libframecode = "SG1";
    c.set(inp());
    StringList errors;
    q->checksunglass(errors);
    EXPECT_EQ(errors.Lines(), c.want) << c.name;
  }
  StringList errors;
  // PR16 is not allowed with this frame, but the list already holds an error, so the check adds
  // nothing and the count stays at 1.
  errors.Add("earlier");
  inp().libframecode = "SG1";
  inp().rlenscode = "PR16";
  q->checksunglass(errors);
  EXPECT_EQ(errors.Count(), 1);
}

TEST_P(ProductRules, SunglassListLoadedOncePerFrame) {
  catalogue("Sunglass.1", {"SG1=LENSES:COATS", "LENSES=SV15:POL15", "COATS=AR1:G15"});
  tdataobj& d = data();
  inp().libframecode = "SG1";
  q->loadsunglass();
  ASSERT_TRUE(d.SunglassDatalist);
  EXPECT_EQ(d.SunglassDatalist->Lines(), (std::vector<std::string>{"SV15", "POL15", "AR1", "G15"}));
  // The source entry is changed behind the loaded list. As the frame is the same, the next load
  // must not build the list again, and it keeps its four codes.
  d.Sunglassnv->dict["SG1"] = "LENSES";
  q->loadsunglass();
  EXPECT_EQ(d.SunglassDatalist->Count(), 4);
  // A frame without an entry empties the list and is remembered as the loaded frame. Going back to
  // SG1 is then a change of frame, so the list is built again, now from the edited entry with only
  // its two lenses.
  inp().libframecode = "F2";
  q->loadsunglass();
  EXPECT_TRUE(d.SunglassDatalist->Empty());
  EXPECT_EQ(d.Sunglassframecode, "F2");
  inp().libframecode = "SG1";
  q->loadsunglass();
  EXPECT_EQ(d.SunglassDatalist->Lines(), (std::vector<std::string>{"SV15", "POL15"}));
}

TEST_P(ProductRules, FramePackages) {
  // A line keyed by the frame lists its lenses, and a line keyed by frame and lens lists the coats
  // for that pair. The codes are parted by semicolons here, and lens codes match in either case.
  catalogue("packages.1", {"PK1=SV15;PR16", "PK1:SV15=AR1;HC1"});
  inp().libframecode = "PK1";
  inp().rlenscode = "SV15";
  inp().llenscode = "pr16";
  StringList errors;
  q->checkpackage(errors);
  EXPECT_TRUE(errors.Empty());
  inp().llenscode = "TNT15";
  q->checkpackage(errors);
  EXPECT_EQ(errors.Lines(), std::vector<std::string>{"Not a valid package combo"});

  // The starting text separates three outcomes: a lens outside the package sets the message, a
  // lens inside it empties the result, and a frame without a package leaves the result untouched.
  std::string result = "kept";
  q->checkpackagebylenscode("TNT15", result);
  EXPECT_EQ(result, "Not a valid package combo");
  q->checkpackagebylenscode("PR16", result);
  EXPECT_EQ(result, "");
  inp().libframecode = "PK9";
  result = "kept";
  q->checkpackagebylenscode("TNT15", result);
  EXPECT_EQ(result, "kept");

  inp().libframecode = "PK1";
  EXPECT_TRUE(q->Loadpackagedataforlens("SV15"));
  EXPECT_EQ(data().PackagedataCoatlist->Lines(), (std::vector<std::string>{"AR1", "HC1"}));
  EXPECT_EQ(data().Packageframelenscode, "PK1:SV15");
  // PR16 belongs to the package but has no coat line. The load still succeeds, and it must empty
  // the coat list, or the coats of SV15 would remain.
  EXPECT_TRUE(q->Loadpackagedataforlens("PR16"));
  EXPECT_TRUE(data().PackagedataCoatlist->Empty());
}

// Neither list has been written for this test. Missing files mean no restriction: the load reports
// false, and both checks pass without adding an error.
TEST_P(ProductRules, NoPackageList) {
  inp().libframecode = "PK1";
  inp().rlenscode = "SV15";
  EXPECT_FALSE(q->Loadpackagedataforlens("SV15"));
  StringList errors;
  q->checkpackage(errors);
  EXPECT_TRUE(errors.Empty());
  inp().libframecode = "SG1";
  q->checksunglass(errors);
  EXPECT_TRUE(errors.Empty());
}

// ---- Mirror, polish, both eyes, pairs, lab configuration ---------------------------------------

TEST_P(ProductRules, MirrorNeedsATintOrPolarisedLens) {
  struct mirrorcase {
    const char* name;
    std::function<void(tInputdefn&, tdataobj&)> set;
    bool want;
  };
  // Each lens in the order has to be tinted or polarised, so a clear left lens fails even beside a
  // polarised right one. An order without lenses passes. Polarisation is recognised either from
  // the description, as in "Polar grey", or from the flag in the technical data.
  const std::vector<mirrorcase> cases = {
      {"no lens", [](tInputdefn&, tdataobj&) {}, true},
      {"clear lens", [](tInputdefn& i, tdataobj&) { i.rlenscode = "SV15"; }, false},
      {"tinted lens", [](tInputdefn& i, tdataobj&) { i.rlenscode = "SV15"; i.rtintcode = "G15"; }, true},
      {"polarised by its description", [](tInputdefn& i, tdataobj&) { i.rlenscode = "POL15"; }, true},
      {"polarised by its technical data",
       [](tInputdefn& i, tdataobj& d) { i.rlenscode = "SV15"; d.RTechdata->d.inpolarised = true; }, true},
      {"left like the right", [](tInputdefn& i, tdataobj&) { i.rlenscode = i.llenscode = "POL15"; }, true},
      {"left clear", [](tInputdefn& i, tdataobj&) { i.rlenscode = "POL15"; i.llenscode = "SV15"; }, false},
  };
  for (const mirrorcase& c : cases) {
    q->clearinputrec();
    // One case sets this flag in the technical record, which is not part of the input record. It
    // is reset here so that the cases after it do not pass because of it.
    data().RTechdata->d.inpolarised = false;
    c.set(inp(), data());
    // The description that marks a lens as polarised comes from its catalogue record, so the
    // records have to match the codes of this case before the check.
    q->EnsureProductDataloadedforchecking();
    EXPECT_EQ(q->checkmirror(), c.want) << c.name;
  }
}

// Only the rimless and metal settings are on, so the types that give true, 3, 8, 1 and 7, are
// governed by those two. Types such as 100, with no setting that applies, are not polished.
TEST(ProductRulesLab, Polish) {
  tQZRDatadefn q;
  usersessiondefn& u = *q.Usersessiondata;
  u.DefPolishRimless = true;
  u.DefPolishSupra = false;
  u.DefPolishMetal = true;
  u.DefPolishPlastic = false;
  const std::vector<std::pair<int, bool>> cases = {{3, true}, {8, true}, {2, false}, {4, false}, {1, true},
                                                   {7, true}, {0, false}, {5, false}, {6, false}, {100, false}};
  for (const auto& [type, want] : cases) {
    q.inp.frametypecode = type;
    EXPECT_EQ(q.CheckPolish(), want) << type;
  }
  // The setting for all frames overrides the settings by type: 100 gave false in the loop above
  // and gives true here.
  u.LabPolishonAll = true;
  q.inp.frametypecode = 100;
  EXPECT_TRUE(q.CheckPolish());
}

// The first case meets all the conditions for refusing a trace of one eye: the lab's setting, a
// full rim frame, this order type and a lens on each side. Every later case changes one thing that
// lifts the refusal.
TEST(ProductRulesLab, BothEyesTraced) {
  tQZRDatadefn q;
  q.Usersessiondata->LabTraceBothFullRim = true;
  q.inp.ordertypecode = "11";
  q.inp.frametypecode = 0;
  q.inp.rlenscode = "SV15";
  q.inp.llenscode = "SV15";
  // This block describes the right eye only. It is reused below with other headers, so that the
  // header or the surrounding order is what changes the result.
  const std::string one = "TRCFMT=1;400;E;R;F\r\nR=2500;2500\r\n";
  q.omafile->omastr = "VEN=ABC\r\nDEV=XYZ\r\n" + one;
  EXPECT_FALSE(q.CheckForBothEyes());
  q.omafile->omastr = "VEN=bri\r\nDEV=UPL\r\nMODEL=Gener\r\n" + one;
  // The parsed lines are kept apart from the text, so they are emptied whenever the text is
  // replaced. Otherwise the answer could come from the trace before.
  q.omafile->omalist.Clear();
  EXPECT_TRUE(q.CheckForBothEyes());
  // The left eye has a circumference but no radii of its own, and the trace still counts as
  // covering both eyes.
  q.omafile->omastr = one + "TRCFMT=1;400;E;L;F\r\nCIRC=150.00;151.00\r\n";
  q.omafile->omalist.Clear();
  EXPECT_TRUE(q.CheckForBothEyes());
  q.omafile->omastr = "VEN=ABC\r\n" + one;
  q.omafile->omalist.Clear();
  // The trace is again of one eye from an ordinary device. It is the library folder in the file's
  // path that makes it acceptable.
  q.omafile->omadatafilename = "/data/Library_Traces/F1.oma";
  EXPECT_TRUE(q.CheckForBothEyes());
  q.omafile->omadatafilename.clear();
  // From here the path is empty again, and each step removes one condition and restores it before
  // the next: a lens on both sides, the full rim frame, and lastly the order type.
  q.inp.llenscode.clear();
  EXPECT_TRUE(q.CheckForBothEyes());
  q.inp.llenscode = "SV15";
  q.inp.frametypecode = 3;
  EXPECT_TRUE(q.CheckForBothEyes());
  q.inp.frametypecode = 0;
  q.inp.ordertypecode = "1";
  EXPECT_TRUE(q.CheckForBothEyes());
}

TEST_P(ProductRules, PairsSentAsTwoOrders) {
  struct paircase {
    const char* name;
    std::function<void(tInputdefn&, usersessiondefn&)> set;
    bool want;
  };
  // True means that the pair can stay one order. An eye without power leaves nothing to split,
  // even when its lens differs. For the lab's own orders both lens and add have to agree, while
  // some lab names make the add irrelevant. Format 21 compares products instead: "XV15" and "SV15"
  // agree in the ending "V15", while "AB15" and "XV15" share only "15", which is not enough.
  const std::vector<paircase> cases = {
      {"lab sends pairs", [](tInputdefn&, usersessiondefn& u) { u.LabMake2Orderswheredifferent = false; }, true},
      {"one eye without power", [](tInputdefn& i, usersessiondefn&) { i.lsph.clear(); i.llenscode = "PR16"; }, true},
      {"own lab: same lens and add", [](tInputdefn& i, usersessiondefn&) { i.radd = i.ladd = "2.00"; }, true},
      {"own lab: different adds", [](tInputdefn& i, usersessiondefn&) { i.radd = "2.00"; i.ladd = "2.25"; }, false},
      {"own lab: different lenses", [](tInputdefn& i, usersessiondefn&) { i.llenscode = "PR16"; }, false},
      {"supplier lab: adds do not count",
       [](tInputdefn& i, usersessiondefn& u) { u.Labname = "Hoya Lens Lab"; i.radd = "2.00"; i.ladd = "2.25"; }, true},
      {"supplier lab: lenses count", [](tInputdefn& i, usersessiondefn& u) { u.Labname = "ZEISS"; i.llenscode = "PR16"; },
       false},
      {"format 21: same product", [](tInputdefn&, usersessiondefn& u) { u.LabEDIFileFormat = 21; }, true},
      {"format 21: uncoated lens codes ending alike",
       [](tInputdefn& i, usersessiondefn& u) { u.LabEDIFileFormat = 21; i.rlenscode = "XV15"; i.llenscode = "SV15"; }, true},
      {"format 21: uncoated lens codes ending differently",
       [](tInputdefn& i, usersessiondefn& u) { u.LabEDIFileFormat = 21; i.rlenscode = "AB15"; i.llenscode = "XV15"; }, false},
      {"format 21: coatings differ",
       [](tInputdefn& i, usersessiondefn& u) { u.LabEDIFileFormat = 21; i.rcoatcode = "AR1"; }, false},
      {"format 21: stock against Rx",
       [](tInputdefn& i, usersessiondefn& u) { u.LabEDIFileFormat = 21; i.ravailableonlyinfinished = true; }, false},
      {"format 21: index differs",
       [](tInputdefn& i, usersessiondefn& u) { u.LabEDIFileFormat = 21; i.llenscode = "PR16"; }, false},
  };
  for (const paircase& c : cases) {
    q->clearinputrec();
    usersessiondefn& u = *q->Usersessiondata;
    // The cases change these session values, so they are set afresh each time. The basis is a lab
    // that splits differing pairs, with the same lens and power on both sides, and each case then
    // states only its difference.
    u.LabMake2Orderswheredifferent = true;
    u.LabEDIFileFormat = 0;
    u.Labname = "Test Lab";
    inp().rsph = inp().lsph = "1.00";
    inp().rlenscode = inp().llenscode = "SV15";
    c.set(inp(), u);
    EXPECT_EQ(q->MatchingPair(), c.want) << c.name;
  }
}

// The result is always written: with no file or no such key it becomes empty and does not keep the
// old text. Section and key are found in either case.
TEST_P(ProductRules, LabConfigurationValue) {
  std::string result = "old";
  q->getlabconfigdata("DATA", "NAME", result);
  EXPECT_EQ(result, "");
  // The file appears only after a first call that found none. The next call has to see it, so a
  // missing file must not be remembered.
  dir.write("files/labconfig.data", "[DATA]\r\nNAME=Lab North\r\n");
  q->getlabconfigdata("data", "name", result);
  EXPECT_EQ(result, "Lab North");
  q->getlabconfigdata("DATA", "NOKEY", result);
  EXPECT_EQ(result, "");
}

// Runs each TEST_P of this fixture twice, once for each value of the language switch. This is why
// expected texts that are translated go through tr(), while those written out literally have to be
// the same in both runs. The ProductRulesLab tests are plain tests and run once.
INSTANTIATE_TEST_SUITE_P(Languages, ProductRules, ::testing::Bool(), ordercheck::languagename);

}  // namespace
