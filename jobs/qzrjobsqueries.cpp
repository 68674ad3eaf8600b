// The loads of the jobs table object: a job-number range, an account, one order key, one job
// number, or a list of job numbers or order keys (an IN list when short, a temporary key table
// joined in SQL when long). Every value reaches SQL through the SQL helpers.
#include <exception>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "db/mysqltemptable.h"
#include "jobs/qzrjobs.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zydataapp.h"

using platform::sql::num;

namespace {
// The condition is never true, so the set opens with the columns of jobs and no rows.
const char* const Emptyset = "select * from jobs where 1>1";
}  // namespace

// Splits at commas and accepts the text only when every item is a number. Blank text is a valid
// empty list. On false, out may already hold the numbers before the bad item, so a caller must not
// use it.
bool parsejobnumlist(const std::string& text, std::vector<jobnumber>& out) {
  out.clear();
  if (platform::trimmed(text).empty()) return true;
  std::string item;
  auto take = [&](std::string piece) {
    piece = platform::trimmed(piece);
    // An item may stand in double quotes, which is how readjobsfromalist writes its numbers.
    // Blanks inside the quotes are not trimmed and fail the digit test.
    if (piece.size() >= 2 && piece.front() == '"' && piece.back() == '"') piece = piece.substr(1, piece.size() - 2);
    if (piece.empty()) return true;  // a trailing comma
    std::size_t i = piece[0] == '-' ? 1 : 0;
    // Refuses a lone minus sign and more than 19 digits, the length of the largest signed 64-bit
    // number. A number of 19 digits can still be too large, which parsejobnumber decides.
    if (i == piece.size() || piece.size() > 19 + i) return false;
    for (; i < piece.size(); ++i)
      if (piece[i] < '0' || piece[i] > '9') return false;
    jobnumber n = 0;
    if (!parsejobnumber(piece, n)) return false;  // beyond 64 bits
    out.push_back(n);
    return true;
  };
  for (char c : text) {
    if (c == ',') {
      if (!take(item)) return false;
      item.clear();
    } else {
      item += c;
    }
  }
  // The last item has no comma behind it, so the loop has not taken it yet.
  return take(item);
}

// Reads back what quotedlistitem writes, joined by commas. Unlike in the number list, an empty
// place between two commas is refused, since each value must open with a quote; an empty pair of
// quotes is a valid empty key. On false, out may hold the values read so far.
bool parsequotedlist(const std::string& text, std::vector<std::string>& out) {
  out.clear();
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipblanks = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skipblanks();
  if (i == n) return true;
  while (i < n) {
    skipblanks();
    if (i == n) break;  // a trailing comma
    if (text[i] != '"') return false;
    ++i;
    std::string value;
    bool closed = false;
    while (i < n) {
      const char c = text[i++];
      if (c == '\\') {
        // A backslash at the very end has nothing to escape, and the value cannot be closed any
        // more.
        if (i == n) return false;
        const char e = text[i++];
        switch (e) {
          case 'n': value += '\n'; break;
          case 'r': value += '\r'; break;
          case '0': value += '\0'; break;
          case 'Z': value += '\x1a'; break;
          // Covers the escaped backslash and the escaped quote: the character stands for itself.
          default: value += e;
        }
      } else if (c == '"') {
        // Two quotes in a row are one quote of the value, so "a""b" reads as a"b; a single one
        // ends the value.
        if (i < n && text[i] == '"') {  // a doubled quote
          value += '"';
          ++i;
          continue;
        }
        closed = true;
        break;
      } else {
        value += c;
      }
    }
    if (!closed) return false;
    out.push_back(value);
    skipblanks();
    if (i < n) {
      // Behind a closed value only blanks, a comma or the end may follow.
      if (text[i] != ',') return false;
      ++i;
    }
  }
  return true;
}

// Escapes quotes and backslashes so that a key holding them, or a comma, comes back from
// parsequotedlist as one unchanged value.
std::string quotedlistitem(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      case '\x1a': out += "\\Z"; break;
      case '\\':
      case '"':
        out += '\\';
        out += c;
        break;
      default: out += c;
    }
  }
  return out + "\"";
}

// Takes the connection of AZeos when it is set, else that of ASQL. The answer may be null, and the
// loads that quote text with it must test it first.
platform::SqlConnection* TDBJobs::connection() const {
  if (!SQLds) return nullptr;
  QZRQuery* q = SQLds->AZeos ? SQLds->AZeos : SQLds->ASQL;
  return q ? q->Connection() : nullptr;
}

// A key table database set on this object goes before the application's own; null when there is
// neither.
tMysqlJardatabase* TDBJobs::tempdb() const {
  if (keytabledb) return keytabledb;
  return globalzydataapp ? globalzydataapp->dbobj.get() : nullptr;
}

// The common path of the loads: closes the old rows, sets the statement and opens it. The caller
// must have tested cds and SQLds, and catches what is thrown. The statement goes to reporterror
// even when it opens, so a reported text alone does not mean failure.
bool TDBJobs::openwith(const std::string& sql) {
  SQLds->closecds(*cds);
  SQLds->setsql(sql);
  reporterror(SQLds->currentsql());
  return SQLds->opencds(*cds);
}

void TDBJobs::emptyset() {
  try {
    (void)openwith(Emptyset);
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " empty set");
  }
}

// Both ends of the range are included, and a limit of 0 or less means no limit. The answer is the
// record count after the attempt, not a sign of success; a failure shows only through reporterror.
int TDBJobs::readjobs(jobnumber startno, jobnumber endno, int limit) {
  if (!cds || !SQLds) return 0;
  try {
    std::string sql = "SELECT * FROM `jobs` WHERE (`AutoJobnum` >= " + num(startno) + ") AND (`AutoJobNum` <= " +
                      num(endno) + ")" + " ORDER BY `autojobnum` ASC";
    if (limit > 0) sql += " LIMIT " + num(limit);
    if (!openwith(sql)) reporterror("Open Error read_jobs");
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " read_jobs");
  }
  return numberofrecords();
}

bool TDBJobs::readjobsforcustomer(const std::string& cusno, jobnumber startno, jobnumber endno,
                                  bool ByReference) {
  if (ReadAllmode) return true;
  if (!cds || !SQLds) return false;
  try {
    platform::SqlConnection* conn = connection();
    if (!conn) throw std::runtime_error("no connection");
    // The range counts only when both ends are set: 500 to 0 is taken as no range at all.
    const bool range = startno != 0 && endno != 0;
    const std::string rangetext =
        "(`AutoJobnum` >= " + num(startno) + ") AND (`AutoJobNum` <= " + num(endno) + ")";
    std::string sql;
    if (!cusno.empty()) {
      // Order ids begin with the account, so a prefix match selects the account's jobs.
      sql = "SELECT * FROM `jobs` WHERE (`orderid` LIKE " + platform::sql::likeprefix(*conn, cusno) + ")";
      if (range) sql += " AND " + rangetext;
    } else if (range) {
      sql = "SELECT * FROM `jobs` WHERE" + rangetext;
    } else {
      sql = "SELECT * FROM `jobs` WHERE (`orderid` LIKE " + platform::sql::likeprefix(*conn, "") + ")";
    }
    sql += ByReference ? " ORDER BY `orderid` ASC" : " ORDER BY `autojobnum` ASC";
    const bool opened = openwith(sql);
    if (!opened) reporterror("Open Error read_jobs_for_customer " + cusno);
    return opened;
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " read_jobs_for_customer " + cusno);
    return false;
  }
}

// A find as much as a read: where it reads no job, the last find found none.
bool TDBJobs::readjobdataviaSQL(const std::string& Reqkey) {
  base_.looking();
  if (ReadAllmode) return readloadedjobdata(Reqkey);
  if (!cds || !SQLds) return false;
  const std::string key = platform::trimmed(Reqkey);
  try {
    platform::SqlConnection* conn = connection();
    if (!conn) throw std::runtime_error("no connection");
    if (!openwith("SELECT * FROM `jobs` WHERE `OrderId` = " + platform::sql::str(*conn, key))) return false;
    // The query only loads the row; this call then finds it by the trimmed key and gives the
    // answer.
    return readloadedjobdata(key);
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " read_job_data_from_SQL " + key);
    return false;
  }
}

bool TDBJobs::readjobnumviaSQL(jobnumber Reqkey) {
  base_.looking();
  if (!cds || !SQLds) return false;
  try {
    if (!openwith("SELECT * FROM `jobs` WHERE `AutoJobnum` = '" + num(Reqkey) + "'")) return false;
    // Tested before First and readrecord, so the current record is not replaced when no row came
    // back.
    if (cds->IsEmpty() || cds->FieldCount() < 2) return false;
    cds->First();
    readrecord();
    // Compares the first column of the row, so it relies on the job number being the first column
    // of jobs.
    return texttojobnumber(cds->AsText(0)) == Reqkey;
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " read_job_num_from_SQL " + num(Reqkey));
    return false;
  }
}

void TDBJobs::readjobnumsfromastr(std::string& orderstr, const std::string& /*userid*/) {
  if (!cds || !SQLds) return;
  try {
    std::vector<jobnumber> numbers;
    if (!parsejobnumlist(orderstr, numbers)) {
      reporterror("Not a list of job numbers: read_jobnums_from order string");
      // The numbers read before the bad item are dropped too: a malformed list loads no rows, not
      // some of them.
      numbers.clear();
    }
    std::string list;
    // The list is built again from the parsed numbers, so the caller's text itself does not enter
    // the statement.
    for (jobnumber n : numbers) list += (list.empty() ? "" : ",") + ("'" + num(n) + "'");
    const std::string sql = list.empty() ? Emptyset : "select * from jobs where `autojobnum` in (" + list + ")";
    if (!openwith(sql)) reporterror("Open Error read_jobnums_from order string");
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " read_jobnums_from order string");
  }
}

void TDBJobs::readjoborderidsfromastr(std::string& orderstr, const std::string& /*userid*/) {
  if (!cds || !SQLds) return;
  try {
    std::vector<std::string> keys;
    if (!parsequotedlist(orderstr, keys)) {
      reporterror("Not a list of order keys: read_jobs_from order string");
      keys.clear();
    }
    platform::SqlConnection* conn = connection();
    if (!conn) throw std::runtime_error("no connection");
    std::string list;
    // Each key is quoted again for SQL here: the escapes of the incoming list belong to
    // parsequotedlist, not to the server.
    for (const std::string& k : keys) list += (list.empty() ? "" : ",") + platform::sql::str(*conn, k);
    const std::string sql = list.empty() ? Emptyset : "select * from jobs where `orderid` in (" + list + ")";
    if (!openwith(sql)) reporterror("Open Error read_jobs_from order string");
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " read_jobs_from order string");
  }
}

void TDBJobs::readjobsfromalist(StringList& orderlist, const std::string& userid) {
  if (!cds || !SQLds) return;
  // Below the limit the numbers go into an IN list; from the limit on they are loaded into a key
  // table and joined.
  if (orderlist.Count() < Keytablelimit) {
    std::string list;
    std::vector<jobnumber> numbers;
    for (const std::string& item : orderlist) {
      std::vector<jobnumber> one;
      // An item that is blank, malformed or holds several numbers is left out, and the others are
      // still read.
      if (parsejobnumlist(item, one) && one.size() == 1)
        list += (list.empty() ? "" : ",") + ("\"" + num(one[0]) + "\"");
    }
    if (list.empty()) {
      // Opens an empty set so that the rows of the previous load do not stay behind as the answer.
      emptyset();
      return;
    }
    reporterror("read job nums, Small search " + list);
    readjobnumsfromastr(list, userid);
    return;
  }
  try {
    tMysqlJardatabase* db = tempdb();
    if (!db) throw std::runtime_error("no database for the key table");
    // Must stay in scope until the join has been opened, since the statement reads from this
    // table.
    tmysqltemptable keys(*db, userid, true, true);
    StringList values;
    for (const std::string& item : orderlist) {
      std::vector<jobnumber> one;
      if (parsejobnumlist(item, one) && one.size() == 1) values.Add(num(one[0]));
    }
    if (!keys.created() || !keys.loadvalues(values)) throw std::runtime_error("key table not loaded");
    const std::string t = platform::sql::ident(keys.tablename);
    const std::string sql =
        "select jobs.* from jobs, " + t + " Where " + "jobs" + ".autojobnum  = " + t + ".LookID";
    if (!openwith(sql)) reporterror("Open Error read_jobs_from a list");
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " read_jobs_from a list");
  }
}

void TDBJobs::readjoborderidsfromalist(StringList& orderlist, const std::string& userid) {
  if (!cds || !SQLds) return;
  // Names the stage reached, so that the error text tells whether it failed before the key table
  // (A), while making it (B), while loading it (C) or at the join (K).
  std::string step = "A";
  try {
    platform::SqlConnection* conn = connection();
    if (!conn) throw std::runtime_error("no connection");
    if (orderlist.Count() < Keytablelimit) {
      std::string list;
      // Written in the form parsequotedlist reads, because the short list goes through
      // readjoborderidsfromastr. No item is left out here, unlike in the job number list.
      for (const std::string& item : orderlist) list += (list.empty() ? "" : ",") + quotedlistitem(item);
      if (list.empty()) {
        emptyset();
        return;
      }
      reporterror("read job orderid, Small search " + list);
      readjoborderidsfromastr(list, userid);
      return;
    }
    step = "B";
    tMysqlJardatabase* db = tempdb();
    if (!db) throw std::runtime_error("no database for the key table");
    tmysqltemptable keys(*db, userid, true, false);
    step = "C";
    if (!keys.created() || !keys.loadvalues(orderlist)) throw std::runtime_error("key table not loaded");
    const std::string t = platform::sql::ident(keys.tablename);
    const std::string sql = "select jobs.* from jobs, " + t + " where " + "jobs" + ".orderid = " + t + ".LookID";
    step = "K";
    SQLds->closecds(*cds);
    SQLds->setsql(sql);
    reporterror("readjoborderidsfromlist " + SQLds->currentsql());
    (void)SQLds->opencds(*cds);
  } catch (const std::exception& e) {
    reporterror("Error " + step + " " + e.what() + " read_jobs_from orderid list");
  }
}

// Answers the record count, -1 when the set is not bound or does not open, and -2 when an
// exception was caught. 0 is a success without rows, so callers must test for a negative answer.
int TDBJobs::runsql(const std::string& sqlstr) {
  if (!cds || !SQLds) return -1;
  try {
    if (!openwith(sqlstr)) return -1;
    return numberofrecords();
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " Run SQL " + sqlstr);
    return -2;
  }
}

// An emptied set counts 0 records, which is why 0 passes as success here.
bool TDBJobs::clearcds() { return runsql(Emptyset) >= 0; }

// Closes the set and opens it with the statement SQLds last kept, whichever load gave it.
void TDBJobs::rerunsql() {
  if (!cds || !SQLds) return;
  try {
    (void)openwith(SQLds->Lastsql);
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " rerunsql qzrjobs");
  }
}
