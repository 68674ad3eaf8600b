// Macro files per supplier, free-form lenses, questions, notes, mapping, alternative messages
// and the lenses that need an authorisation.
#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "base/qzrfiles.h"
#include "db/jartables.h"
#include "order/inputdefn.h"
#include "platform/scopedprovider.h"
#include "tests/catalogue/catalogueobjtest.h"

namespace {

using namespace cataloguetest;

// Each test starts with one general macro file and files for two suppliers, and the pause between
// read attempts is replaced by a recorder, so a test can check how often the code waited without
// waiting itself.
class Macros : public CatalogueObject {
 protected:
  void SetUp() override {
    CatalogueObject::SetUp();
    d.Userfilesfolder = t.user;
    sleeper_.emplace(jarsleeperslot(), [this](int ms) { sleeps.push_back(ms); });
    tcatalogfolders::write(t.shared + "Macros.1", {"[Lenses]", "FF1=1", "ff2=1"});
    tcatalogfolders::write(t.shared + "AcmeMacros.ini", {"[Lenses]", "AC1=1"});
    tcatalogfolders::write(t.shared + "BetaMacros.5", {"[Lenses]", "B5=1"});
    // Beta has a file in both folders. The one in the user folder has to win although its number,
    // 2, is lower than the shared folder's 5.
    tcatalogfolders::write(t.user + "BetaMacros.2", {"[Lenses]", "B2=1"});
  }
  void TearDown() override {
    sleeper_.reset();
    // The openers set in TwoTries and Questions hold references to locals of the test body, which
    // are gone by now, so the opener must not stay installed.
    setfileopener(nullptr);
  }
  // Declared before sleeper_ and so destroyed after it: the installed function writes here for as
  // long as it is in place.
  std::vector<int> sleeps;
  // The waits, recorded; those before come back when the test ends.
  std::optional<platform::scopedprovider<jarsleepfunction>> sleeper_;
};

TEST_F(Macros, FileOfEachSupplier) {
  struct Case {
    const char* supplier;
    std::string file;
    const char* freeform;
  };
  // Gamma has no file of its own and falls back to the general one. The lens codes differ from the
  // files in case, and " ff1 " in outer blanks as well, yet have to be found.
  for (const Case& c : {Case{"Acme", t.shared + "AcmeMacros.ini", "ac1"},
                        Case{"Beta", t.user + "BetaMacros.2", "B2"},
                        Case{"Gamma", t.shared + "Macros.1", "FF2"},
                        Case{"General", t.shared + "Macros.1", " ff1 "}}) {
    StringList log;
    EXPECT_TRUE(d.LoadMacroforsupplier(c.supplier, &log)) << c.supplier;
    EXPECT_EQ(d.CurrentMacrofilename, c.file);
    // Gamma keeps its name although it uses the general file; General is stored as an empty name.
    EXPECT_EQ(d.MacroSuppliername, std::string(c.supplier) == "General" ? "" : c.supplier);
    EXPECT_TRUE(d.isFreeForm(c.freeform)) << c.supplier;
    EXPECT_FALSE(d.isFreeForm("NOTFF"));
    EXPECT_GT(d.CurrentMacrodatafiledate, 0);
    EXPECT_EQ(log.Strings(0), std::string("Macro supplier:") + c.supplier);
    EXPECT_EQ(log.Strings(log.Count() - 1), "FFLenses=" + std::to_string(d.FFLenses->Count()));
  }
  // The same supplier again is not read again.
  StringList log;
  // The loop ended with General, and GENERIC has to count as the same supplier. The single log
  // line shows this: a real load also ends with an "FFLenses=" line.
  EXPECT_TRUE(d.LoadMacroforsupplier("GENERIC", &log));
  EXPECT_EQ(log.Count(), 1);
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(Macros, ReleaseAndMissing) {
  StringList log;
  ASSERT_TRUE(d.LoadMacro(&log));
  EXPECT_EQ(log.Text(), "Macro create:" + t.shared + "Macros.1\r\nFFLenses=2\r\n");
  log.Clear();
  ASSERT_TRUE(d.LoadMacro(&log));
  EXPECT_EQ(log.Strings(0), "Release Macro:" + t.shared + "Macros.1");

  tdataobj e;
  // The test puts no macro file here, so the load has to fail. The supplier name set beforehand is
  // cleared by the failure, and the last log line has no file name after its colon.
  e.filesfolder = t.root + "/empty/";
  e.MacroSuppliername = "Acme";
  EXPECT_FALSE(e.LoadMacro(&log));
  EXPECT_EQ(log.Strings(log.Count() - 1), "Cannot read macro:");
  EXPECT_EQ(e.MacroSuppliername, "");
  EXPECT_FALSE(e.isFreeForm("FF1"));
  EXPECT_FALSE(e.LoadMacro(nullptr));
}

TEST_F(Macros, TwoTries) {
  // With one failure the second attempt succeeds; with two the load gives up. Both runs make two
  // attempts with a single wait of 200 between them, so there is no wait after the last attempt.
  for (int failures : {1, 2}) {
    int left = failures;
    const std::string file = t.shared + "Macros.1";
    // An opener reports failure as a negative errno value. Paths other than the macro file go to
    // the real open, so the search for the file still works.
    setfileopener([&](const std::string& path, int flags, mode_t mode) {
      if (path == file && left > 0) {
        --left;
        return -EACCES;
      }
      return ::open(path.c_str(), flags, mode);
    });
    sleeps.clear();
    tdataobj e;
    e.filesfolder = t.shared;
    StringList log;
    EXPECT_EQ(e.LoadMacro(&log), failures == 1);
    EXPECT_EQ(sleeps, std::vector<int>{200});
    int attempts = 0, errors = 0;
    for (const std::string& l : log) {
      // rfind with position 0 matches at the start of the line only, and the true or false result
      // is added as 1 or 0.
      attempts += l.rfind("Macro create:", 0) == 0;
      errors += l.rfind("Load Macro:", 0) == 0;
    }
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(errors, failures);
  }
}

TEST_F(Macros, LoadDataLoadsTheMacros) {
  d.LoadData();
  ASSERT_NE(d.FFLenses, nullptr);
  EXPECT_TRUE(d.isFreeForm("FF1"));
}

TEST_F(Macros, Questions) {
  // Gaps in the numbering do not end the scan, and section and key names match in any case.
  // Questions 3 and 7 share a description, so their fields are joined as "CRA|CRB". Question 8 has
  // an empty field and is left out; 98 is the last number taken, so 99 is ignored.
  tcatalogfolders::write(t.shared + "QMacros.1",
                         {"[Lenses]", "Q1=1", "[Question1]", "Field=THK", "Description=Thickness",
                          "[Question3]", "Field=CRA", "Description=Corridor", "[question7]",
                          "field=CRB", "description=Corridor", "[Question8]", "Field=",
                          "Description=Empty", "[Question98]", "Field=LAST",
                          "Description=Last one", "[Question99]", "Field=NO", "Description=No"});
  StringList log, questions;
  EXPECT_TRUE(d.loadquestionsforsupplier("Q", &log, nullptr));
  EXPECT_TRUE(d.loadquestionsforsupplier("Q", &log, &questions));
  EXPECT_EQ(questions.Text(), "Thickness=THK\r\nCorridor=CRA|CRB\r\nLast one=LAST\r\n");
  EXPECT_TRUE(d.isFreeForm("q1"));
  EXPECT_EQ(d.MacroSuppliername, "Q");

  questions.Clear();
  setfileopener([&](const std::string& path, int flags, mode_t mode) {
    return path == t.shared + "QMacros.1" ? -EACCES : ::open(path.c_str(), flags, mode);
  });
  EXPECT_FALSE(d.loadquestionsforsupplier("Q", &log, &questions));
  EXPECT_TRUE(questions.Empty());
  // The count equals the question numbers 1 to 98. The list of waits is not emptied first, so the
  // total also covers the two readable calls above.
  EXPECT_EQ(sleeps.size(), 98u);
}

TEST_F(CatalogueObject, NotesMappingAndMessages) {
  EXPECT_FALSE(d.LoadNotes());
  EXPECT_EQ(d.FindNotes("OPC1"), "");
  tcatalogfolders::write(t.shared + "notes.data", {"OPC1=Handle with care", "OPC2=Thin"});
  EXPECT_TRUE(d.LoadNotes());
  EXPECT_EQ(d.CurrentNoteFilename, t.shared + "notes.data");
  EXPECT_EQ(d.FindNotes("OPC1"), "Handle with care");
  EXPECT_EQ(d.FindNotes("OPC9"), "");

  tcatalogfolders::write(t.root + "/map.txt", {"A1=B1"});
  d.LoadMapping(t.root + "/map.txt");
  EXPECT_TRUE(d.Mappingloaded);
  EXPECT_EQ(d.Mappingnv->getvalue("A1"), "B1");
  // A missing file leaves an empty mapping; the A1 entry from the earlier load must not survive.
  d.LoadMapping(t.root + "/missing.txt");
  EXPECT_EQ(d.Mappingnv->count(), 0);

  tcatalogfolders::write(t.shared + "alt.txt", {"first", "second"});
  tcatalogfolders::write(t.shared + "alt2.txt", {"other"});
  d.LoadAltmessages("alt.txt");
  d.LoadAltmessages("alt2.txt");  // once
  EXPECT_EQ(d.Altmessagelist->Text(), "first\r\nsecond\r\n");
}

class Authorisation : public CatalogueObject {
 protected:
  void SetUp() override {
    CatalogueObject::SetUp();
    d.Userfilesfolder = t.user;
    // This file has the higher number but lies in the user folder, so U1 must not turn up in the
    // loaded codes.
    tcatalogfolders::write(t.user + "Authorisation_codes.9", {"U1"});
    tcatalogfolders::write(t.shared + "Authorisation_codes.txt", {"AB1", " Zeiss", "", "PX"});
  }
};

TEST_F(Authorisation, FilesInTheSharedFolderOnly) {
  d.LoadLensesNeedingAuthorisation();
  // Every line is followed by "|", so the empty line shows as "||", and the blank before Zeiss is
  // kept.
  EXPECT_EQ(d.LensesneedingAuthorisation, "AB1| Zeiss||PX|");
  tcatalogfolders::write(t.shared + "Authorisation_codes.2", {"N2"});
  d.LoadLensesNeedingAuthorisation();
  EXPECT_EQ(d.LensesneedingAuthorisation, "N2|");
  std::remove((t.shared + "Authorisation_codes.2").c_str());
  std::remove((t.shared + "Authorisation_codes.txt").c_str());
  // With no file left the codes are emptied, not kept from the load before.
  d.LoadLensesNeedingAuthorisation();
  EXPECT_EQ(d.LensesneedingAuthorisation, "");
}

TEST_F(Authorisation, CodesAndManufacturers) {
  d.LoadLensesNeedingAuthorisation();
  struct Case {
    const char* code;
    const char* manuf;
    bool needed;
  };
  // Codes match whole and in any case, so neither XAB1 nor AB matches AB1. The entry with a
  // leading blank matches the manufacturer, again as a whole name. An empty code must not match
  // the empty line in the file.
  for (const Case& c : {Case{"AB1", "", true}, Case{"ab1", "Acme", true}, Case{"XAB1", "", false},
                        Case{"AB", "", false}, Case{"Q", "ZEISS", true}, Case{"Q", "Zeiss2", false},
                        Case{"U1", "", false}, Case{"", "", false}, Case{"px", "", true}})
    EXPECT_EQ(d.LensNeedAuthorisation(c.code, c.manuf), c.needed) << c.code << "/" << c.manuf;
}

TEST_F(Authorisation, EitherEye) {
  d.LoadLensesNeedingAuthorisation();
  struct Case {
    const char *rsph, *rcyl, *rcode, *lsph, *lcyl, *lcode, *authorisation;
    bool needed;
  };
  // An eye counts when it has a sphere or a cylinder, and its own lens code is then checked. In
  // the third case AB1 is on the left, which has no power, so the answer is false. The last case
  // has AB1 and power on both sides, but a filled authorisation settles it.
  for (const Case& c : {
           Case{"-1.00", "", "AB1", "", "", "AB1", "", true},
           Case{"", "", "AB1", "-1.00", "", "AB1", "", true},  // plano right, same code
           Case{"", "-0.50", "OK", "", "", "AB1", "", false},   // left without power
           Case{"1.00", "", "OK", "", "-0.50", "AB1", "", true},
           Case{"1.00", "", "OK", "1.00", "", "OK", "", false},
           Case{"", "", "AB1", "", "", "AB1", "", false},
           Case{"-1.00", "", "AB1", "-1.00", "", "AB1", "Dr Who 123", false},
       }) {
    tInputdefn inp;
    inp.rsph = c.rsph;
    inp.rcyl = c.rcyl;
    inp.rlenscode = c.rcode;
    inp.lsph = c.lsph;
    inp.lcyl = c.lcyl;
    inp.llenscode = c.lcode;
    inp.Authorisation = c.authorisation;
    EXPECT_EQ(d.AuthorisationNeeded(inp), c.needed)
        << c.rsph << "/" << c.rcyl << "/" << c.rcode << " " << c.lsph << "/" << c.lcyl << "/"
        << c.lcode << " " << c.authorisation;
  }
}

}  // namespace
