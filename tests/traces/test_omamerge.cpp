/*
 * Checks how tomafileobj merges a source file into a set of records, and how it removes, approves
 * and derives records. The object holds its records twice, as the list omalist and as the text
 * omastr, and several cases depend on which of the two was filled before the call. Most merge
 * cases run through merged(), which builds the target, writes the source to a temporary file and
 * returns the resulting list. Whole lists are compared, so the order of the records is part of
 * what is tested.
 */
#include <gtest/gtest.h>

#include "tests/traces/commalocale.h"
#include "tests/support/tempdir.h"
#include "tests/traces/omacount.h"
#include "traces/omafile.h"

namespace {

using omatest::lines;

// Fills the list and then writes it to the text, so both forms agree before a test calls anything.
// SplitsTheTextOfAnUnsplitSet covers the other start, with text only.
tomafileobj mergeset(std::initializer_list<std::string> records) {
  tomafileobj o;
  for (const auto& r : records) o.omalist.Add(r);
  o.listtoomastr();
  return o;
}

// Merges the source records into a set of the target records.
std::vector<std::string> merged(std::initializer_list<std::string> target,
                                const std::string& source, bool traces = false) {
  // Both merge calls take a file name, so the source has to exist on disk; dir stays in scope
  // until the merge has returned.
  testsupport::TempDir dir;
  const std::string name = dir.write("source.oma", source);
  tomafileobj o = mergeset(target);
  const bool ok = traces ? o.mergeomatracefile(name) : o.mergeomafile(name);
  EXPECT_TRUE(ok);
  // The nine characters are "REQ=FIL" and its line end. Checking them here makes every merge prove
  // that the text was rewritten as well as the list, even for a target that starts with another
  // request.
  EXPECT_EQ(o.omastr.substr(0, 9), "REQ=FIL\r\n");
  return lines(o.omalist);
}

}  // namespace

TEST(OmaMerge, Rules) {
  using V = std::vector<std::string>;
  // Two-eye values merge field by field: the "?" leaves -0.50 alone, while -1.00 replaces -0.75.
  EXPECT_EQ(merged({"REQ=FIL", "SPH=-0.50;-0.75"}, "SPH=?;-1.00\r\n"),
            (V{"REQ=FIL", "SPH=-0.50;-1.00"}));
  // A known JOB wins over the source and only a "?" gives way to it, unlike DBL further down,
  // where the source's 19 replaces 18.
  EXPECT_EQ(merged({"REQ=FIL", "JOB=123"}, "JOB=777\r\n"), (V{"REQ=FIL", "JOB=123"}));
  EXPECT_EQ(merged({"REQ=FIL", "JOB=?"}, "JOB=777\r\n"), (V{"REQ=FIL", "JOB=777"}));
  EXPECT_EQ(merged({"REQ=FIL"}, "DO=B\r\nJOB=5\r\n"), (V{"REQ=FIL", "DO=B", "JOB=5"}));
  // Negative FTYP and ETYP values are not taken here: the old FTYP stays and no ETYP is added. The
  // trace merge below does accept FTYP=-1.
  EXPECT_EQ(merged({"REQ=FIL", "FTYP=1"}, "FTYP=-1\r\nETYP=-2\r\n"), (V{"REQ=FIL", "FTYP=1"}));
  // Two-eye source over a single target value, and the reverse with "?".
  EXPECT_EQ(merged({"REQ=FIL", "SPH=1.00"}, "SPH=1.00;2.00\r\n"), (V{"REQ=FIL", "SPH=1.00"}));
  EXPECT_EQ(merged({"REQ=FIL", "CYL=-0.50"}, "CYL=?\r\n"), (V{"REQ=FIL", "CYL=-0.50"}));
  EXPECT_EQ(merged({"REQ=FIL", "CYL=?"}, "CYL=?\r\n"), (V{"REQ=FIL", "CYL=?"}));
  EXPECT_EQ(merged({"REQ=FIL", "DBL=18"}, "DBL=19\r\n"), (V{"REQ=FIL", "DBL=19"}));
  // A source value of two fields with a trailing ";" still counts as two.
  EXPECT_EQ(merged({"REQ=FIL", "ADD=2.00;2.25"}, "ADD=?;2.50;\r\n"),
            (V{"REQ=FIL", "ADD=2.00;2.50"}));
}

TEST(OmaMerge, RepeatedRecordsFollowTheFirst) {
  // The target's TRCFMT and both its R records go, and the source's block of three R records is
  // placed after JOB. Neither CRC survives, and the source's REQ and ANS are ignored.
  const auto out = merged({"REQ=FIL", "TRCFMT=1;4;E;R;F", "R=1;2", "R=3;4", "JOB=1", "CRC=9"},
                          "REQ=TRC\r\nANS=OK\r\nCRC=1\r\nTRCFMT=1;6;E;R;F\r\nR=5;5\r\nR=6;6\r\n"
                          "R=7;7\r\n");
  EXPECT_EQ(out, (std::vector<std::string>{"REQ=FIL", "JOB=1", "TRCFMT=1;6;E;R;F", "R=5;5",
                                           "R=6;6", "R=7;7"}));
}

TEST(OmaMerge, FirstRequestAnswerAndCrcDropped) {
  // Only the first CRC is dropped, so CRC=2 remains, and REQ=FIL is put in front in place of the
  // old REQ=TRC.
  const auto out = merged({"ANS=OK", "REQ=TRC", "CRC=1", "CRC=2", "JOB=1"}, "SPH=1\r\n");
  EXPECT_EQ(out, (std::vector<std::string>{"REQ=FIL", "CRC=2", "JOB=1", "SPH=1"}));
}

TEST(OmaMerge, SplitsTheTextOfAnUnsplitSet) {
  testsupport::TempDir dir;
  tomafileobj o;
  // Only the text is set. A merge that looked at the empty list alone would lose JOB and SPH.
  o.omastr = "JOB=1\r\nSPH=1\r\n";
  ASSERT_TRUE(o.mergeomafile(dir.write("s.oma", "CYL=1\r\n")));
  EXPECT_EQ(o.omastr, "REQ=FIL\r\nJOB=1\r\nSPH=1\r\nCYL=1\r\n");
  EXPECT_FALSE(o.mergeomafile(dir / "missing.oma"));
  EXPECT_FALSE(o.mergeomafile(""));
}

TEST(OmaMerge, TraceMergeTakesTraceLabelsOnly) {
  // JOB and SPH from the source are ignored, while DO and FTYP replace the target's values. Of the
  // two spellings, only _Retrace is taken.
  const auto out = merged({"REQ=FIL", "JOB=1", "DO=R", "FTYP=2"},
                          "JOB=2\r\nSPH=1\r\nDO=B\r\nFTYP=-1\r\n_Retrace=1\r\n_RETRACE=2\r\n"
                          "HBOX=50.00;50.00\r\n",
                          true);
  EXPECT_EQ(out, (std::vector<std::string>{"REQ=FIL", "JOB=1", "DO=B", "FTYP=-1", "_Retrace=1",
                                           "HBOX=50.00;50.00"}));
}

TEST(OmaMerge, KeepTraceData) {
  // With true, REQ and JOB stay beside the box size and the frame type records go; with false, REQ
  // and JOB go and the frame type records stay.
  tomafileobj o = mergeset({"REQ=FIL", "JOB=1", "SPH=1", "FTYP=1;1", "ETYP=1", "HBOX=50.00"});
  o.keeptracedata(true);
  EXPECT_EQ(lines(o.omalist), (std::vector<std::string>{"REQ=FIL", "JOB=1", "HBOX=50.00"}));
  o = mergeset({"REQ=FIL", "JOB=1", "FTYP=11", "ETYP=1"});
  o.keeptracedata(false);
  EXPECT_EQ(lines(o.omalist), (std::vector<std::string>{"FTYP=11", "ETYP=1"}));
}

TEST(OmaMerge, Removals) {
  tomafileobj o = mergeset({"CRC=1", "crc=2", "DRILL=R;1;1;1", "drille=x", "_DRILLREF=1",
                         "_drilllnk=2", "ZFMT=1;3;E;R;F", "Z=1;2;3", "ZA=0;120;240", "DBL=18",
                         "VEN=ACME", "TRCFMT=1;3;E;R;F", "R=1;2;3", "SPH=1"});
  // CRC is matched by exact case, so "crc=2" moves up to index 0. The drill removal, in contrast,
  // also takes the lower-case labels, and the Z removal leaves ZA in place.
  o.removecrc();
  EXPECT_EQ(o.omalist[0], "crc=2");
  EXPECT_TRUE(o.removedrilldata());
  EXPECT_TRUE(o.removezdata());
  EXPECT_EQ(lines(o.omalist), (std::vector<std::string>{"crc=2", "ZA=0;120;240", "DBL=18",
                                                        "VEN=ACME", "TRCFMT=1;3;E;R;F",
                                                        "R=1;2;3", "SPH=1"}));
  tomafileobj p = mergeset({"VEN=ACME", "TRCFMT=1;3;E;R;F", "R=1;2;3", "SPH=1", "DBL=18"});
  // With false, the trace and DBL go but VEN stays; the second call, with true, takes VEN too.
  p.removetracedata(false);
  EXPECT_EQ(lines(p.omalist), (std::vector<std::string>{"VEN=ACME", "SPH=1"}));
  p.removetracedata(true);
  EXPECT_EQ(lines(p.omalist), (std::vector<std::string>{"SPH=1"}));
}

TEST(OmaMerge, Approval) {
  tomafileobj o = mergeset({"REQ=FIL"});
  EXPECT_FALSE(o.TraceisApproved());
  // An empty or blank name does not approve a trace, and further down an empty name does not
  // withdraw an approval either; that takes clearapproval().
  o.SetApproved("");
  o.SetApproved("  ");
  EXPECT_FALSE(o.TraceisApproved());
  o.SetApproved("anna");
  EXPECT_TRUE(o.TraceisApproved());
  EXPECT_EQ(o.findvalue("_ApprovedTrace"), "anna");
  o.SetApproved("");
  EXPECT_TRUE(o.TraceisApproved());
  o.clearapproval();
  EXPECT_FALSE(o.TraceisApproved());
}

TEST(OmaMerge, DeduceFrameType) {
  // ETYP 1 needs FTYP to tell PL from MT, while ETYP 3 gives NS without it. A value in the second
  // field alone is enough, as ";3" shows, and an unlisted pair gives an empty result.
  struct Case {
    const char* ftyp;
    const char* etyp;
    const char* want;
  } cases[] = {{"1", "1", "PL"}, {"2", "1", "MT"}, {"1;1", "2;2", "RL"}, {"", ";3", "NS"},
               {";1", ";1", "PL"}, {"1", "4", ""},  {"1", "", ""}};
  for (const auto& c : cases) {
    tomafileobj o;
    if (*c.ftyp) o.setomatag("FTYP", c.ftyp);
    if (*c.etyp) o.setomatag("ETYP", c.etyp);
    EXPECT_EQ(o.deduceframetype(), c.want) << c.ftyp << " " << c.etyp;
  }
}

TEST(OmaMerge, SetOcht) {
  tomafileobj o = mergeset({"SGOCUP=2.00;2.50", "SEGHT=18.00;18.00"});
  // With false, OCHT is the sum for each eye: 18.00 + 2.00 = 20.00 and 18.00 + 2.50 = 20.50. An
  // _AROCHT record takes precedence over that sum, and true copies SEGHT instead.
  o.setocht(false);
  EXPECT_EQ(o.findvalue("OCHT"), "20.00;20.50");
  // Written with "." whatever the user's decimal separator.
  {
    testsupport::commalocale comma;
    // One field has a comma and the other a point; both must be read under the comma locale.
    o.setomatag("SGOCUP", "2,00;2.50");
    o.setocht(false);
  }
  EXPECT_EQ(o.findvalue("OCHT"), "20.00;20.50");
  o.setomatag("_AROCHT", "21.00;21.00");
  o.setocht(false);
  EXPECT_EQ(o.findvalue("OCHT"), "21.00;21.00");
  o.setocht(true);
  EXPECT_EQ(o.findvalue("OCHT"), "18.00;18.00");
  // With no SEGHT to copy, OCHT is removed, not left at its old 18.00.
  o.setomatag("SEGHT", "");
  o.setocht(true);
  EXPECT_EQ(o.findtagindex("OCHT"), -1);
}

TEST(OmaMerge, VisualList) {
  tomafileobj o;
  // The length 11 counts the bytes up to and including \xc4. In the result each such byte appears
  // as its decimal code and ends the line, so 0xc4 shows as 196 on a line of its own; read as a
  // signed char it would come out negative.
  o.omastr = std::string("JOB=1\r\nR=\x01\xc4", 11) + "x";
  StringList t;
  EXPECT_TRUE(o.makevisuallist(t));
  EXPECT_EQ(lines(t), (std::vector<std::string>{"JOB=1<#13>", "<#10>", "R=<#1>", "<#196>", "x"}));
}
