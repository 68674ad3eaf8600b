// Safety-spectacle orders on the real server: the scheme's "H" records split from an XFR file,
// the names of an EDI file, scheme order numbers, orders, jobs and safety rows written once,
// job numbers of other orders refused, the cheque rule, customers made but never overwritten,
// the draft file, and the safety group of the data application object.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/zycommon.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "order/qzrdatadefn.h"
#include "services/zysafetyobj.h"
#include "tests/tables/apptablestest.h"

namespace {

// Binary mode keeps each "\r\n" as written on every platform, and truncation lets store() reuse
// the same file name for one order after another.
void writelines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& l : lines) out << l << "\r\n";
}

// A line of fixed columns: each (first column, text) placed, blanks between.
std::string columns(std::initializer_list<std::pair<int, std::string>> fields) {
  std::string line;
  for (const auto& [column, text] : fields) {
    // Columns count from 1 as in the record layout, while string positions count from 0, so column
    // 7 becomes position 6.
    const std::size_t at = static_cast<std::size_t>(column - 1);
    // The line only grows, so fields may be given in any order. With "Z0001" in place, H1 at
    // column 7 needs 6 + 2 = 8 characters, and the gap at column 6 is filled with a blank.
    if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
    // As many characters are replaced as are put in, so the text already placed to the right does
    // not shift.
    line.replace(at, text.size(), text);
  }
  return line;
}

// The header record of an XFR order: order number, record S, customer, order type, reference.
std::string sline(const std::string& ordno, const std::string& ref) {
  return columns({{1, ordno}, {7, "S"}, {8, "251201"}, {14, "000555"}, {29, "U"}, {30, ref}});
}

// Fixture with an open application object, a data module on its database and a safety object ready
// to store orders. The module and the order definition belong to the fixture, while the safety
// object belongs to the application object and is only borrowed through s.
class SafetyObj : public apptablestest::AppTablesTest {
 protected:
  // The order matters: the module opens the application object's database, so openapp() comes
  // first, and SafetyObj can be fetched only after CheckSafetyOpen has succeeded.
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    openapp();
    zyfilesfolder = layer->temp.mkdir("files");
    dm = std::make_unique<TQZRDataModule>();
    // The global is a plain pointer to the module owned by dm. It has to be set again whenever dm
    // is replaced and cleared before dm goes.
    QZRDataModule = dm.get();
    ASSERT_TRUE(dm->opendatabase(*app->dbobj)) << dm->sqlerrorlist.Text();
    q = std::make_unique<tQZRDatadefn>();
    q->Usersessiondata->UserAccount = "555";
    ASSERT_TRUE(app->CheckSafetyOpen("ann"));
    // Borrowed pointer: CloseSafetytable() destroys the object, so a test that closes and reopens
    // the group must fetch it again.
    s = app->SafetyObj.get();
    folder = layer->temp.mkdir("scheme");
  }
  // Takes things down in reverse: the global is cleared before its module is destroyed, and the
  // base class closes the database last because the module still uses it.
  void TearDown() override {
    q.reset();
    QZRDataModule = nullptr;
    dm.reset();
    apptablestest::AppTablesTest::TearDown();
  }
  // Writes an XFR scheme order and stores it; errmess back.
  std::string store(const std::vector<std::string>& lines, bool* written = nullptr) {
    // Fresh lists for each call, so nothing decoded from an earlier order can reach this one.
    StringList data, xfr;
    writelines(folder + "order.xfr", lines);
    s->decodexfr(folder + "order.xfr", &data, &xfr);
    std::string err;
    const bool w = s->writesafety(data, xfr, err, true, q.get(), dm.get());
    // The result is handed out apart from the message because the two are independent: a repeated
    // order gives a message and still returns true.
    if (written) *written = w;
    return err;
  }
  // Builds a small valid order with a header, a delivery customer 700001, an optician 700003 and
  // four amounts. The two B amounts are parameters because the cheque rule depends on them. There
  // is no H5 record, so the order has no "Ordno" and no patient.
  std::vector<std::string> order(const std::string& ordno, const std::string& examb = "0.00",
                                 const std::string& dispb = "0.00") {
    return {sline(ordno, "REF1"),
            columns({{1, ordno}, {7, "H1"}, {9, "Delivery Ltd"}, {39, "1 Dock Road"}, {99, "Hull"},
                     {129, "HU1 1AA"}, {139, "01482 000000"}, {159, "700001"}}),
            columns({{1, ordno}, {7, "H3"}, {9, "Optics Ltd"}, {159, "700003"}}),
            columns({{1, ordno}, {7, "H4"}, {9, "10.00"}, {16, examb}, {23, "20.00"}, {30, dispb}})};
  }
  // Reads the row with plain SQL over the test's own connection, so the checks see what the server
  // holds and not what the safety object remembers. The parameter is an int because the key column
  // is 32-bit.
  safetydefn row(int job) {
    safetydefn r;
    const auto result = conn.Query("SELECT Jobnum, Del_Account, Optician, RefOrdno, Chqno, "
                                   "Safetydata, Sent FROM safety WHERE Jobnum = " +
                                   std::to_string(job));
    // Without a row the caller gets a default record, so a comparison with an expected text fails
    // instead of the read of row 0.
    if (result.RowCount() == 0) return r;
    r.jobnum = std::stoi(result.Text(0, 0));
    r.del_account = result.Text(0, 1);
    r.optician = result.Text(0, 2);
    r.refordno = result.Text(0, 3);
    r.chqno = result.Text(0, 4);
    r.safetydata = result.Text(0, 5);
    r.sent = result.Text(0, 6);
    return r;
  }

  std::unique_ptr<TQZRDataModule> dm;
  std::unique_ptr<tQZRDatadefn> q;
  tSafetyObj* s = nullptr;
  std::string folder;
};

// Each H record carries its own group of names at fixed columns. Amounts are seven columns apart,
// so Charge1 starts at 9 and Charge5 at 9 + 4 * 7 = 37. The unknown H7 and the short line "A01"
// must vanish from both lists.
TEST_F(SafetyObj, XfrRecordsSplit) {
  writelines(folder + "a.xfr",
             {sline("A0123", "REF1"),
              columns({{1, "A0123"}, {7, "H1"}, {39, "1 Dock Road"}, {159, "700001"}}),
              columns({{1, "A0123"}, {7, "H2"}, {9, "Invoice Ltd"}, {129, "HU2"}}),
              columns({{1, "A0123"}, {7, "H3"}, {9, "Optics Ltd"}, {139, "01482 1"}}),
              columns({{1, "A0123"}, {7, "H4"}, {9, "10.00"}, {16, "0.00"}, {30, "12.50"}}),
              columns({{1, "A0123"}, {7, "H5"}, {9, "Pat Smith"}, {39, "P1"}, {51, "P2"},
                       {63, "ORD9"}, {71, "Acme plc"}}),
              columns({{1, "A0123"}, {7, "H6"}, {9, "1.00"}, {37, "5.00"}}),
              columns({{1, "A0123"}, {7, "H7"}, {9, "Nowhere"}}), "A01", "A0123 R  right"});
  StringList data, xfr;
  s->decodexfr(folder + "a.xfr", &data, &xfr);
  // Blank fields give no entry: H1 has nothing at column 9, so there is no Delname, and H4 has
  // nothing at 23, so there is no DispA. A written zero is a value and stays, as ExamB=0.00 shows.
  EXPECT_EQ(data.Text(),
            "DelAdd1=1 Dock Road\r\nDelcusno=700001\r\nInvname=Invoice Ltd\r\nInvzip=HU2\r\n"
            "Optname=Optics Ltd\r\nOpttele=01482 1\r\nExamA=10.00\r\nExamB=0.00\r\n"
            "DispB=12.50\r\nPatient=Pat Smith\r\nPatref1=P1\r\nPatref2=P2\r\nOrdno=ORD9\r\n"
            "Payable=Acme plc\r\nCharge1=1.00\r\nCharge5=5.00\r\n");
  // Records that are not H records go to the second list whole and in file order, with their inner
  // blanks untouched.
  EXPECT_EQ(xfr.Count(), 2);
  EXPECT_EQ(xfr[0], sline("A0123", "REF1"));
  EXPECT_EQ(xfr[1], "A0123 R  right");
  s->decodexfr(folder + "a.xfr", nullptr, &xfr);  // both lists are needed
  EXPECT_EQ(xfr.Count(), 2);
}

// An EDI file already holds name=value lines, so decoding is a selection: "Lens" is not one of the
// known names and "Invname=" has no value, and both are left out.
TEST_F(SafetyObj, EdiNames) {
  ASSERT_EQ(tSafetyObj::safetynames().size(), 35u);
  writelines(folder + "a.edi", {"Lens=SV1", "Charge5=2.00", "Delname=Dock", "Invname=",
                                "Ordno=B0001", "Patient=Pat"});
  StringList data, edi;
  s->decodeediorder(folder + "a.edi", &data, &edi);
  // The result follows the order of the name list, not of the file: Charge5 stands second in the
  // file and comes out last.
  EXPECT_EQ(data.Text(), "Delname=Dock\r\nPatient=Pat\r\nOrdno=B0001\r\nCharge5=2.00\r\n");
  // The second list keeps all six lines, including the two that gave no data.
  EXPECT_EQ(edi.Count(), 6);
}

// A leading capital becomes its place in the alphabet plus 9, put before the rest: A gives 10, so
// A0123 becomes 100123, and Z gives 35, so Z0001 becomes 350001. A number starting with a digit is
// cut to five characters, and one starting with a small letter stays as it is.
TEST_F(SafetyObj, SchemeOrderNumbers) {
  const std::pair<const char*, const char*> cases[] = {
      {"A0123", "100123"}, {"Z0001", "350001"}, {"01234", "01234"}, {"0123456", "01234"},
      {"B12", "1112"},     {"ab123", "ab123"},  {"", ""}};
  for (const auto& [in, out] : cases) {
    // Starts with a text so that the empty input has to clear the result, not just leave it alone.
    std::string r = "x";
    tSafetyObj::convertsourceordno(in, r);
    EXPECT_EQ(r, out) << in;
  }
}

// Follows two orders through repeated storing. A repeat may rewrite the safety row only while it
// has neither a cheque number nor a sent mark; the order and the job are left as one row each in
// every case.
TEST_F(SafetyObj, OrderJobAndRowWrittenOnce) {
  bool written = false;
  // DispB is 12.50, so this first row gets an empty Chqno, which leaves it open for the rewrite
  // tested below.
  EXPECT_EQ(store(order("Z0001", "0.00", "12.50"), &written), "");
  EXPECT_TRUE(written);
  EXPECT_EQ(one("SELECT COUNT(*) FROM orders WHERE AutoJobnum = 350001"), "1");
  EXPECT_EQ(one("SELECT AccountNo FROM orders WHERE AutoJobnum = 350001"), "555");
  EXPECT_EQ(one("SELECT COUNT(*) FROM jobs WHERE AutoJobnum = 350001"), "1");
  EXPECT_NE(one("SELECT JobData FROM jobs WHERE AutoJobnum = 350001"), "");
  safetydefn r = row(350001);
  EXPECT_EQ(r.del_account, "700001");
  EXPECT_EQ(r.optician, "700003");
  EXPECT_EQ(r.refordno, "350001");  // no "Ordno" in the file
  EXPECT_EQ(r.chqno, "");           // something is paid by cheque
  // The data is one text of name=value parts joined by "|", with the order's id put in front of
  // the fields from the file.
  EXPECT_EQ(r.safetydata.substr(0, 8), "Orderid=");
  EXPECT_NE(r.safetydata.find("|ExamA=10.00|ExamB=0.00|DispA=20.00|DispB=12.50"),
            std::string::npos);
  // Delname was in the file but is not kept in the row's data; the row refers to the delivery
  // customer by account.
  EXPECT_EQ(r.safetydata.find("Delname"), std::string::npos);

  // The same order again: reported, the unsent and unpaid row overwritten.
  EXPECT_EQ(store(order("Z0001"), &written), "This order is already recorded");
  // The message is information and not a failure, so callers must look at the result and the
  // message separately.
  EXPECT_TRUE(written);
  EXPECT_EQ(count("orders"), 1);
  EXPECT_EQ(count("jobs"), 1);
  // Both B amounts are now 0.00, so nothing is due by cheque and the rewrite puts "NONE" in place
  // of the empty number.
  EXPECT_EQ(row(350001).chqno, "NONE");
  // A row with a cheque number stays.
  EXPECT_EQ(store(order("Z0001", "0.00", "9.00")), "This order is already recorded");
  // "NONE" counts as a cheque number too. DispB=9.00 would have emptied the column, so finding
  // "NONE" proves that the row was not rewritten.
  EXPECT_EQ(row(350001).chqno, "NONE");
  EXPECT_EQ(row(350001).safetydata.find("DispB=9.00"), std::string::npos);
  // So does a sent one.
  EXPECT_EQ(store(order("Z0002", "1.00", "0.00")), "");
  // This update goes past the safety object, which would otherwise go on working with the row as
  // it last knew it.
  conn.Execute("UPDATE safety SET Sent = '251202' WHERE Jobnum = 350002");
  app->CloseSafetytable();  // the next opening reads the server again
  ASSERT_TRUE(app->CheckSafetyOpen("ann"));
  // The old pointer died with the closed group, so s has to be taken from the new object before
  // store() uses it.
  s = app->SafetyObj.get();
  EXPECT_EQ(store(order("Z0002")), "This order is already recorded");
  // The repeated order has zero B amounts and would have written "NONE"; the column is still
  // empty, so the sent row was kept.
  EXPECT_EQ(row(350002).chqno, "");
  StringList data;
  ASSERT_TRUE(s->readsafetydata(350001, data));
  EXPECT_EQ(data[0].substr(0, 8), "Orderid=");
  // A job without a row returns false and also empties the list, which still held the data of
  // 350001 from the call before.
  EXPECT_FALSE(s->readsafetydata(1, data));
  EXPECT_EQ(data.Count(), 0);
}

// A session killed at the jobs INSERT: the job row goes in on a new session, never the order
// stored without it while nothing is said.
TEST_F(SafetyObj, SessionKilledAtTheJobsInsertStillStoresTheJob) {
  // Taken by reference, so the hook below asks for the thread id at the moment it fires and ends
  // the session that is about to send the INSERT.
  platform::SqlConnection& c = *dm->cdsJobs.Connection();
  bool kill = true;
  // The hook runs just before the record is sent, when the order is already stored and the job is
  // not. That is the gap in which a lost session could leave an order without its job.
  dm->cdsJobs.BeforeUpdateRecord = [&](platform::SqlDataSet&, platform::SqlUpdateKind, bool&) {
    // Only the first attempt is disturbed. The flag is cleared before the kill, so a second
    // attempt on a new session can go through.
    if (!kill) return;
    kill = false;
    platform::SqlConnection killer;  // the account the module uses (over TCP)
    killer.Connect(otherparams(true));
    killer.Execute("KILL " + std::to_string(c.ThreadId()));
  };
  bool written = false;
  EXPECT_EQ(store(order("Z0001", "0.00", "12.50"), &written), "");
  EXPECT_TRUE(written);
  // Proves that the hook really ran; without it the test would pass even if no session had been
  // killed.
  EXPECT_FALSE(kill);
  EXPECT_EQ(one("SELECT COUNT(*) FROM orders WHERE AutoJobnum = 350001"), "1");
  EXPECT_EQ(one("SELECT COUNT(*) FROM jobs WHERE AutoJobnum = 350001"), "1");
  // No change is left waiting in the dataset, so a later update cannot send the same job a second
  // time.
  EXPECT_EQ(dm->cdsJobs.ChangeCount(), 0);
}

// A0123 becomes job number 100123, which is already taken by an order with another id and account.
// The store must be refused as a whole, not reported as a repeat.
TEST_F(SafetyObj, JobNumberOfAnotherOrderRefused) {
  conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference) VALUES "
               "(100123, 'OTHER', '9', 'X')");
  // Starts as true so that only a real refusal can turn it to false.
  bool written = true;
  const std::string err = store(order("A0123"), &written);
  EXPECT_FALSE(written);
  EXPECT_NE(err.find("100123"), std::string::npos) << err;
  // The single order is the one planted above. The empty customer table shows that the check comes
  // before customers are made, so a refused order leaves nothing behind.
  EXPECT_EQ(count("orders"), 1);
  EXPECT_EQ(count("jobs"), 0);
  EXPECT_EQ(count("safety"), 0);
  EXPECT_EQ(count("customer"), 0);
}

// The letters inside AB12C remain whatever is done with the first one, so no job number can be
// made. The message must quote the number as it stood in the file.
TEST_F(SafetyObj, SchemeNumberWithoutDigitsRefused) {
  bool written = true;
  const std::string err = store(order("AB12C"), &written);
  EXPECT_FALSE(written);
  EXPECT_NE(err.find("AB12C"), std::string::npos) << err;
  EXPECT_EQ(count("orders"), 0);
  EXPECT_EQ(count("safety"), 0);
}

// The file brings two accounts: 700001 is new and is made from the H1 record, while 700003 exists
// and must keep its own name and town even though the H3 record differs.
TEST_F(SafetyObj, CustomersMadeButNeverOverwritten) {
  tzycustomer& c = *getcustomerobj();
  c.cleardata();
  c.d.account = "700003";
  c.d.name = "Our Optician";
  c.d.town = "York";
  ASSERT_TRUE(c.adddata());
  // The customer has to be on the server before the order is stored, or it would be taken for a
  // new one.
  ASSERT_TRUE(c.forceflush());
  EXPECT_EQ(store(order("A0001")), "");
  EXPECT_EQ(one("SELECT Name FROM customer WHERE Account = '700001'"), "Delivery Ltd");
  EXPECT_EQ(one("SELECT Town FROM customer WHERE Account = '700001'"), "Hull");
  EXPECT_EQ(one("SELECT Name FROM customer WHERE Account = '700003'"), "Our Optician");
  EXPECT_EQ(one("SELECT Town FROM customer WHERE Account = '700003'"), "York");
  bool logged = false;
  // The differing fields are named in the log. The H3 record has no town at all, so a blank in the
  // file counts as a difference from "York".
  for (const std::string& line : s->loglist)
    if (line == "Customer 700003 kept; the scheme file differs in name, town") logged = true;
  EXPECT_TRUE(logged) << s->loglist.Text();
}

TEST_F(SafetyObj, DraftFileInAddAndDraftModes) {
  s->MakeDraftinEDIMode = true;
  s->HorvexAddfolder = folder;
  EXPECT_EQ(store(order("Z0001")), "");
  // The draft is named after the converted job number, not the scheme's Z0001.
  const std::string draft = folder + "350001_horvex.draft";
  ASSERT_TRUE(std::filesystem::exists(draft));
  // In this mode the job number is also put in front of the job reference; add mode below leaves
  // the reference alone.
  EXPECT_EQ(q->inp.jobreference.substr(0, 7), "350001-");
  EXPECT_EQ(s->loglist[s->loglist.Count() - 1], draft);
  EXPECT_NE(s->loglist.IndexOf("FALSE TRUE " + folder), -1);

  // Add mode: the order as it stands, customers left alone.
  s->MakeDraftinEDIMode = false;
  s->HorvexAddMode = true;
  // The record still holds the first order's reference, which would otherwise carry over into this
  // one.
  q->clearinputrec();
  // A scheme number in the input record is converted like one from a file, so this order becomes
  // job 350002.
  q->inp.jobnum = "Z0002";
  q->inp.jobreference = "R2";
  StringList data{"Ordno=K77", "Delcusno=800001"};
  std::string err;
  EXPECT_TRUE(s->writesafety(data, StringList{}, err, false, q.get(), dm.get()));
  EXPECT_EQ(err, "");
  EXPECT_TRUE(std::filesystem::exists(folder + "350002_horvex.draft"));
  EXPECT_EQ(q->inp.jobreference, "R2");  // the file names its own order number
  // The file's "Ordno" wins here; without one the column falls back to the job number, as in
  // OrderJobAndRowWrittenOnce.
  EXPECT_EQ(row(350002).refordno, "K77");
  EXPECT_EQ(count("customer", "Account = '800001'"), 0);
}

TEST_F(SafetyObj, JobNumberBeyond32BitsKeptWholeAndRefusedByTheSafetyRow) {
  // Orders whose job number column is 64-bit and a counter past 2^32: the order, its job and
  // its trace carry the whole number; the safety row's 32-bit key refuses it with the reason
  // and stores nothing cut.
  conn.Execute("ALTER TABLE orders MODIFY AutoJobnum BIGINT NOT NULL");
  // The module opened in SetUp met the old column type, so a new one is opened after the ALTER and
  // the global pointer is moved to it. Jobnum64 then confirms that the wide column was noticed.
  dm.reset();
  dm = std::make_unique<TQZRDataModule>();
  QZRDataModule = dm.get();
  ASSERT_TRUE(dm->opendatabase(*app->dbobj)) << dm->sqlerrorlist.Text();
  ASSERT_TRUE(dm->DBOrder->Jobnum64);
  // The setting holds the last number used, so the next order gets 5000000001. The input record is
  // cleared and has no number of its own, which makes the counter decide.
  conn.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('NextNum', '5000000000')");
  s->HorvexAddMode = true;
  s->HorvexAddfolder = folder;
  q->clearinputrec();
  q->inp.jobreference = "BIG";
  std::string err;
  EXPECT_FALSE(s->writesafety(StringList{"Delcusno=800001"}, StringList{}, err, false, q.get(),
                              dm.get()));
  const std::string reason =
      "Job number 5000000001 does not fit column `Jobnum` of table `safety` (32-bit, at most "
      "2147483647)";
  // The caller's message has a lead-in, while the log gets the bare reason; both name the column,
  // the table and the limit.
  EXPECT_EQ(err, "The safety row was not stored: " + reason);
  EXPECT_NE(s->loglist.IndexOf(reason), -1) << s->loglist.Text();
  EXPECT_EQ(count("safety"), 0);
  // Cut to 32 bits the number would be 5000000001 - 4294967296 = 705032705. The lookup must say no
  // rather than search for that other job.
  EXPECT_FALSE(s->readsafety(5000000001LL));
  // The result is false, yet the draft exists, as do the order and the job: only the safety row is
  // refused, and the rest is not undone.
  EXPECT_TRUE(std::filesystem::exists(folder + "5000000001_horvex.draft"));

  EXPECT_EQ(one("SELECT AutoJobnum FROM orders"), "5000000001");
  EXPECT_EQ(one("SELECT AutoJobnum FROM jobs"), "5000000001");
  // The order is read back through the module's own objects because a number could be stored whole
  // and still be cut on the way into the record.
  ASSERT_TRUE(dm->ReadJobnum("5000000001"));
  ASSERT_EQ(dm->DBOrder->numberofrecords(), 1);
  dm->DBOrder->firstrecord();
  dm->DBOrder->readrecord();
  EXPECT_EQ(dm->DBOrder->orderrec.AutoJobnum, 5000000001LL);
  ASSERT_TRUE(dm->DBJobs->readjobnumviaSQL(5000000001LL));
  EXPECT_EQ(dm->DBJobs->jobsrec.AutoJobnum, 5000000001LL);

  ASSERT_NE(dm->DBTrace, nullptr);
  TDBTrace& t = *dm->DBTrace;
  const std::string orderid = dm->DBOrder->orderrec.OrderId;
  t.updatetrace(orderid, 5000000001LL, "QQ==");
  EXPECT_EQ(t.pperr, 0);
  EXPECT_EQ(one("SELECT Jobnum FROM trace"), "5000000001");
  // Both ends of the range are the same number, so exactly the one trace is found; readrecord()
  // must follow to fill tracerec.
  EXPECT_EQ(t.readtraces(5000000001LL, 5000000001LL, 0), 1);
  t.readrecord();
  EXPECT_EQ(t.tracerec.Jobnum, 5000000001LL);
  EXPECT_EQ(t.tracerec.OrderId, orderid);
}

TEST_F(SafetyObj, GroupOpensChecksAndCloses) {
  EXPECT_TRUE(app->safetyopened);
  ASSERT_NE(getsafetytableobj(), nullptr);
  EXPECT_TRUE(getsafetytableobj()->TableOpen);
  EXPECT_FALSE(getsafetytableobj()->refreshonfind);
  EXPECT_EQ(s->OperatorID, "ann");
  tzysafety* first = getsafetytableobj();
  // Opening an open group is harmless: the same table and safety object stay in place, so pointers
  // held by callers remain valid.
  app->OpenSafetytable("ann");
  EXPECT_EQ(getsafetytableobj(), first);
  EXPECT_EQ(app->SafetyObj.get(), s);
  app->CloseSafetytable();
  EXPECT_FALSE(app->safetyopened);
  // From here on both first and s point to destroyed objects and must not be used.
  EXPECT_EQ(app->SafetyObj.get(), nullptr);
  EXPECT_EQ(getsafetytableobj(), nullptr);
  // Opened again so that closing the whole application object has an open group to deal with.
  EXPECT_TRUE(app->CheckSafetyOpen("ann"));
  // The data module works on the application object's database: it goes first.
  QZRDataModule = nullptr;
  dm.reset();
  // This destroys the object behind app, so the final check goes through the free function
  // instead.
  closezydataapp();  // closes the group with the rest
  EXPECT_FALSE(zydataappassigned());
}

}  // namespace
