// One MySQL table, or the result of any SELECT, held in memory: the base every business table
// of the library derives from. It offers the text record buffer of tjartable on top of the
// data set engine (platform/sqldataset.h): readrecord copies the current row into fieldvalues,
// getfield/putfield and their typed forms work on that buffer, writerecord copies changed
// values back and flush applies them to the server.
//
// SQL: jartables.h states the rule. Every name this class writes into a statement goes
// through platform::sql::ident and every key through platform::sql::str, so the default
// selection of table customer reads SELECT * FROM `customer` LIMIT 5000. Statements the caller
// passes in (runsql, ExecSQL, script files) are the caller's own SQL text.
//
// The engine object `cds` stands for the query, provider, client data set and data source of
// the Windows component chain; their names are kept (queryname) for the logs. The query and
// the client data set open and close together.
//
// What the table does in short:
// - open builds the engine on the default selection "SELECT * FROM <table>" [" ORDER BY
//   <index+1> ASC" when the database wants it] [" LIMIT 5000" or the table's limitcount],
//   fills fieldnames and the index lists and indexes the rows on the chosen column.
// - runsql replaces the statement; the same text again within one minute is skipped unless
//   repeatlastsql (or clearlastsql) asks for it; a lost connection is recovered by a three-step
//   ladder (retry, database reopened, table reopened on a session made again), nested at most
//   once. Inside a transaction of the caller's that was lost nothing is tried again: the
//   connection refuses every statement until the caller ends it.
// - A lost session never closes a table: only its owner does. A table whose data set a lost
//   session left closed (inside the caller's lost transaction, or while the server could not be
//   reached) stays open and is opened again at its next use (a search, a move, a write, a
//   statement), on a session made again, with the statement that produced its rows; usable()
//   says whether it can be used now and opens it again when it can.
// - Writes: setupdatemode, putfield..., writerecord; flush applies pending changes when more
//   than flushcount are waiting. What the table holds is written before its rows are given up
//   (runsql, closeandreopen, reload, rerun, a close of its data set); when that flush fails the
//   table keeps its rows and what it holds, and the read fails with the flush's reason. A connection lost while applying (also after the COMMIT was
//   sent but before its answer came) is reconnected once and the apply repeated: the engine
//   keeps every change of the interrupted apply and first asks the server, by the apply's
//   marker row, whether it stored them (platform/sqldataset.h), so a stored write is reported
//   stored and an unstored one is written once more: never twice, never lost.
// - Schema maintenance writes small scripts to the user's private temporary folder, each
//   under a name no other process holds, runs them with runsqlfromfile and deletes them.
// - Waits (reconnection, file retries) go through jarsleep and jarrandom (jartables.h), the
//   clock through platform::now(), the debugger test through runningindebugger(): tests
//   replace all of them.
//
// Dialogs: errors of posting, editing and applying are shown only while SuppressPostError is
// off, through platform::userprompt() and the reconcile dialog hook below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "db/jartables.h"
#include "db/mysqljardatabase.h"
#include "db/writeunit.h"
#include "platform/sqldataset.h"

// The reconcile-error dialog of the user interface, shown after a failed change when dialogs
// are not suppressed. Without one (the default) nothing is shown; the change is skipped either
// way.
using jarreconciledialog =
    std::function<void(const std::string& message, platform::SqlUpdateError& change)>;
void setreconciledialog(jarreconciledialog dialog);

class tmysqljartable : public tjartable {
 public:
  tmysqljartable();
  ~tmysqljartable() override;
  // The table's end: what it holds is written (through its storedrule) and it closes; the
  // hooks a table gave the layer go with it. A table that gives the layer a hook that calls into
  // its own part (storedrule, ondatasetmade, a handler on its data set) ends itself here from its
  // own destructor, while that part still stands; the layer's destructor then finds it ended.
  void endtable();

  std::unique_ptr<platform::SqlDataSet> cds;  // query, provider and client data set
  // Called with every data set the table makes (at open, at a reopen or reload, and after a
  // lost connection), once the layer's own handlers are on it: a table that puts a handler
  // of its own on its data set keeps it on every new one.
  std::function<void(platform::SqlDataSet&)> ondatasetmade;
  // The table's own rule of what a flush stored, when it has one: given the layer's write of
  // what the table holds, it answers whether everything is stored. Every write of what the
  // table holds passes it: a flush, a forceflush, and the writes before its rows are given up
  // (a new selection, a reload, a reopen, a close of the data set) or a unit of the program
  // begins.
  std::function<bool(const std::function<bool()>& write)> storedrule;
  std::string queryname;      // "SQL" + table name + suffix
  bool usingZeos = false;
  tMysqlJardatabase* mysqldb = nullptr;
  bool refreshonfind = true;  // refresh from the server before each search
  bool TableOpen = false;
  char updatemode = '0';      // '0' none, '1' editing, '2' inserting
  std::string matchsearchstr;
  TDateTime lastsqltime = 0;
  std::string lastsqlrun;
  std::string opensql;        // the statement the components were built with
  int flushcount = 0;         // pending changes tolerated before flush applies them
  bool discarderrors = false;
  int limitcount = 0;         // 0: LIMIT 5000; negative: no limit
  bool logging = false;
  int changeloglistflushsize = 100;
  std::unique_ptr<StringList> changeloglist;
  TDateTime lastreloadtime = 0;
  bool SuppressPostError = true;
  bool repeatlastsql = false;
  bool temporarytable = false;
  std::string log_user;
  std::string log_func;
  bool uselocate = false;
  bool goneaway = false;

  // ---- Open, close, navigation, records ----
  bool open(const std::string& adatabasename, const std::string& atablename, int indexno);
  void close() override;
  // Closes the table and opens it again with the statement it held. Without a session (the
  // server away, or a transaction of the caller's that was lost) the table is left open as it
  // stands and the result is false: closed then, it could not be opened again.
  bool closeandreopen();
  // The table can be used now: open, on a session as far as the client knows (a session
  // known lost is made again), and a data set that a lost session left closed is opened again.
  // False with the reason in globaljarerror while the server cannot be reached, while a
  // transaction of the caller's that was lost refuses every statement (until the caller ends
  // it), or when the table is not open. No request when the table is open on its session.
  [[nodiscard]] bool usable();
  bool gotofirst();
  bool gotolast();
  bool gotonext();  // at the end: back to the first row, false
  bool gotoprev();  // at the beginning: to the last row, false
  bool nextkey() { return gotonext(); }
  bool prevkey() { return gotoprev(); }
  // 0 with the reason in globaljarerror where the rows cannot be read.
  int numberofrecords();
  // No row held, or the rows cannot be read (the reason then in globaljarerror).
  [[nodiscard]] bool norows();
  int numberoffields() const;
  bool TableActive() const;
  bool readrecord();
  bool readcontents(StringList& contentslist);
  std::string Dataasstr();
  std::string FieldNamesasstr();
  int FindFieldnamenumber(const std::string& afieldname);
  std::string makekey() { return {}; }
  bool SetActive(bool b, const std::string& sqltorun);
  void Setcommandtext(const std::string& asql);
  bool opendataset();
  bool closedataset();
  std::string lastsql() const;
  std::string lasterrmess() const;
  // Records the failure (with the server's error number, 0 for none) and logs it.
  void reporterror(int errornumber, const std::string& estr, int sqlerrno = 0);
  // The component names built from queryname.
  std::string providername() const { return "dsp" + queryname; }
  std::string datasetname() const { return "cds" + queryname; }
  std::string datasourcename() const { return "ds" + queryname; }

  // ---- Change logging (files are written with mode 0600: statements hold personal data) ----
  void setlogging(const std::string& auser, const std::string& afunc);
  void setforlogging();
  void updatelogging(const std::string& s, bool achange);
  void savelogging();
  void closelogging();
  void Quicklog(const std::string& s);
  void Quickloglist(const StringList& t);

  // ---- Running SQL ----
  bool runsql(const std::string& sqltext) { return runsql(sqltext, true); }
  bool runsql(const std::string& sqltext, bool restoreonerror);
  bool rerun();
  bool reload();
  bool clearcds();
  void clearlastsql() { repeatlastsql = true; }
  bool withinlastsqltime() const;
  // Executes a statement once; true exactly when this call ran it, false with error 17 and the
  // reason when it failed. A statement that returns rows and could not be executed is opened as
  // a query instead (true when that worked), unless its session was lost. Nothing else is run
  // again: not a statement without rows that failed, and not one whose session was lost while
  // it ran (the server may have run it; the reason says so). After a failure the remembered
  // statement is set again and the data set keeps its rows.
  [[nodiscard]] bool ExecSQL(const std::string& SQLText, bool RestoreOnError);
  // Runs a script file statement by statement; false when the file is missing or any
  // statement failed (the errors are in globaljarerror). A statement that fails on its own is
  // reported and the next one runs; at a statement that met a lost session (lost while it ran,
  // or the server could not be reached) the script stops, and the error names that statement
  // and the reason.
  [[nodiscard]] bool runsqlfromfile(const std::string& sqlfilename, bool restoreonerror);
  // Saves the script to a file of its own in the private temporary folder (prefix, six random
  // characters, ".sql"), runs it with runsqlfromfile and deletes it; false (error 17) when
  // the file cannot be made or a statement failed.
  [[nodiscard]] bool runscratchscript(const StringList& script, const std::string& prefix);
  // Run a script file in the command-line client (mysqlexe when this system has that program,
  // else mariadb), in a session of its own on the database's server, account and database:
  // the file's bytes as they are, so whatever the script sets (SET NAMES, USE, sql_mode) ends
  // with that session and never reaches this table's connection. The password goes through an
  // option file of the private temporary folder, removed afterwards. The client starts in
  // latin1, or utf8mb4 for a file that holds UTF-8, and stops at the first failing statement;
  // false then, with the client's message as error 17. The second form writes what the client
  // prints (its batch form: tab-separated with a header line) to outputfilename.
  [[nodiscard]] bool runsqlfromcommand(const std::string& sqlfilename);
  [[nodiscard]] bool runsqlfromcommand2(const std::string& mysqlexe, const std::string& sqlfilename,
                          const std::string& outputfilename);
  bool runfindsql(int fieldno, const std::string& keystr);
  bool runfindsql2(int fieldno1, int fieldno2, const std::string& keystr1,
                   const std::string& keystr2);
  bool runfindsql3(int fieldno1, int fieldno2, int fieldno3, const std::string& keystr1,
                   const std::string& keystr2, const std::string& keystr3);
  bool runfindsqlor(int fieldno1, int fieldno2, const std::string& keystr1,
                    const std::string& keystr2);
  bool loadmax(const std::string& acolumname);
  bool loadmaxint(const std::string& acolumname);
  [[nodiscard]] bool Emptytable();
  // The rows whose column acolumnname equals (loadfrompartlist: starts with) one of the
  // values of olist, joined through a key table made for user (mysqltemptable.h); the filter
  // is the caller's SQL condition. True when rows came back; otherwise the table is left
  // empty (an empty list makes no key table).
  bool loadfromlist(const std::string& acolumnname, const StringList& olist,
                    const std::string& user);
  bool loadfromlistwithfilter(const std::string& acolumnname, const StringList& olist,
                              const std::string& user, const std::string& filtersql);
  bool loadfrompartlist(const std::string& acolumnname, const StringList& olist,
                        const std::string& user);

  // ---- Keys, search and writing ----
  bool searchkey(int indexno) override;
  bool searchkey() { return searchkey(indexnum); }
  bool searchkey(int indexno, const std::string& searchval);
  bool findkey();
  bool findkey(const std::string& keystr);
  bool findkey(int indexno, const std::string& keystr);
  bool locatekey(int indexno, const std::string& keystr);
  bool findkeys();
  bool startsearch(const std::string& keystr);
  bool matchsearch(const std::string& keystr);
  bool setkey(int indexno);
  bool readkeyvalues(int pIndexno);
  [[nodiscard]] bool setupdatemode(bool editmode);
  [[nodiscard]] bool writerecord();
  [[nodiscard]] bool deleterecord();
  [[nodiscard]] bool flush();
  [[nodiscard]] bool forceflush();
  [[nodiscard]] bool refresh();
  bool cancelupdates();
  bool UpdatesPending() const;
  // The server's error number and message for the first change a flush could not write (or
  // for the apply that raised); 0 and empty after a flush that wrote everything. A caller that
  // tries a refused write again decides on the number (1062 a duplicate key, 1213 a deadlock,
  // 2006 or 2013 a lost connection) and on what it did (applyoutcome).
  int applyerrno = 0;
  std::string applyerrmess;
  // What that failure did (platform::SqlOutcome): a change refused by name is Refused.
  platform::SqlOutcome applyoutcome = platform::SqlOutcome::Refused;

  // ---- Schema maintenance ----
  [[nodiscard]] bool CreateTable(tMysqlJardatabase& db, const std::string& createsql);
  bool TableExists(tMysqlJardatabase& db, const std::string& tblname);
  [[nodiscard]] bool Droptable();
  [[nodiscard]] bool Addnewfield(const StringList& fielddatalist, bool changemode);
  [[nodiscard]] bool Amendfields(const StringList& fielddatalist);
  [[nodiscard]] bool Addnewindex(const std::string& Indexname, const std::string& fieldname);
  // A change of the table's definition (a column added or changed, an index added) ends the
  // transaction open on the session: the server commits it before the change. While a
  // transaction of the program's stands on the table's connection
  // (platform::SqlConnection::TransactionStands: open, or lost and not ended yet) the library
  // sends none: Addnewfield, Amendfields and Addnewindex fail then with definitionwaiting's
  // reason, and an open decides whether the table works without the change (done at a later
  // open outside the transaction) or fails saying why.
  [[nodiscard]] bool definitionwaits() const;
  // The reason a change waits: the table named, and that the program's open transaction must
  // end first.
  std::string definitionwaiting(const std::string& change) const;
  // An index a table gets as it opens, which it works without (only slower): added now, or,
  // while the program's transaction stands, left for a later open (logged; nothing fails).
  // False only when adding it failed.
  [[nodiscard]] bool addopenindex(const std::string& Indexname, const std::string& fieldname);
  // Fails an open whose table needs a change of its definition to work while that change
  // waits: the table is closed and the error names it and why. Always false.
  bool refuseopen(const std::string& change);

 private:
  // A move or read of the rows; false with the reason in globaljarerror where it fails (the rows
  // of a unit that did not commit not read again, say).
  [[nodiscard]] bool moved(const std::function<bool()>& move);
  void buildcomponents(tMysqlJardatabase* db, const std::string& suffix, int indexno);
  tMysqlJardatabase* database() const;
  std::string quotedtable() const;
  std::string fieldname(int fieldno) const;
  void setclientindex(int indexno);
  // Records the index now in use: the key lists of the second route, the field count.
  void noteindex(int indexno);
  // The session of the table's connection, made again when the connection knows it has none;
  // false with the reason in globaljarerror while the server cannot be reached or the
  // caller's lost transaction refuses every statement.
  [[nodiscard]] bool sessionready();
  // Before a use that needs the table's rows: a data set a lost session left closed is opened
  // again (its session made again first), a table closed while it was being opened again is
  // opened with the statement it held. True at once when nothing waits to be opened again.
  [[nodiscard]] bool ready();
  bool applyunit(bool post);
  void cancelrefused();
  bool runscript(const StringList& script);
  bool runstatements(const std::string& program, const std::string& sqlfilename,
                     const std::string& outputfilename);
  void showerror(const std::string& message) const;
  void refreshrows();
  bool buildfind(std::string& text,
                 const std::function<std::string(const platform::SqlConnection&)>& build);
  // What became of a statement ExecSQL ran once: it ran; it failed on its own (a wrong
  // statement, a duplicate key, a lock wait); or it met a lost session (lost while it ran, or
  // no session could be had), after which a script goes no further.
  // ran; failed and a script goes on (refused, or a passing failure that left its
  // transaction); stopped: nothing after it may run (not run, lost, its transaction gone).
  enum class execoutcome : std::uint8_t { ran, failed, stopped };
  [[nodiscard]] execoutcome execstatement(const std::string& text);
  // The server answers text with rows, read in the mode of the table's session.
  [[nodiscard]] bool givesrows(const std::string& text) const;
  // The statement that gives the table its rows again: text when it returns rows, else the one
  // that produced the rows held (a statement without rows is never run again for them).
  [[nodiscard]] std::string rowstatement(const std::string& text) const;
  // Opens the closed data set again with rowstatement(remembered) and leaves remembered set as
  // its statement; a failure is error 17.
  void reopenrows(const std::string& remembered);

  int ladderdepth_ = 0;      // nesting of the reconnection ladder
  // A lost session left the data set closed (or the table closed while it was being opened
  // again, reopensql_ then the statement it held): the next use opens it again.
  bool reopendue_ = false;
  // The layer's own handlers on the data set, then the table's (ondatasetmade).
  void sethandlers();
  bool inrule_ = false;  // flush runs inside storedrule
  std::string reopensql_;
  std::string rowsql_;       // the statement that produced the rows held
};
