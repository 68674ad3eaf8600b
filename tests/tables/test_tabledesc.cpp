// Table descriptions on the real server: every described table made from its description reads
// back as described, an older layout is brought up to it with exactly the missing steps, and a
// record goes through the description to its row and back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <type_traits>

#include "tables/tableprotocol.h"
#include "tables/zyadv.h"
#include "tables/zychase.h"
#include "tables/zycourier.h"
#include "tables/zycustomer.h"
#include "tables/zydash.h"
#include "tables/zyerp.h"
#include "tables/zyhotel.h"
#include "tables/zyinvoice.h"
#include "tables/zykpi.h"
#include "tables/zylocation.h"
#include "tables/zymapping.h"
#include "tables/zymeasure.h"
#include "tables/zymessages.h"
#include "tables/zypatients.h"
#include "tables/zyprices.h"
#include "tables/zyreturns.h"
#include "tables/zysafety.h"
#include "tables/zysales.h"
#include "tables/zysendout.h"
#include "tables/zysettings.h"
#include "tables/zytray.h"
#include "tables/zytrends.h"
#include "tables/zyvouchers.h"
#include "tables/zyworkday.h"
#include "tests/tables/tablestest.h"

namespace {

namespace sql = platform::sql;

// Checks that one description per table serves creation, upgrade and the mapping between record
// and row. This record and the table class built on it exist only for these tests and bring
// together text, integers, a decimal, a flag, a single character and dates. A generic comparison
// turns the server's own account of a table into a short text of differences, used both for newly
// made tables and for upgraded ones. Recorded statements then show which steps an upgrade took,
// and that a second one takes none.
struct sampledefn {
  std::string code;
  std::string name;
  int qty = 0;
  std::int64_t big = 0;
  double price = 0;
  bool active = false;
  char16_t grade = 0;
  std::string stamp;  // yymmdd
  std::string due;    // a DATE column, as the server writes it
  std::string notes;
};

// Passes itself to its base as a template argument, so the base can work with the static table
// name and description below without being handed them in each call.
class tzysample : public tzytableprotocol<tzysample, sampledefn> {
 public:
  static constexpr const char* zytablename = "sample";
  // Ties each column to a record member by a member pointer. The order matters: it is the column
  // order of the CREATE text, and an upgrade uses it to place a missing column after its
  // neighbour. zykey puts a column into the primary key. The columns of an index also keep their
  // order, so StampCode is Stamp, then Code.
  static inline const zytabledesc<sampledefn> description{
      "sample",
      {{"Code", sqlvarcharnotnull(12), &sampledefn::code, zykey},
       {"Name", sqlvarcharnull(30), &sampledefn::name},
       {"Qty", sqlint(6), &sampledefn::qty},
       {"Big", sqlbigint(20), &sampledefn::big},
       {"Price", sqltype("DECIMAL(12,2) NULL DEFAULT NULL"), &sampledefn::price},
       {"Active", sqlbool(), &sampledefn::active},
       {"Grade", sqlcharnull(1), &sampledefn::grade},
       {"Stamp", sqlcharnull(6), &sampledefn::stamp},
       {"Due", sqltype("DATE NULL DEFAULT NULL"), &sampledefn::due},
       {"Notes", sqllongtext(), &sampledefn::notes}},
      {zyindex("NameIndex", {"Name"}), zyunique("StampCode", {"Stamp", "Code"})}};

  bool createsampletable(tMysqlJardatabase& db) { return createdescribed(db); }
  // Brings an older layout up to the description and then opens on column 0. A plain opencolumn
  // leaves the layout as it is, which the last test relies on.
  bool openprimary(const std::string& dbname) { return openupgraded(dbname, 0); }
};

std::string lower(std::string s) {
  // The character goes through unsigned char because std::tolower is undefined for negative
  // values, which bytes of UTF-8 text can have where char is signed.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The server's type of a described column: the first word of its type text, lower-cased.
std::string expectedtype(const zycolumndef& c) {
  // "VARCHAR(12) NOT NULL" becomes varchar(12); a text without a blank is taken whole, since find
  // then returns npos. The server reports INTEGER as int, so that word is shortened and a width
  // after it is kept. A bare int gets the display width the server adds, int(11).
  const std::string t = c.typetext();
  std::string type = lower(t.substr(0, t.find(' ')));
  if (type.rfind("integer", 0) == 0) type = "int" + type.substr(7);
  if (type == "int") type = "int(11)";
  return type;
}

// A NOT NULL column that is the only column of a unique index stands in for the primary key
// of a table without one.
bool standsinforkey(const zytablelayout& l, const zycolumndef& c) {
  // SHOW COLUMNS marks such a column PRI although no primary key exists, so the comparison has to
  // expect it. With a real primary key no other column gets the mark.
  if (!l.primarykey().empty()) return false;
  for (const zyindexdef& x : l.indexes())
    if (x.unique && x.columns.size() == 1 && platform::sametext(x.columns[0], c.name)) return true;
  return false;
}

class DescriptionTest : public tablestest::TablesTest {
 protected:
  void SetUp() override {
    tablestest::TablesTest::SetUp();
    db->connection->SetTracer([this](const std::string& s) { sent.push_back(s); });
  }
  void TearDown() override {
    // The tracer writes into this fixture's list, so it is taken off before the base closes things
    // down.
    if (db) db->connection->SetTracer(nullptr);
    tablestest::TablesTest::TearDown();
  }

  // What differs between the table on the server and the layout (empty when nothing).
  std::string differences(const zytablelayout& l, const std::string& table) {
    // Builds up a text instead of stopping at the first mismatch, so a failing test shows all the
    // differences at once. Column defaults are not compared.
    std::string out;
    const auto r = conn.Query("SHOW COLUMNS FROM " + sql::ident(table));
    const int field = r.FieldIndex("Field"), type = r.FieldIndex("Type"),
              null = r.FieldIndex("Null"), key = r.FieldIndex("Key");
    std::vector<const zycolumndef*> made;
    for (const zycolumndef& c : l.columns())
      if (!c.later()) made.push_back(&c);
    if (r.RowCount() != static_cast<int>(made.size()))
      out += "count " + std::to_string(r.RowCount()) + ";";
    // Stops at the shorter of the two lists, so with a wrong count the common columns are still
    // compared and no index runs out of range.
    for (int i = 0; i < r.RowCount() && i < static_cast<int>(made.size()); ++i) {
      const zycolumndef& c = *made[static_cast<std::size_t>(i)];
      if (!platform::sametext(r.Text(i, field), c.name)) out += "name " + r.Text(i, field) + ";";
      if (r.Text(i, type) != expectedtype(c))
        out += c.name + " type " + r.Text(i, type) + ";";
      // A primary key column is NOT NULL on the server even when its type text does not say so.
      const bool notnull = c.typetext().find("NOT NULL") != std::string::npos || c.iskey();
      if (r.Text(i, null) != (notnull ? "NO" : "YES")) out += c.name + " null;";
      if ((r.Text(i, key) == "PRI") != (c.iskey() || standsinforkey(l, c)))
        out += c.name + " key;";
    }
    const auto x = conn.Query("SHOW INDEX FROM " + sql::ident(table));
    std::map<std::string, std::string> found;  // index name -> "col,col" (unique marked "!")
    // SHOW INDEX returns one row for each column of an index, so rows are gathered by index name.
    // The mark for a unique index is written only while the entry is empty, that is once:
    // StampCode ends up as "!stamp,code,".
    for (int i = 0; i < x.RowCount(); ++i) {
      std::string& cols = found[lower(x.Text(i, x.FieldIndex("Key_name")))];
      if (cols.empty() && x.Text(i, x.FieldIndex("Non_unique")) == "0") cols = "!";
      cols += lower(x.Text(i, x.FieldIndex("Column_name"))) + ",";
    }
    std::map<std::string, std::string> wanted;
    if (!l.primarykey().empty()) {
      // The server names this index PRIMARY, which is lower-cased above like the other names.
      std::string& cols = wanted["primary"] = "!";
      for (const std::string& k : l.primarykey()) cols += lower(k) + ",";
    }
    for (const zyindexdef& d : l.indexes()) {
      std::string& cols = wanted[lower(d.name)] = d.unique ? "!" : "";
      for (const std::string& k : d.columns) cols += lower(k) + ",";
    }
    // Comparing whole maps catches missing and extra indexes, a wrong column order and a wrong
    // uniqueness in one step.
    if (found != wanted) out += "indexes;";
    return out;
  }

  // Counts statements, not occurrences: a statement that contains the part twice counts once.
  int sentwith(const std::string& part) const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const std::string& s) {
      return s.find(part) != std::string::npos;
    }));
  }

  std::vector<std::string> sent;
};

// Every described table, made by its class (or, for the tables the library only opens, from
// its description), reads back from SHOW COLUMNS and SHOW INDEX as described.
TEST_F(DescriptionTest, EveryTableReadsBackAsDescribed) {
  struct Case {
    // A reference, so the layout must outlive the cases; the descriptions are static and do.
    const zytablelayout& layout;
    std::function<bool()> create;
  };
  // The tag carries the class as a type, since a lambda argument cannot name one directly. The
  // result holds a copy of the member pointer and creates a fresh table object only when the case
  // runs, so building the list below touches no table.
  auto made = [&](auto tag, auto op) {
    return [this, op] {
      typename decltype(tag)::type t;
      return (t.*op)(*db);
    };
  };
  // For tables whose class offers no create method. Dropping first lets the CREATE succeed even if
  // the table already exists. The reference to the layout stays good because it names the static
  // description, not a temporary.
  auto plain = [&](const zytablelayout& l) {
    return [this, &l] {
      conn.Execute("DROP TABLE IF EXISTS " + sql::ident(l.table()));
      conn.Execute(l.createtext());
      return true;
    };
  };
  // A described table is checked only if it has an entry here, so a new one needs a line of its
  // own. The tag and the member pointer must name the same class, or the entry does not compile.
  const Case cases[] = {
      {tzysettings::description, plain(tzysettings::description)},
      {tzytray::description, plain(tzytray::description)},
      {tzyprices::description, plain(tzyprices::description)},
      {customerlayout, plain(customerlayout)},
      {tzyproducts::description, made(std::type_identity<tzyproducts>{}, &tzyproducts::createproductstable)},
      {tzyvca::description, made(std::type_identity<tzyvca>{}, &tzyvca::createvcatable)},
      {tzysales::description, made(std::type_identity<tzysales>{}, &tzysales::createsalestable)},
      {tzyworkingday::description, made(std::type_identity<tzyworkingday>{}, &tzyworkingday::createworkingdaytable)},
      {tzymapping::description, made(std::type_identity<tzymapping>{}, &tzymapping::createmappingtable)},
      {tzysafety::description, made(std::type_identity<tzysafety>{}, &tzysafety::createsafetytable)},
      {tzykpi::description, made(std::type_identity<tzykpi>{}, &tzykpi::createKPIDatatable)},
      {tzyreturn::description, made(std::type_identity<tzyreturn>{}, &tzyreturn::createreturntable)},
      {tzydash::description, made(std::type_identity<tzydash>{}, &tzydash::createdashtable)},
      {tzyinvoice::description, made(std::type_identity<tzyinvoice>{}, &tzyinvoice::createinvoicetable)},
      {tzysendout::description, made(std::type_identity<tzysendout>{}, &tzysendout::createsendouttable)},
      {tzytrends::description, made(std::type_identity<tzytrends>{}, &tzytrends::createTrendsdatatable)},
      {tzyerp::description, made(std::type_identity<tzyerp>{}, &tzyerp::createerptable)},
      {tzyerplog::description, made(std::type_identity<tzyerplog>{}, &tzyerplog::createerplogtable)},
      {tzyhotel::description, made(std::type_identity<tzyhotel>{}, &tzyhotel::createhoteltable)},
      {tzycheckout::description, made(std::type_identity<tzycheckout>{}, &tzycheckout::createCheckouttable)},
      {tzycourier::description, made(std::type_identity<tzycourier>{}, &tzycourier::createcouriertable)},
      {tzychaser::description, made(std::type_identity<tzychaser>{}, &tzychaser::createChasetable)},
      {tzymessage::description, made(std::type_identity<tzymessage>{}, &tzymessage::createMessagetable)},
      {tzylocation::description, made(std::type_identity<tzylocation>{}, &tzylocation::createlocationtable)},
      {tzyMeasure::description, made(std::type_identity<tzyMeasure>{}, &tzyMeasure::createmeasuretable)},
      {tzytracker::description, made(std::type_identity<tzytracker>{}, &tzytracker::createtrackertable)},
      {tzyadvname::description, made(std::type_identity<tzyadvname>{}, &tzyadvname::createadvnametable)},
      {tzyadvbasket::description, made(std::type_identity<tzyadvbasket>{}, &tzyadvbasket::createadvbaskettable)},
      {tzyadvcustomer::description,
       made(std::type_identity<tzyadvcustomer>{}, &tzyadvcustomer::createadvcustomertable)},
      {tzyadvtrail::description, made(std::type_identity<tzyadvtrail>{}, &tzyadvtrail::createadvtrailtable)},
      {tzyvoucher::description, made(std::type_identity<tzyvoucher>{}, &tzyvoucher::createvouchertable)},
      {tzyvouchproducts::description,
       made(std::type_identity<tzyvouchproducts>{}, &tzyvouchproducts::createvouchproductstable)},
      {tzypatientreg::description, made(std::type_identity<tzypatientreg>{}, &tzypatientreg::createpatientregtable)},
      {tzypatientorder::description,
       made(std::type_identity<tzypatientorder>{}, &tzypatientorder::createpatientordertable)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout.table());
    // A table that cannot be created ends the test, while a difference in layout is only noted and
    // the remaining tables are still checked.
    ASSERT_TRUE(c.create());
    EXPECT_EQ(differences(c.layout, c.layout.table()), "");
  }
}

TEST_F(DescriptionTest, TheCustomerUpgradeLinesComeFromItsLayout) {
  // Asserted first, because front, back and index 20 below need a list that is long enough.
  ASSERT_EQ(customerupgradelines.size(), 58u);
  // Each line gives the column, its type and the column it follows. The position is part of the
  // check, since AFTER can only name a column that exists by then.
  EXPECT_EQ(customerupgradelines.front(), "Owner=CHAR(4) Null AFTER `BankAccount`");
  EXPECT_EQ(customerupgradelines[20], "CreditCheck=CHAR(1) DEFAULT '1' AFTER `CreditLimit`");
  EXPECT_EQ(customerupgradelines.back(), "PrefDesigner=SMALLINT(2) NULL AFTER `LockReason`");
  EXPECT_EQ(customerlayout.count(), 92);
}

TEST_F(DescriptionTest, TheCreateTextIsBuiltFromTheColumnBuilders) {
  // Without an argument the text uses the table's own name.
  EXPECT_EQ(tzytrends::description.createtext(),
            "CREATE TABLE `trends` (`Trendkey` VARCHAR(27) NOT NULL,`Customerid` CHAR(10) NULL "
            "DEFAULT NULL,`DateCat` CHAR(1) NULL DEFAULT NULL,`StartDate` CHAR(6) NULL DEFAULT "
            "NULL,`Trendcode` VARCHAR(10) NULL DEFAULT NULL,`Trendval` VARCHAR(12) NULL DEFAULT "
            "NULL,`Trenddescription` VARCHAR(30) NULL DEFAULT NULL,PRIMARY KEY (`Trendkey`))");
  // The name passed in replaces only the table name. The text also fixes the defaults that the
  // type builders add, such as 0 for numbers and '0' for a flag, and the order of the parts:
  // columns, indexes, then the primary key.
  EXPECT_EQ(tzysample::description.createtext("other"),
            "CREATE TABLE `other` (`Code` VARCHAR(12) NOT NULL,`Name` VARCHAR(30) NULL DEFAULT "
            "NULL,`Qty` INT(6) DEFAULT 0,`Big` BIGINT(20) DEFAULT 0,`Price` DECIMAL(12,2) NULL "
            "DEFAULT NULL,`Active` CHAR(1) DEFAULT '0',`Grade` CHAR(1) NULL DEFAULT NULL,"
            "`Stamp` CHAR(6) NULL DEFAULT NULL,`Due` DATE NULL DEFAULT NULL,`Notes` LONGTEXT "
            "NULL,INDEX `NameIndex` (`Name`),UNIQUE INDEX `StampCode` (`Stamp`,`Code`),PRIMARY "
            "KEY (`Code`))");
  // No key at all: the last column closes the list.
  const zytabledesc<sampledefn> bare{"bare", {{"Code", sqlvarcharnull(4), &sampledefn::code}}};
  // There must be no comma left over before the closing bracket.
  EXPECT_EQ(bare.createtext(), "CREATE TABLE `bare` (`Code` VARCHAR(4) NULL DEFAULT NULL)");
}

TEST_F(DescriptionTest, AnOlderLayoutGetsExactlyWhatItLacks) {
  // Lacks Price, Grade, Due and both indexes, has Name at 10 instead of 30 characters and Big as a
  // 32-bit INT. Qty has no default of 0, which is not a reason for a change.
  conn.Execute(
      "CREATE TABLE sample (Code VARCHAR(12) NOT NULL, Name VARCHAR(10) NULL, Qty INT(6), "
      "Big INT(11) DEFAULT 0, Active CHAR(1) DEFAULT \"0\", Stamp CHAR(6) NULL, "
      "Notes LONGTEXT NULL, PRIMARY KEY (Code))");
  conn.Execute("INSERT INTO sample (Code, Name, Qty, Big) VALUES (\"k1\", \"older name\", 4, 7)");
  // Only the statements of the upgrade itself are to be counted.
  sent.clear();

  tzysample t;
  ASSERT_TRUE(t.openprimary(dbname));
  EXPECT_EQ(differences(tzysample::description, "sample"), "");
  // Three columns added in place, Name widened, Big made 64-bit, two indexes added.
  EXPECT_EQ(sentwith(" ADD `Price` DECIMAL(12,2) NULL DEFAULT NULL AFTER `Big`"), 1);
  EXPECT_EQ(sentwith(" ADD `Grade` CHAR(1) NULL DEFAULT NULL AFTER `Active`"), 1);
  EXPECT_EQ(sentwith(" ADD `Due` DATE NULL DEFAULT NULL AFTER `Stamp`"), 1);
  EXPECT_EQ(sentwith("CHANGE COLUMN `Name`"), 1);
  EXPECT_EQ(sentwith("CHANGE COLUMN `Big`"), 1);
  // With one change each for Name and Big, a total of two proves that no other column was altered.
  EXPECT_EQ(sentwith("CHANGE COLUMN"), 2);
  EXPECT_EQ(sentwith("ADD INDEX `NameIndex` (`Name`)"), 1);
  EXPECT_EQ(sentwith("ADD UNIQUE INDEX `StampCode` (`Stamp`,`Code`)"), 1);
  // The old table already has its key, and adding a second one would fail.
  EXPECT_EQ(sentwith("ADD PRIMARY KEY"), 0);
  // The stored row must come through the widening and the added columns with its values intact.
  EXPECT_EQ(one("SELECT CONCAT_WS(\"|\", Code, Name, Qty, Big) FROM sample"), "k1|older name|4|7");

  // Up to date: opening again changes nothing.
  t.close();
  sent.clear();
  ASSERT_TRUE(t.openprimary(dbname));
  EXPECT_EQ(sentwith("ALTER TABLE"), 0);
  // Asks for the upgrade directly, so its result is checked as well as the absence of ALTER
  // statements.
  EXPECT_EQ(t.upgradelayout(), zytablelayout::upgraderesult::unchanged);
}

TEST_F(DescriptionTest, ARecordGoesToItsRowAndBackUnchanged) {
  tzysample t;
  ASSERT_TRUE(t.createsampletable(*db));
  ASSERT_TRUE(t.openprimary(dbname));
  // Chosen at the edges: characters of several bytes in text and in the single-character column,
  // numbers beyond 32 bits up to the largest 64-bit one, negative values, a name that fills all 30
  // characters, line breaks and a text of 5000 characters. Prices keep to two decimals, because
  // the column would round anything finer.
  const sampledefn cases[] = {
      {"E1", "Café € 5", 12, 9000000000123LL, 1234.56, true, u'é', "261212", "2026-12-12",
       "two\r\nlines"},
      {"N0", "", 0, -1, -0.5, false, u'Z', "000101", "1999-01-31", ""},
      {"MAX", std::string(30, 'x'), -2147483647, 9223372036854775807LL, 99999.99, true, u'€',
       "991231", "2099-12-31", std::string(5000, 'n')},
  };
  for (const sampledefn& c : cases) {
    t.cleardata();
    t.d = c;
    ASSERT_TRUE(t.adddata()) << c.code << " " << globaljarerror->errormess;
  }
  // Rows may still be waiting in memory, and the second object below can only find what has
  // reached the table.
  ASSERT_TRUE(t.forceflush());

  // A separate object, so the values compared cannot be left over from the one that wrote them.
  tzysample other;
  ASSERT_TRUE(other.openprimary(dbname));
  for (const sampledefn& c : cases) {
    SCOPED_TRACE(c.code);
    // Only the code is set after clearing, so the other fields have to be filled from the row.
    other.cleardata();
    other.d.code = c.code;
    ASSERT_TRUE(other.getself());
    ASSERT_TRUE(other.readdata());
    const sampledefn& r = other.d;
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.qty, c.qty);
    EXPECT_EQ(r.big, c.big);
    // Allows for the last bits of a double, since a value such as 1234.56 has no exact binary
    // form.
    EXPECT_DOUBLE_EQ(r.price, c.price);
    EXPECT_EQ(r.active, c.active);
    EXPECT_EQ(r.grade, c.grade);
    EXPECT_EQ(r.stamp, c.stamp);
    EXPECT_EQ(r.due, c.due);
    EXPECT_EQ(r.notes, c.notes);
  }
  // Looks at the stored form: false is the character 0, and -0.5 gets the two decimals of its
  // column.
  EXPECT_EQ(one("SELECT CONCAT_WS(\"|\", Active, Price) FROM sample WHERE Code = \"N0\""),
            "0|-0.50");

  // A row of NULLs reads as empty text, zeros and false.
  conn.Execute("INSERT INTO sample (Code) VALUES (\"nul\")");
  // The row was inserted past this object, so it is closed and opened again to load it.
  other.close();
  ASSERT_TRUE(other.openprimary(dbname));
  // Fills the record with a full case first, so empty values after the read must come from the row
  // and not from a record that was empty before.
  other.d = cases[0];
  other.d.code = "nul";
  ASSERT_TRUE(other.getself());
  ASSERT_TRUE(other.readdata());
  EXPECT_EQ(other.d.name, "");
  EXPECT_EQ(other.d.price, 0);
  EXPECT_EQ(other.d.grade, u'\0');
  EXPECT_EQ(other.d.due, "");
  EXPECT_EQ(other.d.qty, 0);       // the column's default
  EXPECT_FALSE(other.d.active);    // the column's default "0"
}

TEST_F(DescriptionTest, AColumnTheRowLacksLeavesItsFieldAlone) {
  conn.Execute("CREATE TABLE sample (Code VARCHAR(12) NOT NULL, Qty INT, PRIMARY KEY (Code))");
  conn.Execute("INSERT INTO sample VALUES (\"a\", 3)");
  tzysample t;
  ASSERT_TRUE(t.opencolumn(dbname, 0));  // no upgrade
  // Stands for a value set before the read. The table has no Name column, so neither the search
  // nor the read may touch this member. Code that reads from an older layout therefore has to
  // clear the record first if it does not want earlier values to remain.
  t.d.name = "kept";
  t.d.code = "a";
  ASSERT_TRUE(t.getself());
  ASSERT_TRUE(t.readdata());
  EXPECT_EQ(t.d.qty, 3);
  EXPECT_EQ(t.d.name, "kept");
}

}  // namespace
