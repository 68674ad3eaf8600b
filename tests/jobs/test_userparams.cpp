// The value forms of user parameters, the order-type maps, the parameter store, the inbox scan
// and the range lookup of a lens code.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <utility>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "platform/textcodec.h"
#include "tests/jobs/userparamsfixture.h"

using userparamstest::UserParamsTest;

namespace {

// One stored value with what the readers make of it: text is the chosen part of a ";" value, flag
// and integer are the value read as yes/no and as a whole number, mm is the value rounded to whole
// millimetres.
struct FormCase {
  const char* value;
  const char* text;
  bool flag;
  int integer;
  const char* mm;
};

// Runs one value through six readers side by side, so a change to one that shifts another shows up
// here. The text reader takes the part before ";" and falls back to the part after it when the
// first is blank: "XYZ;ABC" gives XYZ, " ; ABC " gives ABC. The flag is true for the text "1" but
// not for "01", although both read as the integer 1, and "52.3" is no integer and reads as 0.
// Halves round to the even number, 52.5 to 52 and 53.5 to 54, and a result of zero, as from 0.4,
// reads as empty.
TEST(UserParamForms, Table) {
  const FormCase cases[] = {
      {"", "", false, 0, ""},
      {"  ABC  ", "ABC", false, 0, ""},
      {";ABC", "ABC", false, 0, ""},
      {"XYZ;ABC", "XYZ", false, 0, ""},
      {" ; ABC ", "ABC", false, 0, ""},
      {"1", "1", true, 1, "1"},
      {" 1 ;0", "1", true, 1, "1"},
      {"01", "01", false, 1, "1"},
      {"52.3", "52.3", false, 0, "52"},
      {"52.5", "52.5", false, 0, "52"},
      {"53.5", "53.5", false, 0, "54"},
      {"0.4", "0.4", false, 0, ""},
      {"0.2", "0.2", false, 0, ""},
      {"a=b", "a=b", false, 0, ""},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.value);
    const StringList l{std::string("K=") + c.value};
    // The key is stored as "K" and asked for as "k". The raw form keeps blanks and ";" as entered,
    // while the plain form below trims the ends but does not choose a part, so " ; ABC " stays ";
    // ABC" there.
    EXPECT_EQ(userparamraw(l, "k"), c.value);
    EXPECT_EQ(userparamplain(l, "K"), platform::trimmed(c.value));
    EXPECT_EQ(userparamtext(l, "K"), c.text);
    EXPECT_EQ(userparamflag(l, "K"), c.flag);
    EXPECT_EQ(userparamint(l, "K"), c.integer);
    EXPECT_EQ(userparammm(l, "K"), c.mm);
  }
  // The part after ";" is cut at 255 characters.
  const StringList longer{"K=;" + std::string(300, 'x')};
  EXPECT_EQ(userparamtext(longer, "K").size(), 255u);
  // First line wins, the name is case-free, a missing key reads as empty.
  const StringList two{"note=a=b", "NOTE=c"};
  // The name ends at the first "="; a later one belongs to the value.
  EXPECT_EQ(userparamraw(two, "Note"), "a=b");
  EXPECT_EQ(userparamraw(two, "other"), "");
}

// A value and the two sides expected after the call, where right and left start from what the
// caller already holds.
struct PairCase {
  const char* value;  // nullptr: key missing
  const char* right;
  const char* left;
};

// A value without ";" serves both sides, "~" on the left repeats the right, and a ";" with nothing
// after it empties the left: "1.25;" gives 1.25 and "". A missing key and an empty value both
// leave the caller's values in place.
TEST(UserParamForms, ObjectReaderPairs) {
  const PairCase cases[] = {
      {"1.25;~", "1.25", "1.25"},  {"1.25", "1.25", "1.25"},   {"1.25;", "1.25", ""},
      {"1.25; ~ ", "1.25", "1.25"}, {"A%20B;C", "A B", "C"},   {nullptr, "old", "keep"},
      {"", "old", "keep"},          {" 2 ; 3 ", "2", "3"},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    StringList l;
    if (c.value) l.Add(std::string("sph=") + c.value);
    // The blanks show that kept values are trimmed too: " old " comes back as "old" even when the
    // key is missing.
    std::string r = " old ", le = "keep ";
    userparampair(l, "SPH", r, le);
    EXPECT_EQ(r, c.right);
    EXPECT_EQ(le, c.left);
  }
}

// The list reader differs from the object reader in two ways shown here. Text up to a "=" inside
// the value is dropped, so "x=1.00;2.00" gives 1.00 and 2.00, and decoding of %20 is the caller's
// choice. With dropzero a fraction made up of zeros goes, with its point: 70.00 becomes 70 and
// "65." becomes 65, but 65.50 stays whole.
TEST(UserParamForms, ListReaderPairs) {
  struct Case {
    const char* value;
    bool decode, dropzero;
    const char* right;
    const char* left;
  } cases[] = {
      {"x=1.00;2.00", true, false, "1.00", "2.00"},
      {"1.25;~", true, false, "1.25", "1.25"},
      {"1.25; ~", true, false, "1.25", "1.25"},
      {"A%20B;C", true, false, "A B", "C"},
      {"A%20B;C", false, false, "A%20B", "C"},
      {"70.00;65.50", true, true, "70", "65.50"},
      {"65", true, true, "65", "65"},
      {"65.;65.0", true, true, "65", "65"},
      {"", true, false, "old", "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const StringList l{std::string("dia=") + c.value};
    std::string r = "old", le = " keep";
    userparamlistpair(l, "DIA", c.decode, r, le, c.dropzero);
    EXPECT_EQ(r, c.right);
    EXPECT_EQ(le, c.left);
  }
}

// Nothing is decoded here, so "A%20B" comes through as stored. The third result is the right side,
// or the left side trimmed when the right is empty: ";XAR " leaves the blank in left but gives
// "XAR" as any.
TEST(UserParamForms, Choice) {
  struct Case {
    const char* value;
    const char* right;
    const char* left;
    const char* any;
  } cases[] = {
      {"HMC", "HMC", "HMC", "HMC"},   {"HMC;XAR", "HMC", "XAR", "HMC"},
      {";XAR ", "", "XAR ", "XAR"},   {"A%20B", "A%20B", "A%20B", "A%20B"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const StringList l{std::string("Coat=") + c.value};
    std::string r, le, any;
    userparamchoice(l, "coat", r, le, any);
    EXPECT_EQ(r, c.right);
    EXPECT_EQ(le, c.left);
    EXPECT_EQ(any, c.any);
  }
}

// The short codes 2, 3 and 4 become 11, 21 and 41; other numbers pass through and text that is no
// number gives 0. The two maps part on empty input, where the object form keeps the current "9"
// and the list form gives "0", and on " 11 ", which the list form returns with its blanks although
// it still maps " 2" to 11.
TEST(UserParamForms, OrderTypeMaps) {
  struct Case {
    const char* raw;
    const char* object;  // with the current value "9"
    const char* list;
  } cases[] = {
      {"", "9", "0"},       {"0", "0", "0"},       {"1", "1", "1"},       {"2", "11", "11"},
      {"11", "11", "11"},   {" 11 ", "11", " 11 "}, {"3", "21", "21"},    {"21", "21", "21"},
      {"4", "41", "41"},    {"41", "41", "41"},    {"51", "51", "51"},    {"7", "7", "7"},
      {"abc", "0", "0"},    {" 2", "11", "11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(userparamordertype(c.raw, "9"), c.object);
    EXPECT_EQ(userparamlistordertype(c.raw), c.list);
  }
}

// The query string leaves out both Password and PASSWORD2, so the exclusion ignores case and is
// not tied to the exact name. An entry without "=" goes in as it stands, and "&" and "/" in a
// value are escaped so that they cannot be taken for separators.
TEST_F(UserParamsTest, StoreLookupAndQuery) {
  params({"user=A B", "Password=secret", "ot=2", "x", "PASSWORD2=z", "Refer=a&b/c"});
  EXPECT_EQ(findvaluefromuserparams(*q, "USER"), "A B");
  EXPECT_EQ(findvaluefromuserparams(*q, "OT"), "2");
  EXPECT_EQ(findvaluefromuserparams(*q, "none"), "");
  EXPECT_EQ(UserParamsAsString(*q), "?user=A%20B&ot=2&x&Refer=a%26b%2Fc");
  params({});
  EXPECT_EQ(UserParamsAsString(*q), "");
  // With the password left out nothing remains, and then the "?" is left out as well.
  params({"Password=x"});
  EXPECT_EQ(UserParamsAsString(*q), "");
}

// One scan does two steps: it splits the .filesurl into a numbered .url file per line and removes
// it, then reads the first of those into the store. The count of 2 also proves that the earlier
// "old=1" was replaced, not added to.
TEST_F(UserParamsTest, InboxSplitsFilesurlAndReadsFirstUrl) {
  dir.write("files/inbox/a.filesurl", "user=A&Refer=R1\r\nuser=B&Refer=R2\r\nuser=C\r\n");
  params({"old=1"});
  q->Autoflags.ScanMode = true;
  scanuserparamsinbox(*q);
  EXPECT_EQ(q->dataobj->InBoxfolder, dir.path() + "files/inbox/");
  EXPECT_FALSE(std::filesystem::exists(dir / "files/inbox/a.filesurl"));
  for (const char* n : {"a-1.url", "a-2.url", "a-3.url"})
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string("files/inbox/") + n))) << n;
  EXPECT_EQ(q->Autoflags.ScanFilename, dir.path() + "files/inbox/a-1.url");
  ASSERT_EQ(store().Count(), 2);
  EXPECT_EQ(store()[0], "user=A");
  EXPECT_EQ(store()[1], "Refer=R1");
  EXPECT_TRUE(q->Autoflags.URLScan);
  EXPECT_TRUE(logged("Decode URL:"));
  EXPECT_TRUE(logged("Auto scan" + dir.path() + "files/inbox/a-1.url"));
  // The .url file stays: the next scan reads it again, a later .filesurl is not split.
  dir.write("files/inbox/b.filesurl", "user=D\r\n");
  // URLScan is still true from the first scan. The next test clears it before its second scan, and
  // there a .filesurl is split although .url files are waiting.
  scanuserparamsinbox(*q);
  EXPECT_EQ(q->Autoflags.ScanFilename, dir.path() + "files/inbox/a-1.url");
  EXPECT_TRUE(std::filesystem::exists(dir / "files/inbox/b.filesurl"));
}

// Numbering goes on after the files already there: a-1 and a-2 wait, so the lines C and D become
// a-3 and a-4. Starting again at 1 would overwrite orders not yet processed.
TEST_F(UserParamsTest, ASecondFilesurlOfOneNameKeepsTheWaitingOrders) {
  dir.write("files/inbox/a.filesurl", "user=A\r\nuser=B\r\n");
  q->Autoflags.ScanMode = true;
  scanuserparamsinbox(*q);
  EXPECT_EQ(findvaluefromuserparams(*q, "user"), "A");
  // The first file's orders still wait when a second file of the same name arrives and is
  // split by the next order object.
  dir.write("files/inbox/a.filesurl", "user=C\r\nuser=D\r\n");
  // Puts the flag back to how a new order object has it, since this test goes on using the same
  // one.
  q->Autoflags.URLScan = false;
  scanuserparamsinbox(*q);
  EXPECT_FALSE(std::filesystem::exists(dir / "files/inbox/a.filesurl"));
  const std::pair<const char*, const char*> expected[] = {
      {"a-1.url", "user=A\r\n"}, {"a-2.url", "user=B\r\n"}, {"a-3.url", "user=C\r\n"}, {"a-4.url", "user=D\r\n"}};
  for (const auto& [name, text] : expected)
    EXPECT_EQ(testsupport::TempDir::read(dir / (std::string("files/inbox/") + name)), text) << name;
  EXPECT_FALSE(std::filesystem::exists(dir / "files/inbox/a-5.url"));
}

// An "&" inside quotes does not split the field, and the quotes are removed. The store holds two
// entries, so the second line of the .url file was not read.
TEST_F(UserParamsTest, InboxQuotedFieldAndEmptyInbox) {
  dir.write("files/inbox/z.url", "\"Comment=a&b\"&user=Q\r\nsecond=line\r\n");
  dir.write("files/inbox/y.txt", "user=ignored\r\n");
  q->Autoflags.ScanMode = true;
  scanuserparamsinbox(*q);
  ASSERT_EQ(store().Count(), 2);
  EXPECT_EQ(store()[0], "Comment=a&b");
  EXPECT_EQ(store()[1], "user=Q");
  // The .txt file is still there but does not count as work: the scan empties the store, leaves
  // scan mode and asks for the program to close.
  std::filesystem::remove(dir / "files/inbox/z.url");
  scanuserparamsinbox(*q);
  EXPECT_EQ(store().Count(), 0);
  EXPECT_FALSE(q->Autoflags.ScanMode);
  EXPECT_TRUE(q->Autoflags.CloseRequest);
  EXPECT_TRUE(logged("No files "));
}

TEST_F(UserParamsTest, UnreadableFilesurlIsKept) {
  const std::string f = dir.write("files/inbox/bad.filesurl", "user=A\r\n");
  dir.write("files/inbox/good.url", "user=G\r\n");
  // An opener answers with a descriptor or a negative errno, so the -1 of open() has to be
  // converted. The refusal is limited to .filesurl names, which lets good.url be read as usual.
  setfileopener([](const std::string& path, int flags, mode_t mode) {
    if (path.find(".filesurl") != std::string::npos) return -EACCES;
    const int fd = ::open(path.c_str(), flags, mode);
    return fd < 0 ? -errno : fd;
  });
  q->Autoflags.ScanMode = true;
  scanuserparamsinbox(*q);
  // Taken out right after the scan so that later file access does not meet the refusal.
  setfileopener(nullptr);
  EXPECT_TRUE(std::filesystem::exists(f));
  EXPECT_FALSE(std::filesystem::exists(dir / "files/inbox/bad-1.url"));
  EXPECT_TRUE(logged("(kept)"));
  // A file that cannot be split does not stop the scan, which goes on to the .url file waiting
  // beside it.
  EXPECT_EQ(findvaluefromuserparams(*q, "user"), "G");
}

// ---- Range lookup ------------------------------------------------------------------------------

struct RangeResult {
  // The outputs of one lookup, in the order in which findlensdecentration takes them.
  int fitth, fittv, definset;
  bool finished;
  std::string defadd;
  double rxstep;
  bool plano;
};

class RangeLookupTest : public UserParamsTest {
 protected:
  RangeResult look(const std::string& code, double rxstep = 9) {
    // Starts from values such as -1 and "x" that the tested lookups do not give, so an output left
    // untouched is noticed. The step is the caller's to choose because some lookups must leave it
    // as it was.
    RangeResult r{-1, -1, -1, true, "x", rxstep, true};
    findlensdecentration(*q, code, r.fitth, r.fittv, r.definset, r.finished, r.defadd, r.rxstep,
                         r.plano);
    return r;
  }
};

TEST_F(RangeLookupTest, Table) {
  fullcatalogue();
  struct Case {
    const char* code;
    RangeResult want;
  } cases[] = {
      // All lines finished-only: flags and step from the last line.
      {"SV15", {100, 200, 0, true, "0.00", 0.12, false}},
      // Lower case with blanks finds the same lines.
      {" sv15 ", {100, 200, 0, true, "0.00", 0.12, false}},
      // A finished first line and a second that is not: the second line decides.
      {"PR16", {300, 400, 250, false, "", 0.12, false}},
      // Equal addition limits give the default addition; no power step gives 0.
      {"BF15", {0, 0, 0, false, "2.00", 0, false}},
      // Not in the index: zeros, flags false, rxstep untouched.
      {"NONE", {0, 0, 0, false, "", 9, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const RangeResult r = look(c.code);
    EXPECT_EQ(r.fitth, c.want.fitth);
    EXPECT_EQ(r.fittv, c.want.fittv);
    EXPECT_EQ(r.definset, c.want.definset);
    EXPECT_EQ(r.finished, c.want.finished);
    EXPECT_EQ(r.defadd, c.want.defadd);
    EXPECT_DOUBLE_EQ(r.rxstep, c.want.rxstep);
    EXPECT_EQ(r.plano, c.want.plano);
  }
  // The log is gathered over the whole loop; this entry comes from the NONE case.
  EXPECT_TRUE(logged("No range data for NONE"));
}

TEST_F(RangeLookupTest, PlanoOnlyFromTheLastLineRead) {
  catalogue("Ranges.1", {userparamstest::rangelines()[0], "PL1,65,S,,,,,,,,~,,,,4"});
  // The lookup works on the loaded list, so the load has to follow the writing of the catalogue
  // file.
  ASSERT_TRUE(q->dataobj->LoadRangelist());
  const RangeResult r = look("PL1");
  EXPECT_TRUE(r.plano);
  // The last field of the line is 4 and the step comes out as 1/4, replacing the 9 that look
  // passes in.
  EXPECT_DOUBLE_EQ(r.rxstep, 0.25);
}

// The step field "abc" leaves no number once cleaned, so the caller's 0.5 stands. That differs
// from BF15 in the table above, where a line without a step sets it to 0.
TEST_F(RangeLookupTest, StepThatCleansToNothingKeepsRxstep) {
  catalogue("Ranges.1", {userparamstest::rangelines()[0], "PL2,65,S,,,,,,,,,,,,abc"});
  ASSERT_TRUE(q->dataobj->LoadRangelist());
  EXPECT_DOUBLE_EQ(look("PL2", 0.5).rxstep, 0.5);
}

TEST_F(RangeLookupTest, BadPositionsAreLoggedNotRaised) {
  fullcatalogue();
  // The index entry of a code lists line positions separated by ";". Overwriting it after the load
  // gives one usable position, 1, followed by two that are not.
  q->dataobj->rangehashedlist.SetValue("SV15", "1;-3;99");
  const RangeResult r = look("SV15");
  EXPECT_TRUE(logged("Range data look up error"));
  EXPECT_TRUE(logged("Findlensdecentration "));
  EXPECT_EQ(r.fitth, 100);  // what the first line gave stays
  // Here the entry has no usable position at all. The call must still return, and the log must
  // show the value that failed.
  q->dataobj->rangehashedlist.SetValue("PR16", "77");
  (void)look("PR16");
  EXPECT_TRUE(logged("C    77"));
}

}  // namespace
