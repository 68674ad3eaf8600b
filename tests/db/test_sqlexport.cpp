// Scripts and CSV files of a table against the test server: the export file byte for byte,
// selections by a match text, statements of at most 1001 rows, export and import of awkward
// values, sync scripts, CSV loads through the connector's local-infile handler, and CSV files
// written for spreadsheet programs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/qzrfiles.h"
#include "db/mysqltemptable.h"
#include "db/sqlexport.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sqldataset.h"
#include "platform/sqlhelpers.h"
#include "platform/stringlist.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "tests/db/dbtest.h"
#include "tests/platform/sql/cutproxy.h"

namespace sql = platform::sql;
using sqltest::CutProxy;

namespace {

class SqlExportTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    conn.Execute(
        "CREATE TABLE lenses (id INT NOT NULL DEFAULT 0, code VARCHAR(5) NOT NULL, name "
        "VARCHAR(30) NULL, qty INT NULL, PRIMARY KEY (id), KEY (code)) DEFAULT CHARSET=latin1");
  }
  std::string header() const {
    const std::string date =
        platform::datetimetostr(dbtest::startclock(), platform::appformatsettings());
    return "\r\n-- Corvell Design SQL Export File\r\n-- ********************************\r\n\r\n"
           "-- Database: `" +
           dbname + "` " + date +
           "\r\n\r\nSET SQL_MODE=\"NO_AUTO_VALUE_ON_ZERO\";\r\n"
           "\r\nUSE `" +
           dbname + "`;\r\n\r\n";
  }
  static std::string read(const std::string& file) { return testsupport::TempDir::read(file); }
  static std::vector<std::string> lines(const std::string& file) {
    platform::StringList l;
    l.LoadFromFile(file);
    return l.Lines();
  }
  std::vector<std::string> rows(const std::string& query) {
    const platform::SqlResult r = conn.Query(query);
    std::vector<std::string> out;
    for (int i = 0; i < r.RowCount(); ++i) {
      std::string line;
      for (int f = 0; f < r.FieldCount(); ++f)
        line += (f ? "|" : "") + (r.IsNull(i, f) ? std::string("NULL") : r.Text(i, f));
      out.push_back(line);
    }
    return out;
  }
  // Imports a script of two rows into t: without a refusal the rows are stored and select
  // gives stored; with one, the import stops at the second row with it and table stays empty.
  void expectimport(tmysqljartable& t, const std::string& file, const std::string& table,
                    const std::string& refusal, const std::string& select, const std::string& stored) {
    if (refusal.empty()) {
      EXPECT_TRUE(ImportSQL(t, file));
      EXPECT_EQ(rows(select), std::vector<std::string>{stored});
      return;
    }
    try {
      (void)ImportSQL(t, file);
      ADD_FAILURE() << "imported";
    } catch (const platform::SqlError& e) {
      EXPECT_NE(std::string(e.what()).find("Import of " + file + " stopped at statement 1: row 2: " + refusal +
                                           "; 0 statements committed"),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM " + table), std::vector<std::string>{"0"});
  }
  // Two rows of values for the columns names, loaded into the (emptied) table from a CSV file
  // (the second row's values in quotes when quotesecond) and imported from a script as the
  // exports write it; each path refuses the second row with refusal, or stores it so that
  // select gives stored.
  void expectloadandimport(const std::string& table, const std::vector<std::string>& names,
                           const std::vector<std::string>& row1, const std::vector<std::string>& row2,
                           bool quotesecond, const std::string& refusal, const std::string& select,
                           const std::string& stored) {
    {
      SCOPED_TRACE("the CSV load");
      conn.Execute("DELETE FROM " + table);
      tmysqljartable& t = opentable(table);
      std::string header, line1, line2;
      for (std::size_t k = 0; k < names.size(); ++k) {
        header += (k ? ";" : "") + names[k];
        line1 += (k ? ";" : "") + row1[k];
        line2 += (k ? ";" : "") + (quotesecond ? "\"" + row2[k] + "\"" : row2[k]);
      }
      const std::string file =
          layer->temp.write(table + ".csv", header + "\r\n" + line1 + "\r\n" + line2 + "\r\n");
      globaljarerror->clearerror();
      const bool loaded = LoadfromCSV(t, file, 'I');
      if (refusal.empty()) {
        EXPECT_TRUE(loaded) << globaljarerror->errormess;
        EXPECT_EQ(rows(select), std::vector<std::string>{stored});
      } else {
        EXPECT_FALSE(loaded);
        EXPECT_NE(globaljarerror->errormess.find(file + " refused at row 2: " + refusal),
                  std::string::npos)
            << globaljarerror->errormess;
        EXPECT_EQ(rows("SELECT COUNT(*) FROM " + table), std::vector<std::string>{"0"});
      }
    }
    {
      SCOPED_TRACE("the import of a script");
      conn.Execute("DELETE FROM " + table);
      tmysqljartable& t = opentable(table);
      std::string list, values1, values2;
      for (std::size_t k = 0; k < names.size(); ++k) {
        list += (k ? ",`" : "`") + names[k] + "`";
        values1 += (k ? "," : "") + sql::str(conn, row1[k]);
        values2 += (k ? "," : "") + sql::str(conn, row2[k]);
      }
      const std::string file = layer->temp.write(
          table + ".sql", "INSERT INTO `" + table + "` (" + list + ") VALUES\r\n(" + values1 +
                              "),\r\n(" + values2 + ");\r\n");
      expectimport(t, file, table, refusal, select, stored);
    }
  }
  void trace() {
    sent.clear();
    db->connection->SetTracer([this](const std::string& s) { sent.push_back(s); });
  }
  std::string sentwith(const std::string& part) const {
    for (const std::string& s : sent)
      if (s.find(part) != std::string::npos) return s;
    return "<not sent>";
  }
  std::vector<std::string> sent;
};

TEST_F(SqlExportTest, ExportFileByteForByte) {
  conn.Execute(
      "INSERT INTO lenses VALUES (1, \"A1\", \"Plain\", 5), (2, \"B'2\", \"Back\\\\slash\", NULL)");
  tmysqljartable& t = opentable("lenses");
  const std::string file = layer->temp / "lenses.sql";
  ASSERT_TRUE(ExportSQL(t, "", file));
  EXPECT_EQ(read(file), header() +
                            "CREATE TABLE IF NOT EXISTS `lenses` (\r\n"
                            "  `id` int(11) NOT NULL default '0',\r\n"
                            "  `code` varchar(5) NOT NULL,\r\n"
                            "  `name` varchar(30) default NULL,\r\n"
                            "  `qty` int(11) default NULL,\r\n"
                            "  PRIMARY KEY  (`id`),\r\n"
                            "  KEY `code` (`code`)\r\n"
                            ") ENGINE=InnoDB DEFAULT CHARSET=latin1;\r\n"
                            "\r\n"
                            "-- \r\n"
                            "-- Dumping data for table `lenses`\r\n"
                            "-- \r\n"
                            "\r\n"
                            "INSERT INTO `lenses` (`id`,`code`,`name`,`qty`) VALUES\r\n"
                            "('1','A1','Plain','5'),\r\n"
                            "('2','B\\'2','Back\\\\slash','');\r\n");
  EXPECT_EQ(t.lastsql(), "SELECT * FROM `lenses`");
  EXPECT_EQ(t.numberofrecords(), 2);
}

TEST_F(SqlExportTest, EmptyTableHasNoInsertHeader) {
  tmysqljartable& t = opentable("lenses");
  const std::string file = layer->temp / "empty.sql";
  ASSERT_TRUE(ExportSQL(t, "", file));
  const std::string text = read(file);
  const std::string tail =
      "latin1;\r\n\r\n-- \r\n-- Dumping data for table `lenses`\r\n-- \r\n\r\n";
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.find("INSERT"), std::string::npos);
  EXPECT_NE(text.find("CREATE TABLE IF NOT EXISTS `lenses`"), std::string::npos);
}

TEST_F(SqlExportTest, MatchTextSelectsRowsWhoseTextContainsIt) {
  conn.Execute(
      "INSERT INTO lenses VALUES (1, \"A\", \"O'Brien\", 1), (2, \"B\", \"50% off\", 2),"
      " (3, \"C\", \"500 units\", 3), (4, \"O'B\", \"x\", 4), (5, \"D\", \"a_b\", 5),"
      " (6, \"E\", \"axb\", 6)");
  tmysqljartable& t = opentable("lenses");
  struct Case {
    std::string match;
    std::vector<std::string> ids;
  } cases[] = {
      {"O'B", {"1", "4"}},                     // either text column
      {"50%", {"2"}},                          // "%" stands for itself
      {"a_b", {"5"}},                          // and so does "_"
      {"  ", {"1", "2", "3", "4", "5", "6"}},  // a blank match text: every row
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ExportSQL(t, c.match, layer->temp / "match.sql"));
    std::vector<std::string> ids;
    for (t.gotofirst(); t.TableActive() && !t.cds->Eof(); t.cds->Next())
      ids.push_back(t.cds->AsText(0));
    EXPECT_EQ(ids, c.ids) << c.match;
  }
  ASSERT_TRUE(ExportSQL(t, "O'B", layer->temp / "match.sql"));
  EXPECT_EQ(t.lastsql(), "SELECT * FROM `lenses` WHERE 1>1 OR `code` LIKE _latin1 X'254F274225' "
                        "ESCAPE '!' OR `name` LIKE _latin1 X'254F274225' ESCAPE '!'");
  ASSERT_TRUE(ExportSQL(t, "50%", layer->temp / "match.sql"));
  EXPECT_EQ(t.lastsql(), "SELECT * FROM `lenses` WHERE 1>1 OR `code` LIKE '%50!%%' ESCAPE '!' OR "
                         "`name` LIKE '%50!%%' ESCAPE '!'");
}

TEST_F(SqlExportTest, ImportScriptsHoldAtMost1001RowsPerStatement) {
  tmysqljartable& t = opentable("settings");
  StringList data;
  for (int i = 0; i < 2500; ++i) data.Add("K" + std::to_string(i) + ";V" + std::to_string(i));
  const std::string file = layer->temp / "import.sql";
  ASSERT_TRUE(MakeImportSQL(t, data, ';', file, ""));
  const std::vector<std::string> l = lines(file);
  std::vector<int> statements;
  for (const std::string& line : l) {
    if (line == "INSERT INTO `settings` (`IDField`,`Setting`,`Comment`) VALUES")
      statements.push_back(0);
    else if (!line.empty() && line[0] == '(')
      ++statements.back();
  }
  EXPECT_EQ(statements, (std::vector<int>{1001, 1001, 498}));
  EXPECT_EQ(l[14], "INSERT INTO `settings` (`IDField`,`Setting`,`Comment`) VALUES");
  EXPECT_EQ(l[15], "('K0','V0',''),");  // two values for three columns
  EXPECT_EQ(l[15 + 1000], "('K1000','V1000','');");
  EXPECT_EQ(l.back(), "('K2499','V2499','');");
  ASSERT_TRUE(ImportSQL(t, file));
  EXPECT_EQ(count("settings"), 2500);
  EXPECT_EQ(one("SELECT Comment FROM settings WHERE IDField = \"K7\""), "");

  // A statement ended at exactly 1001 rows is not ended twice; quoted values keep their
  // delimiter; another action word is used as given.
  StringList exact;
  for (int i = 0; i < 1001; ++i) exact.Add("\"A;" + std::to_string(i) + "\";x");
  ASSERT_TRUE(MakeImportSQL(t, exact, ';', file, "REPLACE INTO "));
  const std::vector<std::string> e = lines(file);
  EXPECT_EQ(e[14], "REPLACE INTO `settings` (`IDField`,`Setting`,`Comment`) VALUES");
  EXPECT_EQ(e[15], "('A;0','x',''),");
  EXPECT_EQ(e.back(), "('A;1000','x','');");
}

TEST_F(SqlExportTest, AwkwardValuesSurviveExportAndImport) {
  conn.Execute(
      "CREATE TABLE rt (id INT NOT NULL, t VARCHAR(40) NULL, m TEXT NULL, PRIMARY KEY (id))"
      " DEFAULT CHARSET=latin1");
  const std::vector<std::string> values = {
      "O'Brien",      "ends with \\", "back\\slash \"dq\"", "'",           "\\'",     "''",
      ";semi;colon;", "é £ € ü",      "-- not a comment",   "line\nbreak", "50% _x_",
  };
  for (std::size_t i = 0; i < values.size(); ++i)
    conn.Execute("INSERT INTO rt VALUES (" + sql::num(static_cast<std::int64_t>(i)) + ", " +
                 sql::str(conn, values[i]) + ", " + sql::str(conn, values[values.size() - 1 - i]) +
                 ")");
  conn.Execute("INSERT INTO rt VALUES (99, NULL, NULL)");
  const std::vector<std::string> before = rows("SELECT id, t, m FROM rt ORDER BY id");
  tmysqljartable& t = opentable("rt");
  const std::string file = layer->temp / "rt.sql";
  ASSERT_TRUE(ExportSQL(t, "", file));
  t.close();
  conn.Execute("DROP TABLE rt");

  tmysqljartable& settings = opentable("settings");
  ASSERT_TRUE(ImportSQL(settings, file));
  std::vector<std::string> expected = before;
  expected.back() = "99||";  // NULL is written as an empty text
  EXPECT_EQ(rows("SELECT id, t, m FROM rt ORDER BY id"), expected);
  // The session is back on the engine's sql_mode and the table's selection is open again.
  EXPECT_EQ(db->connection->Query("SELECT @@SESSION.sql_mode").Text(0, 0),
            "NO_ENGINE_SUBSTITUTION");
  EXPECT_TRUE(settings.TableActive());
  EXPECT_EQ(settings.lastsql(), "SELECT * FROM `settings` LIMIT 5000");
}

TEST_F(SqlExportTest, ScriptsWithoutTheirUseLines) {
  conn.Execute("INSERT INTO lenses VALUES (1, \"A1\", \"Plain\", 5)");
  tmysqljartable& t = opentable("lenses");
  const std::string file = layer->temp / "lenses.sql";
  ASSERT_TRUE(ExportSQL(t, "", file));
  std::string text = read(file);
  const std::string use = "USE `" + dbname + "`;";
  text.replace(text.find(use), use.size(), "Use `t_elsewhere`;");
  layer->temp.write("lenses.sql", text);
  conn.Execute("DELETE FROM lenses");

  EXPECT_THROW((void)ImportSQL(t, file), platform::SqlError);
  EXPECT_EQ(count("lenses"), 0);
  // The session stays in the table's database after the failure.
  EXPECT_EQ(db->connection->Query("SELECT DATABASE()").Text(0, 0), dbname);

  ASSERT_TRUE(ImportSQLwithoutUses(t, file));
  EXPECT_EQ(rows("SELECT * FROM lenses"), (std::vector<std::string>{"1|A1|Plain|5"}));
  // The copy was made elsewhere: nothing lands in the local folder.
  if (std::filesystem::exists(layer->localfolderpath))
    for (const auto& entry : std::filesystem::directory_iterator(layer->localfolderpath))
      ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(SqlExportTest, SyncScriptOfTheHeldRows) {
  conn.Execute(
      "INSERT INTO lenses VALUES (1, \"A1\", \"One\", 5), (2, \"B2\", \"Two\", 6), (3, \"C3\", "
      "\"Three\", 7)");
  tmysqljartable& t = opentable("lenses");
  ASSERT_TRUE(t.runsql("select * from lenses where id <= 2"));
  const std::string file = layer->temp / "sync.sql";
  ASSERT_TRUE(MakeSyncSQL(t, file, "REPLACE INTO "));
  EXPECT_EQ(read(file), header() +
                            "-- \r\n"
                            "-- Dumping data for table `lenses`\r\n"
                            "-- \r\n"
                            "\r\n"
                            "REPLACE INTO `lenses` (`id`,`code`,`name`,`qty`) VALUES\r\n"
                            "('1','A1','One','5'),\r\n"
                            "('2','B2','Two','6');\r\n");
  EXPECT_FALSE(std::filesystem::exists(layer->temp / "sync.log"));
  conn.Execute("UPDATE lenses SET name = \"changed\"");
  ASSERT_TRUE(ImportSQL(t, file));
  EXPECT_EQ(rows("SELECT name FROM lenses ORDER BY id"),
            (std::vector<std::string>{"One", "Two", "changed"}));
}

class CsvLoadTest : public SqlExportTest {
 protected:
  void SetUp() override {
    SqlExportTest::SetUp();
    conn.Execute("INSERT INTO lenses VALUES (1, \"A1\", \"Old\", 1)");
  }
};

TEST_F(CsvLoadTest, ModesAndTheStatementSent) {
  struct Case {
    char mode;
    std::string word;        // what stands between the file name and INTO
    std::string nameofrow1;  // after the load
  } cases[] = {
      {'R', " REPLACE ", "New"},
      {'G', " IGNORE ", "Old"},
      {'I', "  ", "Old"},  // a plain LOAD DATA LOCAL keeps existing rows too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.mode));
    conn.Execute("DELETE FROM lenses WHERE id > 1");
    conn.Execute("UPDATE lenses SET name = \"Old\"");
    const std::string file =
        layer->temp.write("inbox/lenses.csv",
                          "id;code;name;qty\r\n1;A1;New;1\r\n\r\n3;C3;\"Semi;colon\";7\r\n\r\n");
    tmysqljartable& t = opentable("lenses");
    trace();
    const bool savedwritetolog = globaljarsession->writetolog;
    ASSERT_TRUE(LoadfromCSV(t, file, c.mode)) << globaljarerror->errormess;
    EXPECT_EQ(globaljarsession->writetolog, savedwritetolog);
    EXPECT_EQ(sentwith("LOAD DATA"), "LOAD DATA LOCAL INFILE '" + file + "'" + c.word +
                                         "INTO TABLE `lenses` FIELDS TERMINATED BY ';' ENCLOSED BY "
                                         "'\"' ESCAPED BY '' LINES TERMINATED BY X'0D0A' "
                                         "IGNORE 1 ROWS");
    EXPECT_EQ(read(file), "id;code;name;qty\r\n1;A1;New;1\r\n3;C3;\"Semi;colon\";7\r\n");
    EXPECT_EQ(rows("SELECT * FROM lenses ORDER BY id"),
              (std::vector<std::string>{"1|A1|" + c.nameofrow1 + "|1", "3|C3|Semi;colon|7"}));
  }
}

// The statement reads the same in every mode. The server takes the file's name only as a plain
// quoted text: a name holding a quote or a backslash is loaded from a copy of a plain name,
// which is gone after the load.
TEST_F(CsvLoadTest, LineBreakCharacterSetAndFileName) {
  tmysqljartable& t = opentable("lenses");
  trace();
  int id = 4;
  for (const char* name : {"it's here.csv", "in\\box.csv"}) {
    SCOPED_TRACE(name);
    ++id;
    const std::string file =
        layer->temp.write(name, "id,code,name,qty\n" + std::to_string(id) + ",E5,Zoë €,2\n");
    sent.clear();
    ASSERT_TRUE(LoadfromCSV(t, file, 'I')) << globaljarerror->errormess;
    const std::string statement = sentwith("LOAD DATA");
    const std::string head = "LOAD DATA LOCAL INFILE '";
    const std::string tail =
        "'  INTO TABLE `lenses` CHARACTER SET utf8mb4 FIELDS TERMINATED BY ',' ENCLOSED BY '\"' "
        "ESCAPED BY '' LINES TERMINATED BY X'0A' IGNORE 1 ROWS";
    ASSERT_EQ(statement.rfind(head, 0), 0u) << statement;
    ASSERT_GT(statement.size(), head.size() + tail.size()) << statement;
    EXPECT_EQ(statement.substr(statement.size() - tail.size()), tail);
    const std::string copy =
        statement.substr(head.size(), statement.size() - head.size() - tail.size());
    EXPECT_NE(copy, file);
    EXPECT_TRUE(platform::sql::isplaintext(copy)) << copy;
    EXPECT_FALSE(platform::fileexists(copy)) << copy;
    EXPECT_TRUE(platform::fileexists(file));
    EXPECT_EQ(rows("SELECT name FROM lenses WHERE id = " + std::to_string(id)),
              (std::vector<std::string>{"Zoë €"}));
  }

  EXPECT_FALSE(LoadfromCSV(t, layer->temp.write("empty.csv", ""), 'I'));
  EXPECT_FALSE(LoadfromCSV(t, layer->temp / "missing.csv", 'I'));
}

// A session a script left without backslash escapes reads the statement's file name and line
// break as they are meant: the file loads the same.
TEST_F(CsvLoadTest, LoadsTheSameWithoutBackslashEscapes) {
  tmysqljartable& t = opentable("lenses");
  db->connection->Execute("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
  const std::string file =
      layer->temp.write("it's\\here.csv", "id;code;name;qty\r\n6;F6;a\\b;3\r\n7;G7;c;4\r\n");
  ASSERT_TRUE(LoadfromCSV(t, file, 'I')) << globaljarerror->errormess;
  EXPECT_EQ(rows("SELECT CONCAT_WS('|', code, name, qty) FROM lenses WHERE id > 5 ORDER BY id"),
            (std::vector<std::string>{"F6|a\\b|3", "G7|c|4"}));
}

TEST_F(CsvLoadTest, LocalInfileIsForTheOneFileOfTheCall) {
  const std::string wanted = layer->temp.write("wanted.csv", "id;code;name;qty\r\n8;H8;x;1\r\n");
  const std::string other = layer->temp.write("other.csv", "id;code;name;qty\r\n9;I9;x;1\r\n");
  platform::SqlConnection& c = *db->connection;
  const std::string load = "LOAD DATA LOCAL INFILE " + sql::str(c, other) +
                           " INTO TABLE lenses FIELDS TERMINATED BY ';' IGNORE 1 ROWS";
  // The server asks for another file than the one allowed: refused.
  try {
    c.ExecuteLocalInfile(load, wanted);
    ADD_FAILURE() << "another file was read";
  } catch (const platform::SqlError& e) {
    EXPECT_NE(std::string(e.what()).find("Local infile refused"), std::string::npos) << e.what();
  }
  // Outside a call nothing may be read.
  EXPECT_THROW(c.Execute(load), platform::SqlError);
  EXPECT_EQ(count("lenses"), 1);
  // The connection is still usable, and the allowed file loads.
  EXPECT_EQ(c.ExecuteLocalInfile(load, other), 1u);
  EXPECT_EQ(count("lenses"), 2);
}

TEST_F(CsvLoadTest, ServerRefusalIsError17) {
  tmysqljartable& t = opentable("lenses");
  conn.Execute("DROP TABLE lenses");
  globaljarerror->clearerror();
  EXPECT_FALSE(LoadfromCSV(t, layer->temp.write("l.csv", "a;b\r\n1;2\r\n"), 'R'));
  EXPECT_EQ(globaljarerror->errorcode, 17);
  EXPECT_NE(globaljarerror->errormess.find("doesn't exist"), std::string::npos)
      << globaljarerror->errormess;
}

TEST_F(CsvLoadTest, SavedCsvLoadsBack) {
  conn.Execute(
      "CREATE TABLE pricelist (id INT NOT NULL, price DOUBLE, name VARCHAR(30), big BIGINT,"
      " PRIMARY KEY (id)) DEFAULT CHARSET=latin1");
  conn.Execute(
      "INSERT INTO pricelist VALUES (1, 2.5, \"Say \\\"hi\\\", café\", 7), (2, NULL, NULL, NULL)");
  conn.Execute("CREATE TABLE pricelist2 LIKE pricelist");
  tmysqljartable& t = opentable("pricelist");
  const std::string file = layer->temp / "pricelist.csv";
  ASSERT_TRUE(SaveToCsv(t, file, '"', ',', true));
  EXPECT_EQ(read(file),
            "\"id\",\"price\",\"name\",\"big\"\r\n"
            "1,2.5,\"Say \"\"hi\"\", caf\xE9\",\"7\"\r\n"
            "2,,\"\",\"\"\r\n");
  ASSERT_TRUE(SaveToCsv(t, layer->temp / "bare.csv", '\'', ';', false));
  EXPECT_EQ(read(layer->temp / "bare.csv"), "1;2.5;'Say \"hi\", caf\xE9';'7'\r\n2;;'';''\r\n");

  tmysqljartable& copy = opentable("pricelist2");
  ASSERT_TRUE(LoadfromCSV(copy, file, 'I')) << globaljarerror->errormess;
  EXPECT_EQ(rows("SELECT id, name FROM pricelist2 ORDER BY id"),
            (std::vector<std::string>{"1|Say \"hi\", café", "2|"}));
  EXPECT_EQ(one("SELECT price FROM pricelist2 WHERE id = 1"), "2.5");
}

TEST_F(CsvLoadTest, SaveThenLoadGivesTheRowsBack) {
  conn.Execute(
      "CREATE TABLE rt (id INT NOT NULL, t VARCHAR(60) NULL, n DOUBLE NULL, PRIMARY KEY (id))"
      " DEFAULT CHARSET=latin1");
  conn.Execute("CREATE TABLE rt2 LIKE rt");
  const std::vector<std::string> values = {
      "C:\\new\\tab",      "ends in \\",       "\\N",           "\\",
      "say \"hi\"",          "\"",                "a,b;c\tcol",     "'single'",
      "\\\"",               "two\r\nlines",       "é £ € ü",        "",
      "NULL",                 " padded ",          "\"\",\"",
  };
  for (std::size_t i = 0; i < values.size(); ++i)
    conn.Execute("INSERT INTO rt VALUES (" + sql::num(static_cast<std::int64_t>(i)) + ", " +
                 sql::str(conn, values[i]) + ", " + sql::num(static_cast<std::int64_t>(i)) +
                 ".25)");
  tmysqljartable& t = opentable("rt");
  const std::string file = layer->temp / "rt.csv";
  ASSERT_TRUE(SaveToCsv(t, file, '"', ',', true));
  tmysqljartable& copy = opentable("rt2");
  ASSERT_TRUE(LoadfromCSV(copy, file, 'I')) << globaljarerror->errormess;
  const std::vector<std::string> got = rows("SELECT id, t, n FROM rt2 ORDER BY id");
  ASSERT_EQ(got.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(got[i], std::to_string(i) + "|" + values[i] + "|" + std::to_string(i) + ".25")
        << "row " << i;
  EXPECT_EQ(rows("SELECT * FROM rt ORDER BY id"), rows("SELECT * FROM rt2 ORDER BY id"));
}

}  // namespace

namespace {

// A dump leaves nothing behind in the table's session: the writes that follow are committed
// and keep their accents, whatever the dump set.
TEST_F(SqlExportTest, ImportLeavesTheSessionAsFound) {
  struct Case {
    const char* name;
    std::string dump;
  } cases[] = {
      {"autocommit",
       "SET AUTOCOMMIT = 0;\r\nLOCK TABLES `lenses` WRITE;\r\nSET SQL_MODE=\"ANSI_QUOTES\";\r\n"
       "INSERT INTO `lenses` VALUES (1,'A1','Zo\xC3\xAB \xE2\x82\xAC',1);\r\n"},
      {"names",
       "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\r\n"
       "SET NAMES utf8mb4;\r\n/*!40101 SET NAMES utf8mb4 */;\r\nSET character_set_client = utf8;\r\n"
       "START TRANSACTION;\r\n"
       "INSERT INTO `lenses` VALUES (1,'A1','Zo\xC3\xAB \xE2\x82\xAC',1);\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn.Execute("DELETE FROM lenses");
    tmysqljartable& t = opentable("lenses");
    ASSERT_TRUE(ImportSQL(t, layer->temp.write("dump.sql", c.dump)));
    EXPECT_EQ(rows("SELECT name FROM lenses"), (std::vector<std::string>{"Zoë €"}));
    EXPECT_EQ(t.numberofrecords(), 1);

    platform::SqlConnection& s = *db->connection;
    const platform::SqlResult r =
        s.Query("SELECT @@autocommit, @@character_set_client, @@sql_mode, DATABASE()");
    EXPECT_EQ(r.Text(0, 0) + "|" + r.Text(0, 1) + "|" + r.Text(0, 2) + "|" + r.Text(0, 3),
              "1|latin1|NO_ENGINE_SUBSTITUTION|" + dbname);
    EXPECT_FALSE(s.InTransaction());

    ASSERT_TRUE(t.setupdatemode(false));
    t.putfield(0, "2");
    t.putfield(1, "B2");
    t.putfield(2, "Señor Ærø");
    t.putfield(3, "2");
    ASSERT_TRUE(t.writerecord()) << globaljarerror->errormess;
    // A second connection sees the write committed, accents intact.
    EXPECT_EQ(rows("SELECT name FROM lenses ORDER BY id"),
              (std::vector<std::string>{"Zoë €", "Señor Ærø"}));
    t.close();
  }
}

TEST_F(SqlExportTest, AFailedImportLeavesNothingOpen) {
  tmysqljartable& t = opentable("lenses");
  const std::string dump =
      "SET AUTOCOMMIT = 0;\r\nLOCK TABLES `lenses` WRITE;\r\n"
      "INSERT INTO `lenses` VALUES (1,'A1','x',1);\r\nINSERT INTO `nosuch` VALUES (1);\r\n";
  EXPECT_THROW((void)ImportSQL(t, layer->temp.write("bad.sql", dump)), platform::SqlError);
  EXPECT_EQ(count("lenses"), 0);  // what the script left open is rolled back
  // No lock stays behind: the table's own writes go through at once.
  ASSERT_TRUE(t.setupdatemode(false));
  t.putfield(0, "2");
  t.putfield(1, "B2");
  ASSERT_TRUE(t.writerecord()) << globaljarerror->errormess;
  EXPECT_EQ(count("lenses"), 1);
}

TEST_F(SqlExportTest, OrderedDatabaseExportsTheSame) {
  conn.Execute("INSERT INTO lenses VALUES (2, \"B2\", \"Two\", 5), (1, \"A1\", \"One\", NULL)");
  tmysqljartable& plain = opentable("lenses");
  const std::string a = layer->temp / "plain.sql", b = layer->temp / "ordered.sql";
  ASSERT_TRUE(ExportSQL(plain, "", a));
  db->wantordered1 = true;
  tmysqljartable& ordered = opentable("lenses");
  ASSERT_TRUE(ExportSQL(ordered, "", b));
  EXPECT_NE(read(b).find("CREATE TABLE IF NOT EXISTS `lenses`"), std::string::npos);
  EXPECT_NE(read(b).find("('1','A1','One','')"), std::string::npos);
  EXPECT_EQ(read(a), read(b));
  ASSERT_TRUE(ExportSQL(ordered, "Tw", b));
  EXPECT_NE(read(b).find("('2','B2','Two','5');"), std::string::npos);
  EXPECT_EQ(read(b).find("'One'"), std::string::npos);
}

}  // namespace


namespace {

// ---- Values a table cannot hold as given ------------------------------------------------------

// A file with a text longer than its column, or with a letter the column's character set
// cannot hold, is refused whole, naming the row and the column; nothing cut is stored.
TEST_F(CsvLoadTest, AValueTheTableCannotHoldRefusesTheLoad) {
  struct Case {
    const char* what;
    std::string file;
    std::string refusal;
  } cases[] = {
      {"text longer than its column",
       "id;code;name;qty\r\n5;E5;ok;1\r\n6;Progressive;x;2\r\n",
       "refused at row 2: code: 11 characters do not fit the column's width of 5"},
      {"letter outside latin1",
       "id;code;name;qty\r\n5;E5;\xCE\xA9mega 1.6;1\r\n6;F6;x;2\r\n",
       "refused at row 1: name: The text holds the character U+03A9"},
      {"quoted value after a doubled quote",
       "id,code,name,qty\n5,E5,\"a \"\"b\"\"\",1\n6,\"F\"\"666\"\"\",x,2\n",
       "refused at row 2: code: 6 characters do not fit the column's width of 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tmysqljartable& t = opentable("lenses");
    const std::string file = layer->temp.write("refused.csv", c.file);
    globaljarerror->clearerror();
    EXPECT_FALSE(LoadfromCSV(t, file, 'I'));
    EXPECT_EQ(globaljarerror->errorcode, 17);
    EXPECT_NE(globaljarerror->errormess.find(file + " " + c.refusal), std::string::npos)
        << globaljarerror->errormess;
    EXPECT_EQ(rows("SELECT id, code, name FROM lenses ORDER BY id"),
              (std::vector<std::string>{"1|A1|Old"}));
    // The table's session is left as it was: its own writes are committed at once.
    EXPECT_FALSE(db->connection->InTransaction());
  }
  // Empty numbers are zero as before, and blanks beyond the width are no loss.
  tmysqljartable& t = opentable("lenses");
  ASSERT_TRUE(LoadfromCSV(t, layer->temp.write("fine.csv", "id;code;name;qty\r\n7;G7     ;x;\r\n"), 'I'))
      << globaljarerror->errormess;
  EXPECT_EQ(rows("SELECT id, code, qty FROM lenses WHERE id = 7"), (std::vector<std::string>{"7|G7   |0"}));
}

// A statement of a script that would store a value other than the one given stops the import
// there, naming the statement, the row and the column; what it wrote is taken back.
TEST_F(SqlExportTest, AScriptValueTheTableCannotHoldStopsTheImport) {
  const std::string kept = "INSERT INTO `lenses` VALUES ('9','Z9','kept','');\r\n";
  struct Case {
    const char* what;
    std::string script;
    std::string refusal;  // empty: imported
  } cases[] = {
      {"text longer than its column",
       kept + "INSERT INTO `lenses` (`id`,`code`,`name`,`qty`) VALUES\r\n('1','A1','One','1'),\r\n"
              "('2','Progressive','Two','2');\r\n",
       "stopped at statement 2: row 2: code: 11 characters do not fit the column's width of 5; "
       "1 statement committed before it stopped"},
      {"letter outside latin1",
       kept + "REPLACE INTO lenses VALUES (3, \"C3\", \"\xCE\xA9mega 1.6\", 3);\r\n",
       "stopped at statement 2: row 1: name: The text holds the character U+03A9"},
      {"inside the script's own transaction",
       "START TRANSACTION;\r\n" + kept +
           "UPDATE lenses SET code = 'Progressive' WHERE id = 9;\r\nCOMMIT;\r\n",
       "stopped at statement 3: row 1: code: the text does not fit the column's width of 5; "
       "0 statements committed before it stopped"},
      {"empty numbers and dates as the exports write them",
       "CREATE TABLE IF NOT EXISTS dated (id INT, d DATE, n DOUBLE);\r\n"
       "INSERT INTO dated VALUES ('', '', '');\r\n" + kept,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    conn.Execute("DELETE FROM lenses");
    tmysqljartable& t = opentable("lenses");
    const std::string file = layer->temp.write("refused.sql", c.script);
    if (c.refusal.empty()) {
      EXPECT_TRUE(ImportSQL(t, file));
      EXPECT_EQ(rows("SELECT * FROM dated"), (std::vector<std::string>{"0|0000-00-00|0"}));
    } else {
      try {
        (void)ImportSQL(t, file);
        ADD_FAILURE() << "imported";
      } catch (const platform::SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("Import of " + file + " " + c.refusal),
                  std::string::npos)
            << e.what();
      }
    }
    // Nothing cut or replaced is stored; a statement committed before the refused one stays.
    const bool keeps = c.script.rfind("START", 0) != 0;
    EXPECT_EQ(rows("SELECT id, code, name FROM lenses ORDER BY id"),
              keeps ? std::vector<std::string>{"9|Z9|kept"} : std::vector<std::string>{});
  }
  // Run from a copy without its USE lines, the refusal names the caller's file.
  conn.Execute("DELETE FROM lenses");
  tmysqljartable& t = opentable("lenses");
  const std::string file = layer->temp.write("refused.sql", cases[0].script);
  try {
    (void)ImportSQLwithoutUses(t, file);
    ADD_FAILURE() << "imported";
  } catch (const platform::SqlError& e) {
    const std::string message = e.what();
    const std::string runfrom = "Import of " + file + " (run from ";
    EXPECT_EQ(message.rfind(runfrom + platform::privatetempfolder(), 0), 0u) << message;
    EXPECT_NE(message.find(cases[0].refusal), std::string::npos) << message;
    // The copy stays for a look at it; the test takes it away, as a user would once read.
    const std::size_t end = message.find(')', runfrom.size());
    if (message.rfind(runfrom, 0) == 0 && end != std::string::npos) {
      const std::string copy = message.substr(runfrom.size(), end - runfrom.size());
      EXPECT_TRUE(std::filesystem::remove(copy)) << copy;
    }
  }
  EXPECT_EQ(rows("SELECT id FROM lenses"), (std::vector<std::string>{"9"}));
}

// An integer its column cannot hold is refused on every path that writes it, with the row
// and the column named; the '' that the exports write for NULL stays accepted.
TEST_F(SqlExportTest, AnIntegerItsColumnCannotHoldIsRefusedOnEveryPath) {
  conn.Execute("CREATE TABLE nums (id INT PRIMARY KEY, i INT, u INT UNSIGNED, t TINYINT, b BIGINT) "
               "DEFAULT CHARSET=latin1");
  struct Case {
    const char* column;
    const char* value;
    std::string refusal;  // empty: stored
    const char* stored;   // the column's value after a load or an import
  } cases[] = {
      {"i", "3000000000", "i: 3000000000 does not fit the column's range of -2147483648 to 2147483647", ""},
      {"i", "-3000000000", "i: -3000000000 does not fit the column's range of -2147483648 to 2147483647", ""},
      {"i", "4294967296", "i: 4294967296 does not fit the column's range of -2147483648 to 2147483647", ""},
      {"u", "3000000000", "", "3000000000"},
      {"u", "-3000000000", "u: -3000000000 does not fit the column's range of 0 to 4294967295", ""},
      {"u", "4294967296", "u: 4294967296 does not fit the column's range of 0 to 4294967295", ""},
      {"t", "300", "t: 300 does not fit the column's range of -128 to 127", ""},
      {"i", "12x", "i: '12x' is not a valid integer value", ""},
      {"i", "", "", "0"},
      // Spellings of a number in another base: the server reads them as no number.
      {"i", "$10", "i: '$10' is not a valid integer value", ""},
      {"i", "0x10", "i: '0x10' is not a valid integer value", ""},
      {"i", "-0x10", "i: '-0x10' is not a valid integer value", ""},
      {"i", " $10 ", "i: ' $10 ' is not a valid integer value", ""},
      {"t", "$7F", "t: '$7F' is not a valid integer value", ""},
      {"b", "0xFFFFFFFFFFFFFFFF", "b: '0xFFFFFFFFFFFFFFFF' is not a valid integer value", ""},
      {"b", "$FFFFFFFFFFFFFFFF", "b: '$FFFFFFFFFFFFFFFF' is not a valid integer value", ""},
      {"b", "-9223372036854775808", "", "-9223372036854775808"},
  };
  const std::vector<std::string> names{"id", "i", "u", "t", "b"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " '" + c.value + "'");
    // Row 1 holds zeros, row 2 the value under test.
    std::vector<std::string> row2{"2", "0", "0", "0", "0"};
    for (std::size_t k = 0; k < names.size(); ++k)
      if (names[k] == c.column) row2[k] = c.value;
    const std::string select = std::string("SELECT ") + c.column + " FROM nums WHERE id = 2";

    // The row-set engine: the value is refused as it is set (no row, one at a time).
    {
      conn.Execute("DELETE FROM nums");
      platform::SqlDataSet ds(&conn);
      ds.Open("SELECT * FROM nums");
      ds.Append();
      ds.SetText("id", "2");
      try {
        ds.SetText(c.column, c.value);
        EXPECT_EQ(c.refusal, "") << "engine took it";
        ds.Post();
        EXPECT_EQ(ds.ApplyUpdates(), 0);
        EXPECT_EQ(rows(select), std::vector<std::string>{*c.value ? c.stored : "NULL"});
      } catch (const platform::SqlError& e) {
        const std::string reason = c.refusal.substr(c.refusal.find(' ') + 1);
        EXPECT_NE(c.refusal, "") << e.what();
        EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        ds.Cancel();
      }
    }

    // The CSV load.
    {
      conn.Execute("DELETE FROM nums");
      tmysqljartable& t = opentable("nums");
      std::string line;
      for (const std::string& v : row2) line += (line.empty() ? "" : ";") + v;
      const std::string file = layer->temp.write("nums.csv", "id;i;u;t;b\r\n1;0;0;0;0\r\n" + line + "\r\n");
      globaljarerror->clearerror();
      const bool loaded = LoadfromCSV(t, file, 'I');
      if (c.refusal.empty()) {
        EXPECT_TRUE(loaded) << globaljarerror->errormess;
        EXPECT_EQ(rows(select), std::vector<std::string>{c.stored});
      } else {
        EXPECT_FALSE(loaded);
        EXPECT_NE(globaljarerror->errormess.find(file + " refused at row 2: " + c.refusal),
                  std::string::npos)
            << globaljarerror->errormess;
        EXPECT_EQ(rows("SELECT COUNT(*) FROM nums"), std::vector<std::string>{"0"});
      }
    }

    // The import of a script as the exports write it.
    {
      conn.Execute("DELETE FROM nums");
      tmysqljartable& t = opentable("nums");
      std::string values;
      for (const std::string& v : row2) values += (values.empty() ? "'" : ",'") + v + "'";
      const std::string file = layer->temp.write(
          "nums.sql", "INSERT INTO `nums` (`id`,`i`,`u`,`t`,`b`) VALUES\r\n('1','0','0','0','0'),\r\n(" +
                          values + ");\r\n");
      expectimport(t, file, "nums", c.refusal, select, c.stored);
    }
  }
}

// A value of any type that the server would store other than given (clamped, rounded past its
// precision, zeroed) is refused on every path that writes it, with the row and the column
// named; the server, given the same value, is seen to change it. Values it stores as given pass,
// and so do a fraction rounded to the column's scale (a note only), an explicit zero date and
// the '' that the exports write for NULL.
TEST_F(SqlExportTest, AValueTheServerWouldStoreOtherwiseIsRefusedOnEveryPath) {
  const std::string columns =
      "dc DECIMAL(12,2), d5 DECIMAL(5,2), fu FLOAT UNSIGNED, f FLOAT, db DOUBLE, b BIT(8), "
      "y YEAR, d DATE, dt DATETIME, t TIME";
  conn.Execute("CREATE TABLE vals (id INT PRIMARY KEY, " + columns + ") DEFAULT CHARSET=latin1");
  conn.Execute("CREATE TABLE plain (id INT PRIMARY KEY AUTO_INCREMENT, " + columns + ")");
  struct Case {
    const char* column;
    const char* value;
    std::string refusal;             // empty: stored
    const char* stored;              // the column's value after a load or an import
    const char* engine = nullptr;    // after the row-set engine, when not the same
  } cases[] = {
      {"dc", "10000000000", "dc: 10000000000 does not fit the column's range of -9999999999.99 to 9999999999.99", ""},
      {"dc", "-9999999999.99", "", "-9999999999.99"},
      {"d5", "1000", "d5: 1000 does not fit the column's range of -999.99 to 999.99", ""},
      {"d5", "999.995", "d5: 999.995 does not fit the column's range of -999.99 to 999.99", ""},
      {"d5", "999.994", "", "999.99"},
      {"d5", "1.005", "", "1.01"},
      {"d5", "", "", "0.00", "NULL"},
      {"fu", "-5", "fu: -5 does not fit the column's range of 0 to 3.402823466E+38", ""},
      {"fu", "5", "", "5"},
      {"f", "1e39", "f: 1e39 does not fit the column's range of -3.402823466E+38 to 3.402823466E+38", ""},
      {"f", "-2.5", "", "-2.5"},
      {"db", "nan", "db: 'nan' is not a valid number value", ""},
      {"db", "inf", "db: 'inf' is not a valid number value", ""},
      {"db", "1e308", "", "1e308"},
      {"b", "256", "b: the value does not fit the column's 8 bits", ""},
      {"b", "Z", "", "Z"},
      {"y", "1900", "y: 1900 does not fit the column's range of 1901 to 2155", ""},
      {"y", "2155", "", "2155"},
      {"y", "0000", "", "0000"},
      {"d", "2026-02-30", "d: '2026-02-30' is not a date the column can hold", ""},
      {"d", "2025-02-29", "d: '2025-02-29' is not a date the column can hold", ""},
      {"d", "2024-02-29", "", "2024-02-29"},
      {"d", "0000-00-00", "", "0000-00-00"},
      {"d", "", "", "0000-00-00"},
      {"dt", "2026-01-01 24:00:00", "dt: '2026-01-01 24:00:00' is not a date and time the column can hold", ""},
      {"dt", "2026-13-01 10:00:00", "dt: '2026-13-01 10:00:00' is not a date and time the column can hold", ""},
      {"dt", "2026-12-31 23:59:59", "", "2026-12-31 23:59:59"},
      {"t", "839:00:00", "t: 839:00:00 does not fit the column's range of -838:59:59 to 838:59:59", ""},
      {"t", "10:61:00", "t: '10:61:00' is not a time the column can hold", ""},
      {"t", "-838:59:59", "", "-838:59:59"},
  };
  const std::vector<std::string> names{"id", "dc", "d5", "fu", "f", "db", "b", "y", "d", "dt", "t"};
  const std::vector<std::string> row1{"1", "0", "0", "0", "0", "0", "A", "2000", "2026-01-01",
                                      "2026-01-01 00:00:00", "00:00:00"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " '" + c.value + "'");
    std::vector<std::string> row2 = row1;
    row2[0] = "2";
    for (std::size_t k = 0; k < names.size(); ++k)
      if (names[k] == c.column) row2[k] = c.value;
    const std::string select = std::string("SELECT ") + c.column + " FROM vals WHERE id = 2";

    // The server itself, given the value as a lenient session does, keeps it or changes it.
    if (*c.value) {
      conn.Execute("DELETE FROM plain");
      conn.Execute(std::string("INSERT INTO plain (") + c.column + ") VALUES (" +
                   sql::str(conn, c.value) + ")");
      const std::string server = one(std::string("SELECT ") + c.column + " FROM plain");
      if (c.refusal.empty())
        EXPECT_EQ(server, c.stored) << "the server's own";
      else
        EXPECT_NE(server, c.value) << "the server kept it";
    }

    // The row-set engine: the value is refused as it is set.
    {
      conn.Execute("DELETE FROM vals");
      platform::SqlDataSet ds(&conn);
      ds.Open("SELECT * FROM vals");
      ds.Append();
      ds.SetText("id", "2");
      try {
        ds.SetText(c.column, c.value);
        EXPECT_EQ(c.refusal, "") << "engine took it";
        ds.Post();
        EXPECT_EQ(ds.ApplyUpdates(), 0);
        EXPECT_EQ(rows(select), std::vector<std::string>{c.engine ? c.engine : c.stored});
      } catch (const platform::SqlError& e) {
        EXPECT_EQ(std::string(e.what()), c.refusal);
        ds.Cancel();
      }
    }

    // The CSV load and the import of a script as the exports write it.
    expectloadandimport("vals", names, row1, row2, false, c.refusal, select, c.stored);
  }
}

// An ENUM or SET column holds only its members. A value it does not hold, which the server
// stores as '' or as other members with a warning, is refused on every path with the row and
// the column named. A value it stores otherwise without a warning (a member with blanks before
// it or given by its number, a set given by its bits) the load and the import store as the
// server does, and the row-set engine refuses; a set named out of order or twice is stored in
// the column's order by all of them, and the engine holds the row as stored.
TEST_F(SqlExportTest, AValueAnEnumOrSetDoesNotHoldIsRefusedOnEveryPath) {
  const std::string columns = "e ENUM('red','green','it''s','back\\\\slash'), a ENUM('a','b'), s SET('x','y')";
  conn.Execute("CREATE TABLE ch (id INT PRIMARY KEY, " + columns + ") DEFAULT CHARSET=latin1");
  conn.Execute("CREATE TABLE plainch (id INT PRIMARY KEY AUTO_INCREMENT, " + columns + ")");
  struct Case {
    const char* column;
    const char* value;
    std::string refusal;           // of the load and the import; empty: stored
    const char* stored;            // the column's value after a load or an import
    bool enginerefuses = false;    // the engine refuses what the others store
  } cases[] = {
      {"e", "blue", "e: the value is not one the column holds", ""},
      {"a", "0", "a: the value is not one the column holds", ""},
      {"a", "3", "a: the value is not one the column holds", ""},
      {"a", "c", "a: the value is not one the column holds", ""},
      {"s", "z", "s: the value is not one the column holds", ""},
      {"s", "4", "s: the value is not one the column holds", ""},
      {"s", "x,z", "s: the value is not one the column holds", ""},
      {"s", "x,", "s: the value is not one the column holds", ""},
      {"s", "-1", "s: the value is not one the column holds", ""},
      {"e", "red", "", "red"},
      {"e", "it's", "", "it's"},
      {"e", "back\\slash", "", "back\\slash"},
      {"e", "green  ", "", "green"},
      {"s", "x,y", "", "x,y"},
      {"s", "y,x,y", "", "x,y"},
      {"a", "1", "", "a", true},
      {"a", " b", "a: the value is not one the column holds", ""},
      {"s", "3", "", "x,y", true},
  };
  const std::vector<std::string> names{"id", "e", "a", "s"};
  const std::vector<std::string> row1{"1", "red", "a", "x"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " '" + c.value + "'");
    std::vector<std::string> row2 = row1;
    row2[0] = "2";
    for (std::size_t k = 0; k < names.size(); ++k)
      if (names[k] == c.column) row2[k] = c.value;
    const std::string select = std::string("SELECT ") + c.column + " FROM ch WHERE id = 2";

    // The server itself, given the value by a lenient session.
    conn.Execute("DELETE FROM plainch");
    conn.Execute(std::string("INSERT INTO plainch (") + c.column + ") VALUES (" +
                 sql::str(conn, c.value) + ")");
    bool warned = false;
    for (const std::string& w : conn.LastWarnings())
      if (w.rfind("Warning ", 0) == 0) warned = true;
    EXPECT_EQ(warned, !c.refusal.empty()) << "the server's warning";
    if (c.refusal.empty()) {
      EXPECT_EQ(one(std::string("SELECT ") + c.column + " FROM plainch"), c.stored) << "the server's own";
    }

    // The row-set engine.
    {
      conn.Execute("DELETE FROM ch");
      platform::SqlDataSet ds(&conn);
      ds.Open("SELECT * FROM ch");
      ds.Append();
      ds.SetText("id", "2");
      try {
        ds.SetText(c.column, c.value);
        EXPECT_TRUE(c.refusal.empty() && !c.enginerefuses) << "engine took it";
        EXPECT_EQ(ds.AsText(c.column), c.stored) << "the engine's row";
        ds.Post();
        EXPECT_EQ(ds.ApplyUpdates(), 0);
        EXPECT_EQ(rows(select), std::vector<std::string>{c.stored});
      } catch (const platform::SqlError& e) {
        EXPECT_EQ(std::string(e.what()), std::string(c.column) + ": the value is not one the column holds");
        EXPECT_TRUE(!c.refusal.empty() || c.enginerefuses) << "engine refused it";
        ds.Cancel();
      }
    }

    // The CSV load and the import of a script as the exports write it.
    expectloadandimport("ch", names, row1, row2, true, c.refusal, select, c.stored);
  }
}

// A script is split as its server reads it: a versioned comment for a later server is skipped
// whole, with the quote inside it, so the rest of the line is a comment and the table keeps
// its rows, as the server itself keeps them given the same text.
TEST_F(SqlExportTest, AScriptIsSplitAsItsServerReadsIt) {
  const std::string script = "INSERT INTO v VALUES (1) /*!120000 ' */ # ' ; DELETE FROM v;\r\n";
  for (const std::string table : {"v", "w"}) {
    conn.Execute("CREATE TABLE " + table + " (id INT PRIMARY KEY)");
    conn.Execute("INSERT INTO " + table + " VALUES (7), (8)");
  }
  // The server given the text at once.
  std::string forw = script;
  forw.replace(forw.find("INTO v"), 6, "INTO w");
  (void)conn.ExecuteBatch(forw);
  EXPECT_EQ(rows("SELECT id FROM w ORDER BY id"), (std::vector<std::string>{"1", "7", "8"}));

  // A statement inside a comment for a later server is left out, not sent as an empty query.
  tmysqljartable& t = opentable("v");
  const std::string file =
      layer->temp.write("versioned.sql", "/*!120000 DELETE FROM v */;\r\n" + script);
  EXPECT_TRUE(ImportSQL(t, file));
  EXPECT_EQ(rows("SELECT id FROM v ORDER BY id"), (std::vector<std::string>{"1", "7", "8"}));
}

// The server lists at most 65,535 warnings of a statement: a cut behind as many harmless ones
// (the '' of an empty number) still refuses the load, and a load whose only warnings are the
// harmless ones still succeeds.
TEST_F(CsvLoadTest, ACutBehindTheServersWarningListStillRefusesTheLoad) {
  conn.Execute("CREATE TABLE many (id INT PRIMARY KEY, n INT, s VARCHAR(5)) DEFAULT CHARSET=latin1");
  constexpr int Rows = 65536;
  for (const char* last : {"Progressive", "Prog"}) {
    SCOPED_TRACE(last);
    conn.Execute("DELETE FROM many");
    std::string text = "id;n;s\r\n";
    for (int r = 1; r < Rows; ++r) text += std::to_string(r) + ";;x\r\n";
    text += std::to_string(Rows) + ";;" + last + "\r\n";
    const std::string file = layer->temp.write("many.csv", text);
    tmysqljartable& t = opentable("many");
    globaljarerror->clearerror();
    const bool loaded = LoadfromCSV(t, file, 'I');
    if (std::string(last) == "Prog") {
      EXPECT_TRUE(loaded) << globaljarerror->errormess;
      EXPECT_EQ(rows("SELECT COUNT(*), SUM(n) FROM many"),
                std::vector<std::string>{std::to_string(Rows) + "|0"});
      EXPECT_EQ(rows("SELECT s FROM many WHERE id = " + std::to_string(Rows)),
                std::vector<std::string>{"Prog"});
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_NE(globaljarerror->errormess.find(
                    "refused at row 65536: s: 11 characters do not fit the column's width of 5"),
                std::string::npos)
          << globaljarerror->errormess;
      EXPECT_EQ(rows("SELECT COUNT(*) FROM many"), std::vector<std::string>{"0"});
    }
    EXPECT_FALSE(db->connection->InTransaction());
  }
  // No scratch part is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(platform::privatetempfolder()))
    EXPECT_EQ(entry.path().filename().string().rfind("csvpart", 0), std::string::npos)
        << entry.path();
}

// The same cut in one statement of a script: the import cannot see it among the warnings the
// server lists, and refuses the statement rather than report it stored.
TEST_F(SqlExportTest, AStatementWithMoreWarningsThanTheServerListsStopsTheImport) {
  conn.Execute("CREATE TABLE many (id INT PRIMARY KEY, n INT, s VARCHAR(5)) DEFAULT CHARSET=latin1");
  std::string text = "INSERT INTO `many` (`id`,`n`,`s`) VALUES\r\n";
  for (int r = 1; r < 65536; ++r) text += "('" + std::to_string(r) + "','','x'),\r\n";
  text += "('65536','','Progressive');\r\n";
  const std::string file = layer->temp.write("many.sql", text);
  tmysqljartable& t = opentable("lenses");
  try {
    (void)ImportSQL(t, file);
    ADD_FAILURE() << "imported";
  } catch (const platform::SqlError& e) {
    EXPECT_NE(std::string(e.what()).find("stopped at statement 1: more warnings than the server lists"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM many"), std::vector<std::string>{"0"});
}

// Lines whose values the connection cannot carry are written with "?" and listed.
TEST_F(SqlExportTest, ImportScriptListsTheRowsWrittenWithQuestionMarks) {
  tmysqljartable& t = opentable("settings");
  StringList data;
  for (const char* line : {"K0;plain", "K1;\xCE\xA9mega 1.6", "K2;fine", "K3;x;\xE2\x88\x9A"}) data.Add(line);
  const std::string file = layer->temp / "import.sql";
  layer->mark();
  ASSERT_TRUE(MakeImportSQL(t, data, ';', file, ""));
  const std::vector<std::string> l = lines(file);
  EXPECT_EQ(l[16], "('K1','?mega 1.6','')," );
  EXPECT_EQ(lines(layer->temp / "import.log"),
            (std::vector<std::string>{
                "     1 written with \"?\": Setting: The text holds the character U+03A9, which "
                "the lab database's character set latin1 cannot hold",
                "     3 written with \"?\": Comment: The text holds the character U+221A, which "
                "the lab database's character set latin1 cannot hold"}));
  EXPECT_TRUE(layer->logged("2 rows written with \"?\""));

  // Lines it can write whole leave no list behind.
  std::filesystem::remove(layer->temp / "import.log");
  StringList plain;
  plain.Add("K9;caf\xC3\xA9 \xE2\x82\xAC");
  ASSERT_TRUE(MakeImportSQL(t, plain, ';', file, ""));
  EXPECT_FALSE(std::filesystem::exists(layer->temp / "import.log"));
}

// ---- One statement per request -----------------------------------------------------------------

TEST_F(SqlExportTest, AScriptIsSentOneStatementAtATime) {
  const std::vector<std::string> statements = {
      "CREATE TRIGGER lenses_bi BEFORE INSERT ON lenses FOR EACH ROW SET NEW.qty = NEW.qty + 1",
      "INSERT INTO lenses VALUES (1, 'A1', 'a;b', 1)",
      "INSERT INTO lenses VALUES (2, 'B2', '-- c', 2)",
      "/* a comment */ UPDATE lenses SET name = 'x;y' WHERE id = 2",
  };
  // Two statements share a line, one spans two.
  const std::string script = statements[0] + ";\r\n" + statements[1] + "; " + statements[2] +
                             ";\r\n" + "/* a comment */ UPDATE lenses\nSET name = 'x;y' WHERE id = 2;\r\n";
  tmysqljartable& t = opentable("lenses");
  trace();
  const platform::SqlTraffic before = platform::SqlConnection::ProcessTraffic();
  ASSERT_TRUE(ImportSQL(t, layer->temp.write("several.sql", script)));
  const platform::SqlTraffic after = platform::SqlConnection::ProcessTraffic();
  // Every request carried one statement, and each statement of the script was one request.
  EXPECT_EQ(after.Statements - before.Statements, after.RoundTrips - before.RoundTrips);
  std::vector<std::string> sentalone;
  for (std::string one : sent) {
    one.erase(std::remove(one.begin(), one.end(), '\r'), one.end());
    std::replace(one.begin(), one.end(), '\n', ' ');
    sentalone.push_back(platform::trimmed(one));
  }
  for (const std::string& s : statements)
    EXPECT_NE(std::find(sentalone.begin(), sentalone.end(), s), sentalone.end())
        << s << "\n" << testing::PrintToString(sentalone);
  EXPECT_EQ(rows("SELECT id, name, qty FROM lenses ORDER BY id"),
            (std::vector<std::string>{"1|a;b|2", "2|x;y|3"}));
}

// ---- Failures part-way ---------------------------------------------------------------------------

// The session is lost before the ROLLBACK: that failure is logged, and the import says how
// much it had committed.
TEST_F(SqlExportTest, AFailedRollbackIsLoggedWithWhatWasCommitted) {
  conn.Execute("CREATE TABLE sessionids (id BIGINT) ENGINE=MyISAM");
  tmysqljartable& t = opentable("lenses");
  const std::string script =
      "INSERT INTO sessionids VALUES (CONNECTION_ID());\r\n"
      "INSERT INTO lenses VALUES (1,'A1','one',1);\r\n"
      "START TRANSACTION;\r\n"
      "INSERT INTO lenses VALUES (2,'B2','two',2);\r\n"
      "INSERT INTO nosuch VALUES (1);\r\n";
  // A second connection of the same account ends the import's session just before its
  // ROLLBACK is sent.
  platform::SqlConnection killer;
  killer.Connect(db->connection->Params());
  bool killed = false;
  db->connection->SetTracer([&](const std::string& s) {
    if (s != "ROLLBACK" || killed) return;
    killer.Execute("KILL " + one("SELECT id FROM sessionids"));
    killed = true;
  });
  layer->mark();
  try {
    (void)ImportSQL(t, layer->temp.write("killed.sql", script));
    ADD_FAILURE() << "imported";
  } catch (const platform::SqlError& e) {
    EXPECT_NE(std::string(e.what()).find("stopped at statement 5: "), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("doesn't exist; 2 statements committed before it stopped"),
              std::string::npos)
        << e.what();
  }
  EXPECT_TRUE(killed);
  EXPECT_TRUE(layer->logged("killed.sql: ROLLBACK failed: ")) << testing::PrintToString(layer->newlog());
  EXPECT_TRUE(layer->logged("2 statements committed before it stopped"));
  EXPECT_EQ(rows("SELECT id FROM lenses"), (std::vector<std::string>{"1"}));
}

// ---- Sessions lost on the way -------------------------------------------------------------------

// The layer's database, and with it every script session and load, reaches the server through
// a relay that cuts a chosen request or its answer.
class RelayedTest : public CsvLoadTest {
 protected:
  void SetUp() override {
    CsvLoadTest::SetUp();
    auto s = sqltest::serverstate();
    proxy = std::make_unique<CutProxy>(static_cast<unsigned>(std::stoul(s["port"])));
    db.reset();
    db = std::make_unique<tMysqlJardatabase>(dbname);
    db->configure(dbname, s["user"], s["password"], platform::SqlLoopbackHost,
                  static_cast<int>(proxy->Port()));
    db->open();
  }
  void TearDown() override {
    tables.clear();
    db.reset();
    proxy.reset();
    CsvLoadTest::TearDown();
  }
  std::unique_ptr<CutProxy> proxy;
};

// The answer to a statement that commits is lost: the server holds what it committed, and the
// failure never states a count that leaves it out. It names the statements whose outcome is
// not known, and what the server holds is there once.
TEST_F(RelayedTest, AnImportWhoseCommitAnswerIsLostSaysWhatIsNotKnown) {
  struct Case {
    const char* name;
    std::string script;
    const char* prefix;  // the statement whose answer is lost
    const char* at;    // where the import stopped
    std::string said;  // what the failure says after the server's reason
    std::vector<std::string> stored;
  } cases[] = {
      {"the script's COMMIT",
       "START TRANSACTION;\r\nINSERT INTO lenses VALUES (2,'B2','two',2);\r\n"
       "INSERT INTO lenses VALUES (3,'C3','three',3);COMMIT;\r\n"
       "INSERT INTO lenses VALUES (4,'D4','four',4);\r\n",
       "COMMIT",
       "stopped at statement 4: ",
       "; 0 statements committed "
       "before it; not known whether statements 1 to 4 were committed: the answer to statement 4 "
       "was lost",
       {"1", "2", "3"}},
      {"a write's own commit",
       "CREATE TABLE extra (x INT);\r\nINSERT INTO lenses VALUES (2,'B2','two',2);\r\n"
       "INSERT INTO lenses VALUES (3,'C3','three',3);\r\n",
       "COMMIT",
       "stopped at statement 2: ",
       "; 1 statement committed before it; not known whether statement 2 was committed: "
       "the answer to statement 2's commit was lost",
       {"1", "2"}},
      {"the script's SET autocommit in a transaction",
       "CREATE TABLE extra (x INT);\r\nSET autocommit = 0;\r\n"
       "INSERT INTO lenses VALUES (2,'B2','two',2);\r\n"
       "INSERT INTO lenses VALUES (3,'C3','three',3);SET autocommit = 1;\r\n",
       "SET autocommit = 1",
       "stopped at statement 5: ",
       "; 2 statements committed "
       "before it; not known whether statements 3 to 5 were committed: the answer to statement 5 "
       "was lost",
       {"1", "2", "3"}},
      {"the COMMIT of a transaction the script left open",
       "START TRANSACTION;\r\nINSERT INTO lenses VALUES (2,'B2','two',2);\r\n"
       "INSERT INTO lenses VALUES (3,'C3','three',3);\r\n",
       "COMMIT",
       "stopped at statement 3: ",
       "; 0 statements committed "
       "before it; not known whether statements 1 to 3 were committed: the answer to the COMMIT "
       "after statement 3 was lost",
       {"1", "2", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn.Execute("DELETE FROM lenses WHERE id > 1");
    conn.Execute("DROP TABLE IF EXISTS extra");
    tmysqljartable& t = opentable("lenses");
    proxy->Arm(CutProxy::Cut::AfterCommit, c.prefix);
    try {
      (void)ImportSQL(t, layer->temp.write("cut.sql", c.script));
      ADD_FAILURE() << "imported";
    } catch (const platform::SqlError& e) {
      EXPECT_NE(std::string(e.what()).find(c.at), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
    }
    EXPECT_TRUE(proxy->Cutdone());
    EXPECT_EQ(rows("SELECT id FROM lenses ORDER BY id"), c.stored);
    t.close();
  }
}

// A session lost before the load's COMMIT was sent is made again and the load redone whole
// (the server took the first one back): loaded once. Once the COMMIT went (whether the relay
// passed it on or not), whether the file was loaded is not known: it says so and loads
// nothing a second time. With the server away, nothing is loaded and the failure says why.
TEST_F(RelayedTest, ACsvLoadAcrossALostSessionIsLoadedOnceOrSaidNotKnown) {
  enum class Outcome { loaded, notknown, failed };
  struct Case {
    const char* name;
    CutProxy::Cut cut;
    const char* prefix;
    int awayms;
    Outcome outcome;
    std::vector<std::string> stored;
  } cases[] = {
      {"cut at the START", CutProxy::Cut::BeforeCommit, "START TRANSACTION", 0, Outcome::loaded,
       {"1", "2", "3"}},
      {"cut at the load", CutProxy::Cut::BeforeCommit, "LOAD DATA", 0, Outcome::loaded,
       {"1", "2", "3"}},
      {"cut before the COMMIT", CutProxy::Cut::BeforeCommit, "COMMIT", 0, Outcome::notknown, {"1"}},
      {"the COMMIT's answer lost", CutProxy::Cut::AfterCommit, "COMMIT", 0, Outcome::notknown,
       {"1", "2", "3"}},
      {"cut at the load, server away", CutProxy::Cut::BeforeCommit, "LOAD DATA", 1500,
       Outcome::failed, {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn.Execute("DELETE FROM lenses WHERE id > 1");
    tmysqljartable& t = opentable("lenses");
    globaljarerror->clearerror();
    proxy->AwayAfterCut(c.awayms);
    proxy->Arm(c.cut, c.prefix);
    const bool ok = LoadfromCSV(
        t, layer->temp.write("cut.csv", "id;code;name;qty\r\n2;B2;two;2\r\n3;C3;three;3\r\n"), 'I');
    EXPECT_TRUE(proxy->Cutdone());
    EXPECT_EQ(ok, c.outcome == Outcome::loaded) << globaljarerror->errormess;
    const bool notknown = globaljarerror->errormess.find("not known whether loaded") != std::string::npos;
    EXPECT_EQ(notknown, c.outcome == Outcome::notknown) << globaljarerror->errormess;
    if (c.outcome == Outcome::failed) {
      EXPECT_EQ(globaljarerror->errorcode, 17);
    }
    EXPECT_EQ(rows("SELECT id FROM lenses ORDER BY id"), c.stored);
    t.close();
  }
}

// Inside a caller's transaction a lost session is never made again under it: the load fails
// (cut at the load, or at its last request, the SET that gives the session its warning count
// back), the caller's COMMIT is refused, and nothing of the transaction is stored.
TEST_F(RelayedTest, ACsvLoadInACallersTransactionLostWithItsSessionFails) {
  for (const char* prefix : {"LOAD DATA", "SET SESSION max_error_count = DEFAULT"}) {
    SCOPED_TRACE(prefix);
    if (!db->connection->Connected()) db->reconnect();
    tmysqljartable& t = opentable("lenses");
    platform::SqlConnection& s = *db->connection;
    s.Execute("START TRANSACTION");
    s.Execute("INSERT INTO lenses VALUES (9,'Z9','caller',9)");
    proxy->Arm(CutProxy::Cut::BeforeCommit, prefix);
    globaljarerror->clearerror();
    EXPECT_FALSE(
        LoadfromCSV(t, layer->temp.write("c.csv", "id;code;name;qty\r\n2;B2;two;2\r\n"), 'I'));
    EXPECT_TRUE(proxy->Cutdone());
    EXPECT_NE(globaljarerror->errormess, "");
    EXPECT_TRUE(s.TransactionLost());
    try {
      s.Execute("COMMIT");
      ADD_FAILURE() << "the caller's COMMIT went through";
    } catch (const platform::SqlError& e) {
      EXPECT_EQ(e.Outcome(), platform::SqlOutcome::TransactionGone) << e.what();
    }
    EXPECT_EQ(rows("SELECT id FROM lenses ORDER BY id"), (std::vector<std::string>{"1"}));
    t.close();
  }
}

// ---- Scratch files -------------------------------------------------------------------------------

// Files planted under the names scratch scripts had (local folder, time of day) are neither
// run nor touched: the scripts go to files of their own in the private temporary folder.
TEST_F(SqlExportTest, ScratchScriptsNeverTakeAPlantedFile) {
  const std::string planted = "CREATE TABLE planted (x INT);\r\n";
  const std::vector<std::string> names = {"__TMP120000table_create.sql", "__TMP1200000.sql",
                                          "__TMP120000.sql", "__tmp250101120000.sql"};
  std::filesystem::create_directories(layer->localfolderpath);
  for (const std::string& n : names) layer->temp.write("Vantorra/" + n, planted);

  tmysqljartable& t = opentable("lenses");
  conn.Execute("INSERT INTO lenses VALUES (1, 'A1', 'x', 1), (2, 'B2', 'y', 2)");
  StringList codes;
  codes.Add("B2");
  ASSERT_TRUE(t.loadfromlist("code", codes, "j.doe")) << globaljarerror->errormess;
  EXPECT_EQ(t.numberofrecords(), 1);
  const std::string script = layer->temp.write("import.sql", "USE `elsewhere`;\r\nINSERT INTO lenses VALUES (3,'C3','z',3);\r\n");
  ASSERT_TRUE(ImportSQLwithoutUses(t, script));
  ASSERT_TRUE(t.Addnewindex("byname", "name")) << globaljarerror->errormess;

  EXPECT_EQ(count("lenses"), 3);
  EXPECT_FALSE(conn.TableExists("planted"));
  for (const std::string& n : names)
    EXPECT_EQ(testsupport::TempDir::read(layer->localfolderpath + n), planted) << n;
}

// Two processes of one user making key tables and importing scripts in the same second each
// get their own result.
TEST_F(SqlExportTest, TwoProcessesInTheSameSecondKeepTheirOwnScripts) {
  conn.Execute("INSERT INTO lenses VALUES (1, 'A1', 'x', 1), (2, 'B2', 'y', 2), (3, 'C3', 'z', 3)");
  const auto state = sqltest::serverstate();
  const std::string name = dbname;
  constexpr int rounds = 15;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    pids[p] = fork();
    ASSERT_GE(pids[p], 0);
    if (pids[p] != 0) continue;
    int result = 0;
    try {
      close(go[1]);
      char start = 0;
      if (::read(go[0], &start, 1) < 0) _exit(5);
      tMysqlJardatabase mydb(name);
      mydb.configure(name, state.at("user"), state.at("password"), platform::SqlLoopbackHost,
                     std::stoi(state.at("port")));
      mydb.open();
      {
        tmysqljartable t;
        if (!t.open(name, "lenses", 0)) _exit(3);
        const std::string mine = p == 0 ? "A1" : "C3";
        const std::string file = "p" + std::to_string(p) + ".sql";
        for (int i = 0; i < rounds && result == 0; ++i) {
          StringList codes;
          codes.Add(mine);
          if (!t.loadfromlist("code", codes, "j.doe") || t.numberofrecords() != 1 ||
              t.cds->AsText(1) != mine)
            result = 1;
          const int id = 100 + 100 * p + i;
          const std::string script = layer->temp.write(
              file, "USE `elsewhere`;\r\nINSERT INTO lenses VALUES (" + std::to_string(id) +
                        ",'P" + std::to_string(p) + "','r',1);\r\n");
          if (result == 0 && !ImportSQLwithoutUses(t, script)) result = 2;
        }
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "process %d: %s\n", p, e.what());
      _exit(4);
    }
    _exit(result);
  }
  close(go[0]);
  ASSERT_EQ(::write(go[1], "gg", 2), 2);  // both start at once
  close(go[1]);
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(count("lenses", "code = 'P0'"), rounds);
  EXPECT_EQ(count("lenses", "code = 'P1'"), rounds);
  EXPECT_FALSE(conn.TableExists("planted"));
}

}  // namespace
