/*
 * Keeps account of what a program has changed on its database session, so that a session made
 * again can be given the same settings. Server reports and facts read from statements fill
 * settings_, charsets_ and held_ while the session lives. Lost moves the settings to the give-back
 * maps and turns held things into words in went_; AskedInFlight then adds what the interrupted
 * statement was setting. GivenBack returns the values to the live maps, and TakeWent hands the
 * words over once. Nothing here talks to the server.
 */
#include "platform/sqlsession.h"

#include <algorithm>

#include "platform/textcodec.h"

namespace platform {

namespace {

// A variable the program may set and a new session must be given back: not the character sets
// (followed apart), not the database's own (they follow USE), not the reports' own settings
// (the connection's), not the idle limits (a session made again after one is not given the same
// end), not a value a statement passes for itself, not autocommit (the program's words alone
// set it: Autocommit).
bool programvariable(const std::string& name) {
  return name.rfind("character_set_", 0) != 0 && name != "collation_database" && name != "autocommit" &&
         name.rfind("session_track_", 0) != 0 && name != "wait_timeout" &&
         name != "interactive_timeout" && !sql::passedsetting(name);
}

bool contains(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

}  // namespace

// Forgets the settings and the values waiting to be given back as well; Closed keeps both and
// drops only what cannot outlive the session.
void SqlSession::Fresh() { *this = SqlSession{}; }

void SqlSession::Closed() {
  held_ = held{};
  went_.clear();
  toldlibrary_ = 0;
  passed_.clear();
  preparedtexts_.clear();
  asklocks_ = false;
}

void SqlSession::Reported(const std::vector<std::string>& assigns, bool unknown,
                          const Reports& variables, const std::string& ownsqlmode,
                          const std::vector<std::string>& scopes, bool scoped) {
  for (const auto& [name, value] : variables) {
    // A name in scopes is skipped whatever else holds. In a scoped report, a name the statement
    // did not assign is skipped too, unless what it assigned is unknown.
    if (contains(scopes, name) || (scoped && !unknown && !contains(assigns, name))) continue;
    // sqlmode_ follows the reported mode even when the checks below do not count the change as the
    // program's.
    if (name == "sql_mode") sqlmode_ = value;
    if (name.rfind("character_set_", 0) == 0) {
      if (name != "character_set_database") CharacterSet(name, value);
      continue;
    }
    if (!programvariable(name) || !(unknown || contains(assigns, name))) continue;
    // The connection's own mode is no program setting, so going back to it leaves nothing to give
    // back.
    if (name == "sql_mode" && asciilower(value) == asciilower(ownsqlmode)) {
      settings_.erase(name);
      continue;
    }
    note(name, value);
  }
}

// Keeps the first place where the shown autocommit differed from the program's; later reports of
// the same mismatch do not replace it, and agreement clears it.
void SqlSession::AutocommitShown(bool on, const std::string& where) {
  if (on == ProgramAutocommit())
    autocommitby_.clear();
  else if (autocommitby_.empty())
    autocommitby_ = where;
}

void SqlSession::note(const std::string& name, const std::string& value) {
  // The connection's own collation is what a new session has.
  if (name == "collation_connection" && asciilower(value) == "latin1_swedish_ci")
    settings_.erase(name);
  else
    settings_[name] = value;
}

void SqlSession::Leaves(const sql::sqlleaves& l) {
  held& h = held_;
  h.uservariables = h.uservariables || l.uservariables;
  // Drops come before makes: a text that drops t and makes it again leaves t held. Names are
  // lower-cased on both sides so that T and t are one entry.
  for (const std::string& t : l.droptemp) h.temptables.erase(asciilower(t));
  for (const std::string& t : l.maketemp) h.temptables.insert(asciilower(t));
  h.othertemptables = h.othertemptables || l.maketempunnamed;
  for (const std::string& p : l.deallocate) {
    h.prepared.erase(p);
    preparedtexts_.erase(p);
  }
  for (std::size_t i = 0; i < l.prepare.size(); ++i) {
    h.prepared.insert(l.prepare[i]);
    // Without a known text the old facts must go, or Prepared would answer for the statement that
    // had this name before.
    if (i < l.preparedtext.size() && l.preparedtext[i])
      preparedtexts_[l.prepare[i]] = sql::readstatement(*l.preparedtext[i], sql::sqlreading{});
    else
      preparedtexts_.erase(l.prepare[i]);
  }
  h.otherprepared = h.otherprepared || l.prepareunnamed;
  // Releasing all comes before adding, so locks taken by the same text stay counted. A release by
  // name takes nothing out of locknames here; it only raises asklocks_.
  if (l.releaseall) {
    h.locknames.clear();
    h.lockexpressions = 0;
  }
  for (const std::string& n : l.locks) h.locknames.insert(n);
  h.lockexpressions += l.lockexpressions;
  if (!l.locks.empty() || !l.unlocks.empty()) asklocks_ = true;
  if (l.tablelocks > 0) h.tablelocks = true;
  if (l.tablelocks < 0) h.tablelocks = false;
}

// Null when the text behind the name is not known. The pointer leads into preparedtexts_, so it
// must not be kept past a later Leaves, Lost or Closed.
const sql::sqlfacts* SqlSession::Prepared(const std::string& name) const {
  const auto it = preparedtexts_.find(name);
  return it == preparedtexts_.end() ? nullptr : &it->second;
}

std::vector<std::string> SqlSession::ReadBack(const std::vector<std::string>& unreported) const {
  std::vector<std::string> out;
  // programvariable turns down all character_set_ names, so the three the session needs are let in
  // by name. The order is kept and repeats are dropped.
  for (const std::string& n : unreported)
    if ((programvariable(n) || n == "character_set_client" || n == "character_set_connection" ||
         n == "character_set_results") && !contains(out, n))
      out.push_back(n);
  return out;
}

void SqlSession::ReadBackFound(const std::string& name, const std::string& value,
                               const std::string& ownsqlmode) {
  if (name == "sql_mode") {
    sqlmode_ = value;
    if (asciilower(value) == asciilower(ownsqlmode))
      settings_.erase(name);
    else
      settings_[name] = value;
    return;
  }
  if (programvariable(name)) note(name, value);
}

void SqlSession::CharacterSet(const std::string& name, const std::string& value) {
  const std::string v = asciilower(value);
  // A new character set of the connection puts its collation back to the set's own.
  const auto was = charsets_.find(name);
  // A name absent from charsets_ means latin1, and an empty value is kept as NULL. Going from
  // absent to utf8mb4 drops the collation; a second report of utf8mb4 compares equal and leaves
  // it. The comparison must come before the map changes below.
  if (name == "character_set_connection" && (was == charsets_.end() ? "latin1" : was->second) != (v.empty() ? "NULL" : v))
    settings_.erase("collation_connection");
  if (v == "latin1")
    charsets_.erase(name);
  else
    charsets_[name] = v.empty() ? "NULL" : v;
}

void SqlSession::Lost() {
  autocommitby_.clear();
  // Values still waiting from an earlier loss stay, unless the lost session held a newer one under
  // the same name.
  for (const auto& [n, v] : settings_) givebacksettings_[n] = v;
  for (const auto& [n, v] : charsets_) givebackcharsets_[n] = v;
  settings_.clear();
  charsets_.clear();
  if (held_.any()) went_ += (went_.empty() ? "" : ", ") + held_.names();
  held_ = held{};
  preparedtexts_.clear();
  passed_.clear();
  asklocks_ = false;
}

// Must come after Lost, which would otherwise write the older values of settings_ over the ones
// recorded here.
void SqlSession::AskedInFlight(const std::vector<std::string>& assigns,
                               const std::vector<std::pair<std::string, std::string>>& values,
                               std::optional<bool> autocommit) {
  std::vector<std::string> named;
  for (const std::string& name : assigns) {
    // A collation follows the character set given back with it; a value passed for the statement
    // itself is none of the program's; the isolation and read-only mode are given back by the
    // names the server reports them under (tx_isolation, tx_read_only), not their other names.
    if (name == "collation_connection" || sql::passedsetting(name) || name == "transaction_isolation" ||
        name == "transaction_read_only")
      continue;
    // Handled before the programvariable test, which would turn autocommit away.
    if (name == "autocommit") {
      if (autocommit) {
        givebacksettings_[name] = *autocommit ? "ON" : "OFF";
      } else {
        named.push_back(name);
        givebacksettings_.erase(name);
      }
      continue;
    }
    std::optional<std::string> value;
    for (const auto& [n, v] : values)
      if (n == name) value = v;  // the last assignment counts
    const bool charset = name == "character_set_client" || name == "character_set_connection" ||
                         name == "character_set_results";
    if (!charset && !programvariable(name)) continue;
    // The statement may have changed the setting to a value nobody knows, so the older value is
    // not given back and the name is told in went_. DEFAULT instead just drops the entry, leaving
    // the new session's own value.
    if (!value) {
      named.push_back(name);
      (charset ? givebackcharsets_ : givebacksettings_).erase(name);
    } else if (asciilower(*value) == "default") {
      (charset ? givebackcharsets_ : givebacksettings_).erase(name);
    } else if (charset) {
      if (asciilower(*value) == "latin1")
        givebackcharsets_.erase(name);
      else
        givebackcharsets_[name] = asciilower(*value);
    } else {
      givebacksettings_[name] = *value;
    }
  }
  if (named.empty()) return;
  std::string list;
  for (const std::string& n : named) list += (list.empty() ? "" : ", ") + n;
  went_ += (went_.empty() ? "" : ", ") + std::string("the settings ") + list +
           " (the statement that set them was lost in flight)";
}

void SqlSession::GivenBack() {
  for (const auto& [n, v] : givebacksettings_) settings_[n] = v;
  for (const auto& [n, v] : givebackcharsets_) charsets_[n] = v;
  givebacksettings_.clear();
  givebackcharsets_.clear();
}

void SqlSession::GiveBackAgain(const Values& settings, const Values& charsets) {
  // emplace keeps an entry that is already there, so a value recorded meanwhile wins over the one
  // handed in.
  for (const auto& [n, v] : settings) givebacksettings_.emplace(n, v);
  for (const auto& [n, v] : charsets) givebackcharsets_.emplace(n, v);
}

void SqlSession::Refused(const std::vector<std::string>& names, const std::string& what) {
  // Only the live maps are cleared, so this belongs after GivenBack, which would otherwise put the
  // refused names back.
  for (const std::string& n : names) {
    settings_.erase(n);
    charsets_.erase(n);
  }
  went_ += (went_.empty() ? "" : ", ") + std::string("the settings ") + what;
}

void SqlSession::Passed(const std::vector<std::string>& assigns) {
  for (const std::string& n : assigns)
    if (sql::passedsetting(n)) ++passed_[n];
}

SqlSession::Snapshot SqlSession::Take() const {
  // Starts from the waiting values and lays the live ones over them: with x waiting as 1 and live
  // as 2, the snapshot holds 2.
  Snapshot s{givebacksettings_, givebackcharsets_, passed_};
  for (const auto& [n, v] : settings_) s.settings[n] = v;
  for (const auto& [n, v] : charsets_) s.charsets[n] = v;
  return s;
}

std::string SqlSession::TakeWent() {
  std::string out;
  out.swap(went_);
  toldlibrary_ = 0;
  return out;
}

std::optional<std::string> SqlSession::Setting(const std::string& name) const {
  // A waiting value comes first, so a setting is still found between Lost and GivenBack, when
  // settings_ is empty.
  if (const auto it = givebacksettings_.find(name); it != givebacksettings_.end()) return it->second;
  if (const auto it = settings_.find(name); it != settings_.end()) return it->second;
  return std::nullopt;
}

// For a session that still runs: the values count as in force at once. AsBegun is for a new
// session, where the same values must first be given back.
void SqlSession::PutBack(const Snapshot& s) {
  settings_ = s.settings;
  charsets_ = s.charsets;
  passed_ = s.passed;
}

void SqlSession::AsBegun(const Snapshot& s) {
  settings_.clear();
  charsets_.clear();
  givebacksettings_ = s.settings;
  givebackcharsets_ = s.charsets;
}

bool SqlSession::held::any() const {
  // Must test the same things names() tells: Lost joins names() to went_ when this is true, and an
  // empty text would leave a stray comma.
  return uservariables || !temptables.empty() || othertemptables || !prepared.empty() ||
         otherprepared || !locknames.empty() || lockexpressions > 0 || tablelocks || unknown;
}

std::string SqlSession::held::names() const {
  std::string out;
  auto add = [&](const char* what) { out += (out.empty() ? "" : ", ") + std::string(what); };
  if (uservariables) add("user variables");
  if (!temptables.empty() || othertemptables) add("temporary tables");
  if (!locknames.empty() || lockexpressions > 0) add("named locks (GET_LOCK)");
  if (tablelocks) add("table locks (LOCK TABLES)");
  if (!prepared.empty() || otherprepared) add("prepared statements (PREPARE)");
  if (unknown)
    add("what a procedure or EXECUTE made on the session (user variables, temporary tables or "
        "prepared statements)");
  return out;
}

}  // namespace platform
