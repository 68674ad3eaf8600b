/*
 * Holds the process-wide session, its log and error record, the registry of databases, and the
 * common part of tables. The first database or table constructed creates the session, and
 * drsjarfinalization closes what is registered and frees it. A table keeps its row as a list of
 * texts, which the typed getters and put functions convert on the way out and in. Failures are
 * mostly recorded through globaljarerror, whose first code stays until clearerror, and jarok tests
 * that code.
 */
#include "db/jartables.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "db/mysqljardatabase.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sqloutcome.h"
#include "platform/system.h"
#include "platform/textcodec.h"

// The error object belongs to the session, so both pointers are set together and the second is
// valid only while the session lives.
tjarsession* globaljarsession = nullptr;
tjarerror* globaljarerror = nullptr;

namespace {

// Only A to Z are changed, so the bytes of other UTF-8 characters stay intact.
std::string lowerascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A static inside the function is built on first use, so the slot can be set even while other
// static objects are being constructed.
jarsleepfunction& sleeperslot() {
  static jarsleepfunction slot;
  return slot;
}

jarrandomfunction& randomslot() {
  static jarrandomfunction slot;
  return slot;
}

void sessionlog(const std::string& s) {
  if (globaljarsession) globaljarsession->log(s);
}

}  // namespace

// ---- Waits and random numbers -----------------------------------------------------------------

void setjarsleeper(jarsleepfunction sleeper) { sleeperslot() = std::move(sleeper); }

void setjarrandom(jarrandomfunction random) { randomslot() = std::move(random); }

jarsleepfunction& jarsleeperslot() { return sleeperslot(); }

jarrandomfunction& jarrandomslot() { return randomslot(); }

void jarsleep(int milliseconds) {
  // An installed sleeper also receives zero and negative times, which the real wait ignores.
  if (sleeperslot()) {
    sleeperslot()(milliseconds);
    return;
  }
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The result lies between 0 and below - 1 whatever an installed function returns: with below 10,
// an answer of 12 becomes 9 and -3 becomes 0. A bound of 1 or less gives 0 without drawing a
// number.
int jarrandom(int below) {
  if (below <= 1) return 0;
  if (randomslot()) {
    const int r = randomslot()(below);
    return r < 0 ? 0 : (r >= below ? below - 1 : r);
  }
  static std::mt19937 generator{std::random_device{}()};
  // The distribution includes both ends, hence below - 1.
  return std::uniform_int_distribution<int>(0, below - 1)(generator);
}

// ---- tjarerror --------------------------------------------------------------------------------

void tjarerror::clearerror() {
  errorcode = 0;
  errormess.clear();
  lasterrormess.clear();
  sqlerrno = 0;
  lastsqlerrno = 0;
}

// Keeps the first error and the latest one side by side. After code 5 with "A" and then code 7
// with "B", errorcode is 5, errormess "A" and lasterrormess "B", and the second log line reads "5
// B".
void tjarerror::seterror(int aerrorcode, const std::string& aerrormess, int asqlerrno) {
  if (errorcode == 0) {
    errorcode = aerrorcode;
    sqlerrno = asqlerrno;
  }
  if (errormess.empty()) errormess = aerrormess;
  // This message is kept out of the last error, so the text and number reported before it remain
  // readable.
  if (lowerascii(aerrormess).find("cursor not returned from query") == std::string::npos) {
    lasterrormess = aerrormess;
    lastsqlerrno = asqlerrno;
  }
  sessionlog(inttotext(errorcode) + " " + aerrormess);
}

bool jarok() { return globaljarerror == nullptr || globaljarerror->errorcode == 0; }

// True only for a lost session state, which is recorded here. For any other exception nothing is
// recorded and the caller has to deal with it.
bool jarcallfails(int aerrorcode, const std::string& aerrormess, const std::exception& e) {
  const auto* s = dynamic_cast<const platform::SqlError*>(&e);
  if (!s || s->Code() != platform::SqlErrSessionStateLost) return false;
  if (globaljarerror) globaljarerror->seterror(aerrorcode, aerrormess + e.what(), s->Code());
  return true;
}

bool appendlogfile(const std::string& path, const StringList& lines) {
  // O_APPEND makes each write go to the current end of the file, even when another process has
  // added to it. The mode 0600 matters only when the file is created.
  const int fd = openfiledescriptor(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string all;
  for (const std::string& line : lines) all += line + "\r\n";
  std::size_t done = 0;
  bool ok = true;
  // write may take only part of the text: if 60 of 100 bytes are taken, the next round starts at
  // byte 60. A call interrupted by a signal before writing is simply repeated.
  while (done < all.size()) {
    const ssize_t n = ::write(fd, all.data() + done, all.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) ok = false;
  return ok;
}

// ---- tjarsession ------------------------------------------------------------------------------

tjarsession::tjarsession() : jarerror(std::make_unique<tjarerror>()) {}

// Databases are closed while the error object still exists, as closing may report to it. The
// global pointer is cleared before that object is freed, and the log file is closed last.
tjarsession::~tjarsession() {
  try {
    if (bdeactive) closebdesession();
    closeactivedatabases();
  } catch (const std::exception&) {
    if (jarerror) jarerror->seterror(jarerrFinalization, "Finalization error");
  }
  if (globaljarerror == jarerror.get()) globaljarerror = nullptr;
  jarerror.reset();
  if (writetolog) closelogfile();
}

void tjarsession::log(const std::string& s) {
  // Lines are kept in memory whether or not a log file is open.
  loglist.Add(s);
  if (writetolog && logfile.isopen()) {
    logfile.writeln(platform::datetimetostr(platform::now(), platform::appformatsettings()) + " " +
                    s);
    // Flushed after each line, so that the log holds the last lines if the program ends abruptly.
    logfile.flush();
  }
}

void tjarsession::closelogfile() {
  writetolog = false;
  if (logfile.isopen()) logfile.close();
}

void tjarsession::adddatabase(tjardatabase* db, char /*dbtype*/) {
  // The registry keeps a bare pointer and does not own the database.
  if (db) jardatabaselist.push_back({db->databasename, db});
}

void tjarsession::removedatabase(tjardatabase* db) {
  int last = -1;
  for (std::size_t i = 0; i < jardatabaselist.size(); ++i) {
    if (jardatabaselist[i].database != db) continue;
    auto* mysql = dynamic_cast<tMysqlJardatabase*>(db);
    if (!mysql) continue;
    if (mysql->opened()) mysql->close();
    last = static_cast<int>(i);
  }
  if (last >= 0) jardatabaselist.erase(jardatabaselist.begin() + last);
}

// Compares the database's present name, not the one stored at registration. When several bear the
// same name, the one registered last is found.
tjardatabase* tjarsession::finddatabase(const std::string& pdatabasename) const {
  tjardatabase* found = nullptr;
  for (const auto& e : jardatabaselist)
    if (e.database && e.database->databasename == pdatabasename) found = e.database;
  return found;
}

bool tjarsession::isregistered(const tjardatabase* db) const {
  if (!db) return false;
  for (const auto& e : jardatabaselist)
    if (e.database == db) return true;
  return false;
}

void tjarsession::closeactivedatabases() {
  // Closing a database may unregister others; walk a copy of the registry as it was.
  const std::vector<tjardatabaseentry> registered = jardatabaselist;
  for (const auto& e : registered) {
    // The copy may hold a pointer to a database that has gone meanwhile. This check compares
    // addresses only, so it has to come before the cast, which reads the object.
    if (!isregistered(e.database)) continue;
    auto* mysql = dynamic_cast<tMysqlJardatabase*>(e.database);
    if (mysql && mysql->opened()) mysql->closeall();
  }
  jardatabaselist.clear();
}

// Calling it again while active changes nothing. The folder comes from DRSNET when that is set,
// and a netstate.on file there replaces the default lock path and user name.
void tjarsession::createbdesession() {
  if (bdeactive) return;
  paradoxjardatabase = std::make_unique<tjardatabase>();
  std::string folder = "c:\\";
  const std::string drsnet = platform::getenvironment("DRSNET");
  if (!drsnet.empty()) folder = drsnet;
  pdoxusername = "Default";
  pdoxlockpath = "c:\\";
  netstateonpath = folder;
  const std::string netstate = addslash(folder, "\\") + "netstate.on";
  if (platform::fileexists(netstate)) {
    StringList lines;
    loadlist(lines, netstate);
    while (lines.Count() < 5) lines.Add("");
    // The list was padded to five lines, so these two can be read even from a short file. With a
    // single line in the file the lock path becomes a lone backslash and the user name empty.
    pdoxlockpath = lines[1] + "\\";
    pdoxusername = lines[2];
  }
  bdeactive = true;
  log("bde active " + folder);
}

// Standard exceptions end in the log, so a shutdown that calls this goes on to close the
// databases.
void tjarsession::closebdesession() {
  try {
    paradoxjardatabase.reset();
    bdeactive = false;
    log("bde closed");
  } catch (const std::exception& e) {
    log(std::string("bde close error:") + e.what());
  }
}

// ---- Start-up and shut-down -------------------------------------------------------------------

void drsjarinitialization() {
  // The constructors of databases and tables call this, so repeated calls must be harmless. The
  // pointer is set only after tjarsession's constructor has returned; creating a database or table
  // in that constructor would recurse without end.
  if (globaljarsession) return;
  globaljarsession = new tjarsession();
  globaljarerror = globaljarsession->jarerror.get();
}

void drsjarfinalization() {
  if (!globaljarsession) return;
  try {
    if (globaljarsession->bdeactive) globaljarsession->closebdesession();
    globaljarsession->closeactivedatabases();
  } catch (const std::exception&) {
    if (globaljarerror) globaljarerror->seterror(jarerrFinalization, "Finalization error");
  }
  tjarsession* session = globaljarsession;
  // Cleared before the delete, so code that runs during the destruction finds no session and does
  // not log into a half-destroyed one.
  globaljarsession = nullptr;
  delete session;
  globaljarerror = nullptr;
}

// ---- tjardatabase -----------------------------------------------------------------------------

tjardatabase::tjardatabase(const std::string& /*pdatabasename*/,
                           tdb_sharedconnection* /*passconnection*/,
                           const std::string& /*portno*/) {
  drsjarinitialization();
}

tjardatabase::~tjardatabase() {
  // Tables belong to their owners; any still listed are forgotten, not freed.
  jartableslist.clear();
}

void tjardatabase::tableadd(tjartable* t) {
  // The name is copied as it is now; tablefree goes by the pointer, so a later change of name does
  // no harm.
  if (t) jartableslist.push_back({t->tablename, t});
}

void tjardatabase::tablefree(tjartable* t) {
  for (auto it = jartableslist.begin(); it != jartableslist.end(); ++it) {
    if (it->table == t) {
      jartableslist.erase(it);
      // Erasing invalidates the iterator, so the loop has to end here. A table added twice loses
      // one entry per call.
      return;
    }
  }
}

// ---- tjartable --------------------------------------------------------------------------------

tjartable::tjartable() { drsjarinitialization(); }

tjartable::~tjartable() = default;

// The lists are plain members, so creating them means no more than emptying them.
void tjartable::createlists() { freelists(); }

void tjartable::freelists() {
  fieldnames.Clear();
  fieldvalues.Clear();
  indexnames.Clear();
  indexvalues.Clear();
  indexvaluelist.Clear();
  keylist.Clear();
}

// Only notes the names. It does not set inuse, so checkopen refuses the fields until a derived
// class has done so.
bool tjartable::open(const std::string& adatabasename, const std::string& atablename) {
  databasename = adatabasename;
  tablename = atablename;
  sessionlog("Open " + databasename + " " + tablename);
  return true;
}

void tjartable::close() {
  sessionlog("Close " + tablename);
  freelists();
  paradoxtable = false;
  inuse = false;
}

bool tjartable::checkopen() {
  if (inuse) return true;
  if (globaljarerror) globaljarerror->seterror(jarerrTableNotActive, "Table is not active");
  return false;
}

// A closed table records an error, but a number outside the row just gives an empty text, which
// the typed getters then convert.
std::string tjartable::getfield(int num) {
  if (!checkopen()) return {};
  if (num < 0 || num >= fieldvalues.Count()) return {};
  return fieldvalues[num];
}

std::string tjartable::getfieldasansi(int num) { return texttoansi(getfield(num)); }

char16_t tjartable::getfieldaschar(int num) { return firstchar(getfield(num)); }

char tjartable::getfieldasansichar(int num) {
  const std::string bytes = texttoansi(getfield(num));
  return bytes.empty() ? '\0' : bytes[0];
}

// Only the first character counts and an empty field is true. "0.5" is therefore false, and "N" is
// true.
bool tjartable::getfieldasbool(int num) {
  const std::string s = getfield(num);
  return s.empty() || s[0] != '0';
}

// Differs from getfieldasbool in one case: an empty field is false.
bool tjartable::getfieldassetbool(int num) {
  const std::string s = getfield(num);
  return !s.empty() && s[0] != '0';
}

int tjartable::getfieldasint(int num) { return texttoint(getfield(num)); }

std::int64_t tjartable::getfieldasint64(int num) { return texttoint64(getfield(num)); }

double tjartable::getfieldasreal(int num) { return texttofloat(getfield(num)); }

std::int16_t tjartable::getfieldasshort(int num) {
  const std::string s = getfield(num);
  // An empty field gives -32768, which a caller cannot tell from a stored -32768. A larger number
  // such as 40000 raises instead of being cut to 16 bits.
  if (s.empty()) return std::numeric_limits<std::int16_t>::min();
  const int v = texttoint(s);
  if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
    throw std::out_of_range("Range check error: " + s + " is not a 16-bit number");
  return static_cast<std::int16_t>(v);
}

// Replaces a value or adds one directly after the last. With three values, 0 to 2 replace, 3
// appends and 4 is an error, so a new row has to be filled in order.
bool tjartable::putfield(int num, const std::string& pvalue) {
  if (!checkopen()) return false;
  if (num >= 0 && num < fieldvalues.Count()) {
    fieldvalues.Put(num, pvalue);
    return true;
  }
  if (num == fieldvalues.Count()) {
    fieldvalues.Add(pvalue);
    return true;
  }
  if (globaljarerror)
    globaljarerror->seterror(jarerrPutField, "Error in Put field " + inttotext(num) + " " + pvalue);
  return false;
}

bool tjartable::putfieldasansi(int num, const std::string& pvalue) {
  return putfield(num, ansitotext(pvalue));
}

bool tjartable::putfieldaschar(int num, char16_t pvalue) {
  // One UTF-16 unit is all that fits, so a character beyond U+FFFF cannot be passed this way.
  return putfield(num, platform::utf16to8(std::u16string(1, pvalue)));
}

bool tjartable::putfieldasansichar(int num, char pvalue) {
  return putfield(num, ansitotext(std::string(1, pvalue)));
}

bool tjartable::putfieldasbool(int num, bool pvalue) { return putfield(num, pvalue ? "1" : "0"); }

bool tjartable::putfieldasint(int num, int pvalue) { return putfield(num, inttotext(pvalue)); }

bool tjartable::putfieldasshort(int num, std::int16_t pvalue) {
  return putfield(num, inttotext(pvalue));
}

bool tjartable::putfieldasint64(int num, std::int64_t pvalue) {
  return putfield(num, int64totext(pvalue));
}

bool tjartable::putfieldasreal(int num, double pvalue) { return putfield(num, floattotext(pvalue)); }

// Starts a new key. The longer forms build on this one, so no value of an earlier, longer key is
// left behind.
void tjartable::setkeys(const std::string& k1) {
  keylist.Clear();
  keylist.Add(k1);
}

void tjartable::setkeys(const std::string& k1, const std::string& k2) {
  setkeys(k1);
  keylist.Add(k2);
}

void tjartable::setkeys(const std::string& k1, const std::string& k2, const std::string& k3) {
  setkeys(k1, k2);
  keylist.Add(k3);
}

void tjartable::setkeys(const std::string& k1, const std::string& k2, const std::string& k3,
                        const std::string& k4) {
  setkeys(k1, k2, k3);
  keylist.Add(k4);
}

void tjartable::setkeys(const std::string& k1, const std::string& k2, const std::string& k3,
                        const std::string& k4, const std::string& k5) {
  setkeys(k1, k2, k3, k4);
  keylist.Add(k5);
}

// Does no search here: it only answers whether the table is open and has at most eight key values,
// an empty key included.
bool tjartable::searchkey(int /*indexno*/) { return inuse && keylist.Count() <= 8; }

// ---- tdrsjartable -----------------------------------------------------------------------------

tdrsjartable::tdrsjartable() { inuse = false; }

tdrsjartable::~tdrsjartable() {
  // The qualified name fixes which close runs, since virtual calls in a destructor no longer reach
  // a derived class.
  if (inuse) tdrsjartable::close();
}

bool tdrsjartable::open(const std::string& /*adatabasename*/, const std::string& /*atablename*/,
                        int /*indexno*/) {
  // The open is refused without an error being recorded; earlier errors are cleared, so jarok is
  // true afterwards and the caller must test the result.
  if (globaljarerror) globaljarerror->clearerror();
  return false;
}

void tdrsjartable::close() {
  // The owning database may already be gone after closebdesession, so both pointers are tested
  // before the table is taken off its list.
  if (globaljarsession && globaljarsession->paradoxjardatabase)
    globaljarsession->paradoxjardatabase->tablefree(this);
  tjartable::close();
  primaryindexlist.Clear();
  secondaryindexlist.Clear();
  inuse = false;
}

namespace {
// Moves nothing. gotofirst and gotolast succeed on a table in use while gotonext and gotoprev
// answer false, so a loop from the first record ends after one pass.
bool legacymove(tdrsjartable& t, bool result) {
  if (!t.inuse) return false;
  if (globaljarerror) globaljarerror->clearerror();
  return result;
}
}  // namespace

bool tdrsjartable::gotofirst() { return legacymove(*this, true); }
bool tdrsjartable::gotolast() { return legacymove(*this, true); }
bool tdrsjartable::gotonext() { return legacymove(*this, false); }
bool tdrsjartable::gotoprev() { return legacymove(*this, false); }

bool tdrsjartable::readrecord() {
  if (!inuse) return false;
  // The row is emptied rather than filled, so getfield gives empty texts after a successful read.
  fieldvalues.Clear();
  return true;
}
