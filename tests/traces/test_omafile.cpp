/*
 * These tests cover how tomafileobj moves a record set between file, text and list. Reading a file
 * fills omastr and omastrasansi, omastrtolist splits the text into omalist, listtoomastr joins it
 * again, and writeomafile saves omastr. Neither the list nor the text follows changes to the other
 * by itself, so the tests make these calls in that order. Further cases cover looking up and
 * changing tags, the small label and number helpers, and pulling a record block out of an XML
 * file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/tempdir.h"
#include "tests/traces/omacount.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/scopedprovider.h"
#include "traces/omafile.h"

namespace {

// Binary mode keeps line breaks from being translated, so comparisons are byte for byte. A file
// that cannot be opened gives an empty string and no error.
std::string readbytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using omatest::lines;

}  // namespace

TEST(OmaFile, SplitsAtEveryBreakCharacter) {
  const std::vector<std::string> want = {"REQ=FIL", "JOB=123", "SPH=-1.25;+0.50"};
  // Each text must give the same three records: runs of break characters produce no empty records,
  // and a final break is optional. Bars separate records only when the whole text is a single
  // record.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"CR", "REQ=FIL\rJOB=123\rSPH=-1.25;+0.50\r"},
      {"LF", "REQ=FIL\nJOB=123\nSPH=-1.25;+0.50\n"},
      {"CRLF", "REQ=FIL\r\nJOB=123\r\nSPH=-1.25;+0.50\r\n"},
      {"FS GS RS", "REQ=FIL\x1cJOB=123\x1dSPH=-1.25;+0.50\x1e"},
      {"ACK DC1 DC3", "REQ=FIL\x06JOB=123\x11SPH=-1.25;+0.50\x13"},
      {"NAK SUB", "REQ=FIL\x15JOB=123\x1aSPH=-1.25;+0.50"},
      {"runs and leading breaks", "\r\n\r\nREQ=FIL\r\n\r\n\x1c\x1eJOB=123\n\n\nSPH=-1.25;+0.50"},
      {"no final break", "REQ=FIL\r\nJOB=123\r\nSPH=-1.25;+0.50"},
      {"bar one-liner", "REQ=FIL|JOB=123|SPH=-1.25;+0.50"},
      {"bar one-liner with break", "REQ=FIL|JOB=123|SPH=-1.25;+0.50\r\n"},
  };
  for (const auto& c : cases) {
    tomafileobj o;
    o.omastr = c.text;
    EXPECT_TRUE(o.omastrtolist());
    EXPECT_EQ(lines(o.omalist), want) << c.name;
    // The same text goes through the second splitter, which reads omastrasansi, in an object of
    // its own so that nothing is left over from the first.
    tomafileobj b;
    b.omastrasansi = c.text;
    EXPECT_TRUE(b.ansiomastrtolist());
    EXPECT_EQ(lines(b.omalist), want) << c.name;
  }
}

TEST(OmaFile, BarSetRewritesTheText) {
  tomafileobj o;
  o.omastr = "REQ=FIL|JOB=123|DO=B";
  o.omastrtolist();
  EXPECT_EQ(o.omalist.Count(), 3);
  // The text is rewritten with CRLF between the records but none after the last, unlike the output
  // of listtoomastr.
  EXPECT_EQ(o.omastr, "REQ=FIL\r\nJOB=123\r\nDO=B");
  // A set of several records keeps its bars.
  o.omastr = "REQ=FIL\r\nMESG=a|b\r\n";
  o.omastrtolist();
  EXPECT_EQ(lines(o.omalist), (std::vector<std::string>{"REQ=FIL", "MESG=a|b"}));
}

TEST(OmaFile, ReadToEol) {
  // The literal is split in two because C is a hex digit and would otherwise be read as part of
  // the escape before it.
  const std::string text = "\r\nAB\x1e\x1e" "C=1";
  // Positions count from 1. The first call skips the CR and LF, reads AB at 3 and 4, steps over
  // the break at 5 and stops at 6. The second skips the break at 6, reads 7 to 9 and leaves 10,
  // one past the end, where a further call returns an empty string.
  int p = 1;
  EXPECT_EQ(tomafileobj::omareadtoeol(text, p), "AB");
  EXPECT_EQ(p, 6);
  EXPECT_EQ(tomafileobj::omareadtoeol(text, p), "C=1");
  EXPECT_EQ(p, 10);
  EXPECT_EQ(tomafileobj::omareadtoeol(text, p), "");
  // Bytes above 127 never break a record.
  p = 1;
  EXPECT_EQ(tomafileobj::ansiomareadtoeol("R=\x8d\xff\x9e\n", p), "R=\x8d\xff\x9e");
}

TEST(OmaFile, ByteExactRoundTripWithBinaryRecords) {
  testsupport::TempDir dir;
  // A binary record holds every escaped control byte (ESC + byte|128), a NUL and high bytes.
  std::string binary = "R=";
  // The length is given because the bytes include a NUL, which would otherwise cut the string
  // short.
  binary += std::string("\xc4\x09\x01\xff\x00\x80", 6);
  for (unsigned char b : {6, 10, 13, 17, 19, 21, 26, 27, 28, 29, 30}) {
    binary += '\x1b';
    // Byte 10, for example, is stored as ESC followed by 138. Left as it is, it would end the
    // record in the middle of the binary data.
    binary += static_cast<char>(b | 128);
  }
  const std::string text = "REQ=FIL\r\nTRCFMT=3;400;E;R;F\r\n" + binary + "\r\nLNAM=Caf\xe9\r\n";
  const std::string name = dir.write("job.oma", text);
  tomafileobj o;
  ASSERT_TRUE(o.readomafile(name));
  EXPECT_EQ(o.omastr, text);
  EXPECT_EQ(o.omastrasansi, text);
  EXPECT_EQ(o.omadatafilename, name);
  o.omastrtolist();
  ASSERT_EQ(o.omalist.Count(), 4);
  // Splitting leaves the escapes in place; the list holds the record exactly as it stands in the
  // file.
  EXPECT_EQ(o.omalist[2], binary);
  o.listtoomastr();
  EXPECT_EQ(o.omastr, text);
  ASSERT_TRUE(o.writeomafile(dir / "out.oma"));
  EXPECT_EQ(readbytes(dir / "out.oma"), text);
}

TEST(OmaFile, WholeFilesOfEverySize) {
  // Empty, one byte, about a block, a large set of several megabytes, and a file whose size
  // the system does not report (it reads as 0 but has bytes): each read whole and written
  // back byte for byte.
  testsupport::TempDir dir;
  std::string large;
  for (int i = 0; large.size() < 3'000'000; ++i) large += "R=" + std::to_string(2000 + i % 900) + ";2501;2502\r\n";
  const std::string texts[] = {"", "R", std::string(4095, 'x') + "\r\n", large};
  int n = 0;
  for (const std::string& text : texts) {
    const std::string name = dir.write("set" + std::to_string(n++) + ".oma", text);
    tomafileobj o;
    ASSERT_TRUE(o.readomafile(name)) << text.size();
    // A plain comparison is used because EXPECT_EQ would try to print both texts, megabytes long,
    // on a failure.
    EXPECT_TRUE(o.omastr == text) << text.size();
    EXPECT_TRUE(o.omastrasansi == text) << text.size();
    ASSERT_TRUE(o.writeomafile(name + ".out"));
    EXPECT_TRUE(readbytes(name + ".out") == text) << text.size();
  }
  std::ifstream in("/proc/self/mounts", std::ios::binary);
  const std::string proc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Guards the comparison below, which would prove nothing if the direct read had returned no
  // bytes.
  ASSERT_FALSE(proc.empty());
  tomafileobj o;
  ASSERT_TRUE(o.readomafile("/proc/self/mounts"));
  EXPECT_EQ(o.omastr, proc);
}

TEST(OmaFile, Stamps) {
  platform::scopedprovider testclock(platform::clockslot(),
                                     platform::fixedlocalclock(platform::encodedatetime(2026, 3, 4, 5, 6, 7)));
  // The stamp has to be taken while the fixed clock is still in place; the expected text is then
  // built from the same moment.
  const std::string stamp = omastamp();
  testclock.set(nullptr);  // the system clock for the rest of the test
  EXPECT_EQ(stamp, "QZR;" + platform::datetimetostr(platform::encodedatetime(2026, 3, 4, 5, 6, 7),
                                                    platform::appformatsettings()));
  EXPECT_NE(stamp.find("05:06:07"), std::string::npos);
}

TEST(OmaFile, ReadAndWriteFailures) {
  testsupport::TempDir dir;
  tomafileobj o;
  o.omastr = "kept";
  EXPECT_FALSE(o.readomafile(dir / "missing.oma"));
  // A failed read leaves the earlier text untouched.
  EXPECT_EQ(o.omastr, "kept");
  // Missing folders are not created; the write simply fails.
  EXPECT_FALSE(o.writeomafile(dir / "no/such/folder/x.oma"));
  // An empty text gives an empty file; a large one is written whole.
  o.omastr.clear();
  ASSERT_TRUE(o.writeomafile(dir / "empty.oma"));
  EXPECT_EQ(std::filesystem::file_size(dir / "empty.oma"), 0u);
  o.omastr = std::string(40000, 'x') + "\r\n";
  ASSERT_TRUE(o.writeomafile(dir / "big.oma"));
  tomafileobj b;
  ASSERT_TRUE(b.readomafile(dir / "big.oma"));
  EXPECT_EQ(b.omastr, o.omastr);
}

TEST(OmaFile, ListToText) {
  tomafileobj o;
  o.omalist.Add("REQ=FIL");
  o.omalist.Add("JOB=1");
  o.listtoomastr();
  // Every record is closed by a CRLF, the last one included, while an empty list gives an empty
  // text.
  EXPECT_EQ(o.omastr, "REQ=FIL\r\nJOB=1\r\n");
  o.omalist.Clear();
  o.listtoomastr();
  EXPECT_EQ(o.omastr, "");
}

TEST(OmaFile, FindValueAndSetTag) {
  tomafileobj o;
  o.omalist.Assign(StringList{"REQ=FIL", "SPH =2", "SPH=1", "JOB=1", "JOB=2", "MESG= a=b "});
  // Case is ignored in a lookup but blanks in the label count, so "SPH" passes over "SPH =2" and
  // finds the later record. The value is all that follows the first "=", with its blanks kept.
  EXPECT_EQ(o.findvalue("sph"), "1");
  EXPECT_EQ(o.findvalue("SPH "), "2");
  EXPECT_EQ(o.findvalue("MESG"), " a=b ");
  EXPECT_EQ(o.findvalue("CYL"), "");
  // An empty value deletes the first matching record only, so JOB=2 stays.
  o.setomatag("job", "");
  EXPECT_EQ(lines(o.omalist),
            (std::vector<std::string>{"REQ=FIL", "SPH =2", "SPH=1", "JOB=2", "MESG= a=b "}));
  // An existing record is replaced where it stands and takes on the caller's spelling of the
  // label; a label not found, like CYL below, is added at the end.
  o.setomatag("Sph", "-1.00");
  EXPECT_EQ(o.omalist[2], "Sph=-1.00");
  o.setomatag("CYL", "0.50");
  EXPECT_EQ(o.omalist[o.omalist.Count() - 1], "CYL=0.50");
  const int n = o.omalist.Count();
  // Deleting a label that does not exist changes nothing and adds no empty record.
  o.setomatag("AX", "");
  EXPECT_EQ(o.omalist.Count(), n);
}

TEST(OmaFile, ValidateSeparatorsFirstRecordOnly) {
  tomafileobj o;
  o.omalist.Assign(StringList{"SPH=-1,25;+0,50", "SPH=2,00", "LNAM=A,B", "gcros=1,5",
                              "GCROSS=1,5", "CYL=-0.50"});
  // Commas become points only in the first record of a known numeric label, whatever its case. The
  // second SPH, the name in LNAM and the unlisted label GCROSS keep theirs.
  o.ValidateSeparators();
  EXPECT_EQ(lines(o.omalist), (std::vector<std::string>{"SPH=-1.25;+0.50", "SPH=2,00",
                                                        "LNAM=A,B", "gcros=1.5", "GCROSS=1,5",
                                                        "CYL=-0.50"}));
}

TEST(OmaFile, LabelHelpers) {
  EXPECT_EQ(omalabel("SPH=1=2"), "SPH");
  EXPECT_EQ(omavalue("SPH=1=2"), "1=2");
  EXPECT_EQ(omalabel("INSERTTRCFMT"), "INSERTTRCFMT");
  EXPECT_EQ(omavalue("INSERTTRCFMT"), "");
  EXPECT_EQ(omafieldcount(""), 0);
  EXPECT_EQ(omafieldcount("1"), 1);
  // An empty field after the last semicolon is not counted, but an empty one before the first is.
  EXPECT_EQ(omafieldcount("1;"), 1);
  EXPECT_EQ(omafieldcount(";2"), 2);
  EXPECT_EQ(omafieldcount("1;2;3"), 3);
  std::string r, l;
  // A "~" half takes the value of the other half, and a text without a semicolon fills both.
  omasplitpair("1.00;~", r, l);
  EXPECT_EQ(l, "1.00");
  omasplitpair("7", r, l);
  EXPECT_EQ(r + "|" + l, "7|7");
  EXPECT_EQ(hundredthspoint(1250), "12.50");
  // The whole part of -5 hundredths is zero and carries no sign, so the minus has to be written
  // separately.
  EXPECT_EQ(hundredthspoint(-5), "-0.05");
  EXPECT_EQ(hundredthspoint(0), "0.00");
}

// With true as second argument the set of accepted tags also takes in JOB and REQ, but still not
// prescription values such as SPH.
TEST(OmaFile, TraceTags) {
  EXPECT_TRUE(tomafileobj::tracetag("trcfmt", false));
  EXPECT_TRUE(tomafileobj::tracetag("BEVC", false));
  EXPECT_TRUE(tomafileobj::tracetag("_retrace", false));
  EXPECT_FALSE(tomafileobj::tracetag("JOB", false));
  EXPECT_TRUE(tomafileobj::tracetag("JOB", true));
  EXPECT_TRUE(tomafileobj::tracetag("REQ", true));
  EXPECT_FALSE(tomafileobj::tracetag("SPH", true));
}

TEST(OmaFile, XmlBlock) {
  testsupport::TempDir dir;
  // A block starts at a line with REQ or ANS and runs to the next line that begins with a tag, so
  // JOB=2 after the y tag is left out. A block that starts with ANS gets REQ=FIL put in front. A
  // JOB alone, or a REQ inside a tag line, starts no block, and the file then holds REQ=FIL only.
  struct Case {
    const char* name;
    std::string xml;
    std::string oma;
  } cases[] = {
      {"wrapped", "<?xml version=\"1.0\"?>\r\n<job>\r\n<oma>\r\nREQ=FIL\r\nJOB=1\r\n</oma>\r\n"
                  "</job>\r\n",
       "REQ=FIL\r\nJOB=1\r\n"},
      {"answer block", "<x>\nANS=OK\nSPH=1.00\n<y a=\"1\">\nJOB=2\n", "REQ=FIL\r\nANS=OK\r\nSPH=1.00\r\n"},
      {"no request", "<x>\nJOB=1\n</x>\n", "REQ=FIL\r\n"},
      {"request inside a tag", "<x>REQ=FIL</x>\nJOB=1\n", "REQ=FIL\r\n"},
  };
  for (const auto& c : cases) {
    const std::string name = dir.write(std::string(c.name) + ".xml", c.xml);
    tomafileobj o;
    std::string omaname;
    EXPECT_TRUE(o.readxmlfile(name, omaname));
    EXPECT_EQ(omaname, dir / (std::string(c.name) + ".oma"));
    EXPECT_EQ(readbytes(omaname), c.oma) << c.name;
  }
  tomafileobj o;
  std::string omaname;
  // A missing XML file is no failure: the smallest set, REQ=FIL, is still written. The result
  // depends on whether the ".oma" could be written.
  EXPECT_TRUE(o.readxmlfile(dir / "missing.xml", omaname));
  EXPECT_EQ(readbytes(dir / "missing.oma"), "REQ=FIL\r\n");
  // An ".oma" that cannot be written (its name is taken by a folder) is a failure.
  dir.mkdir("taken.oma");
  EXPECT_FALSE(o.readxmlfile(dir.write("taken.xml", "<x>\nJOB=1\n</x>\n"), omaname));
}

TEST(OmaFile, XmlBlockThatCannotBeWrittenIsAFailure) {
  testsupport::TempDir dir;
  const std::string name = dir.write("job.xml", "<oma>\r\nREQ=FIL\r\nJOB=1\r\n</oma>\r\n");
  std::filesystem::create_directory(dir / "job.oma");  // the .oma name is taken by a folder
  tomafileobj o;
  std::string omaname;
  EXPECT_FALSE(o.readxmlfile(name, omaname));
  // The name is handed back even when writing fails.
  EXPECT_EQ(omaname, dir / "job.oma");
  EXPECT_FALSE(o.readxmlfile(dir / "no-such-folder/job.xml", omaname));
}

TEST(OmaFile, ClearKeepsLists) {
  tomafileobj o;
  o.omastr = "A=1";
  o.omastrtolist();
  o.omastrashex = "41";
  o.omadatafilename = "x";
  o.clear();
  EXPECT_EQ(o.omalist.Count(), 0);
  EXPECT_TRUE(o.omastr.empty());
  EXPECT_TRUE(o.omastrashex.empty());
  EXPECT_TRUE(o.omadatafilename.empty());
  // errorslist keeps its entries sorted and drops duplicates, and it still does so after clear():
  // b, a, b is held as a, b.
  o.errorslist.Add("b");
  o.errorslist.Add("a");
  o.errorslist.Add("b");
  EXPECT_EQ(lines(o.errorslist), (std::vector<std::string>{"a", "b"}));
}
