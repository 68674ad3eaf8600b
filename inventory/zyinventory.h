// The stock engine: the inventory header, movement and OPC tables of the data application
// object, the movements that change stock levels and the codes that name stock.
//
// Every stock item is an inventory code ("L-", "S-", "C-" or "F-" followed by the product code
// and fixed-width fields) with one inv_header row; every change of a level, cost, bin or count
// appends an inv_tx row. Movement numbers come from the settings row "NextInvennum", drawn under
// that row's lock. A movement's row and its header change are written in one transaction with
// the level read under the header row's lock, so two workstations moving the same code lose no
// change and a movement that cannot be written changes no level; it goes to the failed-movement
// log ("logs/ddinv_txerr.log" in the data folder) at once.
//
// The engine owns no table: the data application object holds them (its fields invheaderobj,
// invtxobj and invopcobj), creates the engine through the maker installinventory() installs,
// opens it for the acting user, and closes and frees it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/tnamevaluelist.h"
#include "base/qzrtypes.h"
#include "inventory/consignmentconfig.h"
#include "inventory/frameopc.h"
#include "catalogue/smallrecords.h"
#include "platform/stringlist.h"
#include "tables/zydataapp.h"
#include "tables/zyinvheader.h"
#include "tables/zyinvopc.h"
#include "tables/zyinvtx.h"

namespace platform {
class SqlCollation;
}

class tdataobj;

namespace db {
class writeattempt;
}

// The texts of the movement types.
struct messdefn {
  std::string countmess = "Count";
  std::string costmess = "Cost";
  std::string receiptmess = "Receipt";
  std::string issuemess = "Issue";
  std::string rejectmess = "Reject";
  std::string ordermess = "Order";
  std::string setbinmess = "Bin";
  std::string setoverstockbinmess = "Overstock";
  std::string transfertopickmess = "To Pick";
  std::string transfertooverstockmess = "To Overstock";
};

class tInvenObj : public zystockengine {
 public:
  explicit tInvenObj(zydataapp* sender);
  ~tInvenObj() override;
  tInvenObj(const tInvenObj&) = delete;
  tInvenObj& operator=(const tInvenObj&) = delete;

  // ---- State ----
  bool InvHeader = false, InvTx = false, InvOPC = false, InvOPC2 = false;
  bool InventoryOpened = false;
  invheaderdefn Defaultvalues;  // template row: the product row last used to create a row
  std::string Operatorid;
  messdefn localmess;
  std::unique_ptr<tzyinvOPC> InvOPC2obj;
  bool lastreadinvenheaderresult = false;
  std::string lastreadinvenheadercode;
  std::unique_ptr<StringList> SFCodelist;
  std::unique_ptr<tnamevaluelist> SFWorklist, SFManuflist;
  int loadcount = 0;
  TDateTime lastreadtime = 0;
  int oldstock = 0;
  bool stockchanged = false;
  bool correctsfformat = false;
  zydataapp* callingobj = nullptr;
  std::string lastdecodeerror;
  std::unique_ptr<tnamevaluelist> outofstocklist;
  std::string outofstockfilename;
  TDateTime outofstockfiletime = 0;
  bool IgnorePendingUpdates = false;
  std::unique_ptr<StringList> SQLlist;
  bool Minuscylformat = false;
  // The unit of the program the header rows were last used in, while it stands, and the first
  // step (SqlConnection::Step) of their use that nothing in it has undone since.
  std::shared_ptr<platform::SqlTransactionTicket> headerunit_;
  std::uint64_t headerstep_ = 0;
  std::unique_ptr<StringList> OPCPrintlist;
  bool lensopcprintexists = false, lensopcprintchecked = false;
  bool UsingConsignmentstock = false;
  std::string UseConsigncode;
  std::string consignframesloadedfor;
  std::unique_ptr<StringList> Txerrlog;  // failed-movement lines of this engine's life
  bool useOPC2 = true;
  bool Substcodesused = false;
  std::unique_ptr<tnamevaluelist> Substcodes;
  bool diffdecimalpoint = false;
  char localdecimalpoint = '.';
  char invdecimalpoint = '.';
  std::unique_ptr<StringList> Addopcfaillist;

  // The OPC record writer of the numbered action 10 (inventory code, OPC code, code type);
  // nothing is written without one.
  std::function<void(const std::string&, const std::string&, const std::string&)>
      AddOPCRecordhook;
  // Command-line switch lookup ("UPDATE" for ClearUncounted); switchpresent by default.
  std::function<bool(const std::string&)> switchlookup;

  // ---- Opening and closing ----
  // Opens the tables (made when missing); tables already held are taken as they can be used
  // now (a table a lost session left waiting is opened again on a new session).
  void OpenInventory(const std::string& userid) override;
  void CloseInventory() override;
  bool inventoryopened() const override { return InventoryOpened; }
  // The header and movement tables can be used now (opened again after a lost session when
  // they can be); the flags follow.
  [[nodiscard]] bool inventoryusable() override;

  // The table objects of the creator (nullptr when not there).
  tzyinvheader* headerobj() const;
  tzyinvtx* txobj() const;
  tzyinvOPC* opcobj() const;

  // ---- Header rows ----
  // Makes the row of invencode the current row of the header object, creating it from the
  // product's row when missing. False when there is no row and none could be made, or when
  // the rows could not be read (a lost session, a refused statement): then nothing is made,
  // and the failure, not a missing row, is what a movement that needed the row logs.
  bool readinvenheader(const std::string& prodcode, const std::string& subdescrip,
                       const std::string& invencode, const std::string& proddescrip,
                       int tomatchlength);
  bool recentlyread() const;
  void forceinvheaderreload();
  // The header rows read (and the row last used) answer for five minutes, but not once something
  // in the unit of the program they were used in may have undone what they show (an undo to a
  // savepoint, a ROLLBACK, a procedure, a failure, a loss), nor after that unit ended other than
  // by a COMMIT the server answered: they are read again at their next use then. Taken before
  // every use of them.
  void followunit();
  // Writes pending changes of the three table objects now; false when any was refused.
  bool flush();

  // ---- Movement numbers and types ----
  // The next movement number, drawn under the counter row's lock; 0 when none could be drawn.
  int findnexttxnum();
  std::string findtxmess(char acode) const;

  // ---- Numbered actions ----
  // The numbered actions: false when the action's movement was refused or not written (the
  // stock error log says why).
  bool AddTx(std::int64_t& txnum, const std::string& code, const std::string& dia,
             const std::string& sph, const std::string& cyl, const std::string& valstr,
             const std::string& refstr, const std::string& supplierstr, int actionid,
             const std::string& pdescrip);
  bool AddSFTx(std::int64_t& txnum, const std::string& code, const std::string& dia,
               const std::string& base, const std::string& add, const std::string& eye,
               const std::string& valstr, const std::string& refstr,
               const std::string& supplierstr, int actionid, const std::string& pdescrip);
  bool AddTxcode(std::int64_t& txnum, const std::string& invencode, const std::string& subdescrip,
                 const std::string& valstr, const std::string& refstr,
                 const std::string& supplierstr, int actionid, const std::string& proddescrip,
                 const std::string& passval);

  // ---- Movements (each true when its movement row and header change were written) ----
  // A false answer means nothing of the movement is stored and nothing of it is written later,
  // except when lastwritenotknown is set: then the answer to its COMMIT was lost and the server
  // could not be asked. Such a write is settled before the next movement or consignment change
  // of this engine: the server is asked whether it holds the movement, and the answer goes to
  // the failed-movement log beside the line that said it was not known. Nothing is written
  // while the server cannot tell.
  bool lastwritenotknown = false;
  bool Setstockcount(std::int64_t& txnum, const std::string& invencode, int acount,
                     const std::string& refstr, const std::string& supplier, int tomatchlength);
  bool Setstockreceipt(std::int64_t& txnum, const std::string& invencode, int acount,
                       const std::string& refstr, const std::string& supplier);
  bool Setstockreject(std::int64_t& txnum, const std::string& invencode, int acount,
                      const std::string& refstr, const std::string& supplier);
  bool Setstockissue(std::int64_t& txnum, const std::string& invencode, int acount,
                     const std::string& refstr, const std::string& supplier,
                     const std::string& passval);
  bool Setstockissue(int& txnum, const std::string& invencode, int acount,
                     const std::string& refstr, const std::string& supplier,
                     const std::string& passval);
  bool Setstockorder(std::int64_t& txnum, const std::string& invencode, int acount,
                     const std::string& refstr, const std::string& supplier);
  bool Setstockadjust(std::int64_t& txnum, const std::string& invencode, int acount,
                      const std::string& refstr, const std::string& supplier);
  bool Setstockcost(std::int64_t& txnum, const std::string& invencode, double acost,
                    const std::string& refstr, const std::string& supplier);
  bool Setaveragestockcost(std::int64_t& txnum, const std::string& invencode, double acost,
                           const std::string& refstr, const std::string& supplier);

  // ---- Levels, bins and counts ----
  void Settriggerlevel(const std::string& invencode, const std::string& aqty);
  void Setmaxlevel(const std::string& invencode, const std::string& amax);
  void Settriggerlevels(const std::string& invencode, int amin, int amax);
  // The bin and transfer changes: false when the change was refused (no stock row, a quantity
  // that is no number) or its movement could not be written (logged in the stock error log);
  // true when written or when there was nothing to change.
  [[nodiscard]] bool Setbin(const std::string& invencode, const std::string& abin,
                            std::int64_t& txnum, const std::string& refstr);
  [[nodiscard]] bool Setoverstockbin(const std::string& invencode, const std::string& abin,
                                     std::int64_t& txnum, const std::string& refstr);
  void Setpicklevel(std::int64_t& txnum, const std::string& invencode, int acount,
                    const std::string& refstr, const std::string& supplier, int tomatchlength);
  void Setoverstocklevel(std::int64_t& txnum, const std::string& invencode, int acount,
                         const std::string& refstr, const std::string& supplier,
                         int tomatchlength);
  [[nodiscard]] bool TransfertoOverstock(const std::string& invencode, const std::string& aqty,
                                         std::int64_t& txnum, const std::string& refstr,
                                         const std::string& supplier);
  [[nodiscard]] bool TransfertoPick(const std::string& invencode, const std::string& aqty,
                                    std::int64_t& txnum, const std::string& refstr,
                                    const std::string& supplier);
  [[nodiscard]] bool TransferfromBin(const std::string& invencode, const std::string& aqty,
                                     const std::string& abin, std::int64_t& txnum,
                                     const std::string& refstr, const std::string& supplierstr);
  // False, with the reason in the header object's log and the session log, when the movements
  // or the items cannot be read or the report cannot be saved; then no level is changed.
  [[nodiscard]] bool ClearUncounted(const std::string& StDate, const std::string& prodtypes);

  // ---- Inventory codes ----
  // A value too wide for its field makes no code: the result is empty and lastdecodeerror
  // names the field.
  std::string MakeInvencode(const std::string& code, const std::string& dia,
                            const std::string& sph, const std::string& cyl,
                            std::string& subdescrip);
  std::string MakeInvenSFcode(const std::string& code, const std::string& dia,
                              const std::string& base, const std::string& add,
                              const std::string& eye, std::string& subdescrip);
  std::string MakeinvenCLcode(const std::string& lenscode, int abase, int apower, int aadd,
                              int acyl, int aaxis, std::string& subdescrip);
  std::string MakeInvenFramecode(const std::string& code, int eye, int dbl,
                                 const std::string& colcode, std::string& subdescrip);
  void DecodeInvencode(const std::string& prodcode, std::string& code, std::string& dia,
                       std::string& sph, std::string& cyl);
  void DecodeInvenSFcode(const std::string& prodcode, std::string& code, std::string& dia,
                         std::string& base, std::string& add, std::string& eye);
  void DecodeInvenCLcode(const std::string& prodcode, std::string& code, int& base, int& power,
                         int& add, int& cyl, int& axis);
  void DecodeInvFramecode(const std::string& prodcode, std::string& code, int& eye, int& dbl,
                          std::string& colcode);
  std::string MakeInvencodefromSubdescrip(const std::string& code, const std::string& subdescrip);
  std::string MakeInvenSFcodefromSubdescrip(const std::string& cat, const std::string& code,
                                            const std::string& subdescrip);
  std::string MakeInvenFramecodefromSubdescrip(const std::string& code,
                                               const std::string& subdescrip);
  std::string InvencodefromSubdescrip(const std::string& cat, const std::string& code,
                                      const std::string& subdescrip);
  std::string MakeDescrip(const std::string& acode);
  std::string FindSubdescrip(const std::string& prodcode);
  std::string MakeMinusCyldescrip(const std::string& currdescrip, const std::string& acode);
  std::string ExtractProductcode(const std::string& acode);
  std::string findlenscodefrominvencode(const std::string& ainvencode);
  std::string GetSFManuf(const std::string& acode);
  std::string SplitSFintoLensManuf(const std::string& acode, std::string& lenscode);
  // The catalogue description of an inventory code.
  std::string findproductdescrip(const std::string& acode, tdataobj& catalogue);

  // ---- OPC code records (zyinventory_opc.cpp) ----
  // Adds or corrects the link of an OPC code and an inventory code: through the second cursor
  // (while open and useOPC2 is set) an inventory code keeps one link, otherwise an OPC code
  // does. A failed write waits in Addopcfaillist for HandleAddOPCfails.
  void AddOPCRecord(const std::string& invencode, const std::string& aopcCode, char aform,
                    const std::string& prodcode, const std::string& proddescrip,
                    const std::string& psource);
  void AddLensOPC(const std::string& invencode, const std::string& aopcCode);
  void AddLensOPC2(const std::string& invencode, const std::string& aopcCode,
                   const std::string& prodcode, const std::string& proddescrip,
                   const std::string& pSource);
  void AddCLOPC(const std::string& invencode, const std::string& aopcCode,
                const std::string& prodcode, const std::string& proddescrip,
                const std::string& Psource);
  bool putopcforsemifin(const std::string& aopc, const std::string& acode,
                        const std::string& adia, const std::string& abase,
                        const std::string& aadd, const std::string& aeye,
                        const std::string& adescrip);
  // Writes the failed links again through the primary cursor and empties the fail list.
  void HandleAddOPCfails();
  // The inventory code of an OPC code (the text may be a LIKE pattern); empty when none.
  std::string opcexists(const std::string& aopc);
  void loadmatchopc(const std::string& aopc);
  void loadopcrecordsfromlist(const StringList& opclist);
  // Deletes the rows of the listed OPC codes, 2001 codes a statement; false when one failed.
  bool deleteopcrecordsinlist(const StringList& opclist);
  bool readopcforlensandpower(tzyinvOPC& opctable, const std::string& acode,
                              const std::string& asph, const std::string& acyl);
  bool readopcforsemifin(tzyinvOPC& opctable, const std::string& acode, const std::string& adia,
                         const std::string& abase, const std::string& aadd,
                         const std::string& aeye);
  bool readopcforcl(tzyinvOPC& opctable, const std::string& acode, const std::string& abase,
                    const std::string& apower, const std::string& aadd, const std::string& acyl,
                    const std::string& aaxis);
  // How many statements the last deleteopcrecordsinlist ran.
  int lastopcdeletestatements = 0;

  // ---- OPC code files (opccodes.cpp) ----
  // Progress of a long run: (position, maximum, shown); none without a window.
  std::function<void(int, int, bool)> progress;
  // Writes the lens and blank links as range files "first_last.opccodes" in the masterdata
  // folder and the export "AllOPCCodes_Export.csv" in the local folder; the result is empty,
  // or says which file could not be written.
  std::string createopccodes();

  // Keeps "outofstock.txt" in the catalogue's files folder (rebuilt at most hourly, read again
  // after five minutes) and adds its links to OPCData's lookup list and OPCList.
  void Makeoutofstocklist(opcdatadefn& OPCData, StringList& OPCList);

  // ---- OPC labels (opcprint.cpp) ----
  // Adds aqty label pages (at least one) for the item of row d to OPCPrintlist; nothing when
  // aopc or d.code is empty. psubdescrip is not used.
  void AddOPCtoPrint(const std::string& aopc, invheaderdefn& d, int aqty,
                     const std::string& proddescrip, const std::string& psubdescrip);
  // Prints the pending pages in one order-print run and empties the list.
  void PrintOPClist();
  void ClearOPCPrint();
  // The label layout is there; looked up once per engine.
  bool lensopcprintconfigured();
  // Kept for callers; does nothing.
  void makeOPClistForJob(StringList& Wlist);
  // The label page of one item, without page separators.
  StringList opclabelpage(const std::string& aopc, const invheaderdefn& d,
                          const std::string& proddescrip);

  // The failed-movement log file of today.
  std::string txerrlogname() const;

  // ---- Consignment stock, frame OPC index, active finished lenses (consignmentconfig.cpp) ----
  std::unique_ptr<tconsignmentconfig> consignmentdata;
  std::unique_ptr<tframeopc> frameopcobj;
  std::unique_ptr<tactivefinlens> activefinlensobj;
  // Makes the consignment settings object and reads it; false when it was there already.
  bool openconsignmentconfig();
  // Adds qty to the consignment's row of invencode (never below 0) and sets its cost when it
  // differs by more than 0.005; a new row starts at qty, never below 0. A change writes an
  // issue movement keyed consignment*code, in one transaction with the row: both are stored or
  // neither is. True when stored (or when nothing was to change); false when nothing is stored
  // (the consignment table not open, or the failure in the failed-movement log), or when the
  // outcome is not known (lastwritenotknown; settled before the next write).
  [[nodiscard]] bool consignmentadd(int txnum, const std::string& consigncode,
                                    const std::string& invencode, int qty, double pcost,
                                    const std::string& referstr);
  // Setting a consignment level is not offered: nothing is done, false.
  bool consignmentsetlevel(const std::string& consigncode, const std::string& invencode,
                           int pqty, const std::string& referstr);
  // The frame codes and inventory codes of the loaded consignment, once per consignment.
  int readconsignframes(StringList* framecodelist, StringList* invenlist);
  bool FinishedlensisActive(const std::string& acode);

  // ---- Stock queries and reports (zyinventory_queries.cpp) ----
  // Each loads rows into the header or movement object for the caller to walk; true when the
  // statement ran (readinvheader*, readtxafter: when rows were found). The same header code
  // within five minutes is answered from the last result.
  bool readinvheader(const std::string& prodcode);
  bool readinvheaderforcode(const std::string& prodcode);
  bool readinvheaderforlenscode(const std::string& prodcode);
  bool readinvheaderforSFlenscode(const std::string& prodcode);
  // Blank lines are deleted from the caller's list; an empty list gives false.
  bool readinvheaderforcodes(StringList& prodcodelist, bool exactmatch);
  bool readinvheaderforsupplier(const std::string& suppliercode);
  // Type letter A-Z, '+' for I, R, C and J, anything else no type; at most 500000 rows.
  bool readtx(char txtypech, int txnum, const std::string& txyymmdd, const std::string& partcode,
              const std::string& fromdate, const std::string& enddate);
  bool readtxafter(const std::string& code, const std::string& txyymmddhhmmss);
  bool readtxfortxnum(char txid, int txnum);
  bool readtxrecords(const std::string& code, const std::string& dia, const std::string& sph,
                     const std::string& cyl, const std::string& startyymmdd,
                     const std::string& endyymmdd);
  bool readSFtxrecords(const std::string& code, const std::string& dia, const std::string& base,
                       const std::string& add, const std::string& eye,
                       const std::string& startyymmdd, const std::string& endyymmdd);
  bool readCLtxrecords(const std::string& code, int base, int power, int add, int cyl, int axis,
                       const std::string& startyymmdd, const std::string& endyymmdd);
  // A consignment code puts "consigncode*" in front of the frame code.
  bool readframetxrecords(const std::string& code, const std::string& eye,
                          const std::string& dbl, const std::string& colcode,
                          const std::string& startyymmdd, const std::string& endyymmdd,
                          const std::string& consigncode);
  // Without a type list every type; a list holding no type selects nothing (false).
  bool readtxbetweendates(const std::string& prefixstr, const std::string& startyymmdd,
                          const std::string& endyymmdd, const StringList* atypelist);
  // One line of 12 fields per movement between two time stamps, of the type letters found in
  // atxtypes (all types when there is none); an error is the only line.
  void reporttx(const std::string& startpoint, const std::string& endpoint,
                const StringList& atxtypes, StringList& alist);
  // Issued and rejected quantity since the last order in the loaded movements of a code.
  int findissues(const std::string& aprodcode);
  // The same per code into alist (codes with 0 left out); the result is always 0.
  int findissuestolist(tnamevaluelist& alist);

 private:
  bool readtxforprefix(const std::string& prefix, const std::string& startyymmdd,
                       const std::string& endyymmdd);
  struct txplan;
  // Codes whose header row a movement changed after the result set was loaded, and the same
  // codes as keys of the stock code fold they were last folded with (stalefold_), so that a
  // read looks its code up at once instead of comparing it with every stale code. The keys are
  // made again from the codes when the fold changes or a group of codes is dropped.
  std::set<std::string> stalecodes_;
  std::set<std::string> stalekeys_;
  std::string stalefold_;
  bool stalekeysdue_ = false;
  void markstale(const std::string& code);
  bool isstale(const platform::SqlCollation& fold, const std::string& code);
  std::string lasttxnumerror_;   // why the last movement number could not be drawn
  bool writemovement(txplan& plan);
  void countrow(invheaderdefn& h, invtxdefn& t, int acount, const std::string& supplier);
  bool setpartlevel(std::int64_t& txnum, const std::string& invencode, const std::string& refstr,
                    bool forced, int invheaderdefn::*part,
                    const std::function<void(tzyinvheader&)>& setpart,
                    const std::function<std::string(int)>& note);
  void logfailedtx(const std::string& marker, const std::string& invencode, char type,
                   std::int64_t txnum, int qty, int newlevel, const std::string& refstr,
                   const std::string& error);
  bool drawtxnum(std::int64_t& txnum, const std::string& marker, const std::string& invencode,
                 char type, int qty, int newlevel, const std::string& refstr);
  std::int64_t drawlockednumber(db::writeattempt& a);
  bool settlemovements(tzyinvtx& tx, std::string& why);
  // The write whose outcome was not known, until the server tells.
  struct unsettledwrite {
    std::string marker, invencode, refstr;
    std::string keycode;  // the movement row's key
    char type = ' ';
    std::int64_t number = 0;
    int qty = 0, newlevel = 0;
    bool consignment = false;
  };
  std::optional<unsettledwrite> unsettled_;
  bool settleunknown(std::string& why);
  void notknown(unsettledwrite w, const std::string& why);
  // Adds the movement row t inside the attempt's transaction (one more try a second later
  // with retry); raises the failure to the write unit. The row's key.
  std::string addmovementrow(db::writeattempt& a, tzyinvtx& tx, const invtxdefn& t, bool retry,
                             bool restamp);
  [[nodiscard]] bool reconnectstock(std::string& why);
  bool ensureheader(const std::string& invencode, int tomatchlength);
  // Why the last readinvenheader found no row: the failure of a read, or "No stock row".
  std::string headerfailure_;
  [[nodiscard]] std::string noheaderreason() const;
  bool updateheadercolumns(const std::string& invencode,
                           const std::function<std::string(const platform::SqlConnection&)>& set);
  void loadsubstcodes();
  void buildsfmanuf();
  std::string lensfield(int hundredths) const;
};

// Installs the maker of the stock engine in the data application object.
void installinventory();
