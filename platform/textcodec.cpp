/*
 * Converts text between UTF-8, UTF-16, UTF-32 and single-byte code pages, and maps and compares
 * case. Reading UTF-8 rests on decodeone(), which accepts or rejects one sequence;
 * foreachcodepoint() and decodemixed() turn each rejected byte into its Windows-1252 character and
 * go on, while isvalidutf8() stops there. Writing UTF-8 from code points goes through
 * appendutf8(). decodefiletext() picks the encoding of a file from its mark and its bytes and
 * records the choice in a filetextform, which encodefiletext() uses to write the same mark and
 * byte order again.
 */
#include "textcodec.h"

#include <locale.h>
#include <wctype.h>

namespace platform {

namespace {

// Windows-1252 characters of the bytes 0x80..0x9F; 0 marks an unassigned byte.
constexpr char16_t cp1252high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// An unassigned byte keeps its own value: 0x80 gives U+20AC, but 0x81 gives U+0081. utf8to1252()
// relies on this to turn such characters back into the same byte.
char32_t cp1252char(unsigned char b) {
  if (b >= 0x80 && b < 0xA0 && cp1252high[b - 0x80] != 0) return cp1252high[b - 0x80];
  return b;
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when the bytes are not a
// well-formed sequence.
std::size_t decodeone(std::string_view s, std::size_t i, char32_t& cp) {
  // The caller guarantees i < s.size(). After a return of 0, cp may be unset or half built and
  // must not be used.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  // The smallest value that needs this length. It exposes overlong forms: C0 80 decodes to 0,
  // which is below 0x80, so it is refused.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not well formed, and this check keeps the loop
  // below inside the view.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, values beyond Unicode and UTF-16 surrogates are refused although their bit
  // patterns fit.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

template <typename F>
void foreachcodepoint(std::string_view s, F&& f) {
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    std::size_t n = decodeone(s, i, cp);
    if (n == 0) {
      // Only the one offending byte is consumed, so decoding picks up again at the very next byte.
      // In E9 74 the first byte asks for three bytes and finds two, so it is read as U+00E9, and
      // "t" follows as usual.
      cp = cp1252char(static_cast<unsigned char>(s[i]));
      n = 1;
    }
    f(cp);
    i += n;
  }
}

// Created once and kept for the life of the program. It is null when the system does not have
// C.UTF-8; the case functions then leave characters outside ASCII as they are.
locale_t utf8locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return l;
  }();
  return loc;
}

}  // namespace

void appendutf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // U+FFFD falls into the three-byte branch, so this call goes one level deep.
    appendutf8(out, 0xFFFD);
  }
}

std::u16string utf8to16(std::string_view s) {
  std::u16string out;
  // Enough for the whole result: a sequence of up to three bytes gives one unit, and four bytes
  // give two.
  out.reserve(s.size());
  foreachcodepoint(s, [&](char32_t cp) {
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give D83D and its lower ten bits
      // 0x200 give DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  });
  return out;
}

std::string utf16to8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // A high surrogate counts only with a low one right after it; the pair becomes one code point,
    // and the extra step of i skips the second half. D83D DE00 gives U+1F600 again.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate cannot be written as UTF-8
    }
    appendutf8(out, c);
  }
  return out;
}

std::u32string utf8to32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  foreachcodepoint(s, [&](char32_t cp) { out += cp; });
  return out;
}

std::string utf32to8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) appendutf8(out, c);
  return out;
}

// Empty text is valid.
bool isvalidutf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    std::size_t n = decodeone(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t utf8length(std::string_view s) {
  std::size_t n = 0;
  // A byte that is not UTF-8 counts as one character, in step with what utf8to32() would produce.
  foreachcodepoint(s, [&](char32_t) { ++n; });
  return n;
}

std::string cp1252to8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) appendutf8(out, cp1252char(static_cast<unsigned char>(ch)));
  return out;
}

std::string utf8to1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  foreachcodepoint(s, [&](char32_t cp) {
    // In these two ranges the byte equals the code point, so only 0x80 to 0x9F needs the table.
    if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) {
      out += static_cast<char>(cp);
      return;
    }
    for (int k = 0; k < 32; ++k) {
      // The second half of the test takes back the controls that cp1252char() gave for unassigned
      // bytes: U+0081 becomes 0x81. U+0080 becomes '?', because byte 0x80 belongs to U+20AC.
      if (cp1252high[k] == cp || (cp1252high[k] == 0 && cp == static_cast<char32_t>(0x80 + k))) {
        out += static_cast<char>(0x80 + k);
        return;
      }
    }
    out += '?';
  });
  return out;
}

std::string latin1to8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) appendutf8(out, static_cast<unsigned char>(ch));
  return out;
}

std::string decodefiletext(std::string_view b) {
  filetextform form;
  return decodefiletext(b, form);
}

namespace {

// UTF-8 whose bytes that are not UTF-8 are read as their Windows-1252 characters, counted in
// form with the line (from 1) of the first; multibyte counts the UTF-8 sequences of two bytes
// or more.
std::string decodemixed(std::string_view s, filetextform& form, std::size_t& multibyte) {
  std::string out;
  out.reserve(s.size());
  multibyte = 0;
  std::size_t line = 1;
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    const std::size_t n = decodeone(s, i, cp);
    if (n > 0) {
      // Well-formed bytes are copied as they are; only stray bytes are encoded anew.
      out.append(s.substr(i, n));
      if (n > 1) ++multibyte;
      i += n;
    } else {
      appendutf8(out, cp1252char(static_cast<unsigned char>(s[i])));
      // The old count is tested, so the line is recorded for the first stray byte alone. Later
      // ones only raise the count.
      if (form.straybytes++ == 0) form.firststrayline = line;
      ++i;
    }
    // CR LF, LF and CR each end a line.
    if (out.back() == '\n' ? out.size() < 2 || out[out.size() - 2] != '\r' : out.back() == '\r') ++line;
  }
  return out;
}

}  // namespace

std::string decodefiletext(std::string_view b, filetextform& form) {
  // Clears whatever an earlier call left in form, since the branches below set only the fields
  // that apply to them.
  form = filetextform{};
  std::size_t multibyte = 0;
  // The marks are looked for first, because a mark decides the encoding whatever bytes follow it.
  if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") {
    form.bom = filetextform::mark::utf8;
    return decodemixed(b.substr(3), form, multibyte);
  }
  if (b.size() >= 2 && (b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF")) {
    const bool little = b[0] == '\xFF';
    form.bom = little ? filetextform::mark::utf16le : filetextform::mark::utf16be;
    std::u16string u;
    // Starts behind the mark and takes whole pairs, so an odd last byte adds no character. For FF
    // FE 41 00 the low byte is 0x41 and the high byte 0, which gives "A".
    for (std::size_t i = 2; i + 1 < b.size(); i += 2) {
      const auto lo = static_cast<unsigned char>(b[little ? i : i + 1]);
      const auto hi = static_cast<unsigned char>(b[little ? i + 1 : i]);
      u += static_cast<char16_t>(hi << 8 | lo);
    }
    return utf16to8(u);
  }
  // Plain ASCII ends here too, with form at its defaults: no mark, not Windows-1252 and no stray
  // bytes.
  if (isvalidutf8(b)) return std::string(b);
  // Without a mark: a file holding UTF-8 characters is UTF-8 but for its stray bytes (a line
  // added by an editor that writes Windows-1252); one without any is a Windows-1252 file.
  std::string mixed = decodemixed(b, form, multibyte);
  if (multibyte > 0) return mixed;
  // decodemixed() has counted stray bytes, which mean nothing once the whole file is taken as
  // Windows-1252. A file with just "caf" and E9 ends here, with windows1252 set and straybytes
  // back at 0.
  form = filetextform{};
  form.windows1252 = true;
  return cp1252to8(b);
}

// Only the mark in form matters here; windows1252 and the stray byte fields are not consulted. The
// text should not start with a mark of its own, as one is put in front.
std::string encodefiletext(std::string_view text, const filetextform& form) {
  switch (form.bom) {
    case filetextform::mark::utf8:
      return "\xEF\xBB\xBF" + std::string(text);
    case filetextform::mark::utf16le:
    case filetextform::mark::utf16be: {
      const bool little = form.bom == filetextform::mark::utf16le;
      std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
      for (const char16_t c : utf8to16(text)) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out += little ? lo : hi;
        out += little ? hi : lo;
      }
      return out;
    }
    case filetextform::mark::none:
      break;
  }
  return std::string(text);
}

char32_t toupperchar(char32_t c) {
  // ASCII is mapped without the locale, so it works even when utf8locale() is null.
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  locale_t l = utf8locale();
  return l ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), l)) : c;
}

char32_t tolowerchar(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  locale_t l = utf8locale();
  return l ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)) : c;
}

std::string toupperutf8(std::string_view s) {
  std::string out;
  // Only a first guess: the other case of a letter can take a different number of bytes, and the
  // string grows if needed.
  out.reserve(s.size());
  foreachcodepoint(s, [&](char32_t cp) { appendutf8(out, toupperchar(cp)); });
  return out;
}

std::string tolowerutf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  foreachcodepoint(s, [&](char32_t cp) { appendutf8(out, tolowerchar(cp)); });
  return out;
}

// Order follows the upper-cased code points, not a language's alphabet: "a" counts as 0x41 and so
// comes before "_" at 0x5F.
int comparetext(std::string_view a, std::string_view b) {
  // Fast path for ASCII, the common case in lists and keys.
  std::size_t i = 0;
  const std::size_t n = std::min(a.size(), b.size());
  for (; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    // Everything before i is ASCII in both texts, so i is the start of a character in both and the
    // slower comparison can take over from here.
    if (ca >= 0x80 || cb >= 0x80) break;
    const int ua = (ca >= 'a' && ca <= 'z') ? ca - 32 : ca;
    const int ub = (cb >= 'a' && cb <= 'z') ? cb - 32 : cb;
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  // The shorter text is used up without a difference, so it is the start of the longer one and
  // comes first: "abc" against "ABCd" gives -1.
  if (i == n) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  // Full decoding is needed now, since case pairs outside ASCII may differ in more than one byte
  // or even in length.
  const std::u32string ua = utf8to32(a.substr(i));
  const std::u32string ub = utf8to32(b.substr(i));
  const std::size_t m = std::min(ua.size(), ub.size());
  for (std::size_t k = 0; k < m; ++k) {
    const char32_t x = toupperchar(ua[k]);
    const char32_t y = toupperchar(ub[k]);
    if (x != y) return x < y ? -1 : 1;
  }
  return ua.size() == ub.size() ? 0 : (ua.size() < ub.size() ? -1 : 1);
}

bool sametext(std::string_view a, std::string_view b) { return comparetext(a, b) == 0; }

// Bytes of multibyte sequences lie outside a to z and stay unchanged, so UTF-8 text remains well
// formed.
std::string asciiupper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string asciilower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// The temporary string from trimmedleft() lives until the full expression ends, and trimmedright()
// copies its part out of the view before that.
std::string trimmed(std::string_view s) { return trimmedright(trimmedleft(s)); }

// The cast to unsigned matters where char is signed: bytes from 0x80 up would be negative there
// and be trimmed as if they were blanks. trimmedright() needs it for the same reason.
std::string trimmedleft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  return std::string(s.substr(i));
}

std::string trimmedright(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
  return std::string(s.substr(0, n));
}

}  // namespace platform
