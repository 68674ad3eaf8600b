// Tracking files: the progress reports of one customer account's jobs, one tracking line per
// job (reference, job number, status letter, date, status text, date and time, flags). The
// order-and-session object imports such a file into the account's orders (status, tracking
// line, received date), lists it as the session's job list, and cancels single orders.
//
// Files live in the tracking folder, the catalogue's files folder followed by "tracking":
//   <name>.TRK   the tracking file of an account; deleted once imported
//   <name>.err   optional "Query" lines added at every import; left in place
//   <name>.NFT   written by the import: the tracking lines that matched no order
//
// A name is taken only as one plain file name (no "/" or "\", not "." or ".."), so nothing
// outside the tracking folder is ever read, written or deleted.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/jobnumber.h"
#include "base/qzrtypes.h"

class tQZRDatadefn;

// Imports the tracking file of the account (TrackName trimmed, or Account when that is empty)
// into the account's orders, through the program's lab data module. False when the name is
// refused, the file does not exist or there is no database; true once the file was imported
// (and deleted).
bool UpdateTracking(tQZRDatadefn& q, const std::string& Account);
bool UpdateTracking(tQZRDatadefn& q, const std::string& Account, const std::string& TrackName);
// Rebuilds the session's job list from the account's tracking file (left in place); nothing
// changes when the file does not exist. Lines of fewer than 6 fields are skipped.
void TrkToEnteredList(tQZRDatadefn& q, const std::string& Account);
// Sets status 13 (cancelled) on the account's order with that reference, when it exists.
void CancelOrder(tQZRDatadefn& q, const std::string& aAccount, const std::string& aReference);

// ---- The steps, for the program's tests -------------------------------------------------------

// The tracking folder, with a trailing "/"; empty without a catalogue.
[[nodiscard]] std::string trackingfolder(tQZRDatadefn& q);
// True for a name that is a single plain path component.
[[nodiscard]] bool safetrackname(const std::string& name);

// The first field of a tracking line taken apart: the two halves and the numbers in it.
struct trackreference {
  std::string W, A, B;
  jobnumber Na = 0, Nd = 0;  // compared with job numbers
};
[[nodiscard]] trackreference splittrackreference(const std::string& W);
// The account's orders as the import matches them: one "reference;jobnumber;entered" line
// per order (TDBorder::findlistofreferencesforaccount).
struct tracklist {
  struct entry {
    std::string line, Lr, Lj, Le;
  };
  explicit tracklist(const StringList& Llines);
  // The position of the order a tracking line names, -1 for none: an exact reference first,
  // then the pair rules, then the numeric second choice, the job number (third) and the number
  // before a "-" (fourth). The rules that decide are noted in runlog.
  [[nodiscard]] int find(const trackreference& r, StringList& runlog) const;

  std::vector<entry> L;
  std::map<std::string, int> byreference;  // a reference's key fold to its first position
};
// A half of a tracking reference against an order's reference or job number: equal as the
// server's keys are (the lab tables' fold: case and accents aside, trailing blanks ignored);
// with allownumeric also two numbers of the same exact value (any length, decimal part
// included, leading zeros aside), unless x is R (the reference of the line's last second
// choice). An empty or non-numeric half never matches as a number.
[[nodiscard]] bool trackmatch(const std::string& x, const std::string& y, bool allownumeric,
                              const std::string& R);
// The received date (yymmdd) of a tracking line's date field: dd/mm/yy, ddmmyy, ddmmyyyy (8
// digits) or dd/mm/yyyy.
[[nodiscard]] std::string trackdate(const std::string& field);

// The lab exports turned into tracking lines, written over F. True when a line was converted.
bool convertomegatrack(const std::string& Account, const std::string& F);
bool convertrheintrack(const std::string& F);
// Appends one "Query" line to F for every line of E.
void addtrackqueries(tQZRDatadefn& q, const std::string& E, const std::string& F);
