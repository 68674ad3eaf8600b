/*
 * Turns a list of values into a short-lived server table and selects rows of another table by
 * joining on it. The constructor settles the name, creates the table and enters it in the
 * database's temptablelist; loadvalues then fills it with one script, and loadbylist runs the join
 * on the caller's own table object. Id and setting pairs take another path: findid and setid open
 * the work table on the key table and read or write rows there. A record walk and a string escape,
 * which need no key table, close the code.
 */
#include "db/mysqltemptable.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "platform/datetime.h"
#include "platform/numparse.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"

namespace sql = platform::sql;

namespace {

constexpr std::size_t maxidentifierlength = 64;
constexpr int valuesperstatement = 100;

// Without a global error object the message is dropped, so callers must go by the return value.
void seterror(int code, const std::string& message) {
  if (globaljarerror) globaljarerror->seterror(code, message);
}

bool startsnocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && platform::asciiupper(text.substr(0, prefix.size())) ==
                                             platform::asciiupper(prefix);
}

// A table name as SQL: each "."-separated part an identifier.
std::string quotedname(const std::string& name) {
  std::string out;
  std::size_t start = 0;
  // The name lab.orders gives two quoted parts joined by a dot; quoted as one, it would name a
  // single table with a dot in it. A name without a dot leaves the loop after one pass.
  for (;;) {
    const std::size_t dot = name.find('.', start);
    const std::size_t length = dot == std::string::npos ? std::string::npos : dot - start;
    out += sql::ident(name.substr(start, length));
    if (dot == std::string::npos) break;
    out += ".";
    start = dot + 1;
  }
  return out;
}

// A collation name from the lab configuration: letters, digits and "_" only.
bool iscollationname(const std::string& name) {
  // The collation goes into the CREATE statement unquoted, which is why the characters are
  // restricted. For an empty or refused name the constructor leaves the COLLATE clause out.
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_';
    if (!ok) return false;
  }
  return true;
}

// What the key column counts as one value: integers by their number, texts without regard to
// letter case or trailing blanks.
std::string keyform(const std::string& value, bool lookint) {
  // The parse result is not looked at here, because loadvalues has already put the value through
  // fitskey. "007" and " 7" both become "7".
  if (lookint) {
    std::int64_t number = 0;
    platform::tryparseint64(platform::trimmed(value), number);
    return sql::num(number);
  }
  // Blanks at the front stay, so " abc" and "abc" remain two keys while "abc  " and "ABC" become
  // one.
  std::string t = value;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return uppertext(t);
}

// The limits follow the LookId column: 100 characters, not bytes, for text and the signed 32-bit
// range for integers. A number containing $, x or X is refused even if the parser would take it,
// since the value is sent as its own text and MySQL does not read hexadecimal inside a string
// literal.
bool fitskey(const std::string& value, bool lookint) {
  if (!lookint) return platform::utf8length(value) <= 100;
  const std::string t = platform::trimmed(value);
  std::int32_t number = 0;
  return t.find_first_of("$xX") == std::string::npos && platform::tryparseint32(t, number);
}

// Asked before a held database pointer or reference is used, since the database object may have
// left the session in the meantime.
bool registered(const tMysqlJardatabase* db) {
  return db && globaljarsession && globaljarsession->isregistered(db);
}

// How a row meets a key: equal compares the whole column, filtered adds a condition of the caller
// to that, and part takes rows whose column begins with the key.
enum class listjoin { equal, filtered, part };

}  // namespace

// ---- Names ------------------------------------------------------------------------------------

std::string temptablename(const std::string& userid, TDateTime when) {
  int hour, minute, second, msec;
  platform::decodetime(when, hour, minute, second, msec);
  const std::string stamp = datetoyymmdd(when) + twodigits(hour) + twodigits(minute) +
                            twodigits(second) + fourdigits(msec);
  std::string name = safename("__TMP" + stamp + userid, false);
  // The cut comes last and takes from the end, so a long user id is shortened while the date and
  // time at the front, which cleartemptables reads, stay whole.
  if (name.size() > maxidentifierlength) name.resize(maxidentifierlength);
  return name;
}

// ---- The key table ----------------------------------------------------------------------------

tmysqltemptable::tmysqltemptable(tMysqlJardatabase& db, const std::string& userid, bool lookup,
                                 bool lookint, const std::string& usetablename)
    : db_(db), lookint_(lookint) {
  tablename = usetablename.empty() ? temptablename(userid, platform::now())
                                   : safename(usetablename, false).substr(0, maxidentifierlength);
  // Two key tables of one user within the same millisecond get a number after the name.
  const std::string base = tablename;
  // Incremented before use, so the first suffix is "_2".
  int n = 1;
  const auto nextname = [&] {
    do {
      const std::string suffix = "_" + inttotext(++n);
      // The base is shortened to make room for the number: a base of 64 characters keeps 62 before
      // "_2" and 61 before "_10". Cutting after appending would lose the number and repeat the
      // same name.
      tablename = base.substr(0, maxidentifierlength - suffix.size()) + suffix;
    } while (db.temptablelist.IndexOf(tablename) >= 0 || db.tableexistsindatabase(tablename));
  };
  if (usetablename.empty() &&
      (db.temptablelist.IndexOf(tablename) >= 0 || db.tableexistsindatabase(tablename)))
    nextname();
  const std::string collation =
      iscollationname(db.collationtouse) ? "COLLATE " + db.collationtouse : std::string();
  // lookint is tested first and wins when both flags are set. The pair layout has no LookId
  // column, so the join statements need a table made with lookup or lookint.
  std::string layout;
  if (lookint)
    layout = "(`LookId` INT(10) UNIQUE NOT NULL, INDEX(`LookId`))";
  else if (lookup)
    layout = "(`LookId` VARCHAR(100) UNIQUE NOT NULL " + collation + ", INDEX(`LookId`))";
  else
    layout = "(`Id` VARCHAR(50) UNIQUE NOT NULL " + collation + "," +
             "`Setting` VARCHAR(255) NULL," + "INDEX(`Id`))";

  // Only a table made here is ours to drop later (a name already taken stays untouched).
  // Another process of the same user may take the same name between the check above and the
  // CREATE: the key table then moves on to the next free number.
  bool ran = false;
  int attempt = 0;
  for (;; ++attempt) {
    // The work table's components take the table's name: a new name gets a new work table.
    worktable = std::make_unique<tmysqljartable>();
    worktable->tablename = tablename;
    worktable->databasename = db.databasename;
    worktable->limitcount = -1;  // opened on the key table, it holds every key
    ran = worktable->CreateTable(db, "USE " + sql::ident(db.databasename) + ";\n" +
                                         "CREATE TABLE " + sql::ident(tablename) + " " + layout);
    // Another round makes sense only when a generated name has been taken meanwhile. A failure
    // with the name still free has some other cause, and a name given by the caller is not
    // replaced; the attempt limit ends the loop after 101 tries.
    if (ran || !usetablename.empty() || attempt >= 100 || !db.tableexistsindatabase(tablename))
      break;
    nextname();
  }
  // The error of a CREATE that lost its name to another process is no error of this one.
  if (ran && attempt > 0 && globaljarerror) globaljarerror->clearerror();
  worktable->inuse = true;
  // Existence alone would not do: a CREATE that failed because the name was taken also leaves a
  // table of that name, but not one made here.
  created_ = ran && db.tableexistsindatabase(tablename);
  if (created_ && db.temptablelist.IndexOf(tablename) < 0) db.temptablelist.Add(tablename);
}

tmysqltemptable::~tmysqltemptable() {
  // Members are destroyed after the destructor body, so without this reset the work table would
  // still be alive during the database's cleanup.
  worktable.reset();
  if (registered(&db_)) db_.cleartemporarytables("");
}

// Checks and de-duplicates the whole list first, then builds the script in memory and runs it in
// one go, so a refused value leaves the key table untouched.
bool tmysqltemptable::loadvalues(const StringList& valuelist) {
  platform::SqlConnection* c = registered(&db_) ? db_.connectioninuse() : nullptr;
  if (!c) {
    seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  // The server would cut a value the key column cannot hold and match the cut value: such a
  // list is refused as a whole.
  std::vector<std::string> values;
  // Holds the compared forms, while values keeps the first spelling met: "abc" followed by "ABC "
  // inserts just "abc". The second would break the UNIQUE rule and fail the INSERT it shares with
  // other keys.
  std::unordered_set<std::string> seen;
  for (const std::string& v : valuelist) {
    if (!fitskey(v, lookint_)) {
      seterror(jarerrSql, "SQL Error a value does not fit the key column of " + tablename);
      return false;
    }
    if (seen.insert(keyform(v, lookint_)).second) values.push_back(v);
  }

  StringList lines;
  lines.Add("LOCK TABLES " + sql::ident(tablename) + " WRITE;");
  const std::string head = "INSERT INTO " + sql::ident(tablename) + "  VALUES";
  try {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i % valuesperstatement == 0) lines.Add(head);
      // With 250 values, INSERT heads are added at 0, 100 and 200, and the rows at 99, 199 and 249
      // end with a semicolon; the others end with a comma.
      const bool last = i + 1 == values.size() || i % valuesperstatement == valuesperstatement - 1;
      lines.Add("(" + sql::str(*c, values[i]) + ")" + (last ? ";" : ","));
    }
  } catch (const std::exception& e) {
    // Nothing has been sent at this point, so giving up leaves no lock behind.
    seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return false;
  }
  lines.Add("UNLOCK TABLES;");

  return worktable->runscratchscript(lines, "__TMP" + timehhnnss());
}

// Yields just the text, empty for a column number out of range; the key table must still exist
// when the statement runs. LookID matches the LookId column because MySQL ignores case in column
// names.
std::string tmysqltemptable::makesql(tmysqljartable& sourcetable, int fieldno) const {
  if (fieldno < 0 || fieldno >= sourcetable.fieldnames.Count()) return {};
  const std::string s = quotedname(sourcetable.tablename);
  const std::string k = sql::ident(tablename);
  return "select " + s + ".* from  " + s + " JOIN " + k + " ON " + s + "." +
         sql::ident(sourcetable.fieldnames[fieldno]) + " = " + k + ".LookID";
}

// Selecting * brings the LookId column along with the source columns. A row fitting several
// patterns appears once per pattern: "ABC" comes twice for the keys "A%" and "AB%".
std::string tmysqltemptable::makelikesql(tmysqljartable& sourcetable, int fieldno) const {
  if (fieldno < 0 || fieldno >= sourcetable.fieldnames.Count()) return {};
  const std::string s = quotedname(sourcetable.tablename);
  const std::string k = sql::ident(tablename);
  return "select * from  " + s + " JOIN " + k + " ON " + s + "." +
         sql::ident(sourcetable.fieldnames[fieldno]) + " LIKE " + k + ".LookID";
}

// Opens on first need and reuses the open table afterwards. A table that was not created here is
// refused, even if one of that name exists.
bool tmysqltemptable::openwork() {
  if (worktable->TableOpen) return true;
  if (!created_ || !registered(&db_)) {
    seterror(jarerrTableNotActive, "Table is not active " + tablename);
    return false;
  }
  return worktable->open(db_.databasename, tablename, 0);
}

// Reads at the work table's present position. An empty result may also mean that the table could
// not be opened or no record was read.
std::string tmysqltemptable::currentlookid() {
  if (!openwork() || !worktable->readrecord()) return {};
  return worktable->getfield(0);
}

std::string tmysqltemptable::findid(const std::string& aid, const std::string& defval) {
  if (!openwork()) return defval;
  worktable->setkeys(uppertext(aid));
  if (!worktable->findkey()) return defval;
  worktable->readrecord();
  // The row reached is compared with aid once more, so a search that stops at a different key
  // still gives defval.
  if (!platform::sametext(worktable->getfield(0), aid)) return defval;
  return worktable->getfield(1);
}

bool tmysqltemptable::setid(const std::string& aid, const std::string& aval) {
  // The lookup also places the work table on the row that is to be changed. A stored setting equal
  // to the marker would count as not found.
  const bool found = findid(aid, notfoundmarker) != notfoundmarker;
  // findid returns the marker for a table that could not be opened as well, so this test keeps
  // that case from being taken for a new row.
  if (!worktable->TableOpen) return false;
  if (!found) {
    // A new row starts with one empty value per column, giving the two putfield calls slots to
    // fill and clearing what an earlier row left.
    worktable->fieldvalues.Clear();
    for (int i = 0; i < worktable->fieldnames.Count(); ++i) worktable->fieldvalues.Add("");
  }
  worktable->putfield(0, aid);
  worktable->putfield(1, aval);
  if (!worktable->setupdatemode(found)) return false;
  const bool written = worktable->writerecord();
  // The flush runs even when writerecord failed, and success needs both.
  return worktable->forceflush() && written;
}

void tmysqltemptable::cleartemptables(tMysqlJardatabase& db) {
  const TDateTime now = platform::now();
  // Dates count in days, so 0.5 is twelve hours.
  if (now - db.lasttmpchecktime <= 0.5) return;
  // Year, month and day in fixed width sort as text in date order. On 2025-03-04 this is "250303":
  // a name with 250303 after its five-character prefix is dropped, one with 250304 stays.
  const std::string yesterday = datetoyymmdd(now - 1);
  StringList names;
  if (db.gettablenamelist(names)) {
    for (const std::string& name : names)
      if (startsnocase(name, "__TMP") && name.substr(5, 6) <= yesterday && !db.Droptable(name))
        db.droplogged(name);
  }
  db.lasttmpchecktime = now;
}

// ---- Rows by a list of values -------------------------------------------------------------

namespace {

// Fills a key table from the list, joins it to the table of t and runs the result there. Apart
// from the inactive case at the top, a false return comes after an attempt to leave t with an
// empty selection, so rows of an earlier query are not mistaken for the answer.
bool loadbylist(tmysqljartable& t, const std::string& acolumnname, const StringList& olist,
                const std::string& user, const std::string& filtersql, listjoin kind) {
  tMysqlJardatabase* db = registered(t.mysqldb) ? t.mysqldb : nullptr;
  if (!t.cds || !db) {
    seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  const std::string table = quotedname(t.tablename);
  // The condition is false for every row, so the result has the table's columns and no rows.
  const std::string emptyselection = "select * from " + table + " where 1>1";
  auto leaveempty = [&] {
    t.repeatlastsql = true;
    t.runsql(emptyselection);
  };
  if (olist.Count() == 0) {
    leaveempty();
    return false;
  }

  bool result = false;
  {
    // The keys are text whatever the type of the column they are compared with. The inner block
    // ends this object, and with it the work table, once the statement has run.
    tmysqltemptable keys(*db, user, true, false);
    if (!keys.created() || !keys.loadvalues(olist)) {
      // A partial key table would give a partial answer: nothing is selected instead.
      leaveempty();
      return false;
    }
    const std::string k = sql::ident(keys.tablename);
    const std::string column = table + "." + sql::ident(acolumnname);
    std::string statement;
    if (kind == listjoin::part) {
      // For the key "ABC" the first three characters of the column are compared, so "ABC123" is
      // selected and "AB123" is not.
      statement = "select " + table + ".* from " + table + "," + k + " Where  " + k +
                  ".LookID = substr(" + column + ",1,length(" + k + ".LookID))";
    } else {
      statement = "select " + table + ".* from " + table + " JOIN " + k + " ON " + column + " = " +
                  k + ".LookID";
      // The filter goes in as written, so it must be a complete SQL condition without the word
      // where. An empty one gives the plain join.
      if (kind == listjoin::filtered && !filtersql.empty()) statement += " where " + filtersql;
    }
    result = t.runsql(statement);
  }
  // A statement that ran but found no rows counts as false too.
  result = result && t.numberofrecords() > 0;
  if (t.cds && t.cds->Active() && t.cds->IndexFieldNames().empty() && t.cds->FieldCount() > 0)
    t.cds->SetIndexFieldNames(t.cds->Field(0).Name);
  if (!result) leaveempty();
  return result;
}

}  // namespace

bool tmysqljartable::loadfromlist(const std::string& acolumnname, const StringList& olist,
                                  const std::string& user) {
  return loadbylist(*this, acolumnname, olist, user, "", listjoin::equal);
}

bool tmysqljartable::loadfromlistwithfilter(const std::string& acolumnname,
                                            const StringList& olist, const std::string& user,
                                            const std::string& filtersql) {
  return loadbylist(*this, acolumnname, olist, user, filtersql, listjoin::filtered);
}

bool tmysqljartable::loadfrompartlist(const std::string& acolumnname, const StringList& olist,
                                      const std::string& user) {
  return loadbylist(*this, acolumnname, olist, user, "", listjoin::part);
}

// ---- The record walk and the escape -----------------------------------------------------------

void foreachrecord(tmysqljartable& table, const std::function<void()>& proc) {
  if (!table.TableActive() || table.numberofrecords() == 0) return;
  if (!table.gotofirst()) return;
  // gotofirst has already placed the cursor on a row, so the body runs before the first move.
  // gotonext continues from wherever proc leaves the cursor, so a proc that moves it changes which
  // rows are visited.
  do {
    table.readrecord();
    if (proc) proc();
  } while (table.gotonext());
}

// One pass over the input, so backslashes added here are not escaped again: a'b\c becomes a\'b\\c.
// The LIKE wildcards % and _ pass unchanged.
std::string mysqlescape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\x1a': out += "\\Z"; break;
      case '"':
      case '\'':
      case '\\':
        out += '\\';
        out += c;
        break;
      default: out += c;
    }
  }
  return out;
}
