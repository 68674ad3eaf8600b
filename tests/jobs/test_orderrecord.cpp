// Job status names, order keys, attribute letters and the tracking line: no database.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "jobs/jobstatus.h"
#include "jobs/qzrorder.h"
#include "platform/datetime.h"
#include "platform/system.h"
#include "platform/scopedprovider.h"
#include "tests/support/tempdir.h"

TEST(JobStatus, NamesBothWays) {
  struct Case {
    int number;
    const char* name;
  } cases[] = {{37, "Stamping"}, {36, "Frame repair"}, {100, "Shipped"}, {99, "Sent"},
               {98, "Part Sent"}, {-3, "EDI Queue"}, {0, "Entered"}, {13, "Cancelled"},
               {28, "Lenses received"}, {121, "Invoiced"}, {120, "Invoiced(I)"}};
  for (const Case& c : cases) {
    EXPECT_EQ(jobstatustext(c.number), c.name);
    EXPECT_EQ(jobstatusnumber(c.name), c.number) << c.name;
  }
  // A number without a name comes back as its digits. -4 and 122 lie just outside the named -3 and
  // 121.
  EXPECT_EQ(jobstatustext(22), "22");
  EXPECT_EQ(jobstatustext(-4), "-4");
  EXPECT_EQ(jobstatustext(122), "122");
  // The lookup is exact in case and blanks, and -1 means not found: "Shipped" is 100 but "shipped"
  // is unknown, and the leading blank in " Sent" is not trimmed.
  EXPECT_EQ(jobstatusnumber("shipped"), -1);
  EXPECT_EQ(jobstatusnumber("Lenses Received"), -1);
  EXPECT_EQ(jobstatusnumber("On Hold"), -1);
  EXPECT_EQ(jobstatusnumber(" Sent"), -1);
}

TEST(OrderRecord, OrderKeys) {
  TDBorder o;
  o.orderrec.Accountno = "ab1";
  o.orderrec.Reference = "ref 7";
  // The key is the account padded with blanks to ten characters, then the padded reference, both
  // in upper case. The fixed width keeps the reference at the same position whatever the account's
  // length.
  EXPECT_EQ(o.makeorderid(), "AB1       REF 7                         ");
  o.orderrec.Accountno = "LONGACCOUNT99";
  EXPECT_EQ(o.makeorderid().substr(0, 10), "LONGACCOUN");
  // With this switch the entered stamp takes the place of the reference. A stamp without seconds
  // is filled up with zeros, so 2501011230 becomes 250101123000, and the account is still cut to
  // ten characters.
  o.UseEnteredasOrderid = true;
  o.orderrec.EnteredDate = "2501011230";
  EXPECT_EQ(o.makeorderid(), "LONGACCOUN250101123000");
  EXPECT_EQ(o.makecustomerid("x"), "X         ");
}

TEST(OrderRecord, AttributeLetters) {
  // The order type picks one letter and, for some types, the frame type adds a second: 11 with 8
  // gives X and C, while 31 gives Z alone. Letters from an earlier choice are removed first and
  // the rest keep their order, so "8UA9" loses U and A, keeps 89 and gets WB at the end. Type 99
  // has no letter.
  struct Case {
    int ordertype, frametype;
    const char* before;
    const char* after;
  } cases[] = {
      {0, 1, "", "U"},       {31, 1, "", "Z"},       {1, 0, "", "WA"},    {1, 7, "", "WB"},
      {11, 8, "", "XC"},     {21, 4, "", "VD"},      {41, 9, "", "YE"},   {1, -1, "", "WE"},
      {51, 1, "", "T"},      {61, 1, "", "S"},       {99, 1, "", ""},     {1, 1, "8UA9", "89WB"},
  };
  for (const Case& c : cases) {
    TDBorder o;
    o.orderrec.Attributes = c.before;
    o.SetAttributes(c.ordertype, c.frametype);
    EXPECT_EQ(o.orderrec.Attributes, c.after) << c.ordertype << "/" << c.frametype;
  }
  TDBorder o;
  o.orderrec.Attributes = "AB";
  o.AddAttribute('A');
  EXPECT_EQ(o.orderrec.Attributes, "AB");
  o.RemoveAttribute('A');
  EXPECT_EQ(o.orderrec.Attributes, "B");
  o.orderrec.Attributes = "ABCH";
  // The argument is a set of letters, not a substring: "CA" takes both A and C out of "ABCH".
  o.RemoveAttributes("CA");
  EXPECT_EQ(o.orderrec.Attributes, "BH");
  EXPECT_TRUE(o.getWholesaleattribute());
  EXPECT_EQ(o.getordertypefromattribute(), "31");
  o.orderrec.Attributes = "XAW";
  // X stands for type 11 and W for type 1. With both present the answer is 1, so the letter that
  // comes first in the string does not decide.
  EXPECT_EQ(o.getordertypefromattribute(), "1");
  // Adding a letter that is there writes nothing (no data set attached: no error either).
  o.SetAttribute('A', true);
  EXPECT_TRUE(o.pp);
}

TEST(OrderRecord, CancelledAndJobNumbers) {
  tdborderrec r;
  // 5000000000 is beyond 32 bits, so the number has to stay 64 bits wide both when it is parsed
  // and when it is turned back into text.
  r.setjobnum("5000000000");
  EXPECT_EQ(r.AutoJobnum, 5000000000LL);
  EXPECT_EQ(r.getjobnum(), "5000000000");
  EXPECT_FALSE(r.cancelledorder());
  r.OrderStatus = 13;
  EXPECT_TRUE(r.cancelledorder());
  // Status 13 is enough by itself. Here the status is 5 and the two dates, set together, make the
  // order count as cancelled.
  r.OrderStatus = 5;
  r.Cancelleddate = "250101";
  r.ScrapDate = "250102";
  EXPECT_TRUE(r.cancelledorder());
}

TEST(OrderRecord, DuplicateSteps) {
  // The step doubles with each block of ten numbers: up to 10 it is 1, from 11 it is 2, from 21 it
  // is 4. It stops growing at 256, which 81 reaches and 500 still gets.
  const int cases[][2] = {{0, 1}, {10, 1}, {11, 2}, {21, 4}, {31, 8}, {41, 16},
                          {51, 32}, {61, 64}, {71, 128}, {81, 256}, {500, 256}};
  for (const auto& c : cases) EXPECT_EQ(TDBorder::duplicatestep(c[0]), c[1]) << c[0];
}

// Without a data set the calls report error 10 in pperr instead of raising, and the overload
// taking a list also adds the code to it as text.
TEST(OrderRecord, NoDataSet) {
  TDBorder o;
  EXPECT_FALSE(o.findrecord("X"));
  EXPECT_EQ(o.pperr, 10);
  StringList errs;
  o.addrecord(errs);
  EXPECT_EQ(o.pperr, 10);
  ASSERT_EQ(errs.Count(), 1);
  EXPECT_EQ(errs[0], "10");
  o.updaterecord();
  EXPECT_EQ(o.pperr, 10);
  o.deleterecord();
  EXPECT_EQ(o.pperr, 10);
  EXPECT_FALSE(o.findjobnumbykey(5));
  EXPECT_EQ(o.pperr, 10);
}

// Fixes everything a tracking line depends on: the clock at 4 March 2025, 09:08:07, the day before
// the month in dates, and one order entered on 1 March with five target days. The clock and
// monthfirst are global, so TearDown puts both back for the tests that follow.
class TrackLine : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2025, 3, 4, 9, 8, 7)));
    savedmonthfirst = monthfirst;
    monthfirst = false;
    o.orderrec.Reference = "REF1";
    o.orderrec.AutoJobnum = 4711;
    o.orderrec.EnteredDate = "250301101500";
    o.orderrec.TargetDays = 5;
  }
  void TearDown() override {
    clock_.reset();
    monthfirst = savedmonthfirst;
  }
  // Optional, so that the replacement starts in SetUp and ends at the reset in TearDown rather
  // than with the object's lifetime.
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  bool savedmonthfirst = false;
  // Sets the status and frame flag on the shared order and returns letter and text as one string,
  // such as "J:Coating". The order keeps both values after the call.
  std::string status(int s, bool frame = false) {
    o.orderrec.OrderStatus = s;
    o.orderrec.FrameStatus = frame;
    char letter = ' ';
    std::string text;
    o.trackstatus(letter, text);
    return std::string(1, letter) + ":" + text;
  }
  TDBorder o;
};

// The frame flag changes the text but not the letter: 9 stays J and 50 stays P, both now waiting
// for the frame. Statuses 2, 34 and 99 give the same result with or without it.
TEST_F(TrackLine, StatusRules) {
  struct Case {
    int status;
    bool frame;
    const char* expected;
  } cases[] = {
      {6, false, "S:On Order"},         {12, false, "S:On Order"},
      {7, false, "P:Lenses Received"},  {2, false, "J:Customer services"},
      {9, false, "J:Coating"},          {85, false, "J:Coating"},
      {65, false, "T:Tinting"},         {77, false, "Q:QC"},
      {89, false, "Y:Ready"},           {34, false, "F:Frame Picked"},
      {14, false, "?:Problem"},         {13, false, "!:Cancelled"},
      {99, false, "Z:Sent"},            {120, false, "Z:Sent"},
      {4, false, "P:In production"},    {21, false, "P:In production"},
      {50, false, "P:In production"},   {0, false, "P:Pre-production"},
      {33, false, "P:Pre-production"},  {9, true, "J:Lenses ready - waiting for frame"},
      {2, true, "J:Customer services"}, {34, true, "F:Frame Picked"},
      {99, true, "Z:Sent"},             {50, true, "P:Lenses ready - waiting for frame"},
  };
  for (const Case& c : cases) EXPECT_EQ(status(c.status, c.frame), c.expected) << c.status;
}

TEST_F(TrackLine, Lines) {
  o.orderrec.OrderStatus = 9;
  // The estimate is the entered date plus the target days, 1 March + 5 = 06/03/2025. The later
  // date and time, 040325 and 090807, come from the fixed clock.
  EXPECT_EQ(o.maketrkstr("", ""), "REF1,4711,J,06/03/2025,Coating,040325,090807,N,N,@,9,,");
  // In this mode the line ends before the "@", so the status number is not sent.
  o.TRkLabmanmode = true;
  EXPECT_EQ(o.maketrkstr("", ""), "REF1,4711,J,06/03/2025,Coating,040325,090807,N,N");
  o.TRkLabmanmode = false;
  // Sent: date, time and estimate from the completion stamp.
  o.orderrec.OrderStatus = 99;
  o.orderrec.ReceivedDate = "2503031415";
  EXPECT_EQ(o.maketrkstr("", ""), "REF1,4711,Z,03/03/2025,Sent,030325,141500,N,N,@,99,,");
  // Cancelled without any stamp: empty date, time "00", the estimate stays empty.
  o.orderrec.OrderStatus = 13;
  o.orderrec.ReceivedDate.clear();
  EXPECT_EQ(o.maketrkstr("", " "), "REF1,4711,!,,Cancelled,,00,N,N,@,13,,");
  // The cancel date now fills both the estimate and the date field. It holds no time of day, so
  // the time stays "00".
  o.orderrec.Cancelleddate = "250302";
  EXPECT_EQ(o.maketrkstr("", " "), "REF1,4711,!,02/03/2025,Cancelled,020325,00,N,N,@,13,,");
  // A single blank: no estimate, except for waiting frames.
  o.orderrec.OrderStatus = 50;
  EXPECT_EQ(o.maketrkstr("", " "), "REF1,4711,P,,In production,040325,090807,N,N,@,50,,");
  o.orderrec.OrderStatus = 63;
  EXPECT_EQ(o.maketrkstr("", " "), "REF1,4711,P,Pending,In production,040325,090807,N,N,@,63,,");
  o.orderrec.OrderStatus = 50;
  // The first argument replaces the order's reference and is quoted because of its comma, which
  // would otherwise split the field in two. The second replaces the computed estimate.
  EXPECT_EQ(o.maketrkstr("A,B", "250401"),
            "\"A,B\",4711,P,01/04/2025,In production,040325,090807,N,N,@,50,,");
  // An empty reference is written as one blank, so the first field is never empty here.
  o.orderrec.Reference = "";
  EXPECT_EQ(o.maketrkstr("", " ").substr(0, 6), " ,4711");
}

TEST_F(TrackLine, TextsFromIniOrDefaults) {
  testsupport::TempDir temp;
  const std::string saved = datafoldercache;
  // The ini file is looked for in this folder. It does not exist at the first read, which
  // therefore gives the defaults; the second read finds the file written below.
  datafoldercache = temp.path();
  o.readtrackmessages();
  EXPECT_EQ(o.QCmessage, "QC");
  EXPECT_EQ(o.JobFailedmessage, "Problem");
  temp.write("Tesmaratrk.ini", "[TRACK]\r\nqc=Quality\r\nFailed=Oops\r\nSent=never read\r\n");
  o.readtrackmessages();
  EXPECT_EQ(o.QCmessage, "Quality");
  EXPECT_EQ(o.JobFailedmessage, "Oops");
  // Sent is in the file but is not among the keys that are read, so its default stays. On Order is
  // not in the file and keeps its default too.
  EXPECT_EQ(o.SentMessage, "Sent");
  EXPECT_EQ(o.OnOrderMessage, "On Order");
  datafoldercache = saved;
}
