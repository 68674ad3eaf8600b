// The program's session as the connection follows it (sqlconnection.h sends; this keeps the
// state and decides from each statement's reading, sqlfacts.h, and the server's reports):
// - A setting is what the program set: a session setting a statement assigned (as its reading
//   names it), or that a statement the library does not read (a CALL, an EXECUTE) changed, as the
//   server reports it; but autocommit only the program's own words set, however sent (a
//   procedure's is never the program's, nor given back): until they do, the program works as the
//   session began (its server's default, an init_connect), and on a session made again as that
//   begins. A value a statement passes for itself (the clock, the ids of the last insert, the
//   seeds, the counts of its warnings and errors: sql::passedsetting) is never one, nor is a
//   change an administrator made to a global value. What the server does not report (a SET of
//   @@name without SESSION) is read back after the statement, in one request, and only then; a
//   procedure whose body the account may not read is learned once per session, by comparing the
//   session's settings around its first call.
// - The character sets follow the server's reports (and a read of them where the reports
//   stopped); sql_mode follows every report of it (its quoting modes decide how text is read),
//   but the report of a value a SET STATEMENT ... FOR scoped to its statement: the session
//   keeps its own, and quoting and reading follow the session's.
// - What a new session cannot be given: user variables a statement set, temporary tables and
//   prepared statements by name (made and dropped), named locks by their name (written, or bound
//   to a prepared statement; asked of the server after a statement that took or released one),
//   those taken by another expression (held until all are released), and LOCK TABLES. What a
//   statement the library does not read made (a procedure the account may not read, an EXECUTE
//   of a text not known) is told by comparing the session's user variables and its counts of
//   temporary tables and prepared statements around it (a procedure's once per session; at its
//   later calls, the server's mark of a changed session with no setting reported says it made
//   something not known).
//   After a loss it is named once to the program, by the refusal of the first statement of its
//   own on the session made again (SqlErrSessionStateLost), and let go; a call the program made
//   through the library that comes first is refused with it once, and it stays due
//   (sqlconnection.h, the library's door, SqlConnection::Library). Nothing else is refused.
// - A session made again is given back, before its first statement, every setting and
//   character set the program had set, and a setting a statement lost in flight assigned as that
//   statement asked for it; a setting the new session will not take, or one whose value the
//   statement lost in flight did not write as a constant, is named with what went.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/sqlfacts.h"

namespace platform {

class SqlSession {
 public:
  using Values = std::map<std::string, std::string>;
  using Reports = std::vector<std::pair<std::string, std::string>>;  // name (lower case), value

  // A new connection: nothing of an earlier session's is carried.
  void Fresh();
  // The connection was closed on purpose: what the session held goes with it unsaid.
  void Closed();

  // ---- After a statement ----
  // The settings one answer reports changed. assigns: the settings the statement assigned (its
  // own reading, or the body of the procedure it called), the only reports taken as the
  // program's; unknown: it ran statements the library could not read, so every setting it
  // reports is. sql_mode and the character sets follow every report, but for a setting the
  // statement only scoped (scopes: the session keeps its own value, the report is the scoped
  // one) and, of a SET STATEMENT ... FOR (scoped), any setting it does not assign unless it ran
  // statements not read: the server marks its answer changed whatever it did.
  void Reported(const std::vector<std::string>& assigns, bool unknown, const Reports& variables,
                const std::string& ownsqlmode, const std::vector<std::string>& scopes = {},
                bool scoped = false);
  // What a statement that ran leaves on the session.
  void Leaves(const sql::sqlleaves& leaves);
  // A statement the library does not read may have made what a new session cannot be given, and
  // the session could not be read (or the server marked a change it does not name): held until
  // the session goes.
  void UnknownState() { held_.unknown = true; }
  // The session's autocommit as the answer's status shows it, after a statement whose own words
  // set it: the program's.
  void Autocommit(bool on) { settings_["autocommit"] = on ? "ON" : "OFF"; }
  // Autocommit as the session began (its first answer's status): the program's way of working
  // until it sets its own.
  void Began(bool on) { began_ = on; }
  // Autocommit as the program set it; where it set none, as the session began.
  [[nodiscard]] bool ProgramAutocommit() const {
    return Setting("autocommit").value_or(began_ ? "ON" : "OFF") != "OFF";
  }
  // Autocommit as an answer shows it after the statement where names; the first that showed it
  // other than the program set (empty while it is as set).
  void AutocommitShown(bool on, const std::string& where);
  [[nodiscard]] const std::string& AutocommitChangedBy() const { return autocommitby_; }
  // The facts of the statement an SQL prepared statement runs (EXECUTE name), when it was
  // prepared from a text; none otherwise.
  [[nodiscard]] const sql::sqlfacts* Prepared(const std::string& name) const;
  // The settings to read back after a statement: those it assigned that the server does not
  // report (the program's own, autocommit aside: every answer's status shows it).
  [[nodiscard]] std::vector<std::string> ReadBack(const std::vector<std::string>& unreported) const;
  // What a read back found of a setting the statement assigned: the program's.
  void ReadBackFound(const std::string& name, const std::string& value, const std::string& ownsqlmode);
  // The named locks taken or released by a name since the last ask: to be asked of the server.
  [[nodiscard]] bool LocksToAsk() const { return asklocks_ && !held_.locknames.empty(); }
  [[nodiscard]] const std::set<std::string>& LockNames() const { return held_.locknames; }
  void LockGone(const std::string& name) { held_.locknames.erase(name); }
  void LocksAsked() { asklocks_ = false; }

  // ---- The character sets and sql_mode ----
  // The character sets other than the connection's own, as reported (name to character set).
  [[nodiscard]] const Values& CharacterSets() const { return charsets_; }
  // A character set as reported or read (the connection's own, latin1, is no move).
  void CharacterSet(const std::string& name, const std::string& value);
  [[nodiscard]] const std::string& SqlMode() const { return sqlmode_; }
  void SetSqlMode(const std::string& mode) { sqlmode_ = mode; }

  // ---- A loss and the session made again ----
  // The settings the program set (name to value as the server gives it), and the character sets
  // it moved, kept for a session made again.
  [[nodiscard]] const Values& Settings() const { return settings_; }
  // The session was lost (or the connection made again): what the program set waits to be given
  // back, and what the session held waits to be named. Nothing when nothing was.
  void Lost();
  // The settings a statement lost in flight assigned (assigns), after Lost: each is given back
  // as the statement asked for it, so that the session made again is what the library counted
  // (an end by SET autocommit = 1, say): values, the constants it gave them; autocommit, the
  // value it gave autocommit where read. One it gave no constant is named with what went; a
  // DEFAULT is the new session's own.
  void AskedInFlight(const std::vector<std::string>& assigns,
                     const std::vector<std::pair<std::string, std::string>>& values,
                     std::optional<bool> autocommit);
  // What waits to be given back: the settings and the character sets.
  [[nodiscard]] const Values& GiveBackSettings() const { return givebacksettings_; }
  [[nodiscard]] const Values& GiveBackCharacterSets() const { return givebackcharsets_; }
  [[nodiscard]] bool GiveBackDue() const {
    return !givebacksettings_.empty() || !givebackcharsets_.empty();
  }
  // Given back (the settings become the program's on the new session), or to be given back on
  // the session after this one (again).
  void GivenBack();
  void GiveBackAgain(const Values& settings, const Values& charsets);
  // Settings the new session refused (names; what the server said of each): named with what
  // went.
  void Refused(const std::vector<std::string>& names, const std::string& what);
  // What went with the lost session, to be named once; empty when nothing.
  [[nodiscard]] std::string TakeWent();
  [[nodiscard]] bool WentDue() const { return !went_.empty(); }
  [[nodiscard]] const std::string& Went() const { return went_; }
  // What went is still to be named to a call of the library's (once for one loss: a later loss
  // names it again); what is due for the program's own statement stays.
  [[nodiscard]] bool LibraryDue() const { return went_.size() > toldlibrary_; }
  void ToldLibrary() { toldlibrary_ = went_.size(); }
  // The setting's value as the program set it (a setting given back counts), none otherwise.
  [[nodiscard]] std::optional<std::string> Setting(const std::string& name) const;

  // ---- Scripts ----
  // The settings and character sets as a script found them, put back as they were after it.
  struct Snapshot {
    Values settings;
    Values charsets;
    std::map<std::string, unsigned> passed;
  };
  // What the program has set (a give-back still due included).
  [[nodiscard]] Snapshot Take() const;
  // The settings a statement assigned that it passes for itself (the clock, say): not given
  // back, but a script's are put back as a new session has them.
  void Passed(const std::vector<std::string>& assigns);
  void PutBack(const Snapshot& s);
  // The script's session went: the session made again is given what the program had as the
  // script began.
  void AsBegun(const Snapshot& s);
  // The SET of the session's settings that puts back what a script changed (name = value, or
  // DEFAULT where the program had set none): sql_mode, time_zone, the isolation level, and every
  // other setting the script changed. quote: a setting's value as a SET writes it.
  template <typename Quote>
  [[nodiscard]] std::vector<std::string> PutBackSets(const Snapshot& s, const std::string& ownsqlmode,
                                                     bool isolation, Quote quote) const {
    std::vector<std::string> out;
    auto was = [&](const std::string& name) -> std::optional<std::string> {
      const auto it = s.settings.find(name);
      if (it == s.settings.end()) return std::nullopt;
      return it->second;
    };
    auto set = [&](const std::string& name, const std::optional<std::string>& value,
                   const std::string& otherwise) {
      out.push_back(name + " = " + (value ? quote(*value) : otherwise));
    };
    set("sql_mode", was("sql_mode").value_or(ownsqlmode), "");
    set("time_zone", was("time_zone"), "DEFAULT");
    if (isolation) set("tx_isolation", was("tx_isolation"), "DEFAULT");
    for (const auto& [name, value] : settings_) {
      if (name == "autocommit" || name == "sql_mode" || name == "time_zone" || name == "tx_isolation")
        continue;
      const std::optional<std::string> before = was(name);
      if (!before || *before != value) set(name, before, "DEFAULT");
    }
    // The clock and the next insert's id, as a new session has them, where the script set them.
    for (const auto& [name, times] : passed_) {
      const auto before = s.passed.find(name);
      if ((before == s.passed.end() || before->second < times) && (name == "timestamp" || name == "insert_id"))
        out.push_back(name + " = DEFAULT");
    }
    return out;
  }

  // What the session holds that a new one cannot be given, as the refusal names it; empty when
  // nothing.
  [[nodiscard]] std::string HeldNames() const { return held_.names(); }

 private:
  struct held {
    bool uservariables = false;
    std::set<std::string> temptables;  // by name, lower case
    bool othertemptables = false;
    std::set<std::string> prepared;    // by name, lower case
    bool otherprepared = false;
    std::set<std::string> locknames;   // by the name's value, as the session has it
    int lockexpressions = 0;
    bool tablelocks = false;
    bool unknown = false;
    [[nodiscard]] bool any() const;
    [[nodiscard]] std::string names() const;
  };
  // A setting reported or read back as the program's (or let go where it is a new session's).
  void note(const std::string& name, const std::string& value);
  Values settings_;
  Values charsets_;
  std::string sqlmode_;
  Values givebacksettings_;
  Values givebackcharsets_;
  held held_;
  std::map<std::string, sql::sqlfacts> preparedtexts_;  // name to the facts of its text
  std::map<std::string, unsigned> passed_;  // settings passed for a statement: times assigned on this session
  bool asklocks_ = false;
  std::string went_;
  std::size_t toldlibrary_ = 0;  // the length of went_ named to the library's calls
  std::string autocommitby_;
  bool began_ = true;
};

}  // namespace platform
