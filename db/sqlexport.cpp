#include "db/sqlexport.h"

#include <cctype>
#include <optional>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrsystem.h"
#include "db/jartables.h"
#include "db/qzrdataset.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sqlhelpers.h"
#include "platform/stringlist.h"
#include "platform/system.h"
#include "platform/textcodec.h"

namespace sql = platform::sql;
using platform::SqlConnection;
using platform::SqlDataSet;
using platform::SqlError;

namespace {

// A value as a single-quoted literal, escaped by the connector. Text the connection's
// character set cannot carry (only possible in lines read from a file) is written with "?"
// for those characters, as the server would store it in a latin1 column.
std::string literal(const SqlConnection& c, const std::string& text) {
  try {
    return sql::str(c, text, '\'');
  } catch (const SqlError&) {
    return sql::str(c, platform::cp1252to8(platform::utf8to1252(text)), '\'');
  }
}

// The current row's value of a field as a script literal.
std::string fieldliteral(const SqlConnection& c, const SqlDataSet& ds, int field) {
  if (ds.IsNull(field)) return "''";
  if (ds.Field(field).Binary) return sql::bytes(ds.AsBytes(field));
  return literal(c, ds.AsText(field));
}

std::string rowline(const std::vector<std::string>& values) {
  std::string line = "(";
  for (std::size_t i = 0; i < values.size(); ++i) line += (i ? "," : "") + values[i];
  return line + "),";
}

void adddataheader(StringList& list, const std::string& quotedtable) {
  list.Add("-- ");
  list.Add("-- Dumping data for table " + quotedtable);
  list.Add("-- ");
  list.Add("");
}

std::string statementheader(const std::string& action, const std::string& quotedtable,
                            const SqlDataSet& ds) {
  std::string line = (action.empty() ? std::string("INSERT INTO ") : action) + quotedtable + " (";
  for (int i = 0; i < ds.FieldCount(); ++i) line += (i ? "," : "") + sql::ident(ds.Field(i).Name);
  return line + ") VALUES";
}

// The last line ends the statement: a final "," becomes ";", a line without one gets ";".
void endstatement(StringList& list) {
  if (list.Empty()) return;
  std::string last = list[list.Count() - 1];
  if (!last.empty() && last.back() == ';') return;
  if (!last.empty() && last.back() == ',') last.pop_back();
  list.Put(list.Count() - 1, last + ";");
}

bool savescript(const StringList& list, const std::string& name) {
  try {
    list.SaveToFile(name);
    return true;
  } catch (const std::exception& e) {
    lasterrortext = e.what();
    return false;
  }
}

SqlConnection* connectionof(tmysqljartable& table) {
  return table.cds ? table.cds->Connection() : nullptr;
}

std::string databaseof(const tmysqljartable& table) {
  return table.mysqldb ? table.mysqldb->databasename : table.databasename;
}

// Runs the table's statement afresh (never answered by the one-minute repeat guard).
bool runfresh(tmysqljartable& table, const std::string& statement) {
  table.clearlastsql();
  return table.runsql(statement);
}

// The statements of a script: ";" ends one outside quotes, backquotes and comments.
std::vector<std::string> splitstatements(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const bool linecomment =
        c == '#' || (text.compare(i, 2, "--") == 0 &&
                     (i + 2 >= text.size() || static_cast<unsigned char>(text[i + 2]) <= ' '));
    if (linecomment || text.compare(i, 2, "/*") == 0) {
      const std::size_t e = linecomment ? text.find('\n', i) : text.find("*/", i + 2);
      const std::size_t end = e == std::string::npos ? text.size() : e + (linecomment ? 1 : 2);
      current.append(text, i, end - i);
      i = end;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      const std::size_t start = i++;
      while (i < text.size() && text[i] != c) {
        if (text[i] == '\\' && c != '`') ++i;
        ++i;
      }
      i = std::min(i + 1, text.size());
      current.append(text, start, i - start);
      continue;
    }
    if (c == ';') {
      out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
    ++i;
  }
  out.push_back(current);
  return out;
}

// The statement's text without the comments and blanks before it; a versioned comment
// ("/*!40101 SET NAMES utf8 */"), which the server runs, gives the statement inside it.
std::string leadingcode(const std::string& statement) {
  std::size_t i = 0;
  for (;;) {
    while (i < statement.size() && static_cast<unsigned char>(statement[i]) <= ' ') ++i;
    if (statement.compare(i, 3, "/*!") == 0) {
      i += 3;
      while (i < statement.size() && std::isdigit(static_cast<unsigned char>(statement[i]))) ++i;
      std::string inner = statement.substr(i);
      const std::size_t close = inner.rfind("*/");
      if (close != std::string::npos) inner.erase(close);
      return platform::trimmed(inner);
    }
    if (statement.compare(i, 2, "/*") == 0) {
      const std::size_t e = statement.find("*/", i + 2);
      i = e == std::string::npos ? statement.size() : e + 2;
    } else if (statement.compare(i, 1, "#") == 0 || statement.compare(i, 2, "--") == 0) {
      const std::size_t e = statement.find('\n', i);
      i = e == std::string::npos ? statement.size() : e + 1;
    } else {
      return platform::trimmed(statement.substr(i));
    }
  }
}

// A statement that sets the character set the session speaks ("SET NAMES utf8mb4",
// "SET CHARACTER SET ...", "SET character_set_client = ..."). The script's text has been read
// into the program's own text already and the connection converts it to what the session
// speaks, so such a statement would only garble the statements after it.
bool setscharacterset(const std::string& statement) {
  const std::string code = platform::asciiupper(leadingcode(statement));
  if (code.rfind("SET ", 0) != 0) return false;
  const std::string rest = platform::trimmed(code.substr(4));
  return rest.rfind("NAMES", 0) == 0 || rest.rfind("CHARACTER SET", 0) == 0 ||
         rest.rfind("CHARSET", 0) == 0 || rest.find("CHARACTER_SET_CLIENT") != std::string::npos ||
         rest.find("CHARACTER_SET_CONNECTION") != std::string::npos ||
         rest.find("CHARACTER_SET_RESULTS") != std::string::npos ||
         rest.find("COLLATION_CONNECTION") != std::string::npos;
}

std::string withextension(const std::string& path, const std::string& extension) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + extension;
  return path.substr(0, dot) + extension;
}

bool csvnumeric(platform::SqlFieldType t) {
  using platform::SqlFieldType;
  return t == SqlFieldType::SmallInt || t == SqlFieldType::Integer || t == SqlFieldType::Word ||
         t == SqlFieldType::Float || t == SqlFieldType::BCD;
}

}  // namespace

void addsqlexportheader(StringList& list, const std::string& databasename) {
  list.Add("");
  list.Add("-- Corvell Design SQL Export File");
  list.Add("-- ********************************");
  list.Add("");
  list.Add("-- Database: " + sql::ident(databasename) + " " +
           platform::datetimetostr(platform::now(), platform::appformatsettings()));
  list.Add("");
  list.Add("SET SQL_MODE=\"NO_AUTO_VALUE_ON_ZERO\";");
  list.Add("");
  list.Add("USE " + sql::ident(databasename) + ";");
  list.Add("");
}

bool ExportSQL(tmysqljartable& table, const std::string& aMatchStr, const std::string& aFileName) {
  StringList list;
  addsqlexportheader(list, table.databasename);
  const std::string qt = quotedtablename(table.tablename);
  SqlConnection* c = connectionof(table);

  if (c && runfresh(table, "SHOW COLUMNS FROM " + qt)) {
    SqlDataSet& ds = *table.cds;
    ds.SetIndexFieldNames("");  // the columns in the server's order
    const int ffield = ds.FieldIndex("Field"), ftype = ds.FieldIndex("Type");
    const int fnull = ds.FieldIndex("Null"), fdefault = ds.FieldIndex("Default");
    const int fkey = ds.FieldIndex("Key"), fextra = ds.FieldIndex("Extra");
    list.Add("CREATE TABLE IF NOT EXISTS " + qt + " (");
    std::vector<std::string> primary, keys;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      const std::string field = ds.AsText(ffield);
      std::string line = "  " + sql::ident(field) + " " + ds.AsText(ftype);
      if (ds.AsText(fnull) != "NO") {
        line += " default NULL";
      } else if (fdefault < 0 || ds.IsNull(fdefault)) {
        // No default to write: the column stays NOT NULL without one.
        line += " NOT NULL";
        if (fextra >= 0 && platform::sametext(ds.AsText(fextra), "auto_increment"))
          line += " auto_increment";
      } else if (platform::asciiupper(ds.AsText(fdefault)).rfind("CURRENT_TIMESTAMP", 0) == 0) {
        line += " NOT NULL default current_timestamp()";
      } else {
        line += " NOT NULL default " + sql::str(*c, ds.AsText(fdefault), '\'');
      }
      list.Add(line + ",");
      const std::string key = fkey >= 0 ? ds.AsText(fkey) : std::string();
      if (key == "PRI") primary.push_back(sql::ident(field));
      if (key == "MUL")
        keys.push_back("  KEY " + sql::ident(field) + " (" + sql::ident(field) + "),");
    }
    // A primary key over several columns is one key line.
    if (!primary.empty()) {
      std::string line = "  PRIMARY KEY  (";
      for (std::size_t i = 0; i < primary.size(); ++i) line += (i ? "," : "") + primary[i];
      list.Add(line + "),");
    }
    for (const std::string& k : keys) list.Add(k);
    std::string last = list[list.Count() - 1];
    if (!last.empty() && last.back() == ',') last.pop_back();
    list.Put(list.Count() - 1, last);
    list.Add(") ENGINE=InnoDB DEFAULT CHARSET=latin1;");
    list.Add("");
  }

  if (c && runfresh(table, "SELECT * FROM " + qt + " WHERE 1>1")) {
    std::string selection = "SELECT * FROM " + qt;
    if (!platform::trimmed(aMatchStr).empty()) {
      const std::string pattern = literal(*c, "%" + sql::likeprefixpattern(aMatchStr));
      selection += " WHERE 1>1";
      for (const platform::SqlField& f : table.cds->Fields())
        if (platform::sqlistext(f.Type))
          selection += " OR " + sql::ident(f.Name) + " LIKE " + pattern;
    }
    if (runfresh(table, selection)) {
      SqlDataSet& ds = *table.cds;
      adddataheader(list, qt);
      if (!ds.IsEmpty()) {
        list.Add(statementheader("INSERT INTO ", qt, ds));
        for (ds.First(); !ds.Eof(); ds.Next()) {
          std::vector<std::string> values;
          for (int i = 0; i < ds.FieldCount(); ++i) values.push_back(fieldliteral(*c, ds, i));
          list.Add(rowline(values));
        }
        endstatement(list);
      }
    }
  }
  return savescript(list, aFileName);
}

bool MakeSyncSQL(tmysqljartable& table, const std::string& aFileName,
                 const std::string& ActionWord) {
  StringList list, failures;
  addsqlexportheader(list, databaseof(table));
  const std::string qt = quotedtablename(table.tablename);
  SqlConnection* c = connectionof(table);
  adddataheader(list, qt);
  if (c && table.cds->Active() && !table.cds->IsEmpty()) {
    SqlDataSet& ds = *table.cds;
    const int recno = ds.RecNo();
    list.Add(statementheader(ActionWord, qt, ds));
    std::string lastline;
    int row = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++row) {
      try {
        std::vector<std::string> values;
        for (int i = 0; i < ds.FieldCount(); ++i) values.push_back(fieldliteral(*c, ds, i));
        lastline = rowline(values);
        list.Add(lastline);
      } catch (const std::exception& e) {
        failures.Add(padint6(row) + " " + e.what() + " after " + lastline);
      }
    }
    ds.SetRecNo(recno);
    endstatement(list);
  }
  const bool saved = savescript(list, aFileName);
  if (!failures.Empty() && !savescript(failures, withextension(aFileName, ".log"))) return false;
  return saved;
}

bool MakeImportSQL(tmysqljartable& table, const StringList& adatalist, char delim,
                   const std::string& afilename, const std::string& ActionWord) {
  StringList list;
  addsqlexportheader(list, databaseof(table));
  const std::string qt = quotedtablename(table.tablename);
  SqlConnection* c = connectionof(table);
  adddataheader(list, qt);
  if (c && table.cds->Active() && table.cds->FieldCount() > 0) {
    const SqlDataSet& ds = *table.cds;
    const std::string header = statementheader(ActionWord, qt, ds);
    constexpr int RowsPerStatement = 1001;
    int rows = 0;
    StringList parts;
    for (const std::string& line : adatalist) {
      if (rows == 0) list.Add(header);
      splitline(line, parts, delim);
      std::vector<std::string> values;
      for (int i = 0; i < ds.FieldCount(); ++i) values.push_back(literal(*c, listitem(parts, i)));
      std::string row = rowline(values);
      if (++rows == RowsPerStatement) {
        row.back() = ';';
        rows = 0;
      }
      list.Add(row);
    }
    if (!adatalist.Empty()) endstatement(list);
  }
  return savescript(list, afilename);
}

bool ImportSQL(tmysqljartable& table, const std::string& aFilename) {
  if (table.usingZeos) return false;
  SqlConnection* c = connectionof(table);
  if (!c) throw SqlError("Table is not active");
  const std::string text = platform::decodefiletext(readfileansi(aFilename));
  const std::vector<std::string> statements = splitstatements(text);

  // Pending writes go first; when they cannot be written nothing is imported over them.
  if (!table.forceflush()) return false;
  SqlDataSet& ds = *table.cds;
  const std::string remembered = ds.CommandText();

  // The script runs on a session of its own, so whatever it sets (autocommit, locks, sql_mode,
  // the database, session variables) ends with that session and the table's session stays as
  // it was. A transaction the script leaves open is committed when every statement ran and
  // rolled back when one failed.
  platform::SqlConnectParams params = c->Params();
  params.LocalInfile = false;
  const platform::SqlResult current = c->Query("SELECT DATABASE()");
  if (current.RowCount() && !current.IsNull(0, 0)) params.Database = current.Text(0, 0);
  SqlConnection script;
  script.SetLogger(c->GetLogger());
  script.SetTracer(c->GetTracer());
  script.Connect(params);
  try {
    for (const std::string& statement : statements) {
      if (platform::trimmed(statement).empty()) continue;
      if (setscharacterset(statement)) {
        script.Log("Import " + aFilename + ": left out " + leadingcode(statement));
        continue;
      }
      script.Execute(statement);
    }
    script.Execute("COMMIT");
  } catch (...) {
    try {
      script.Execute("ROLLBACK");
    } catch (const std::exception&) {
    }
    throw;
  }
  script.Close();

  // The table shows what the script wrote.
  ds.Close();
  ds.SetCommandText(remembered);
  if (!platform::trimmed(remembered).empty()) ds.Open();
  table.lastreloadtime = platform::now();
  return true;
}

bool ImportSQLwithoutUses(tmysqljartable& table, const std::string& aFilename) {
  StringList lines;
  loadlist(lines, aFilename);
  StringList kept;
  for (const std::string& line : lines) {
    const bool use =
        platform::asciiupper(line).rfind("USE ", 0) == 0 && !line.empty() && line.back() == ';';
    if (!use) kept.Add(line);
  }
  const std::string copy = localfolder() + "__TMP" + timehhnnss() + ".sql";
  if (!savescript(kept, copy)) return false;
  const bool result = ImportSQL(table, copy);
  deletefile(copy);
  return result;
}

bool LoadfromCSV(tmysqljartable& table, const std::string& aFilename, char aInsertMode) {
  std::string bytes;
  if (!platform::readfilebytes(aFilename, bytes) || bytes.empty()) return false;

  // The lines as they are in the file, and the line break after the first one. A line
  // break inside a quoted value belongs to the value (as spreadsheets write it).
  std::vector<std::string> lines;
  std::string terminator = "\r\n";
  const std::size_t firstbreak = bytes.find('\n');
  if (firstbreak != std::string::npos && (firstbreak == 0 || bytes[firstbreak - 1] != '\r'))
    terminator = "\n";
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] == '"') quoted = !quoted;
    if (i < bytes.size() && (bytes[i] != '\n' || quoted)) continue;
    std::string line = bytes.substr(start, i - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (i < bytes.size() || !line.empty()) lines.push_back(line);
    start = i + 1;
  }
  if (lines.empty()) return false;

  StringList first;
  first.Add(lines[0]);
  char delimiter = ',';
  detectdelimiter(first, delimiter);

  std::vector<std::string> kept{lines[0]};
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (!lines[i].empty()) kept.push_back(lines[i]);
  if (kept.size() != lines.size()) {
    std::string rewritten;
    for (const std::string& line : kept) rewritten += line + terminator;
    std::string error;
    if (!platform::writefileatomic(aFilename, rewritten, &error)) {
      globaljarerror->seterror(jarerrSql, "SQL Error cannot write " + aFilename + ": " + error);
      return false;
    }
    bytes = rewritten;
  }

  SqlConnection* c = connectionof(table);
  if (!c) {
    globaljarerror->seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  std::string word;
  if (aInsertMode == 'G') word = "IGNORE";
  if (aInsertMode == 'R') word = "REPLACE";
  bool highbytes = false;
  for (unsigned char ch : bytes)
    if (ch >= 0x80) highbytes = true;
  // A UTF-8 file is read as UTF-8; anything else in the table's own character set.
  const std::string charset =
      highbytes && platform::isvalidutf8(bytes) ? " CHARACTER SET utf8mb4" : std::string();

  const bool savedwritetolog = globaljarsession->writetolog;
  globaljarsession->writetolog = true;
  bool ok = false;
  std::string statement;
  try {
    statement = "LOAD DATA LOCAL INFILE " + sql::str(*c, aFilename, '\'') + " " + word +
                " INTO TABLE " + quotedtablename(table.tablename) + charset +
                " FIELDS TERMINATED BY " + sql::str(*c, std::string(1, delimiter), '\'') +
                " ENCLOSED BY '\"' ESCAPED BY '' LINES TERMINATED BY '" +
                (terminator == "\r\n" ? "\\r\\n" : "\\n") + "' IGNORE 1 ROWS";
    table.updatelogging(statement, false);
    c->ExecuteLocalInfile(statement, aFilename);
    ok = true;
  } catch (const std::exception& e) {
    globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
  }
  globaljarsession->writetolog = savedwritetolog;
  table.keylist.Clear();
  return ok;
}

bool SaveToCsv(tmysqljartable& table, const std::string& AsciiFilePath, char Delimiter,
               char Separator, bool WriteHeader) {
  if (!table.cds || !table.cds->Active()) return false;
  SqlDataSet& ds = *table.cds;
  const std::string quote = Delimiter ? std::string(1, Delimiter) : std::string();
  std::string text;
  if (WriteHeader) {
    std::string line;
    for (const platform::SqlField& f : ds.Fields())
      addfield(line, quote + f.Name + quote, Separator);
    text += line + "\r\n";
  }
  const int recno = ds.RecNo();
  for (ds.First(); !ds.Eof(); ds.Next()) {
    std::string line;
    for (int i = 0; i < ds.FieldCount(); ++i) {
      if (i) line += Separator;
      const std::string value = ds.AsText(i);
      if (csvnumeric(ds.Field(i).Type)) {
        line += value;
        continue;
      }
      line += quote;
      for (char ch : value) {
        line += ch;
        if (Delimiter && ch == Delimiter) line += ch;
      }
      line += quote;
    }
    text += line + "\r\n";
  }
  ds.SetRecNo(recno);
  std::string error;
  if (!platform::writefileatomic(AsciiFilePath, platform::utf8to1252(text), &error)) {
    lasterrortext = error;
    return false;
  }
  return true;
}
