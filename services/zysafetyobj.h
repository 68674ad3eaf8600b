// Safety-spectacle orders: tSafetyObj takes in the orders of the Horvex safety-eyewear scheme,
// which arrive either as an XFR order file carrying extra "H" records or as a name=value EDI
// file. It separates the scheme's data (delivery, invoice and optician addresses, examination
// and dispensing charges, patient references, the scheme's order number, further charges)
// from the lens order, stores the lens order as a new order and job, keeps the scheme's data
// in the table `safety` under the job number, creates the addresses that are not customers
// yet and, in the add and draft modes, writes the order's job data to a draft file.
//
// An existing customer is never changed from a scheme file: where the file's name, address or
// telephone differ, a line in loglist names the account and the fields.
//
// The data application object holds one object (SafetyObj) and opens the safety table through
// it (OpenSafety); the table object lives in the data application object's SafetytableObj.
#pragma once

#include <array>
#include <string>

#include "base/jobnumber.h"
#include "base/qzrtypes.h"

class tQZRDatadefn;
class TQZRDataModule;

class tSafetyObj {
 public:
  tSafetyObj() = default;

  bool SafetyOpened = false;
  std::string OperatorID;
  bool MakeDraftinEDIMode = false;
  bool HorvexAddMode = false;
  std::string HorvexAddfolder;
  StringList loglist;

  // The 35 names of the scheme's data, in their order.
  static const std::array<const char*, 35>& safetynames();

  void OpenSafety(const std::string& userid);
  void CloseSafety();
  [[nodiscard]] bool flush();
  void Addlog(const std::string& s) { loglist.Add(s); }

  // Splits an XFR file into the scheme's data (from the "H" records 1 to 6; other "H" records
  // and lines shorter than 8 characters are dropped) and the remaining XFR lines.
  void decodexfr(const std::string& afilename, StringList* safetydatalist, StringList* newxfrlist);
  // Reads a name=value EDI file into edilist and its non-empty scheme values into
  // safetydatalist.
  void decodeediorder(const std::string& afilename, StringList* safetydatalist, StringList* edilist);
  // Stores the order (read from xfrlist when isxfr and not in add mode; otherwise the order of
  // the order-and-session object as it stands), its job, the safety row and the new
  // customers. errmess is empty on success, "This order is already recorded" when the order id
  // was stored before (the safety row is still written), or the reason the order was refused
  // (nothing written). The order works on globalqzrdata and the lab data module QZRDataModule
  // unless others are given. True when the safety row stands written.
  [[nodiscard]] bool writesafety(const StringList& safetydatalist, const StringList& xfrlist,
                                 std::string& errmess, bool isxfr, tQZRDatadefn* qzr = nullptr,
                                 TQZRDataModule* dm = nullptr);
  // The safety row of the job; false when there is none (a number the 32-bit key column
  // cannot hold has none).
  bool readsafety(jobnumber anum);
  bool readsafetydata(jobnumber anum, StringList& adatalist);
  // "A0123" gives "100123" (a capital letter counts from 10 for A to 35 for Z, followed by
  // characters 2 to 5); any other number gives its first five characters.
  static void convertsourceordno(const std::string& aordno, std::string& result);
};
