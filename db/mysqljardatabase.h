// One MySQL/MariaDB database connection of the table layer (jartables.h states the SQL rule
// every statement here follows). It owns its connection, or borrows one handed over in a
// tdb_sharedconnection; knows the server's product and version; keeps the list of temporary
// tables it made and drops stale ones; owns the folder of the change logs.
//
// The connection is described by parameter lines, as the lab configuration's CONNECTION
// section writes them: "hostName", "user_Name", "Password", "database", "port" (3306 when
// empty) and, on Linux, "socket" (the Unix socket used when hostName is "localhost").
// configure replaces the last line of the same name or appends one. The password is kept in
// memory only: it is never written to a log, a file or a command line.
//
// Both driver routes of the lab systems run over one MariaDB Connector/C connection. UsingZeos
// remains a behaviour flag (set when the holder hands over its ZConnect): the tables of such a
// database read their index lists with SHOW INDEX.
#pragma once

#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "db/dbsharedconnection.h"
#include "db/jartables.h"
#include "platform/sqlconnection.h"

class tMysqlJardatabase : public tjardatabase {
 public:
  // Registers the database in the session under pdatabasename. Without a holder it makes a
  // connection of its own (not connected yet).
  explicit tMysqlJardatabase(const std::string& pdatabasename,
                             tdb_sharedconnection* passconnection = nullptr,
                             const std::string& portno = "3306");
  ~tMysqlJardatabase() override;

  platform::SqlConnection* connection = nullptr;   // own or borrowed
  platform::SqlConnection* ZConnection = nullptr;  // borrowed through the holder's ZConnect
  bool UsingZeos = false;
  bool useexternalconnection = false;  // borrowed: never configured, closed or freed here
  StringList params;                   // the connection's parameter lines
  std::string connectionname;          // a name for the start-up log
  std::string logchangesfolder;        // folder of the change logs, with a trailing "/"
  std::string configpath;
  std::string connectionnum = "A";     // connection tag, part of the tables' component names
  std::string adatabasename, ausername, apassword, ahostname, aport;
  std::string workingfolder;
  std::string SavedCurrent;
  TDateTime lasttmpchecktime = 0;      // last stale-temporary-table check
  StringList temptablelist;            // temporary tables this object made
  bool retainserverorder = false;
  bool wantordered1 = false;           // statements get an ORDER BY on the index column
  std::string logname;                 // database log file of the tables' statement log
  std::string exename;                 // program name in change-log lines
  std::string gotip;                   // local address in change-log lines
  bool uselogging = true;
  std::string dbproductversion, dbproductname;
  int ver1 = 0, ver2 = 0;
  StringList fulllog;                  // start-up log lines
  StringList sharedopeninfolist;       // name=value notes shared by the business tables
  std::string collationtouse;

  // The connection statements run on: the borrowed second-route connection when in use,
  // otherwise the first.
  platform::SqlConnection* connectioninuse() const { return UsingZeos ? ZConnection : connection; }

  // Notes in the start-up log which client library is in use: the driver files a lab
  // configuration names are not loaded (MariaDB Connector/C is linked in).
  void setdrivers(const std::string& dbxmysdllname, const std::string& libmysqldllname);
  void configure(const std::string& pDatabasename, const std::string& pusername,
                 const std::string& ppassword, const std::string& phostname, int pPortnum);
  void addconnectionparams(const StringList& alist);
  // Connects (when not connected) and reads the server version. Raises platform::SqlError
  // when the server cannot be reached.
  void open() override;
  bool opened() const override;
  // Disconnects an own connection; a borrowed one is left alone.
  void close() override;
  // Makes the session of the connection in use again when it has none (also of a borrowed one),
  // giving back what the program set on the lost one (platform/sqlconnection.h, Reconnect); a
  // session that is there is left as it is. Raises on failure.
  void reconnect();
  // Makes the session of the connection in use again when the connection knows it has none (it
  // was lost, or a reconnect after the loss could not reach the server) and the database is
  // open (opened and not closed by its owner since). True when the connection has a session
  // now; false with the reason (and the server's or client library's error number) while the
  // server cannot be reached or the database is closed. Nothing is sent while the session is
  // there. A connection whose caller's transaction was lost is made again too: it refuses
  // every statement until the caller ends that transaction (platform/sqlconnection.h).
  [[nodiscard]] bool restoresession(std::string& why, int* sqlerrno = nullptr);
  void opendatabase(const std::string& pDatabasename, const std::string& pusername,
                    const std::string& ppassword, const std::string& phostname,
                    const std::string& driverfolder, int pPortnum);
  // Opens the database the data folder's "labconfig.data" names (section DATABASE) on the
  // loopback host, unless connected already.
  void opencurrentdatabase();
  bool gettablenamelist(StringList& tablenamelist);
  bool tableexistsindatabase(const std::string& tablename);
  // True when the table is gone afterwards (also when it never existed); a failed drop is
  // false with error 17.
  // Notes in the session log that a table could not be dropped (the reason is in
  // globaljarerror); for clean-ups that go on with the next table.
  void droplogged(const std::string& atablename) const;
  [[nodiscard]] bool Droptable(const std::string& atablename);
  // Drops temporary tables ("__TMP" + yymmddhhnnss...) older than five minutes, at most one
  // pass every five minutes.
  void cleartemporarytables(const std::string& matchid);
  void closeactivetables();
  void setlogchangesfolder();
  // Statements of the caller's own; failures raise platform::SqlError.
  bool OneoffQuery(const std::string& sqlstr, StringList& outputlist);
  bool ShowVariables(const std::string& sqlstr, StringList& outputlist);
  // SET name=value: the name must be a plain identifier (letters, digits, "_"); the value is
  // a number, ON/OFF/DEFAULT/TRUE/FALSE/NULL, or a string literal.
  [[nodiscard]] bool SetVariable(const std::string& varname, const std::string& varvalue);
  int RowsAsDelimitedList(const std::string& aSQL, StringList& aResult, char aDelim);

  // What the destructor does before it unregisters: drops the temporary tables, closes the
  // open tables and ends an own connection.
  void closeall();

 private:
  void setparam(const std::string& name, const std::string& value);
  std::string paramvalue(const std::string& name) const;
  platform::SqlConnectParams connectparams() const;
  platform::SqlConnection& inuse() const;
  // Connects c: made again when it served this server and account before, else anew.
  void makesession(platform::SqlConnection& c);

  std::unique_ptr<platform::SqlConnection> ownconnection_;
  // The owner opened the database and has not closed it: a session lost since is made again.
  bool sessionwanted_ = false;
};

// The first two "."-separated numbers of a version text (0 when missing or not a number).
void splitversion(const std::string& version, int& ver1, int& ver2);
