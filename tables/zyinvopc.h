// The OPC code table `inv_opc`: one row per ordering code of a supplier with the form letter of
// the product, the inventory code it stands for and where the link came from. The stock engine
// keeps a primary cursor on the OPC code and a second one on the inventory code, so a link is
// looked up both ways.
//
// A cursor holds the rows it loaded; a code another workstation added since is not among them,
// so adding it again is refused by the server as a duplicate. Such a refused add is resolved
// when the change is applied: the server's row is read again and given the values of the add
// (a log line names the code), or, when that fails too, the add is dropped with a log line
// naming the code. Either way it never stays waiting, so the changes behind it are applied and
// reported as they are. A resolution that meets a deadlock, a lock wait timeout or a lost
// connection is no such failure: the server has undone (or will undo) the whole apply, so the
// apply ends failed with every change of it still pending, and the next flush writes them.
//
// The duplicate handling belongs to every data set the object holds: the layer hands each data
// set it makes (at open, a reopen after a lost connection, closeandreopen, reload) to the
// object, which puts the handling in front of the layer's before anything is written.
#pragma once

#include <functional>
#include <string>

#include "platform/stringlist.h"
#include "tables/tableprotocol.h"

struct invopcdefn {
  std::string OPCcode;
  char16_t OPCForm = 0;
  std::string InvheaderKey;
  std::string OPCSource;
};

class tzyinvOPC : public tzytableprotocol<tzyinvOPC, invopcdefn> {
 public:
  static constexpr const char* zytablename = "inv_opc";
  static const zytabledesc<invopcdefn> description;

  // The duplicate handling goes on every data set the table makes, however it is made.
  tzyinvOPC() {
    ondatasetmade = [this](platform::SqlDataSet&) { guardduplicates(); };
    storedrule = [this](const std::function<bool()>& write) { return settledwrite(write); };
  }
  // What the table holds is written through its own rule while this part still stands.
  ~tzyinvOPC() override { endtable(); }
  tzyinvOPC(const tzyinvOPC&) = delete;
  tzyinvOPC& operator=(const tzyinvOPC&) = delete;

  bool createinvopctable(tMysqlJardatabase& db) { return createdescribed(db); }
  // Opens the table on the OPC code; the open state.
  bool openprimary(const std::string& dbname);
  // Opens the table without a row limit on the inventory code; the open state.
  bool opensecondary(const std::string& dbname);

  // The keys: the OPC code, and the inventory code, upper-cased and trimmed.
  std::string makekey();
  std::string makekey2();
  bool getself2();
  // The layer's reopens, with the duplicate handling on the data set they make.
  bool closeandreopen();
  bool reload();
  [[nodiscard]] bool adddata();
  [[nodiscard]] bool updatedata();
  // The layer's flushes, where an apply whose only refusals were duplicates resolved on the
  // server counts as stored (the layer's storedrule: so too on every other way the layer
  // writes what the table holds).
  [[nodiscard]] bool flush();
  [[nodiscard]] bool forceflush();
  // Refused adds resolved on the server (see the head of this file) and dropped, since opening.
  int duplicatesresolved = 0;
  int duplicatesdropped = 0;

  std::string findinvencodeforopc(const std::string& acode);
  // The inventory code of exactly this OPC code (case and blanks count).
  std::string readinvencode(const std::string& aOPC);
  std::string findOPCcode(const std::string& acode);
  // The rows whose inventory code begins with aformid + "-" + acode.
  bool readopcforlens(const std::string& acode, const std::string& aformid);
  bool readopcforlenscode(const std::string& acode, const std::string& adia,
                          const std::string& asph, const std::string& acyl);
  int readallopcrecords();
  // The rows whose inventory code, or OPC code, is one of the list; 0 for an empty list
  // (no statement runs).
  int readopcfromlist(const StringList& invheaderlist);
  int readopcs(const StringList& opclist);

 private:
  int readinlist(const std::string& column, const StringList& list);
  template <class Write>
  bool settled(Write write);
  bool settledwrite(const std::function<bool()>& write);
  // The handler of refused changes this object puts in front of the layer's.
  struct duplicateguard;
  // Puts the duplicate handling in front of the layer's handling of refused changes, unless the
  // data set holds it already.
  void guardduplicates();
  platform::SqlReconcileAction resolveduplicate(platform::SqlDataSet& ds,
                                                platform::SqlUpdateError& change);
  // The changes refused in applies of this object that were neither resolved nor dropped.
  int otherrefusals_ = 0;
};
