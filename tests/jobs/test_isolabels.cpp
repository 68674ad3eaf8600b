/*
 * Tests makeisofile, which turns an order's input record into LABEL=value lines in a StringList,
 * mostly with a right and a left half split by ";". The varifocal helper fills one known order,
 * and the tests change a few of its fields and compare lines, so its numbers stand behind the
 * expected values. Half the frame PD, (52 + 18) / 2 = 35, less an eye's PD gives that eye's inward
 * offset. The call also writes back into the order: a default refractive index and the OC heights.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "jobs/jobdata.h"
#include "order/qzrdatadefn.h"
#include "platform/formatsettings.h"
#include "tests/support/testhelpers.h"

namespace {

// A varifocal order for both eyes in a 52 x 30 frame with an 18 DBL (frame PD 70).
void varifocal(tQZRDatadefn& q) {
  // The left eye has no index, cylinder, axis or near PD, so the expected lines show the empty
  // halves and the fallbacks: 1.498 for the index and the far PD 33.5 for the near one.
  tInputdefn& i = q.inp;
  i.jobtray = "T5";
  i.jobnum = "1234";
  i.ordertypecode = "1";
  i.rlensdescrip = i.llensdescrip = "Vari 1.6";
  i.rlenscode = i.llenscode = "V16";
  i.rrefindex = 1600;
  i.rlensform = i.llensform = 4;
  i.rsph = "-1.00";
  i.lsph = "-1.25";
  i.rcyl = "-0.50";
  i.raxis = "90";
  i.radd = i.ladd = "2.00";
  i.framea = "52";
  i.frameb = "30";
  i.framedbl = "18";
  i.shapesource = "2";
  i.frametype = "Metal";
  i.rpd = "32.00";
  i.lpd = "33.50";
  i.rnearpd = "30.00";
  i.rht = "22.00";
  i.rhtdircode = 1;
  i.lht = "20.00";
  i.lboxht = "24.00";
  i.lhtdircode = 0;
}

using testsupport::line;

TEST(IsoLabels, VarifocalOrder) {
  tQZRDatadefn q;
  varifocal(q);
  StringList t;
  t.Add("old");
  ASSERT_TRUE(makeisofile(q, &t));
  // The list must hold just these lines, so "old" is gone. Right eye: FBOCIN is 35 - 32 = 3.00,
  // FBSGIN is 35 - 30 = 5.00 and OCHT is 30 / 2 + 22 = 37.0. The left height has direction code 0,
  // so it adds nothing and OCHT stays at 15.0.
  const std::vector<std::string> expected = {
      "JOB=T5",           "RXNM=1234",        "LNAM=Vari 1.6;Vari 1.6", "_LCODE=V16;V16", "LIND=1.600;1.498",
      "LMATTYPE=5;1",     "LTYP=PR;PR",       "LMATID=0;0",             "SPH=-1.00;-1.25", "CYL=-0.50;",
      "AX=90;",           "ADD=2.00;2.00",    "PRVM=0.00;0.00",         "PRVA=0;0",        "IPD=32.0;33.5",
      "NPD=30.0;33.5",    "FBFCUP=0.00;0.00", "FBFCIN=0.00;0.00",       "FBOCUP=-22.00;0.00",
      "FBOCIN=3.00;1.50", "FBSGUP=-22.00;0.00", "FBSGIN=5.00;1.50",     "FCOCUP=-22.00;0.00",
      "FCOCIN=3.00;1.50", "FCSGUP=-22.00;0.00", "FCSGIN=5.00;1.50",     "FTYP=2",          "ETYP=1",
      "OCHT=37.0;15.0",   "SEGHT=37.0;15.0"};
  EXPECT_EQ(t.Lines(), expected);
  EXPECT_EQ(q.inp.lrefindex, 1498);
  EXPECT_EQ(q.inp.rocht, "22.00");
  // The left box height 24.00 is taken before the plain height 20.00; the right eye has no box
  // height and falls back to 22.00.
  EXPECT_EQ(q.inp.locht, "24.00");
}

TEST(IsoLabels, NoList) {
  tQZRDatadefn q;
  varifocal(q);
  // Without a list the call fails and leaves the order as it was, with neither the default index
  // nor the OC heights filled in.
  EXPECT_FALSE(makeisofile(q, nullptr));
  EXPECT_EQ(q.inp.lrefindex, 0);
  EXPECT_EQ(q.inp.rocht, "");
}

TEST(IsoLabels, HalvesFollowTheSphereText) {
  tQZRDatadefn q;
  varifocal(q);
  q.inp.lsph.clear();
  q.inp.linclusivearcoat = true;
  StringList t;
  ASSERT_TRUE(makeisofile(q, &t));
  for (const std::string& l : t) {
    const std::string label = l.substr(0, l.find('='));
    // These labels carry one value for the whole order, so they have no left half that could be
    // empty.
    if (label == "JOB" || label == "RXNM" || label == "FTYP" || label == "ETYP") continue;
    // The left half of AR follows linclusivearcoat and not the sphere, so it stays 1 for an eye
    // that is otherwise blank.
    if (label == "AR") {
      EXPECT_EQ(l, "AR=0;1");
      continue;
    }
    EXPECT_EQ(l.back(), ';') << l;
  }
  EXPECT_EQ(line(t, "LMATID"), "LMATID=0;");
  EXPECT_EQ(line(t, "SPH"), "SPH=-1.00;");

  // A cylinder alone does not enter the eye here.
  q.inp.rsph.clear();
  q.inp.rcyl = "-1.00";
  ASSERT_TRUE(makeisofile(q, &t));
  EXPECT_EQ(line(t, "CYL"), "CYL=;");
}

struct isocase {
  const char* name;
  std::function<void(tInputdefn&)> setup;
  std::vector<std::string> expected;  // lines that must be present; "-LABEL" for absent
};

TEST(IsoLabels, Cases) {
  // Lens form 1 gives a height of 22.00 a plus sign and form 4 a minus sign. A lone right PD of
  // 64.00 counts as binocular and is halved to 32.0. With no frame height, OCHT is 0 + 20.00 =
  // 20.0.
  const std::vector<isocase> cases = {
      {"single vision rises", [](tInputdefn& i) { i.rlensform = i.llensform = 1; i.lht = "22.00"; i.lboxht.clear();
                                                  i.lhtdircode = 1; },
       {"FBOCUP=22.00;22.00", "LTYP=SV;SV"}},
      {"varifocal drops", [](tInputdefn& i) { i.lht = "22.00"; i.lboxht.clear(); i.lhtdircode = 1; },
       {"FBOCUP=-22.00;-22.00"}},
      {"far PD without near PD", [](tInputdefn& i) { i.rnearpd.clear(); i.lpd = "32.00"; },
       {"IPD=32.0;32.0", "NPD=32.0;32.0", "FBOCIN=3.00;3.00", "FBSGIN=3.00;3.00"}},
      {"binocular PD", [](tInputdefn& i) { i.rpd = "64.00"; i.rnearpd.clear(); }, {"IPD=32.0;33.5"}},
      {"rimless", [](tInputdefn& i) { i.frametype = "Rimless"; }, {"FTYP=3", "ETYP=2"}},
      {"frame type by code", [](tInputdefn& i) { i.frametype.clear(); i.frametypecode = 2; }, {"FTYP=3", "ETYP=3"}},
      {"unknown frame type", [](tInputdefn& i) { i.frametype.clear(); i.frametypecode = 100; }, {"FTYP=0", "ETYP=0"}},
      {"remote edged", [](tInputdefn& i) { i.ordertypecode = "11"; }, {"_RemoteEdge=1", "-PTOK"}},
      {"no prism thinning", [](tInputdefn& i) { i.withoutprismthinning = true; }, {"PTOK=0", "-_RemoteEdge"}},
      {"no anti-reflection", [](tInputdefn& i) { i.rcoatform = "H"; }, {"-AR"}},
      {"coat form A on the right", [](tInputdefn& i) { i.rcoatform = "AR7"; }, {"AR=1;0"}},
      {"coat form 0 on the left", [](tInputdefn& i) { i.lcoatform = "0"; }, {"AR=0;1"}},
      {"prisms", [](tInputdefn& i) { i.rhprism = "2.00"; i.rhprismdir = "IN"; i.lvprism = "1.50";
                                     i.lvprismdir = "DOWN"; },
       {"PRVM=2.00;1.50", "PRVA=0;270"}},
      {"material letter", [](tInputdefn& i) { i.rlensmat = 'G'; }, {"LMATTYPE=3;1"}},
      {"no box", [](tInputdefn& i) { i.frameb.clear(); i.rboxht = "20.00"; i.rhtdircode = 3; },
       {"OCHT=20.0;0.0", "FBOCUP=-20.00;0.00"}},
  };
  for (const isocase& c : cases) {
    SCOPED_TRACE(c.name);
    tQZRDatadefn q;
    varifocal(q);
    c.setup(q.inp);
    StringList t;
    ASSERT_TRUE(makeisofile(q, &t));
    for (const std::string& e : c.expected) {
      if (e[0] == '-')
        EXPECT_EQ(line(t, e.substr(1)), "<none>");
      else
        EXPECT_EQ(line(t, e.substr(0, e.find('='))), e);
    }
  }
}

TEST(IsoLabels, PointWhateverTheLocale) {
  FormatSettings saved = qzrformatsettings;
  const std::string savedapp = platform::appformatsettings().decimalseparator;
  const char savedsep = localedecimalsep;
  qzrformatsettings.decimalseparator = ",";
  platform::appformatsettings().decimalseparator = ",";
  localedecimalsep = ',';
  tQZRDatadefn q;
  varifocal(q);
  q.inp.rpd = "32,50";
  StringList t;
  const bool made = makeisofile(q, &t);
  // The separators are global, so they are restored before the first ASSERT, which would leave the
  // function on failure and pass the comma on to later tests.
  qzrformatsettings = saved;
  platform::appformatsettings().decimalseparator = savedapp;
  localedecimalsep = savedsep;
  ASSERT_TRUE(made);
  EXPECT_EQ(line(t, "LIND"), "LIND=1.600;1.498");
  EXPECT_EQ(line(t, "IPD"), "IPD=32.5;33.5");
  EXPECT_EQ(line(t, "FBOCIN"), "FBOCIN=2.50;1.50");
  EXPECT_EQ(line(t, "OCHT"), "OCHT=37.0;15.0");
}

}  // namespace
