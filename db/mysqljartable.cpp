#include "db/mysqljartable.h"
#include "db/writeunit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <cerrno>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/process.h"
#include "platform/sqlcollation.h"
#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "platform/userprompt.h"
#include "base/caughtexception.h"

namespace sql = platform::sql;
using platform::SqlDataSet;
using platform::SqlError;

namespace {

jarreconciledialog& reconciledialogslot() {
  static jarreconciledialog slot;
  return slot;
}

char upperascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool samenocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperascii(a[i]) != upperascii(b[i])) return false;
  return true;
}

// Key values compare as the server compares them: by the fold of the key column's collation
// (sqlcollation.h), the first text column of the index the search used; the lab tables' fold
// when it names none. Under latin1_swedish_ci "L-CAFE1", "L-CAFÉ1" and "l-café1" are one key.
std::shared_ptr<const platform::SqlCollation> keyfold(const SqlDataSet* ds,
                                                      const StringList& indexnames, int indexno) {
  if (ds && ds->Active()) {
    std::string names = ds->IndexFieldNames();
    if (names.empty() && indexno >= 0 && indexno < indexnames.Count()) names = indexnames[indexno];
    if (names.empty() && indexnames.Count() > 0) names = indexnames[0];
    StringList parts;
    splitnonempty(names, ';', parts);
    for (const std::string& name : parts) {
      const int i = ds->FieldIndex(platform::trimmed(name));
      if (i >= 0 && platform::sqlistext(ds->Field(i).Type) && !ds->Field(i).Binary)
        return ds->KeyFold(i);
    }
  }
  return platform::LabKeyFold();
}

bool startsnocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && samenocase(text.substr(0, prefix.size()), prefix);
}

bool containsnocase(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    if (samenocase(text.substr(i, part.size()), part)) return true;
  return false;
}

// The server's or client library's error number of a failure; 0 for the engine's own.
int sqlcodeof(const std::exception& e) {
  const auto* s = dynamic_cast<const SqlError*>(&e);
  return s ? s->Code() : 0;
}

// The session was lost while the statement ran: known by the failure's outcome, never by the
// words of a message.
bool islostsession(const std::exception& e) {
  return platform::sqloutcomeof(e) == platform::SqlOutcome::Lost;
}

// The connection has no session at all (closed, or never made again after a loss).
bool noconnection(const tMysqlJardatabase* db) {
  const platform::SqlConnection* c = db ? db->connectioninuse() : nullptr;
  return !c || !c->Connected();
}

// The connection has no session to use now: none at all, or one whose caller's transaction was
// lost (every statement refused until the caller ends it).
bool withoutsession(const tMysqlJardatabase* db) {
  const platform::SqlConnection* c = db ? db->connectioninuse() : nullptr;
  return !c || !c->Connected() || c->TransactionLost();
}

void sessionlog(const std::string& s) {
  if (globaljarsession) globaljarsession->log(s);
}

void seterror(int code, const std::string& message, int sqlerrno = 0) {
  if (globaljarerror) globaljarerror->seterror(code, message, sqlerrno);
}

void clearerror() {
  if (globaljarerror) globaljarerror->clearerror();
}

std::string datetimetext() {
  return platform::datetimetostr(platform::now(), platform::appformatsettings());
}

std::string filenamepart(const std::string& path) {
  const auto p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

bool appendlines(const std::string& path, const StringList& lines) {
  return appendlogfile(path, lines);
}

bool appendline(const std::string& path, const std::string& line) {
  StringList one;
  one.Add(line);
  return appendlines(path, one);
}

// The beginning of a statement for a message: its first 200 bytes (never inside a UTF-8
// character), followed by "..." when it goes on.
std::string statementhead(const std::string& statement) {
  const std::string text = platform::trimmed(statement);
  constexpr std::size_t most = 200;
  if (text.size() <= most) return text;
  std::size_t cut = most;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

// A definition that begins with a backquoted name names the column itself.
bool namesitscolumn(const std::string& definition) {
  return !definition.empty() && definition[0] == '`';
}

// The definition without a leading `name` of the column (for ADD, which names it already).
std::string withoutname(const std::string& definition, const std::string& name) {
  const std::string quoted = "`" + name + "`";
  if (startsnocase(definition, quoted)) return platform::trimmed(definition.substr(quoted.size()));
  return definition;
}

// Keeps the nesting of the reconnection ladder for the length of a scope.
class laddergate {
 public:
  explicit laddergate(int& depth) : depth_(depth) { ++depth_; }
  ~laddergate() { --depth_; }
  laddergate(const laddergate&) = delete;
  laddergate& operator=(const laddergate&) = delete;

 private:
  int& depth_;
};

}  // namespace

void setreconciledialog(jarreconciledialog dialog) { reconciledialogslot() = std::move(dialog); }

// ---- Creation and components ------------------------------------------------------------------

tmysqljartable::tmysqljartable() : lastsqltime(platform::now()) {}

tmysqljartable::~tmysqljartable() {
  // A table whose hooks call into its own part ends itself from its own destructor (endtable).
  // One that did not has no part left to call: its hooks go, and the layer's own handling
  // writes what it holds.
  if (storedrule || ondatasetmade) {
    storedrule = nullptr;
    ondatasetmade = nullptr;
    if (cds) sethandlers();
  }
  endtable();
  if (tMysqlJardatabase* db = database()) db->tablefree(this);
  cds.reset();
  freelists();
}

void tmysqljartable::endtable() {
  processevents();
  if (TableOpen) {
    try {
      close();
    } catch (...) {
      logcaughtexception("Closing " + tablename);
    }
  }
  processevents();
  TableOpen = false;
  storedrule = nullptr;
  ondatasetmade = nullptr;
  // A handler the table put on its data set calls into it too; the data set's rows are given
  // up with the close (cds stays for the layer's destructor).
  if (cds) {
    cds->OnReconcileError = nullptr;
    cds->WriteHeld = nullptr;
  }
}

tMysqlJardatabase* tmysqljartable::database() const {
  if (!mysqldb || !globaljarsession || !globaljarsession->isregistered(mysqldb)) return nullptr;
  return mysqldb;
}

std::string tmysqljartable::quotedtable() const {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = tablename.find('.', start);
    out += sql::ident(tablename.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    out += ".";
    start = dot + 1;
  }
  return out;
}

std::string tmysqljartable::fieldname(int fieldno) const {
  return fieldno >= 0 && fieldno < fieldnames.Count() ? fieldnames[fieldno] : std::string();
}

void tmysqljartable::showerror(const std::string& message) const {
  platform::userprompt().showmessage(platform::MessageKind::Error, "", message);
}

void tmysqljartable::buildcomponents(tMysqlJardatabase* db, const std::string& suffix, int indexno) {
  mysqldb = db;
  usingZeos = db->UsingZeos;
  cds = std::make_unique<SqlDataSet>(db->connectioninuse());
  queryname = "SQL" + tablename + suffix;
  if (opensql.empty() && !tablename.empty()) {
    std::string s = "SELECT * FROM " + quotedtable();
    if (db->wantordered1) s += " ORDER BY " + sql::num(indexno + 1) + " ASC";
    const int limit = limitcount == 0 ? 5000 : limitcount;
    if (limit > 0) s += " LIMIT " + sql::num(limit);
    opensql = s;
  }
  cds->SetCommandText(opensql);
  lastsqlrun = opensql;
  cds->RetainServerOrder = db->retainserverorder;
  cds->AutoRefresh = true;
  cds->UpdateMode = platform::SqlWhereMode::KeyOnly;
  sethandlers();
}

void tmysqljartable::sethandlers() {
  cds->OnPostError = [this](SqlDataSet&, const SqlError& e, platform::SqlDataAction&) {
    if (!SuppressPostError) showerror(std::string("Post error:") + e.what());
  };
  cds->OnEditError = [this](SqlDataSet&, const SqlError& e, platform::SqlDataAction&) {
    updatelogging(e.what(), false);
    if (!SuppressPostError) showerror(std::string("Edit error:") + e.what());
  };
  cds->OnReconcileError = [this](SqlDataSet& ds, platform::SqlUpdateError& change) {
    if (applyerrno == 0 && applyerrmess.empty()) {
      applyerrno = change.ErrorCode;
      applyerrmess = change.Message;
      applyoutcome = platform::SqlOutcome::Refused;
    }
    const std::string text = "Reconcile error: " + platform::sqlupdatekindname(change.Kind) + " " +
                             inttotext(change.ErrorCode) + " " + change.Message + " " + ds.FileName();
    updatelogging(text, false);
    if (!SuppressPostError) {
      showerror(text);
      if (reconciledialogslot()) reconciledialogslot()(text, change);
    }
    // Refused for good (a trigger, a value or key the server refuses; a deadlock, a lock wait
    // or a lost session never comes here): that change alone leaves the log, so it neither
    // fails every later write nor goes in with a later flush.
    return platform::SqlReconcileAction::Cancel;
  };
  if (logging) cds->BeforeUpdateRecord = [](SqlDataSet&, platform::SqlUpdateKind, bool&) {};
  cds->AfterOpen = [this](SqlDataSet& ds) { rowsql_ = ds.CommandText(); };
  // What the table holds is written before its rows are given up (a new selection, a reload, a
  // close of the data set): by the table's own flush, with its reconnection and its naming of a
  // refused change.
  cds->WriteHeld = [this](SqlDataSet& ds) -> std::string {
    if (forceflush() && !ds.Holds()) return {};
    const std::string why = lasterrmess();
    return why.empty() ? "the flush failed" : why;
  };
  if (ondatasetmade) ondatasetmade(*cds);
}

void tmysqljartable::refreshrows() {
  // After ExecSQL the current statement is the one executed (an UPDATE, a DELETE): the rows
  // are read again with the statement that produced them, never by running that one twice.
  const std::string current = cds->CommandText();
  if (rowsql_.empty() || current == rowsql_) {
    cds->Refresh();
    return;
  }
  cds->SetCommandText(rowsql_);
  try {
    cds->Refresh();
  } catch (...) {
    cds->SetCommandText(current);
    throw;
  }
  cds->SetCommandText(current);
}

// ---- Open and close ---------------------------------------------------------------------------

bool tmysqljartable::open(const std::string& adatabasename, const std::string& atablename,
                          int indexno) {
  databasename = adatabasename;
  tablename = atablename;
  drsjarinitialization();
  sessionlog("Open " + adatabasename + " " + atablename);
  auto* db = dynamic_cast<tMysqlJardatabase*>(globaljarsession->finddatabase(adatabasename));
  if (!db) {
    seterror(jarerrTableNotActive, "Table is not active Database " + adatabasename + " not opened");
    return false;
  }
  bool listed = false;
  for (const auto& e : db->jartableslist)
    if (e.table == this) listed = true;
  const int before = static_cast<int>(db->jartableslist.size()) - (listed ? 1 : 0);
  if (!listed) db->tableadd(this);
  if (!cds) {
    const std::string suffix = db->connectionnum.empty()
                                   ? "_" + inttotext(before)
                                   : "_" + db->connectionnum + "_" + inttotext(before);
    buildcomponents(db, suffix, indexno);
  } else {
    // Components built earlier (by CreateTable) run the default selection, not the last script.
    mysqldb = db;
    usingZeos = db->UsingZeos;
    cds->SetConnection(db->connectioninuse());
    if (!opensql.empty()) cds->SetCommandText(opensql);
  }
  try {
    cds->Open();
    lastreloadtime = platform::now();
  } catch (const std::exception& e) {
    // Tried once more on the same connection, which makes a lost session again itself
    // (outside a transaction of the caller's, which is never switched off under it), unless
    // the layer's rule fails the open with this reason.
    if (!jarcallfails(jarerrTableNotActive, "Table is not active ", e)) {
      seterror(jarerrTableNotActive, std::string("Table is not active ") + e.what(), sqlcodeof(e));
      try {
        jarsleep(250);
        cds->Open();
        sessionlog("Reopened");
        lastreloadtime = platform::now();
      } catch (const std::exception& e2) {
        seterror(jarerrTableNotActive, std::string("Table is not active ") + e2.what(),
                 sqlcodeof(e2));
      }
    }
  }
  TableOpen = cds->Active();
  if (!TableOpen) return false;
  reopendue_ = false;
  reopensql_.clear();

  sessionlog("Opened " + adatabasename + " " + atablename);
  createlists();
  inuse = true;
  for (const platform::SqlField& f : cds->Fields()) {
    fieldnames.Add(f.Name);
    fieldvalues.Add("");
  }
  try {
    if (!usingZeos) {
      const std::vector<platform::SqlIndexDef> defs = cds->IndexDefs();
      for (auto it = defs.rbegin(); it != defs.rend(); ++it) {
        if (it->Client || it->Fields.empty()) continue;
        indexnames.Add(it->Fields);
        indexvalues.Add("");
      }
    } else if (platform::SqlConnection* c = db->connectioninuse()) {
      const platform::SqlResult r = c->Library().Query("show index from " + quotedtable());
      const int fcol = r.FieldIndex("Column_name"), fkey = r.FieldIndex("Key_name");
      for (int i = 0; i < r.RowCount(); ++i) {
        indexnames.Add(r.Text(i, fcol));
        indexvalues.Add(r.Text(i, fkey));
      }
    }
  } catch (const std::exception& e) {
    sessionlog(tablename + " index list " + e.what());
    // The open goes on without the list unless the layer's rule fails it.
    if (jarcallfails(jarerrTableNotActive, "Table is not active ", e)) return false;
  }
  if (indexno == 0 && cds->IndexFieldNames().empty() && cds->FieldCount() > 0) {
    const std::string first = cds->Field(0).Name;
    cds->SetIndexFieldNames(first);
    if (indexnames.Count() > 1 && !samenocase(indexnames[0], first)) {
      int found = -1;
      for (int i = 0; i < indexnames.Count(); ++i)
        if (samenocase(indexnames[i], first)) found = i;
      if (found > 0) {
        indexnames.Exchange(0, found);
        indexvalues.Exchange(0, found);
      }
    }
  } else {
    setclientindex(indexno);
  }
  noteindex(indexno);
  return true;
}

void tmysqljartable::noteindex(int indexno) {
  if (usingZeos && !cds->IndexFieldNames().empty()) {
    indexnames.Add(cds->IndexFieldNames());
    indexvalues.Add("");
  }
  indexvaluelist.Clear();
  recfields = cds->FieldCount();
  indexnum = indexno;
}

void tmysqljartable::setclientindex(int indexno) {
  if (!cds || !cds->Active()) return;
  if (indexno != 0) {
    if (indexno > 0 && indexno < cds->FieldCount()) cds->SetIndexFieldNames(cds->Field(indexno).Name);
  } else if (cds->IndexFieldNames().empty() && cds->FieldCount() > 0) {
    cds->SetIndexFieldNames(cds->Field(0).Name);
  }
}

void tmysqljartable::close() {
  try {
    if (logging) {
      savelogging();
      try {
        closelogging();
      } catch (...) {
        logging = false;
        sessionlog(tablename + " change log close failed: " + currentexceptiontext());
      }
    }
    if (cds) {
      const bool temporary = temporarytable || tablename.rfind("__TMP", 0) == 0;
      if (cds->Active()) {
        flushcount = 0;
        if (!flush() && cds->Holds()) {
          // The owner closes the table: what could not be written is named and let go.
          sessionlog(tablename + " closed with " + inttotext(cds->ChangeCount()) +
                     " changes not written: " + lasterrmess());
          cds->CancelUpdates();
        }
        cds->Close();
      }
      cds.reset();
      tMysqlJardatabase* db = database();
      if (db) db->tablefree(this);
      if (temporary && db) db->cleartemporarytables("");
    }
    TableOpen = false;
    reopendue_ = false;
    reopensql_.clear();
    tjartable::close();
  } catch (const std::exception& e) {
    sessionlog(std::string("mysqljartable close ") + e.what());
  }
}

bool tmysqljartable::closeandreopen() {
  // What the table holds is written first; when it cannot be, the table stays as it was.
  if (cds && cds->Active() && (!forceflush() || cds->Holds())) return false;
  // A statement without rows that runsql was given is not run again with the table.
  const std::string savedsql = givesrows(lastsqlrun) ? lastsqlrun : std::string();
  const std::string db = databasename;
  const std::string table = tablename;
  const int index = indexnum;
  if (TableOpen && !sessionready()) {
    // Left open as it stands; a data set already closed by the loss opens at the next use.
    if (cds && !cds->Active()) reopendue_ = true;
    return false;
  }
  close();
  createlists();
  const bool result = open(db, table, index);
  if (!result && withoutsession(database())) {
    // The session went while the table was being opened again: it is opened, with the
    // statement it held, at its next use.
    reopendue_ = true;
    reopensql_ = savedsql;
    return false;
  }
  // Reopened on its default selection but not on the statement it held is no success.
  return result && (savedsql.empty() || runsql(savedsql));
}

bool tmysqljartable::usable() {
  if (!TableOpen && !reopendue_) {
    seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  return sessionready() && ready();
}

bool tmysqljartable::sessionready() {
  tMysqlJardatabase* db = database();
  platform::SqlConnection* c = db ? db->connectioninuse() : nullptr;
  if (!c) {
    seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  if (!c->Connected()) {
    // Inside the caller's lost transaction too, so that the caller's next transaction finds a
    // session; the connection refuses every statement until the caller ends the lost one.
    std::string why;
    int code = 0;
    if (!db->restoresession(why, &code) && !c->TransactionLost()) {
      seterror(jarerrSql, tablename + " SQL Error " + why, code);
      return false;
    }
  }
  if (c->TransactionLost()) {
    const SqlError e = c->TransactionLostError();
    seterror(jarerrSql, tablename + " SQL Error " + e.what(), e.Code());
    return false;
  }
  return true;
}

bool tmysqljartable::ready() {
  if (!reopendue_) return true;
  if (!sessionready()) return false;
  if (!TableOpen) {
    const std::string savedsql = reopensql_;
    if (!open(databasename, tablename, indexnum)) {
      // Refused for another reason than a session (the table gone): closed as it stands.
      if (!withoutsession(database())) reopendue_ = false;
      return false;
    }
    sessionlog(tablename + " opened again after a lost session");
    return savedsql.empty() || runsql(savedsql);
  }
  if (!cds) {
    seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  if (!cds->Active()) {
    // The statement that produced the rows held, never the last one run (an INSERT of ExecSQL
    // is not run twice).
    const std::string rows = !rowsql_.empty() ? rowsql_ : opensql;
    try {
      cds->SetCommandText(rows);
      cds->Open();
      lastreloadtime = platform::now();
    } catch (const std::exception& e) {
      seterror(jarerrSql, tablename + " SQL Error " + e.what(), sqlcodeof(e));
      if (!withoutsession(database())) reopendue_ = false;
      return false;
    }
    sessionlog(tablename + " opened again after a lost session");
  }
  reopendue_ = false;
  return true;
}

// ---- Navigation and records -------------------------------------------------------------------

// A move the rows cannot make now (their read again after a unit that did not commit is owed)
// fails with the reason.
bool tmysqljartable::gotofirst() {
  if (!ready() || !checkopen() || !cds) return false;
  return moved([this] {
    if (cds->IsEmpty()) return false;
    cds->First();
    return true;
  });
}

bool tmysqljartable::gotolast() {
  if (!ready() || !checkopen() || !cds) return false;
  return moved([this] {
    cds->Last();
    return true;
  });
}

bool tmysqljartable::gotonext() {
  if (!ready() || !checkopen() || !cds) return false;
  return moved([this] {
    cds->Next();
    if (!cds->Eof()) return true;
    cds->First();
    return false;
  });
}

bool tmysqljartable::gotoprev() {
  if (!ready() || !checkopen() || !cds) return false;
  return moved([this] {
    cds->Prior();
    if (!cds->Bof()) return true;
    cds->Last();
    return false;
  });
}

bool tmysqljartable::moved(const std::function<bool()>& move) {
  try {
    return move();
  } catch (const std::exception& e) {
    seterror(jarerrRead, std::string("Read record error ") + e.what(), sqlcodeof(e));
    return false;
  }
}

int tmysqljartable::numberofrecords() {
  int n = 0;
  (void)moved([&] {
    n = cds ? cds->RecordCount() : 0;
    return true;
  });
  return n;
}

bool tmysqljartable::norows() {
  return !cds || !moved([this] { return !cds->IsEmpty(); });
}

int tmysqljartable::numberoffields() const { return cds ? cds->FieldCount() : 0; }

bool tmysqljartable::TableActive() const { return cds && cds->Active(); }

bool tmysqljartable::readrecord() {
  if (!checkopen() || !cds) return false;
  return readcontents(fieldvalues);
}

bool tmysqljartable::readcontents(StringList& contentslist) {
  if (!checkopen() || !cds) return false;
  contentslist.Clear();
  return moved([&] {
    for (int i = 0; i < fieldnames.Count(); ++i)
      contentslist.Add(i < cds->FieldCount() ? cds->AsText(i) : std::string());
    return true;
  });
}

std::string tmysqljartable::Dataasstr() {
  if (!cds || !cds->Connection()) return {};
  std::string out;
  try {
    for (int i = 0; i < cds->FieldCount(); ++i) {
      if (i) out += ",";
      out += sql::str(*cds->Connection(), cds->AsText(i));
    }
  } catch (const std::exception& e) {
    seterror(jarerrSql, std::string("SQL Error ") + e.what(), sqlcodeof(e));
    return {};
  }
  return out;
}

std::string tmysqljartable::FieldNamesasstr() {
  std::string out;
  for (int i = 0; i < fieldnames.Count(); ++i) {
    if (i) out += ",";
    out += sql::ident(fieldnames[i]);
  }
  return out;
}

int tmysqljartable::FindFieldnamenumber(const std::string& afieldname) {
  for (int i = 0; i < fieldnames.Count(); ++i)
    if (samenocase(fieldnames[i], afieldname)) return i;
  return -1;
}

bool tmysqljartable::SetActive(bool b, const std::string& sqltorun) {
  if (usingZeos) return true;
  try {
    if (!cds) throw SqlError("Table is not active");
    if (b) {
      if (!sqltorun.empty())
        cds->Open(sqltorun);
      else if (!cds->Active())
        cds->Open();
      lastreloadtime = platform::now();
    } else {
      cds->Close();
    }
    return true;
  } catch (const std::exception& e) {
    seterror(jarerrSetActive, std::string("Set Active error ") + e.what(), sqlcodeof(e));
    return false;
  }
}

void tmysqljartable::Setcommandtext(const std::string& asql) {
  // Kept as it was when the rows cannot be given up (what they hold is not written).
  if (!closedataset()) return;
  if (cds) cds->SetCommandText(asql);
}

bool tmysqljartable::opendataset() {
  try {
    if (!cds) throw SqlError("Table is not active");
    cds->Open();
    lastreloadtime = platform::now();
    return true;
  } catch (const std::exception& e) {
    reporterror(jarerrSql, tablename + (usingZeos ? " open zsql" : " open dsql") + "SQL Error" + " " +
                               e.what(), sqlcodeof(e));
    return false;
  }
}

bool tmysqljartable::closedataset() {
  try {
    if (cds && cds->Active()) cds->Close();
    return true;
  } catch (const std::exception& e) {
    seterror(jarerrSql, tablename + (usingZeos ? " close zsql" : " close dsql") + "SQL Error" + " " +
                            e.what(), sqlcodeof(e));
    return false;
  }
}

std::string tmysqljartable::lastsql() const { return cds ? cds->CommandText() : std::string(); }

std::string tmysqljartable::lasterrmess() const {
  return globaljarerror ? globaljarerror->errormess : std::string();
}

void tmysqljartable::reporterror(int errornumber, const std::string& estr, int sqlerrno) {
  updatelogging(inttotext(errornumber) + "  " + estr, false);
  seterror(errornumber, estr, sqlerrno);
}

// ---- Change logging ---------------------------------------------------------------------------

void tmysqljartable::setlogging(const std::string& auser, const std::string& afunc) {
  log_user = auser;
  log_func = afunc;
  setforlogging();
}

void tmysqljartable::setforlogging() {
  if (logging) return;
  changeloglist = std::make_unique<StringList>();
  logging = true;
  if (cds) cds->BeforeUpdateRecord = [](SqlDataSet&, platform::SqlUpdateKind, bool&) {};
}

void tmysqljartable::updatelogging(const std::string& s, bool achange) {
  if (!logging) return;
  try {
    const tMysqlJardatabase* db = database();
    const std::string line = datetimetext() + " " + (db ? db->exename : std::string()) + " " +
                             (db ? db->gotip : std::string()) + " " + tablename + " " + s;
    if (achange && changeloglist) {
      changeloglist->Add(line);
      if (changeloglist->Count() > changeloglistflushsize) savelogging();
    } else if (db && !db->logname.empty()) {
      appendline(db->logname, line);
    }
  } catch (...) {
    // The change is written; only its log line is lost.
    sessionlog(tablename + " change log line lost: " + currentexceptiontext());
  }
}

void tmysqljartable::savelogging() {
  if (!logging || !changeloglist || changeloglist->Count() == 0) return;
  if (tMysqlJardatabase* db = database()) {
    if (db->logchangesfolder.empty()) db->setlogchangesfolder();
    if (!db->logchangesfolder.empty())
      appendlines(db->logchangesfolder + filenamepart(tablename) + ".log", *changeloglist);
  }
  changeloglist->Clear();
}

void tmysqljartable::closelogging() {
  savelogging();
  if (logging) changeloglist.reset();
}

void tmysqljartable::Quicklog(const std::string& s) {
  std::string line;
  try {
    line = datetimetext() + " " + localipaddress() + " " + tablename + " " + s;
  } catch (...) {
    line = datetimetext() + " " + localipaddress() + " " + currentexceptiontext();
  }
  StringList t;
  t.Add(line);
  Quickloglist(t);
}

void tmysqljartable::Quickloglist(const StringList& t) {
  tMysqlJardatabase* db = database();
  if (!db) return;
  if (db->logchangesfolder.empty()) db->setlogchangesfolder();
  if (db->logchangesfolder.empty()) return;
  appendlines(db->logchangesfolder + todaydd() + "MySQL.log", t);
}

// ---- Running SQL ------------------------------------------------------------------------------

bool tmysqljartable::withinlastsqltime() const {
  return platform::now() - lastsqltime < 1.0 / platform::MinutesPerDay;
}

bool tmysqljartable::runsql(const std::string& sqltext, bool restoreonerror) {
  (void)restoreonerror;  // a restored statement is opened again, never executed twice
  // Closed while it was being opened again: opened first, as its owner had it.
  if (!TableOpen && reopendue_ && !ready()) return false;
  if (!cds) {
    seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  updatelogging(sqltext, false);
  bool result = true;
  // What the table holds is written before its rows are given up; when it cannot be (a lock
  // wait, a lost session, a refused row), the table keeps its rows and what it holds, and the
  // read fails with the reason the flush gave.
  if (!forceflush() || cds->Holds()) return false;

  std::string statement = sqltext;
  tMysqlJardatabase* db = database();
  // Ordered selections: the clause goes where the server takes it, into SELECT statements
  // only (never into SHOW, never after a LIMIT or a final ";").
  if (db && db->wantordered1) statement = sql::addorderby(statement, sql::num(indexnum + 1));

  if ((sqltext == cds->CommandText() || statement == cds->CommandText()) && !repeatlastsql &&
      withinlastsqltime())
    return true;
  const std::string previous = cds->CommandText();
  if (cds->Active()) {
    try {
      cds->Close();
    } catch (const std::exception& e) {
      seterror(jarerrSql, tablename + " close cds:" + "SQL Error" + " " + e.what(), sqlcodeof(e));
      return false;
    }
  }
  cds->SetCommandText(statement);
  lastsqlrun = statement;
  lastsqltime = platform::now();
  try {
    cds->Open();
  } catch (const std::exception& e) {
    result = false;
    const std::string message = e.what();
    const int code = sqlcodeof(e);
    const std::string text = tablename + " " + "SQL Error" + " " + message;
    reporterror(jarerrSql, text, code);
    sessionlog(text);
    // Only a statement that returns rows is opened again: run twice it stores nothing. One
    // without rows whose session was lost may have run already, and is never sent again.
    if (ladderdepth_ == 0 && givesrows(statement)) {
      laddergate gate(ladderdepth_);
      // Inside a transaction of the caller's that was lost every statement is refused until
      // the caller ends it: nothing is tried again and nothing waits (the connection makes the
      // session again at the caller's next statement).
      const platform::SqlConnection* conn = db ? db->connectioninuse() : nullptr;
      const bool refused = conn && conn->TransactionLost();
      // A connection without a session (not reached, or lost) is tried again after a pause; a
      // session lost under the statement is made again. A message that merely holds such words
      // (a column named Connector) is neither.
      const bool unreachable = !refused && noconnection(db);
      const bool gone = !refused && islostsession(e) && !unreachable;
      if (unreachable) {
        jarsleep(jarrandom(2000));
        try {
          cds->Open();
          result = true;
          sessionlog("Reconnected-1");
        } catch (const std::exception& e2) {
          seterror(jarerrSql, std::string("Retry:SQL Error ") + e2.what(), sqlcodeof(e2));
        }
      }
      if (gone || unreachable) {
        if (gone) {
          // The connection makes its session again (giving back what the program set on it);
          // a connection is never closed under its caller.
          std::string why;
          int whyno = 0;
          if (db && db->restoresession(why, &whyno))
            sessionlog("Reconnected-2");
          else
            seterror(jarerrSql, "DB Reopen:SQL Error " + (db ? why : std::string("no database")), whyno);
        }
        // The table opened again in place, on a session made again when it is gone: the table
        // stays its owner's open table when that fails too, and its data set opens again at
        // the next use.
        try {
          if (!cds) throw SqlError("Table is not active");
          if (!(cds->Active() && cds->CommandText() == statement)) {
            const bool without = noconnection(db);
            std::string why;
            int whyno = 0;
            if (!db) throw SqlError("Table is not active");
            if (!db->restoresession(why, &whyno)) throw SqlError(why, whyno);
            if (without) sessionlog("Reopened");
            cds->SetCommandText(statement);
            cds->Open();
          }
          result = true;
          sessionlog("Reconnected-3");
        } catch (const std::exception& e4) {
          result = false;
          seterror(jarerrSql, std::string("Retry2:SQL Error ") + e4.what(), sqlcodeof(e4));
        }
      }
    }
  }
  if (!cds) return false;
  if (result)
    lastreloadtime = platform::now();
  else
    reopenrows(previous);
  // A data set left closed for want of a session opens again at the next use.
  if (cds->Active())
    reopendue_ = false;
  else if (TableOpen && withoutsession(db))
    reopendue_ = true;
  keylist.Clear();
  repeatlastsql = false;
  return result;
}

bool tmysqljartable::rerun() { return runsql(rowstatement(lastsql()), false); }

bool tmysqljartable::reload() {
  if (!opensql.empty()) return runsql(opensql);
  // What the table holds is written first; when it cannot be, the table stays as it was.
  if (cds && cds->Active() && (!forceflush() || cds->Holds())) return false;
  const std::string db = databasename, table = tablename;
  const int index = indexnum;
  close();
  return open(db, table, index);
}

bool tmysqljartable::clearcds() { return runsql("select * from " + quotedtable() + " where 1>1"); }

bool tmysqljartable::ExecSQL(const std::string& SQLText, bool RestoreOnError) {
  (void)RestoreOnError;  // the remembered statement is put back, never executed again
  return execstatement(SQLText) == execoutcome::ran;
}

bool tmysqljartable::givesrows(const std::string& text) const {
  const platform::SqlConnection* c = cds ? cds->Connection() : nullptr;
  return sql::returnsrows(text, c ? sql::scriptreading(*c) : sql::sqlreading{});
}

std::string tmysqljartable::rowstatement(const std::string& text) const {
  return givesrows(text) ? text : rowsql_;
}

void tmysqljartable::reopenrows(const std::string& remembered) {
  if (!cds) return;
  const std::string rows = rowstatement(remembered);
  if (!cds->Active() && !rows.empty()) {
    try {
      cds->SetCommandText(rows);
      cds->Open();
      lastreloadtime = platform::now();
    } catch (const std::exception& e) {
      seterror(jarerrSql, std::string("SQL Error ") + e.what(), sqlcodeof(e));
    }
  }
  cds->SetCommandText(remembered);
}

tmysqljartable::execoutcome tmysqljartable::execstatement(const std::string& text) {
  updatelogging(text, false);
  if (!cds) {
    seterror(jarerrTableNotActive, "Table is not active");
    return execoutcome::failed;
  }
  // A session known lost is made again before anything is sent (nothing of the statement
  // reached the old one); when that cannot be done, nothing is sent at all.
  if (!sessionready()) {
    // No session (the server cannot be reached), or the caller's transaction lost with its
    // session or undone by the server: nothing was run, and a script goes no further.
    return execoutcome::stopped;
  }
  const std::string remembered = cds->CommandText();
  execoutcome outcome = execoutcome::failed;
  try {
    cds->ExecSQL(text);
    outcome = execoutcome::ran;
  } catch (const std::exception& e) {
    // Only a statement refused as it was sent is opened as a query: one not run (a refusal
    // the program must hear), lost or given up stays answered with its reason.
    if (platform::sqloutcomeof(e) == platform::SqlOutcome::Refused && givesrows(text)) {
      // A statement that returns rows is opened as a query instead: run twice it stores nothing.
      const bool wasactive = cds->Active();
      bool closed = true;
      try {
        cds->Close();
      } catch (const std::exception& e3) {
        // What the rows hold could not be written: they stay, and the statement is not run.
        closed = false;
        cds->SetCommandText(remembered);
        seterror(jarerrSql, std::string("SQL Error ") + e3.what(), sqlcodeof(e3));
      }
      if (closed) {
        cds->SetCommandText(text);
        try {
          cds->Open();
          lastreloadtime = platform::now();
          outcome = execoutcome::ran;
        } catch (const std::exception& e2) {
          seterror(jarerrSql, std::string("SQL Error ") + e2.what(), sqlcodeof(e2));
          if (!platform::sqlscriptgoeson(e2)) outcome = execoutcome::stopped;
          if (wasactive) reopenrows(remembered);
          cds->SetCommandText(remembered);
        }
      }
    } else {
      // It ran and failed, or its session went while it ran: it may be stored already, so it
      // is answered with its reason and never sent again. The rows held stay, as after a
      // statement that worked.
      cds->SetCommandText(remembered);
      seterror(jarerrSql, std::string("SQL Error ") + e.what(), sqlcodeof(e));
      if (!platform::sqlscriptgoeson(e)) outcome = execoutcome::stopped;
    }
  }
  keylist.Clear();
  return outcome;
}

bool tmysqljartable::runsqlfromfile(const std::string& sqlfilename, bool /*restoreonerror*/) {
  const std::size_t threshold = runningindebugger() ? 2048 : 100000;
  if (!platform::fileexists(sqlfilename)) {
    seterror(jarerrSql, "SQL Error script not found " + sqlfilename);
    return false;
  }
  TextFile file;
  bool opened = false;
  for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
    opened = openforread(file, sqlfilename);
    if (!opened) jarsleep(jarrandom(1000));
  }
  if (!opened) {
    seterror(jarerrSql, "SQL Error cannot read " + sqlfilename);
    return false;
  }
  // What the script sets for its session (its database, sql_mode, autocommit, the character
  // set) ends with it.
  platform::SqlConnection* session = database() ? database()->connectioninuse() : nullptr;
  const platform::SqlConnection::ScriptStart start =
      session ? session->BeginScript() : platform::SqlConnection::ScriptStart{};
  bool ok = true;
  bool stopped = false;     // a statement stopped the script: nothing after it runs
  std::string text, header;
  bool pending = false;     // lines added since the last statement ran
  bool undouble = false;    // '' in later lines stands for '
  int lineno = 0;
  int statements = 0;
  auto run = [&](const std::string& statement) {
    ++statements;
    const execoutcome outcome = execstatement(statement);
    if (outcome == execoutcome::ran) return;
    ok = false;
    if (outcome != execoutcome::stopped) return;  // refused, or given up alone: the next one runs
    // Not run, lost with its session or gone with its transaction: the rest of the script would
    // run without it, or on another session without what the lost one held. Nothing more runs.
    stopped = true;
    std::string reason = globaljarerror ? globaljarerror->lasterrormess : std::string();
    if (reason.rfind("SQL Error ", 0) == 0) reason.erase(0, 10);
    const int code = globaljarerror ? globaljarerror->lastsqlerrno : 0;
    seterror(jarerrSql,
             "SQL Error script " + filenamepart(sqlfilename) + " stopped at statement " +
                 inttotext(statements) + " (ending on line " + inttotext(lineno) + ": " +
                 statementhead(statement) + "): " + reason +
                 "; the statements after it were not run",
             code);
  };
  while (!stopped && !file.eof()) {
    std::string line;
    file.readln(line);
    ++lineno;
    if (startsnocase(line, "REPLACE ")) {
      if (line.find("''") != std::string::npos) undouble = true;
      std::replace(line.begin(), line.end(), '\'', '`');
      header = line;
    } else if (undouble) {
      replaceall(line, "''", "'");
    }
    text += " " + line;
    pending = true;
    bool cut = false;
    if (lineno % 100 == 0 && text.size() > threshold && !header.empty() && text.back() == ',') {
      text.back() = ';';
      cut = true;
    }
    if (cut || text.back() == ';') {
      run(text);
      text = cut ? header : std::string();
      pending = false;
    }
  }
  file.close();
  if (!stopped && pending && !platform::trimmed(text).empty()) run(text);
  if (session) {
    try {
      if (session->RestoreSessionAfterScript(start).RolledBack) {
        // What it wrote in that transaction is not stored: the script failed.
        ok = false;
        const std::string m = "SQL Error script " + filenamepart(sqlfilename) +
                              " left a transaction open (no COMMIT): it was rolled back, and "
                              "nothing it wrote in it is stored";
        sessionlog(m);
        seterror(jarerrSql, m);
      }
    } catch (const std::exception& e) {
      ok = false;
      seterror(jarerrSql, "SQL Error the session could not be put back after script " +
                              filenamepart(sqlfilename) + ": " + e.what(),
               sqlcodeof(e));
    }
  }
  return ok;
}

bool tmysqljartable::runstatements(const std::string& program, const std::string& sqlfilename,
                                   const std::string& outputfilename) {
  std::string bytes, error;
  if (!platform::readfilebytes(sqlfilename, bytes, &error)) {
    seterror(jarerrSql, "SQL Error cannot read " + sqlfilename + ": " + error);
    return false;
  }
  tMysqlJardatabase* db = database();
  platform::SqlConnection* c = db ? db->connectioninuse() : nullptr;
  if (!c) {
    seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  const platform::SqlConnectParams& params = c->Params();
  // The client is the program asked for when this system has it, else the MariaDB client.
  const std::string client =
      !program.empty() && !platform::findonpath(program).empty() ? program : "mariadb";
  // Scratch files no other process holds, in a folder no other user can read: the password
  // reaches the client through an option file there, never its command line or environment.
  const std::string folder = platform::privatetempfolder();
  const std::string stem = "__TMPclient-" + std::to_string(::getpid()) + "-";
  struct scratch {
    std::vector<std::string> files;
    ~scratch() {
      for (const std::string& f : files)
        if (!f.empty()) deletefile(f);
    }
  } made;
  const std::string options = platform::claimfreshfile(folder, stem, ".cnf");
  const std::string errors = platform::claimfreshfile(folder, stem, ".err");
  const std::string output =
      outputfilename.empty() ? std::string() : platform::claimfreshfile(folder, stem, ".out");
  made.files = {options, errors, output};
  if (options.empty() || errors.empty() || (!outputfilename.empty() && output.empty())) {
    seterror(jarerrSql, "SQL Error cannot make a file in " + folder);
    return false;
  }
  // Option file values: quoted, with backslash, quote and line breaks escaped.
  auto optionvalue = [](const std::string& v) {
    std::string out = "\"";
    for (char ch : v) {
      if (ch == '\\' || ch == '"') out += '\\';
      if (ch == '\n') out += "\\n";
      else if (ch == '\r') out += "\\r";
      else out += ch;
    }
    return out + "\"";
  };
  {
    std::ofstream file(options, std::ios::binary | std::ios::trunc);
    file << "[client]\nuser=" << optionvalue(params.User) << "\npassword="
         << optionvalue(params.Password) << "\n";
    if (!file.flush()) {
      seterror(jarerrSql, "SQL Error cannot write " + options);
      return false;
    }
  }
  // Only this option file is read, so that no other one overrides the configured account. The
  // session starts in the connection's own character set, or in UTF-8 for a file that holds
  // UTF-8; a SET NAMES of the script takes over from there, as it does in the client.
  const bool utf8 = platform::isvalidutf8(bytes) &&
                    std::any_of(bytes.begin(), bytes.end(),
                                [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
  std::vector<std::string> args = {client, "--defaults-file=" + options,
                                   std::string("--default-character-set=") +
                                       (utf8 ? "utf8mb4" : platform::SqlConnection::CharacterSet())};
  args.push_back("--host=" + params.Host);
  if (params.Host == "localhost") {
    if (!params.UnixSocket.empty()) args.push_back("--socket=" + params.UnixSocket);
  } else {
    args.push_back("--port=" + std::to_string(params.Port));
  }
  if (params.ConnectTimeout) args.push_back("--connect-timeout=" + std::to_string(params.ConnectTimeout));
  if (!params.Database.empty()) args.push_back("--database=" + params.Database);
  platform::ProcessFiles files;
  files.Input = sqlfilename;
  files.Output = outputfilename.empty() ? std::string("/dev/null") : output;
  files.Errors = errors;
  platform::ProcessHandle child;
  if (!platform::startprocess(client, args, "", files, child, error)) {
    seterror(jarerrSql, "SQL Error " + error);
    return false;
  }
  int exitcode = -1;
  (void)platform::waitforprocess(child, -1, exitcode);
  bool ok = exitcode == 0;
  if (!ok) {
    // The client's own message ("ERROR 1054 (42S22) at line 1: Unknown column ...").
    std::string message;
    (void)platform::readfilebytes(errors, message);
    if (message.size() > 4000) message.resize(4000);
    message = platform::trimmed(platform::decodefiletext(message));
    if (message.empty()) message = client + " ended with exit code " + std::to_string(exitcode);
    // The client may echo the failing statement first; the message starts at its ERROR line.
    int code = 0;
    const std::size_t at = message.rfind("ERROR ", 0) == 0 ? 0 : message.find("\nERROR ");
    if (at != std::string::npos) {
      message = message.substr(at == 0 ? 0 : at + 1);
      code = std::atoi(message.c_str() + 6);
    }
    seterror(jarerrSql, "SQL Error " + message, code);
  }
  if (!outputfilename.empty()) {
    std::string rows;
    (void)platform::readfilebytes(output, rows);
    if (!platform::writefileatomic(outputfilename, rows, &error)) {
      seterror(jarerrSql, "SQL Error cannot write " + outputfilename + ": " + error);
      ok = false;
    }
  }
  return ok;
}

bool tmysqljartable::runsqlfromcommand(const std::string& sqlfilename) {
  return runstatements("", sqlfilename, "");
}

bool tmysqljartable::runsqlfromcommand2(const std::string& mysqlexe,
                                        const std::string& sqlfilename,
                                        const std::string& outputfilename) {
  return runstatements(mysqlexe, sqlfilename, outputfilename);
}

bool tmysqljartable::runfindsql(int fieldno, const std::string& keystr) {
  std::string text;
  if (!buildfind(text, [&](const platform::SqlConnection& c) {
        const std::string op = keystr.find('%') != std::string::npos ? " like " : " = ";
        return "Select * from " + quotedtable() + " where " + sql::ident(fieldname(fieldno)) + op +
               sql::str(c, keystr);
      }))
    return false;
  return runsql(text);
}

bool tmysqljartable::runfindsql2(int fieldno1, int fieldno2, const std::string& keystr1,
                                 const std::string& keystr2) {
  std::string text;
  if (!buildfind(text, [&](const platform::SqlConnection& c) {
        return "Select * from " + quotedtable() + " where " + sql::ident(fieldname(fieldno1)) +
               " = " + sql::str(c, keystr1) + " and " + sql::ident(fieldname(fieldno2)) + " = " +
               sql::str(c, keystr2);
      }))
    return false;
  if (text == lastsqlrun && withinlastsqltime()) return true;
  return runsql(text);
}

bool tmysqljartable::runfindsql3(int fieldno1, int fieldno2, int fieldno3,
                                 const std::string& keystr1, const std::string& keystr2,
                                 const std::string& keystr3) {
  std::string text;
  if (!buildfind(text, [&](const platform::SqlConnection& c) {
        return "Select * from " + quotedtable() + " where " + sql::ident(fieldname(fieldno1)) +
               " = " + sql::str(c, keystr1) + " and " + sql::ident(fieldname(fieldno2)) + " = " +
               sql::str(c, keystr2) + " and " + sql::ident(fieldname(fieldno3)) + " = " +
               sql::str(c, keystr3);
      }))
    return false;
  if (text == lastsqlrun && withinlastsqltime()) return true;
  return runsql(text);
}

bool tmysqljartable::runfindsqlor(int fieldno1, int fieldno2, const std::string& keystr1,
                                  const std::string& keystr2) {
  std::string text;
  if (!buildfind(text, [&](const platform::SqlConnection& c) {
        const bool like =
            keystr1.find('%') != std::string::npos || keystr2.find('%') != std::string::npos;
        const std::string op = like ? " like " : " = ";
        return "Select * from " + quotedtable() + " where " + sql::ident(fieldname(fieldno1)) + op +
               sql::str(c, keystr1) + " or " + sql::ident(fieldname(fieldno2)) + op +
               sql::str(c, keystr2);
      }))
    return false;
  return runsql(text);
}

bool tmysqljartable::buildfind(
    std::string& text, const std::function<std::string(const platform::SqlConnection&)>& build) {
  if (!cds || !cds->Connection()) {
    seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  try {
    text = build(*cds->Connection());
    return true;
  } catch (const std::exception& e) {
    seterror(jarerrSql, std::string("SQL Error ") + e.what(), sqlcodeof(e));
    return false;
  }
}

bool tmysqljartable::loadmax(const std::string& acolumname) {
  repeatlastsql = true;
  const std::string column = sql::ident(acolumname);
  const bool ran = runsql("select * from " + quotedtable() + " where " + column +
                          " in (select max(" + column + ")  from " + quotedtable() + ")");
  return ran && numberofrecords() > 0;
}

bool tmysqljartable::loadmaxint(const std::string& acolumname) {
  repeatlastsql = true;
  const std::string column = sql::ident(acolumname);
  const bool ran = runsql("select * from " + quotedtable() + " where " + column +
                          " in (select max(" + column + ")  from " + quotedtable() + " where " +
                          column + " REGEXP '^[0-9]+$')");
  return ran && numberofrecords() > 0;
}

bool tmysqljartable::Emptytable() {
  // The rows are read again with the statement that gave them, never one run without rows.
  const std::string saved = rowstatement(lastsql());
  repeatlastsql = true;
  const bool emptied = ExecSQL("TRUNCATE TABLE " + quotedtable(), true);
  const bool reread = saved.empty() || runsql(saved);
  return emptied && reread;
}

// ---- Keys and search --------------------------------------------------------------------------

bool tmysqljartable::searchkey(int indexno) {
  if (!ready() || !checkopen() || !cds) return false;
  try {
    if (refreshonfind) {
      // Changes that cannot be written first keep the search from reading past them.
      if (cds->ChangeCount() > 0 && !forceflush()) return false;
      if (!sessionready()) return false;
      refreshrows();
    }
    if (keylist.Count() == 0 || keylist[0].empty()) {
      cds->First();
      clearerror();
      return !cds->IsEmpty();
    }
    if (uselocate) {
      const std::string fields = indexno >= 0 && indexno < indexnames.Count() ? indexnames[indexno]
                                                                               : std::string();
      cds->Locate(fields, {keylist[0]}, true, true);
    } else if (keylist.Count() <= 8) {
      cds->FindNearest(keylist.Lines());
    }
    clearerror();
    return true;
  } catch (const std::exception& e) {
    if (discarderrors) cancelupdates();
    seterror(jarerrRead, std::string("Read record error ") + e.what(), sqlcodeof(e));
    seterror(jarerrRead, "Read record error");
    return false;
  }
}

bool tmysqljartable::searchkey(int indexno, const std::string& searchval) {
  setkeys(searchval);
  searchkey(indexno);
  if (!jarok()) return false;
  return readkeyvalues(-1);
}

bool tmysqljartable::findkey() {
  if (!cds || !moved([this] { return !cds->IsEmpty(); })) return false;
  searchkey(indexnum);
  if (!jarok()) return false;
  readkeyvalues(indexnum);
  const auto fold = keyfold(cds.get(), indexnames, indexnum);
  for (int i = 0; i < keylist.Count(); ++i) {
    if (i >= indexvaluelist.Count() || !fold->SameText(keylist[i], indexvaluelist[i])) return false;
  }
  return true;
}

bool tmysqljartable::findkey(const std::string& keystr) {
  setkeys(keystr);
  searchkey();
  if (!jarok()) return false;
  readkeyvalues(-1);
  return indexvalues.Count() > 0 &&
         keyfold(cds.get(), indexnames, 0)->SameText(indexvalues[0], keystr);
}

bool tmysqljartable::findkey(int indexno, const std::string& keystr) {
  setkeys(keystr);
  searchkey(indexno);
  if (!jarok()) return false;
  readkeyvalues(indexno);
  return indexvalues.Count() > 0 &&
         keyfold(cds.get(), indexnames, indexno)->SameText(indexvalues[0], keystr);
}

bool tmysqljartable::locatekey(int indexno, const std::string& keystr) {
  uselocate = true;
  bool result = false;
  try {
    result = findkey(indexno, keystr);
  } catch (...) {
    uselocate = false;
    throw;
  }
  uselocate = false;
  return result;
}

bool tmysqljartable::findkeys() {
  const bool result = findkey();
  if (result) readkeyvalues(-1);
  return result;
}

bool tmysqljartable::startsearch(const std::string& keystr) {
  matchsearchstr = keystr;
  return searchkey(indexnum, keystr);
}

bool tmysqljartable::matchsearch(const std::string& keystr) {
  readkeyvalues(-1);
  if (indexnum < 0 || indexnum >= indexvalues.Count()) return false;
  return keyfold(cds.get(), indexnames, indexnum)->StartsWithText(indexvalues[indexnum], keystr);
}

bool tmysqljartable::setkey(int indexno) {
  if (!cds) return false;
  try {
    setclientindex(indexno);
  } catch (const std::exception& e) {
    sessionlog(tablename + " set key " + e.what());
  }
  noteindex(indexno);
  return true;
}

bool tmysqljartable::readkeyvalues(int pIndexno) {
  if (!inuse || !cds || !cds->Active()) return false;
  indexvalues.Clear();
  indexvaluelist.Clear();
  const std::string clientfields = cds->IndexFieldNames();
  std::string index = indexnames.Count() > 0 ? indexnames[0] : std::string();
  if (pIndexno != 0 && !clientfields.empty()) index = clientfields;
  if (index.empty()) {
    seterror(jarerrNoIndex, "No Index");
    return false;
  }
  auto valueof = [&](const std::string& field) {
    const int i = cds->FieldIndex(platform::trimmed(field));
    return i >= 0 ? cds->AsText(i) : std::string();
  };
  if (!clientfields.empty()) {
    StringList names;
    splitnonempty(index, ';', names);
    for (const std::string& n : names) indexvaluelist.Add(valueof(n));
    std::string joined;
    joinline(indexvaluelist, joined, ';');
    indexvalues.Add(joined);
    return true;
  }
  for (int k = 0; k < indexnames.Count(); ++k) {
    const std::string& entry = indexnames[k];
    if (entry.empty()) {
      indexvalues.Add("");
    } else if (entry.find(';') == std::string::npos) {
      indexvalues.Add(valueof(entry));
      if (k == 0) indexvaluelist.Add(indexvalues[0]);
    } else {
      StringList names, values;
      splitnonempty(entry, ';', names);
      for (const std::string& n : names) values.Add(valueof(n));
      for (const std::string& v : values) indexvaluelist.Add(v);
      std::string joined;
      joinline(values, joined, ';');
      indexvalues.Add(joined);
    }
  }
  return true;
}

// ---- Writing ----------------------------------------------------------------------------------

// The row the program read went with the rows a lost session left closed: a data set opened
// again at this use stands on another row, which an edit or a deletion would take for it.
const char* const Rowgone =
    "the row went with the rows a lost session left closed (opened again now): it is found again first";

bool tmysqljartable::setupdatemode(bool editmode) {
  updatemode = '0';
  const bool rowgone = editmode && reopendue_;
  if (!ready()) return false;
  if (rowgone) {
    seterror(jarerrWrite, std::string("Error in set update mode ") + Rowgone);
    return false;
  }
  if (!inuse || !cds || !cds->Active()) {
    seterror(jarerrWrite, "Error in set update mode ");
    return false;
  }
  try {
    if (editmode) {
      cds->Edit();
      updatemode = '1';
    } else {
      cds->Append();
      updatemode = '2';
    }
    return true;
  } catch (const std::exception& e) {
    updatemode = '0';
    seterror(jarerrWrite, std::string("Error in set update mode ") + e.what(), sqlcodeof(e));
    return false;
  }
}

bool tmysqljartable::writerecord() {
  if (!inuse || !cds || updatemode == '0') {
    updatemode = '0';
    return false;
  }
  applyerrno = 0;
  applyoutcome = platform::SqlOutcome::Refused;
  applyerrmess.clear();
  bool result = false;
  try {
    // Only what changed is set, compared as the column holds it (a FLOAT put with two decimals
    // that is the value shown is no change), so a value of another workstation's is never put
    // back. Where nothing changed on a row that may have changed behind the table, the row
    // still goes: the server vouches that it holds it as shown, or the write is refused.
    bool set = false;
    for (int i = 0; i < fieldnames.Count() && i < cds->FieldCount(); ++i) {
      const std::string value = i < fieldvalues.Count() ? fieldvalues[i] : std::string();
      if (cds->SameAsStored(i, value)) continue;
      cds->SetText(i, value);
      set = true;
    }
    if (!set && updatemode == '1') cds->CheckRow();
    // The post (with its read of the table's keys) and the apply are one write unit.
    result = applyunit(true);
  } catch (const std::exception& e) {
    // A value the row cannot take (its width, a character): refused before anything is sent.
    applyerrno = sqlcodeof(e);
    applyerrmess = e.what();
    applyoutcome = platform::sqloutcomeof(e);
    seterror(jarerrWrite, "Write record error " + applyerrmess, applyerrno);
    cancelrefused();
    result = false;
  }
  updatemode = '0';
  return result;
}

// Cancels what a refusal for good left: the row being posted, or every pending change when the
// table discards its changes on an error.
void tmysqljartable::cancelrefused() {
  try {
    if (discarderrors)
      cds->CancelUpdates();
    else if (cds->State() != platform::SqlDataSetState::Browse)
      cds->Cancel();
  } catch (const std::exception& e) {
    Quicklog("Write record cancel failed: " + std::string(e.what()));
  }
}

bool tmysqljartable::deleterecord() {
  bool result = false;
  try {
    const bool rowgone = reopendue_;
    if (!ready()) return false;
    if (rowgone) throw SqlError(Rowgone);
    if (!cds) throw SqlError("Table is not active");
    cds->Delete();
    result = true;
  } catch (const std::exception& e) {
    seterror(jarerrDelete, std::string("Delete record error ") + e.what(), sqlcodeof(e));
  }
  // A deletion the server did not take is no success.
  const bool flushed = flush();
  return result && flushed;
}

bool tmysqljartable::flush() {
  if (storedrule && !inrule_) {
    inrule_ = true;
    struct leave {
      bool& flag;
      ~leave() { flag = false; }
    } leaving{inrule_};
    return storedrule([this] { return flush(); });
  }
  if (!inuse || !cds || !cds->Active()) return false;
  if (!cds->CanModify()) return false;
  if (!cds->FlushDue(flushcount)) return true;
  applyerrno = 0;
  applyoutcome = platform::SqlOutcome::Refused;
  applyerrmess.clear();
  return applyunit(false);
}

// Posts the row being edited (post) and applies the pending changes when more than flushcount
// wait, as one write unit (db/writeunit.h): a deadlock or lock wait redoes it, a lost session
// is made again and the unit redone (the engine settles an apply whose COMMIT went unanswered
// by its marker, so nothing is written twice), inside a caller's transaction nothing is redone
// and the connection keeps the lost transaction for the caller to end. A change the server
// refuses for good is named and cancelled, that change alone (all of them when the table
// discards on an error). Every other pending change stays pending, but inside a unit of the
// program, where nothing is held: there what could not be written into it is cancelled.
bool tmysqljartable::applyunit(bool post) {
  platform::SqlConnection* c = cds->Connection();
  if (!c) {
    seterror(jarerrApply, "Apply updates error: the table has no connection");
    return false;
  }
  int failed = 0;
  bool keyviolation = false;
  const bool callers = c->ProgramOwnsTransaction();
  // The open transaction is a write unit's own (a stock movement's, say), not the program's:
  // the unit undoes or redoes it whole and says what became of it.
  const bool withinunit = callers && c->UnitTransaction();
  db::writeunit unit;
  unit.name = tablename;
  unit.reconnect = [this](std::string& why) {
    tMysqlJardatabase* db = database();
    if (!db) {
      why = "no database";
      return false;
    }
    try {
      db->reconnect();
      sessionlog(tablename + " reconnected to apply updates");
      return true;
    } catch (const std::exception& e) {
      why = e.what();
      sessionlog(tablename + " reconnect failed " + why);
      return false;
    }
  };
  // The engine asks the server by the apply's marker at the start of the redo.
  unit.stored = [](platform::SqlConnection&) -> std::optional<bool> { return false; };
  unit.body = [&](db::writeattempt& a) {
    failed = 0;
    keyviolation = false;
    if (post && cds->State() != platform::SqlDataSetState::Browse) {
      try {
        cds->Post();
      } catch (const SqlError& e) {
        // The duplicate the data set found among its rows is the one the server would refuse.
        if (std::string(e.what()) == "Key violation.") {
          keyviolation = true;
          throw db::writerefusal(e.what(), platform::SqlErrDuplicateKey);
        }
        throw;
      }
    }
    if (!cds->FlushDue(flushcount)) return;
    applyerrno = 0;
    applyoutcome = platform::SqlOutcome::Refused;
    applyerrmess.clear();
    try {
      // An earlier apply settled by its marker writes nothing else: the changes made since
      // are applied after it, so that a true flush leaves nothing pending.
      const bool settling = cds->ApplyUnsettled();
      failed = cds->ApplyUpdates(-1);
      if (settling && failed == 0 && cds->ChangeCount() > 0) failed = cds->ApplyUpdates(-1);
    } catch (const SqlError&) {
      // Its COMMIT went unanswered: the marker settles it.
      if (cds->ApplyUnsettled()) a.unsettled();
      throw;
    }
  };
  const db::writeresult r = db::runwriteunit(*c, unit);
  if (r.state == db::writestate::stored || r.state == db::writestate::nothing) {
    if (failed == 0) return true;
    updatelogging("Error", false);
    // The server's reason tells a key violation from a trigger or a width.
    seterror(jarerrApply,
             "Apply updates error " + inttotext(failed) +
                 (applyerrmess.empty() && applyerrno == 0
                      ? std::string()
                      : ": " + inttotext(applyerrno) + " " + applyerrmess),
             applyerrno);
    if (discarderrors) cds->CancelUpdates();
    return false;
  }
  applyerrno = r.sqlerrno;
  applyerrmess = r.message;
  applyoutcome = r.outcome;
  // The engine still holds an apply whose COMMIT went unanswered: its outcome is not known
  // until the next flush asks the server by its marker.
  if (cds->ApplyUnsettled() && applyerrmess.find(db::WriteNotKnown) == std::string::npos)
    applyerrmess += std::string(" (") + db::WriteNotKnown + ")";
  const std::string what = post && (r.refused() || keyviolation) ? "Write record error "
                                                                   : "Apply updates error ";
  seterror(post && r.refused() ? jarerrWrite : jarerrApply, what + applyerrmess, r.sqlerrno);
  updatelogging("Flush error:" + applyerrmess, false);
  if (r.sqlerrno == platform::SqlErrServerGone) goneaway = true;
  if (r.refused()) {
    cancelrefused();
  } else if (callers) {
    // Nothing is held inside a unit of the program: what could not be written into it goes,
    // with the reason; the rows stand as the server has them. Inside a write unit's own
    // transaction they go too, but that unit is redone whole or fails with its reason: nothing
    // is said of them here.
    if (!withinunit)
      sessionlog(tablename + " changes not written into the open transaction are cancelled (" +
                 inttotext(cds->ChangeCount()) + "): " + r.message);
    try {
      if (cds->State() != platform::SqlDataSetState::Browse) cds->Cancel();
      cds->CancelUpdates();
    } catch (const std::exception& e) {
      sessionlog(tablename + ": " + e.what());
    }
  } else {
    // Statements not run, deadlocks, lock waits, lost sessions and unknown outcomes keep
    // every change pending (and the marker of an unanswered COMMIT): the next flush writes or
    // settles them.
    if (post && cds->State() != platform::SqlDataSetState::Browse) {
      try {
        cds->Cancel();
      } catch (const std::exception& e) {
        Quicklog("Write record cancel failed: " + std::string(e.what()));
      }
    }
  }
  return false;
}

bool tmysqljartable::forceflush() {
  if (!cds || (cds->ChangeCount() == 0 && !cds->ApplyUnsettled())) return true;
  const int saved = flushcount;
  flushcount = 0;
  const bool result = flush();
  flushcount = saved;
  return result;
}

bool tmysqljartable::refresh() {
  flushcount = 0;
  const bool result = flush();
  repeatlastsql = true;
  try {
    if (cds && cds->Active()) refreshrows();
  } catch (const std::exception& e) {
    seterror(jarerrSql, std::string("SQL Error ") + e.what(), sqlcodeof(e));
    return false;
  }
  return result;
}

bool tmysqljartable::cancelupdates() {
  try {
    if (cds) cds->CancelUpdates();
    return true;
  } catch (const std::exception& e) {
    seterror(jarerrSql, std::string("SQL Error ") + e.what(), sqlcodeof(e));
    return false;
  }
}

bool tmysqljartable::UpdatesPending() const { return cds && cds->ChangeCount() > 0; }

// ---- Schema maintenance -----------------------------------------------------------------------

bool tmysqljartable::CreateTable(tMysqlJardatabase& db, const std::string& createsql) {
  if (cds) {
    cancelupdates();
  } else {
    buildcomponents(&db, "_New" + timehhnnss(), 0);
  }
  StringList lines;
  lines.Add(createsql);
  lines.Add("ENGINE=InnoDB");
  lines.Add("ROW_FORMAT=DEFAULT;");
  return runscratchscript(lines, "__TMP" + timehhnnss() + "table_create");
}

bool tmysqljartable::TableExists(tMysqlJardatabase& db, const std::string& tblname) {
  return db.tableexistsindatabase(tblname);
}

bool tmysqljartable::Droptable() {
  tMysqlJardatabase* db = database();
  return db && db->Droptable(tablename);
}

bool tmysqljartable::runscript(const StringList& script) {
  sessionlog(script.Text());
  return runscratchscript(script, "__tmp" + todayyymmdd() + timehhnnss());
}

bool tmysqljartable::runscratchscript(const StringList& script, const std::string& prefix) {
  // A name no other process holds, in a folder no other user can write to: nobody else's
  // script runs in place of this one, and nobody else deletes it before it runs.
  const std::string folder = platform::privatetempfolder();
  // The process number in the name tells whose a script left behind by a crash was.
  const std::string file =
      platform::claimfreshfile(folder, prefix + "-" + std::to_string(::getpid()) + "-", ".sql");
  if (file.empty()) {
    seterror(jarerrSql, "SQL Error cannot write a script file in " + folder);
    return false;
  }
  try {
    script.SaveToFile(file);
  } catch (const std::exception& e) {
    deletefile(file);
    seterror(jarerrSql, std::string("SQL Error ") + e.what(), sqlcodeof(e));
    return false;
  }
  const bool result = runsqlfromfile(file, false);
  deletefile(file);
  return result;
}

bool tmysqljartable::definitionwaits() const {
  const platform::SqlConnection* c = cds ? cds->Connection() : nullptr;
  if (!c) {
    const tMysqlJardatabase* db = database();
    c = db ? db->connectioninuse() : nullptr;
  }
  return c && c->TransactionStands();
}

std::string tmysqljartable::definitionwaiting(const std::string& change) const {
  return "Table " + tablename + ": " + change +
         " would commit the program's open transaction; the program's open transaction must "
         "end first";
}

bool tmysqljartable::addopenindex(const std::string& Indexname, const std::string& fieldname) {
  if (definitionwaits()) {
    sessionlog(definitionwaiting("the index " + Indexname + " on " + fieldname) +
               " (added at a later open)");
    return true;
  }
  return Addnewindex(Indexname, fieldname);
}

bool tmysqljartable::refuseopen(const std::string& change) {
  seterror(jarerrTableNotActive, "Table is not active " + definitionwaiting(change));
  close();
  return false;
}

bool tmysqljartable::Addnewfield(const StringList& fielddatalist, bool changemode) {
  if (!checkopen() || !cds || !cds->Active()) return false;
  if (definitionwaits()) {
    seterror(jarerrSql, definitionwaiting("adding or changing its columns"));
    return false;
  }
  StringList script;
  script.Add("USE " + sql::ident(databasename) + ";");
  const std::string table = "ALTER TABLE " + quotedtable();
  for (const std::string& line : fielddatalist) {
    const std::string name = namepart(line);
    const std::string definition = valuepart(line);
    const int column = cds->FieldIndex(name);
    if (column < 0) {
      changemode = false;
      script.Add(table + " ADD " + sql::ident(name) + " " + withoutname(definition, name) + ";");
    } else if (changemode && containsnocase(definition, "AFTER `") && column > 0) {
      const std::string before = cds->Field(column - 1).Name;
      if (!containsnocase(definition, before)) {
        if (namesitscolumn(definition))
          script.Add(table + " CHANGE COLUMN " + sql::ident(name) + " " + definition + ";");
        else
          script.Add(table + " CHANGE COLUMN " + sql::ident(name) + " " + sql::ident(name) + " " +
                     definition + ";");
      }
    }
  }
  if (script.Count() < 2) return false;
  return runscript(script);
}

bool tmysqljartable::Amendfields(const StringList& fielddatalist) {
  if (fielddatalist.Count() == 0) return false;
  if (!checkopen() || !cds || !cds->Active()) return false;
  if (definitionwaits()) {
    seterror(jarerrSql, definitionwaiting("changing its columns"));
    return false;
  }
  StringList script;
  script.Add("USE " + sql::ident(databasename) + ";");
  const std::string table = "ALTER TABLE " + quotedtable();
  for (const std::string& line : fielddatalist) {
    const std::string name = namepart(line);
    const std::string definition = valuepart(line);
    if (cds->FieldIndex(name) >= 0) {
      // A definition that repeats the column's name gives the new name itself; otherwise the
      // name is given twice (old and new).
      if (namesitscolumn(definition))
        script.Add(table + " CHANGE COLUMN " + sql::ident(name) + "  " + definition + ";");
      else
        script.Add(table + " CHANGE COLUMN " + sql::ident(name) + "  " + sql::ident(name) + "  " +
                   definition + ";");
    } else {
      script.Add(table + " ADD " + sql::ident(name) + " " + withoutname(definition, name) + ";");
    }
  }
  return runscript(script);
}

bool tmysqljartable::Addnewindex(const std::string& Indexname, const std::string& fieldname) {
  if (definitionwaits()) {
    seterror(jarerrSql, definitionwaiting("adding the index " + Indexname));
    return false;
  }
  StringList script;
  script.Add("USE " + sql::ident(databasename) + ";");
  script.Add("ALTER TABLE " + quotedtable() + " ADD INDEX " + sql::ident(Indexname) + " (" +
             sql::ident(fieldname) + ");");
  return runscript(script);
}
