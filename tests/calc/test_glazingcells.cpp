/*
 * Checks how a glazingcellarray reads Glazingcells.ini, answers from it and writes it back. The
 * fixture points the global zyfilesfolder at a temporary folder, so a table built in a test finds
 * the ini file the test wrote there, or none. A table may write on an explicit savecelldata or on
 * its own destruction, so the tests put tables in inner blocks and read the file after the block
 * has ended. setchanged is what tells the destruction that memory holds an edit worth writing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "base/sessionhook.h"
#include "base/zycommon.h"
#include "calc/glazingcells.h"
#include "platform/inifile.h"
#include "tests/support/tempdir.h"

namespace {

class GlazingCells : public ::testing::Test {
 protected:
  void SetUp() override {
    // zyfilesfolder is shared by the whole process, so the old value is kept here and put back in
    // TearDown; otherwise later tests would look in a folder that is gone.
    saved_ = zyfilesfolder;
    zyfilesfolder = dir.path();
  }
  void TearDown() override { zyfilesfolder = saved_; }
  std::string file() const { return dir / "Glazingcells.ini"; }
  std::string content() const {
    // Binary mode keeps the \r\n pairs as they are on disk, which the comparisons spell out. A
    // missing file gives the same empty string as an empty one.
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // gtest builds a new fixture for each test, so every test starts with its own folder.
  testsupport::TempDir dir;
  std::string saved_;
};

std::vector<std::string> lines(const StringList& l) { return l.Lines(); }

TEST_F(GlazingCells, DefaultsOfASingleSection) {
  dir.write("Glazingcells.ini", "[Cell3]\r\nCode=B\r\n");
  glazingcellarray g;
  EXPECT_TRUE(g.loaded());
  EXPECT_EQ(lines(*g.cellcodeslist), (std::vector<std::string>{"B"}));
  EXPECT_EQ(lines(*g.cellnameslist), (std::vector<std::string>{""}));
  // The priority is listed as two digits, so a missing one reads 00.
  EXPECT_EQ(lines(*g.cellprioritylist), (std::vector<std::string>{"00"}));
  const glazingcelldefn& c = *g.celldata[3];
  EXPECT_EQ(c.maxpower, 3000);
  EXPECT_EQ(c.minpower, -3000);
  EXPECT_EQ(c.maxcyl, 2000);
  EXPECT_EQ(c.maxprism, 2000);
  EXPECT_TRUE(c.glass && c.polycarb && c.trivex && c.exec && c.manualglaze);
  // Cells without a section still have a record, with an empty code, but add nothing to the three
  // lists, which hold one entry here.
  EXPECT_TRUE(g.celldata[0]->code.empty());
}

// Section names are matched without regard to case, as [cell0include] shows. In the include and
// exclude sections the keys are the codes, and their values stay empty.
TEST_F(GlazingCells, ValuesIncludesAndExcludes) {
  dir.write("Glazingcells.ini",
            "[Cell0]\r\nCode=ST1\r\nDescription=Station one\r\nPriority=5\r\nMaxpower=800\r\n"
            "Minpower=-600\r\nMaxcyl=400\r\nMaxprism=300\r\nGlass=0\r\nPolycarb=2\r\nTrivex=0\r\n"
            "Exec=0\r\nManual=0\r\n"
            "[cell0include]\r\nPX1=\r\nPX2=\r\n[Cell0Exclude]\r\nGL9=\r\n"
            "[Cell12]\r\nCode=MAN\r\nDescription=Hand glazing\r\nPriority=123\r\n");
  glazingcellarray g;
  const glazingcelldefn& c = *g.celldata[0];
  EXPECT_EQ(c.descrip, "Station one");
  EXPECT_EQ(c.priority, 5);
  EXPECT_EQ(c.maxpower, 800);
  EXPECT_EQ(c.minpower, -600);
  EXPECT_EQ(c.maxcyl, 400);
  EXPECT_EQ(c.maxprism, 300);
  EXPECT_FALSE(c.glass);
  EXPECT_TRUE(c.polycarb);  // any whole number but 0
  EXPECT_FALSE(c.trivex || c.exec || c.manualglaze);
  EXPECT_EQ(lines(*c.includecodes), (std::vector<std::string>{"PX1", "PX2"}));
  EXPECT_EQ(lines(*c.excludecodes), (std::vector<std::string>{"GL9"}));
  EXPECT_EQ(lines(*g.cellcodeslist), (std::vector<std::string>{"ST1", "MAN"}));
  EXPECT_EQ(lines(*g.cellnameslist), (std::vector<std::string>{"Station one", "Hand glazing"}));
  // The list keeps the last two digits: 5 becomes 05 and 123 becomes 23. The record itself holds
  // the number 5.
  EXPECT_EQ(lines(*g.cellprioritylist), (std::vector<std::string>{"05", "23"}));
}

// Case does not matter, and text after the code may follow: "b 12" finds the cell coded B. A
// leading blank is not skipped, so " B" finds nothing, and an unknown or empty code gives an empty
// name.
TEST_F(GlazingCells, FindNameOfCell) {
  dir.write("Glazingcells.ini", "[Cell1]\r\nCode=A\r\nDescription=First\r\n"
                                "[Cell3]\r\nCode=B\r\nDescription=Second\r\n");
  glazingcellarray g;
  const struct {
    const char* code;
    const char* name;
  } cases[] = {{"b 12", "Second"}, {"B", "Second"}, {"a", "First"}, {"", ""}, {"C", ""}, {" B", ""}};
  for (const auto& k : cases) EXPECT_EQ(g.findnameofcell(k.code), k.name) << k.code;
}

TEST_F(GlazingCells, SaveAndLoadRoundTrip) {
  {
    glazingcellarray g;
    EXPECT_FALSE(g.loaded());
    glazingcelldefn& c = *g.celldata[7];
    c.code = "Q7";
    c.descrip = "Quick";
    c.priority = 9;
    c.maxcyl = 600;
    c.exec = false;
    // The lists belong to records the array has already made, so a test adds to them without
    // creating them.
    c.includecodes->Add("IN1");
    c.excludecodes->Add("EX1");
    c.excludecodes->Add("EX2");
    ASSERT_TRUE(g.savecelldata());
  }
  // The first table is destroyed by now, so this is the file as the explicit save and the
  // destruction together left it.
  const std::string saved = content();
  EXPECT_NE(saved.find("[Cell0]\r\nCode=\r\nDescription=\r\nPriority=0\r\nMaxpower=3000\r\nMinpower=-3000\r\n"
                       "Maxcyl=2000\r\nMaxprism=2000\r\nGlass=1\r\nPolycarb=1\r\nTrivex=1\r\nExec=1\r\nManual=1\r\n"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("[Cell7Exclude]\r\nEX1=\r\nEX2=\r\n"), std::string::npos) << saved;
  glazingcellarray g;
  const glazingcelldefn& c = *g.celldata[7];
  EXPECT_EQ(c.code, "Q7");
  EXPECT_EQ(c.descrip, "Quick");
  EXPECT_EQ(c.maxcyl, 600);
  EXPECT_FALSE(c.exec);
  EXPECT_EQ(lines(*c.includecodes), (std::vector<std::string>{"IN1"}));
  EXPECT_EQ(lines(*c.excludecodes), (std::vector<std::string>{"EX1", "EX2"}));
  EXPECT_EQ(lines(*g.cellprioritylist), (std::vector<std::string>{"09"}));
}

TEST_F(GlazingCells, SavingReplacesTheCodeSections) {
  dir.write("Glazingcells.ini", "[Cell2]\r\nCode=Z\r\n[Cell2Include]\r\nOLD1=\r\nOLD2=\r\n");
  glazingcellarray g;
  // Both old codes are dropped in memory. The reload must then show NEW alone, which fails if the
  // save merely adds keys to the section and leaves OLD1 and OLD2 in it.
  g.celldata[2]->includecodes->Clear();
  g.celldata[2]->includecodes->Add("NEW");
  g.setchanged();
  ASSERT_TRUE(g.savecelldata());
  glazingcellarray again;
  EXPECT_EQ(lines(*again.celldata[2]->includecodes), (std::vector<std::string>{"NEW"}));
}

TEST_F(GlazingCells, DestructionWritesOnlyWhatItMay) {
  // A missing file is not created with defaults by a table that only read it.
  { glazingcellarray g; }
  EXPECT_FALSE(std::filesystem::exists(file()));

  // An edit in memory reaches the file.
  {
    glazingcellarray g;
    g.celldata[1]->code = "E";
    g.setchanged();
  }
  EXPECT_NE(content().find("[Cell1]\r\nCode=E\r\n"), std::string::npos);

  // A file read successfully is written back, with every cell complete.
  dir.write("Glazingcells.ini", "[Cell4]\r\nCode=F\r\n");
  { glazingcellarray g; }
  EXPECT_NE(content().find("[Cell12]\r\n"), std::string::npos);

  // Another program's change after the load is not overwritten by an unchanged table.
  {
    glazingcellarray g;
    dir.write("Glazingcells.ini", "[Cell5]\r\nCode=OTHER\r\n");
    // A time five seconds ahead makes the file's date differ from the one at loading, even when
    // both writes fall within one tick of the file system's clock.
    std::filesystem::last_write_time(file(), std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  }
  EXPECT_EQ(content(), "[Cell5]\r\nCode=OTHER\r\n");
}

TEST_F(GlazingCells, AFailedSaveIsReturnedAndTheDestructionLogsIt) {
  std::vector<std::string> logged;
  setsessionloghook([&](const std::string& line) { logged.push_back(line); });
  // Each case spoils the save in another place: a folder under the file's name stops the file
  // itself, while the code P=Q cannot be written as a key because the equals sign ends a key in an
  // ini file.
  const struct {
    const char* name;
    std::function<void(glazingcellarray&)> spoil;
    const char* reason;  // in the explicit save's reason and the session log line
  } cases[] = {
      {"file name taken by a folder",
       [&](glazingcellarray&) { std::filesystem::create_directories(file()); }, "Glazingcells.ini"},
      {"code that cannot be a key",
       [](glazingcellarray& g) { g.celldata[3]->includecodes->Add("P=Q"); }, "P=Q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all also takes away the folder the first case made, so the next case starts without a
    // file.
    std::filesystem::remove_all(file());
    logged.clear();
    {
      glazingcellarray g;
      g.celldata[1]->code = "E";
      c.spoil(g);
      EXPECT_FALSE(g.savecelldata());
      EXPECT_NE(g.lasterror().find(c.reason), std::string::npos) << g.lasterror();
      EXPECT_TRUE(logged.empty());  // the owner who asked has the result
      // Marks the table as changed again, so that leaving the block makes the destruction try the
      // save, which is still spoiled.
      g.setchanged();
    }
    ASSERT_EQ(logged.size(), 1u);
    // rfind with position 0 tests for a prefix: the line must begin with this text, and the reason
    // follows it.
    EXPECT_EQ(logged[0].rfind("Glazing cells not saved to " + file() + ": ", 0), 0u) << logged[0];
    EXPECT_NE(logged[0].find(c.reason), std::string::npos) << logged[0];
  }
  setsessionloghook(nullptr);
}

TEST_F(GlazingCells, FreeThroughTheHook) {
  glazingcellarray* g = new glazingcellarray();
  g->celldata[0]->code = "H";
  g->setchanged();
  // The function takes over the pointer and destroys the table, which writes the edit; the test
  // must not delete it as well.
  freeglazingcells(g);
  EXPECT_NE(content().find("Code=H"), std::string::npos);
}

}  // namespace
