// The send-out table `sendout`: one row per job version the lab sends out to a supplier and
// gets back, with the dates and times it went and came back, the supplier, the supplier's
// order type, status and comment, and the job's key dates (entered, frame in, production
// start, quality control, sent).
//
// The key is the job number as 14 digits followed by the version as 2 ("01" when none). The
// sent-out and sent-back date columns are never stored empty: an empty date is stored as
// Nulldate ("!") and read back as empty, so selections of outstanding work test for both.
// Changes are written by comparing all columns of the row read.
#pragma once

#include <cstdint>
#include <string>

#include "base/tnamevaluelist.h"
#include "tables/tableprotocol.h"

struct sendoutdefn {
  std::string sendoutkey;
  std::int64_t jobnum = 0;
  std::string version;
  std::string supplier;
  std::string supplierOT;
  std::string datesentout;  // yymmdd
  std::string timesentout;  // hhnnss
  std::string datesentback;
  std::string timesentback;
  std::string supplierstatus;
  std::string suppliercomment;
  std::string entereddate;
  std::string frameindate;
  std::string startproddate;
  std::string QCdate;
  std::string completeddate;

  // Completes the key dates: the quality-control date from the sent date, and a missing
  // production start as the latest of entered, frame-in, sent-out and sent-back (dates, or a
  // date with hhnn of its time).
  void fillingaps();
};

class tzysendout : public tzytableprotocol<tzysendout, sendoutdefn> {
 public:
  static constexpr const char* zytablename = "sendout";
  static constexpr int currentcolumns = 16;
  static constexpr int extractbatch = 20;  // changes applied together by ApplySendOutExtract
  static const zytabledesc<sendoutdefn> description;

  std::string Nulldate;  // "!" once the table is open

  bool createsendouttable(tMysqlJardatabase& db);
  // Opens on Keycode, appends the key-date columns to an older layout (and opens again);
  // whether the table is open.
  bool openprimary(const std::string& dbname);
  bool altertable();

  // The job number zero-padded to 14 digits (longer numbers are not cut).
  static std::string makejobnum(std::int64_t ajobnum);
  std::string makekey();
  // The job number of characters 1 to 14 (0 when not a number) and the version of 15 and 16.
  static void decodekey(const std::string& keycode, std::int64_t& jobnum, std::string& version);
  void beforestore();
  void aftermap();
  bool IsNullDate(const std::string& aDate) const { return aDate.empty() || aDate == Nulldate; }

  // Adds the row of a job version sent out; the stamp is yymmddhhnnss (any other length
  // leaves the sent-out date empty). A version ending in a letter is stored without it. Write
  // errors are discarded from then on. False when the row was not stored.
  [[nodiscard]] bool AddSendout(std::int64_t Jobnum, std::string version, std::string pOTstr,
                  std::string PSuppliercode, std::string sendoutyymmddhhmmss);
  // The first version of the job (in the rows held) not yet back is marked back now.
  void RecordSentback(std::int64_t Jobnum);
  // Merges a batch of job key dates: datanv lines are send-out key = the job's extract
  // (entered:supplier:sent out:sent back:frame in:production:quality control:sent, stamps as
  // yymmddhhnnss); jobnumlist holds the keys to load first. New keys are added, changed rows
  // updated, in batches; write errors are discarded.
  void ApplySendOutExtract(tnamevaluelist& datanv, StringList& jobnumlist);

  // Selections; each replaces the rows held. Dates are read as dates (empty: today).
  // Jobs sent out in the 183 days up to adate and not back by adate.
  bool LoadOutstanding(const std::string& adate);
  bool LoadSentoutbetween(const std::string& fromyymmdd, const std::string& toyymmdd);
  bool LoadSentbackbetween(const std::string& fromyymmdd, const std::string& toyymmdd);
  // Rows sent out or back on the date; their number.
  int ReadforDate(const std::string& ayymmdd);
  // Rows from the key of fromjob version 01 on, at most maxrecs when it is 0 or more; their
  // number.
  int ReadAfterJob(std::int64_t fromjob, int maxrecs);
  // Every version of the job.
  bool ReadSendout(std::int64_t Jobnum);
  // Deletes the rows sent out on the date. Only a real six-digit date deletes anything; false
  // for any other text.
  [[nodiscard]] bool RemoveSendout(const std::string& ayymmdd);

 private:
  bool select(const std::function<std::string(const platform::SqlConnection&)>& build);
  void applyupdatemode();
};
