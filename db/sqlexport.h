// A MySQL table written out and read in: the table (or the rows it holds) as a script another
// installation can run, delimited text lines turned into such a script, a script file run
// against the database, a CSV file bulk-loaded into the table, and the held rows saved as a
// CSV file. The operations work on an open tmysqljartable.
//
// Scripts share one header:
//
//   (empty line)
//   -- Corvell Design SQL Export File
//   -- ********************************
//   (empty line)
//   -- Database: `<database>` <date and time of now>
//   (empty line)
//   SET SQL_MODE="NO_AUTO_VALUE_ON_ZERO";
//   (empty line)
//   USE `<database>`;
//   (empty line)
//
// followed by a data section: "-- ", "-- Dumping data for table `<table>`", "-- ", an empty
// line, the statement header "INSERT INTO `<table>` (`a`,`b`) VALUES" and one line per row
// "('x','y')," with the last line ending in ";". Scripts are UTF-8 with CR LF line breaks.
//
// Values in scripts are string literals escaped by the connector (platform::sql::str with
// single quotes): a quote becomes \' and a backslash \\, so no value can end its literal early.
// The header's SET SQL_MODE leaves NO_BACKSLASH_ESCAPES off, so these escapes hold wherever the
// script runs. NULL is written as an empty text; binary columns as hexadecimal literals.
//
// CSV files are Windows-1252 with CR LF line breaks, as the spreadsheet programs of the lab
// read them and as the server's bulk loader reads a latin1 table's file.
#pragma once

#include <string>

#include "base/qzrtypes.h"
#include "db/mysqljartable.h"

// The ten header lines for a database.
void addsqlexportheader(StringList& list, const std::string& databasename);

// Writes the table's definition and its rows (all of them, or those whose text columns
// contain aMatchStr) to the file; the table is left holding the exported rows. A failed
// SHOW COLUMNS leaves the definition out, a failed selection the rows; the file is written in
// every case. False when the file cannot be written.
[[nodiscard]] bool ExportSQL(tmysqljartable& table, const std::string& aMatchStr, const std::string& aFileName);
// Writes the rows the table holds as one statement. ActionWord replaces "INSERT INTO " (for
// instance "REPLACE INTO "). A row whose values cannot be read is left out and noted in a file
// of the same name with the extension ".log".
[[nodiscard]] bool MakeSyncSQL(tmysqljartable& table, const std::string& aFileName,
                 const std::string& ActionWord);
// Turns delimited lines (values in column order, quote-aware) into statements for the table's
// columns, at most 1001 rows per statement. A value holding characters the connection's
// character set cannot carry is written with "?" for them; each such row is listed (its number
// from 0, the columns and why) in a file of the same name with the extension ".log", and the
// session log says so.
[[nodiscard]] bool MakeImportSQL(tmysqljartable& table, const StringList& adatalist, char delim,
                   const std::string& afilename, const std::string& ActionWord);
// Runs every statement of a script file, each statement on its own, and reopens the table's
// selection. The script runs on a session of its own (same server, account and current
// database), so nothing it sets (autocommit, table locks, sql_mode, USE, session variables)
// reaches the table's session; a transaction it leaves open is committed. Statements that set
// the session's character set ("SET NAMES ...") are left out: the file's text is read as UTF-8
// (or Windows-1252) and the connection converts it.
// A statement that would store a value other than the one given (a text longer than its
// column, characters the column's character set cannot hold, a number outside its column's
// range, a date or time that does not exist: whatever the row-set engine refuses, see
// platform::sqlwidthrefusal) is refused, naming the row and the column: the server's warnings
// after each INSERT, REPLACE or UPDATE tell it, the engine's check names why, and such a
// statement runs in a transaction that is rolled back then (values given as '' to number and
// date columns are taken as the server takes them). The script is split into statements as
// its server reads it (platform::sql::serverversion). A failing or refused statement rolls back
// what the script left open (a failed ROLLBACK is logged) and raises to the caller
// (platform::SqlError) with the statement's number and how many statements were committed
// before it stopped: the import is not all or nothing. False, with nothing run, when pending
// writes of the table cannot be written first; tables of the second driver route are left
// alone (false).
[[nodiscard]] bool ImportSQL(tmysqljartable& table, const std::string& aFilename);
// ImportSQL of a copy of the file without its "USE ...;" lines; every other line is kept as
// it is (a value escaped by the connector must not be touched). The copy is made under a name
// no other process holds in the private temporary folder (platform::privatetempfolder) and
// deleted afterwards; it stays when a statement fails.
[[nodiscard]] bool ImportSQLwithoutUses(tmysqljartable& table, const std::string& aFilename);
// Bulk-loads a CSV file whose first line is a heading. aInsertMode 'G' keeps existing rows
// (IGNORE), 'R' replaces them (REPLACE), anything else inserts plainly. The delimiter is
// worked out from the first line, the line break from the file; empty lines after the first
// are removed from the file first. Values are read as the writer below and spreadsheets write
// them: a quote inside a quoted value is doubled, a backslash is an ordinary character (so
// "C:\new" and "\N" stay texts), a line break inside a quoted value belongs to the value. The server reads this one file through the connector's
// local-infile handler, allowed on this connection for this call only. The load runs in a
// transaction (a savepoint inside one the caller holds): a value the table would store other
// than given (a text longer than its column, characters its character set cannot hold, any
// value the row-set engine refuses, see platform::sqlwidthrefusal)
// refuses the whole load, with the row (from 1 after the heading), the column and the
// reason. False with error 17 when the server refuses or the load is refused; false for an
// empty or missing file.
[[nodiscard]] bool LoadfromCSV(tmysqljartable& table, const std::string& aFilename, char aInsertMode);
// Writes the held rows (optionally after a line of column names): numeric columns bare, all
// others between Delimiter characters with an embedded Delimiter doubled, separated by
// Separator. False when the file cannot be written.
[[nodiscard]] bool SaveToCsv(tmysqljartable& table, const std::string& AsciiFilePath, char Delimiter,
               char Separator, bool WriteHeader);
