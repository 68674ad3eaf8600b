// The returns object through the data application object on the real server: code lists from
// the fixed tables and from settings, look-ups both ways, next line numbers, the lines of a
// job's rejections, and departments saved while the department machine lists stay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/zyReturndata.h"
#include "tests/tables/apptablestest.h"

namespace {

using Lines = std::vector<std::string>;

// Runs the returns object on the test database. A test stores its settings first, then calls
// open(), which opens the returns table and gives access to the object owned by the application
// object, and then adds rows with add().
class ReturnObj : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    openapp();
    zyfilesfolder = layer->temp.mkdir("files");
  }
  // The assertion ends only this helper, not the calling test; the failure is still recorded with
  // the id.
  void set(const std::string& id, const std::string& value) {
    ASSERT_TRUE(getsettingsobj()->setid(id, value)) << id;
  }
  // The reference is valid only until CloseReturntable(), which empties the pointer it was taken
  // from.
  tReturnObj& open() {
    EXPECT_TRUE(app->CheckReturnOpen("ann"));
    EXPECT_NE(app->Returndataobj.get(), nullptr);
    return *app->Returndataobj;
  }
  // A line number of 0 asks for the job's next free one; any other number is kept.
  bool add(tReturnObj& r, int job, int line, const char* rejected, char eye,
           const char* dept = "0041", const char* reason = "0092") {
    returndefn d;
    d.jobnum = job;
    d.lineno = line;
    d.Rejected = rejected;
    d.Eye = static_cast<char16_t>(eye);
    d.Departmentcode = dept;
    d.Reasoncode = reason;
    return r.Addreturn(d);
  }
};

TEST_F(ReturnObj, FixedListsAndLookups) {
  tReturnObj& r = open();
  EXPECT_TRUE(r.ReturnOpened && app->returnopened);
  EXPECT_EQ(r.OperatorID, "ann");
  EXPECT_TRUE(r.Usefixedreasons);
  ASSERT_EQ(r.departmentcodelist.Count(), 20);
  EXPECT_EQ(r.departmentcodelist[0], "0001");
  EXPECT_EQ(r.departmentnamelist[0], "Order Entry");
  EXPECT_EQ(r.reasoncodelist.Count(), 167);
  EXPECT_EQ(r.nontolcodelist.Count(), 14);  // the built-in suppliers
  EXPECT_EQ(r.nontolnamelist[1], "ESSILOR");
  std::string s;
  r.getreasonname("0092", s);
  EXPECT_EQ(s, "Surf-Scratch");
  r.getreasoncode("Surf-Scratch", s);
  EXPECT_EQ(s, "0092");
  // An unknown name gives an empty code, while an unknown machine code, as below, is returned as
  // its own name.
  r.getreasoncode("Nothing", s);
  EXPECT_EQ(s, "");
  r.getmachinename("M9", s);
  EXPECT_EQ(s, "M9");
  r.getordertypename(21, s);
  EXPECT_EQ(s, "Supply lenses and frame");
  // Opening with the fixed lists also writes this report. The 22 characters cover the first line
  // of 19, its CRLF and the first digit of the next line.
  EXPECT_EQ(testsupport::TempDir::read(zyfilesfolder + "reports/reasoncodesloaded.txt")
                .substr(0, 22),
            "0001=Entry-Wrong Rx\r\n0");
}

TEST_F(ReturnObj, ListsFromSettingsAndSaving) {
  set("Usefixedreasons", "0");
  set("_DEPT10", "Stores");
  set("_DEPTMACH10", "M1:M2");
  set("_REASR1", "Broken");
  set("_MACHINEM1", "Edger one");
  set("_NTOLAB", "Alpha Lenses");
  // Opened only after the settings are stored, because the lists are filled from them at opening.
  tReturnObj& r = open();
  // The code is what follows the prefix. _DEPTMACH10 begins with _DEPT as well, but must not
  // appear as a department MACH10.
  EXPECT_EQ(r.departmentcodelist.Lines(), (Lines{"10"}));
  EXPECT_EQ(r.departmentnamelist.Lines(), (Lines{"Stores"}));
  EXPECT_EQ(r.reasonnamelist.Lines(), (Lines{"Broken"}));
  EXPECT_EQ(r.nontolcodelist.Lines(), (Lines{"AB"}));
  std::string s;
  r.getmachinecode("Edger one", s);
  EXPECT_EQ(s, "M1");
  r.getmachinesfordepartment("10", s);
  EXPECT_EQ(s, "M1:M2");

  // Codes and names are parallel lists matched by position, so an entry has to be added to both.
  r.departmentcodelist.Add("20");
  r.departmentnamelist.Add("Despatch");
  ASSERT_TRUE(r.savedepartments());
  // The pattern also matches the machine lists, which shows that saving the departments kept
  // _DEPTMACH10. The underscore is escaped because LIKE would take it for any character.
  EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(IDField, \"=\", Setting) ORDER BY IDField) FROM "
                "settings WHERE IDField LIKE \"\\_DEPT%\""),
            "_DEPT10=Stores,_DEPT20=Despatch,_DEPTMACH10=M1:M2");
  ASSERT_TRUE(r.savemachinesfordepartment("20", "M3"));
  // Loading again after a second machine list was saved must still give just the two departments.
  r.loaddepartments();
  EXPECT_EQ(r.departmentcodelist.Lines(), (Lines{"10", "20"}));
}

TEST_F(ReturnObj, LinesOfAJob) {
  tReturnObj& r = open();
  EXPECT_EQ(r.findnextlineno(12345), 1);
  ASSERT_TRUE(add(r, 12345, 0, "250101090000", 'R'));
  ASSERT_TRUE(add(r, 12345, 0, "250101090000", 'L'));
  ASSERT_TRUE(add(r, 12345, 0, "250102100000", 'R', "0051", "0111"));
  // Job 1234 is the beginning of 12345, so its row would disturb the numbering and the list below
  // if keys were matched by a bare prefix.
  ASSERT_TRUE(add(r, 1234, 7, "250102100000", 'R'));
  // Flushed first, so that the direct query below finds the rows in the table.
  ASSERT_TRUE(app->Returnobj->forceflush());
  EXPECT_EQ(one("SELECT GROUP_CONCAT(Key1 ORDER BY Key1) FROM returns"),
            "1234-0007,12345-0001,12345-0002,12345-0003");
  EXPECT_EQ(r.findnextlineno(12345), 4);
  EXPECT_EQ(r.findnextlineno(1234), 8);
  StringList lines;
  // The result counts rows, not lines: three rows give two lines, because the first two share
  // date, department and reason and are joined with their eyes as RL.
  EXPECT_EQ(r.getreturnsforajob(12345, &lines), 3);
  EXPECT_EQ(lines.Lines(), (Lines{"01/01/25,Surfacing,Surf-Scratch,RL",  // month first in the C locale
                                  "01/02/25,Coating,Coat-Cracked,R"}));
  // Without a list to fill the result is 0, even though the job has three rows.
  EXPECT_EQ(r.getreturnsforajob(12345, nullptr), 0);
  // Frees the object behind r, so r must not be used after this call.
  app->CloseReturntable();
  EXPECT_FALSE(app->returnopened);
  EXPECT_EQ(app->Returndataobj.get(), nullptr);
  EXPECT_EQ(app->Returnobj, nullptr);
}

}  // namespace
