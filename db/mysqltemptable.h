// Short-lived key tables on the server, the record walk behind every business table's
// WhileNotEOF, and the MySQL string escape of the SQL builders.
//
// A key table replaces a long IN list: the values go into an ordinary InnoDB table whose name
// begins with "__TMP" (100 rows per INSERT inside one table lock) and the caller joins on its
// column LookId. The database object drops it once it is more than five minutes old, and at
// the latest when the database object is destroyed (it is listed in temptablelist).
//
// Names:
//   "__TMP" + yymmdd + hhnnss + four-digit milliseconds + user id, every character that is
//   not an ASCII letter or digit made "_" and the whole cut to the server's 64 characters:
//   j.doe at 2025-03-04 09:08:07.123 gives __TMP2503040908070123j_doe; a second key table of
//   j.doe within the same millisecond gets "_2" after it, and so on.
//
// Values are written as string literals through platform::sql::str (every value escaped) and
// a list is de-duplicated before it is written (ignoring letter case and trailing blanks, as
// the key column compares; as numbers for integer keys), so one repeated value never costs
// the other keys of its statement.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/qzrtypes.h"
#include "db/mysqljardatabase.h"
#include "db/mysqljartable.h"

class tmysqltemptable {
 public:
  // The marker findid's default gives setid for "not found".
  static constexpr const char* notfoundmarker = ":>:<:!!";

  // Creates the key table on the server: integer keys when lookint, else text keys when
  // lookup, else id/setting pairs. usetablename, when given, is the table's name (cleaned the
  // same way). A failed CREATE is error 17; created() then tells false.
  tmysqltemptable(tMysqlJardatabase& db, const std::string& userid, bool lookup, bool lookint,
                  const std::string& usetablename = "");
  // Destroys the work table and lets the database drop its stale temporary tables. The key
  // table itself stays until that check finds it older than five minutes.
  ~tmysqltemptable();
  tmysqltemptable(const tmysqltemptable&) = delete;
  tmysqltemptable& operator=(const tmysqltemptable&) = delete;

  std::unique_ptr<tmysqljartable> worktable;  // runs the scripts on the key table
  std::string tablename;

  // The key table exists on the server.
  bool created() const { return created_; }

  // Inserts the values as keys; false when a statement failed (error 17) or the script could
  // not be written.
  [[nodiscard]] bool loadvalues(const StringList& valuelist);

  // "select S.* from  S JOIN K ON S.F = K.LookID" for column fieldno of the source table.
  std::string makesql(tmysqljartable& sourcetable, int fieldno) const;
  // "select * from  S JOIN K ON S.F LIKE K.LookID" (the keys are LIKE patterns); empty when
  // fieldno is not a column of the source.
  std::string makelikesql(tmysqljartable& sourcetable, int fieldno) const;

  // Rows of the key table itself, through the work table (opened on first use, every row).
  std::string currentlookid();
  // The second column of the row whose first column is aid (upper-cased; compared without
  // case); defval when there is none.
  std::string findid(const std::string& aid, const std::string& defval);
  // Adds the row (aid, aval) or changes the value of the row aid, and applies it at once.
  [[nodiscard]] bool setid(const std::string& aid, const std::string& aval);

  // Drops every "__TMP" table dated yesterday or earlier, at most once in 12 hours.
  static void cleartemptables(tMysqlJardatabase& db);

 private:
  bool openwork();

  tMysqlJardatabase& db_;
  bool lookint_ = false;
  bool created_ = false;
};

// The key table's name for a user at a moment (see the head of this file).
std::string temptablename(const std::string& userid, TDateTime when);

// Walks the rows of the table's result set: for each row from the first, readrecord and then
// proc; the cursor ends on the first row. Nothing for a closed table or one without rows.
void foreachrecord(tmysqljartable& table, const std::function<void()>& proc);

// Backslash escapes for text written into a MySQL string literal of a script: LF "\n",
// CR "\r", Ctrl-Z "\Z", and a backslash before each double quote, single quote and backslash.
// Values sent to the server go through platform::sql::str; this is for texts compared with
// or written into stored script text.
std::string mysqlescape(std::string_view text);
