/*
 * Reads a multipart body in one forward pass over its lines. The Content-Type value supplies the
 * boundary; each boundary line ends the part collected so far, whose text is then split into
 * headers and content and decoded. Parsing stops at the first fault with a false result and a
 * reason. Parts read before the fault may remain in the output vector, so callers must go by the
 * result.
 */
#include "base/mail/mimemultipart.h"

#include <cctype>

#include "platform/textcodec.h"

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 may have.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// RFC 2046 boundary characters.
bool boundarychar(char c) {
  // The set ends with a space: a boundary may hold one inside, while parsemimemultipart refuses
  // one at the end.
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string("'()+_,-./:=? ").find(c) != std::string::npos;
}

// Gives 0 to 63, or -1 for anything else. "=" also gives -1, so the caller must deal with padding
// first.
int base64value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Drops blanks and line breaks, then decodes in groups of four. "TWE=" has the values 19, 22, 4
// and one pad, which make 0x4D6100; the pad drops the last byte and leaves "Ma". Empty text
// succeeds with empty content.
bool base64decode(const std::string& text, std::string& out) {
  std::string digits;
  for (char c : text)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') digits += c;
  if (digits.size() % 4 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < digits.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = digits[i + k];
      if (c == '=') {
        // Padding only at the end of the last group, and only in its last two places.
        if (i + 4 != digits.size() || k < 2) return false;
        v[k] = 0;
        ++pad;
      } else {
        // A digit after padding, as in "TQ=A", is refused.
        if (pad > 0) return false;
        v[k] = base64value(c);
        if (v[k] < 0) return false;
      }
    }
    const unsigned n = static_cast<unsigned>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
    out += static_cast<char>(n >> 16 & 0xFF);
    if (pad < 2) out += static_cast<char>(n >> 8 & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  return true;
}

// Splits "type/subtype; a=b; c="d"" into its type and parameters.
void splitcontenttype(const std::string& value, std::string& type,
                      std::vector<std::pair<std::string, std::string>>& parameters) {
  // Without a semicolon i is npos: substr then takes the whole value as the type, and the loop is
  // skipped.
  std::size_t i = value.find(';');
  type = lower(trim(value.substr(0, i)));
  while (i != std::string::npos && i < value.size()) {
    ++i;
    const std::size_t eq = value.find('=', i);
    // A trailing piece without "=" ends the reading and adds no parameter.
    if (eq == std::string::npos) break;
    const std::string name = lower(trim(value.substr(i, eq - i)));
    std::size_t j = eq + 1;
    while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
    std::string v;
    if (j < value.size() && value[j] == '"') {
      ++j;
      while (j < value.size() && value[j] != '"') {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (value[j] == '\\' && j + 1 < value.size()) ++j;
        v += value[j++];
      }
      // The search starts at the closing quote, so a semicolon inside the quotes does not split
      // the value.
      i = value.find(';', j);
    } else {
      i = value.find(';', j);
      v = trim(value.substr(j, i == std::string::npos ? std::string::npos : i - j));
    }
    parameters.emplace_back(name, v);
  }
}

// The end of the line that starts at pos (the position of its line break, or the body's end),
// and the position after the break.
std::size_t lineend(const std::string& s, std::size_t pos, std::size_t& next) {
  const std::size_t lf = s.find('\n', pos);
  if (lf == std::string::npos) {
    next = s.size();
    return s.size();
  }
  next = lf + 1;
  // For "ab\r\n" read from 0 this returns 2 and next is 4. The test lf > pos keeps an empty line
  // from looking at the character before it.
  return lf > pos && s[lf - 1] == '\r' ? lf - 1 : lf;
}

// Collects headers up to the first empty line and sets contentstart just past it. A part without
// headers must still begin with that empty line.
bool readheaders(const std::string& text, MimePart& part, std::size_t& contentstart,
                 std::string& reason) {
  std::size_t pos = 0;
  for (;;) {
    if (pos >= text.size()) {
      reason = "a part's headers do not end with an empty line";
      return false;
    }
    std::size_t next;
    const std::size_t end = lineend(text, pos, next);
    const std::string line = text.substr(pos, end - pos);
    // The last line has text but no line break, so no empty line can follow it.
    if (next == text.size() && end == text.size() && !line.empty()) {
      reason = "a part's headers do not end with an empty line";
      return false;
    }
    if (line.empty()) {
      contentstart = next;
      return true;
    }
    if (line[0] == ' ' || line[0] == '\t') {
      if (part.Headers.empty()) {
        reason = "a part starts with a continuation line";
        return false;
      }
      // A folded value is joined with one space: "b" continued by a line holding "c" becomes "b
      // c".
      part.Headers.back().second += " " + trim(line);
    } else {
      const std::size_t colon = line.find(':');
      // A blank before the colon or in front of the name is refused too. The reason quotes at most
      // 60 characters of the line.
      if (colon == std::string::npos || colon == 0 || trim(line.substr(0, colon)) != line.substr(0, colon)) {
        reason = "a part has a header line without a name: " + line.substr(0, 60);
        return false;
      }
      part.Headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    }
    pos = next;
  }
}

}  // namespace

std::string MimePart::header(const std::string& name) const {
  for (const auto& h : Headers)
    if (platform::sametext(h.first, name)) return h.second;
  return {};
}

std::string MimePart::contentid() const {
  std::string id = trim(header("Content-ID"));
  if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
  return id;
}

std::string mimemediatype(const std::string& contenttype) {
  std::string type;
  std::vector<std::pair<std::string, std::string>> parameters;
  splitcontenttype(contenttype, type, parameters);
  return type;
}

std::string mimeparameter(const std::string& contenttype, const std::string& name) {
  std::string type;
  std::vector<std::pair<std::string, std::string>> parameters;
  splitcontenttype(contenttype, type, parameters);
  for (const auto& p : parameters)
    if (p.first == lower(name)) return p.second;
  return {};
}

bool parsemimemultipart(const std::string& contenttype, const std::string& body,
                        std::vector<MimePart>& parts, std::string& reason) {
  parts.clear();
  // rfind with position 0 is a prefix test; it does not search further into the text.
  if (mimemediatype(contenttype).rfind("multipart/", 0) != 0) {
    reason = "the answer is not multipart (" + trim(contenttype) + ")";
    return false;
  }
  const std::string boundary = mimeparameter(contenttype, "boundary");
  if (boundary.empty() || boundary.size() > 70 || boundary.back() == ' ') {
    reason = "the multipart answer has no valid boundary";
    return false;
  }
  for (char c : boundary)
    if (!boundarychar(c)) {
      reason = "the multipart answer has no valid boundary";
      return false;
    }
  const std::string delimiter = "--" + boundary;

  // Walks the lines; a boundary line is the delimiter at the start of a line, followed by
  // nothing but blanks ("--" after it closes the body).
  std::size_t pos = 0;
  // It stays npos until the first boundary line, so text in front of that line is skipped.
  std::size_t partstart = std::string::npos;  // content of the part being read
  bool closed = false;
  while (pos < body.size()) {
    std::size_t next;
    const std::size_t end = lineend(body, pos, next);
    if (body.compare(pos, delimiter.size(), delimiter) == 0) {
      // With the boundary "b", the line "--b--" leaves "--" and closes the body, while "--bc"
      // leaves "c" and stays ordinary content.
      std::string rest = body.substr(pos + delimiter.size(), end - pos - delimiter.size());
      const bool closing = rest.rfind("--", 0) == 0;
      if (closing) rest.erase(0, 2);
      if (trim(rest).empty()) {
        if (partstart != std::string::npos) {
          // The line break before the boundary line belongs to it.
          std::size_t contentend = pos;
          // The line feed goes first, then its carriage return. Both tests stop at partstart, so
          // an empty part cannot reach back into its boundary line.
          if (contentend > partstart && body[contentend - 1] == '\n') --contentend;
          if (contentend > partstart && body[contentend - 1] == '\r') --contentend;
          const std::string text = body.substr(partstart, contentend - partstart);
          MimePart part;
          std::size_t contentstart = 0;
          if (!readheaders(text, part, contentstart, reason)) return false;
          const std::string raw = text.substr(contentstart);
          const std::string encoding = lower(trim(part.header("Content-Transfer-Encoding")));
          if (encoding.empty() || encoding == "7bit" || encoding == "8bit" || encoding == "binary") {
            part.Content = raw;
          } else if (encoding == "base64") {
            if (!base64decode(raw, part.Content)) {
              reason = "a part's base64 content is damaged";
              return false;
            }
          } else {
            reason = "a part has the unknown transfer encoding " + encoding;
            return false;
          }
          parts.push_back(std::move(part));
        }
        if (closing) {
          // Text after the closing boundary line is not read.
          closed = true;
          break;
        }
        partstart = next;
      }
    }
    pos = next;
  }
  if (!closed) {
    reason = partstart == std::string::npos && parts.empty()
                 ? "the multipart answer holds no boundary line"
                 : "the multipart answer ends before its closing boundary";
    return false;
  }
  // Reached when the closing line is the only boundary line, so that no part was ever opened.
  if (parts.empty()) {
    reason = "the multipart answer holds no part";
    return false;
  }
  return true;
}
