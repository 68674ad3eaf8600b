/*
 * Turns the values of trace records into points of a tradiilist and writes points back as ASCII
 * lines, byte differences or offset bytes. decodetracerecord picks the decoder from the format's
 * mode; every decoder adds its values through one pointsink, which works out the angles and
 * enforces the point limit. The binary decoders first undo the escaping, so their positions count
 * plain bytes. A flag in t.errors leaves the return value true, while false means a value ran out
 * of range. Points already held count toward the total, so several records can build one trace.
 */
#include "traces/traceencodings.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "platform/numparse.h"
#include "platform/textcodec.h"
#include "traces/radiilist.h"
#include "traces/traceround.h"

namespace {

unsigned char byteat(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

bool in16(long long v) { return v >= -32768 && v <= 32767; }

// Low byte first, in two's complement: 0x38 and 0xFF form 0xFF38, or 65336, and less 65536 gives
// -200.
int signed16(unsigned lo, unsigned hi) {
  const unsigned v = (lo & 0xFFu) | ((hi & 0xFFu) << 8);
  return v >= 0x8000u ? static_cast<int>(v) - 0x10000 : static_cast<int>(v);
}

// Adds decoded values to a trace, with the angles of an even trace of n points and the point
// limit.
class pointsink {
 public:
  // add divides by n, so n must not be zero; decodetracerecord turns away n <= 0 before it makes a
  // sink.
  pointsink(tradiilist& t, int n) : t_(t), n_(n) {}
  // False once the trace is full.
  bool add(long long value) {
    if (t_.readcount() >= maxtracepoints) {
      t_.errors.invalidnumberofpoints = true;
      return false;
    }
    const long long clamped = value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value;
    // The angle follows from the points already held: with n = 400 and 4 points held, the next one
    // gets 3.6 degrees, also across records.
    const long double angle = static_cast<long double>(t_.readcount()) * 360.0L / n_;
    t_.addradiilist(static_cast<double>(angle), static_cast<int>(clamped));
    return true;
  }
  bool full() const { return t_.readcount() >= maxtracepoints; }
  int count() const { return t_.readcount(); }

 private:
  tradiilist& t_;
  int n_;
};

// One ASCII value; false, with value 0, for a field that is not a whole number in 32 bits.
bool asciivalue(std::string_view field, int& value) {
  // from_chars takes neither leading blanks nor a plus sign and may stop early, so the whole field
  // must be used up. For "23x" it has already stored 23, which the slower path below overwrites.
  auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec == std::errc() && ptr == field.data() + field.size()) return true;
  std::int32_t v = 0;
  const bool read = platform::tryparseint32(platform::trimmed(platform::latin1to8(std::string(field))), v);
  value = read ? v : 0;
  return read;
}

// Values separated by ";". A field that is not a number is held as 0 and sets
// invalidvaluesfound, so the trace is refused.
void decodeascii(std::string_view value, pointsink& sink, tradiilist& t) {
  std::size_t start = 0;
  int v = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == ';') {
      if (!asciivalue(value.substr(start, i - start), v)) t.errors.invalidvaluesfound = true;
      if (!sink.add(v)) return;
      start = i + 1;
    }
  }
  // Only text after the last ";" makes a further point, so "2350;2360;" gives two points, not
  // three.
  if (start < value.size()) {
    if (!asciivalue(value.substr(start), v)) t.errors.invalidvaluesfound = true;
    (void)sink.add(v);
  }
}

// Keeps a running value: 0x2E, 0x09 start it at 2350, then byte 5 gives 2355 and byte 251, read as
// -5, gives 2350 again. Byte 128 is no difference but announces a new 16-bit value. Fewer than two
// bytes add no point.
bool decodedifferences(std::string_view raw, pointsink& sink, int n) {
  bool cut = false;
  const std::string v = unescapetracebytes(raw, cut);
  if (v.size() < 2) return true;
  long long current = signed16(byteat(v, 0), byteat(v, 1));
  if (!sink.add(current)) return true;
  std::size_t pos = 2;
  while (pos < v.size() && sink.count() < n) {
    const unsigned char c = byteat(v, pos);
    if (c == 128) {
      if (pos + 2 >= v.size()) break;  // absolute value cut off by the end
      current = signed16(byteat(v, pos + 1), byteat(v, pos + 2));
      pos += 3;
    } else {
      current += static_cast<std::int8_t>(c);
      if (!in16(current)) return false;
      ++pos;
    }
    if (!sink.add(current)) break;
  }
  return true;
}

bool decodeoffsets(std::string_view raw, pointsink& sink, int n) {
  bool cut = false;
  const std::string v = unescapetracebytes(raw, cut);
  // The first comma ends the decimal start; later bytes of value 44 are ordinary differences.
  // Without a comma the whole text is the start and gives a single point.
  const std::size_t comma = v.find(',');
  long long current = ansitoint(v.substr(0, comma));
  if (!in16(current)) return false;
  if (!sink.add(current)) return true;
  if (comma == std::string::npos) return true;
  for (std::size_t pos = comma + 1; pos < v.size() && sink.count() < n; ++pos) {
    current += static_cast<long long>(byteat(v, pos)) - 127;
    if (!in16(current)) return false;
    if (!sink.add(current)) break;
  }
  return true;
}

// The packed stream: units of 4, 8 or 16 bits, high nibble first, with switch codes.
bool decodepacked(std::string_view raw, pointsink& sink, int n) {
  bool cut = false;
  const std::string v = unescapetracebytes(raw, cut);
  const std::size_t size = v.size();
  auto hi = [&](std::size_t i) { return static_cast<unsigned>(byteat(v, i) >> 4); };
  auto lo = [&](std::size_t i) { return static_cast<unsigned>(byteat(v, i) & 0x0F); };
  enum class kind { absolute, increment, differential };
  // p and boundary give the read position: boundary is true at a high nibble and false at a low
  // one. Only 4-bit units change boundary, so after an odd number of them the wider units straddle
  // bytes. Reading starts with 16-bit absolute values.
  std::size_t p = 0;
  bool boundary = true;
  int width = 16;
  kind k = kind::absolute;
  long long current = 0, increment = 0, accumulated = 0;
  while (p < size) {
    // Bytes the unit needs beyond p.
    std::size_t extra = 0;
    if (width == 8 && !boundary) extra = 1;
    if (width == 16) extra = boundary ? 1 : 2;
    if (p + extra >= size) break;  // cut off by the end
    // A unit starting in the last byte is only read while the trace still lacks points, so a
    // padding nibble never adds one.
    if (p == size - 1 && sink.count() >= n) break;
    long long u;
    if (width == 4) {
      unsigned nib;
      if (boundary) {
        nib = hi(p);
        boundary = false;
      } else {
        nib = lo(p);
        ++p;
        boundary = true;
      }
      u = nib >= 8 ? static_cast<long long>(nib) - 16 : nib;
    } else if (width == 8) {
      const unsigned b = boundary ? byteat(v, p) : (lo(p) << 4) | hi(p + 1);
      ++p;
      u = b >= 128 ? static_cast<long long>(b) - 256 : b;
    } else {
      // The two cases differ in order: on a boundary the low byte comes first (0x2E, 0x09 is
      // 2350), otherwise the highest nibble does (0, 9, 2, E is 2350).
      unsigned w;
      if (boundary)
        w = byteat(v, p) | (static_cast<unsigned>(byteat(v, p + 1)) << 8);
      else
        w = (lo(p) << 12) | (hi(p + 1) << 8) | (lo(p + 1) << 4) | hi(p + 2);
      p += 2;
      u = w >= 0x8000u ? static_cast<long long>(w) - 0x10000 : w;
    }
    // The switch codes are taken out before the value is used, so they add no point. They change
    // width and k together; current and increment carry over to the next unit.
    if (width == 4 && u == -8) {
      width = 8;
      k = kind::increment;
      continue;
    }
    if (width == 8 && u == -128) {
      width = 4;
      k = kind::differential;
      continue;
    }
    if (width == 8 && u == -127) {
      width = 16;
      k = kind::absolute;
      continue;
    }
    if (width == 16 && u == -32768) {
      width = 8;
      k = kind::increment;
      continue;
    }
    switch (k) {
      case kind::absolute:
        current = u;
        break;
      // increment is kept as the base step for a differential run. From 2350, an increment of 10
      // gives 2360; 4-bit units 1 and 1 then step by 11 and 12, giving 2371 and 2383.
      case kind::increment:
        current += u;
        increment = u;
        accumulated = 0;
        break;
      case kind::differential:
        accumulated += u;
        current += increment + accumulated;
        break;
    }
    if (current < INT32_MIN || current > INT32_MAX) return false;
    if (!sink.add(current)) break;
  }
  return true;
}

}  // namespace

// The set includes traceescape itself: a 27 in the data goes out as 27, 155, so when reading back
// every unescaped 27 can be taken as a prefix.
bool isescapedbyte(unsigned char b) {
  switch (b) {
    case 6: case 10: case 13: case 17: case 19: case 21: case 26: case 27: case 28: case 29:
    case 30:
      return true;
    default:
      return false;
  }
}

std::string escapetracebytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (isescapedbyte(b)) {
      out += static_cast<char>(traceescape);
      out += static_cast<char>(b ^ 0x80u);
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescapetracebytes(std::string_view bytes, bool& cutoff) {
  cutoff = false;
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == traceescape) {
      if (i + 1 >= bytes.size()) {
        cutoff = true;
        break;
      }
      out += static_cast<char>(static_cast<unsigned char>(bytes[++i]) & 0x7Fu);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

bool decodetracerecord(tradiilist& t, std::string_view value, const std::string& format) {
  if (format.empty()) return true;
  StringList fields;
  splitline(format, fields, ';');
  const int n = texttoint(listitem(fields, 1));
  const std::string first = platform::trimmed(listitem(fields, 0));
  const char mode = first.empty() ? 0 : first[0];
  if (mode != '1' && mode != '3' && mode != '4' && mode != 'B') {
    t.errors.invalidtrcfrmt = true;
    return true;
  }
  // A full trace ignores further records unless checkinggoodtrace is set. A count of zero or less
  // therefore reaches the next test only with that flag set.
  if (!(t.readcount() < n || t.checkinggoodtrace)) return true;
  if (n <= 0) {
    // No point count to space the angles by.
    t.errors.invalidnumberofpoints = true;
    return true;
  }
  pointsink sink(t, n);
  switch (mode) {
    case '1':
      decodeascii(value, sink, t);
      return true;
    case '3':
      return decodedifferences(value, sink, n);
    case 'B':
      return decodeoffsets(value, sink, n);
    default:
      return decodepacked(value, sink, n);
  }
}

// ---- Writers ------------------------------------------------------------------------------------

bool tradiilist::makeasciiradiilist(StringList& datalist, bool trcfmt) const {
  datalist.Clear();
  if (damaged()) return false;
  auto writelines = [&datalist](const std::string& label, const std::vector<std::string>& values) {
    // Ten values go on a line, each line with its own label: 25 radii give three lines, the last
    // with five.
    for (std::size_t i = 0; i < values.size(); i += 10) {
      std::string line = label + "=";
      for (std::size_t j = i; j < values.size() && j < i + 10; ++j) {
        if (j > i) line += ";";
        line += values[j];
      }
      datalist.Add(line);
    }
  };
  std::vector<std::string> radii;
  radii.reserve(static_cast<std::size_t>(radiilist.Count()));
  for (int i = 0; i < radiilist.Count(); ++i) radii.push_back(std::to_string(radiilist.value(i)));
  writelines(trcfmt ? "R" : "Z", radii);
  if (unevenfmt()) {
    std::vector<std::string> angles;
    for (int i = 0; i < radiilist.Count(); ++i)
      angles.push_back(std::to_string(roundint(static_cast<long double>(extractangleelement(i)) * 100.0L)));
    writelines(trcfmt ? "A" : "ZA", angles);
  }
  return true;
}

bool tradiilist::makebinaryradiilist(std::string& datastr, bool trcfmt) const {
  if (damaged()) return false;
  std::string bytes;
  const int n = radiilist.Count();
  if (n > 0) {
    int previous = extractradiuselement(0);
    if (!in16(previous)) return false;
    const unsigned v = static_cast<unsigned>(previous) & 0xFFFFu;
    bytes += static_cast<char>(v & 0xFFu);
    bytes += static_cast<char>(v >> 8);
    for (int i = 1; i < n; ++i) {
      const int r = extractradiuselement(i);
      const long long d = static_cast<long long>(r) - previous;
      // A difference of -128 would be byte 128, which decodedifferences reads as the mark of an
      // absolute value, so the limit is 127 both ways. On failure datastr is left unchanged.
      if (d < -127 || d > 127) return false;
      bytes += static_cast<char>(static_cast<std::int8_t>(d));
      previous = r;
    }
  }
  datastr = std::string(trcfmt ? "R=" : "Z=") + escapetracebytes(bytes);
  return true;
}

std::string tradiilist::makejtsradiistr() {
  // Byte 127 stands for no change, so an empty trace is written as 1024 radii of zero.
  if (radiilist.Count() == 0) return "0000," + std::string(1023, static_cast<char>(127));
  if (radiilist.Count() != 1024) convertshape(1024);
  int previous = extractradiuselement(0);
  std::string s = zerofill(std::to_string(previous), 4) + ",";
  for (int i = 1; i < radiilist.Count(); ++i) {
    const int r = extractradiuselement(i);
    // A step of +3 becomes byte 130, matching the 127 that decodeoffsets takes away.
    s += static_cast<char>(static_cast<unsigned char>((static_cast<long long>(r) - previous + 127) & 0xFF));
    previous = r;
  }
  return s;
}
