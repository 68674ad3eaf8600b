// The safety and KPI tables on the real server, opened through the data application object:
// their layouts, the amounts summed from the safety order's items, the KPI key, the lines of
// one job, and the upgrade of an older KPI layout.
#include <gtest/gtest.h>

#include "tables/zykpi.h"
#include "tables/zysafety.h"
#include "tests/tables/hoteltest.h"

namespace {

// Opens the safety and KPI tables through the application object, writes rows from the record d
// with adddata, and checks them by plain SQL or by reading them back. A table must be opened
// before rows are written, and the key fields of d must be set before getself, which finds the row
// that readdata then copies into d. Each of the two fixtures has its own opening helper. The tests
// of amounts and of the KPI key need no open table, as they work on the record alone.
class SafetyTable : public hoteltest::AppTest {
 protected:
  // The table as the safety object opens it (the group itself is the lab services').
  tzysafety& opensafety() {
    // EXPECT is used because GoogleTest's ASSERT macros return without a value, which a function
    // returning a reference cannot do.
    EXPECT_TRUE(app->opengrouptable(app->SafetytableObj, &tzysafety::createsafetytable,
                                    &tzysafety::openprimary))
        << globaljarerror->errormess;
    return *app->SafetytableObj;
  }
};

TEST_F(SafetyTable, IsMadeAndReachedThroughTheDataApplicationObject) {
  EXPECT_EQ(getsafetytableobj(), nullptr);
  tzysafety& safety = opensafety();
  EXPECT_EQ(getsafetytableobj(), &safety);
  EXPECT_EQ(layout("safety"),
            "Jobnum int(11);Del_Account varchar(12);Inv_Account varchar(12);Optician varchar(12);"
            "RefOrdno varchar(12);Entered char(12);Sent char(12);Statuscode int(5);"
            "Chqno varchar(12);Safetydata longtext;LensIndex int(5);");
  EXPECT_EQ(indexes("safety"), "PRIMARY:Jobnum;");

  // The values are given by position, so they must follow the order of the members of d; the empty
  // string is the sent time.
  safety.d = {4711, "D1", "I1", "OPT", "R-9", "250101120000", "", 2, "CH1",
              "ExamA=25.00|DispA=10.50", 160};
  ASSERT_TRUE(safety.adddata()) << globaljarerror->errormess;
  EXPECT_EQ(one("SELECT CONCAT_WS('|', Jobnum, Del_Account, Statuscode, LensIndex) FROM safety"),
            "4711|D1|2|160");

  // Clearing first means that whatever is checked below came from the row, found by the job number
  // alone.
  safety.cleardata();
  safety.d.jobnum = 4711;
  EXPECT_EQ(safety.makekey(), "4711");
  ASSERT_TRUE(safety.getself());
  EXPECT_TRUE(safety.readdata());
  EXPECT_EQ(safety.d.refordno, "R-9");
  EXPECT_DOUBLE_EQ(safety.Invoicevalue(), 35.5);

  tzysafety closed;
  EXPECT_FALSE(closed.readdata());
}

// Invoicevalue adds ExamA and DispA, Chequevalue adds ExamB and DispB, and other names are
// ignored. Names match in either case, so "examb=2|DISPB=3.25" gives a cheque of 5.25. An item
// without a number counts as 0, and of two equal names the first counts: "ExamA=2|ExamA=7" gives
// 2.
TEST_F(SafetyTable, AmountsAreSummedFromTheItems) {
  struct Case {
    std::string data;
    double invoice, cheque;
  };
  tzysafety safety;
  for (const Case& c : {Case{"ExamA=25.00|DispA=10.50|ExamB=5", 35.5, 5},
                        Case{"", 0, 0},
                        Case{"examb=2|DISPB=3.25|Other=9", 0, 5.25},
                        Case{"ExamA=abc|DispA=1", 1, 0},
                        Case{"DispA=4", 4, 0},
                        Case{"ExamA=2|ExamA=7|DispB=1", 2, 1},
                        Case{"ExamA", 0, 0}}) {
    SCOPED_TRACE(c.data);
    safety.d.safetydata = c.data;
    EXPECT_DOUBLE_EQ(safety.Invoicevalue(), c.invoice);
    EXPECT_DOUBLE_EQ(safety.Chequevalue(), c.cheque);
  }
}

class KpiTable : public hoteltest::AppTest {
 protected:
  tzykpi& openkpi() {
    bool opened = false;
    app->opentablefamily(app->kpiobj, opened, &tzykpi::createKPIDatatable, &tzykpi::openprimary);
    EXPECT_TRUE(opened) << globaljarerror->errormess;
    return *app->kpiobj;
  }
  // Clearing the record keeps values of the previous line out of this one. A failed ASSERT here
  // leaves only this helper, not the calling test.
  void addline(tzykpi& kpi, const std::string& job, int line, const std::string& coat = "") {
    kpi.cleardata();
    kpi.d.JobID = job;
    kpi.d.lineid = line;
    kpi.d.Coat = coat;
    ASSERT_TRUE(kpi.adddata()) << globaljarerror->errormess;
  }
  std::vector<std::string> loadedkeys(tzykpi& kpi) {
    std::vector<std::string> keys;
    // Field 0 is Key1, the first column. The keys are kept in row order, so the comparisons depend
    // on that order too.
    kpi.WhileNotEOF([&] { keys.push_back(kpi.getfield(0)); });
    return keys;
  }
};

TEST_F(KpiTable, KeyIsTheJobAndFourDigitsOfTheLine) {
  tzykpi kpi;
  struct Case {
    std::string job;
    int line;
    std::string key;
  };
  for (const Case& c : {Case{"ABC123", 1, "ABC123-0001"}, Case{"ABC123", 12345, "ABC123-2345"},
                        Case{"J9", 0, "J9-0000"}}) {
    kpi.d.JobID = c.job;
    kpi.d.lineid = c.line;
    EXPECT_EQ(kpi.makekey(), c.key);
  }
}

TEST_F(KpiTable, EveryFieldReachesItsColumn) {
  tzykpi& kpi = openkpi();
  const std::string columns = layout("kpidata");
  EXPECT_EQ(columns.rfind("Key1 char(16);JobID char(12);LineId int(5);CustomerAccount varchar(10);", 0), 0u);
  EXPECT_NE(columns.find(";FrameDescrip varchar(50);TotalNett float;JobSource char(10);"), std::string::npos);
  kpi.cleardata();
  // The members are not in column order: the numbers 2, 3, 5, 150 are OrderType, lineid,
  // Targetdays and LensIndex, though LineId is the third column. The first value is replaced, as
  // adddata builds Key1 from job and line.
  kpi.d = {"ignored", "ABC123", "ACC1", "250101090000", "250102100000", "OP1", 2, 3, 5, 150,
           "CR39", "SV", "L1", "ST", "DS", "CLR", "STOCK", "HMC", "GREY", "UV4", 2, "FULL", "F1",
           "Frame one", 12.5, "WEB"};
  ASSERT_TRUE(kpi.adddata()) << globaljarerror->errormess;
  EXPECT_EQ(one("SELECT CONCAT_WS('|', Key1, JobID, LineId, CustomerAccount, OrderType, "
                "Targetdays, Lensmat, LensIndex, Qty, TotalNett, JobSource) FROM kpidata"),
            "ABC123-0003|ABC123|3|ACC1|2|5|CR39|150|2|12.5|WEB");
  EXPECT_EQ(kpi.d.Key1, "ABC123-0003");

  tzykpi other;
  ASSERT_TRUE(other.openprimary(dbname));
  // Lower case finds the row stored as ABC123, so the key lookup ignores case.
  other.d.JobID = "abc123";
  other.d.lineid = 3;
  ASSERT_TRUE(other.getself());
  EXPECT_TRUE(other.readdata());
  EXPECT_EQ(other.d.OperatorID, "OP1");
  EXPECT_EQ(other.d.LensIndex, 150);
  EXPECT_EQ(other.d.FrameDescrip, "Frame one");
  EXPECT_DOUBLE_EQ(other.d.TotalNett, 12.5);
}

TEST_F(KpiTable, TheLinesOfOneJobOnly) {
  // The jobs are close neighbours on purpose. ABC12 begins both ABC123 and ABC1234, and ABX12
  // would match AB_12 if the underscore acted as an SQL LIKE wildcard.
  tzykpi& kpi = openkpi();
  addline(kpi, "ABC123", 1);
  addline(kpi, "ABC123", 2);
  addline(kpi, "ABC1234", 1);
  addline(kpi, "ABC12", 3);
  addline(kpi, "AB_12", 1);
  addline(kpi, "ABX12", 1);
  struct Case {
    std::string job;
    std::vector<std::string> keys;
  };
  for (const Case& c : {Case{"ABC123", {"ABC123-0001", "ABC123-0002"}},
                        Case{"ABC12", {"ABC12-0003"}},
                        Case{"ABC1", {}},
                        Case{"AB_12", {"AB_12-0001"}},
                        Case{"AB%", {}},
                        Case{"abc1234", {"ABC1234-0001"}}}) {
    SCOPED_TRACE(c.job);
    // Loading succeeds even when the job has no lines; the empty key list shows that case.
    EXPECT_TRUE(kpi.loadjobdata(c.job));
    EXPECT_EQ(loadedkeys(kpi), c.keys);
  }
}

TEST_F(KpiTable, AnOlderLayoutGetsJobSourceAndTakesItAtOnce) {
  // Cutting JobSource out of the current create statement leaves 25 columns. The table must exist
  // in this form before openkpi, so that opening finds it and upgrades it.
  std::string older = tzykpi::createsql;
  older.replace(older.find(",`JobSource` CHAR(10) NULL DEFAULT NULL"),
                std::string(",`JobSource` CHAR(10) NULL DEFAULT NULL").size(), "");
  conn.Execute(older);
  conn.Execute("INSERT INTO kpidata (Key1, JobID, LineId) VALUES ('J1-0001', 'J1', 1)");
  ASSERT_EQ(std::stoi(one("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                          "DATABASE() AND TABLE_NAME = 'kpidata'")),
            25);

  tzykpi& kpi = openkpi();
  EXPECT_EQ(kpi.numberoffields(), tzykpi::currentcolumns);
  // The added column is varchar(6), while a newly created table has char(10), so this shows that
  // the column came from the upgrade.
  EXPECT_NE(layout("kpidata").find("JobSource varchar(6);"), std::string::npos);
  kpi.cleardata();
  kpi.d.JobID = "J2";
  kpi.d.lineid = 1;
  kpi.d.JobSource = "EDI";
  ASSERT_TRUE(kpi.adddata()) << globaljarerror->errormess;
  EXPECT_EQ(one("SELECT JobSource FROM kpidata WHERE Key1 = 'J2-0001'"), "EDI");

  // The row written before the upgrade is read in full first, so that the update changes JobSource
  // and writes the other fields back as they were.
  kpi.d.JobID = "J1";
  kpi.d.lineid = 1;
  ASSERT_TRUE(kpi.getself());
  kpi.readdata();
  kpi.d.JobSource = "LAB";
  ASSERT_TRUE(kpi.updatedata()) << globaljarerror->errormess;
  EXPECT_EQ(one("SELECT JobSource FROM kpidata WHERE Key1 = 'J1-0001'"), "LAB");
}

}  // namespace
