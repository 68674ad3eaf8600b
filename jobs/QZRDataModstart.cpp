// The lab data module's start-up from the lab configuration: the configuration file and its
// keys, the connection's settings, the connect routine that fills the table names and opens
// the chains, and the next job number.
//
// Both driver routes of the lab systems run over the table layer's one MariaDB Connector/C
// connection: ZEOS stays a behaviour flag, driver and client library names are read and logged
// only (no library is looked for and PATH is left alone), and the parameter lines of PARAMSFILE
// and of the Connection section give the connection settings the table layer knows (hostName,
// user_Name, Password, database, port, socket); other lines are logged as ignored. A local
// database file (DATABASEPATH holding the named file) cannot be opened over this connection:
// the start-up then fails with a clear message and the module stays not connected.
#include <exception>
#include <stdexcept>

#include "base/qzrcipher.h"
#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "db/dbjar.h"
#include "db/mysqljardatabase.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sqlhelpers.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "tables/dbopener.h"

namespace {

const char* truefalse(bool b) { return b ? "TRUE" : "FALSE"; }

// Both sides are uppercased before the search, so case plays no part: "Utf8" contains "UTF". An
// empty part is found in any text, so callers pass a real word.
bool containsnocase(const std::string& text, const std::string& part) {
  return uppertext(text).find(uppertext(part)) != std::string::npos;
}

// Accepts both kinds of separator: "C:\lab\orders.db" gives "orders.db". A path without a
// separator comes back whole, and one that ends in a separator gives an empty name.
std::string filepart(const std::string& path) {
  const auto p = path.find_last_of("\\/");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// The closing separator stays on, so a file name can be appended directly. An empty result means
// the path names no folder, which readconfiguration uses to decide whether PARAMSFILE needs one.
std::string folderpart(const std::string& path) {
  const auto p = path.find_last_of("\\/");
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// The connection settings the table layer knows, by the names a lab configuration may use.
std::string layerparamname(const std::string& name) {
  // Spaces around the name and its case are dropped before the comparison, so " UserName " becomes
  // "user_Name".
  const std::string n = uppertext(platform::trimmed(name));
  if (n == "HOSTNAME") return "hostName";
  if (n == "USER_NAME" || n == "USERNAME" || n == "USER") return "user_Name";
  if (n == "PASSWORD") return "Password";
  if (n == "DATABASE") return "database";
  if (n == "PORT") return "port";
  if (n == "SOCKET") return "socket";
  // The empty name marks a setting the table layer does not know; setconnectionparam tests for it,
  // logs the line as ignored and passes nothing on.
  return {};
}

bool hasname(const StringList& list, const std::string& name) {
  for (int i = 0; i < list.Count(); ++i)
    if (uppertext(list[i]) == uppertext(name)) return true;
  return false;
}

}  // namespace

// Adds a time-stamped step to the caller's list and does nothing when there is no list. Unlike
// message, it does not go through reporterror, so these lines are seen only by a caller that
// collects them.
void TQZRDataModule::stepline(StringList* loglist, const std::string& s) const {
  if (!loglist) return;
  loglist->Add(platform::datetimetostr(platform::now(), platform::appformatsettings()) + " QZRDataMod:" + s);
}

// The text goes to reporterror even when the caller gives no list; the list gets it without a time
// stamp.
void TQZRDataModule::message(StringList* loglist, const std::string& s) {
  reporterror(s);
  if (loglist) loglist->Add(s);
}

// An empty Databasename counts as live, as before a configuration is read. Otherwise the name is
// compared, ignoring case, with the live name that readconfiguration keeps.
bool TQZRDataModule::UsingLivedb() const {
  return Databasename.empty() || uppertext(Databasename) == uppertext(LiveDatabasename);
}

// Reads the settings in one pass while the jar is open. The Force... values replace what the file
// says, so they must be applied before anything is derived from the setting, such as
// LiveDatabasename. Nothing is connected here; configureconnection uses the results afterwards.
void TQZRDataModule::readconfiguration(const std::string& inifile, StringList* loglist) {
  tdbjar jar;
  jar.open('A', inifile);
  // Each lookup sets the section as index and then adds the key, in that order; the default is
  // handed to readdata for a key without a value.
  auto read = [&](const std::string& section, const std::string& key, const std::string& def) {
    jar.indexset(section);
    jar.indexadd(key);
    return jar.readdata(def);
  };
  UsingZeos = read("DATABASE", "ZEOS", "0") == "1";
  DBPath = read("DATABASE", "DATABASEPATH", "");
  SQLiteMemory = read("DATABASE", "SQLITEMEMORY", "0") == "1";
  Drivername = read("DATABASE", "DRIVERNAME", "MYSQL");
  DatabaseConnection = read("DATABASE", "CONNECTION", "");
  Libraryname = read("DATABASE", "LIBRARYNAME", "dbxmys.dll");
  {
    // The position is found in an uppercased copy but used in the original text, so the folder
    // keeps its spelling. The 12 is the length of "DBXMYS30.DLL": "C:\lib\DbxMys30.dll" becomes
    // "C:\lib\dbxmys.dll".
    const std::string upper = uppertext(Libraryname);
    const auto at = upper.find("DBXMYS30.DLL");
    if (at != std::string::npos) Libraryname.replace(at, 12, "dbxmys.dll");
  }
  stepline(loglist, "Libraryname=" + Libraryname);
  vendorlib = read("DATABASE", "VENDORLIB", "LIBMYSQL.dll");
  stepline(loglist, "VendorLib=" + vendorlib);
  Portnum = texttoint(read("DATABASE", "MYSQLPORT", "3306"));
  stepline(loglist, "portnum=" + inttotext(Portnum));
  // The driver library is linked in: its name is only noted.
  message(loglist, "Library " + Libraryname + " and client " + vendorlib +
                       ": MariaDB Connector/C is linked into the program");
  Databasename = read("DATABASE", "DATABASENAME", "");
  if (!ForceDatabasename.empty()) Databasename = ForceDatabasename;
  // Only the first name settled on, forced or read, is taken as the live one. Later runs find it
  // filled and leave it, so a change of Databasename afterwards makes UsingLivedb return false.
  if (LiveDatabasename.empty()) LiveDatabasename = Databasename;
  DBHost = read("DATABASE", "HOSTNAME", "");
  if (!ForceHostName.empty()) DBHost = ForceHostName;
  DBUsername = read("DATABASE", "USERNAME", "");
  if (!ForceUserName.empty()) DBUsername = ForceUserName;
  std::string paramsfile = read("DATABASE", "PARAMSFILE", "");
  // A bare file name is looked for beside the configuration file, not in the working folder:
  // "params.txt" with "/lab/Labconfig.data" becomes "/lab/params.txt". A name that already has a
  // folder is left as it is.
  if (!paramsfile.empty() && folderpart(paramsfile).empty()) paramsfile = folderpart(inifile) + paramsfile;
  const std::string stored = read("DATABASE", "USERPASSWORD", "");
  DBUserpassword = findhostpassword(unscramblesetting(stored));
  if (!ForceUserPassword.empty()) DBUserpassword = ForceUserPassword;
  ArchiveHost = read("DATABASE", "ARCHIVEHOST", "");
  LastWins = read("DATABASE", "LASTWINS", "") == "1";
  ProviderUpdatemode = read("Vantorra", "ProviderUpdatemode", "");
  Refreshmode = read("Vantorra", "Refreshmode", "Auto");
  Resolvetodataset = read("Vantorra", "Resolvetodataset", "Auto");
  refreshonfindmode = read("Vantorra", "Refreshonfind", "Auto");
  Keepconnection = read("Vantorra", "Keepconnection", "Auto");
  SmallSearchlimit = texttoint(read("Vantorra", "SmallSearchlimit", "200"));
  AdminSql = read("Database", "AdminSQL", "");
  (void)read("Vantorra", "Alljobsmode", "0");  // all-jobs mode stays off
  Recordlimit = texttoint(read("Database", "Limit", "2000"));
  OrderIdBasedonentereddate = texttoint(read("orders", "UseEntered", "0")) != 0;
  // Order ids based on the entered date switch UTF on as well. The flag is only ever raised here,
  // never cleared.
  if (OrderIdBasedonentereddate) UsingUTF = true;
  // The list is rebuilt at each read, otherwise lines from an earlier configuration would be
  // applied again. Lines of the parameters file come first, then those of the Connection section,
  // and configureconnection applies them in that order.
  Connectionparams.Clear();
  if (!paramsfile.empty()) {
    if (isdownloadaddress(paramsfile)) {
      message(loglist, "Parameters file ignored (only local files are read):" + paramsfile);
    } else if (platform::fileexists(paramsfile)) {
      // An unreadable parameters file costs only its own lines: the error is logged and the
      // start-up goes on with the DATABASE settings. Lines without an equals sign, such as
      // headings or blank lines, are skipped.
      try {
        StringList lines;
        lines.LoadFromFile(paramsfile);
        for (const std::string& l : lines)
          if (l.find('=') != std::string::npos) Connectionparams.Add(platform::trimmed(l));
      } catch (const std::exception& e) {
        message(loglist, "Parameters file " + paramsfile + " not read:" + e.what());
      }
    } else {
      message(loglist, "Missing " + paramsfile);
    }
  }
  StringList section;
  jar.readsection("Connection", section);
  if (!UsingZeos)  // the Connection section belongs to the first driver route
    for (const std::string& l : section) Connectionparams.Add(l);
  jar.close();
  Alljobsmode = false;
}

void TQZRDataModule::setconnectionparam(const std::string& name, const std::string& value, StringList* loglist) {
  // The value is examined before the name is looked up, so a line the table layer ignores still
  // counts: "Charset=utf8" sets UsingUTF and is then logged as ignored. The sqlite test comes
  // first because it sets both flags.
  if (containsnocase(value, "sqlite")) {
    UsingUTF = true;
    UsingSQLite = true;
    message(loglist, "Using UTF and SQLite");
  } else if (containsnocase(value, "UTF")) {
    UsingUTF = true;
    message(loglist, "Using UTF");
  }
  const std::string layername = layerparamname(name);
  if (layername.empty()) {
    message(loglist, "Connection parameter ignored:" + name);
    return;
  }
  StringList one;
  one.Add(layername + "=" + value);
  owndatabase_->addconnectionparams(one);
}

// Replaces the module's own database object and fills in its settings without opening it;
// connectroutine does that. Needs the values left by readconfiguration. The chains are detached
// first, while the old connection still exists, so that watch can take the module off its list
// before the old object is destroyed.
void TQZRDataModule::configureconnection(StringList* loglist) {
  std::string host = DBHost.empty() ? hostfromdatabasename(Databasename) : DBHost;
  DBHost = host;
  // The chains never point at a connection that is gone.
  bindconnection(nullptr);
  database = nullptr;
  owndatabase_ = std::make_unique<tMysqlJardatabase>(Databasename, nullptr, inttotext(Portnum));
  lentdatabase_ = false;
  bindconnection(owndatabase_->connectioninuse());
  owndatabase_->connectionname = DatabaseConnection;
  // A port parameter only for a port other than 3306 and 0.
  for (int i = owndatabase_->params.Count() - 1; i >= 0; --i)
    if (uppertext(owndatabase_->params[i].substr(0, 5)) == "PORT=") owndatabase_->params.Delete(i);
  owndatabase_->setdrivers(Libraryname, vendorlib);
  database = owndatabase_.get();
  // The return comes after the new database is bound, so the chains have a connection object even
  // here. connectroutine later refuses a named connection with an error that it logs itself.
  if (!DatabaseConnection.empty()) return;  // a named connection sets nothing by hand
  std::string dbname = filepart(Databasename);
  if (UsingZeos) {
    // The local-file choice: the named file in DATABASEPATH is a local database.
    Databasename = dbname;
    // DBPath survives only if the named file exists in it. connectroutine relies on this: with
    // UsingZeos set, a DBPath that is not empty means a local database file, and an empty one
    // means a server.
    if (DBPath.empty() || !platform::fileexists(DBPath + Databasename)) DBPath.clear();
  }
  // The basic settings go in before the parameter lines, so those lines are added on top of a
  // complete set.
  owndatabase_->configure(dbname, DBUsername, DBUserpassword, host, Portnum);
  for (const std::string& line : Connectionparams) {
    // Only the first equals sign divides the line, so a value may contain more: "Password=a=b"
    // gives the value "a=b". A line without one is all name with an empty value.
    const auto eq = line.find('=');
    const std::string name = line.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (UsingZeos) message(loglist, "Property setting:" + line);
    setconnectionparam(name, value, loglist);
  }
}

// Points the five queries and five data sets at the same connection, or at none when given null.
// Registering with watch belongs to it: a connection in use must be able to tell the module that
// it is going.
void TQZRDataModule::bindconnection(platform::SqlConnection* c) {
  for (QZRQuery* q : {&SQLVantorradb, &SQLSettingsdb, &SQLJobsdb, &SQLTraydb, &SQLTracedb})
    q->SetConnection(c);
  for (platform::SqlDataSet* cds : {&cdsVantorra, &cdsSettings, &cdsJobs, &cdsTray, &cdsTrace})
    cds->SetConnection(c);
  watch(c);
}

void TQZRDataModule::watch(platform::SqlConnection* c) {
  // The same connection again changes nothing, so it is not lent twice. For a different one, the
  // old connection is released before the new one is told about this module; otherwise the old one
  // would keep a pointer to it.
  if (c == watched_) return;
  if (watched_) watched_->Unlend(this);
  watched_ = c;
  if (watched_) watched_->Lend(this);
}

void TQZRDataModule::ConnectionGone() {
  // Must be cleared before bindconnection(nullptr) below: watch then finds null on both sides and
  // returns, instead of calling Unlend on a connection that is being closed.
  watched_ = nullptr;
  // The database whose connection went is no more: nothing of the module reaches it again.
  database = nullptr;
  lentdatabase_ = false;
  reopenedlent_ = false;
  bindconnection(nullptr);
  addcurrentsessionlog("The lab data module's connection was closed with its database");
}

// Opens the database, then the orders and settings chains. False means no connection or no orders
// chain; a settings chain that fails is only logged. A failed open does not throw out of here,
// since the error is logged and SQLConnected decides.
bool TQZRDataModule::connectroutine(StringList* loglist) {
  // Emptied before anything can fail, so after a failed connect opentables finds no jobs, tray or
  // trace table and opens none of them.
  TableNameslist.Clear();
  if (UsingZeos && !DBPath.empty()) {
    message(loglist, "Connection error:the local database file " + DBPath + Databasename +
                         " cannot be opened: only a database server is supported");
    return false;
  }
  stepline(loglist, "Drivername = " + Drivername);
  stepline(loglist, "Libraryname = " + Libraryname);
  stepline(loglist, "VendorLib = " + vendorlib);
  try {
    if (!DatabaseConnection.empty())
      throw std::runtime_error("no stored connection named " + DatabaseConnection +
                               " (give the connection's settings in the DATABASE section)");
    database->open();
  } catch (const std::exception& e) {
    message(loglist, std::string("Connection error:") + e.what());
  }
  const bool connected = SQLConnected();
  message(loglist, std::string(UsingZeos ? "Zeos Connected=" : "SQL Connected=") + truefalse(connected));
  if (!connected) return false;
  DBProductversion = database->dbproductversion;
  DBProductname = database->dbproductname;
  ver1 = database->ver1;
  ver2 = database->ver2;
  // The server's row order is kept for the ZEOS route and for MySQL from 5.1: 5.0 fails the test,
  // 5.1 passes on ver2, and 8.0 passes on ver1 alone.
  if (UsingZeos || (uppertext(DBProductname) == "MYSQL" && (ver1 > 5 || (ver1 == 5 && ver2 > 0))))
    for (platform::SqlDataSet* cds : {&cdsVantorra, &cdsSettings, &cdsJobs, &cdsTray, &cdsTrace})
      cds->RetainServerOrder = true;
  // The connection is asked for again after the open and bound again. If it is the one already
  // bound, watch leaves the registration alone.
  platform::SqlConnection* c = database->connectioninuse();
  bindconnection(c);
  TableNameslist.Clear();
  for (const std::string& t : c->TableNames()) TableNameslist.Add(t);
  message(loglist, QZROrderds.currentsql());
  bool result = true;
  if (OpenVantorraTables()) {
    if (!connectcdsVantorra(loglist)) {
      message(loglist, "Vantorra not connected");
      result = false;
    }
    message(loglist, "Set Settings");
    QZRSettingds.setsql("SELECT * FROM `settings`");
    if (!connectcdsSettings()) message(loglist, std::string("Settings not connected ") + truefalse(false));
  }
  return result;
}

// Opens the optional tables, going by the names connectroutine collected. A table that is absent
// is skipped without a message, and one that fails to open is logged without stopping the others.
void TQZRDataModule::opentables(StringList* loglist) {
  UseJobsTable = hasname(TableNameslist, "jobs");
  UseTrayTable = hasname(TableNameslist, "tray");
  UseTraceTable = hasname(TableNameslist, "trace");
  stepline(loglist, "2");
  if (UseJobsTable) {
    QZRJobsds.setsql("SELECT * FROM `jobs` WHERE `AutoJobnum` = '1'");
    if (!QZRJobsds.opencds(cdsJobs)) message(loglist, "Jobs not connected " + QZRJobsds.opencdserror);
    Lastjobsreloadtime = platform::now();
  }
  stepline(loglist, "3");
  QZRTrayds.setsql("SELECT * FROM `tray`");
  if (UseTrayTable && !QZRTrayds.opencds(cdsTray))
    message(loglist, "Tray not connected " + QZRTrayds.opencdserror);
  stepline(loglist, "4");
  if (UseTraceTable) {
    // The upgrade runs before the trace selection, so the chain opens with the columns as they are
    // afterwards. The condition 1>1 is never true, so the selection brings the columns and no
    // rows.
    upgradetrace(database ? database->connectioninuse() : nullptr);
    QZRTraceds.setsql("Select * from trace where 1>1");
    if (!QZRTraceds.opencds(cdsTrace)) message(loglist, "Trace not connected " + QZRTraceds.opencdserror);
  }
}

// Runs the whole start-up once: configuration, connection, chains, logging, next job number.
// Exceptions inside the main block are logged, not passed on, so callers have to look at
// dbconnected for the outcome.
void TQZRDataModule::initialisesql(const std::string& pFilesfolder, const std::string& useraccount,
                                   StringList* loglist) {
  stepline(loglist, std::string("SQL Init: ") + truefalse(sqlinitialised));
  if (sqlinitialised) return;
  const std::string folder = addslash(pFilesfolder);
  try {
    // 2: the day's database log.
    const std::string logs = folder + "logs";
    if (!platform::folderexists(logs)) platform::forcefolders(logs);
    Databaselogname = platform::folderexists(logs) ? logs + "/db" + todaydd() + ".log" : std::string();
    // 3
    sqlinitialised = true;
    UsingZeos = false;
    Orderstablename = "`orders`";
    if (!DBOrder) DBOrder = std::make_unique<TDBorder>();
    if (!DBSetting) DBSetting = std::make_unique<TDBSetting>();
    ResetSQLFilesfolder = pFilesfolder;
    ResetSQLUserAccount = useraccount;
    dbconnected = false;
    // 4: the configuration file.
    if (!ForceIniname.empty()) {
      Configfilename = ForceIniname;
    } else {
      // A program name containing ZUDIDI takes Labconfig.data even when Tesmaraconfig.data is
      // present; other programs prefer the latter if it is found. With neither file, the path
      // still names Labconfig.data and the existence test below fails.
      const std::string program = Programname.empty() ? exefilename() : Programname;
      const std::string tesmara = findfilenocase(folder, "Tesmaraconfig.data");
      const std::string lab = findfilenocase(folder, "Labconfig.data");
      if (containsnocase(program, "ZUDIDI") || tesmara.empty())
        Configfilename = lab.empty() ? folder + "Labconfig.data" : lab;
      else
        Configfilename = tesmara;
    }
    Alljobsmode = false;
    OrderIdBasedonentereddate = false;
    if (platform::fileexists(Configfilename)) {
      // 5-7
      readconfiguration(Configfilename, loglist);
      NextNuminc = 1;
      stepline(loglist, DatabaseConnection + ":" + Databasename);
      NoDatabase = false;
      // Either a connection name or a database name is enough to go on; only when both are empty
      // is there nothing to connect to.
      if (DatabaseConnection.empty() && Databasename.empty()) {
        // 8
        dbconnected = false;
        NoDatabase = true;
        message(loglist, "There is no Database");
      } else {
        // 9, 10
        configureconnection(loglist);
        // KeyOnly is the starting point, and only the exact words "All" and "Changed" alter it.
        // Refreshmode and Resolvetodataset act on TRUE or FALSE in any case; their default "Auto"
        // leaves the data set's own setting.
        cdsVantorra.UpdateMode = platform::SqlWhereMode::KeyOnly;
        if (ProviderUpdatemode == "All") cdsVantorra.UpdateMode = platform::SqlWhereMode::All;
        if (ProviderUpdatemode == "Changed") cdsVantorra.UpdateMode = platform::SqlWhereMode::Changed;
        if (uppertext(Refreshmode) == "TRUE") cdsVantorra.AutoRefresh = true;
        if (uppertext(Refreshmode) == "FALSE") cdsVantorra.AutoRefresh = false;
        if (uppertext(Resolvetodataset) == "TRUE") cdsVantorra.ResolveToDataSet = true;
        if (uppertext(Resolvetodataset) == "FALSE") cdsVantorra.ResolveToDataSet = false;
        // 11: the first orders selection.
        stepline(loglist, "User=" + useraccount);
        std::string first;
        if (!useraccount.empty()) {
          // Before the first connect the text is quoted in the connection's own character set.
          const platform::SqlConnection unconnected;
          const platform::SqlConnection* c = database ? database->connectioninuse() : nullptr;
          first = MakeSQLStr(false) + " WHERE `OrderID` LIKE " +
                  platform::sql::likeprefix(c ? *c : unconnected, padright(useraccount, 10));
          // A limit of 0 means no LIMIT clause; the default adds " LIMIT 2000". The AdminSQL text
          // is used exactly as configured, without a limit.
          if (Recordlimit != 0) first += " LIMIT " + inttotext(Recordlimit);
        } else if (!AdminSql.empty()) {
          first = AdminSql;
          message(loglist, AdminSql);
        } else {
          // Without an account or AdminSQL, the orders chain opens with its columns but no orders,
          // because 1>1 is never true.
          first = MakeSQLStr(false) + " where 1>1";
        }
        QZROrderds.setsql(first);
        JobHeadersread = true;
        JobheadersAccount = useraccount;
        JobDetailsread = false;
        InitialCommandtext = QZROrderds.currentsql();
        // 12: connect.
        try {
          const bool connected = connectroutine(loglist);
          if (connected && OpenVantorraTables()) {
            try {
              const auto& f = cdsVantorra.Fields();
              // True only if the first column of the open orders set is AutoJobnum with a 64-bit
              // type. An empty field list gives false before the first field is touched.
              DBOrder->Jobnum64 = !f.empty() && f[0].Name == "AutoJobnum" &&
                                  f[0].Type == platform::SqlFieldType::LargeInt;
            } catch (const std::exception&) {
              DBOrder->Jobnum64 = false;
              stepline(loglist, "Jobnum64 error");
            }
          }
          opentables(loglist);
        } catch (const std::exception& e) {
          message(loglist, std::string("Error ") + e.what() + " connecting to the database");
        }
        // 13
        dbconnected = cdsVantorra.Active() && cdsSettings.Active();
        dbconnecttries = 99;
        stepline(loglist, "5");
        // 14
        if (!fDBConnected && OpenVantorraTables()) {
          message(loglist, "Database is not connected " + DatabaseConnection);
          message(loglist, "Database connection/name:" + DatabaseConnection + " " + Databasename);
          message(loglist, "Driver name:" + Drivername);
          message(loglist, "Library name:" + Libraryname);
          message(loglist, "Vendor Library:" + vendorlib);
          message(loglist, "Config:" + Configfilename);
          if (database)
            for (const std::string& line : database->params) {
              // A parameter line that mentions a password is replaced by a note whether one is
              // set, so its value stays out of this listing.
              if (containsnocase(line, "password"))
                message(loglist, std::string("password:") + (DBUserpassword.empty() ? "(empty)" : "(set)"));
              else
                message(loglist, line);
            }
        }
      }
    } else {
      // 15: no configuration, and no stored connection to fall back on.
      message(loglist, "Missing " + folder + "Labconfig.data");
      message(loglist, "Using  to connect to the database");
      message(loglist, "A database is not configured");
    }
    // 16
    stepline(loglist, "20");
    if (dbconnected) {
      Setcdsetc(loglist);
      if (!Databaselogname.empty()) {
        stepline(loglist, "21");
        QZROrderds.logname = Databaselogname;
        DBOrder->logging = Uselogging;
        if (UseJobsTable && DBJobs) {
          stepline(loglist, "22");
          QZRJobsds.logname = Databaselogname;
          DBJobs->logging = Uselogging;
        }
        stepline(loglist, "23");
      }
    } else {
      message(loglist, "Not Connected");
      sqlinitialised = false;
    }
    stepline(loglist, "24");
    // 18: the next job number.
    if (dbconnected) {
      // The MAX query runs through the orders chain and takes the place of its selection. The
      // earlier statement is kept and run again afterwards, also when reading the number failed,
      // so the module ends up on the orders it first selected.
      const std::string remembered = QZROrderds.Lastsql;
      (void)RunSQLRequest("SELECT MAX(`Autojobnum`) AS `NextNum` FROM `orders` WHERE `autojobnum` < 99999999");
      try {
        // The next number is one above the highest in use: 41236 gives 41237. Numbers of 99999999
        // and above are left out by the query and do not push the count up.
        if (cdsVantorra.Active() && cdsVantorra.RecordCount() > 0)
          DBOrder->Nextjobno = texttojobnumber(cdsVantorra.AsText("NextNum")) + 1;
      } catch (const std::exception& e) {
        message(loglist, std::string("The highest job number is not read: ") + e.what());
      }
      (void)RunSQLRequest(remembered);
    }
    stepline(loglist, "25");
    stepline(loglist, "26");
  } catch (const std::exception& e) {
    stepline(loglist, std::string("Error in Initialise SQL:") + e.what());
    sqlinitialised = false;
  }
  // Stands after the try block, so it is reset after a success and after a failure, but not when
  // an already initialised module returns early.
  Suppliersfound = false;
}
