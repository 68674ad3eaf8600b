#include "db/qzrdataset.h"

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "db/jartables.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"

namespace sql = platform::sql;
using platform::SqlDataSet;
using platform::SqlError;

namespace {

// Byte position of part in text, compared without regard to the case of A-Z; npos if absent.
std::size_t findnocase(const std::string& text, const std::string& part) {
  return platform::asciiupper(text).find(platform::asciiupper(part));
}

bool containsnocase(const std::string& text, const std::string& part) {
  return findnocase(text, part) != std::string::npos;
}

// The server answers the statement with rows, read as the session of its connection reads it.
bool givesrows(const std::string& text, const platform::SqlConnection* connection) {
  return sql::returnsrows(text, connection ? sql::scriptreading(*connection) : sql::sqlreading{});
}

}  // namespace

bool islostconnection(const std::exception& e, const platform::SqlConnection* connection) {
  if (const auto* se = dynamic_cast<const SqlError*>(&e)) {
    if (se->Outcome() == platform::SqlOutcome::Lost) return true;
    // Not run: for want of a session, unless the connection has one.
    if (se->Outcome() == platform::SqlOutcome::NotRun) return !connection || !connection->Connected();
    // A refusal of the server's own (a refused login, a wrong statement): the session answered.
    if (se->Code() != 0) return false;
  }
  return connection && !connection->Connected();
}

std::string quotedtablename(const std::string& name) {
  std::string plain;
  for (char c : name)
    if (c != '`') plain += c;
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = plain.find('.', start);
    out +=
        sql::ident(plain.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return out;
    out += ".";
    start = dot + 1;
  }
}

// ---- QZRQuery -----------------------------------------------------------------------------------

QZRQuery::QZRQuery(platform::SqlConnection* connection) : connection_(connection) {}

void QZRQuery::SetConnection(platform::SqlConnection* connection) {
  connection_ = connection;
  active_ = prepared_ = false;
}

void QZRQuery::SetSQL(const std::string& text) {
  sql_ = text;
  active_ = prepared_ = false;
}

void QZRQuery::SetParam(const std::string& name, const std::string& value) {
  params_[platform::asciiupper(name)] = value;
}

std::string QZRQuery::PreparedText() const {
  if (params_.empty()) return sql_;
  // The engine places the parameters; its data set is used for that alone.
  SqlDataSet placer(connection_);
  placer.SetCommandText(sql_);
  for (const auto& [name, value] : params_) placer.SetParam(name, value);
  return placer.PreparedText();
}

void QZRQuery::Open() {
  if (active_) return;
  if (!connection_) throw SqlError("Connection Closed - the query has no connection");
  const std::string text = PreparedText();
  if (platform::trimmed(text).empty()) throw SqlError("No SQL statement");
  try {
    connection_->Library().Prepare(text);
  } catch (const SqlError& e) {
    // A statement the server cannot prepare is checked when the rows are read.
    if (!platform::sqlnotpreparable(e.Code())) throw;
  }
  active_ = true;
}

void QZRQuery::SetActive(bool on) {
  if (on)
    Open();
  else
    Close();
}

void QZRQuery::Prepare() {
  Close();
  if (!connection_) throw SqlError("Connection Closed - the query has no connection");
  connection_->Library().Prepare(PreparedText());
  prepared_ = true;
}

std::uint64_t QZRQuery::ExecSQL() {
  if (!connection_) throw SqlError("Connection Closed - the query has no connection");
  const std::string text = PreparedText();
  if (platform::trimmed(text).empty()) throw SqlError("No SQL statement");
  return connection_->Library().Execute(text);
}

std::string QZRQuery::TableName() const {
  const std::size_t from = findnocase(sql_, " FROM ");
  if (from == std::string::npos) return {};
  StringList parts;
  splitline(firstword(sql_.substr(from + 6)), parts, ',');
  std::string name;
  for (char c : platform::trimmed(listitem(parts, 0)))
    if (c != '`') name += c;
  return name;
}

std::vector<platform::SqlIndexDef> QZRQuery::IndexDefs() const {
  const std::string table = TableName();
  if (table.empty() || !connection_ || !connection_->Connected()) return {};
  return connection_->Indexes(table, true);
}

// ---- QZRDatasetdefn -----------------------------------------------------------------------------

QZRDatasetdefn::QZRDatasetdefn() { init(); }

void QZRDatasetdefn::init() {
  ASQL = nullptr;
  AZeos = nullptr;
  exename = ::exename();
}

std::string QZRDatasetdefn::rewritten(const std::string& text) const {
  if (!indescending || primaryindex.empty() || !containsnocase(text, "select ") ||
      containsnocase(text, "ORDER BY "))
    return text;
  std::string prefix;
  const std::size_t from = findnocase(text, " FROM ");
  if (from != std::string::npos) {
    StringList parts;
    splitline(firstword(text.substr(from + 6)), parts, ',');
    const std::string table = platform::trimmed(listitem(parts, 0));
    if (!table.empty()) prefix = quotedtablename(table) + ".";
  }
  StringList fields;
  splitnonempty(primaryindex, ';', fields);
  std::string order = " ORDER BY ";
  for (int i = 0; i < fields.Count(); ++i)
    order += (i ? ", " : "") + prefix + sql::ident(fields[i]);
  const std::size_t limit = findnocase(text, " LIMIT ");
  if (limit == std::string::npos) return text + order;
  return text.substr(0, limit) + order + text.substr(limit);
}

void QZRDatasetdefn::setsql(const std::string& asqlstr) {
  Lastsql = asqlstr;
  if (AZeos) AZeos->SetSQL(asqlstr);
  if (ASQL) ASQL->SetSQL(rewritten(asqlstr));
  if (returnsrows(asqlstr)) rowsql_ = asqlstr;
}

bool QZRDatasetdefn::returnsrows(const std::string& text) const {
  const QZRQuery* q = inuse();
  return givesrows(text, q ? q->Connection() : nullptr);
}

void QZRDatasetdefn::putbackrows() {
  if (rowsql_.empty()) {
    // No selection yet: the list has no statement to open with.
    Lastsql.clear();
    if (AZeos) AZeos->SetSQL("");
    if (ASQL) ASQL->SetSQL("");
    return;
  }
  const std::string rows = rowsql_;
  setsql(rows);
}

std::string QZRDatasetdefn::currentsql() const {
  if (ASQL) return ASQL->SQL();
  if (!AZeos) return {};
  StringList lines;
  lines.SetText(AZeos->SQL());
  return lines.Count() == 1 ? lines[0] : AZeos->SQL();
}

void QZRDatasetdefn::Opendb() {
  if (AZeos) AZeos->Open();
  if (ASQL) ASQL->Open();
  openedtime = platform::now();
}

void QZRDatasetdefn::Closedb() {
  try {
    if (AZeos) AZeos->Close();
  } catch (const std::exception& e) {
    errmess = std::string("Closedb - Zeos ") + e.what();
  }
  try {
    if (ASQL) ASQL->Close();
  } catch (const std::exception& e) {
    errmess = std::string("Closedb - SQL ") + e.what();
  }
}

void QZRDatasetdefn::closedown() {
  try {
    Closedb();
  } catch (const std::exception& e) {
    errmess = e.what();
  }
}

void QZRDatasetdefn::SetActive(bool b) {
  if (AZeos) AZeos->SetActive(b);
  if (ASQL) ASQL->SetActive(b);
}

void QZRDatasetdefn::log(const std::string& amess) {
  loglist.Add(exename + " " +
              platform::datetimetostr(platform::now(), platform::appformatsettings()) + " " +
              localipaddress() + " " + amess);
}

void QZRDatasetdefn::steplog(const std::string& stage, const std::string& text) {
  log("Opencds " + stage + " " + text);
}

void QZRDatasetdefn::stepfailed(const std::string& stage, const std::string& message, bool lost) {
  steplog(stage, message);
  opencdserror = message;
  opencdslost = lost;
  if (lost) goneaway = true;
}

void QZRDatasetdefn::stepfailed(const std::string& stage, const std::exception& e) {
  const QZRQuery* q = inuse();
  stepfailed(stage, e.what(), islostconnection(e, q ? q->Connection() : nullptr));
}

// The client data set reads the rows of the query in use.
void QZRDatasetdefn::openclient(SqlDataSet& cds) {
  QZRQuery* q = inuse();
  if (!q) throw SqlError("No query attached");
  cds.SetConnection(q->Connection());
  cds.ClearParams();
  for (const auto& [name, value] : q->Params()) cds.SetParam(name, value);
  cds.SetCommandText(q->SQL());
  cds.Open();
  q->FieldNames.clear();
  for (const platform::SqlField& f : cds.Fields()) q->FieldNames.push_back(f.Name);
}

bool QZRDatasetdefn::resetquery(std::string& error, bool& lost) {
  lost = false;
  QZRQuery* q = inuse();
  if (!q) {
    error = "No query attached";
    return false;
  }
  try {
    q->Close();
    // The connection makes a session it lost again (giving back what the program set on it);
    // one that is there is never closed under its caller.
    platform::SqlConnection* c = q->Connection();
    if (c && !c->Connected()) {
      jarsleep(250);
      c->RestoreSession();
    }
    try {
      q->Open();
    } catch (const std::exception& e) {
      // The server had ended the session since its last answer: made again, once.
      if (!c || !islostconnection(e, c)) throw;
      jarsleep(250);
      c->RestoreSession();
      q->Open();
    }
  } catch (const std::exception& e) {
    error = e.what();
    lost = islostconnection(e, q->Connection());
  }
  return q->Active();
}

bool QZRDatasetdefn::opencds(SqlDataSet& cds) {
  opencdserror.clear();
  opencdslost = false;
  // A statement without rows is run once and never becomes what the list opens with: the list
  // opens with its selection again.
  bool ran = true;
  if (QZRQuery* q = inuse(); q && !platform::trimmed(q->SQL()).empty() && !returnsrows(q->SQL())) {
    const std::string statement = Lastsql;
    try {
      (void)q->ExecSQL();
      steplog("X", "ran " + statement);
    } catch (const std::exception& e) {
      ran = false;
      stepfailed("X", e);
    }
    const std::string error = opencdserror;
    const bool lost = opencdslost;
    putbackrows();
    if (rowsql_.empty()) return false;
    const bool opened = cds.Active() || opencds(cds);
    if (!ran) {
      opencdserror = error;
      opencdslost = lost;
    }
    return ran && opened;
  }
  try {
    cds.SetIndexName("");
  } catch (const std::exception& e) {
    // An open list posts the row being edited first: one that cannot be posted is not read over.
    stepfailed("I", e);
    return false;
  }
  bool opened = false;
  try {
    Opendb();
    opened = true;
  } catch (const std::exception& e) {
    // The failure's outcome decides (never words of its message): a session that could not be
    // reached or is not open is tried again after a wait; a session lost under the statement is
    // opened again; either way the connection is reset as the last step.
    const QZRQuery* q = inuse();
    const platform::SqlConnection* c = q ? q->Connection() : nullptr;
    const bool lost = islostconnection(e, c);
    const bool gone = lost && platform::sqloutcomeof(e) == platform::SqlOutcome::Lost;
    stepfailed("A", e.what(), lost);
    if (lost) {
      jarsleep(jarrandom(2000));
      try {
        Opendb();
        opened = true;
        steplog("B", "Reconnected-1");
      } catch (const std::exception& e2) {
        stepfailed("C", e2);
      }
    }
    if (!opened && gone) {
      Closedb();
      try {
        Opendb();
        opened = true;
        steplog("D", "Reconnected-2");
      } catch (const std::exception& e3) {
        stepfailed("E", e3);
      }
    }
    if (!opened && lost) {
      std::string error;
      bool resetlost = false;
      if (!resetquery(error, resetlost)) {
        stepfailed("K", error, resetlost);
      } else {
        try {
          Opendb();
          opened = true;
          steplog("F", "Reconnected-3");
        } catch (const std::exception& e4) {
          stepfailed("G", e4);
        }
      }
    }
  }
  if (!opened) return false;

  try {
    openclient(cds);
  } catch (const std::exception& e) {
    stepfailed("H", e);
    // A statement without rows ran when the data set was opened (and failed for want of
    // rows), or its session was lost while it ran: it may be stored, so no step sends it
    // again.
    if (const QZRQuery* q = inuse(); !q || !givesrows(q->SQL(), q->Connection())) return false;
    jarsleep(jarrandom(2000));
    errmess.clear();
    Closedb();
    if (!errmess.empty()) stepfailed("K", errmess, false);
    const std::string route = IsZeos() ? "1" : "2";
    std::string error;
    bool resetlost = false;
    if (!resetquery(error, resetlost)) {
      stepfailed("K" + route, error, resetlost);
    } else {
      try {
        Opendb();
        steplog("F" + route, "Reconnected-3");
      } catch (const std::exception& e2) {
        stepfailed("G" + route, e2);
      }
    }
    try {
      openclient(cds);
    } catch (const std::exception& e3) {
      stepfailed("M", e3);
    }
  }
  return cds.Active();
}

void QZRDatasetdefn::closecds(SqlDataSet& cds) {
  if (loglist.Count() > 0 && !logname.empty() && !appendlogfile(logname, loglist) &&
      globaljarsession)
    globaljarsession->log("Cannot write the log " + logname);
  loglist.Clear();
  // Raises when what the data set holds cannot be written: it stays open, as it was.
  cds.Close();
  errmess.clear();
  Closedb();
  if (!errmess.empty()) log("closecds:" + errmess);
}

std::string QZRDatasetdefn::RunSQLstr(SqlDataSet& cds, const std::string& asqlstr) {
  if (asqlstr.empty()) return {};
  if (!returnsrows(asqlstr)) {
    const std::string result = ExecSQLstr(cds, asqlstr);
    return result.rfind("Error", 0) == 0 ? result : std::string();
  }
  try {
    closecds(cds);
    log(asqlstr);
    setsql(asqlstr);
    if (opencds(cds)) return {};
    return opencdserror;
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::string readlistagain(QZRDatasetdefn* pds, SqlDataSet& cds, const std::string& own) {
  if (cds.Active()) return {};
  if (!pds) return "the list is not read";
  const std::string rows = pds->rowsql().empty() ? own : pds->rowsql();
  try {
    pds->closecds(cds);
    pds->setsql(rows);
    if (pds->opencds(cds)) return {};
    return "the list could not be read (" + rows + "): " +
           (pds->opencdserror.empty() ? std::string("no reason given") : pds->opencdserror);
  } catch (const std::exception& e) {
    return "the list could not be read (" + rows + "): " + e.what();
  }
}

std::string rowgone(const QZRDatasetdefn* pds) {
  const std::string why = pds && !pds->opencdserror.empty() ? " (" + pds->opencdserror + ")" : "";
  return "its row went with the list, which a read that failed left closed" + why +
         ": the row is found again first";
}

std::string QZRDatasetdefn::ExecSQLstr(SqlDataSet& cds, const std::string& asqlstr) {
  const bool zeos = IsZeos();
  QZRQuery* q = inuse();
  // The list's selection stays what it was, whatever the statement.
  const std::string keptrows = rowsql_;
  std::string result;
  try {
    // What the list holds is written first; when it cannot be, the list stays as it was and
    // the statement is not run.
    cds.Close();
    Closedb();
    setsql(asqlstr);
    if (!q) throw SqlError("No query attached");
  } catch (const std::exception& e) {
    if (zeos) throw;
    return std::string("Error  in ExecSql") + e.what() + "  running " + currentsql();
  }
  try {
    const std::uint64_t rows = q->ExecSQL();
    result = zeos ? "Success " + asqlstr
                  : int64totext(static_cast<std::int64_t>(rows)) + " rows affected " + currentsql();
  } catch (const std::exception& e) {
    result = std::string("Error in ExecSql") + e.what() + " trying to run " + currentsql();
  }
  // The statement ran once; the list's selection is its statement again and is opened.
  rowsql_ = keptrows;
  putbackrows();
  if (rowsql_.empty()) return result;
  try {
    Opendb();
    openclient(cds);
  } catch (const std::exception& e) {
    if (zeos) throw;
    return std::string("Error  in ExecSql") + e.what() + "  running " + currentsql();
  }
  return result;
}

bool QZRDatasetdefn::Empty_table(const std::string& tablename, SqlDataSet& cds) {
  if (IsZeos()) {
    try {
      cds.EmptyDataSet();
      return cds.ApplyUpdates(-1) == 0;
    } catch (const std::exception& e) {
      errmess = e.what();
      return false;
    }
  }
  errmess.clear();
  try {
    const std::string result = ExecSQLstr(cds, "TRUNCATE TABLE " + quotedtablename(tablename));
    if (result.rfind("Error", 0) == 0) {
      errmess = result;
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    errmess = e.what();
    return false;
  }
}

bool QZRDatasetdefn::Checkindex() {
  if (!ASQL) return false;
  primaryindex.clear();
  bool descending = false;
  for (const platform::SqlIndexDef& d : ASQL->IndexDefs()) {
    if (d.Primary) primaryindex = d.Fields;
    if (d.Descending) descending = true;
  }
  if (descending) indescending = true;
  return descending;
}

void QZRDatasetdefn::SetParam(const std::string& aParamName, const std::string& aParamVal) {
  if (AZeos) AZeos->SetParam(aParamName, aParamVal);
  if (ASQL) ASQL->SetParam(aParamName, aParamVal);
}

void QZRDatasetdefn::AddParam(const std::string& aParamsName, const std::string& aValue) {
  if (QZRQuery* q = AZeos ? AZeos : ASQL) q->SetParam(aParamsName, aValue);
}

bool QZRDatasetdefn::Prepare() {
  for (QZRQuery* q : {AZeos, ASQL}) {
    if (!q) continue;
    q->Prepare();
    q->Open();
  }
  if (ASQL) return ASQL->Prepared();
  return AZeos && AZeos->Prepared();
}

void QZRDatasetdefn::Getfieldnames(StringList& fldlist) const {
  fldlist.Clear();
  if (const QZRQuery* q = inuse())
    for (const std::string& name : q->FieldNames) fldlist.Add(name);
}

std::string QZRDatasetdefn::fieldnamesasstr(const SqlDataSet& cds) const {
  std::string line;
  for (const platform::SqlField& f : cds.Fields()) addfield(line, sql::ident(f.Name), ',');
  return line;
}

std::string QZRDatasetdefn::dataasstr(const SqlDataSet& cds) const {
  const platform::SqlConnection* c = cds.Connection();
  if (!c && inuse()) c = inuse()->Connection();
  if (!c || !cds.Active()) return {};
  std::string line;
  for (int i = 0; i < cds.FieldCount(); ++i) line += (i ? "," : "") + sql::str(*c, cds.AsText(i));
  return line;
}

bool QZRDatasetdefn::resetconnection() {
  std::string error;
  bool lost = false;
  if (!resetquery(error, lost)) {
    log("reset connection K " + error);
    return false;
  }
  try {
    Opendb();
    log("reset connection F Reconnected-3");
    return true;
  } catch (const std::exception& e) {
    log(std::string("reset connection G ") + e.what());
    return false;
  }
}
