// The lab's settings table `settings`: one row per setting, IDField (the identifier, stored
// upper-cased; key and search column) and Setting (the value as text, 255 wide; older layouts
// had 50 and are widened on opening). The table is not created here: it must exist.
//
// Key conventions, binding for every reader and writer:
// - setid stores identifiers upper-cased. findid, findid2, findbool, findbool2, lookupid and
//   findfolder upper-case the identifier before the search and accept the row only when its
//   identifier equals the one asked for without regard to case.
// - findtrueid, deleteid and the family operations search with the text as given.
// - Yes/no settings are stored "1" and "0"; a stored value counts as yes only when it is "1"
//   after trimming blanks; the default is used only when the row is missing.
// - A family is the settings whose identifiers are a prefix followed by a code ("_SHIP",
//   "_PAYTERMS", "_DEPT", ...); the family operations read and replace a whole family.
// - Folder values may hold "{files}", replaced at reading time (findfolder).
//
// Searches of one setting run on the rows loaded at opening (openprimary loads the whole
// table). With refreshonfind off, as the data application object sets it, a value another
// program changes is seen only after the table is opened again; changes made through this
// object at once. The family operations read what the server holds, so a family member another
// workstation added is seen at once (the loaded rows serve only when the server cannot be
// asked).
//
// Families may nest: "_DEPTMACH" + department code are the machine lists of the departments,
// whose own settings are "_DEPT" + code. Replacing a family deletes only its own settings,
// never those of a longer family that shares its prefix (addfamily names such families).
//
// Writes reach the server before setid returns. Each change is logged (the user code, then
// " Add setting ..." or " Update setting ..."), to the local log when it is on, otherwise to
// the session log; values of identifiers containing PASSWORD are logged as "********".
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/tnamevaluelist.h"
#include "tables/tableprotocol.h"

namespace db {
class writeattempt;
}

struct settingsdefn {
  std::string idfield;
  std::string setting;
};

class tzysettings : public tzytableprotocol<tzysettings, settingsdefn> {
 public:
  static constexpr const char* zytablename = "settings";
  // The layout of `settings` (the table is made outside the class; the description serves
  // the local database and the tests).
  static const zytabledesc<settingsdefn> description;
  // The cache's mark of a name it does not hold.
  static constexpr const char* notpresentcode = "\u00a3$-=()^$";
  // What findid gives setid for a missing row.
  static constexpr const char* missingmarker = ":>:<:!!";
  static constexpr const char* widensetting =
      "ALTER TABLE `settings` CHANGE COLUMN `Setting` `Setting` VARCHAR(255) NULL DEFAULT NULL "
      "AFTER `IDField`";

  tzysettings();
  ~tzysettings() override;

  std::unique_ptr<tnamevaluelist> lookedupnv;  // values read through lookupid
  bool logging = false;  // the local log is on (the table's change logging is another flag)
  std::string logname;
  StringList logginglist;

  // ---- Opening and closing ----
  // Opens `settings` with every row on column 0 and widens a 50-character Setting column.
  bool openprimary(const std::string& dbname);
  // Opens a copy made by clone, every row, as a temporary table.
  bool opentemporary(const std::string& dbname, const std::string& tmpname);
  void altertable();
  // Releases the lookup cache, then closes the table.
  void close() override;
  // An empty table with the layout of this one under the name "__TMP" + tmpid + yymmdd +
  // hhnnss + "_" + zyuser (tmpid and zyuser cleaned to letters, digits and "_"); the name, or
  // empty text when the table does not exist afterwards.
  std::string clone(tMysqlJardatabase& database, const std::string& tmpid,
                    const std::string& zyuser);

  // ---- Reading one setting (as stored, not trimmed) ----
  std::string findid(const std::string& idstr, const std::string& defaultval);
  std::string findid2(const std::string& idstr, const std::string& defaultval, bool& idexists);
  std::string findtrueid(const std::string& idstr, const std::string& defaultval);
  bool findbool(const std::string& idstr, bool defaultval);
  // idexists: a row was found for the key (also when its identifier then differs).
  bool findbool2(const std::string& idstr, bool defaultval, bool& idexists);
  // findid with every "{files}" replaced by replacefolder (case ignored); a replacefolder that
  // ends with a separator also takes the separator written after "{files}", so none doubles.
  std::string findfolder(const std::string& idstr, const std::string& defaultval,
                         const std::string& replacefolder);
  // findid through the cache; a setting that is not stored is not cached.
  std::string lookupid(const std::string& idstr, const std::string& defaultval);
  bool findlookedup(const std::string& idstr, std::string& avalue);
  void addlookedup();
  void clearlookedup();

  // ---- Writing ----
  // Adds or changes the setting (identifier upper-cased); an equal value writes nothing.
  // True when the server holds valstr afterwards; false when nothing was stored (the server
  // refused the row, is unreachable, or would keep another value: a character the column
  // cannot hold, a value longer than the column). A refused value leaves the stored one.
  [[nodiscard]] bool setid(const std::string& idstr, const std::string& valstr);
  [[nodiscard]] bool setbool(const std::string& idstr, bool valstr);
  // Deletes the setting whose identifier equals idstr (case ignored); false when none did.
  [[nodiscard]] bool deleteid(const std::string& idstr);

  // ---- Families ----
  // Clears both lists, then for every setting whose identifier begins with tomatch (case
  // ignored) and whose value is not blank: the code (the identifier after the prefix) and the
  // value at the same index. True when any was found.
  bool findmatchingid(const std::string& tomatch, StringList* codematch, StringList* valuematch);
  // As findmatchingid with blank values too: code=value and value=code lines.
  bool findmatchingnamevalue(const std::string& tomatch, StringList* codematch,
                             StringList* valuematch);
  // Replaces the family in one transaction: every setting of the family as the server holds it
  // is deleted and tomatch + upper-cased code set to the value of the same index, all of it or
  // nothing. A member the columns cannot hold is refused before anything is written. A session
  // lost on the way is reconnected and the server asked whether the family was stored; when it
  // was not, the replacement is redone once, whole. False when a list is missing or the prefix
  // is empty (which would name every setting), and when the family was not stored: it is then
  // as it was, and the reason is in the table's error and log ("Family ... not replaced").
  // Members added or changed are logged as setid logs them.
  [[nodiscard]] bool setmatchingid(const std::string& tomatch, StringList* codematch, StringList* valuematch);
  // A family whose settings a family of a shorter prefix never counts as its own (families
  // replaced through setmatchingid are added by it).
  static void addfamily(const std::string& prefix);
  // id belongs to the family of prefix: it begins with prefix and not with a longer family's.
  static bool familyid(const std::string& id, const std::string& prefix);

  // ---- Local log ----
  // Local logging on, to the data folder's "logs/" + aname + ".log" (the folder is not made).
  void setlocallogging(const std::string& aname);
  void locallog(const std::string& s);
  void flushlocallog();
  void stoplocallogging();

 private:
  // The server's row of id holds exactly valstr.
  bool storedonserver(const std::string& id, const std::string& valstr);
  // Puts old back into the server's row of id (no old: deletes the row).
  void restoreonserver(const std::string& id, const std::string* old);
  void makecache();
  void logchange(const std::string& line);
  bool matching(const std::string& tomatch, StringList* codematch, StringList* valuematch,
                bool namevalue);
  // The settings whose identifiers begin with tomatch (case ignored), as the server holds them,
  // in identifier order; false when the server could not be asked, refused when it refused
  // the read for what a lost session held (the error then says so).
  bool serverfamily(const std::string& tomatch,
                    std::vector<std::pair<std::string, std::string>>& rows, bool& refused);
  // The family's own settings (familyid) on the connection, under a lock; raises.
  bool readfamily(platform::SqlConnection& c, const std::string& tomatch, bool forupdate,
                  std::vector<std::pair<std::string, std::string>>& rows);
  // The replacement as the statements of one write unit's attempt (db/writeunit.h): in the
  // unit's own transaction, or within a caller's under a savepoint that a refused statement
  // rolls back to, so the family stays whole as it was. before: the family as it was; raises.
  void replacefamily(db::writeattempt& a, const std::string& tomatch,
                     const std::vector<std::pair<std::string, std::string>>& members,
                     std::vector<std::pair<std::string, std::string>>& before);
};

// The readers on an object that may be missing (no database, or opened without settings):
// the default then.
std::string findid(tzysettings* settings, const std::string& idstr, const std::string& defaultval);
bool findbool(tzysettings* settings, const std::string& idstr, bool defaultval);

// A value as the change log shows it: "********" for an identifier containing PASSWORD.
std::string loggedsettingvalue(const std::string& idstr, const std::string& value);
