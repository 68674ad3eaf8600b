// The lab's purchase-order object: numbers purchase orders, keeps one open purchase order per
// supplier, adds headers and lines, changes and deletes lines, answers status, supplier and
// on-order questions, sends the approval mail of an order that needs approval and approves it.
//
// It works on the header, item and supplier tables held by the data application object
// (getpoheaderobj, getpoitemobj, getposupplierobj): OpenPO makes and opens them, ClosePO
// closes and frees them. The data application object makes this object through the maker
// that installpurchaseorders sets.
//
// Numbering: the counter is the "NextPONum" row of the settings table. The whole rule (the
// stored value, the largest PO number of po_header, the skip over numbers in use) runs while
// that row is locked, so two workstations never get the same number.
//
// Statuses of orders and lines: A "Open", B "For Approval", C "Printed", E "Ordered",
// T "Part.", X "Closed"; "X" and later count as closed. A supplier's current order is reused
// only while it is "A". Only ApprovePO moves an order on from "B".
#pragma once

#include <memory>
#include <string>

#include "base/qzrlog.h"
#include "platform/sqlconnection.h"
#include "platform/stringlist.h"
#include "tables/zypo.h"
#include "tables/zypoobject.h"

class tPOObj : public zypoobject {
 public:
  tPOObj();
  ~tPOObj() override;
  tPOObj(const tPOObj&) = delete;
  tPOObj& operator=(const tPOObj&) = delete;

  bool POHeader = false;    // po_header is open
  bool POItem = false;      // po_item is open
  bool POSupplier = false;  // po_supplier is open
  bool POOpened = false;    // header and item are open
  std::string OperatorID;   // the user given to OpenPO
  int Linesperpage = 30;    // item lines per printed page
  int MaxOpendays = 7;      // for callers
  std::unique_ptr<TQZRLog> fLog;  // "dd_pid.POlog" in the catalogue's log folder
  bool Uselogging = false;  // flush and destruction also write the log
  bool UsingApproval = false;  // orders raised from sales orders need approval
  bool ManagerUser = false;    // the user may approve orders
  bool ApprovedEmailSendError = false;  // the last approval mail failed

  // ---- Life cycle ----
  void OpenPO(const std::string& userid) override;
  void ClosePO() override;
  bool poopened() const override { return POOpened; }
  // Applies the tables' pending changes; false when one could not be written.
  [[nodiscard]] bool flush();
  void Log(const std::string& S);
  void Loglist(const StringList& t);
  void Savelog();

  // ---- Numbering ----
  // The next free purchase-order number; 0 when the counter row could not be locked.
  int FindNextPONum(int NextPONuminc);
  // The supplier's current open purchase order, allocating a number when it has none or its
  // order has moved on from "A"; -1 for a supplier not in the table, an order of another
  // supplier, a number whose header is not written yet, or no number to be had.
  int findcurrentponum(const std::string& suppliercode, std::string& suppliername);
  int FindCurrentPONumforSupplier(const std::string& asupplier, int& aPOnum, int& nextPOline,
                                  int& rmatched, int& lmatched, std::string& Suppliername,
                                  const std::string& trayid, const std::string& ainvencode);
  int findLastPOforSupplier(const std::string& Supplier);

  // ---- Headers and lines ----
  // alist (may be null): name=value lines Deliver, Date, Want, Comment, Refer, Sales,
  // Deliverref. sourcecode "F" with approval in use gives status "B" and the approval mail.
  // The write's result.
  bool AddPOHeader(int aPONum, const std::string& aPOSupplier, const StringList* alist,
                   const std::string& sender, char sourcecode);
  // Moves a "B" order to "A", recording who and when; only for a ManagerUser. False (and a log
  // line) otherwise.
  bool ApprovePO(int ponum);
  bool Additem(int aPONum, int alineno, const std::string& opc, const std::string& code, int aqty,
               const std::string& adescrip, const std::string& aref, const std::string& eyeid,
               bool aInventory, double acost, const std::string& abin, const std::string& trayref);
  bool Updateitem(int aPONum, int alineno, const std::string& opc, const std::string& code,
                  int aqty, const std::string& adescrip, const std::string& aref,
                  const std::string& eyeid, bool aInventory, double acost,
                  const std::string& abin);
  bool Deleteitem(int aPONum, int alineno);
  bool FindHeaderPONum(int aPONum);
  bool ReadHeaderPONum(int aPONum);
  bool FindItemPONum(int ponum);
  // The lines of the orders in the list (stored 12-character numbers) as the item result.
  void LoadItems(const StringList& anumlist);

  // ---- Suppliers and status ----
  std::string FindSuppliername(const std::string& acode);
  std::string FindSuppliercode(const std::string& asupplierstr);
  void MakePOSupplierentry(const std::string& acode, const std::string& aname,
                           const std::string& apellavor);
  static std::string FindPOStatus(char16_t astatus);
  static char16_t FindPOStatuscode(const std::string& astatusmess);

  // ---- Stock questions ----
  // Outstanding quantities of the open lines (moving stock) of the products beginning with
  // acode on orders from firstpo on: alist product=quantity (sorted), alinelist
  // product!linereference=the product's running total.
  void readpoforitem(const std::string& acode, const std::string& firstpo, StringList& alist,
                     StringList& alinelist);
  // The first order made within the last xdays days (its stored number); empty for none.
  std::string findfirstpo(int xdays);
  int findonorder(const std::string&, const std::string&) { return 0; }

 private:
  // The header of ponum read with a query of its own (other workstations' orders included).
  bool readheaderfromserver(int ponum);
  int allocatefor(tzyposupplier& suppliers);
  // Positions the item table on a line read from the server; whether it exists.
  bool findline(tzypoitem& i, int aPONum, int alineno);
  void sendapprovalmail(const std::string& address, const std::string& sender);
};

// The numbering rule on connection c while the "NextPONum" row of settingstable is locked:
// the number, or 0 with the reason in error and the server's error number in errorcode when
// asked (the lock or a statement failed; nothing stored). 0 is never a number.
[[nodiscard]] int allocateponum(platform::SqlConnection& c, const std::string& settingstable,
                                int NextPONuminc, std::string& error, int* errorcode = nullptr);

// Installs the maker through which the data application object makes its purchase-order
// object.
void installpurchaseorders();
