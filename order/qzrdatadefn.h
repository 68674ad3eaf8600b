// The order-and-session object: the one object through which the library works on an order
// and on the session of the user who enters it. It holds the order being entered, the user and
// lab settings, the catalogue, the order's traces and OMA record set, the free-form macro
// data, the supplier order-file object and the job list, the message texts, the session log
// and a handful of small order records. The program has one instance, made by
// createglobalqzrdata and reached through getcurrentdatadefn.
//
// The job list, the supplier order-file object and the calculation object belong to folders
// above this one: the object holds them as held objects made by their providers
// (base/providers.h), which the start-up fills. Without a provider the object stays empty.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/langfile.h"
#include "base/providers.h"
#include "base/qzrtypes.h"
#include "order/inputdefn.h"
#include "order/orderrecords.h"
#include "order/userconst.h"
#include "order/usersession.h"
#include "platform/datetime.h"

class tdataobj;
class tradiilist;
class tomafileobj;
class tmacrodefn;
class TJobslistobj;
class TEDIobj;
class Tcalcsi;
class TMObj;
class lens_detaildefn;
class lens_techdefn;

struct Autoflagsdefn {
  bool ScanMode = false;
  bool CloseRequest = false;
  bool URLScan = false;
  std::string ScanFilename;
};

// Results of the range checks.
struct Rangecheckfaildefn {
  bool Rangecheckdiafail = false;
  int Rangecheckpdia = 0;
  int Rangechecklargestdia = 0;
  std::string Supracheckstr;
};

class tQZRDatadefn {
 public:
  static constexpr int MaxLogLines = 500;

  // Runs init once.
  tQZRDatadefn();
  // done: frees what the object owns, in its order; the language records are saved in write mode.
  ~tQZRDatadefn();
  tQZRDatadefn(const tQZRDatadefn&) = delete;
  tQZRDatadefn& operator=(const tQZRDatadefn&) = delete;

  // ---- Fields --------------------------------------------------------------------------------
  bool testingmode = false;
  tInputdefn inp;                             // the order being entered
  std::unique_ptr<tomafileobj> omafile;       // OMA record set of the order
  std::unique_ptr<tradiilist> inpshapelist;   // trace of the order (right eye, or both)
  std::unique_ptr<tradiilist> leftshapelist;  // left trace when the eyes differ; set by others
  std::unique_ptr<tdataobj> dataobj;          // the product catalogue
  std::unique_ptr<usersessiondefn> Usersessiondata;
  heldobject<TJobslistobj> JobsEnteredlist = noobject<TJobslistobj>();  // jobs entered in this session
  TJobslistobj* DisplayJobsList = nullptr;  // not owned
  std::unique_ptr<StringList> inprangedatalist;
  std::string lensselectprocesseye;
  std::unique_ptr<tmacrodefn> macrodata;
  heldobject<TEDIobj> ediobj = noobject<TEDIobj>();
  std::unique_ptr<langmessdefn> UserLangMess;  // messages of the screen "Shared"
  std::string Userlang;                        // the user's language code
  std::string versionstr;
  Autoflagsdefn Autoflags;
  tmessagesdefn messdata;
  std::unique_ptr<StringList> layoutdefnlist;
  std::unique_ptr<StringList> wholesalelist;
  std::unique_ptr<tcsvformatdefn> csvformat;
  tPopularlistsdefn populardata;
  std::string genNotWantedCode;  // the message "None"
  std::string genNotWantedmess;  // the message "No treatment"
  std::unique_ptr<tAddframedefn> Addframedata;
  int Subs_Saving = 0;
  bool Eyeshavedifferentshapes = false;
  Addressdefn DelAddress;
  Addressdefn InvAddress;
  std::unique_ptr<StringList> QZRLoglist;  // the in-memory session log, oldest first
  bool initrun = false;
  bool reportmode = false;
  bool Unicode = false;
  IntelligentSupradefn SupraData;
  labtargetdefn Labtarget;
  bool Heartbeatexpired = false;
  platform::TDateTime Heartbeattime = 0;  // the last accepted heartbeat
  double Heartbeatcheck = 1.0 / 6;        // session time-out in days: 4 hours
  bool Validated = false;
  bool ConsiderOrderingRange = false;
  std::string Makedebugfolder;
  Rangecheckfaildefn Rangecheck, RRangecheck, LRangecheck;
  heldobject<Tcalcsi> SICalc = noobject<Tcalcsi>();  // made by a calculation, with its freeing
  std::unique_ptr<StringList> Externalloglist;
  std::unique_ptr<StringList> UserDetails;
  bool TMLoaded = false;
  TMObj* TMdata = nullptr;  // never made here

  // ---- Life cycle ----------------------------------------------------------------------------
  // Sets the object up; does nothing once construction has run it. Sets langwritemode from
  // the "LANG" switch and reads the "Shared" messages of the default language from the data
  // folder's language files. Reads no lab or user configuration.
  void init();

  // ---- Session -------------------------------------------------------------------------------
  // Resets the user half of the session record.
  void inituserdata();
  // Resets the lab half of the session record.
  void initlabdata();
  // Starts a new order, keeping the lab's entry limits and switches.
  void clearinputrec();
  void clear() { clearinputrec(); }
  // True while the session is alive; after 4 hours without a heartbeat (or once the session was
  // marked expired) warns "Session time expired" and gives false, every time after too.
  [[nodiscard]] bool CheckHeartbeat();

  // ---- Lab configuration and users (labconfig.cpp, userdetails.cpp) ------------------------
  // Reads Labconfig.data of the files folder into the session record and the lab's unit values.
  void findlabdata();
  // Copies the lab's entry limits into the order's defaults.
  void LoadLabDefaults();
  // Reads the user's section of Users.data and prepares the user's folders.
  void finduserdetails();
  // Whether the user store accepts the login; the user's section goes to UserDetails.
  [[nodiscard]] bool CorrectUser(const std::string& aUserName, const std::string& aPassword);
  // The value of a key in the user's section; avalue when there is none.
  [[nodiscard]] std::string finduserpreference(const std::string& aname, const std::string& avalue);
  // Writes a key of the user's section (only when Users.data exists).
  void setuserpreference(const std::string& aname, const std::string& avalue);
  // Reads the user again: rights, folders and the catalogue follow the current Users.data.
  void ResetUser();

  // ---- Messages ------------------------------------------------------------------------------
  // Every message field from langmess (its translation, else the English default).
  void readmessages(langmessdefn& langmess);
  // The translation of s among the shared messages; s itself when there is none. In write
  // mode s is recorded as a text still to be translated.
  std::string getmess(const std::string& s);
  // Stores newmess as the translation of s and saves the language file at once.
  void setmess(const std::string& s, const std::string& newmess);

  // ---- Logs ----------------------------------------------------------------------------------
  // The folder of the session and print logs: the catalogue's logfolder.
  [[nodiscard]] std::string logfolder() const;
  // One line with the date, the time and the process id, to the in-memory log and to the
  // day's session log file (a file named after the process when that one cannot be opened).
  void addsessionlog(const std::string& messagestr);
  // The lines, each with the date and time, to the in-memory log and the session log file.
  void addsessionloglist(const StringList& messagelist);
  // The same to the day's print log file.
  void addprintloglist(const StringList& messagelist);
  // The file names of the day, without folder: the day of the month as two digits followed by
  // "VantorraServer.log" or "Printing.log".
  static std::string sessionlogname();
  static std::string printlogname();

  // ---- Entry queries and frame PD (orderqueries.cpp) -------------------------------------------
  // An eye is entered when its lens code is set or its power is specified (sphere or cylinder).
  [[nodiscard]] bool rightentered() const;
  [[nodiscard]] bool leftentered() const;
  [[nodiscard]] bool rightpowerspecified() const;
  [[nodiscard]] bool leftpowerspecified() const;
  // The frame PD of the order in whole mm by its shape source; 0 when it cannot be told.
  [[nodiscard]] int calcframepd() const;

  // ---- Sunglass and package lists of the order's library frame (orderqueries.cpp) --------------
  void loadsunglass();
  void loadpackage();
  // True when the catalogue has package data; the coatings allowed with the frame and lens go to
  // the catalogue's PackagedataCoatlist.
  bool Loadpackagedataforlens(const std::string& alens);

  // ---- Product data for checking (productdata.cpp) ---------------------------------------------
  // The lens, coating, tint and UV records of both eyes brought in line with the order's codes,
  // reading only what changed.
  void EnsureProductDataloadedforchecking();

  // ---- Product rules (productrules.cpp) --------------------------------------------------------
  // True for an empty code or the code of no treatment (genNotWantedCode), compared exactly.
  [[nodiscard]] bool nullcode(const std::string& acode) const;
  void checkexclusioncombos(StringList& errorlist);
  [[nodiscard]] bool considerexclusions(const std::string& exclstr);
  void checksunglass(StringList& errorlist);
  void checkpackage(StringList& errorlist);
  void checkpackagebylenscode(const std::string& lenscode, std::string& result);
  [[nodiscard]] bool checkmirror();
  [[nodiscard]] bool docheckmirror(lens_detaildefn& ld, lens_techdefn& td, const std::string& atint);
  [[nodiscard]] bool CheckPolish() const;
  [[nodiscard]] bool CheckForBothEyes();
  [[nodiscard]] bool MatchingPair();
  // One value of Labconfig.data in the files folder; "" without the file.
  void getlabconfigdata(const std::string& asect, const std::string& atag, std::string& result);

  // ---- Lens and treatment checks (framechecks.cpp) ---------------------------------------------
  void inpchecklens();
  bool checkvalidtreatments(StringList* errorlist, bool simplecheck);

 private:
  void done();
  void addloglist(const StringList& messagelist, const std::string& filename);
  void trimlog();
};

// The program's one order-and-session object; null until createglobalqzrdata runs.
extern tQZRDatadefn* globalqzrdata;
// The order-and-session object whose order is being written and checked: the program's object
// once createglobalqzrdata has run, null before it and after freeglobalqzrdata. Another object
// (a test's, a second session's) is made current by setting it.
extern tQZRDatadefn* currentdatadefnptr;
// Makes the program's object (once): its files and logs folders (the logs folder falls back to
// the files folder when it cannot be made), the user and lab halves reset, the order cleared.
void createglobalqzrdata();
// Frees the program's object at the end of the run.
void freeglobalqzrdata();
// currentdatadefnptr.
tQZRDatadefn* getcurrentdatadefn();
// addsessionlog on the program's object; nothing when there is none. Never raises.
void addcurrentsessionlog(const std::string& s);
