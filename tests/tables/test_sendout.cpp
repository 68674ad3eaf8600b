// The send-out table on the real server, opened through the data application object: keys
// with and without a version, the "!" of a missing date, sent-back marking, the merge of an
// extract batch, filling in the production start, the selections (the outstanding one over
// the 183 days up to a day, today by default) and removal by day.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/datetime.h"
#include "tests/tables/apptablestest.h"

namespace {

// Checks the send-out table by placing rows with plain SQL, running one operation of the table
// object and reading the rows back with plain SQL. The object belongs to the application object,
// so a reference to it is good only until the send-out table is closed. Rows written directly are
// unknown to an object that is already open until it selects again or is reopened. Tests that
// depend on the current day set the layer's clock before the operation, so their expected dates
// are fixed.
class SendoutTest : public apptablestest::AppTablesTest {
 protected:
  // Opening the application comes first, since it owns the send-out object. The pointer check
  // makes sure the global accessor and the application hand out the same object.
  tzysendout& sendouts() {
    openapp();
    EXPECT_TRUE(app->CheckSendOutOpen("ann"));
    EXPECT_EQ(getsendoutobj(), app->Sendoutobj.get());
    return *app->Sendoutobj;
  }
  // A row as stored: job, version, sent out, sent back.
  void stored(std::int64_t job, const std::string& version, const std::string& out,
              const std::string& back) {
    // The key is the padded job number followed by the version, so callers pass the version with
    // two digits: job 1 and "01" give 0000000000000101. The time columns are left out and stay
    // NULL.
    conn.Execute(
        "INSERT INTO sendout (Keycode, Jobnum, Version, DateSentOut, DateSentback) "
        "VALUES (" +
        q(tzysendout::makejobnum(job) + version) + ", " + std::to_string(job) + ", " + q(version) +
        ", " + q(out) + ", " + q(back) + ")");
  }
  // CONCAT_WS skips NULL arguments together with their separator, so each column is turned into
  // empty text first. That keeps four fixed places: a row sent out on 240110 and not back reads
  // "240110||!|".
  std::string dates(const std::string& key) {
    return one(
        "SELECT CONCAT_WS(\"|\", IFNULL(DateSentOut, \"\"), IFNULL(TimeSentOut, \"\"), "
        "IFNULL(DateSentback, \"\"), IFNULL(TimeSentback, \"\")) FROM sendout WHERE "
        "Keycode = " +
        q(key));
  }
  // Field 0 is the Keycode column, so the list shows both which rows were selected and their
  // order.
  std::vector<std::string> keys(tzysendout& t) {
    std::vector<std::string> out;
    t.WhileNotEOF([&] { out.push_back(t.getfield(0)); });
    return out;
  }
};

TEST_F(SendoutTest, KeysWithAndWithoutVersion) {
  struct Case {
    std::int64_t job;
    std::string version, key;
  };
  tzysendout t;
  // The job is padded to 14 digits and the version to two: 12345 and "3" give 00000000012345 and
  // 03. An empty version counts as 01, and "123" keeps its last two characters, 23. A job of 15
  // digits is not cut, so its key grows to 17 characters.
  for (const Case& c : {Case{12345, "3", "0000000001234503"}, Case{12345, "", "0000000001234501"},
                        Case{12345, "02", "0000000001234502"}, Case{7, "123", "0000000000000723"},
                        Case{123456789012345, "1", "12345678901234501"}}) {
    SCOPED_TRACE(c.key);
    t.d.jobnum = c.job;
    t.d.version = c.version;
    EXPECT_EQ(t.makekey(), c.key);
    std::int64_t job = 0;
    std::string version;
    tzysendout::decodekey(c.key.substr(0, 16), job, version);
    // Cutting a 17-character key to 16 moves the split between job and version, so only keys of
    // the normal length are compared after decoding.
    if (c.key.size() == 16) {
      EXPECT_EQ(job, c.job);
      // The version comes back in its two-digit form, "03" where "3" was given.
      EXPECT_EQ(version, c.key.substr(14));
    }
  }
  // Starts at -1 so that the 0 expected below must have been set by decodekey. Letters in the job
  // part give job 0, while the version is still taken from the last two characters.
  std::int64_t job = -1;
  std::string version;
  tzysendout::decodekey("ABCDEFGHIJKLMN02", job, version);
  EXPECT_EQ(job, 0);
  EXPECT_EQ(version, "02");
}

TEST_F(SendoutTest, CreatedWithItsIndexesAndAMissingDateStoredAsTheMarker) {
  tzysendout& t = sendouts();
  EXPECT_EQ(columncount("sendout"), 16);
  EXPECT_EQ(indexes("sendout"),
            "PRIMARY:Keycode:0;Index 2:DateSentOut:1;Index 3:DateSentback:1;Index 4:QCDate:1;");
  EXPECT_EQ(t.Nulldate, "!");

  // A moment needs 12 characters, six for the date and six for the time. With 11 neither part is
  // used: the date becomes the marker and the time stays empty. Version "2A" ends up as 02 in the
  // key.
  ASSERT_TRUE(t.AddSendout(12345, "2A", "RX", "SUPP1", "24011010150"));  // 11 characters
  EXPECT_EQ(dates("0000000001234502"), "!||!|");
  // Splits into 240110 and 101500. The sent-back date gets the marker at once, because a new row
  // is not back yet.
  ASSERT_TRUE(t.AddSendout(12345, "3", "RX", "SUPP1", "240110101500"));
  EXPECT_EQ(dates("0000000001234503"), "240110|101500|!|");
  EXPECT_FALSE(t.AddSendout(12345, "3", "RX", "SUPP1", "240110101500"));  // the key is taken

  ASSERT_TRUE(t.ReadSendout(12345));
  EXPECT_EQ(keys(t), (std::vector<std::string>{"0000000001234502", "0000000001234503"}));
  ASSERT_TRUE(t.gotofirst());
  t.readdata();
  EXPECT_EQ(t.d.version, "02");
  EXPECT_EQ(t.d.supplier, "SUPP1");
  // The marker lives in the table only; reading turns it into empty text. IsNullDate accepts both
  // forms, so it works on record values and on raw column values.
  EXPECT_EQ(t.d.datesentout, "");
  EXPECT_EQ(t.d.datesentback, "");
  EXPECT_TRUE(t.IsNullDate(t.d.datesentout));
  EXPECT_TRUE(t.IsNullDate("!"));
  EXPECT_FALSE(t.IsNullDate("240110"));

  // A job number beyond 32 bits is written and read back.
  ASSERT_TRUE(t.AddSendout(9876543210LL, "1", "RX", "SUPP2", "240110101500"));
  ASSERT_TRUE(t.ReadSendout(9876543210LL));
  ASSERT_TRUE(t.gotofirst());
  t.readdata();
  EXPECT_EQ(t.d.jobnum, 9876543210LL);
}

TEST_F(SendoutTest, OutstandingOverTheLast183Days) {
  tzysendout& t = sendouts();
  // Makes 1 July 2024 today, so the case with an empty date and the one with 240701 must give the
  // same jobs.
  layer->setclock(platform::encodedatetime(2024, 7, 1, 9, 0, 0));
  stored(1, "01", "240110", "!");       // out, not back
  stored(2, "01", "240110", "");        // out, back column empty
  stored(3, "01", "240110", "240615");  // back before the day
  stored(4, "01", "240110", "240705");  // back after the day
  stored(5, "01", "231231", "!");       // 183 days before the day
  stored(6, "01", "231230", "!");       // 184 days before
  stored(7, "01", "240702", "!");       // after the day
  struct Case {
    std::string name, adate;
    std::vector<std::int64_t> jobs;
  };
  // A row counts as outstanding when it was sent out inside the window and was not back by the
  // day, so job 4, back on 240705, is still out on 240701. For 240710 the window starts on 240109:
  // job 5 drops out, job 4 is back by then, and job 7 has been sent out.
  for (const Case& c :
       {Case{"today", "", {1, 2, 4, 5}}, Case{"a given day", "240701", {1, 2, 4, 5}},
        Case{"a later day", "240710", {1, 2, 7}}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(t.LoadOutstanding(c.adate));
    std::vector<std::int64_t> jobs;
    t.WhileNotEOF([&] {
      t.mapfields();
      jobs.push_back(t.d.jobnum);
    });
    // Sorting makes the check independent of the order in which the selection returns its rows.
    std::sort(jobs.begin(), jobs.end());
    EXPECT_EQ(jobs, c.jobs);
  }
}

TEST_F(SendoutTest, TheOtherSelections) {
  tzysendout& t = sendouts();
  stored(10, "01", "240110", "!");
  stored(10, "02", "240111", "240112");
  stored(11, "01", "240112", "!");
  stored(12, "01", "240201", "240210");
  struct Case {
    std::string name;
    std::function<int()> select;
    int rows;
  };
  // Both ends of a range count, so 240110 to 240112 finds both rows of job 10 and job 11. Only
  // 240112 lies in the January range of returns; the marker is not taken for a date. Day 240112
  // finds one return and one sending. A limit of -1 means no limit, while 0 really means no rows.
  const std::vector<Case> cases = {
      {"sent out between",
       [&] {
         t.LoadSentoutbetween("240110", "240112");
         return t.numberofrecords();
       },
       3},
      {"sent back between",
       [&] {
         t.LoadSentbackbetween("240101", "240131");
         return t.numberofrecords();
       },
       1},
      {"out or back on a day", [&] { return t.ReadforDate("240112"); }, 2},
      {"from a job on", [&] { return t.ReadAfterJob(11, -1); }, 2},
      {"from a job on, limited", [&] { return t.ReadAfterJob(10, 2); }, 2},
      {"from a job on, none", [&] { return t.ReadAfterJob(10, 0); }, 0},
      {"every version of a job",
       [&] {
         t.ReadSendout(10);
         return t.numberofrecords();
       },
       2},
  };
  for (bool ordered : {false, true}) {  // and with the lab configuration's ORDERBY=1
    app->dbobj->wantordered1 = ordered;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (ordered ? " ordered" : ""));
      t.repeatlastsql = true;
      EXPECT_EQ(c.select(), c.rows);
    }
  }
}

TEST_F(SendoutTest, RecordsTheFirstVersionNotBack) {
  // Called for its effect only: the table has to exist before rows are stored directly.
  sendouts();
  stored(20, "01", "240110", "240111");
  stored(20, "02", "240110", "!");
  stored(20, "03", "240110", "!");
  stored(21, "01", "240110", "!");
  app->CloseSendOut();  // opened again: the rows stored since are loaded
  ASSERT_TRUE(app->CheckSendOutOpen("ann"));
  // Taken after the reopening, because closing ends the life of the earlier object.
  tzysendout& reopened = *app->Sendoutobj;
  layer->setclock(platform::encodedatetime(2024, 1, 15, 14, 30, 5));
  // Version 01 is already back, so 02 is the first one open and gets the clock's day and time,
  // 240115 and 143005. One call marks one row: 03 stays out, and job 21 is not touched.
  reopened.RecordSentback(20);
  EXPECT_EQ(dates("0000000000002001"), "240110||240111|");
  EXPECT_EQ(dates("0000000000002002"), "240110||240115|143005");
  EXPECT_EQ(dates("0000000000002003"), "240110||!|");
  EXPECT_EQ(dates("0000000000002101"), "240110||!|");
  reopened.RecordSentback(99);  // no row: nothing happens
  EXPECT_EQ(count("sendout"), 4);
}

TEST_F(SendoutTest, MergesAnExtractBatch) {
  tzysendout& t = sendouts();
  stored(30, "01", "240110", "!");
  // Gives the stored row values that differ from the extract, so the check below can tell a kept
  // column from an overwritten one: the supplier stays OLD, the frame date moves from 240101 to
  // 240103.
  conn.Execute("UPDATE sendout SET Suppcode = \"OLD\", FrameinDate = \"240101\" WHERE Jobnum = 30");
  tnamevaluelist batch;
  // The parts between colons are entered date, supplier, sent out, sent back, frame in,
  // production, quality control and sent date. The two moments carry date and time together, so
  // 240120090000 is stored as 240120 and 090000. Empty parts keep their colons, or the later dates
  // would move to the wrong columns.
  batch.setnamevalue("0000000000003001", "240102:NEWSUP:240111101500:240120090000:240103:::");
  batch.setnamevalue("0000000000003101", "240105:SUP31:240106080000:::240107:240108:240109");
  batch.setnamevalue("not a key", "240105:X:240106080000::::::");
  // The third name of the batch is not in this list, and the count of 2 below shows that it adds
  // no row.
  StringList keys({"0000000000003001", "0000000000003101"});
  t.ApplySendOutExtract(batch, keys);

  EXPECT_EQ(count("sendout"), 2);
  // The stored row keeps its supplier and sent-out date; the rest follows the extract.
  EXPECT_EQ(one("SELECT CONCAT_WS(\"|\", Suppcode, EnteredDate, DateSentOut, DateSentback, "
                "TimeSentback, IFNULL(FrameinDate, \"-\")) FROM sendout WHERE Jobnum = 30"),
            "OLD|240102|240110|240120|090000|240103");
  // A new key is added with the extract's dates.
  EXPECT_EQ(one("SELECT CONCAT_WS(\"|\", Jobnum, Version, Suppcode, EnteredDate, DateSentOut, "
                "TimeSentOut, DateSentback, IFNULL(FrameinDate, \"\"), ProductionDate, QCDate, "
                "SentDate) FROM sendout WHERE Keycode = \"0000000000003101\""),
            "31|01|SUP31|240105|240106|080000|!||240107|240108|240109");

  // The same batch again changes nothing where both dates are set.
  const std::string before =
      one("SELECT CONCAT_WS(\"|\", Keycode, Suppcode, EnteredDate, "
          "DateSentOut, DateSentback, FrameinDate) FROM sendout WHERE "
          "Jobnum = 30");
  t.ApplySendOutExtract(batch, keys);
  EXPECT_EQ(one("SELECT CONCAT_WS(\"|\", Keycode, Suppcode, EnteredDate, DateSentOut, "
                "DateSentback, FrameinDate) FROM sendout WHERE Jobnum = 30"),
            before);
  EXPECT_EQ(count("sendout"), 2);
  // The merge must leave nothing waiting to be written, and buffering must be off when it returns.
  EXPECT_FALSE(t.UpdatesPending());
  EXPECT_EQ(t.flushcount, 0);
}

TEST_F(SendoutTest, FillsInTheProductionStart) {
  struct Case {
    std::string name;
    sendoutdefn in;
    std::string startprod, qc;
  };
  // All nine arguments are text, so a swapped pair would still compile; the order is that of the
  // assignments below.
  auto rec = [](std::string entered, std::string framein, std::string out, std::string outtime,
                std::string back, std::string backtime, std::string start, std::string qc,
                std::string sent) {
    sendoutdefn d;
    d.entereddate = entered;
    d.frameindate = framein;
    d.datesentout = out;
    d.timesentout = outtime;
    d.datesentback = back;
    d.timesentback = backtime;
    d.startproddate = start;
    d.QCdate = qc;
    d.completeddate = sent;
    return d;
  };
  // The start is the latest of entered, frame in, sent out and sent back, where a moment
  // contributes its time without the seconds: 240106 and 090000 give 2401060900. A date without a
  // time stays at six characters. An empty quality control date is first taken from the sent date;
  // if both are empty, nothing is filled in.
  for (const Case& c : {
           Case{"the latest of the four",
                rec("240101", "240103", "240105", "101500", "240106", "090000", "", "240110", ""),
                "2401060900", "240110"},
           Case{"frame in last",
                rec("240101", "240107", "240105", "101500", "", "", "", "240110", ""), "240107",
                "240110"},
           Case{"quality control from the sent date",
                rec("240101", "", "", "", "", "", "", "", "240111"), "240101", "240111"},
           Case{"a production start is kept",
                rec("240101", "240107", "", "", "", "", "240102", "240110", ""), "240102",
                "240110"},
           Case{"nothing without quality control",
                rec("240101", "240107", "", "", "", "", "", "", ""), "", ""},
       }) {
    SCOPED_TRACE(c.name);
    // fillingaps changes the record in place, so it works on a copy of the constant case.
    sendoutdefn d = c.in;
    d.fillingaps();
    EXPECT_EQ(d.startproddate, c.startprod);
    EXPECT_EQ(d.QCdate, c.qc);
  }
}

TEST_F(SendoutTest, RemovesOnlyARealDay) {
  tzysendout& t = sendouts();
  stored(40, "01", "240110", "!");
  stored(41, "01", "240110", "!");
  stored(42, "01", "240111", "!");
  // The refused texts cover an empty day, one too short, one too long, a day the calendar lacks
  // (30 February), a wildcard and text with a quote. The count after each shows that no row was
  // removed.
  for (const char* refused : {"", "2401", "240230", "24011%", "2401100", "\" or 1=1 -- "}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(t.RemoveSendout(refused));
    EXPECT_EQ(count("sendout"), 3);
  }
  // Takes every row sent out on that day, here jobs 40 and 41, and leaves 240111 alone.
  EXPECT_TRUE(t.RemoveSendout("240110"));
  EXPECT_EQ(count("sendout"), 1);
  EXPECT_EQ(count("sendout", "DateSentOut = \"240111\""), 1);
}

}  // namespace
