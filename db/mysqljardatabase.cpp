/*
 * Runs a MySQL database for the table layer, over a connection it owns or one borrowed from the
 * caller. Settings are kept as "name=value" lines in params; configure writes them, connectparams
 * reads them back, and open, reconnect and restoresession pass them to makesession when no session
 * exists. Statements reach the server through inuse(), which raises when there is no connection.
 * Listing and dropping tables turn failures into false, while the query helpers and SetVariable
 * let them reach the caller. sessionwanted_ records whether the program wants a session, which
 * decides if a lost one may be made again.
 */
#include "db/mysqljardatabase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "base/qzrcipher.h"
#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "db/mysqljartable.h"
#include "platform/datetime.h"
#include "platform/inifile.h"
#include "platform/numparse.h"
#include "platform/sqlhelpers.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "platform/userprompt.h"

namespace sql = platform::sql;
using platform::SqlError;

namespace {

// Folds ASCII letters alone, so the result does not depend on the locale and bytes above 127 must
// match exactly.
bool samenocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The file-name part of a path written with "/" or "\".
std::string filenamepart(const std::string& path) {
  const auto p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// The folder comes back without its closing separator, and empty when the path has none:
// "lib/dbxmys.dll" gives "lib", "dbxmys.dll" gives "".
std::string folderpart(const std::string& path) {
  const auto p = path.find_last_of("/\\");
  return p == std::string::npos ? std::string() : path.substr(0, p);
}

// Letters, digits and underscore, not starting with a digit. SetVariable relies on this because
// the name goes into the statement unquoted.
bool isplainidentifier(const std::string& name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// Empty when getcwd fails, for instance on a path that does not fit the buffer.
std::string currentfolder() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// The session may already be gone during shut-down, hence the test.
void sessionlog(const std::string& s) {
  if (globaljarsession) globaljarsession->log(s);
}

}  // namespace

// Missing parts count as 0: "10.11.6-MariaDB" gives 10 and 11, "8" gives 8 and 0.
void splitversion(const std::string& version, int& ver1, int& ver2) {
  StringList parts;
  splitnonempty(version, '.', parts);
  ver1 = parts.Count() > 0 ? texttoint(parts[0]) : 0;
  ver2 = parts.Count() > 1 ? texttoint(parts[1]) : 0;
}

tMysqlJardatabase::tMysqlJardatabase(const std::string& pdatabasename,
                                     tdb_sharedconnection* passconnection,
                                     const std::string& portno)
    : tjardatabase(pdatabasename, passconnection, portno) {
  // A passed object that uses neither kind of connection is treated like none at all, and this
  // database then makes its own. Borrowed pointers are kept but never freed here.
  if (passconnection && (passconnection->UsingSQLConnection() || passconnection->UsingZConnection())) {
    if (passconnection->UsingSQLConnection()) {
      connection = passconnection->sqlconnect;
      useexternalconnection = true;
    }
    if (passconnection->UsingZConnection()) {
      ZConnection = passconnection->ZConnect;
      UsingZeos = true;
      useexternalconnection = true;
    }
  } else {
    ownconnection_ = std::make_unique<platform::SqlConnection>();
    connection = ownconnection_.get();
    connection->SetLogger([](const std::string& line) { sessionlog(line); });
    params.Add("drivername=MYSQL");
    params.Add("blobsize=-1);");
    params.Add("localecode=0000");
    params.Add("compressed=false");
    params.Add("encrypted=false");
    params.Add("port=" + portno);
    // The connection name is built from the last path part with dashes replaced: "data/my-shop"
    // gives "my_shop_SQLConnection1".
    std::string name = filenamepart(pdatabasename);
    for (char& c : name)
      if (c == '-') c = '_';
    connectionname = name + "_SQLConnection1";
  }
  databasename = pdatabasename;
  globaljarsession->adddatabase(this, 'M');
  // Thirty days back, so the first call of cleartemporarytables does its sweep without waiting
  // five minutes.
  lasttmpchecktime = platform::now() - 30;
}

// An exception must not leave a destructor, so a failure while closing is shown to the user and
// the removal from the session still follows.
tMysqlJardatabase::~tMysqlJardatabase() {
  try {
    closeall();
  } catch (const std::exception& e) {
    platform::userprompt().showmessage(platform::MessageKind::Error, "", e.what());
  }
  if (globaljarsession) globaljarsession->removedatabase(this);
  connection = nullptr;
  ZConnection = nullptr;
}

// The order matters: temporary tables are dropped while the session still exists, then the open
// tables are closed, and the session ends last. A borrowed connection stays open for its holder.
void tMysqlJardatabase::closeall() {
  // Each temporary table once (a successful drop also takes the name off the list).
  const StringList names = temptablelist;
  for (const std::string& name : names)
    if (!Droptable(name)) droplogged(name);
  closeactivetables();
  if (!useexternalconnection && opened()) close();
}

// Raises instead of returning null, so callers can chain on the result without a test of their
// own.
platform::SqlConnection& tMysqlJardatabase::inuse() const {
  platform::SqlConnection* c = connectioninuse();
  if (!c) throw SqlError("Connection Closed - the database " + databasename + " has no connection");
  return *c;
}

// Searches from the end and replaces the last line whose name matches in exact case, or appends a
// new line. paramvalue reads from the end too, but ignores case and surrounding blanks.
void tMysqlJardatabase::setparam(const std::string& name, const std::string& value) {
  for (int i = params.Count() - 1; i >= 0; --i) {
    const std::string& line = params[i];
    const auto eq = line.find('=');
    if (eq != std::string::npos && line.compare(0, eq, name) == 0 && eq == name.size()) {
      params.Put(i, name + "=" + value);
      return;
    }
  }
  params.Add(name + "=" + value);
}

// The last matching line wins, which lets lines appended by addconnectionparams override earlier
// ones: "port=3306" followed by "PORT=3307" gives 3307.
std::string tMysqlJardatabase::paramvalue(const std::string& name) const {
  for (int i = params.Count() - 1; i >= 0; --i) {
    const std::string& line = params[i];
    const auto eq = line.find('=');
    if (eq != std::string::npos && samenocase(platform::trimmed(line.substr(0, eq)), name))
      return platform::trimmed(line.substr(eq + 1));
  }
  return {};
}

platform::SqlConnectParams tMysqlJardatabase::connectparams() const {
  platform::SqlConnectParams p;
  p.Host = paramvalue("hostName");
  if (p.Host.empty()) p.Host = platform::SqlLoopbackHost;
  p.User = paramvalue("user_Name");
  p.Password = paramvalue("Password");
  p.Database = paramvalue("database");
  // A port that does not convert to a number above 0 becomes MySQL's usual 3306.
  const int port = texttoint(paramvalue("port"));
  p.Port = port > 0 ? static_cast<unsigned>(port) : 3306u;
  p.UnixSocket = paramvalue("socket");
  return p;
}

// Loads nothing: it notes the names, the current folder and PATH in fulllog for diagnosis.
void tMysqlJardatabase::setdrivers(const std::string& dbxmysdllname,
                                   const std::string& libmysqldllname) {
  if (useexternalconnection) {
    fulllog.Add("Shared connection: drivers unchanged");
    return;
  }
  fulllog.Add("Driver " + filenamepart(dbxmysdllname) + " and client " +
              filenamepart(libmysqldllname) + ": MariaDB Connector/C is linked into the program");
  SavedCurrent = currentfolder();
  fulllog.Add("Current=" + SavedCurrent);
  fulllog.Add("PATH=" + platform::getenvironment("PATH"));
}

// Changes settings but not a session that is already connected; they are used when makesession
// next connects. With a borrowed connection params stays untouched and just the a... fields are
// recorded.
void tMysqlJardatabase::configure(const std::string& pDatabasename, const std::string& pusername,
                                  const std::string& ppassword, const std::string& phostname,
                                  int pPortnum) {
  databasename = pDatabasename;
  if (!useexternalconnection) {
    setparam("drivername", "MYSQL");
    setparam("blobsize", "-1");
    setparam("localecode", "0000");
    setparam("compressed", "False");
    setparam("encrypted", "False");
    setparam("database", filenamepart(pDatabasename));
    setparam("user_Name", pusername);
    setparam("Password", ppassword);
    setparam("hostName", phostname);
    // 3306 and 0 mean "no special port" and leave the existing line alone, so a port given to the
    // constructor stays: "3310" there and 3306 here still connects to 3310.
    if (pPortnum != 3306 && pPortnum != 0) setparam("port", inttotext(pPortnum));
  }
  ahostname = phostname;
  ausername = pusername;
  apassword = ppassword;
  adatabasename = pDatabasename;
  aport = inttotext(pPortnum);
}

void tMysqlJardatabase::addconnectionparams(const StringList& alist) {
  for (const std::string& line : alist) params.Add(line);
}

void tMysqlJardatabase::open() {
  platform::SqlConnection& c = inuse();
  // Set before connecting, so that after a failed first attempt restoresession may still try
  // again.
  sessionwanted_ = true;
  // The tables and the program's own statements find a lost session made again.
  c.SetRestoreLostSession(true);
  if (!c.Connected()) makesession(c);
  dbproductversion = c.ProductVersion();
  dbproductname = c.ProductName();
  splitversion(dbproductversion, ver1, ver2);
  // The library's markers' table, made when it is missing and the account may make it: how a
  // transaction of the program's own ended is read from it. When it cannot be made, that is
  // said here, once.
  try {
    (void)c.PrepareMarkers();
  } catch (const std::exception& e) {
    sessionlog("Markers of " + databasename + " not made ready: " + e.what());
  }
}

bool tMysqlJardatabase::opened() const {
  const platform::SqlConnection* c = connectioninuse();
  return c && c->Connected();
}

// Does nothing on a borrowed connection. Clearing sessionwanted_ is what makes restoresession
// refuse to bring back a database closed on purpose.
void tMysqlJardatabase::close() {
  if (useexternalconnection) return;
  sessionwanted_ = false;
  if (opened()) inuse().Close();
}

void tMysqlJardatabase::makesession(platform::SqlConnection& c) {
  // The same server and account as the session before: made again by the connection, which
  // gives back what the program set on it. Other parameters make a new connection.
  const platform::SqlConnectParams wanted = connectparams();
  const platform::SqlConnectParams& had = c.Params();
  // A connection that has never been given parameters has an empty user and therefore takes the
  // Connect path.
  const bool same = had.Host == wanted.Host && had.Port == wanted.Port &&
                    had.UnixSocket == wanted.UnixSocket && had.User == wanted.User &&
                    had.Password == wanted.Password && !had.User.empty();
  if (useexternalconnection || same)
    c.Reconnect();
  else
    c.Connect(wanted);
}

void tMysqlJardatabase::reconnect() {
  platform::SqlConnection& c = inuse();
  sessionwanted_ = true;
  // The session is the connection's to make again: one that is there is left as it is (so a
  // transaction open on it is never closed under its caller).
  if (!c.Connected()) makesession(c);
  dbproductversion = c.ProductVersion();
  splitversion(dbproductversion, ver1, ver2);
}

// Returns true when a session exists or could be made again. Otherwise it returns false with the
// reason in why instead of raising, so table code can call it in the middle of its own error
// handling.
bool tMysqlJardatabase::restoresession(std::string& why, int* sqlerrno) {
  // Cleared first, so a refusal made here, or a failure that is not an SqlError, reports 0 rather
  // than an old number.
  if (sqlerrno) *sqlerrno = 0;
  const platform::SqlConnection* c = connectioninuse();
  if (!c) {
    why = "Connection Closed - the database " + databasename + " has no connection";
    return false;
  }
  if (c->Connected()) return true;
  // A borrowed connection is its holder's to close: one without a session was lost.
  if (!sessionwanted_ && !useexternalconnection) {
    why = "Connection Closed - the database " + databasename + " is closed";
    return false;
  }
  try {
    reconnect();
  } catch (const std::exception& e) {
    why = e.what();
    if (const auto* s = dynamic_cast<const SqlError*>(&e); s && sqlerrno) *sqlerrno = s->Code();
    sessionlog("Session of " + databasename + " not made again: " + why);
    return false;
  }
  sessionlog("Session of " + databasename + " made again");
  return true;
}

// configure has to come before open, which connects with the parameters it wrote. If a session is
// already connected, open keeps it.
void tMysqlJardatabase::opendatabase(const std::string& pDatabasename, const std::string& pusername,
                                     const std::string& ppassword, const std::string& phostname,
                                     const std::string& driverfolder, int pPortnum) {
  configure(pDatabasename, pusername, ppassword, phostname, pPortnum);
  if (!UsingZeos) setdrivers(driverfolder + "/dbxmys.dll", driverfolder + "/libmysql.dll");
  open();
  logchangesfolder.clear();
}

// Connects from the DATABASE section of labconfig.data, always to the loopback host. The file name
// is appended directly, so datafolder() must end with a separator.
void tMysqlJardatabase::opencurrentdatabase() {
  if (opened()) return;
  const std::string file = datafolder() + "labconfig.data";
  // The mask 077 picks the group and other permission bits: mode 0644 leaves 044 and is noted in
  // the log, 0600 leaves 0. The note does not stop the opening.
  struct stat st{};
  if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
    fulllog.Add(file + " can be read by other users: keep it to its owner (mode 0600)");
  const platform::IniFile ini(file, false);
  const std::string section = "DATABASE";
  const std::string libraryname = ini.ReadString(section, "LIBRARYNAME", "dbxmys.dll");
  const std::string username = ini.ReadString(section, "USERNAME", "");
  const std::string password = unscramblesetting(ini.ReadString(section, "USERPASSWORD", ""));
  const std::string name = ini.ReadString(section, "DATABASENAME", "");
  const int port = texttoint(ini.ReadString(section, "PORT", "3306"));
  opendatabase(name, username, password, platform::SqlLoopbackHost, folderpart(libraryname), port);
}

// The caller's list is emptied after the names have arrived, so a failed read leaves it as it was.
bool tMysqlJardatabase::gettablenamelist(StringList& tablenamelist) {
  try {
    const std::vector<std::string> names = inuse().TableNames();
    tablenamelist.Clear();
    for (const std::string& n : names) tablenamelist.Add(n);
    return true;
  } catch (const std::exception& e) {
    sessionlog(std::string("Table list error ") + e.what());
    return false;
  }
}

// Compares without regard to case. False can also mean that the table list could not be read.
bool tMysqlJardatabase::tableexistsindatabase(const std::string& tablename) {
  StringList names;
  if (!gettablenamelist(names)) return false;
  for (const std::string& n : names)
    if (platform::sametext(n, tablename)) return true;
  return false;
}

void tMysqlJardatabase::droplogged(const std::string& atablename) const {
  if (globaljarsession)
    globaljarsession->log("Could not drop " + atablename + ": " +
                          (globaljarerror ? globaljarerror->errormess : std::string()));
}

// A table that is not found counts as dropped. After the statement the table list is read again,
// and the answer, like the removal from temptablelist, follows from that reading rather than from
// the statement having run.
bool tMysqlJardatabase::Droptable(const std::string& atablename) {
  if (!tableexistsindatabase(atablename)) return true;
  try {
    inuse().Library().Execute("DROP TABLE IF EXISTS " + sql::ident(atablename) + ";");
  } catch (const std::exception& e) {
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return false;
  }
  const bool gone = !tableexistsindatabase(atablename);
  if (gone) {
    const int i = temptablelist.IndexOf(atablename);
    if (i >= 0) temptablelist.Delete(i);
  }
  return gone;
}

// Sweeps leftover temporary tables, at most once in five minutes. Names starting with "__TMP" are
// judged by the stamp inside them; names starting with matchid are judged by a stamp if they have
// one and are otherwise dropped at once.
void tMysqlJardatabase::cleartemporarytables(const std::string& matchid) {
  const TDateTime now = platform::now();
  // A small tolerance keeps exactly five minutes from failing on rounding.
  if ((now - lasttmpchecktime) * platform::MinutesPerDay < 5.0 - 1e-6) return;
  // Stored before the list is read, so a failed listing also waits five minutes before the next
  // try.
  lasttmpchecktime = now;
  const std::string stampA = datetimetostamp(now - 5.0 / platform::MinutesPerDay);
  const std::string stampB = datetimetostamp(now - 1.0);
  StringList names;
  if (!gettablenamelist(names)) return;
  for (const std::string& name : names) {
    // The prefix is compared without case because a MySQL server can be set up to store table
    // names in lower case.
    const bool temporary = name.size() >= 5 && samenocase(name.substr(0, 5), "__TMP");
    const bool match = !temporary && !matchid.empty() && samestart(name, matchid);
    if (!temporary && !match) continue;
    // Two name layouts are tried: twelve characters right after the prefix, as in
    // "__TMP240131101500", or six characters from position 13, as in "__TMPabcdefgh240131". The
    // size tests keep substr from starting beyond the end, which would raise.
    const std::string created = name.size() > 5 ? name.substr(5, 12) : std::string();
    const std::string day = name.size() > 13 ? name.substr(13, 6) : std::string();
    bool drop = false;
    // Stamps are compared as text, which orders them by time just because they are digits of fixed
    // width. A full stamp must be at least five minutes old, a day stamp at least one day. A
    // "__TMP" name with neither is kept, since match is false for it.
    if (isnumeric(created))
      drop = created <= stampA;
    else if (temporary && isnumeric(day))
      drop = day <= stampB;
    else
      drop = match;
    if (drop && !Droptable(name)) droplogged(name);
  }
}

void tMysqlJardatabase::closeactivetables() {
  // Works on a copy, last opened first, because closing tables can change jartableslist during the
  // loop.
  const std::vector<tjartableentry> tables = jartableslist;
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
    bool stilllisted = false;
    for (const auto& e : jartableslist)
      if (e.table == it->table) stilllisted = true;
    // Closing one table may have taken another off the list or destroyed it, so the pointer is
    // looked up again before it is used.
    if (!stilllisted) continue;
    if (auto* t = dynamic_cast<tmysqljartable*>(it->table)) {
      t->close();
      tablefree(t);
    }
  }
}

// The folder is remembered once it exists or could be made; after a failure the name stays empty
// and the next call tries again.
void tMysqlJardatabase::setlogchangesfolder() {
  if (!logchangesfolder.empty()) return;
  const std::string folder = datafolder() + "logs/";
  if (platform::folderexists(folder) || platform::forcefolders(folder)) logchangesfolder = folder;
}

// Keeps the first column of each row. The list is emptied when rows arrive; without rows it keeps
// what the caller had in it.
bool tMysqlJardatabase::OneoffQuery(const std::string& sqlstr, StringList& outputlist) {
  const platform::SqlResult r = inuse().Library().Query(sqlstr);
  if (r.RowCount() > 0) {
    outputlist.Clear();
    for (int i = 0; i < r.RowCount(); ++i) outputlist.Add(r.Text(i, 0));
  }
  return outputlist.Count() > 0;
}

// An empty statement means "Show Variables". Rows become "name=value" lines, and a result with one
// column gives "name=".
bool tMysqlJardatabase::ShowVariables(const std::string& sqlstr, StringList& outputlist) {
  const platform::SqlResult r = inuse().Library().Query(sqlstr.empty() ? "Show Variables" : sqlstr);
  outputlist.Clear();
  for (int i = 0; i < r.RowCount(); ++i)
    outputlist.Add(r.Text(i, 0) + "=" + (r.FieldCount() > 1 ? r.Text(i, 1) : std::string()));
  return outputlist.Count() > 0;
}

// Raises for a name with "@", a dot or a blank, so "GLOBAL x" is refused. The value goes in as a
// number, a bare keyword or a quoted text, tried in that order.
bool tMysqlJardatabase::SetVariable(const std::string& varname, const std::string& varvalue) {
  if (!isplainidentifier(varname))
    throw SqlError("SET refused: '" + varname + "' is not a variable name");
  std::string literal;
  std::int64_t number;
  const std::string word = platform::asciiupper(platform::trimmed(varvalue));
  // Hexadecimal spellings are kept out of the number branch: " 20 " is sent as 20, while "0x10" is
  // sent as a quoted text.
  if (platform::tryparseint64(platform::trimmed(varvalue), number) &&
      platform::trimmed(varvalue).find_first_of("$xX") == std::string::npos)
    literal = sql::num(number);
  else if (word == "ON" || word == "OFF" || word == "DEFAULT" || word == "TRUE" ||
           word == "FALSE" || word == "NULL")
    literal = word;
  else
    literal = sql::str(inuse(), varvalue);
  inuse().Library().Execute("SET " + varname + "=" + literal);
  return true;
}

// Gives one joined line per row and returns the number of lines. The list is emptied before the
// query, so it is empty if the query raises.
int tMysqlJardatabase::RowsAsDelimitedList(const std::string& aSQL, StringList& aResult, char aDelim) {
  aResult.Clear();
  const platform::SqlResult r = inuse().Library().Query(aSQL);
  for (int i = 0; i < r.RowCount(); ++i) {
    StringList fields;
    for (int f = 0; f < r.FieldCount(); ++f) fields.Add(r.Text(i, f));
    std::string line;
    joinline(fields, line, aDelim);
    aResult.Add(line);
  }
  return aResult.Count();
}
