// Reason and department texts, and the permitted ones in "Permittedreasons.txt" of a temporary
// data folder.
#include <gtest/gtest.h>

#include <string>

#include "base/qzrfolders.h"
#include "services/Vzqi_reasoncodes.h"
#include "tests/support/tempdir.h"

namespace {

// Checks the texts for reason and department numbers, and the flags that say which numbers from 1
// to 255 are permitted. A treasonconfig loads its flags at the first question, from a file with
// one line for reasons and one for departments, a character per number. If the file is missing, it
// is made from defaults. The fixture moves the global data folder to a temporary one, so it has to
// be set before the first question is asked.
TEST(ReasonCodes, Texts) {
  // The two tables are independent: 2 has only a reason text, 21 only a department text and 13
  // neither. A number without a text comes back as its own digits, also outside 1 to 255.
  const struct {
    int num;
    const char* reason;
    const char* department;
  } cases[] = {
      {1, "Entry-Wrong Rx", "Order Entry"}, {2, "Entry-Wrong Customer", "2"},
      {13, "13", "13"},                     {21, "21", "Tracing"},
      {76, "Order-Duplicate", "Laying Off"}, {92, "Surf-Scratch", "92"},
      {117, "Fault AR Coat Warranty", "117"}, {200, "Layoff-90 off", "Unassigned"},
      {221, "Comm-Lens Missing", "Machine"}, {240, "Non-Tol", "240"},
      {252, "252", "252"},                   {255, "Declined", "255"},
      {0, "0", "0"},                         {256, "256", "256"},
      {-3, "-3", "-3"},
  };
  for (const auto& c : cases) {
    std::string text;
    reasonname(c.num, text);
    EXPECT_EQ(text, c.reason) << c.num;
    departmentname(c.num, text);
    EXPECT_EQ(text, c.department) << c.num;
  }
  int reasons = 0, departments = 0;
  for (int i = 1; i <= 255; ++i) {
    std::string text;
    reasonname(i, text);
    // Adds 1 when the text is not just the number itself, which counts the entries without relying
    // on reasoncount().
    reasons += text != std::to_string(i);
    departmentname(i, text);
    departments += text != std::to_string(i);
  }
  EXPECT_EQ(reasons, 167);
  EXPECT_EQ(departments, 20);
  EXPECT_EQ(reasoncount(), 167);
  EXPECT_EQ(departmentcount(), 20);
}

class PermittedReasons : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = datafoldercache;
    datafoldercache = temp.mkdir("files");
  }
  // The folder is global, so later tests in the program need the old value back.
  void TearDown() override { datafoldercache = saved_; }
  std::string file() const { return temp.path() + "files/Permittedreasons.txt"; }

  testsupport::TempDir temp;

 private:
  std::string saved_;
};

TEST_F(PermittedReasons, DefaultsMadeWhenTheFileIsMissing) {
  treasonconfig config;
  // Constructing the object reads nothing; the question on the next line triggers the load.
  EXPECT_FALSE(config.permittedloaded);
  EXPECT_TRUE(config.isdepartmentpermitted(1));
  EXPECT_TRUE(config.permittedloaded);
  for (int d : {21, 76, 2, 255}) EXPECT_FALSE(config.isdepartmentpermitted(d)) << d;
  for (int d : {1, 4, 11, 31, 41, 51, 61, 71, 81, 91, 101, 111, 112, 113, 200, 201, 211, 221})
    EXPECT_TRUE(config.isdepartmentpermitted(d)) << d;
  for (int r : {1, 13, 255}) EXPECT_TRUE(config.isreasonpermitted(r)) << r;

  std::string departments(255, '0');
  // Characters count from 0 and departments from 1, so department 1 is at index 0 and department
  // 221 at index 220.
  for (int d : {1, 4, 11, 31, 41, 51, 61, 71, 81, 91, 101, 111, 112, 113, 200, 201, 211, 221})
    departments[static_cast<std::size_t>(d - 1)] = '1';
  EXPECT_EQ(testsupport::TempDir::read(file()), std::string(255, '1') + "\r\n" + departments + "\r\n");
}

TEST_F(PermittedReasons, NumbersOutOfRange) {
  treasonconfig config;
  // 0 and 256 lie just outside the range. They are refused although all reasons are permitted by
  // default.
  for (int n : {0, -1, 256, 1000}) {
    EXPECT_FALSE(config.isreasonpermitted(n)) << n;
    EXPECT_FALSE(config.isdepartmentpermitted(n)) << n;
  }
}

TEST_F(PermittedReasons, FileContents) {
  // A number without a character in the file is permitted: 1011 refuses reason 2 but allows 255.
  // An empty file therefore permits everything, unlike a missing one, which brings the shorter
  // default list of departments. Lines may end in LF alone.
  const struct {
    const char* what;
    const char* text;
    bool reason1, reason2, reason255, department1, department2;
  } cases[] = {
      {"first line 0", "0\r\n", false, true, true, true, true},
      {"empty file", "", true, true, true, true, true},
      {"short lines", "1011\r\n01\r\n", true, false, true, false, true},
      {"LF only", "01\n10\n", false, true, true, true, false},
  };
  for (const auto& c : cases) {
    temp.write("files/Permittedreasons.txt", c.text);
    // A new object for each row, since one that has already loaded its flags would not show the
    // new file.
    treasonconfig config;
    EXPECT_EQ(config.isreasonpermitted(1), c.reason1) << c.what;
    EXPECT_EQ(config.isreasonpermitted(2), c.reason2) << c.what;
    EXPECT_EQ(config.isreasonpermitted(255), c.reason255) << c.what;
    EXPECT_EQ(config.isdepartmentpermitted(1), c.department1) << c.what;
    EXPECT_EQ(config.isdepartmentpermitted(2), c.department2) << c.what;
    EXPECT_EQ(testsupport::TempDir::read(file()), c.text) << c.what;  // left as it was
  }
}

TEST_F(PermittedReasons, SavedAfterChangedFlags) {
  // Starts from an empty file, which permits everything, so the two flags cleared below are the
  // only zeros expected in the saved lines.
  temp.write("files/Permittedreasons.txt", "");
  treasonconfig config;
  // Also loads the flags, which has to happen before they are changed by hand.
  EXPECT_TRUE(config.isreasonpermitted(5));
  // The arrays are indexed by the number itself, so element 5 is the character at index 4 of the
  // saved line.
  config.permittedreasons[5] = false;
  config.permitteddepartments[2] = false;
  ASSERT_TRUE(config.savereasonspermitted());
  std::string reasons(255, '1'), departments(255, '1');
  reasons[4] = '0';
  departments[1] = '0';
  EXPECT_EQ(testsupport::TempDir::read(file()), reasons + "\r\n" + departments + "\r\n");

  treasonconfig again;
  EXPECT_FALSE(again.isreasonpermitted(5));
  EXPECT_FALSE(again.isdepartmentpermitted(2));
  EXPECT_TRUE(again.isdepartmentpermitted(3));
}

TEST_F(PermittedReasons, AFileThatCannotBeWrittenLeavesTheDefaultsInMemory) {
  datafoldercache = temp.path() + "missing/";
  treasonconfig config;
  // Department 21 is refused, which shows that the default list is in use and not the permit-all
  // result of an empty file.
  EXPECT_FALSE(config.isdepartmentpermitted(21));
  EXPECT_TRUE(config.isdepartmentpermitted(1));
  EXPECT_FALSE(config.savereasonspermitted());
}

}  // namespace
