/*
 * Orders, keys and prefix-tests latin1 text by the weights a server's collation gives its 256
 * bytes, so that results here agree with comparisons made there. A column or a collation number is
 * first resolved to a collation name, and the name to a table of weights read from the server in
 * one query. Names and tables are cached per server behind one mutex, which is released while a
 * query runs. When a name cannot be used or the server refuses, the fold of LabKeyCollation stands
 * in, at first a built-in one and later the one last obtained from a server. UTF-8 text takes the
 * byte path when latin1 can hold it, and otherwise a path of 32-bit units that also has room for
 * foreign characters.
 */
#include "platform/sqlcollation.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "platform/sqlconnection.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"

namespace platform {

namespace {

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// The rest of a longer weight string against the weight of blanks repeated: what decides a
// PAD SPACE comparison once the shorter text has ended. <0 when the rest weighs less.
int restagainstblank(std::string_view rest, std::string_view blank) {
  // A blank without weight cannot pad, so a rest that weighs anything is greater. The early return
  // also keeps the modulo below from dividing by zero.
  if (blank.empty()) return rest.empty() ? 0 : 1;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const unsigned char r = static_cast<unsigned char>(rest[i]);
    const unsigned char s = static_cast<unsigned char>(blank[i % blank.size()]);
    if (r != s) return r < s ? -1 : 1;
  }
  return 0;
}

// The text in latin1, or nothing when it holds a character latin1 cannot carry.
std::optional<std::string> latin1of(std::string_view utf8) {
  try {
    return SqlConnection::ToBytes(utf8);
  } catch (const SqlError&) {
    return std::nullopt;
  }
}

// A character latin1 cannot carry weighs as one unit above every byte's weight, its own code
// point: it equals only itself, and no latin1 text holds it.
constexpr char32_t ForeignUnit = 0x100;

// The units are weights, not characters, so one character may fill several places. With blank 0x20
// under PAD SPACE, {0x41} against {0x41, 0x09} leaves the rest 0x09, which is below 0x20: the
// longer y is less and the result is 1.
int compareunits(std::u32string_view x, std::u32string_view y, bool padspace,
                 std::u32string_view blank) {
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  if (x.size() == y.size()) return 0;
  if (!padspace) return x.size() < y.size() ? -1 : 1;
  // The rest of the longer one against blanks.
  const bool xlonger = x.size() > y.size();
  const std::u32string_view rest = xlonger ? x.substr(n) : y.substr(n);
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char32_t b = blank.empty() ? 0 : blank[i % blank.size()];
    if (blank.empty() || rest[i] != b) {
      // c tells how the longer side stands to the blanks; it is negated when that side is y,
      // because the result speaks for x. A blank without weight makes the longer side greater.
      const int c = blank.empty() || rest[i] > b ? 1 : -1;
      return xlonger ? c : -c;
    }
  }
  return 0;
}

// A key as text: each unit below 0x100 as its byte (a zero byte as 0x00 0x01), each other unit
// as 0x00 0x02 and four bytes of its value.
std::string encodeunits(std::u32string_view units) {
  // A zero byte always opens a two-byte escape, so different unit sequences cannot run together
  // into one key. Unit 0x241 becomes 00 02 00 00 02 41. The keys serve equality: their byte order
  // is not that of compareunits, since a foreign unit starts with 00 here but compares above every
  // byte.
  std::string out;
  out.reserve(units.size());
  for (const char32_t u : units) {
    if (u >= ForeignUnit) {
      out += '\0';
      out += '\2';
      for (int k = 3; k >= 0; --k) out += static_cast<char>((u >> (8 * k)) & 0xFF);
    } else if (u == 0) {
      out += '\0';
      out += '\1';
    } else {
      out += static_cast<char>(u);
    }
  }
  return out;
}

int hexdigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Empty input succeeds with an empty result, which is how a byte that has no weight arrives. After
// a failure out may hold the digits converted so far.
bool fromhex(std::string_view hex, std::string& out) {
  if (hex.size() % 2) return false;
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hexdigit(hex[i]), lo = hexdigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

std::array<std::string, 256> builtinweights() {
  std::array<std::string, 256> w;
  // Bytes weigh as themselves unless a later step overrides them; 'a' (0x61) gets 0x41, the weight
  // of 'A'.
  for (int b = 0; b < 256; ++b) w[b] = std::string(1, static_cast<char>(b));
  for (int b = 'a'; b <= 'z'; ++b) w[b] = std::string(1, static_cast<char>(b - 'a' + 'A'));
  // 0xC0 to 0xFF: the letters of Western Europe, as latin1_swedish_ci weighs them.
  static const unsigned char high[64] = {
      0x41, 0x41, 0x41, 0x41, 0x5C, 0x5B, 0x5C, 0x43, 0x45, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x49,
      0x44, 0x4E, 0x4F, 0x4F, 0x4F, 0x4F, 0x5D, 0xD7, 0xD8, 0x55, 0x55, 0x55, 0x59, 0x59, 0xDE, 0xDF,
      0x41, 0x41, 0x41, 0x41, 0x5C, 0x5B, 0x5C, 0x43, 0x45, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x49,
      0x44, 0x4E, 0x4F, 0x4F, 0x4F, 0x4F, 0x5D, 0xF7, 0xD8, 0x55, 0x55, 0x55, 0x59, 0x59, 0xDE, 0xFF};
  for (int b = 0; b < 64; ++b) w[0xC0 + b] = std::string(1, static_cast<char>(high[b]));
  return w;
}

// The folds taken from one server, by collation name; a name whose fold could not be taken
// maps to nullptr (the lab fold stands in).
struct ServerFolds {
  // Set once the list of names has been stored, even an empty one, so that "not asked yet" differs
  // from "asked and got none".
  bool named = false;
  std::map<unsigned, std::string> names;  // latin1 collations by number
  std::map<std::string, std::shared_ptr<const SqlCollation>> folds;
  // The collations of a table's text columns, by "database.table" and column (lower case).
  std::map<std::string, std::map<std::string, std::string>> columns;
};

// Folds ASCII letters alone and independently of the locale; the bytes of UTF-8 characters pass
// unchanged.
std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Guards both foldcache and labfoldslot. It is not recursive, so it must be free before a function
// that locks it is called.
std::mutex& foldmutex() {
  static std::mutex m;
  return m;
}

// References into the map may be used only while foldmutex is held. Indexing it with a new server
// key creates an empty entry.
std::map<std::string, ServerFolds>& foldcache() {
  static std::map<std::string, ServerFolds> cache;
  return cache;
}

std::shared_ptr<const SqlCollation>& labfoldslot() {
  // The pointer shares ownership with nothing, so dropping it never deletes the static built-in
  // fold. That fold is constructed before the slot and therefore outlives it.
  static std::shared_ptr<const SqlCollation> slot(std::shared_ptr<const SqlCollation>(),
                                                  &BuiltinLabKeyFold());
  return slot;
}

// Which server a connection reaches, as far as its folds go.
std::string serverkey(const SqlConnection& c) {
  // The newline keeps neighbouring fields from running together. As the version is part of the
  // key, a server that reports another version starts with an empty cache.
  const SqlConnectParams& p = c.Params();
  return p.Host + '\n' + std::to_string(p.Port) + '\n' + p.UnixSocket + '\n' + c.ProductVersion();
}

// The name becomes part of the query text, so it is limited to 1 to 64 ASCII letters, digits and
// underscores.
bool validname(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The weights of the 256 bytes and whether trailing blanks count, in one request.
std::shared_ptr<const SqlCollation> fetchfold(SqlConnection& c, const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  const std::string coll = sql::ident(name);
  // Column 0 tells whether 'a' equals 'a' with a trailing blank, which holds under PAD SPACE. Byte
  // b follows in column b + 1: byte 0x41 is asked as X'41' and read from column 66.
  std::string q = "SELECT _latin1 'a' = _latin1 'a ' COLLATE " + coll;
  for (int b = 0; b < 256; ++b) {
    q += ", HEX(WEIGHT_STRING(_latin1 X'";
    q += hex[b >> 4];
    q += hex[b & 15];
    q += "' COLLATE " + coll + "))";
  }
  const SqlResult r = c.Library().Query(q);
  if (r.RowCount() != 1 || r.FieldCount() != 257) throw SqlError("no weights for " + name);
  std::array<std::string, 256> weights;
  for (int b = 0; b < 256; ++b) {
    // One missing or unreadable weight fails the whole fold, so a table with gaps is never handed
    // out.
    if (r.IsNull(0, b + 1) || !fromhex(r.Bytes(0, b + 1), weights[b]))
      throw SqlError("no weight of byte " + std::to_string(b) + " under " + name);
  }
  return std::make_shared<const SqlCollation>(name, weights, r.Text(0, 0) == "1");
}

}  // namespace

SqlCollation::SqlCollation(std::string name, const std::array<std::string, 256>& weights,
                           bool padspace)
    : name_(std::move(name)), padspace_(padspace), weights_(weights) {
  // single_ is a flat copy for the fast paths and is valid there only while every weight is
  // exactly one byte. A single empty or longer weight sets expands_, and Compare and StartsWith
  // then use the full weight strings.
  for (int b = 0; b < 256; ++b) {
    if (weights_[b].size() != 1) expands_ = true;
    single_[b] = weights_[b].empty() ? 0 : static_cast<std::uint8_t>(weights_[b][0]);
  }
}

// Needs one-byte weights throughout, which Compare ensures by testing expands_ first.
int SqlCollation::comparesimple(std::string_view a, std::string_view b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t x = single_[static_cast<unsigned char>(a[i])];
    const std::uint8_t y = single_[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  if (!padspace_) return a.size() < b.size() ? -1 : 1;
  const std::uint8_t blank = single_[' '];
  const bool along = a.size() > b.size();
  const std::string_view rest = along ? a.substr(n) : b.substr(n);
  for (const char ch : rest) {
    const std::uint8_t w = single_[static_cast<unsigned char>(ch)];
    // A heavier rest makes the longer text the greater one, so a is greater when both tests agree.
    // With the built-in weights, "AB" against "AB" and a tab gives w 0x09 below blank 0x20 and
    // along false: the result is 1.
    if (w != blank) return (w > blank) == along ? 1 : -1;
  }
  return 0;
}

std::string SqlCollation::weights(std::string_view bytes) const {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) out += weights_[static_cast<unsigned char>(ch)];
  return out;
}

int SqlCollation::compareexpanded(std::string_view a, std::string_view b) const {
  const std::string x = weights(a), y = weights(b);
  const std::size_t n = std::min(x.size(), y.size());
  // Weight strings are compared rather than characters, because a byte weighing 53 53 must equal
  // two bytes weighing 53 each. The comparison treats chars as unsigned, so weights from 0x80 up
  // stay above the ASCII ones, as in comparesimple.
  const int c = std::string_view(x).substr(0, n).compare(std::string_view(y).substr(0, n));
  if (c) return sign(c);
  if (x.size() == y.size()) return 0;
  if (!padspace_) return x.size() < y.size() ? -1 : 1;
  if (x.size() > y.size()) return restagainstblank(std::string_view(x).substr(n), weights_[' ']);
  // restagainstblank speaks for the longer text, here b, so its answer is turned round for a.
  return -restagainstblank(std::string_view(y).substr(n), weights_[' ']);
}

int SqlCollation::Compare(std::string_view a, std::string_view b) const {
  return expands_ ? compareexpanded(a, b) : comparesimple(a, b);
}

// Under PAD SPACE the trailing blank weights are cut, so texts that differ only in trailing blanks
// share a key: with the built-in fold "ab" and "AB  " both give 41 42. Without the test for an
// empty blank the loop would never end, as an empty ending always matches.
std::string SqlCollation::Key(std::string_view bytes) const {
  std::string w = weights(bytes);
  if (padspace_) {
    const std::string& blank = weights_[' '];
    while (!blank.empty() && w.size() >= blank.size() &&
           w.compare(w.size() - blank.size(), blank.size(), blank) == 0)
      w.resize(w.size() - blank.size());
  }
  return w;
}

// Blanks are not padded here, whatever the collation does in Compare: the prefix "ab " does not
// match the text "ab". An empty prefix matches any text.
bool SqlCollation::StartsWith(std::string_view text, std::string_view prefix) const {
  if (!expands_) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (single_[static_cast<unsigned char>(text[i])] != single_[static_cast<unsigned char>(prefix[i])])
        return false;
    return true;
  }
  const std::string t = weights(text), p = weights(prefix);
  return t.size() >= p.size() && t.compare(0, p.size(), p) == 0;
}

std::u32string SqlCollation::textunits(std::string_view utf8) const {
  std::u32string out;
  out.reserve(utf8.size());
  // Characters are converted one at a time, so a foreign one does not cost the others their
  // weights. U+4E2D becomes the unit 0x4F2D, while a latin1 character adds its weight bytes, all
  // below 0x100.
  for (const char32_t c : utf8to32(utf8)) {
    std::string one;
    appendutf8(one, c);
    const std::optional<std::string> b = latin1of(one);
    if (!b || b->size() != 1) {
      out += ForeignUnit + c;
      continue;
    }
    for (const char w : weights_[static_cast<unsigned char>((*b)[0])])
      out += static_cast<char32_t>(static_cast<unsigned char>(w));
  }
  return out;
}

std::u32string SqlCollation::blankunits() const {
  std::u32string out;
  for (const char w : weights_[' ']) out += static_cast<char32_t>(static_cast<unsigned char>(w));
  return out;
}

int SqlCollation::CompareText(std::string_view a, std::string_view b) const {
  const std::optional<std::string> x = latin1of(a), y = latin1of(b);
  // If either text does not fit latin1, both go through units, so that the two sides are measured
  // on one scale.
  if (x && y) return Compare(*x, *y);
  return compareunits(textunits(a), textunits(b), padspace_, blankunits());
}

// Keys from here and from Key must not be mixed: a zero weight is a plain 00 there and 00 01 here.
// For that reason no latin1 shortcut is taken, and all text keys have one form.
std::string SqlCollation::TextKey(std::string_view utf8) const {
  std::u32string units = textunits(utf8);
  if (padspace_) {
    const std::u32string blank = blankunits();
    while (!blank.empty() && units.size() >= blank.size() &&
           units.compare(units.size() - blank.size(), blank.size(), blank) == 0)
      units.resize(units.size() - blank.size());
  }
  return encodeunits(units);
}

bool SqlCollation::StartsWithText(std::string_view text, std::string_view prefix) const {
  const std::optional<std::string> t = latin1of(text), p = latin1of(prefix);
  if (t && p) return StartsWith(*t, *p);
  const std::u32string tu = textunits(text), pu = textunits(prefix);
  return tu.size() >= pu.size() && tu.compare(0, pu.size(), pu) == 0;
}

std::shared_ptr<const SqlCollation> sqlcollation(SqlConnection& connection, const std::string& name) {
  const std::string server = serverkey(connection);
  {
    // The lock covers the lookup, not the query. Two threads may therefore fetch the same fold;
    // the later store replaces the earlier one, and callers keep theirs alive through the shared
    // pointer.
    std::lock_guard<std::mutex> lock(foldmutex());
    const ServerFolds& s = foldcache()[server];
    if (auto it = s.folds.find(name); it != s.folds.end()) {
      if (it->second && name == LabKeyCollation) labfoldslot() = it->second;
      return it->second ? it->second : labfoldslot();
    }
  }
  std::shared_ptr<const SqlCollation> fold;
  if (validname(name)) {
    try {
      fold = fetchfold(connection, name);
    } catch (const SqlError& e) {
      // Only a refusal for good is answered here, and nothing is kept of it.
      if (e.Outcome() != SqlOutcome::Refused) throw;
      connection.Log("Keys of collation " + name + " compare as " + LabKeyCollation +
                     ": the server gave no weights (" + e.what() + ")");
      std::lock_guard<std::mutex> lock(foldmutex());
      return labfoldslot();
    }
  } else {
    connection.Log("Keys of collation " + name + " compare as " + LabKeyCollation);
  }
  std::lock_guard<std::mutex> lock(foldmutex());
  // For an unusable name this stores null, so the message above is logged once per server and name
  // unless threads race.
  foldcache()[server].folds[name] = fold;
  if (fold && name == LabKeyCollation) labfoldslot() = fold;
  return fold ? fold : labfoldslot();
}

std::shared_ptr<const SqlCollation> sqlcollation(SqlConnection& connection, unsigned charsetnr) {
  const std::string server = serverkey(connection);
  bool named;
  {
    std::lock_guard<std::mutex> lock(foldmutex());
    named = foldcache()[server].named;
  }
  if (!named) {
    std::map<unsigned, std::string> names;
    try {
      const SqlResult r = connection.Library().Query(
          "SELECT ID, COLLATION_NAME FROM information_schema.COLLATIONS "
          "WHERE CHARACTER_SET_NAME = 'latin1'");
      for (int i = 0; i < r.RowCount(); ++i) {
        const std::string id = r.Text(i, 0);
        unsigned n = 0;
        bool digits = !id.empty();
        for (const char ch : id) {
          // The limit is tested before the multiplication: n is at most 100000000, so the next
          // value is at most 1000000009 and fits 32 bits. A row whose number is too long or not
          // numeric is left out.
          if (ch < '0' || ch > '9' || n > 100000000u) digits = false;
          else n = n * 10 + static_cast<unsigned>(ch - '0');
        }
        if (digits) names[n] = r.Text(i, 1);
      }
    } catch (const SqlError& e) {
      if (e.Outcome() != SqlOutcome::Refused) throw;
      connection.Log(std::string("Keys compare as ") + LabKeyCollation +
                     ": the server named no collations (" + e.what() + ")");
      // The names stay unmarked after a refusal, so the next call asks the server again.
      return sqlcollation(connection, LabKeyCollation);
    }
    std::lock_guard<std::mutex> lock(foldmutex());
    ServerFolds& s = foldcache()[server];
    s.names = std::move(names);
    s.named = true;
  }
  // The name is copied out and the lock dropped before the lookup by name, which takes the same
  // mutex and would otherwise deadlock.
  std::string name;
  {
    std::lock_guard<std::mutex> lock(foldmutex());
    const ServerFolds& s = foldcache()[server];
    if (auto it = s.names.find(charsetnr); it != s.names.end()) name = it->second;
  }
  // A column of another character set reaches this connection converted to latin1, under
  // latin1's default collation, the lab tables' own.
  if (name.empty()) name = LabKeyCollation;
  return sqlcollation(connection, name);
}

std::shared_ptr<const SqlCollation> sqlcolumncollation(SqlConnection& connection,
                                                       const std::string& table,
                                                       const std::string& column,
                                                       const std::string& database) {
  const std::string server = serverkey(connection);
  const std::string schema = database.empty() ? connection.CurrentDatabase() : database;
  // Names are folded to lower case, so "Lab" and "Patient" share the entry "lab.patient" with
  // other spellings. An empty schema gives a key starting with a dot, and the query then uses the
  // server's current database.
  const std::string tablekey = lowered(schema + "." + table);
  bool known;
  {
    std::lock_guard<std::mutex> lock(foldmutex());
    // count is used because indexing would create the table's entry and make it look known. An
    // entry without columns does count as known, so a table that yielded none is not asked about
    // again.
    known = foldcache()[server].columns.count(tablekey) > 0;
  }
  if (!known) {
    std::map<std::string, std::string> collations;
    try {
      const SqlResult r = connection.Library().Query(
          "SELECT COLUMN_NAME, COLLATION_NAME FROM information_schema.COLUMNS "
          "WHERE TABLE_SCHEMA = " + (schema.empty() ? std::string("DATABASE()") : sql::str(connection, schema)) +
          " AND TABLE_NAME = " + sql::str(connection, table));
      // All columns of the table are read at once, so later columns need no query. Those with a
      // NULL collation are left out and end up with LabKeyCollation below, as does a column name
      // that is not found.
      for (int i = 0; i < r.RowCount(); ++i)
        if (!r.IsNull(i, 1)) collations[lowered(r.Text(i, 0))] = r.Text(i, 1);
    } catch (const SqlError& e) {
      if (e.Outcome() != SqlOutcome::Refused) throw;
      connection.Log("Keys of table " + table + " compare as " + LabKeyCollation +
                     ": the server named no collations (" + e.what() + ")");
      return sqlcollation(connection, LabKeyCollation);
    }
    std::lock_guard<std::mutex> lock(foldmutex());
    foldcache()[server].columns[tablekey] = std::move(collations);
  }
  std::string name;
  {
    std::lock_guard<std::mutex> lock(foldmutex());
    const auto& cols = foldcache()[server].columns[tablekey];
    if (auto it = cols.find(lowered(column)); it != cols.end()) name = it->second;
  }
  // Only latin1 collations can be weighed byte by byte; a column of another character set
  // reaches this connection converted to latin1.
  if (name.rfind("latin1_", 0) != 0) name = LabKeyCollation;
  return sqlcollation(connection, name);
}

// Needs no connection. The returned pointer keeps its fold when the slot changes later, so code
// that compares stored keys should hold on to one fold: two calls may return different ones.
std::shared_ptr<const SqlCollation> LabKeyFold() {
  std::lock_guard<std::mutex> lock(foldmutex());
  return labfoldslot();
}

// Built on first use, with PAD SPACE on and without asking a server. The language makes the first
// call thread-safe, so no lock is needed, and labfoldslot can call it while foldmutex is held.
const SqlCollation& BuiltinLabKeyFold() {
  static const SqlCollation fold(LabKeyCollation, builtinweights(), true);
  return fold;
}

}  // namespace platform
