/*
 * Converts UTF-8 text between forms by one of three routes, chosen by what each result is defined
 * on. Escaping, file-name cleaning and other ASCII-only changes walk the raw bytes, because the
 * bytes of a multi-byte character never equal an ASCII one. Padding, searching and replacing count
 * code points, while percent-encoding, hex and byte conversions and the barcode text go through
 * UTF-16 units. The helpers at the top carry the shared padding, hex and upper-casing rules, and
 * the public functions are mostly thin layers over them. Nothing is kept between calls; the one
 * setting read from outside is the decimal separator in striptrailingzeros.
 */
#include "base/qzrstrings.h"

#include <algorithm>
#include <stdexcept>

#include "base/qzrconvert.h"
#include "platform/textcodec.h"

namespace {

constexpr char hexdigits[] = "0123456789ABCDEF";

// One character of a UTF-8 text: its upper-cased code point and the bytes it came from.
struct CharSpan {
  char32_t upper;
  std::size_t pos;
  std::size_t len;
};

// Splits a text into characters, keeping the original bytes of each. A byte that does not
// start a well-formed sequence is one character on its own, as the text codec reads it.
std::vector<CharSpan> upperspans(std::string_view s) {
  std::vector<CharSpan> out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the expected length; a stray continuation byte such as 0x80 fits
    // no pattern and counts as 1.
    std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3
                                     : (b & 0xF8) == 0xF0 ? 4 : 1;
    // The bounds test comes first, so a sequence cut off at the end of the text is never taken as
    // whole. Falling back to 1 makes the loop go on at the very next byte, which may start a good
    // character.
    if (len > 1 && (i + len > s.size() || !platform::isvalidutf8(s.substr(i, len)))) len = 1;
    const std::u32string cp = platform::utf8to32(s.substr(i, len));
    out.push_back({platform::toupperchar(cp.empty() ? U'\0' : cp[0]), i, len});
    i += len;
  }
  return out;
}

// Maps code point by code point, so the result has as many elements as the text has characters and
// an index into it is also a character position in the original.
std::u32string uppercodepoints(std::string_view s) {
  std::u32string u = platform::utf8to32(s);
  for (auto& c : u) c = platform::toupperchar(c);
  return u;
}

std::string leftpad(std::string_view text, int width, char pad) {
  // The signed 64-bit length lets a zero or negative width compare correctly: the padding is
  // skipped and the subtraction never reaches the cast to size_t.
  const auto len = static_cast<long long>(platform::utf8length(text));
  std::string out;
  if (width > len) out.assign(static_cast<std::size_t>(width - len), pad);
  out += text;
  return out;
}

std::string rightpad(std::string_view text, int width, char pad) {
  const auto len = static_cast<long long>(platform::utf8length(text));
  std::string out(text);
  if (width > len) out.append(static_cast<std::size_t>(width - len), pad);
  return out;
}

void appendhexbyte(std::string& out, unsigned value) {
  out += hexdigits[(value >> 4) & 0xF];
  out += hexdigits[value & 0xF];
}

// Returns -1 for anything that is not a hex digit, so the caller decides what such a character
// means; hextotext counts it as 0.
int hexdigitvalue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Must run before a unit is narrowed to a byte, as the cast would silently drop the high half.
void throwifwide(char16_t c) {
  if (c > 0xFF)
    throw std::range_error("character code " + std::to_string(static_cast<unsigned>(c)) +
                           " does not fit in a byte");
}

// Codes 128 to 255 become two bytes of UTF-8, so the result is one character but not always one
// byte.
std::string latin1unit(unsigned code) {
  std::string out;
  platform::appendutf8(out, code);
  return out;
}

}  // namespace

// Character access and words.

char16_t firstchar(std::string_view text) {
  const std::u16string u = platform::utf8to16(text);
  return u.empty() ? 0 : u.front();
}

char16_t lastchar(std::string_view text) {
  const std::u16string u = platform::utf8to16(text);
  return u.empty() ? 0 : u.back();
}

char16_t charat(std::string_view text, int index) {
  // Rejecting indexes below 1 first keeps the later casts to size_t from turning a negative value
  // into a huge one.
  if (index < 1) return 0;
  const std::u16string u = platform::utf8to16(text);
  if (static_cast<std::size_t>(index) > u.size()) return 0;
  return u[static_cast<std::size_t>(index) - 1];
}

std::string firstword(std::string_view text) {
  std::string t = platform::trimmed(text);
  const auto p = t.find(' ');
  if (p != std::string::npos) t.resize(p);
  return t;
}

std::string lastword(std::string_view text) {
  // Unlike firstword the text is not trimmed, so a text ending in a separator gives an empty word:
  // "a b " gives "".
  const auto p = text.find_last_of(" :;");
  if (p == std::string_view::npos) return std::string(text);
  return std::string(text.substr(p + 1));
}

// Case and comparison.

std::string uppertext(std::string_view text) { return platform::toupperutf8(text); }

std::string propercase(std::string_view text) {
  std::string t = platform::trimmed(text);
  // Starts true so that the first letter counts as a word start; afterwards only a blank sets it
  // again. "o'NEIL jr" becomes "O'neil Jr", as the quote does not begin a word.
  bool wordstart = true;
  for (char& c : t) {
    if (wordstart && c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
    else if (!wordstart && c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
    wordstart = c == ' ';
  }
  return t;
}

int posnocase(std::string_view sub, std::string_view text) {
  if (sub.empty()) return 0;
  const std::u32string s = uppercodepoints(sub);
  const std::u32string t = uppercodepoints(text);
  // The match index counts code points from 0, hence the added 1; a miss is turned into 0, which
  // no real position can be.
  const auto p = t.find(s);
  return p == std::u32string::npos ? 0 : static_cast<int>(p) + 1;
}

bool samestart(std::string_view a, std::string_view b) {
  // Without this test an empty text would match everything, since a comparison over zero bytes
  // always succeeds.
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  const std::size_t n = std::min(a.size(), b.size());
  return platform::asciiupper(a.substr(0, n)) == platform::asciiupper(b.substr(0, n));
}

std::string replacedtext(std::string_view text, std::string_view oldtext,
                         std::string_view newtext) {
  // An empty pattern would match at every position without moving k forward, so the loop would
  // never end.
  if (oldtext.empty()) return std::string(text);
  const std::vector<CharSpan> chars = upperspans(text);
  const std::u32string pattern = uppercodepoints(oldtext);
  std::string out;
  out.reserve(text.size());
  std::size_t k = 0;
  while (k < chars.size()) {
    // The length test guards the chars[k + j] accesses below; near the end of the text the pattern
    // no longer fits and the rest is copied as it stands.
    bool match = k + pattern.size() <= chars.size();
    for (std::size_t j = 0; match && j < pattern.size(); ++j)
      match = chars[k + j].upper == pattern[j];
    if (match) {
      out += newtext;
      // Goes on behind the whole match, so matches do not overlap and the inserted text is never
      // searched: replacing "aa" in "aaa" by "b" gives "ba".
      k += pattern.size();
    } else {
      out += text.substr(chars[k].pos, chars[k].len);
      ++k;
    }
  }
  return out;
}

void replaceall(std::string& text, std::string_view oldtext, std::string_view newtext) {
  if (oldtext.empty()) return;
  // The new text is complete before the assignment, so oldtext and newtext may be views into text
  // itself.
  text = replacedtext(text, oldtext, newtext);
}

// Padding.

std::string zeropad(std::string_view text, int width) {
  return leftpad(platform::trimmed(text), width, '0');
}

std::string zerofill(std::string_view text, int width) { return leftpad(text, width, '0'); }

std::string zeropadsigned(std::string_view text, int width) {
  // The sign takes one place of the width, so the digits are padded to width - 1: "-5" to 3 pads
  // "5" to "05" and gives "-05".
  if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    return std::string(1, text.front()) + zeropad(text.substr(1), width - 1);
  return zeropad(text, width);
}

std::string padleftwith(std::string_view text, int width, char pad) {
  return leftpad(platform::trimmed(text), width, pad);
}

std::string padrightwith(std::string_view text, int width, char pad) {
  return rightpad(platform::trimmed(text), width, pad);
}

std::string padright(std::string_view text, int width) { return rightpad(text, width, ' '); }

std::string upperfixed(std::string_view text, int width, char pad) {
  if (width <= 0) return std::string();
  // Cutting is done on code points after upper-casing, so a multi-byte character is never split
  // and the width counts the characters that are actually returned.
  std::u32string u = platform::utf8to32(uppertext(text));
  if (u.size() > static_cast<std::size_t>(width)) u.resize(static_cast<std::size_t>(width));
  return rightpad(platform::utf32to8(u), width, pad);
}

std::string repeatchar(char c, int count) {
  return count > 0 ? std::string(static_cast<std::size_t>(count), c) : std::string();
}

std::string stripleadingzeros(std::string_view text, int minlength) {
  auto length = static_cast<long long>(platform::utf8length(text));
  std::size_t i = 0;
  // length counts characters and i counts bytes; they move together because "0" is a single byte.
  // With minlength 1, "007" gives "7" and "000" gives "0"; with 0 the latter becomes empty.
  while (i < text.size() && text[i] == '0' && length > minlength) {
    ++i;
    --length;
  }
  return std::string(text.substr(i));
}

std::string striptrailingzeros(std::string_view text) {
  const std::string& sep = qzrformatsettings.decimalseparator;
  std::string t(text);
  // A text without the separator is left alone, otherwise "100" would shrink to "1".
  if (sep.empty() || t.find(sep) == std::string::npos) return t;
  while (!t.empty() && t.back() == '0') t.pop_back();
  // The separator is removed only when the zeros were all that followed it: "2.00" becomes "2."
  // and then "2", while "1.50" stops at "1.5". It is compared as a string, as it may be longer
  // than one byte.
  if (t.size() >= sep.size() && t.compare(t.size() - sep.size(), sep.size(), sep) == 0)
    t.resize(t.size() - sep.size());
  return t;
}

// Web text.

std::string urlencode(std::string_view text, bool spaceasplus, bool keepreserved) {
  static constexpr std::u16string_view reserved = u"!#$&'()*+,/:;=?@[]";
  std::string out;
  // Works on UTF-16 units, so a character outside the 16-bit range is encoded as its two
  // surrogates, each as two "%XX" groups.
  for (const char16_t c : platform::utf8to16(text)) {
    const bool alnum =
        (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    if (alnum || (keepreserved && reserved.find(c) != std::u16string_view::npos)) {
      out += static_cast<char>(c);
    } else if (c == u' ') {
      out += spaceasplus ? "+" : "%20";
    } else if (c < 0x100) {
      out += '%';
      appendhexbyte(out, c);
    } else {
      out += '%';
      // The euro sign, U+20AC, gives "%20%AC". urldecode reads that as two characters, a blank and
      // U+00AC, so only characters below 256 survive the round trip.
      appendhexbyte(out, c >> 8);
      out += '%';
      appendhexbyte(out, c & 0xFF);
    }
  }
  return out;
}

std::string urldecode(std::string_view text) {
  if (text.find('\n') != std::string_view::npos || text.find('"') != std::string_view::npos)
    return std::string(text);
  const std::u16string u = platform::utf8to16(text);
  std::u16string out;
  out.reserve(u.size());
  std::size_t i = 0;
  while (i < u.size()) {
    // Both characters after the "%" must exist. They need not be hex digits: hextoint64 gives 0
    // for "zz", so "%zz" becomes the character of code 0.
    if (u[i] == u'%' && i + 2 < u.size()) {
      const std::int64_t code = hextoint64(platform::utf16to8(u.substr(i + 1, 2)));
      out += static_cast<char16_t>(code & 0xFF);
      i += 3;
    } else {
      out += u[i++];
    }
  }
  return platform::utf16to8(out);
}

std::int64_t hextoint64(std::string_view text) {
  std::string s = platform::asciiupper(text);
  if (!s.empty() && s.back() == 'H') s.pop_back();
  // Unsigned, so that shifting out more than 64 bits is well defined; the first digits are lost
  // and sixteen "F" end up as -1 after the final cast. An empty text, or "H" alone, gives 0.
  std::uint64_t value = 0;
  for (const char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return 0;
    value = (value << 4) | static_cast<std::uint64_t>(d);
  }
  return static_cast<std::int64_t>(value);
}

// SQL text.

namespace {

// Shared by sqlescape and sqlescapelike, which differ only in likepattern: with it "%" and "_"
// also get a backslash and so stand for themselves in a LIKE comparison.
void appendsqlescaped(std::string& out, std::string_view text, bool likepattern) {
  for (const char c : text) {
    switch (c) {
      case '\0': out += "\\0"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\x1A': out += "\\Z"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      case '%':
      case '_':
        if (likepattern) out += '\\';
        out += c;
        break;
      default: out += c;
    }
  }
}

}  // namespace

std::string sqlescape(std::string_view text, [[maybe_unused]] bool noprepass) {
  // Escaping exactly once: unescaping first would turn a genuine backslash sequence in the
  // value (a path such as C:\new) into a control character.
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  appendsqlescaped(out, text, false);
  return out;
}

std::string sqlescapelike(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  appendsqlescaped(out, text, true);
  return out;
}

std::string sqlunescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // A backslash with nothing behind it takes this branch too, which keeps it and avoids reading
    // past the end.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    const char c = text[i + 1];
    switch (c) {
      case '0': out += '\0'; break;
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'Z': out += '\x1A'; break;
      // Covers the quotes, the doubled backslash and the "\%" and "\_" written by sqlescapelike.
      // Before a multi-byte character only its first byte is taken here; the following rounds copy
      // the rest.
      default: out += c;
    }
    // Skips the backslash and its character together, so the second backslash of a pair cannot
    // start another escape.
    i += 2;
  }
  return out;
}

std::string escapequotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Only the single quote is touched; backslashes pass unchanged, unlike in sqlescape.
  for (const char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out;
}

// Hexadecimal text and bytes.

std::vector<std::uint8_t> texttobytes(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (const char16_t c : platform::utf8to16(text)) {
    throwifwide(c);
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

std::string bytestotext(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const std::uint8_t b : bytes) platform::appendutf8(out, b);
  return out;
}

std::string texttohex(std::string_view text) {
  std::string out;
  for (const char16_t c : platform::utf8to16(text)) {
    throwifwide(c);
    appendhexbyte(out, c);
  }
  return out;
}

std::string hextotext(std::string_view hex) {
  const std::u16string u = platform::utf8to16(hex);
  std::string out;
  // The condition requires a full pair, which drops an odd last digit. "414" gives "A", and "4G"
  // gives "@" because the "G" counts as 0 and leaves 0x40.
  for (std::size_t i = 0; i + 1 < u.size(); i += 2) {
    const int hi = hexdigitvalue(u[i]);
    const int lo = hexdigitvalue(u[i + 1]);
    out += latin1unit(static_cast<unsigned>((hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo)));
  }
  return out;
}

// Single-byte strings and names.

std::string texttoansi(std::string_view text) {
  std::string out;
  for (const char16_t c : platform::utf8to16(text)) {
    // The number of bytes varies by character: "A" gives one byte, U+20AC gives 0x20 and 0xAC. The
    // result is raw bytes and no longer UTF-8.
    if (c > 0xFF) out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

std::string ansitotext(std::string_view bytes) { return platform::latin1to8(bytes); }

std::string shortstringtotext(std::string_view shortstring) {
  return platform::latin1to8(shortstring);
}

std::string safename(std::string_view text, bool keepmost) {
  if (keepmost) {
    // Only ASCII characters are replaced, so the bytes of all others stay as they are.
    static constexpr std::string_view unsafe = "!#$&'+/:<=>?@\\{}\"`|";
    std::string out(text);
    for (char& c : out)
      if (unsafe.find(c) != std::string_view::npos) c = '_';
    return out;
  }
  std::string out;
  // Walks code points, so a multi-byte character becomes one "_" and not one for each of its
  // bytes.
  for (const char32_t c : platform::utf8to32(text)) {
    const bool alnum =
        (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
    out += alnum ? static_cast<char>(c) : '_';
  }
  return out;
}

std::string cleanfilename(std::string_view text) {
  static constexpr std::string_view unsafe = "*/:<>?\\\"|";
  std::string out(text);
  // The cast to unsigned char matters where char is signed: bytes from 0x80 up would be negative
  // there, count as below 32, and every non-ASCII character would be replaced.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || unsafe.find(c) != std::string_view::npos) c = '_';
  return out;
}

std::string filenamenoext(std::string_view path) {
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // Only the last extension goes, so "a/b.tar.gz" gives "b.tar". Requiring dot > 0 keeps
  // ".profile" whole instead of returning an empty name.
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

std::string code128text(std::string_view text) {
  const std::u16string u = platform::utf8to16(text);
  if (u.empty()) return std::string();
  for (const char16_t c : u)
    if (c < 32 || c > 125) return std::string();

  // Code set B: the start character has the value 104; a character's value is its code - 32.
  unsigned check = 104;
  // Positions count from 1, so the first character already has weight 1 and swapped characters
  // usually change the sum.
  unsigned position = 1;
  for (const char16_t c : u) {
    // For "A" the value is 65 - 32 = 33, and (104 + 1 * 33) % 103 = 34. Reducing at each step
    // gives the same remainder as reducing the full sum once.
    check = (check + position * (static_cast<unsigned>(c) - 32)) % 103;
    ++position;
  }
  std::string out = latin1unit(204);  // start B
  out += text;
  // Maps the check value to a character of the font: values 0 to 94 become codes 32 to 126, and 95
  // to 102 become 195 to 202, which skips the codes between. The 34 of the text "A" becomes code
  // 66, "B".
  out += latin1unit(check < 95 ? check + 32 : check + 100);
  out += latin1unit(206);  // stop
  return out;
}
