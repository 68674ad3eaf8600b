// The patient register on the real server: the patient key, the finds by id, details, job
// number and date range with values that would break a pasted statement, job numbers beyond 32
// bits, statements kept out of the statement log, the comma line and the name=value lists,
// and the patient register family of the data application object.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/qzrconvert.h"
#include "platform/formatsettings.h"
#include "tables/zydataapp.h"
#include "tables/zypatients.h"
#include "tests/tables/tablestest.h"

namespace {

// Builds sample patients and sales and checks the records alone first, then the tables that store
// them, then their opening through the data application object. The fixture collects the
// statements sent to the server in sent, so a refused value can be shown to have caused none.
// Finds only select rows; a test moves to the first one and calls readdata before it looks at d.
// The error object and the date formats are shared by the whole process, so tests clear the first
// before a checked call and the fixture restores the second.
patientregisterdfn patient(const std::string& first, const std::string& last,
                           const std::string& dob, const std::string& postcode) {
  patientregisterdfn p;
  p.title = "Ms";
  p.firstname = first;
  p.lastname = last;
  p.dateofbirth = dob;
  p.postcode = postcode;
  p.address1 = "1 High Street";
  p.town = "Leeds";
  p.email = "p@example.org";
  p.telephone = "0113 000";
  p.agreetobecontacted = "Y";
  p.DiscoveryMethod = "Web";
  p.makekey();
  return p;
}

class PatientTest : public tablestest::TablesTest {
 protected:
  void SetUp() override {
    tablestest::TablesTest::SetUp();
    // The tracer captures this fixture and appends to sent, so it has to be removed in TearDown
    // before the fixture goes away.
    db->connection->SetTracer([this](const std::string& s) { sent.push_back(s); });
    // appformatsettings returns a reference to shared settings; the copy lets TearDown put them
    // back, and the fixed formats make texts such as 01/03/2025 predictable on every machine.
    savedformat = platform::appformatsettings();
    platform::appformatsettings().shortdateformat = "dd/MM/yyyy";
    platform::appformatsettings().longtimeformat = "HH:mm:ss";
  }
  void TearDown() override {
    platform::appformatsettings() = savedformat;
    // PatientFamilyTest drops db in its SetUp, so it can be null here.
    if (db) db->connection->SetTracer(nullptr);
    tablestest::TablesTest::TearDown();
  }
  // Creates the table if needed and opens a new object on it, replacing the one held in reg. A
  // failure is recorded but does not stop the test, and the reference stays valid until the next
  // call or the end of the fixture.
  tzypatientreg& openregister() {
    reg = std::make_unique<tzypatientreg>();
    EXPECT_TRUE(reg->createpatientregtable(*db));
    EXPECT_TRUE(reg->opentable(dbname));
    return *reg;
  }
  tzypatientorder& opensales() {
    sales = std::make_unique<tzypatientorder>();
    EXPECT_TRUE(sales->createpatientordertable(*db));
    EXPECT_TRUE(sales->opentable(dbname));
    return *sales;
  }
  // Call opensales first, because sales is null until then. The record is reset so nothing carries
  // over from the sale before. A failed ASSERT leaves only this helper, and the calling test goes
  // on.
  void addsale(std::int64_t job, const std::string& entered, const std::string& id = "X") {
    sales->d = {};
    sales->d.patientid = id;
    sales->d.tesmarajobnumber = job;
    sales->d.tesmaraentereddate = entered;
    sales->d.ordervalue = 120.5;
    ASSERT_TRUE(sales->adddata()) << globaljarerror->errormess;
  }

  std::unique_ptr<tzypatientreg> reg;
  std::unique_ptr<tzypatientorder> sales;
  std::vector<std::string> sent;
  platform::FormatSettings savedformat;
};

TEST(PatientRecord, TheKeyIsNamesBirthDateAndPostcodeUpperCased) {
  struct Case {
    std::string first, last, dob, postcode, key;
  };
  // The parts are joined without padding or separators, and inner blanks and apostrophes stay: x1,
  // y2, 1980 and ab1 2cd give X1Y21980AB1 2CD. The last case needs an upper-casing that handles
  // letters beyond ASCII.
  for (const Case& c : {Case{"x1", "y2", "1980", "ab1 2cd", "X1Y21980AB1 2CD"},
                        Case{"Ann", "O'Neil", "0575", "ls1", "ANNO'NEIL0575LS1"},
                        Case{"\u00e9lise", "", "", "", "\u00c9LISE"}}) {
    SCOPED_TRACE(c.key);
    patientregisterdfn p;
    p.firstname = c.first;
    p.lastname = c.last;
    p.dateofbirth = c.dob;
    p.postcode = c.postcode;
    EXPECT_EQ(p.makekey(), c.key);
    // makekey also stores its result in patientid, which is why patient() can ignore the return
    // value.
    EXPECT_EQ(p.patientid, c.key);
  }
}

TEST(PatientRecord, TheLineAndTheListGiveTheRecordBack) {
  patientregisterdfn p = patient("Ann", "Lee", "1980", "LS1 1AA");
  // The address is not part of the key, so changing it after patient() has built the key is
  // harmless. Its comma forces the encoder to put the field in quotes.
  p.address1 = "Flat 2, The Mill";
  p.address2 = "";
  const std::string line = p.encodeline();
  EXPECT_EQ(line,
            "ANNLEE1980LS1 1AA,Ms,Ann,Lee,1980,\"Flat 2, The Mill\",,Leeds,,LS1 1AA,"
            "p@example.org,Y,0113 000,Web");
  patientregisterdfn back;
  back.decodeline(line);
  EXPECT_EQ(back.encodeline(), line);
  EXPECT_EQ(back.address1, "Flat 2, The Mill");

  patientregisterdfn shortline;
  // A line with fewer fields must blank the rest: county is past the end of "ID1,Mr", so the old
  // value may not survive.
  shortline.county = "kept?";
  shortline.decodeline("ID1,Mr");
  EXPECT_EQ(shortline.title, "Mr");
  EXPECT_EQ(shortline.county, "");

  StringList list;
  list.Add("old line");
  p.tolist(&list);
  // There are 14 entries, one for each field of the comma line; "old line" would make it 15 if
  // tolist appended.
  ASSERT_EQ(list.Count(), 14);
  EXPECT_EQ(list[0], "_PatReg_PatientID=ANNLEE1980LS1 1AA");
  EXPECT_EQ(list[3], "_PatReg_LastName=Lee");
  EXPECT_EQ(list[11], "_PatReg_AgreeToBeContacted=Y");
  EXPECT_EQ(list[13], "_PatReg_DiscoveryMethod=Web");
  patientregisterdfn fromlist;
  fromlist.fromlist(&list);
  EXPECT_EQ(fromlist.encodeline(), p.encodeline());
  fromlist.fromlist(nullptr);  // nothing
  p.tolist(nullptr);
  StringList partial;
  partial.Add("_PatReg_Town=York");
  // fromlist still holds Ann from the full list. A name missing from the given list empties its
  // field, so only the town is left.
  fromlist.fromlist(&partial);
  EXPECT_EQ(fromlist.town, "York");
  EXPECT_EQ(fromlist.firstname, "");
}

TEST_F(PatientTest, TheSaleListFormatsItsDatesAndReadsOnlyTheRawNames) {
  patientorderdfn s;
  s.patientid = "ANNLEE1980LS1 1AA";
  s.testingoptician = "J. Doe";
  // Month then year in six digits: 042025 becomes April 2025. The entered date below is year,
  // month, day instead, so 250301 becomes 01/03/2025.
  s.testingdate = "042025";
  s.tesmarajobnumber = 4294967301LL;  // 2^32 + 5
  s.tesmaraentereddate = "250301";
  // Amounts are written with two decimals, so 120.456 goes out as 120.46 and the record read back
  // holds the rounded value.
  s.ordervalue = 120.456;
  s.ordervaluediv2 = 60.228;
  s.ordertax = 20;
  s.ordervalueentered = true;
  s.paymenttaken = 50.5;
  s.invoicedate = "";
  s.framesupplier = "Acme";
  s.eye = "52";
  s.dbl = "18";
  s.lensproduct = "SV 1.5";
  StringList list;
  s.tolist(&list);
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{
                              "_PatReg_PatientID=ANNLEE1980LS1 1AA",
                              "_PatReg_TestingOptician=J. Doe",
                              "_PatReg_TestingDate=042025",
                              "_PatReg_TesmaraJobNumber=4294967301",
                              "_PatReg_TesmaraEnteredDate=250301",
                              "_PatReg_TestingDateFormatted=April 2025",
                              "_PatReg_TesmaraEnteredDateFormatted=01/03/2025",
                              "_PatReg_OrderValue=120.46",
                              "_PatReg_OrderValueDiv2=60.23",
                              "_PatReg_OrderTax=20.00",
                              "_PatReg_OrderValueEntered=TRUE",
                              "_PatReg_PaymentTaken=50.50",
                              "_PatReg_InvoiceDate=",
                              "_PatReg_InvoiceDateFormatted=01/01/2025 12:00:00",  // now
                              "_PatReg_FrameSupplier=Acme",
                              "_PatReg_FrameModel=",
                              "_PatReg_Colour=",
                              "_PatReg_Eye=52",
                              "_PatReg_DBL=18",
                              "_PatReg_lensproduct=SV 1.5",
                          }));

  patientorderdfn back;
  back.fromlist(&list);
  // Cut to 32 bits, this number would come back as 5.
  EXPECT_EQ(back.tesmarajobnumber, 4294967301LL);
  EXPECT_DOUBLE_EQ(back.ordervalue, 120.46);
  EXPECT_DOUBLE_EQ(back.ordervaluediv2, 60.23);
  EXPECT_TRUE(back.ordervalueentered);
  EXPECT_EQ(back.testingdate, "042025");
  EXPECT_EQ(back.lensproduct, "SV 1.5");

  struct Case {
    std::string testingdate, formatted;
  };
  // Months 13 and 00, an empty value and plain text all give an empty formatted date, not an
  // error.
  for (const Case& c : {Case{"122024", "December 2024"}, Case{"012030", "January 2030"},
                        Case{"132025", ""}, Case{"002025", ""}, Case{"", ""}, Case{"x", ""}}) {
    SCOPED_TRACE(c.testingdate);
    s.testingdate = c.testingdate;
    s.tolist(&list);
    // The list is reused from round to round, so the check also relies on tolist replacing the
    // entry written before.
    EXPECT_EQ(list.Values("_PatReg_TestingDateFormatted"), c.formatted);
  }

  // Formatted entries are not read back; only TRUE or 1 set the flag.
  for (const char* flag : {"yes", "true", "1", " 1", "0"}) {
    SCOPED_TRACE(flag);
    StringList given;
    given.Add(std::string("_PatReg_OrderValueEntered=") + flag);
    given.Add("_PatReg_TestingDateFormatted=May 2020");
    // The largest signed 64-bit value, which would lose its last digits if it passed through a
    // double.
    given.Add("_PatReg_TesmaraJobNumber=9223372036854775807");
    patientorderdfn r;
    r.fromlist(&given);
    // Case does not matter for the word, but " 1" with a leading blank does not count as 1.
    EXPECT_EQ(r.ordervalueentered, std::string(flag) == "true" || std::string(flag) == "1");
    EXPECT_EQ(r.testingdate, "");
    EXPECT_EQ(r.tesmarajobnumber, 9223372036854775807LL);
  }
}

TEST_F(PatientTest, PatientsAreFoundByIdDetailsAndPartOfTheirKey) {
  tzypatientreg& r = openregister();
  // The two Ann Lee records differ only in birth year, and the other names carry a single and a
  // double quote, the characters that could end a text literal early.
  for (const patientregisterdfn& p :
       {patient("Ann", "Lee", "1980", "LS1 1AA"), patient("Bob", "O'Neil", "1975", "YO1 7HH"),
        patient("Cy", "\"Quote\"", "2001", "M1 1AA"), patient("Ann", "Lee", "1990", "LS1 1AA")}) {
    r.d = p;
    ASSERT_TRUE(r.adddata()) << globaljarerror->errormess;
  }
  EXPECT_EQ(one("SELECT GROUP_CONCAT(PatientID ORDER BY PatientID SEPARATOR '|') FROM "
                "patient_register"),
            "ANNLEE1980LS1 1AA|ANNLEE1990LS1 1AA|BOBO'NEIL1975YO1 7HH|CY\"QUOTE\"2001M1 1AA");

  struct IdCase {
    std::string id;
    bool found;
  };
  for (const IdCase& c : {IdCase{"BOBO'NEIL1975YO1 7HH", true}, IdCase{"annlee1980ls1 1aa", true},
                          IdCase{"CY\"QUOTE\"2001M1 1AA", true}, IdCase{"\" OR \"1\"=\"1", false},
                          IdCase{"", false}}) {
    SCOPED_TRACE(c.id);
    // An error left by an earlier round would make the jarok check below fail for the wrong
    // reason.
    globaljarerror->clearerror();
    EXPECT_EQ(r.findbypatientid(c.id), c.found);
    // Finding no row is an ordinary result and must not set the error.
    EXPECT_TRUE(jarok()) << globaljarerror->errormess;
    if (c.found) {
      r.gotofirst();
      r.readdata();
      // The lower-case id finds the row too, so both sides are raised to upper case before they
      // are compared.
      EXPECT_EQ(uppertext(r.d.patientid), uppertext(c.id));
      EXPECT_EQ(r.d.town, "Leeds");
    }
  }

  struct DetailCase {
    std::string first, last, postcode;
    int rows;
  };
  // The birth date is not asked for, so Ann Lee with LS1 1AA gives two rows. The last case would
  // match every row if its quote ended the literal.
  for (const DetailCase& c :
       {DetailCase{"Ann", "Lee", "LS1 1AA", 2}, DetailCase{"Bob", "O'Neil", "YO1 7HH", 1},
        DetailCase{"Cy", "\"Quote\"", "M1 1AA", 1}, DetailCase{"Ann", "Lee", "LS2", 0},
        DetailCase{"Ann", "\" OR 1=1 OR \"", "x", 0}}) {
    SCOPED_TRACE(c.first + " " + c.last);
    EXPECT_EQ(r.findbydetails(c.first, c.last, c.postcode), c.rows > 0);
    EXPECT_EQ(r.numberofrecords(), c.rows);
  }

  struct LikeCase {
    std::string part;
    int rows;
  };
  // The part may stand anywhere in the key: 1AA is in both Ann Lee keys and in M1 1AA. The
  // characters % and _ are taken literally and no key has them, while an empty part matches all
  // four rows.
  for (const LikeCase& c : {LikeCase{"LEE19", 2}, LikeCase{"o'neil", 1}, LikeCase{"1AA", 3},
                            LikeCase{"%", 0}, LikeCase{"_", 0}, LikeCase{"", 4}}) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(r.loadalllike(c.part), c.rows > 0);
    EXPECT_EQ(r.numberofrecords(), c.rows);
  }

  StringList keys;
  keys.Add("old");
  r.makepatientkeylist(keys);
  // The list is replaced, so "old" does not count, and the lowest key comes first.
  ASSERT_EQ(keys.Count(), 4);
  EXPECT_EQ(keys[0], patient("Ann", "Lee", "1980", "LS1 1AA").encodeline());

  // getself searches the empty key.
  r.d = patient("Ann", "Lee", "1980", "LS1 1AA");
  EXPECT_FALSE(r.getself());
}

TEST_F(PatientTest, SalesAreFoundByParsedJobNumbersAndDates) {
  tzypatientorder& s = opensales();
  // The statistics view has one row for each column of an index, so DISTINCT keeps an index over
  // several columns from being listed twice.
  EXPECT_EQ(one("SELECT GROUP_CONCAT(DISTINCT index_name ORDER BY index_name) FROM "
                "information_schema.statistics WHERE table_schema = '" +
                dbname + "' AND table_name = 'patient_register_sales'"),
            "PatientID,PRIMARY,TesmaraEnteredDate");
  const std::int64_t big = 4294967301LL;  // 2^32 + 5
  // The dates surround January 2025: its first and last day, one in the middle, and the days just
  // before and after it.
  addsale(big, "250115");
  addsale(1001, "250101");
  addsale(1002, "250131");
  addsale(1003, "250201");
  addsale(1004, "241231");
  EXPECT_EQ(one("SELECT TesmaraJobNumber FROM patient_register_sales WHERE TesmaraEnteredDate = "
                "'250115'"),
            "4294967301");

  struct JobCase {
    std::string jobnum;
    int rows;
    bool refused;
  };
  // Blanks around the number and a plus sign are accepted. Trailing text, an empty value,
  // hexadecimal and 99999999999999999999, which is beyond 64 bits, are refused.
  for (const JobCase& c :
       {JobCase{"4294967301", 1, false}, JobCase{" 1001 ", 1, false}, JobCase{"+1002", 1, false},
        JobCase{"999", 0, false}, JobCase{"1001 OR 1=1", 0, true}, JobCase{"", 0, true},
        JobCase{"0x3E9", 0, true}, JobCase{"99999999999999999999", 0, true}}) {
    SCOPED_TRACE(c.jobnum);
    globaljarerror->clearerror();
    // Emptied just before the call, so that sent holds only what this find causes.
    sent.clear();
    EXPECT_EQ(s.findbyjobnumber(c.jobnum), c.rows);
    // 999 is a valid number without a sale: no rows, but no error either, unlike a refused value.
    EXPECT_EQ(jarok(), !c.refused);
    if (c.refused) {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(globaljarerror->errorcode, jarerrSql);
    }
  }
  // The last case of the loop was refused, so a fresh find is needed before a row can be read.
  s.findbyjobnumber("4294967301");
  s.gotofirst();
  s.readdata();
  EXPECT_EQ(s.d.tesmarajobnumber, big);
  EXPECT_DOUBLE_EQ(s.d.ordervalue, 120.5);

  struct RangeCase {
    std::string from, to;
    int rows;
    bool refused;
  };
  // Both ends count: 250101 to 250131 takes the 1st, 15th and 31st, and moving each end in by a
  // day leaves only the 15th. A reversed range of valid dates is empty but not refused.
  for (const RangeCase& c :
       {RangeCase{"250101", "250131", 3, false}, RangeCase{"250102", "250130", 1, false},
        RangeCase{"241231", "250201", 5, false}, RangeCase{"250201", "250101", 0, false},
        RangeCase{"250101", "250231", 0, true},  // no 31 February
        RangeCase{"250101", "250131 OR 1=1", 0, true}, RangeCase{"2501", "250131", 0, true},
        RangeCase{"", "", 0, true}}) {
    SCOPED_TRACE(c.from + " " + c.to);
    globaljarerror->clearerror();
    sent.clear();
    EXPECT_EQ(s.findbydaterange(c.from, c.to), c.rows);
    EXPECT_EQ(jarok(), !c.refused);
    if (c.refused) {
      EXPECT_TRUE(sent.empty());
    }
  }

  // getself searches the empty key: only a row with an empty PatientID is found.
  s.findbyjobnumber("1001");
  // Job 1001 was saved under the default id X, so the empty key does not match it.
  EXPECT_FALSE(s.getself());
  addsale(1005, "250301", "");
  s.findbyjobnumber("1005");
  EXPECT_TRUE(s.getself());
}

TEST_F(PatientTest, PersonalDataStaysOutOfTheStatementLog) {
  db->logname = layer->temp.path() + "statements.log";
  tzypatientreg& r = openregister();
  tzypatientorder& s = opensales();
  // Logging asked for through the table layer or the classes: the register logs nothing.
  static_cast<tmysqljartable&>(r).setlogging("ann", "register");
  s.setlogging("ann", "sales");
  // These names occur nowhere else in the tests here, so finding one in the log can only come from
  // the calls below.
  r.d = patient("Zelda", "Privatename", "1970", "ZZ9 9ZZ");
  ASSERT_TRUE(r.adddata());
  r.findbydetails("Zelda", "Privatename", "ZZ9 9ZZ");
  r.findbypatientid("ZELDAPRIVATENAME1970ZZ9 9ZZ");
  r.loadalllike("PRIVATENAME");
  StringList keys;
  r.makepatientkeylist(keys);
  s.findbyjobnumber("77");
  s.findbydaterange("250101", "250131");
  // The flag set through the base class is on, so the register's statements have to stay out of
  // the log by other means than the flag. The sales object's own setlogging leaves its flag off.
  EXPECT_TRUE(r.logging);
  EXPECT_FALSE(s.logging);
  // Another table with logging on writes its statements there.
  tmysqljartable& other = opentable("settings");
  other.setlogging("ann", "settings");
  // A control: without a statement that does reach the log, the missing names would also fit a log
  // that was never written.
  other.runsql("select * from settings where IDField = \"CONTROLROW\"");
  // A missing file reads as an empty text, so the CONTROLROW check fails instead of the read.
  const std::string log =
      std::filesystem::exists(db->logname) ? readfile(db->logname) : std::string();
  EXPECT_EQ(log.find("Privatename"), std::string::npos) << log;
  // The key holds the name in upper case, so both spellings have to be searched for.
  EXPECT_EQ(log.find("PRIVATENAME"), std::string::npos) << log;
  EXPECT_EQ(log.find("ZZ9"), std::string::npos) << log;
  EXPECT_NE(log.find("CONTROLROW"), std::string::npos) << log;
}

// ---- The patient register family of the data application object -------------------------------

class PatientFamilyTest : public PatientTest {
 protected:
  void SetUp() override {
    PatientTest::SetUp();
    // The application object opens the database itself from the configuration written next, so the
    // fixture's own object is dropped first.
    db.reset();
    writeconfig(layer->datafolder, labconfig());
  }
};

TEST_F(PatientFamilyTest, OpensChecksAndClosesOnAFreshAndAnExistingDatabase) {
  // The second round finds the tables that the first one created, which covers opening without
  // creating.
  for (const char* round : {"fresh", "existing"}) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(openzydataapp());
    zydataapp& app = *globalzydataapp;
    EXPECT_FALSE(app.PatientRegisterOpened);
    EXPECT_TRUE(app.CheckPatientRegisterOpen("ann"));
    ASSERT_NE(app.PatientRegisterObj, nullptr);
    ASSERT_NE(app.PatientOrderObj, nullptr);
    EXPECT_TRUE(app.PatientRegisterObj->TableOpen);
    EXPECT_TRUE(app.PatientOrderObj->TableOpen);
    EXPECT_FALSE(app.PatientOrderObj->refreshonfind);
    tzypatientreg* first = app.PatientRegisterObj.get();
    EXPECT_TRUE(app.CheckPatientRegisterOpen("ann"));
    // The same address shows that a second check reuses the open object. It is the last use of
    // first, because closing the tables destroys that object.
    EXPECT_EQ(app.PatientRegisterObj.get(), first);
    EXPECT_EQ(count("patient_register"), 0);

    app.ClosePatientRegisterTables();
    EXPECT_FALSE(app.PatientRegisterOpened);
    EXPECT_EQ(app.PatientRegisterObj, nullptr);
    EXPECT_EQ(app.PatientOrderObj, nullptr);
    app.OpenPatientRegistertables("ann");
    EXPECT_TRUE(app.PatientRegisterOpened);
    // Ends the round so that the next one begins with a new application object and the register
    // closed.
    closezydataapp();
  }
}

}  // namespace
