// The returns table on the real server, opened through the data application object: the key
// of job and line, the rejection stamp, the lines of one job, and the upgrade of the old
// 29-column layout in one opening.
#include <gtest/gtest.h>

#include "tests/tables/apptablestest.h"

namespace {

class ReturnsTest : public apptablestest::AppTablesTest {
 protected:
  tzyreturn& returns() {
    openapp();
    EXPECT_TRUE(openreturns());
    EXPECT_EQ(getreturnobj(), app->Returnobj.get());
    return *app->Returnobj;
  }
  // The table as the returns object opens it.
  bool openreturns() {
    return app->opengrouptable(app->Returnobj, &tzyreturn::createreturntable,
                               &tzyreturn::openprimary);
  }
  bool addline(tzyreturn& r, int job, int line) {
    r.cleardata();
    r.d.jobnum = job;
    r.d.lineno = line;
    r.d.Rejected = "240101090000";
    return r.adddata();
  }
};

TEST_F(ReturnsTest, KeyOfJobAndLine) {
  struct Case {
    int job, line;
    std::string key;
  };
  tzyreturn r;
  for (const Case& c : {Case{5001, 3, "5001-0003"}, Case{123456, 2, "123456-0002"},
                        Case{5001, 12345, "5001-2345"}, Case{7, 0, "7-0000"}}) {
    SCOPED_TRACE(c.key);
    r.d.jobnum = c.job;
    r.d.lineno = c.line;
    EXPECT_EQ(r.makekey(), c.key);
  }
}

TEST_F(ReturnsTest, CreatedWithThirtyEightColumnsAndWrittenByPosition) {
  tzyreturn& r = returns();
  EXPECT_EQ(columncount("returns"), 38);
  EXPECT_EQ(r.numberoffields(), 38);
  r.cleardata();
  r.d.jobnum = 5001;
  r.d.lineno = 3;
  r.d.Processtype = u'R';
  r.d.Departmentcode = "SURF";
  r.d.Reasoncode = "SCR";
  r.d.MachineCode = "GEN-2";
  r.d.Customer = "ACC1";
  r.d.LensIndex = 160;
  r.d.Sph = -225;
  r.d.Add = 200;
  r.d.Eye = u'L';
  r.d.Nett = 12.5;
  r.d.Cost = 3.25;
  r.d.OperatorID = "jdoe";
  r.d.EntryOperator = "ann";
  ASSERT_TRUE(r.adddata()) << globaljarerror->errormess;
  // The empty rejection stamp became the current time, kept in the record too.
  EXPECT_EQ(r.d.Rejected, "250101120000");
  EXPECT_EQ(r.d.Key1, "5001-0003");
  EXPECT_EQ(
      one("SELECT CONCAT_WS(\"|\", Key1, JobNum, LineId, Rejected, ProcessType, Department, "
          "Reason, Customer, LensIndex, Sph, `Add`, Eye, Nett, Cost, Operator, Machine, "
          "EntryOperator) FROM returns"),
      "5001-0003|5001|3|250101120000|R|SURF|SCR|ACC1|160|-225|200|L|12.5|3.25|jdoe|GEN-2|ann");

  tzyreturn other;
  ASSERT_TRUE(other.openprimary(dbname));
  ASSERT_TRUE(other.gotofirst());
  EXPECT_TRUE(other.readdata());
  EXPECT_EQ(other.d.MachineCode, "GEN-2");
  EXPECT_EQ(other.d.OperatorID, "jdoe");
  EXPECT_EQ(other.d.Eye, u'L');
  EXPECT_DOUBLE_EQ(other.d.Cost, 3.25);
  other.d.lineno = 4;
  other.d.Rejected.clear();
  EXPECT_EQ(other.makekey(), "5001-0004");
}

TEST_F(ReturnsTest, TheLinesOfOneJob) {
  tzyreturn& r = returns();
  for (const auto& [job, line] : {std::pair{5001, 1}, {5001, 3}, {50011, 1}, {500, 1}})
    ASSERT_TRUE(addline(r, job, line));
  EXPECT_EQ(r.readreturnsforajob("5001"), 2);
  EXPECT_EQ(r.readreturnsforajob("50011"), 1);
  EXPECT_EQ(r.readreturnsforajob("77"), 0);
  EXPECT_EQ(r.readreturnsforajob("5001%"), 0);  // read as a number: not a job
  // Line 10003 shares the key of line 3.
  EXPECT_FALSE(addline(r, 5001, 10003));
  EXPECT_EQ(count("returns"), 4);
}

TEST_F(ReturnsTest, TheOldLayoutIsUpgradedInOneOpening) {
  std::string old = tzyreturn::createstatement;
  old = old.substr(0, old.find(",`Operator`")) +
        ",`Operator` CHAR(1) NULL DEFAULT NULL, PRIMARY KEY (`Key1`))";
  conn.Execute(old);
  conn.Execute(
      "INSERT INTO returns (Key1, JobNum, LineId, Operator) VALUES (\"9-0001\", 9, 1, \"J\")");
  ASSERT_EQ(columncount("returns"), 29);

  tzyreturn& r = returns();
  EXPECT_EQ(columncount("returns"), 38);
  const std::string l = layout("returns");
  EXPECT_NE(l.find("Cost float;Operator varchar(12);Machine varchar(20);Comment varchar(250);"
                   "Glazer varchar(20);QC varchar(20);Nontolcodes varchar(6);Edger varchar(20);"
                   "Tracer varchar(20);Completed varchar(6);EntryOperator varchar(20);"),
            std::string::npos)
      << l;
  EXPECT_NE(indexes("returns").find("Rejected:Rejected:1;"), std::string::npos);
  EXPECT_EQ(one("SELECT Operator FROM returns"), "J");

  // Opened again on the new layout: the added columns are written at once.
  EXPECT_EQ(r.numberoffields(), 38);
  r.cleardata();
  r.d.jobnum = 9;
  r.d.lineno = 2;
  r.d.OperatorID = "longername";
  r.d.Tracer = "T1";
  ASSERT_TRUE(r.adddata()) << globaljarerror->errormess;
  EXPECT_EQ(one("SELECT CONCAT_WS(\"|\", Operator, Tracer) FROM returns WHERE Key1 = \"9-0002\""),
            "longername|T1");

  // A current layout is left as it is.
  app->CloseReturntable();
  EXPECT_FALSE(app->returnopened);
  layer->mark();
  EXPECT_TRUE(openreturns());
  EXPECT_FALSE(layer->logged("ALTER TABLE"));
}

}  // namespace
