// How the server compares texts: the key fold every client-side comparison of keys uses (the
// data set engine's index order, FindNearest, Locate and unique-key check, the table layer's
// findkey, matchsearch and key checks, the tracking import's matching).
//
// A fold stands for one collation of the latin1 character set as the server has it: the weight
// of each of the 256 bytes, read from the server with WEIGHT_STRING, never written by hand (so
// a lab whose tables use another collation is served as its server serves it). Two texts
// compare by the weights of their bytes, position by position; a collation that expands a
// letter (latin1_german2_ci weighs "ä" as "AE") compares the weight strings. A PAD SPACE
// collation ignores trailing blanks as the server does: the rest of the longer text is compared
// with the weight of a blank, so "a" and "a " are one key and "a\t" sorts before "a". Under
// latin1_swedish_ci, the lab tables' collation, "E", "e", "É" and "é" are one letter.
//
// Folds are taken once per server and collation and kept for the process. Code that compares
// keys without a connection at hand (texts in UTF-8) uses LabKeyFold(): the lab tables'
// collation latin1_swedish_ci as a server gave it, or, before any server was asked, the same
// weights built in (the tests check them against the server byte for byte).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class SqlConnection;

class SqlCollation {
 public:
  // weights: the weight string of each byte (empty for a byte the collation ignores);
  // padspace: trailing blanks are ignored.
  SqlCollation(std::string name, const std::array<std::string, 256>& weights, bool padspace);

  const std::string& Name() const { return name_; }
  bool PadSpace() const { return padspace_; }
  // Some byte weighs more than one byte (an expanding collation).
  bool Expands() const { return expands_; }
  const std::string& Weight(unsigned char byte) const { return weights_[byte]; }

  // Texts in the connection's bytes (latin1): <0, 0, >0 as the server orders them.
  int Compare(std::string_view a, std::string_view b) const;
  bool Same(std::string_view a, std::string_view b) const { return Compare(a, b) == 0; }
  // A text that is equal for exactly the texts the server calls equal (for hashing keys).
  std::string Key(std::string_view bytes) const;
  // The text begins with prefix as the server's LIKE 'prefix%' reads it, weight by weight.
  bool StartsWith(std::string_view text, std::string_view prefix) const;

  // The same for UTF-8 texts, converted to latin1 as the connection sends them. A character
  // latin1 cannot carry equals only itself: it weighs above every latin1 character, so a text
  // holding one is never the same as a latin1 text (as the server finds no row for such a key)
  // and two different such characters never compare equal. TextKey gives keys to compare with
  // other TextKey keys only (not with Key).
  int CompareText(std::string_view a, std::string_view b) const;
  bool SameText(std::string_view a, std::string_view b) const { return CompareText(a, b) == 0; }
  std::string TextKey(std::string_view utf8) const;
  bool StartsWithText(std::string_view text, std::string_view prefix) const;

 private:
  // The weights of a UTF-8 text one by one: each weight byte of a latin1 character, and a unit
  // of its own (0x100 + its code point) for a character latin1 cannot carry.
  std::u32string textunits(std::string_view utf8) const;
  std::u32string blankunits() const;
  int comparesimple(std::string_view a, std::string_view b) const;
  int compareexpanded(std::string_view a, std::string_view b) const;
  std::string weights(std::string_view bytes) const;

  std::string name_;
  bool padspace_;
  bool expands_ = false;
  std::array<std::uint8_t, 256> single_{};  // the one weight byte of each byte (no expansion)
  std::array<std::string, 256> weights_;
};

// The fold of a table's column (of database, or of the connection's current database when that
// is empty), taken from the server once per server and collation; the collations of a table's
// columns are read once per server, database and table (a column's collation changed while the program runs is seen at its next
// start). A column of another character set than latin1 (the server converts it to latin1 for
// this connection) and a collation the server cannot weigh give latin1_swedish_ci or
// LabKeyFold(), noted in the connection's log. Raises SqlError only for a lost connection.
std::shared_ptr<const SqlCollation> sqlcolumncollation(SqlConnection& connection,
                                                       const std::string& table,
                                                       const std::string& column,
                                                       const std::string& database = {});
// The collation whose number result metadata gives (SqlField::CharsetNr). The server gives a
// column converted for the connection the number of the connection's collation, not the
// column's own: for a table's column sqlcolumncollation tells the column's.
std::shared_ptr<const SqlCollation> sqlcollation(SqlConnection& connection, unsigned charsetnr);
// The same by the collation's name (for example "latin1_german2_ci").
std::shared_ptr<const SqlCollation> sqlcollation(SqlConnection& connection, const std::string& name);

// The fold of the lab tables' collation (latin1_swedish_ci) for keys compared without a
// connection: as the last server asked gave it, else the built-in weights.
std::shared_ptr<const SqlCollation> LabKeyFold();
// The built-in weights of latin1_swedish_ci (what LabKeyFold gives before a server is asked).
const SqlCollation& BuiltinLabKeyFold();
inline constexpr const char* LabKeyCollation = "latin1_swedish_ci";

}  // namespace platform
