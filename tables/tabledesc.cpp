/*
 * Builds SQL text from a table description and compares that description with an open table. The
 * text comes from one place, zycolumndef::addto, so a new table and an upgraded one get the same
 * column types. The three comparison methods return lines or statements and change nothing
 * themselves; upgrade runs them and carries out the result. They read the layout of the open data
 * set, so upgrade refuses a closed table before it trusts their empty lists.
 */
#include "tables/tabledesc.h"

#include <algorithm>
#include <cctype>

#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"

namespace sql = platform::sql;

namespace {

std::string joinedidents(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) {
    if (!s.empty()) s += ",";
    s += sql::ident(n);
  }
  return s;
}

// No trailing comma, because the clause serves both the CREATE text, where createtext adds one,
// and a single ALTER TABLE.
std::string indextext(const zyindexdef& x) {
  return std::string(x.unique ? "UNIQUE INDEX " : "INDEX ") + sql::ident(x.name) + " (" +
         joinedidents(x.columns) + ")";
}

// The width of a "CHAR(n)" or "VARCHAR(n)" type text; 0 for others.
int charwidth(const std::string& type) {
  std::string upper;
  for (char c : type) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::size_t at = 0;
  // The bracket must follow the type name directly: "varchar(40) NULL" gives 40, "VARCHAR (40)"
  // gives 0.
  if (upper.rfind("VARCHAR(", 0) == 0)
    at = 8;
  else if (upper.rfind("CHAR(", 0) == 0)
    at = 5;
  else
    return 0;
  int width = 0;
  for (; at < upper.size() && std::isdigit(static_cast<unsigned char>(upper[at])); ++at)
    width = width * 10 + (upper[at] - '0');
  return width;
}

}  // namespace

// The width stays 0 here; textwidth works it out from the text when the literal is a CHAR or
// VARCHAR.
zysqltype sqltype(const std::string& text) { return {zycoltype::literal, 0, text}; }

void zycolumndef::addto(std::string& s) const {
  switch (type.kind) {
    case zycoltype::varcharnull: addvarcharnullcolumn(s, name, type.width); break;
    case zycoltype::varchar: addvarcharcolumn(s, name, type.width); break;
    case zycoltype::varcharnotnull: addvarcharnotnullcolumn(s, name, type.width); break;
    case zycoltype::charnull: addcharnullcolumn(s, name, type.width); break;
    case zycoltype::charnotnull: addcharnotnullcolumn(s, name, type.width); break;
    case zycoltype::intcol: addintcolumn(s, name, type.width); break;
    case zycoltype::bigintcol: addbigintcolumn(s, name, type.width); break;
    case zycoltype::boolcol: addboolcolumn(s, name); break;
    case zycoltype::floatcol: addfloatcolumn(s, name); break;
    case zycoltype::longtext: addlongtextcolumn(s, name); break;
    case zycoltype::literal: s += sql::ident(name) + " " + type.literal + ","; break;
  }
}

// Cuts the type out of the fragment that addto writes. For Job with INT(10) NOT NULL the fragment
// has 23 characters: the quoted name and a space take 6, the comma 1, and the 16 between are the
// type. A builder must therefore write the quoted name, exactly one space, the type and one comma.
std::string zycolumndef::typetext() const {
  std::string s;
  addto(s);
  const std::size_t skip = sql::ident(name).size() + 1;
  return s.substr(skip, s.size() - skip - 1);
}

int zycolumndef::textwidth() const {
  switch (type.kind) {
    case zycoltype::varcharnull:
    case zycoltype::varchar:
    case zycoltype::varcharnotnull:
    case zycoltype::charnull:
    case zycoltype::charnotnull: return type.width;
    // Matches the CHAR(1) that addboolcolumn writes.
    case zycoltype::boolcol: return 1;
    case zycoltype::literal: return charwidth(type.literal);
    default: return 0;
  }
}

bool zycolumndef::isbigint() const {
  if (type.kind == zycoltype::bigintcol) return true;
  if (type.kind != zycoltype::literal) return false;
  std::string upper;
  for (char c : type.literal) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.rfind("BIGINT", 0) == 0;
}

zytablelayout::zytablelayout(std::string table, std::vector<zycolumndef> columns,
                             std::vector<zyindexdef> indexes)
    : table_(std::move(table)), columns_(std::move(columns)), indexes_(std::move(indexes)) {}

std::vector<std::string> zytablelayout::primarykey() const {
  std::vector<std::string> key;
  for (const zycolumndef& c : columns_)
    if (c.iskey()) key.push_back(c.name);
  return key;
}

std::string zytablelayout::createtext(const std::string& tablename) const {
  std::string s = createtablehead(tablename.empty() ? table_ : tablename);
  for (const zycolumndef& c : columns_)
    if (!c.later()) c.addto(s);
  // Column fragments and index clauses each end in a comma, and exactly one must be missing before
  // the closing bracket. A primary key goes last and has none; without it, the last comma is
  // removed from the indexes, or from the columns when there are no indexes either.
  std::string keys;
  for (const zyindexdef& x : indexes_) keys += indextext(x) + ",";
  const std::vector<std::string> key = primarykey();
  if (!key.empty())
    keys += "PRIMARY KEY (" + joinedidents(key) + ")";
  else if (!keys.empty())
    keys.pop_back();
  else
    s.pop_back();  // no key clauses: the last column's comma goes
  closecreatetable(s, keys);
  return s;
}

// Gives no position, so the server puts the column at the end of the table, unlike the lines of
// missingcolumns.
std::string zytablelayout::addcolumntext(const zycolumndef& c) const {
  return "ALTER TABLE " + sql::ident(table_) + " ADD " + sql::ident(c.name) + " " + c.typetext() +
         ";";
}

std::vector<std::string> zytablelayout::columnlines(int from) const {
  std::vector<std::string> lines;
  // A negative start counts as 0. With from = 2 the first line is for the third column and places
  // it after the second.
  for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)); i < columns_.size(); ++i)
    lines.push_back(columns_[i].name + "=" + columns_[i].typetext() +
                    (i == 0 ? std::string(" FIRST")
                            : " AFTER " + sql::ident(columns_[i - 1].name)));
  return lines;
}

StringList zytablelayout::missingcolumns(tmysqljartable& t) const {
  StringList lines;
  if (!t.cds || !t.cds->Active()) return lines;
  // Keeps the description's order: when two neighbours are both missing, the second line's AFTER
  // names the column of the first. Columns flagged zylater or zyoptional are listed too.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const zycolumndef& c = columns_[i];
    if (t.cds->FieldIndex(c.name) >= 0) continue;
    lines.Add(c.name + "=" + c.typetext() +
              (i == 0 ? std::string(" FIRST") : " AFTER " + sql::ident(columns_[i - 1].name)));
  }
  return lines;
}

StringList zytablelayout::narrowercolumns(tmysqljartable& t) const {
  StringList lines;
  if (!t.cds || !t.cds->Active()) return lines;
  for (const zycolumndef& c : columns_) {
    const int width = c.textwidth();
    const int at = t.cds->FieldIndex(c.name);
    // A missing column is left to missingcolumns.
    if (at < 0) continue;
    // Columns are only widened: a described CHAR(10) gives a line against a size of 6, none
    // against 20. Width 0 means the type has no text width to compare.
    const bool narrower = width > 0 && t.cds->Field(at).Size < width;
    const bool shortint =
        c.isbigint() && t.cds->Field(at).Type != platform::SqlFieldType::LargeInt;
    if (narrower || shortint) lines.Add(c.name + "=" + c.typetext());
  }
  return lines;
}

std::vector<std::string> zytablelayout::missingindexes(tmysqljartable& t) const {
  std::vector<std::string> texts;
  if (!t.cds || !t.cds->Active()) return texts;
  try {
    t.cds->RefreshIndexDefs();
  } catch (const std::exception& e) {
    // The empty list returned here looks the same as nothing missing; only globaljarerror tells
    // them apart.
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return texts;
  }
  bool hasprimary = false;
  auto has = [&](const std::string& name) {
    // Only the name is compared, so an existing index with other columns or another uniqueness
    // counts as present. Entries marked Client do not count.
    for (const platform::SqlIndexDef& def : t.cds->IndexDefs())
      if (!def.Client && platform::sametext(def.Name, name)) return true;
    return false;
  };
  for (const platform::SqlIndexDef& def : t.cds->IndexDefs())
    if (!def.Client && def.Primary) hasprimary = true;
  // Uses the open table's own name, which may differ from the description's, whereas addcolumntext
  // uses the description's.
  const std::string alter = "ALTER TABLE " + sql::ident(t.tablename) + " ADD ";
  const std::vector<std::string> key = primarykey();
  if (!key.empty() && !hasprimary)
    texts.push_back(alter + "PRIMARY KEY (" + joinedidents(key) + ")");
  for (const zyindexdef& x : indexes_)
    if (!has(x.name)) texts.push_back(alter + indextext(x));
  return texts;
}

// Stops at the first difference, so the index definitions are refreshed only when the columns
// agree. A closed table gives false.
bool zytablelayout::differs(tmysqljartable& t) const {
  return missingcolumns(t).Count() > 0 || narrowercolumns(t).Count() > 0 ||
         !missingindexes(t).empty();
}

zytablelayout::upgraderesult zytablelayout::upgrade(tmysqljartable& t) const {
  if (!t.cds || !t.cds->Active()) return upgraderesult::failed;
  // While the table's definition waits, nothing is altered: a table that already matches is
  // reported unchanged, any other fails with the reason recorded.
  if (t.definitionwaits()) {
    if (!differs(t)) return upgraderesult::unchanged;
    if (globaljarerror) globaljarerror->seterror(jarerrSql, t.definitionwaiting("its upgrade"));
    return upgraderesult::failed;
  }
  // All three lists are taken before the first change, so they describe the same layout.
  const StringList add = missingcolumns(t);
  const StringList widen = narrowercolumns(t);
  const std::vector<std::string> indexes = missingindexes(t);
  bool ok = true;
  // Columns come before indexes because a new index may name a new column. Each call stands to the
  // left of && ok, so a refused step does not keep the later ones from running, yet the result is
  // still failed.
  if (add.Count() > 0) ok = t.Addnewfield(add, false) && ok;
  if (widen.Count() > 0) ok = t.Amendfields(widen) && ok;
  for (const std::string& text : indexes) ok = t.ExecSQL(text, true) && ok;
  if (add.Count() == 0 && widen.Count() == 0 && indexes.empty()) return upgraderesult::unchanged;
  return ok ? upgraderesult::upgraded : upgraderesult::failed;
}
