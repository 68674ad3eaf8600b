// The lab database from the lab configuration: finds the configuration file, reads its
// DATABASE and CONNECTION sections, fixes the library's data folders, creates and opens the
// tMysqlJardatabase, and appends what it did to the day's database log.
//
// The configuration: "Tesmaraconfig.data" when one is found, else "labconfig.data" in the
// chosen folder (a missing file gives every default). It is looked for only in the program's
// own folders: the folder given (or the program's folder when it holds one, else the data
// folder), then the program's folder, the data folder and the local folder. File names are
// compared without regard to case.
//
// Section DATABASE, read in this order (default in brackets): CONNECTION, DRIVERNAME [MYSQL],
// LIBRARYNAME [dbxmys.dll], VENDORLIB [libmysql.dll], USERNAME, USERPASSWORD (enciphered as
// stored settings are), DATABASENAME (the database object's name; its file-name part is the
// database, its folder part, "\\server\", can give the host), HOSTNAME, ORDERBY ("1": ordered
// opening), RETAINSERVERORDER ("1"), MYSQLPORT [3306], SESSIONID (connection tag, only with a
// configuration path given), Working, COLLATION and Files (a folder that replaces the data
// folders when it exists; used as written, so it ends with a separator). Section CONNECTION:
// extra connection parameter lines.
//
// The database log: zyfilesfolder + "logs/db" + dd + ".log" (dd the day of the month), one
// block per opening, also added to the database object's fulllog. The password is never
// written to it, enciphered or not. The logs folder is made when missing; when it exists, one
// opening in 25 (jarrandom) deletes its "db??.log" files older than 28 days.
#pragma once

#include <memory>
#include <string>

#include "db/dbsharedconnection.h"
#include "db/mysqljardatabase.h"

// db must be empty on entry (otherwise nothing is done and the result is false); it receives
// the new database object. configpath: a configuration file or a folder holding one; empty
// means search. shared is handed to the database object (nullptr in the monitor). True when
// the database object was made and opened; false when open failed (logged "Open failed:" and
// the server's message). A password that cannot be deciphered raises to the caller.
bool opendatabasefromconfig(std::unique_ptr<tMysqlJardatabase>& db, const std::string& configpath,
                            tdb_sharedconnection* shared);

// The file of that name in the folder (a path ending with a separator), its name compared
// without regard to case; empty when there is none.
std::string findfilenocase(const std::string& folder, const std::string& name);

// The server host for a DATABASENAME when HOSTNAME is empty: its folder part without the two
// leading backslashes and the trailing one ("\\labserver\labdb" gives "labserver"; "/" counts
// as a separator too); the loopback address when that leaves nothing.
std::string hostfromdatabasename(const std::string& databasename);
// The database of a DATABASENAME: its file-name part.
std::string databasefromdatabasename(const std::string& databasename);

// Whether the server's order of rows is kept: for a server calling itself MySQL, version 5.1
// and later 5.x keep it, 5.0 keeps the configured choice, other major versions keep it from 6
// on; any other product keeps the configured choice.
bool retainserverorderfor(const std::string& productname, int ver1, int ver2, bool configured);
