// The trace of a record set as a whole: format queries, base-64 and hex transport forms,
// conversion to ASCII radii and to even spacing, re-formatting, and the validity checks.
#include <filesystem>
#include <set>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"
#include "traces/trcfmt.h"

namespace {

// The position of a character is its six-bit value; base64value is the inverse and must agree with
// this order.
constexpr char base64alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for a character outside the alphabet, which includes "="; decodebase64 must therefore
// test for "=" before it skips unknown characters.
int base64value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Returns -1 for a character that is no hex digit, so that decodehex can tell it from the digit 0.
int hexvalue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The first character of the first ";" field of the value, untrimmed; 0 when empty.
char firstfieldchar(const std::string& value) { return value.empty() ? '\0' : value[0]; }

// These records are rebuilt from the parsed traces, so copyothers must leave them out or the new
// list would hold the trace twice.
bool istracelabel(std::string_view label) {
  return label == "TRCFMT" || label == "ZFMT" || label == "R" || label == "Z" || label == "A" ||
         label == "ZA";
}

// Index of the first line of the list labelled tag (ignoring case); -1 when none.
int listtagindex(const StringList& list, std::string_view tag) {
  for (int i = 0; i < list.Count(); ++i) {
    const std::string label = omalabel(list[i]);
    if (samelabel(label, tag)) return i;
  }
  return -1;
}

// Replaces the first line with this label in place, or appends one when there is none; later lines
// with the same label are not touched.
void setlisttag(StringList& list, std::string_view tag, const std::string& value) {
  const int i = listtagindex(list, tag);
  const std::string line = std::string(tag) + "=" + value;
  if (i >= 0)
    list.Put(i, line);
  else
    list.Add(line);
}

void removefirsttag(StringList& list, std::string_view tag) {
  const int i = listtagindex(list, tag);
  if (i >= 0) list.Delete(i);
}

// Runs from the end so that a deletion does not shift the lines still to be visited.
void removeeverytag(StringList& list, std::string_view tag) {
  for (int i = list.Count() - 1; i >= 0; --i) {
    const std::string label = omalabel(list[i]);
    if (samelabel(label, tag)) list.Delete(i);
  }
}

// A box or circumference value of one eye in mm: empty for an eye without points.
std::string eyemm(const tradiilist& t, int value) {
  return t.readcount() > 0 ? hundredthspoint(value) : std::string();
}

// The four lists of a record set's trace: right and left trace, right and left Z data.
struct fourtraces {
  tradiilist right, left, zright, zleft;

  // The last argument selects the data: true reads the trace radii, false the Z data. The lists t
  // and z are only needed for the call; the results used later are the four members.
  void parse(StringList& list) {
    tradiilist t, z;
    (void)extractradiilistfromomalist2(t, list, &right, &left, true);
    (void)extractradiilistfromomalist2(z, list, &zright, &zleft, false);
  }
  void parsefile(const std::string& name) {
    tradiilist t, z;
    (void)extractradiilistfromomafile2(t, name, &right, &left, true);
    (void)extractradiilistfromomafile2(z, name, &zright, &zleft, false);
  }
  // The records the object holds when it holds any; the file only when it holds none (binary
  // radii kept only in the file are read from there).
  void parseheld(StringList& list, const std::string& filename) {
    // With an error code the existence test does not throw; a path that cannot be examined counts
    // as no file and the empty list is parsed.
    std::error_code ec;
    if (list.Count() == 0 && !filename.empty() && std::filesystem::exists(filename, ec))
      parsefile(filename);
    else
      parse(list);
  }
  bool tracesempty() const { return right.readcount() <= 0 && left.readcount() <= 0; }
  // Damage in one of the four lists counts for the whole set, since the converters either convert
  // all of it or return the records as they were.
  bool damaged() const {
    return right.damaged() || left.damaged() || zright.damaged() || zleft.damaged();
  }
};

// The format text of a list with its first field (the mode) replaced by "1".
std::string asasciiformat(const std::string& trcfmtstr) {
  // Only the mode changes, for example "4;512;E" becomes "1;512;E"; a text without ";" becomes
  // just "1". An empty text stays empty.
  if (trcfmtstr.empty()) return std::string();
  const auto p = trcfmtstr.find(';');
  return p == std::string::npos ? "1" : "1" + trcfmtstr.substr(p);
}

// The format text of a list with its spacing set to 'E'.
std::string asevenformat(const std::string& trcfmtstr) {
  ttrcfmtsetting f;
  f.decodetrcfmtstr(trcfmtstr);
  f.spacing = 'E';
  std::string s;
  f.encodetrcfmtstr(s);
  return s;
}

// Takes the box from a and b, so findabed must have run on each trace that has points. An eye
// without points gets an empty half, which keeps the other value on its own side.
void addboxrecords(StringList& list, tradiilist& r, tradiilist& l) {
  list.Add("HBOX=" + omajoinpair(eyemm(r, r.a), eyemm(l, l.a)));
  list.Add("VBOX=" + omajoinpair(eyemm(r, r.b), eyemm(l, l.b)));
}

}  // namespace

// ---- Queries -----------------------------------------------------------------------------

void tomafileobj::gettrcfmt(ttrcfmtsetting* trcfmt) const {
  // A null target is ignored.
  if (trcfmt) trcfmt->decodetrcfmtstr(findvalue("TRCFMT"));
}

bool tomafileobj::omafileisascii() const {
  ttrcfmtsetting f;
  gettrcfmt(&f);
  return f.trcfmtmode == '1';
}

bool tomafileobj::omafileiseven() const {
  ttrcfmtsetting f;
  gettrcfmt(&f);
  return f.spacing == 'E';
}

char tomafileobj::traceformat() const { return firstfieldchar(findvalue("TRCFMT")); }

char tomafileobj::zformat() const { return firstfieldchar(findvalue("ZFMT")); }

// Zero points means that the format has not been decoded yet. Once the count is non-zero it is
// returned as it stands, without looking at the TRCFMT record again.
int tomafileobj::numberofpoints() {
  if (loadedtrcfmt->points == 0) gettrcfmt(loadedtrcfmt.get());
  return loadedtrcfmt->points;
}

bool tomafileobj::sufficientpointsforglazing() { return numberofpoints() >= 480; }

bool tomafileobj::IsPattern() const {
  // Without a format record there is no source to judge, so the answer is false before anything is
  // decoded.
  if (findtagindex("TRCFMT") < 0) return false;
  ttrcfmtsetting f;
  gettrcfmt(&f);
  return f.source == 'P';
}

// Counts TRCFMT in the text omastr, not in the record list, so the text must be up to date. None
// or one gives true; a second one gives false.
bool tomafileobj::singleeyetraced() const {
  const auto first = omastr.find("TRCFMT");
  return first == std::string::npos || omastr.find("TRCFMT", first + 1) == std::string::npos;
}

// ---- Transport forms -----------------------------------------------------------------------

void tomafileobj::encodebase64() {
  // Each group of three bytes is packed into 24 bits and written as four characters. "Man" gives
  // the values 19, 22, 5 and 46, which are written "TWFu".
  const std::string& in = omastr;
  std::string out;
  // Reserves four characters for every group begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16 |
                       static_cast<unsigned char>(in[i + 1]) << 8 |
                       static_cast<unsigned char>(in[i + 2]);
    out += base64alphabet[v >> 18 & 63];
    out += base64alphabet[v >> 12 & 63];
    out += base64alphabet[v >> 6 & 63];
    out += base64alphabet[v & 63];
  }
  // One or two bytes remain. The missing ones count as zero bits, and "=" fills the group up to
  // four characters: "M" gives "TQ==" and "Ma" gives "TWE=".
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += base64alphabet[v >> 18 & 63];
    out += base64alphabet[v >> 12 & 63];
    out += i + 1 < in.size() ? base64alphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  omastrasbase64 = std::move(out);
}

void tomafileobj::decodebase64() {
  // Characters outside the alphabet (line breaks of a wrapped copy) are skipped; "=" ends
  // the data.
  std::string out;
  out.reserve(omastrasbase64.size() / 4 * 3);
  unsigned buffer = 0;
  int bits = 0;
  for (const char ch : omastrasbase64) {
    if (ch == '=') break;
    const int v = base64value(static_cast<unsigned char>(ch));
    if (v < 0) continue;
    // Up to 12 bits are waiting at a time; the mask drops bits already written so that the buffer
    // cannot grow without limit.
    buffer = (buffer << 6 | static_cast<unsigned>(v)) & 0xFFFFFF;
    bits += 6;
    // A byte is written as soon as eight bits are there. For "TQ==", 19 and 16 give 12 bits with
    // the value 1232; shifted right by 4 that is 77, "M". The four bits left over are padding and
    // are dropped.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(buffer >> bits & 0xFF);
    }
  }
  omastr = std::move(out);
}

void tomafileobj::encodehex() {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(omastr.size() * 2);
  for (const char ch : omastr) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed, and the shift
    // would give an index outside the digits.
    const auto c = static_cast<unsigned char>(ch);
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  omastrashex = std::move(out);
}

// Skips leading characters that are not hex digits, then reads fixed pairs. Inside the data a
// character that is no digit counts as 0, so "4G" becomes byte 0x40, and an odd last digit is
// dropped. Separators between pairs are not skipped.
void tomafileobj::decodehex() {
  std::size_t i = 0;
  while (i < omastrashex.size() && hexvalue(omastrashex[i]) < 0) ++i;
  std::string out;
  out.reserve((omastrashex.size() - i) / 2);
  for (; i + 1 < omastrashex.size(); i += 2) {
    const int hi = std::max(hexvalue(omastrashex[i]), 0);
    const int lo = std::max(hexvalue(omastrashex[i + 1]), 0);
    out += static_cast<char>(hi << 4 | lo);
  }
  // The copy must come before the move, which gives up the contents of out.
  omastrasansi = out;
  omastr = std::move(out);
}

// ---- Conversions ---------------------------------------------------------------------------

void tomafileobj::altertrcfmt(int npoints, bool abinary) {
  // The conversion works on records, so a set held only as text is split first. All four lists get
  // the same point count, so trace and Z data stay in step. The closing listtoomastr brings the
  // text into line with the changed records.
  if (omalist.Count() == 0) omastrtolist();
  fourtraces f;
  f.parse(omalist);
  for (tradiilist* t : {&f.right, &f.left, &f.zright, &f.zleft}) {
    t->changetrcfmt(npoints, abinary);
    t->convertshape(npoints);
  }
  (void)passradiilisttoomalist2(omalist, &f.right, &f.left, true);
  (void)passradiilisttoomalist2(omalist, &f.zright, &f.zleft, false);
  listtoomastr();
}

namespace {

// Copies the records other than trace records to newlist (steps shared by the ASCII and the
// even-spacing conversion). True when trace records were met while both traces were empty:
// the trace is then read again from the list. With remember, the labels of copied records
// holding "?" are collected.
bool copyothers(const StringList& omalist, StringList& newlist, bool tracesempty,
                std::vector<std::string>* remember) {
  bool reread = false;
  for (const auto& record : omalist) {
    // Empty records and those starting with a blank or a control character are not carried over.
    if (record.empty() || static_cast<unsigned char>(record[0]) <= ' ') continue;
    const std::string label = omalabel(record);
    if (istracelabel(label)) {
      // Trace records exist although no radii were obtained, which tells the caller to parse the
      // list itself.
      if (tracesempty) reread = true;
      continue;
    }
    newlist.Add(record);
    if (remember && omavalue(record).find('?') != std::string::npos) remember->push_back(label);
  }
  return reread;
}

// "TRCFMT=" or "ZFMT=" with the format text, then the radius records of the list.
void addtracerecords(StringList& newlist, tradiilist& t, bool trcfmt, const std::string& format,
                     bool even) {
  // An eye without points gets no format line either, so no header stands without radii.
  if (t.readcount() <= 0) return;
  newlist.Add((trcfmt ? "TRCFMT=" : "ZFMT=") + format);
  StringList records;
  if (even)
    (void)t.makeevenradiilist(records, trcfmt);
  else
    (void)t.makeasciiradiilist(records, trcfmt);
  newlist.AddStrings(records);
}

}  // namespace

// Builds an ASCII copy of the records in newlist, optionally with even spacing, resized by
// deltachange or with a missing eye mirrored; omalist is only read, apart from being filled from
// the text when empty. False means that nothing was converted: newlist is then a plain copy for
// damaged data, or is refused because it is the source list itself.
bool tomafileobj::omafileasascii(StringList& newlist, bool mirroring, int deltachange,
                                 bool forceeven) {
  // newlist is cleared while omalist is still needed, so the same list cannot serve as both.
  if (&newlist == &omalist) return false;
  // Records held only as text are split first, so every check below sees them.
  if (omalist.Count() == 0) omastrtolist();
  const bool spacingok = forceeven ? omafileiseven() : true;
  // The mark _RESIZED says that a size change is already in the radii; applying the change again
  // would add to it.
  if (!findvalue("_RESIZED").empty()) deltachange = 0;
  // Already in the wanted form: the records are copied as they are, without the _ASASCII mark.
  if (omafileisascii() && deltachange == 0 && spacingok) {
    newlist.Assign(omalist);
    return true;
  }
  newlist.Clear();
  fourtraces f;
  f.parseheld(omalist, omadatafilename);
  if (f.damaged()) {  // damaged values are never converted: the records stay as they are
    newlist.Assign(omalist);
    return false;
  }
  if (forceeven)
    for (tradiilist* t : {&f.right, &f.left, &f.zright, &f.zleft})
      if (t->readcount() > 0 && t->unevenfmt()) (void)t->converttoeven();
  // Resizing comes before the radii are written and before findabed, so records and box both
  // describe the new size. The Z lists are not resized.
  if (deltachange != 0) {
    if (f.right.readcount() > 0) f.right.explode(deltachange);
    if (f.left.readcount() > 0) f.left.explode(deltachange);
  }
  std::vector<std::string> remembered;
  // Labels of records holding "?" are collected only for mirroring, which may fill the gaps from
  // the other eye.
  const bool reread = copyothers(omalist, newlist, f.tracesempty(), mirroring ? &remembered : nullptr);
  if (reread) {
    tradiilist t, z;
    (void)extractradiilistfromomalist2(t, omalist, &f.right, &f.left, true);
    if (mirroring) {
      const bool r = f.right.readcount() > 0, l = f.left.readcount() > 0;
      // Mirroring applies only when exactly one eye has points; two measured traces are never
      // overwritten.
      if (r != l) {
        tradiilist& source = r ? f.right : f.left;
        tradiilist& target = r ? f.left : f.right;
        // The trace has just been read again at its original size, so it is resized before
        // mirroring and the other eye receives the new size.
        if (deltachange != 0) source.explode(deltachange);
        target.mirrorshape(source);
      }
    }
    (void)extractradiilistfromomalist2(z, omalist, &f.zright, &f.zleft, false);
    // The second reading can bring damage that the first check did not see. Assign also replaces
    // what copyothers already put into newlist.
    if (f.damaged()) {
      newlist.Assign(omalist);
      return false;
    }
    if (mirroring) {
      const bool r = f.zright.readcount() > 0, l = f.zleft.readcount() > 0;
      if (r != l) (r ? f.zleft : f.zright).mirrorshape(r ? f.zright : f.zleft);
      // Fills an unknown value from the other eye: "?;32" is split into "?" and "32" and becomes
      // "32;32". When both or neither are "?" the pair stays as it is, and fields after the second
      // are kept.
      for (const auto& label : remembered) {
        const int i = listtagindex(newlist, label);
        if (i < 0) continue;
        StringList fields;
        std::string value = omavalue(newlist[i]);
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (;;) {
          const auto p = value.find(';', start);
          parts.push_back(value.substr(start, p == std::string::npos ? p : p - start));
          if (p == std::string::npos) break;
          start = p + 1;
        }
        // A single field has no second eye to copy from.
        if (parts.size() < 2) continue;
        if (parts[0] == "?" && parts[1] != "?")
          parts[0] = parts[1];
        else if (parts[1] == "?" && parts[0] != "?")
          parts[1] = parts[0];
        std::string joined;
        for (std::size_t k = 0; k < parts.size(); ++k) joined += (k ? ";" : "") + parts[k];
        newlist.Put(i, label + "=" + joined);
      }
    }
  }
  addtracerecords(newlist, f.right, true, asasciiformat(f.right.trcfmtstr), false);
  addtracerecords(newlist, f.left, true, asasciiformat(f.left.trcfmtstr), false);
  addtracerecords(newlist, f.zright, false, asasciiformat(f.zright.trcfmtstr), false);
  addtracerecords(newlist, f.zleft, false, asasciiformat(f.zleft.trcfmtstr), false);
  if (f.right.readcount() > 0) f.right.findabed();
  if (f.left.readcount() > 0) f.left.findabed();
  // After resizing or mirroring, the copied box and circumference no longer fit the shape, so they
  // are taken out and written from the new traces. CIRC3D goes only with a resize and is not
  // written again.
  if (deltachange != 0 || mirroring) {
    removefirsttag(newlist, "HBOX");
    removefirsttag(newlist, "VBOX");
    removefirsttag(newlist, "CIRC");
    if (deltachange != 0) removefirsttag(newlist, "CIRC3D");
    newlist.Add("CIRC=" + omajoinpair(eyemm(f.right, f.right.readcount() > 0 ? f.right.circ() : 0),
                                      eyemm(f.left, f.left.readcount() > 0 ? f.left.circ() : 0)));
    addboxrecords(newlist, f.right, f.left);
    if (mirroring) setlisttag(newlist, "_MIRRORED", omastamp());
    if (deltachange != 0) {
      setlisttag(newlist, "_RESIZED", omastamp());
      setlisttag(newlist, "_RESIZE", "QZR;" + hundredthspoint(deltachange));
    }
  } else if (listtagindex(newlist, "HBOX") < 0) {
    addboxrecords(newlist, f.right, f.left);
  }
  setlisttag(newlist, "_ASASCII", omastamp());
  return true;
}

// Builds a copy with evenly spaced ASCII radii or, for damaged data, a plain copy and false.
// Unlike omafileasascii it has no early return for a set already in that form, so the radii are
// written anew each time.
bool tomafileobj::evenformat(StringList& newlist) {
  if (&newlist == &omalist) return false;
  if (omalist.Count() == 0) omastrtolist();
  newlist.Clear();
  fourtraces f;
  f.parseheld(omalist, omadatafilename);
  // The damage test comes first, so copyothers does not run for damaged data. When trace records
  // exist but gave no points, both kinds of data are read again, and the test below covers either
  // reading.
  if (!f.damaged() && copyothers(omalist, newlist, f.tracesempty(), nullptr)) {
    tradiilist t, z;
    (void)extractradiilistfromomalist2(t, omalist, &f.right, &f.left, true);
    (void)extractradiilistfromomalist2(z, omalist, &f.zright, &f.zleft, false);
  }
  if (f.damaged()) {  // damaged values are never converted: the records stay as they are
    newlist.Assign(omalist);
    return false;
  }
  // The format text is set to "E" to agree with the even radii that addtracerecords writes when
  // its last argument is true.
  addtracerecords(newlist, f.right, true, asevenformat(f.right.trcfmtstr), true);
  addtracerecords(newlist, f.left, true, asevenformat(f.left.trcfmtstr), true);
  addtracerecords(newlist, f.zright, false, asevenformat(f.zright.trcfmtstr), true);
  addtracerecords(newlist, f.zleft, false, asevenformat(f.zleft.trcfmtstr), true);
  if (f.right.readcount() > 0) f.right.findabed();
  if (f.left.readcount() > 0) f.left.findabed();
  // The box records are replaced, so lookups and devices see the new box only.
  removeeverytag(newlist, "HBOX");
  removeeverytag(newlist, "VBOX");
  addboxrecords(newlist, f.right, f.left);
  setlisttag(newlist, "_EVENFORMAT", omastamp());
  return true;
}

// ---- Checks --------------------------------------------------------------------------------

int tomafileobj::checkvalidtrace() {
  // Returns 0 when no fault is found, otherwise a sum of bits, and keeps the value for
  // lastvalidtracemess. The right eye uses 1, 2 and 4, the left 128, 256 and 512, so invalid radii
  // on the right with poor Z data on the left give 2 + 512 = 514.
  if (omalist.Count() == 0) omastrtolist();
  fourtraces f;
  f.parse(omalist);
  errorslist.Clear();
  int bits = 0;
  auto eye = [&](tradiilist& t, tradiilist& z, int b1, int b2, int b4) {
    int eyebits = 0;
    if (t.errors.invalidnumberofpoints || t.errors.multipletrcfmt || z.errors.multipletrcfmt) eyebits |= b1;
    if (t.errors.invalidradiifound || t.damaged() || z.damaged()) eyebits |= b2;
    // Z data of ten points or fewer is too short to be judged as a trace.
    if (z.readcount() > 10 && !z.goodtrace()) eyebits |= b4;
    if (eyebits && !t.errors.errordetail.empty()) errorslist.Add(t.errors.errordetail);
    bits |= eyebits;
  };
  eye(f.right, f.zright, 1, 2, 4);
  eye(f.left, f.zleft, 128, 256, 512);
  lastvalidresult = bits;
  return bits;
}

// Describes the result of the last checkvalidtrace, so that must run first. Later entries
// overwrite earlier ones: with several bits set, the text of the highest is returned, and 0 gives
// an empty text.
std::string tomafileobj::lastvalidtracemess() const {
  static const std::pair<int, const char*> messages[] = {
      {1, "Invalid number of points"},
      {2, "Invalid Radii"},
      {4, "Not a good trace"},
      {128, "There are multiple formats in the trace"},
      {256, "Invalid Radii"},
      {512, "Not a good trace"}};
  std::string message;
  for (const auto& [bit, text] : messages)
    if (lastvalidresult & bit) message = text;
  return message;
}

// An empty result means that no fault was found; otherwise it is the message of the first fault,
// in the order right trace, left trace, right Z, left Z. Z data is read and checked only with
// CheckZ.
std::string tomafileobj::goodtrace(bool CheckZ) {
  std::string result;
  errorslist.Clear();
  if (omalist.Count() == 0) omastrtolist();
  fourtraces f;
  // The flag is set before the lists are filled, so that it is already in force while the records
  // are read.
  for (tradiilist* t : {&f.right, &f.left, &f.zright, &f.zleft}) t->checkinggoodtrace = true;
  {
    tradiilist t, z;
    t.checkinggoodtrace = true;
    z.checkinggoodtrace = true;
    (void)extractradiilistfromomalist2(t, omalist, &f.right, &f.left, true);
    if (CheckZ) (void)extractradiilistfromomalist2(z, omalist, &f.zright, &f.zleft, false);
  }
  const bool approved = TraceisApproved();
  auto check = [&](tradiilist& t, bool zdata) {
    // After a first fault the later lists are skipped, so its message is kept. Lists of ten points
    // or fewer pass unjudged.
    if (!result.empty() || t.readcount() <= 10 || t.goodtrace()) return;
    // Approval excuses suspect radii, never values that could not be read or held.
    const bool excused =
        approved && !t.damaged() && (zdata ? t.errors.invalidzfound : t.errors.invalidradiifound);
    if (excused) return;
    result = t.errors.traceerrormessage;
    if (!t.errors.errordetail.empty()) errorslist.Add(t.errors.errordetail);
  };
  check(f.right, false);
  check(f.left, false);
  if (CheckZ) {
    check(f.zright, true);
    check(f.zleft, true);
  }
  // Looked at only when the lists themselves passed. In a trace whose mode is not "1", a zero byte
  // may belong to the radii of an R or Z record; in a record with another label it shows that
  // binary data ended up in the wrong place. With several such records the last label is reported.
  if (result.empty()) {
    bool binary = false;
    for (tradiilist* t : {&f.right, &f.left})
      if (t->readcount() > 10 && firstfieldchar(t->trcfmtstr) != '1') binary = true;
    if (binary)
      for (const auto& record : omalist) {
        if (record.find('\0') == std::string::npos) continue;
        const std::string label = omalabel(record);
        if (label != "R" && label != "Z") result = "Corrupt binary data with tag " + label;
      }
  }
  return result;
}
