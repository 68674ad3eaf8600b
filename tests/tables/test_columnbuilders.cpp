// The CREATE TABLE column builders and the frame of the statement.
#include <gtest/gtest.h>

#include "tables/tableprotocol.h"

namespace {

// Pins the exact text of each column definition. The trailing comma belongs to the column itself,
// so definitions can be chained with no separator logic, and the frame's clauses can follow the
// last column directly.
TEST(ColumnBuilders, ExactTexts) {
  struct Case {
    std::function<void(std::string&)> build;
    std::string text;
  };
  // The last two rows are edge cases: a width of 100 goes into the INT text as given, and a
  // backtick inside a name is doubled, so odd`name is written as `odd``name` and does not end the
  // quoted identifier early.
  const std::vector<Case> cases = {
      {[](std::string& s) { addvarcharnullcolumn(s, "DelAcount", 10); },
       "`DelAcount` VARCHAR(10) NULL DEFAULT NULL,"},
      {[](std::string& s) { addvarcharcolumn(s, "Name", 60); }, "`Name` VARCHAR(60),"},
      {[](std::string& s) { addvarcharnotnullcolumn(s, "OrderId", 40); },
       "`OrderId` VARCHAR(40) NOT NULL,"},
      {[](std::string& s) { addcharnullcolumn(s, "Status", 1); },
       "`Status` CHAR(1) NULL DEFAULT NULL,"},
      {[](std::string& s) { addcharnotnullcolumn(s, "Code", 4); },
       "`Code` CHAR(4) NOT NULL DEFAULT '',"},
      {[](std::string& s) { addintcolumn(s, "Qty", 6); }, "`Qty` INT(6) DEFAULT 0,"},
      {[](std::string& s) { addbigintcolumn(s, "Stamp", 20); }, "`Stamp` BIGINT(20) DEFAULT 0,"},
      {[](std::string& s) { addboolcolumn(s, "Active"); }, "`Active` CHAR(1) DEFAULT '0',"},
      {[](std::string& s) { addfloatcolumn(s, "Cost"); }, "`Cost` FLOAT DEFAULT 0,"},
      {[](std::string& s) { addlongtextcolumn(s, "Notes"); }, "`Notes` LONGTEXT NULL,"},
      {[](std::string& s) { addintcolumn(s, "Big", 100); }, "`Big` INT(100) DEFAULT 0,"},
      {[](std::string& s) { addvarcharcolumn(s, "odd`name", 5); }, "`odd``name` VARCHAR(5),"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The seed shows that a builder appends. One that assigned to the string would lose the
    // leading x and fail the comparison.
    std::string s = "x";
    c.build(s);
    EXPECT_EQ(s, "x" + c.text);
  }
}

TEST(ColumnBuilders, AWholeStatement) {
  std::string s = createtablehead("patients");
  addvarcharnotnullcolumn(s, "OrderId", 40);
  addvarcharnullcolumn(s, "PatientID", 10);
  // The two clauses are joined with a plain +, so the comma between them comes from the clause
  // builders. The primary key goes last because no comma may stand before the closing bracket.
  closecreatetable(s, indexclause("PatientID", "PatientID") + primarykeyclause("OrderId"));
  EXPECT_EQ(s,
            "CREATE TABLE `patients` (`OrderId` VARCHAR(40) NOT NULL,`PatientID` VARCHAR(10) NULL "
            "DEFAULT NULL,INDEX `PatientID` (`PatientID`),PRIMARY KEY (`OrderId`))");
}

// A family with createdbyclass false is known by name but its table is not created by its class. A
// name without a family, such as orders, gives a null pointer.
TEST(TableFamily, TablesTheProgramOnlyUpgrades) {
  for (const char* name : {"settings", "TRAY", "prices", "customer"}) {
    // A fatal assertion, because the next line dereferences the result.
    ASSERT_NE(findtablefamily(name), nullptr) << name;
    EXPECT_FALSE(findtablefamily(name)->createdbyclass) << name;
  }
  ASSERT_NE(findtablefamily("messages"), nullptr);
  EXPECT_STREQ(findtablefamily("messages")->classname, "tzymessage");
  EXPECT_TRUE(findtablefamily("purchase_invoice_lines")->createdbyclass);
  EXPECT_EQ(findtablefamily("orders"), nullptr);
}

}  // namespace
