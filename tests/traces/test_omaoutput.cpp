/*
 * Checks how a job's records are turned into the lines sent to a device. Each test builds a job,
 * and run() loads it into a tomafileobj, passes the trace format and the requested labels to
 * setoutput(), applies the test's options and calls createoutputfile(). The order matters, since
 * without setoutput() the output stays empty. Results are looked up by label through output, or
 * parsed back into radii where the shape itself is tested.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/traces/commalocale.h"
#include "tests/traces/omasamples.h"
#include "traces/lensoptics.h"
#include "traces/omafile.h"
#include "traces/omaoutput.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"

using samples::eveneye;
using samples::setof;

namespace {

// A job of both eyes with a 400-point trace per eye.
StringList jobset(std::initializer_list<std::string> extra = {}) {
  // The left trace is built with 40 as its last argument so that its radii differ from the right
  // one's, which lets the tests tell a mirrored trace from an eye's own. SPH must stay at index 2,
  // because OneEyeResampled replaces it by position.
  StringList list = setof({{"REQ=FIL", "JOB=77", "SPH=-1.00;-1.50", "CYL=-0.50;0.50",
                            "AX=90;180", "CIRC=150.00;151.00", "DBL=18.00"},
                           eveneye('R', 400, 400), eveneye('L', 400, 400, 40)});
  for (const auto& e : extra) list.Add(e);
  return list;
}

struct output {
  std::vector<std::string> lines;
  std::string value(const std::string& label) const {
    for (const auto& l : lines)
      if (omalabel(l) == label) return omavalue(l);
    return "<none>";
  }
  int count(const std::string& label) const {
    int n = 0;
    for (const auto& l : lines) n += omalabel(l) == label;
    return n;
  }
};

// Runs one job through createoutputfile(). The options are applied after setoutput(), so a test's
// settings have the last word. The formats and the label list are passed by address and live until
// the output is made. Pass keep to look at the job afterwards; its list is overwritten from job at
// the start of each run.
output run(const StringList& job, const std::string& tags,
           const std::function<void(tomaoutputobj&)>& configure = {},
           const std::string& format = "1;400;E;R;F", tomafileobj* keep = nullptr) {
  tomafileobj local;
  tomafileobj& o = keep ? *keep : local;
  o.omalist.Assign(job);
  ttrcfmtsetting tf, zf;
  tf.decodetrcfmtstr(format);
  StringList taglist;
  // All labels go in as a single entry separated by ";", not as one entry per label.
  taglist.Add(tags);
  tomaoutputobj opts;
  opts.setoutput(&tf, &zf, false, false, &taglist);
  if (configure) configure(opts);
  StringList out;
  o.createoutputfile(opts, out);
  return {out.Lines()};
}

class fixedmacros final : public tmacrolookup {
 public:
  // The index is in thousandths, so 1.53 arrives as 1530, and -1 means no entry. Both diameter
  // limits are inclusive; the MaterialId job sits exactly on them with 70 and 75, and on the lower
  // index limit with 1.67. An index truncated to 1669 would miss that entry.
  int findmacro(int index, char material, int diameter) const override {
    if (material == 'M' && index >= 1500 && index <= 1600 && diameter <= 70) return 12;
    if (material == 'O' && index >= 1670 && index <= 1740 && diameter <= 75) return 31;
    return -1;
  }
};

}  // namespace

TEST(OmaOutput, NothingBeforeSetOutput) {
  tomafileobj o;
  o.omalist.Assign(jobset());
  tomaoutputobj opts;
  StringList out;
  o.createoutputfile(opts, out);
  EXPECT_EQ(out.Count(), 0);
}

TEST(OmaOutput, EyeSelection) {
  // SPH decides which eyes are sent: an empty field drops that eye, and a single value counts for
  // both. Without SPH, LNAM decides in the same way. The dropped eye's CYL field is blanked, as a
  // space on the right and as nothing on the left, while JOB is not split by eye.
  struct Case {
    const char* sph;
    const char* lnam;
    const char* doline;
    const char* cyl;
    const char* job;
  } cases[] = {{"SPH=-1.00;-1.50", "", "DO=B", "-0.50;0.50", "77"},
               {"SPH=;-1.00", "", "DO=L", " ;0.50", "77"},
               {"SPH=-1.00;", "", "DO=R", "-0.50;", "77"},
               {"SPH=-1.00", "", "DO=B", "-0.50;0.50", "77"},
               {"X=1", "LNAM=;Lens", "DO=L", " ;0.50", "77"}};
  for (const auto& c : cases) {
    StringList job = setof({{c.sph, "CYL=-0.50;0.50", "JOB=77"}});
    if (*c.lnam) job.Add(c.lnam);
    const output out = run(job, "JOB;CYL");
    // The DO record always comes first, so other tests expect the requested records from index 1
    // on.
    EXPECT_EQ(out.lines[0], c.doline) << c.sph;
    EXPECT_EQ(out.value("CYL"), c.cyl) << c.sph;
    EXPECT_EQ(out.value("JOB"), c.job) << c.sph;
  }
}

TEST(OmaOutput, TraceInTheDeviceFormat) {
  // rrecords counts the R records of both eyes. Format 1 puts ten radii in a record, so 400 points
  // give 40 records an eye and 80 in all, and 360 points give 72. Format 3 uses one record per
  // eye. A request for format 4 is answered in format 1, and the eye letter is R or L even when
  // the request says B.
  struct Case {
    const char* format;
    const char* right;
    const char* left;
    int rrecords;
  } cases[] = {{"1;400;E;R;F", "1;400;E;R;F", "1;400;E;L;F", 80},
               {"1;100;E;B;F", "1;100;E;R;F", "1;100;E;L;F", 20},
               {"3;200;E;R", "3;200;E;R;F", "3;200;E;L;F", 2},
               {"4;360;E;R;F", "1;360;E;R;F", "1;360;E;L;F", 72}};
  for (const auto& c : cases) {
    const output out = run(jobset(), "TRCFMT;R;A;HBOX;VBOX;CIRC;SPH", {}, c.format);
    EXPECT_EQ(out.count("TRCFMT"), 2) << c.format;
    EXPECT_EQ(out.lines[1], std::string("TRCFMT=") + c.right) << c.format;
    EXPECT_NE(std::find(out.lines.begin(), out.lines.end(), std::string("TRCFMT=") + c.left),
              out.lines.end())
        << c.format;
    EXPECT_EQ(out.count("R"), c.rrecords) << c.format;
    EXPECT_EQ(out.count("HBOX"), 1) << c.format;
    EXPECT_EQ(out.count("CIRC"), 1) << c.format;
    // The circumference is the job's own value; resampling the trace must not replace it.
    EXPECT_EQ(out.value("CIRC"), "150.00;151.00") << c.format;
    EXPECT_EQ(out.count("INSERTTRCFMT"), 0) << c.format;
    EXPECT_EQ(out.value("SPH"), "-1.00;-1.50") << c.format;
  }
}

TEST(OmaOutput, OneEyeResampled) {
  StringList job = jobset();
  // The empty left field limits the job to the right eye, so 100 points make ten R records under
  // one TRCFMT.
  job.Put(2, "SPH=-1.00;");
  const output out = run(job, "TRCFMT", {}, "1;100;E;R;F");
  EXPECT_EQ(out.count("TRCFMT"), 1);
  EXPECT_EQ(out.count("R"), 10);
}

TEST(OmaOutput, TraceNotRewritten) {
  // With the trace rewriting off, TRCFMT and R are treated like other labels, and only the first
  // record of each is sent.
  const output out = run(jobset(), "TRCFMT;R;SPH", [](tomaoutputobj& o) { o.SendTraceData = false; });
  EXPECT_EQ(out.count("TRCFMT"), 1);  // the first job record, copied as a label
  EXPECT_EQ(out.count("R"), 1);
}

TEST(OmaOutput, RadiiCompensation) {
  // The compensation is in hundredths of a millimetre and is added to the radius. 50 and -100 are
  // applied, but 150 is out of range and leaves the radii unchanged.
  for (int comp : {50, 150, -100}) {
    const output out =
        run(jobset(), "TRCFMT", [comp](tomaoutputobj& o) { o.radiicompensation = comp; });
    StringList list;
    for (const auto& l : out.lines) list.Add(l);
    tradiilist t, r, l;
    ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, true));
    const int want = samples::ovalradius(0, 400) + (comp == 150 ? 0 : comp);
    EXPECT_EQ(r.extractradiuselement(0), want) << comp;
  }
}

TEST(OmaOutput, MirrorGlazing) {
  // The left trace has half as many points and another shape. Once mirrored it must have the right
  // eye's 400 points, and its point 0 must equal the right eye's point 200, half a turn away.
  StringList job = setof({{"SPH=1;1"}, eveneye('R', 400, 400), eveneye('L', 200, 200, 40)});
  const output out = run(job, "TRCFMT", [](tomaoutputobj& o) { o.MirrorGlazing = true; });
  StringList list;
  for (const auto& l : out.lines) list.Add(l);
  tradiilist t, r, l;
  ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, true));
  ASSERT_EQ(l.readcount(), 400);
  EXPECT_EQ(l.extractradiuselement(0), r.extractradiuselement(200));
  // Without the option the left trace stays its own.
  const output own = run(job, "TRCFMT");
  list.Clear();
  for (const auto& x : own.lines) list.Add(x);
  ASSERT_TRUE(extractradiilistfromomalist2(t, list, &r, &l, true));
  EXPECT_EQ(l.extractradiuselement(0), samples::ovalradius(0, 200, 40));
}

TEST(OmaOutput, QuestionMarks) {
  StringList job = setof({{"SPH=1;1", "ADD=?;2.00", "LTYP=SV;SV"}});
  // CYL and LTYPE are not in the job, so they are answered with "?". With the question marks off,
  // a missing label is left out, and the "?" inside ADD is filled with the other eye's 2.00.
  output out = run(job, "CYL;ADD;LTYPE");
  EXPECT_EQ(out.value("CYL"), "?");
  EXPECT_EQ(out.value("LTYPE"), "?");
  EXPECT_EQ(out.value("ADD"), "?;2.00");
  out = run(job, "CYL;ADD", [](tomaoutputobj& o) {
    o.sendquestionmark = false;
    o.IgnoreZ = true;
  });
  EXPECT_EQ(out.count("CYL"), 0);
  EXPECT_EQ(out.value("ADD"), "2.00;2.00");
  // Without "?" the device type is made from LTYP.
  out = run(job, "LTYPE", [](tomaoutputobj& o) { o.sendquestionmark = false; });
  EXPECT_EQ(out.value("LTYPE"), "SV;SV");
}

TEST(OmaOutput, LtypeTable) {
  // The result is a base, SV or BI, followed by a space and the special types. AS and AT alone set
  // no base, which leaves the leading space. SV wins over BI, so "EX,LT" starts with SV although
  // EX alone gives BI. Lower-case types are not recognised.
  struct Case {
    const char* ltyp;
    const char* ltype;
  } cases[] = {{"SV", "SV"}, {"BI", "BI"},    {"CT", "BI CT"}, {"EX", "BI EX"}, {"FT", "BI FT"},
               {"LT", "SV LT"}, {"PS", "SV"}, {"RD", "BI RD"}, {"AS", " AS"},  {"AT", " AT"},
               {"PR", ""},   {"SV,AS", "SV AS"}, {"BI,SV", "SV"}, {"EX,LT", "SV EX LT"},
               {"sv", ""}};
  for (const auto& c : cases) EXPECT_EQ(ltyptoltype(c.ltyp), c.ltype) << c.ltyp;
}

TEST(OmaOutput, NearAndFarPd) {
  StringList job = setof({{"SPH=1;1", "LTYP=EX;EX", "IPD=32.00;31.00", "NPD=30.00;29.00"}});
  output out = run(job, "LTYP;IPD;NPD");
  // For EX lenses the near distance is sent with the far values, not with the job's own
  // 30.00;29.00.
  EXPECT_EQ(out.value("NPD"), "32.00;31.00");
  job.Put(1, "LTYP=BI;SV");
  out = run(job, "LTYP;IPD;NPD", [](tomaoutputobj& o) { o.SendNearasfar = true; });
  // SendNearasfar works the other way round: IPD takes the near values, for both eyes, although
  // only the right lens is BI.
  EXPECT_EQ(out.value("IPD"), "30.00;29.00");
  out = run(job, "LTYP;IPD;NPD;PINB;FPINB", [](tomaoutputobj& o) {
    o.SendLtyp = false;
    o.SendPinb = false;
  });
  // The switched-off labels must be absent altogether. PINB is not in the job, so without its
  // option it would be answered with "?".
  EXPECT_EQ(out.count("LTYP"), 0);
  EXPECT_EQ(out.count("PINB"), 0);
  EXPECT_EQ(out.count("FPINB"), 0);
}

TEST(OmaOutput, Drills) {
  // Four holes go in and two come out: the left one is already covered by the both-eyes form of
  // the first, and the last has a diameter of 0.
  StringList job = setof({{"SPH=1;1", "DRILL=R;-23.5;4;1.4;;;;F", "DRILL=R;20;3;1.2;;;;F",
                           "DRILL=L;23.5;4;1.4;;;;F", "DRILL=R;5;5;0;;;;F"}});
  output out = run(job, "DRILL");
  ASSERT_EQ(out.count("DRILL"), 2);
  // Numbers get two decimals, and the two empty fields after the diameter are filled with a copy
  // of the position.
  EXPECT_EQ(out.lines[1], "DRILL=B;-23.50;4.00;1.40;-23.50;4.00;;F;0;0");
  EXPECT_EQ(out.lines[2].substr(0, 14), "DRILL=B;20.00;");
  // DRILLE requested: sent in DRILLE form.
  tomafileobj keep;
  out = run(job, "DRILLE", {}, "1;400;E;R;F", &keep);
  ASSERT_EQ(out.count("DRILLE"), 2);
  EXPECT_EQ(out.lines[1].substr(0, 17), "DRILLE=B;C;-23.50");
  // A left eye first: mirrored into both-eyes records.
  job = setof({{"SPH=1;1", "DRILLE=L;C;23.5;4;1.4", "DRILLE=R;C;-23.5;4;1.4", "ENGMARK=1;2"}});
  out = run(job, "DRILL;ENGMARK");
  ASSERT_EQ(out.count("DRILL"), 1);
  // The left hole at 23.5 changes sign when mirrored and then matches the right one at -23.5, so a
  // single record remains.
  EXPECT_EQ(out.lines[1].substr(0, 14), "DRILL=B;-23.50");
  EXPECT_EQ(out.value("ENGMARK"), "1;2");
  // Each eye as it is without the both-eyes form.
  out = run(job, "DRILLE", [](tomaoutputobj& o) { o.drillbotheyesform = false; });
  EXPECT_EQ(out.count("DRILLE"), 2);
  EXPECT_EQ(out.lines[1].substr(0, 9), "DRILLE=L;");
}

TEST(OmaOutput, Prism) {
  StringList job = setof({{"SPH=1;1", "KPRVM=3.00;1.50", "KPRVA=0;180", "GPRVM=2.50;0.00",
                           "RPRVM=0.50;2.50"}});
  const std::string tags = "KPRVM;KPRVA;GPRVM;RPRVM;PIND";
  // MaxTransmitPrism is in hundredths, so 200 is 2.00. The excess of 3.00 is 1.00, but 1.50 is
  // below the limit and is sent whole. Up to the maximum, 3.00 becomes 2.00 and 1.50 stays. The
  // apex angle case uses an index of 1.498 because the job has no LIND.
  struct Case {
    const char* name;
    std::function<void(tomaoutputobj&)> set;
    std::vector<std::pair<std::string, std::string>> want;
  } cases[] = {
      {"do not send", [](tomaoutputobj& o) { o.DoNotSendPrism = true; },
       {{"KPRVM", "0.00"}, {"KPRVA", "0.00"}, {"GPRVM", "0.00"}, {"RPRVM", "0.00"}}},
      {"excess", [](tomaoutputobj& o) { o.SendExcessPrism = true; o.MaxTransmitPrism = 200; },
       {{"KPRVM", "1.00;1.50"}, {"GPRVM", "0.50;0.00"}, {"RPRVM", "0.50;0.50"}}},
      {"up to max", [](tomaoutputobj& o) { o.SendUptoMaxPrism = true; o.MaxTransmitPrism = 200; },
       {{"KPRVM", "2.00;1.50"}, {"GPRVM", "2.00;0.00"}, {"RPRVM", "0.50;2.00"}}},
      {"apex angle", [](tomaoutputobj& o) { o.PrisminRadians = true; },
       {{"KPRVM", hundredthspoint(prismapexangle(300, 1498)) + ";" +
                      hundredthspoint(prismapexangle(150, 1498))},
        {"PIND", "0;0"}}},
  };
  for (const auto& c : cases) {
    const output out = run(job, tags, c.set);
    for (const auto& [tag, value] : c.want) EXPECT_EQ(out.value(tag), value) << c.name << " " << tag;
  }
  // A GPRVM with no KPRVM keeps its value when the excess is sent.
  job = setof({{"SPH=1;1", "KPRVM=0;0", "GPRVM=2.50;0"}});
  // In the table above, the same GPRVM of 2.50 was cut to 0.50, because there KPRVM was not zero.
  const output out = run(job, "KPRVM;GPRVM", [](tomaoutputobj& o) {
    o.SendExcessPrism = true;
    o.MaxTransmitPrism = 200;
  });
  EXPECT_EQ(out.value("GPRVM"), "2.50;0.00");
  // The angle is in hundredths of a degree. A prism of 3.00 deflects light by atan(0.03), about
  // 1.72 degrees, and 1.72 / 0.498 gives about 3.45 degrees.
  EXPECT_NEAR(prismapexangle(300, 1498), 345, 5);
}

TEST(OmaOutput, ValueOptions) {
  // One job serves every option, so it holds the pairs that options swap: GBASE with GBASEX,
  // CTHICK with GTHK, and the FBOC and BCSGUP records that replace others. The lens name has 25
  // letters and is cut to 18. A field that is empty or 0 must not gain a minus sign when heights
  // are reversed.
  StringList job = setof({{"SPH=-1.00;+2.00", "CYL=+0.50;-1.00", "AX=10;100.4",
                           "SBSGUP=2.00;", "SBOCUP=-1.50;0", "GAX=0;180", "GBASE=4", "GBASEX=4.12",
                           "GCROSS=5", "GCROSSX=5.25", "LTYPE=BI EX;EX", "LTYP=EX;EX", "ADD=2.00;2.00",
                           "FBOCIN=1.00;2.00", "FBOCUP=3.00;4.00", "PRVM=0;1.00",
                           "PRVA=90;270", "LNAM=Abcdefghijklmnopqrstuvwxy;Short",
                           "BCSGUP=1.00;2.00", "BCSGUP-=3.00;4.00", "CTHICK=2.10;2.20",
                           "GTHK=9;9", "FINCMP=1;1"}});
  // FBFCIN, FBFCUP and "SBSGUP-" are not requested here, so the cases that expect them also show
  // that their options add records by themselves.
  const std::string tags =
      "SPH;CYL;AX;SBSGUP;SBOCUP;GAX;GBASE;GBASEX;GCROSS;GCROSSX;LTYPE;LTYP;ADD;PRVM;PRVA;LNAM;"
      "CTHICK;GTHK;FINCMP";
  // Changing the cylinder sign adds the cylinder to the sphere and turns the axis by 90. For
  // minus, -1.00 and +0.50 at 10 become -0.50 and -0.50 at 100. For plus, the left 2.00 and -1.00
  // at 100 become 1.00 and 1.00 at 10, as 190 wraps past 180. An eye that already has the wanted
  // sign keeps its values, though its axis is rounded.
  struct Case {
    const char* name;
    std::function<void(tomaoutputobj&)> set;
    // Only the records an option is meant to change are listed. In the axis cell case the right
    // prism is 0, so its base direction is sent as "?".
    std::vector<std::pair<std::string, std::string>> want;
  } cases[] = {
      {"segment heights reversed", [](tomaoutputobj& o) { o.SegVertRev = true; },
       {{"SBSGUP", "-2.00;"}, {"SBOCUP", "1.50;0.00"}}},
      {"no axis 0 or 180", [](tomaoutputobj& o) { o.BanLohZeroAxis = true; }, {{"GAX", "1;179"}}},
      {"exact curves", [](tomaoutputobj& o) { o.SendExact = true; },
       {{"GBASE", "4.12"}, {"GCROSS", "5.25"}}},
      {"minus cylinder", [](tomaoutputobj& o) { o.minus_cyl = true; },
       {{"SPH", "-0.50;2.00"}, {"CYL", "-0.50;-1.00"}, {"AX", "100;100"}}},
      {"plus cylinder", [](tomaoutputobj& o) { o.plus_cyl = true; },
       {{"SPH", "-1.00;1.00"}, {"CYL", "0.50;1.00"}, {"AX", "10;10"}}},
      {"executive as single vision", [](tomaoutputobj& o) { o.SendExecasSV = true; },
       {{"LTYPE", "SV;SV"}, {"LTYP", "SV;SV"}, {"ADD", "0;0"}}},
      {"active blocking", [](tomaoutputobj& o) { o.ForceActive = true; },
       {{"FBFCIN", "1.00;2.00"}, {"FBFCUP", "3.00;4.00"}}},
      {"axis cell", [](tomaoutputobj& o) { o.BriotAxcell = true; },
       {{"PRVA", "?;270"}, {"AX", "10;100"}}},
      {"lens name cut", [](tomaoutputobj& o) { o.LimitLnam = true; },
       {{"LNAM", "Abcdefghijklmnopqr;Short"}}},
      {"progressive blocking", [](tomaoutputobj& o) { o.UsePalBlocking = true; },
       {{"SBSGUP", "1.00;2.00"}, {"SBSGUP-", "3.00;4.00"}}},
      {"finished", [](tomaoutputobj& o) { o.SendFinishedsubs = true; },
       {{"GTHK", "2.10;2.20"}, {"FINCMP", "0;0"}}},
  };
  for (const auto& c : cases) {
    const output out = run(job, tags, c.set);
    for (const auto& [tag, value] : c.want) EXPECT_EQ(out.value(tag), value) << c.name << " " << tag;
  }
  // Without options every value goes as the job has it.
  const output plain = run(job, tags);
  // The axis is rounded only by the options that need it; here 100.4 must go through untouched.
  EXPECT_EQ(plain.value("AX"), "10;100.4");
  EXPECT_EQ(plain.value("GAX"), "0;180");
}

TEST(OmaOutput, JobRecordsFilledIn) {
  tomafileobj keep;
  // None of the requested labels is in the job. DIAM is filled from DIA, AXIS from GAX, FLATA from
  // CRIB and FLATB from ELLH.
  StringList job = setof({{"SPH=1;1", "DIA=70;65", "GAX=10;20", "CRIB=60;60", "ELLH=55;55"}});
  output out = run(job, "DIAM;AXIS;FLATA;FLATB", [](tomaoutputobj& o) { o.UseOvalling = true; },
                   "1;400;E;R;F", &keep);
  EXPECT_EQ(out.value("DIAM"), "70;65");
  EXPECT_EQ(out.value("AXIS"), "10;20");
  EXPECT_EQ(out.value("FLATA"), "60;60");
  EXPECT_EQ(out.value("FLATB"), "55;55");
  EXPECT_EQ(keep.findvalue("DIAM"), "70;65");  // the job keeps the change
  // _TREP overrides both existing sizes, so CRIB and ELLH each come out as 58.
  job.Add("_TREP=58;58");
  out = run(job, "CRIB;ELLH", {}, "1;400;E;R;F", &keep);
  EXPECT_EQ(out.value("CRIB"), "58;58");
  EXPECT_EQ(out.value("ELLH"), "58;58");
}

TEST(OmaOutput, MaterialId) {
  StringList job = setof({{"SPH=1;1", "LMATID=7;7", "LMATTYPE=3;1", "LIND=1.53;1.67",
                           "DIA=70;75", "_LENTFRNT=;1"}});
  // By default the ids are taken from LMATTYPE. With the default off, the table is asked by
  // material, index and diameter: type 3 is looked up as 'M' and gives 12, type 1 as 'O' and gives
  // 31. Only the left eye has _LENTFRNT set, so the offset turns 31 into 131 and leaves 12 alone.
  // With no table, or with 7 among the preserved ids, the job's 7;7 is kept.
  struct Case {
    const char* name;
    std::function<void(tomaoutputobj&)> set;
    const char* want;
  } cases[] = {
      {"default from LMATTYPE", {}, "3;1"},
      {"macro table",
       [](tomaoutputobj& o) {
         o.UseDefaultLMatid = false;
         o.UseMacroObj = std::make_unique<fixedmacros>();
       },
       "12;31"},
      {"macro table with lenticular offset",
       [](tomaoutputobj& o) {
         o.UseDefaultLMatid = false;
         o.LenticMacroOffset = 100;
         o.UseMacroObj = std::make_unique<fixedmacros>();
       },
       "12;131"},
      {"empty table keeps the ids", [](tomaoutputobj& o) { o.UseDefaultLMatid = false; }, "7;7"},
      {"preserved", [](tomaoutputobj& o) {
         o.UseDefaultLMatid = false;
         o.PreserveLMatid = "5:7";
         o.UseMacroObj = std::make_unique<fixedmacros>();
       },
       "7;7"},
  };
  for (const auto& c : cases) {
    const output out = run(job, "LMATID", c.set);
    EXPECT_EQ(out.value("LMATID"), c.want) << c.name;
  }
  // An index written as a whole number, and a right eye only.
  job = setof({{"SPH=1;", "LMATID=;", "LMATTYPE=3;3", "LIND=1550;1550", "DIA=70;70"}});
  const output out = run(job, "LMATID", [](tomaoutputobj& o) {
    o.UseDefaultLMatid = false;
    o.UseMacroObj = std::make_unique<fixedmacros>();
  });
  // The left field is blank because SPH has no left value, even though the table has an entry for
  // that lens.
  EXPECT_EQ(out.value("LMATID"), "12;");
  // LMATID is not sent to a device that does not ask for it.
  EXPECT_EQ(run(job, "SPH").count("LMATID"), 0);
}

TEST(OmaOutput, DecimalPointInACommaLocale) {
  StringList job = setof({{"SPH=1;1", "OCHT=22.00;21.50", "SEGHT=20,00;", "KPRVM=3.00;1.50"}});
  // The locale is set for the rest of the test, so both the reading and the writing of the numbers
  // take place under it.
  testsupport::commalocale comma;
  const output out = run(job, "OCHT;SEGHT;KPRVM", [](tomaoutputobj& o) {
    // This amount is in millimetres, unlike the radii compensation: 22.00 becomes 22.50, and
    // "20,00" is read as 20 and becomes 20.50. The empty left SEGHT stays empty and does not turn
    // into 0.50.
    o.bevelcompensation = 0.5;
    o.SendUptoMaxPrism = true;
    o.MaxTransmitPrism = 250;
  });
  EXPECT_EQ(out.value("OCHT"), "22.50;22.00");
  EXPECT_EQ(out.value("SEGHT"), "20.50;");
  EXPECT_EQ(out.value("KPRVM"), "2.50;1.50");
}

TEST(OmaOutput, CribBlocks) {
  StringList job = setof({{"SPH=1;1", "CRIBFMT=1;10;E;R;F", "R=1;2;3;4;5;6;7;8;9;10", "A=1",
                           "JOB=5", "R=9"}});
  // The block is sent as a unit: CRIBFMT pulls in the R and A records that follow it, although
  // neither was requested. The R after JOB is outside the block and is not sent. Without the
  // option, CRIBFMT is dropped and not even answered with "?".
  output out = run(job, "CRIBFMT;JOB", [](tomaoutputobj& o) { o.SendCribfmt = true; });
  EXPECT_EQ(out.lines, (std::vector<std::string>{"DO=B", "CRIBFMT=1;10;E;R;F",
                                                 "R=1;2;3;4;5;6;7;8;9;10", "A=1", "JOB=5"}));
  out = run(job, "CRIBFMT;JOB");
  EXPECT_EQ(out.lines, (std::vector<std::string>{"DO=B", "JOB=5"}));
}
