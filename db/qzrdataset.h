// The query wrapper of the lab data module and the table objects of the job store: one query
// that feeds a client data set owned by the caller. It sets the SQL text, opens the query and
// then the client data set with a ladder of reconnection attempts after a lost connection,
// runs statements that return no rows, keeps a log of what it did and reports errors as text.
//
// The chain of the lab systems is query -> provider -> client data set. Here the client data
// set is the engine's data set (platform/sqldataset.h), which reads the rows itself; the query
// (QZRQuery) holds the statement, its parameters and the connection. Opening the query has the
// server check the statement (it is prepared and released), so a wrong statement or a lost
// connection shows at that step, as it did when the query ran; the rows are read once, when
// the client data set opens. Both driver routes of the lab systems are the same kind of query:
// the owner attaches it as ASQL (the first route) or AZeos (the second), and the wrapper
// follows the rules of that route (result texts, index handling, emptying a table).
//
// SQL: statements are the caller's own text (program constants). Parameters (":name") are
// placed as string literals through platform::sql::str when the statement runs; table names
// the wrapper writes go through platform::sql::ident.
//
// Waits of the reconnection ladder (a random time below 2000 ms, and 250 ms) go through
// jarsleep and jarrandom (db/jartables.h), so tests replace them.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/qzrtypes.h"
#include "platform/sqlconnection.h"
#include "platform/sqldataset.h"

// The error says the session with the server is lost or could not be made: by the server's or
// the client library's error number (platform/sqloutcome.h), or, for an error without one,
// by the connection no longer being open. A message that merely mentions a connection (a
// refused login, a trigger's text) is no lost connection.
[[nodiscard]] bool islostconnection(const std::exception& e,
                                    const platform::SqlConnection* connection = nullptr);

// A table name as a statement names it ("jobs", "`jobs`", "lab.jobs"), quoted part by part
// with platform::sql::ident.
std::string quotedtablename(const std::string& name);

// The query of a chain: a statement on a connection. It holds no rows.
class QZRQuery {
 public:
  explicit QZRQuery(platform::SqlConnection* connection = nullptr);

  platform::SqlConnection* Connection() const { return connection_; }
  void SetConnection(platform::SqlConnection* connection);

  // The statement; setting it closes the query and drops its prepared state.
  void SetSQL(const std::string& text);
  const std::string& SQL() const { return sql_; }
  // Parameters ":name" of the statement (names without regard to case).
  void SetParam(const std::string& name, const std::string& value);
  void ClearParams() { params_.clear(); }
  const std::map<std::string, std::string>& Params() const { return params_; }
  // The statement as it is sent, with the parameters placed.
  std::string PreparedText() const;

  // Opens the query: the server checks the statement. Raises platform::SqlError (a lost
  // connection, a wrong statement, "No SQL statement"). Opening an open query does nothing.
  void Open();
  void Close() { active_ = false; }
  bool Active() const { return active_; }
  void SetActive(bool on);
  // Closes, has the statement prepared by the server and keeps it marked prepared.
  void Prepare();
  bool Prepared() const { return prepared_; }
  // Runs the statement without rows; the affected rows.
  std::uint64_t ExecSQL();

  // The table the statement reads: the first name after FROM, without backquotes.
  std::string TableName() const;
  // The server's indexes of that table, read afresh; empty without a table or connection.
  std::vector<platform::SqlIndexDef> IndexDefs() const;

  // The field names of the rows last read through this query (set when the wrapper opens a
  // client data set on it).
  std::vector<std::string> FieldNames;

 private:
  platform::SqlConnection* connection_;
  std::string sql_;
  std::map<std::string, std::string> params_;
  bool active_ = false;
  bool prepared_ = false;
};

class QZRDatasetdefn {
 public:
  QZRDatasetdefn();  // create: no query attached
  ~QZRDatasetdefn() = default;
  QZRDatasetdefn(const QZRDatasetdefn&) = delete;
  QZRDatasetdefn& operator=(const QZRDatasetdefn&) = delete;

  QZRQuery* ASQL = nullptr;   // the first route's query, attached by the owner
  QZRQuery* AZeos = nullptr;  // the second route's query, attached by the owner
  std::string Lastsql;        // the SQL text last given to setsql
  std::string errmess;        // the last error of Closedb, closedown or Empty_table
  TDateTime openedtime = 0;   // when Opendb last opened the query
  bool indescending = false;  // the first route's table has a descending index (Checkindex)
  std::string primaryindex;   // the field list of that table's primary index (";"-joined)
  std::string logname;        // file closecds appends the log lines to; empty: dropped
  StringList loglist;         // log lines not yet written
  std::string exename;        // the running program, taken at creation
  bool goneaway = false;      // an open step failed for a lost connection; never cleared
  std::string opencdserror;   // the error of the last failed step of opencds
  bool opencdslost = false;   // that step failed for want of a session (islostconnection)

  // Detaches both queries and takes the program's name.
  void init();
  // True when the second route's query is attached (the reconnection steps then use it).
  bool IsZeos() const { return AZeos != nullptr; }

  // Lastsql := the text; the second route's query gets it as it is, the first route's after
  // the rewrite for descending indexes: when indescending and primaryindex are set and the
  // text is a "select " without "ORDER BY ", " ORDER BY " + [table.]primaryindex is put before
  // " LIMIT " or appended. Raises the platform's errors.
  void setsql(const std::string& asqlstr);
  // The SQL text of the attached query (the first route's when both are attached).
  std::string currentsql() const;
  // Opens the attached query (queries); openedtime := now. Raises.
  void Opendb();
  // Closes the queries; an error goes to errmess ("Closedb - Zeos " / "Closedb - SQL ").
  void Closedb();
  void closedown();
  void SetActive(bool b);

  // Opens the query and the client data set, with the reconnection ladder after a lost
  // connection (islostconnection). Each step is logged as "Opencds " + stage
  // letter + " " + message; never raises. True when both opened. A list opens only with a
  // statement that returns rows: a statement without rows set on the query is run once (never
  // again by a later step), and the list is opened with the selection it had (rowsql); true
  // when the statement ran and the list opened.
  bool opencds(platform::SqlDataSet& cds);
  // Writes the log lines to logname (or drops them), closes the client data set, then the
  // query. The data set writes what it holds first; when that fails it raises (SqlError, with
  // the reason) and the data set, the query and its statement stay as they were.
  void closecds(platform::SqlDataSet& cds);
  // closecds, setsql, opencds: "" on success, else the error text. Empty SQL does nothing. A
  // statement without rows is run as ExecSQLstr runs it ("" when it ran).
  std::string RunSQLstr(platform::SqlDataSet& cds, const std::string& asqlstr);
  // Runs a statement without rows once, and opens the list again with the selection it had.
  // Returns "Success " + the statement (second route) or the rows affected + " rows affected "
  // + the statement (first route); "Error in ExecSql" + message + " trying to run " + statement
  // when it fails. The statement never becomes the query's or Lastsql: both are the list's
  // selection again afterwards.
  std::string ExecSQLstr(platform::SqlDataSet& cds, const std::string& asqlstr);
  // The last selection given to setsql that returns rows (empty before the first), which the
  // list opens with again after a statement without rows.
  const std::string& rowsql() const { return rowsql_; }
  // Empties the table: second route through the client data set, first route by TRUNCATE.
  [[nodiscard]] bool Empty_table(const std::string& tablename, platform::SqlDataSet& cds);
  // First route only: primaryindex from the table's indexes; true (and indescending) when
  // any index is descending.
  bool Checkindex();
  void SetParam(const std::string& aParamName, const std::string& aParamVal);
  // Adds a parameter to the second route's query (to the first route's without one).
  void AddParam(const std::string& aParamsName, const std::string& aValue);
  bool Prepare();
  // The rows and their changes are the client data set's: nothing to cancel on the query.
  void Cancelupdates() {}
  void Getfieldnames(StringList& fldlist) const;
  // The client data set's field names in backquotes, joined by ",".
  std::string fieldnamesasstr(const platform::SqlDataSet& cds) const;
  // The current record's values as text literals (platform::sql::str), joined by ",".
  std::string dataasstr(const platform::SqlDataSet& cds) const;
  // Adds program, date and time, local address and the message to loglist.
  void log(const std::string& amess);
  // Closes the query, reconnects its connection after 250 ms and reopens it. Logs
  // "reset connection K|F|G ..."; true when the query is open again.
  bool resetconnection();

 private:
  QZRQuery* inuse() const { return AZeos ? AZeos : ASQL; }
  std::string rewritten(const std::string& text) const;
  void openclient(platform::SqlDataSet& cds);
  void steplog(const std::string& stage, const std::string& text);
  void stepfailed(const std::string& stage, const std::string& message, bool lost);
  void stepfailed(const std::string& stage, const std::exception& e);
  // lost: the reset failed for a lost connection.
  bool resetquery(std::string& error, bool& lost);
  // The statement returns rows, read as the session of the query's connection reads it.
  [[nodiscard]] bool returnsrows(const std::string& text) const;
  // Lastsql and the queries are the list's selection again (rowsql).
  void putbackrows();
  std::string rowsql_;
};

// A store's list that a read left closed (the read failed: the line down, the server
// restarting, the session lost inside the program's unit, a read refused after a loss) is read
// again at the store's next call, with the last selection that returns rows (rowsql), else with
// own (the store's own selection). Empty when the list is open; else why it cannot be read: the
// call is answered failed with it, and nothing is held.
[[nodiscard]] std::string readlistagain(QZRDatasetdefn* pds, platform::SqlDataSet& cds,
                                        const std::string& own);
// Why a change of the current row is not made on a list a read that failed left closed: the row
// it was for went with the list's rows (the read's reason, when pds holds it). The program's next
// find reads the list again (readlistagain).
[[nodiscard]] std::string rowgone(const QZRDatasetdefn* pds);
