// The one description of a business table: its columns in order (name, SQL type with width,
// NULL and default, key membership, the record field that holds it) and its indexes. The
// CREATE TABLE text, the upgrade of an older layout, the load of a record from the current row
// and its store into the field buffer all come from it, so a new column is one line.
//
//   static const zytabledesc<salesdefn> description;            (in the class)
//
//   const zytabledesc<salesdefn> tzysales::description{         (in the class's source file)
//       "sales",
//       {{"Job", sqltype("INT(10) NOT NULL"), &salesdefn::jobno},
//        {"Customer", sqlcharnull(10), &salesdefn::customer}, ...},
//       {zyindex("Index 1", {"Job"})}};
//
// The definition stays out of the header: every source that includes a table's header would
// otherwise compile the whole column list again.
//
// A column whose field is left out is not carried by load and store (its class fills it
// itself); a column marked zystoreonly is written but not read back into the record. Load
// and store find each column in the open result set by name, so an older layout that lacks
// a column leaves that field alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "db/mysqljartable.h"

// ---- Column builders ------------------------------------------------------------------------
// Each appends `name`, its type text and a comma to the CREATE TABLE text s; widths are plain
// decimal digits:
//   addvarcharnullcolumn     VARCHAR(w) NULL DEFAULT NULL
//   addvarcharcolumn         VARCHAR(w)
//   addvarcharnotnullcolumn  VARCHAR(w) NOT NULL
//   addcharnullcolumn        CHAR(w) NULL DEFAULT NULL
//   addcharnotnullcolumn     CHAR(w) NOT NULL DEFAULT ""
//   addintcolumn             INT(w) DEFAULT 0
//   addbigintcolumn          BIGINT(w) DEFAULT 0
//   addboolcolumn            CHAR(1) DEFAULT "0"
//   addfloatcolumn           FLOAT DEFAULT 0
//   addlongtextcolumn        LONGTEXT NULL
void addvarcharnullcolumn(std::string& s, const std::string& name, int width);
void addvarcharcolumn(std::string& s, const std::string& name, int width);
void addvarcharnotnullcolumn(std::string& s, const std::string& name, int width);
void addcharnullcolumn(std::string& s, const std::string& name, int width);
void addcharnotnullcolumn(std::string& s, const std::string& name, int width);
void addintcolumn(std::string& s, const std::string& name, int width);
void addbigintcolumn(std::string& s, const std::string& name, int width);
void addboolcolumn(std::string& s, const std::string& name);
void addfloatcolumn(std::string& s, const std::string& name);
void addlongtextcolumn(std::string& s, const std::string& name);

// The frame of a CREATE TABLE text: "CREATE TABLE `name` (", the column fragments, then the
// key clause (with any index clauses beside it) and ")".
std::string createtablehead(const std::string& tablename);
// "PRIMARY KEY (`column`)" and "INDEX `indexname` (`column`),".
std::string primarykeyclause(const std::string& column);
std::string indexclause(const std::string& indexname, const std::string& column);
void closecreatetable(std::string& s, const std::string& keyclauses);

// ---- Column descriptions --------------------------------------------------------------------

enum class zycoltype {
  varcharnull, varchar, varcharnotnull, charnull, charnotnull, intcol, bigintcol, boolcol,
  floatcol, longtext,
  literal  // a type text given whole ("SMALLINT(10) NULL DEFAULT NULL")
};

struct zysqltype {
  zycoltype kind = zycoltype::varcharnull;
  int width = 0;
  std::string literal;
};

// The types of the column builders, and a literal one.
inline zysqltype sqlvarcharnull(int w) { return {zycoltype::varcharnull, w, {}}; }
inline zysqltype sqlvarchar(int w) { return {zycoltype::varchar, w, {}}; }
inline zysqltype sqlvarcharnotnull(int w) { return {zycoltype::varcharnotnull, w, {}}; }
inline zysqltype sqlcharnull(int w) { return {zycoltype::charnull, w, {}}; }
inline zysqltype sqlcharnotnull(int w) { return {zycoltype::charnotnull, w, {}}; }
inline zysqltype sqlint(int w) { return {zycoltype::intcol, w, {}}; }
inline zysqltype sqlbigint(int w) { return {zycoltype::bigintcol, w, {}}; }
inline zysqltype sqlbool() { return {zycoltype::boolcol, 0, {}}; }
inline zysqltype sqlfloat() { return {zycoltype::floatcol, 0, {}}; }
inline zysqltype sqllongtext() { return {zycoltype::longtext, 0, {}}; }
zysqltype sqltype(const std::string& text);

// Column flags.
inline constexpr unsigned zykey = 1;        // part of the primary key
inline constexpr unsigned zystoreonly = 2;  // written, not read back into the record
inline constexpr unsigned zylater = 4;      // not made by the CREATE: the first open adds it
// Added to older tables by an upgrade script (addcolumntext) when missing; until then the
// record's owner reads and writes it only when the open table holds it.
inline constexpr unsigned zyoptional = 8;
inline constexpr unsigned zyatplace = 16;   // loaded and stored at its place, not by name

struct zycolumndef {
  std::string name;
  zysqltype type;
  unsigned flags = 0;

  // The type text after the name, as its builder writes it, without the comma.
  std::string typetext() const;
  // The builder's fragment (name, type, comma) appended to s.
  void addto(std::string& s) const;
  // The declared width of a CHAR or VARCHAR column (the widening compares it); 0 for others.
  int textwidth() const;
  bool iskey() const { return (flags & zykey) != 0; }
  bool later() const { return (flags & zylater) != 0; }
  bool optional() const { return (flags & zyoptional) != 0; }
  // A BIGINT column (an INT one of an older layout is widened to it).
  bool isbigint() const;
};

struct zyindexdef {
  std::string name;
  std::vector<std::string> columns;
  bool unique = false;
};
inline zyindexdef zyindex(std::string name, std::vector<std::string> columns) {
  return {std::move(name), std::move(columns), false};
}
inline zyindexdef zyunique(std::string name, std::vector<std::string> columns) {
  return {std::move(name), std::move(columns), true};
}

// The layout part of a description: everything but the record.
class zytablelayout {
 public:
  zytablelayout(std::string table, std::vector<zycolumndef> columns,
                std::vector<zyindexdef> indexes);

  const std::string& table() const { return table_; }
  const std::vector<zycolumndef>& columns() const { return columns_; }
  const std::vector<zyindexdef>& indexes() const { return indexes_; }
  int count() const { return static_cast<int>(columns_.size()); }
  std::vector<std::string> primarykey() const;

  // The CREATE TABLE text for the table named tablename (the description's own by default):
  // the column fragments (without the zylater ones), then the index clauses and the primary
  // key.
  std::string createtext(const std::string& tablename = {}) const;
  // "ALTER TABLE `table` ADD `Name` TYPE;" for column c, as an upgrade script adds it.
  std::string addcolumntext(const zycolumndef& c) const;
  // "Name=TYPE AFTER `previous`" for every column from the one numbered from on.
  std::vector<std::string> columnlines(int from) const;
  // The upgrade lines for Addnewfield: every column the open table lacks, as
  // "Name=TYPE AFTER `previous`" (FIRST for column 0).
  StringList missingcolumns(tmysqljartable& t) const;
  // The lines for Amendfields: every CHAR or VARCHAR column narrower than described, and every
  // BIGINT column that the table holds as a shorter integer.
  StringList narrowercolumns(tmysqljartable& t) const;
  // The ALTER TABLE texts of the described indexes (and primary key) the table lacks.
  std::vector<std::string> missingindexes(tmysqljartable& t) const;
  // Brings the open table up to the description: adds the missing columns in place, widens
  // the narrower ones, adds the missing indexes. unchanged when nothing differed; otherwise
  // the caller opens the table again to see the new layout (failed: a step was refused, the
  // reason in globaljarerror).
  enum class upgraderesult { unchanged, upgraded, failed };
  [[nodiscard]] upgraderesult upgrade(tmysqljartable& t) const;
  // Whether the open table lacks or narrows anything of the description.
  bool differs(tmysqljartable& t) const;

 private:
  std::string table_;
  std::vector<zycolumndef> columns_;
  std::vector<zyindexdef> indexes_;
};

template <class Record>
using zyfield = std::variant<std::monostate, std::string Record::*, int Record::*,
                             std::int64_t Record::*, double Record::*, char16_t Record::*,
                             bool Record::*>;

// A column's own stored form: load sets the record from the stored text, store gives the
// text for the record.
template <class Record>
struct zyconvert {
  std::function<void(Record&, const std::string&)> load;
  std::function<std::string(const Record&)> store;
};

template <class Record>
struct zycolumn {
  zycolumndef def;
  zyfield<Record> field;
  zyconvert<Record> convert;

  zycolumn(std::string name, zysqltype type, unsigned flags = 0)
      : def{std::move(name), std::move(type), flags} {}
  template <class T>
  zycolumn(std::string name, zysqltype type, T Record::*member, unsigned flags = 0)
      : def{std::move(name), std::move(type), flags}, field(member) {}
  zycolumn(std::string name, zysqltype type, zyconvert<Record> form, unsigned flags = 0)
      : def{std::move(name), std::move(type), flags}, convert(std::move(form)) {}
};

template <class Record>
class zytabledesc : public zytablelayout {
 public:
  zytabledesc(std::string table, std::vector<zycolumn<Record>> columns,
              std::vector<zyindexdef> indexes = {})
      : zytablelayout(std::move(table), defsof(columns), std::move(indexes)),
        fields_(fieldsof(columns)), converts_(convertsof(columns)) {}

  // The current row's buffer into r, by column name; columns the row lacks leave their
  // field alone.
  void load(tmysqljartable& t, Record& r) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (columns()[i].flags & zystoreonly) continue;
      const int at = placeof(t, i);
      if (at < 0) continue;
      if (converts_[i].load)
        converts_[i].load(r, t.getfield(at));
      else
        std::visit([&](auto m) { read(t, at, r, m); }, fields_[i]);
    }
  }
  // r into the field buffer, by column name.
  void store(tmysqljartable& t, const Record& r) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const int at = placeof(t, i);
      if (at < 0) continue;
      if (converts_[i].store)
        t.putfield(at, converts_[i].store(r));
      else
        std::visit([&](auto m) { write(t, at, r, m); }, fields_[i]);
    }
  }
  // The positional forms: column i of the description from / to field i of the buffer.
  void loadat(tmysqljartable& t, Record& r) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (columns()[i].flags & zystoreonly) continue;
      if (converts_[i].load)
        converts_[i].load(r, t.getfield(static_cast<int>(i)));
      else
        std::visit([&](auto m) { read(t, static_cast<int>(i), r, m); }, fields_[i]);
    }
  }
  void storeat(tmysqljartable& t, const Record& r) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (converts_[i].store)
        t.putfield(static_cast<int>(i), converts_[i].store(r));
      else
        std::visit([&](auto m) { write(t, static_cast<int>(i), r, m); }, fields_[i]);
    }
  }
  // The field of column i (std::monostate when the record holds none).
  const zyfield<Record>& field(int i) const { return fields_[static_cast<std::size_t>(i)]; }

 private:
  std::vector<zyfield<Record>> fields_;
  std::vector<zyconvert<Record>> converts_;

  // Where column i stands in the open table: by name, or at its own place for a zyatplace
  // column (-1 past the row's end).
  int placeof(tmysqljartable& t, std::size_t i) const {
    if (columns()[i].flags & zyatplace)
      return static_cast<int>(i) < t.fieldvalues.Count() ? static_cast<int>(i) : -1;
    return t.FindFieldnamenumber(columns()[i].name);
  }
  static std::vector<zycolumndef> defsof(const std::vector<zycolumn<Record>>& c) {
    std::vector<zycolumndef> out;
    for (const auto& x : c) out.push_back(x.def);
    return out;
  }
  static std::vector<zyfield<Record>> fieldsof(const std::vector<zycolumn<Record>>& c) {
    std::vector<zyfield<Record>> out;
    for (const auto& x : c) out.push_back(x.field);
    return out;
  }

  static std::vector<zyconvert<Record>> convertsof(const std::vector<zycolumn<Record>>& c) {
    std::vector<zyconvert<Record>> out;
    for (const auto& x : c) out.push_back(x.convert);
    return out;
  }

  static void read(tmysqljartable&, int, Record&, std::monostate) {}
  static void read(tmysqljartable& t, int i, Record& r, std::string Record::*m) {
    r.*m = t.getfield(i);
  }
  static void read(tmysqljartable& t, int i, Record& r, int Record::*m) {
    r.*m = t.getfieldasint(i);
  }
  static void read(tmysqljartable& t, int i, Record& r, std::int64_t Record::*m) {
    r.*m = t.getfieldasint64(i);
  }
  static void read(tmysqljartable& t, int i, Record& r, double Record::*m) {
    r.*m = t.getfieldasreal(i);
  }
  static void read(tmysqljartable& t, int i, Record& r, char16_t Record::*m) {
    r.*m = t.getfieldaschar(i);
  }
  static void read(tmysqljartable& t, int i, Record& r, bool Record::*m) {
    r.*m = t.getfieldasbool(i);
  }
  static void write(tmysqljartable&, int, const Record&, std::monostate) {}
  static void write(tmysqljartable& t, int i, const Record& r, std::string Record::*m) {
    t.putfield(i, r.*m);
  }
  static void write(tmysqljartable& t, int i, const Record& r, int Record::*m) {
    t.putfieldasint(i, r.*m);
  }
  static void write(tmysqljartable& t, int i, const Record& r, std::int64_t Record::*m) {
    t.putfieldasint64(i, r.*m);
  }
  static void write(tmysqljartable& t, int i, const Record& r, double Record::*m) {
    t.putfieldasreal(i, r.*m);
  }
  static void write(tmysqljartable& t, int i, const Record& r, char16_t Record::*m) {
    t.putfieldaschar(i, r.*m);
  }
  static void write(tmysqljartable& t, int i, const Record& r, bool Record::*m) {
    t.putfieldasbool(i, r.*m);
  }
};
