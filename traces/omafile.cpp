/*
 * Reads a set of LABEL=value records from disk, splits it into a list, looks up and edits records
 * there, and writes the set back. Bytes go from readomafile into omastr and omastrasansi, and
 * omastrtolist or ansiomastrtolist cuts them into omalist. Lookups and edits work on omalist,
 * while writeomafile writes omastr, so listtoomastr has to run between an edit and a write or the
 * edit does not reach the disk. readxmlfile runs that whole path in one call.
 */
#include "traces/omafile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "platform/formatsettings.h"
#include "traces/trcfmt.h"

// Set to 0 at the start of writeomafile, so it describes the last write only; readomafile leaves
// it alone. An empty file name fails with 0 here, because no system call was made.
int omalastfileerror = 0;

namespace {

// Record breaks when reading: ACK, LF, CR, DC1, DC3, NAK, SUB, FS, GS, RS.
constexpr std::array<bool, 256> makebreaks() {
  std::array<bool, 256> t{};
  for (unsigned char c : {6, 10, 13, 17, 19, 21, 26, 28, 29, 30}) t[c] = true;
  return t;
}
constexpr std::array<bool, 256> breaktable = makebreaks();

// The cast matters where char is signed: byte 0xE9 would otherwise index the table at -23.
inline bool isbreak(char c) { return breaktable[static_cast<unsigned char>(c)]; }

// Splits the bytes into records, dropping breaks and empty records.
void splitrecords(std::string_view text, StringList& list) {
  list.Clear();
  // The records counted first, so that the list is made at its size once.
  int count = 0;
  bool inrecord = false;
  for (const char c : text) {
    const bool brk = isbreak(c);
    // Adds one at the first byte of a record only: "A=1", CR, LF, "B=2" counts at A and at B,
    // giving 2.
    count += !brk && !inrecord;
    inrecord = !brk;
  }
  list.Reserve(count);
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && isbreak(*p)) ++p;
    const char* start = p;
    while (p < end && !isbreak(*p)) ++p;
    if (p > start) list.Add(std::string(start, p));  // moved into the list, not copied
  }
}

// Every "|" of the text becomes CR LF.
std::string barstocrlf(std::string_view text) {
  std::string out;
  // Each "|" makes the text one byte longer, so up to 16 bars fit without a second allocation.
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '|')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}

// The numeric labels whose first record gets decimal points.
constexpr std::array<std::string_view, 73> separatorlabels = {
    "DBL",    "SPH",    "CYL",    "ADD",    "AX",     "PRVM",   "PRVA",   "PINB",   "CIRC",
    "FCRV",   "FED",    "HBOX",   "VBOX",   "ZTILT",  "BACK",   "BCTHK",  "BETHK",  "CRIB",
    "CTHICK", "DIA",    "FRNT",   "GAX",    "GBASE",  "GBASEX",
    // Spelled GCROS/GCROSX here, as the numeric-label list has always had them; the device
    // output copies GCROSS/GCROSSX. Both spellings are kept as they are.
    "GCROS",  "GCROSX", "GPRVM",  "GPRVA",  "GTHK",   "IFRNT",  "KPRVM",  "KPRVA",  "LAPBAS",
    "LAPCRS", "LIND",   "MBASE",  "SVAL",   "AVAL",   "TIND",   "FINCMP", "SAGCD",  "SAGBD",
    "BCOCIN", "BCOCUP", "BCSGIN", "BCSGUP", "EYESIZ", "FBFCUP", "FBFCIN", "FBOCUP", "FBOCIN",
    "FBSGUP", "FBSGIN", "FCOCUP", "FCOCIN", "FCSGUP", "FCSGIN", "IPD",    "NPD",    "OCHT",
    "SEGHT",  "SBBCUP", "SBBCIN", "SBFCIN", "SBFCUP", "SBOCUP", "SBOCIN", "SBSGIN", "SBSGUP",
    "SGOCIN", "SGOCUP", "SWIDTH", "SDEPTH"};

// Matched as whole labels, not prefixes, which is why CIRC and CIRC3D each have an entry.
constexpr std::string_view tracetags[] = {
    "DO",   "VEN",  "MODEL",  "SN",     "DEV",    "MNAME",    "MID",  "CIRC", "CIRC3D",
    "ZTILT", "FCRV", "TRCFMT", "ZFMT",  "R",      "Z",        "A",    "ZA",   "HBOX",
    "VBOX", "FED",  "DBL",    "DRILL",  "DRILLE", "DRLFMT",   "GDEPTH", "GWIDTH", "_RETRACE",
    "MESG", "FTYP", "ETYP",   "_ETYP2", "BEVP",   "BEVM",     "BEVC"};

bool startsnocase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && samelabel(text.substr(0, start.size()), start);
}

}  // namespace

bool samelabel(std::string_view a, std::string_view b) {
  // Unequal lengths never match, so CIRC does not find CIRC3D; the test also keeps b[i] in range
  // in the loop.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string omastamp() {
  return "QZR;" + platform::datetimetostr(platform::now(), platform::appformatsettings());
}

void omasplitpair(std::string_view value, std::string& right, std::string& left) {
  const auto p = value.find(';');
  // Only the first ";" splits: "1;2;3" gives right "1" and left "2;3".
  if (p == std::string_view::npos) {
    right = left = std::string(value);
    return;
  }
  right = std::string(value.substr(0, p));
  left = std::string(value.substr(p + 1));
  if (left == "~") left = right;
}

std::string omajoinpair(std::string_view right, std::string_view left) {
  return std::string(right) + ";" + std::string(left);
}

int omafieldcount(std::string_view value) {
  if (value.empty()) return 0;
  int n = 1;
  for (char c : value)
    if (c == ';') ++n;
  // Drops a single trailing field: "1;;" counts to 3 and returns 2.
  if (value.back() == ';') --n;
  return n;
}

std::string omalabel(std::string_view record) {
  const auto p = record.find('=');
  return std::string(p == std::string_view::npos ? record : record.substr(0, p));
}

std::string omavalue(std::string_view record) {
  // Later "=" characters stay in the value: "A=b=c" gives "b=c".
  const auto p = record.find('=');
  return p == std::string_view::npos ? std::string() : std::string(record.substr(p + 1));
}

tomafileobj::tomafileobj() : loadedtrcfmt(std::make_unique<ttrcfmtsetting>()) {
  errorslist.SetSorted(true);
  errorslist.SetDuplicates(platform::Duplicates::Ignore);
  init();
}

tomafileobj::~tomafileobj() = default;

void tomafileobj::init() {
  // Moving an object leaves its pointer null. init gives it a new one, which must exist before
  // readomafile runs, since that clears it through the pointer.
  if (!loadedtrcfmt) loadedtrcfmt = std::make_unique<ttrcfmtsetting>();
  lastvalidresult = 0;
}

// errorslist, lastvalidresult and loadedtrcfmt keep their contents.
void tomafileobj::clear() {
  omalist.Clear();
  omastr.clear();
  omastrasansi.clear();
  omastrashex.clear();
  omastrasbase64.clear();
  omadatafilename.clear();
  omajpegfilename.clear();
}

bool tomafileobj::readomafile(const std::string& datafilename) {
  std::error_code ec;
  if (datafilename.empty() || !std::filesystem::exists(datafilename, ec)) return false;
  // Set before the open, so it names this file even when the open then fails. omalist keeps its
  // earlier records until one of the split methods is called.
  omadatafilename = datafilename;
  const int fd = ::open(datafilename.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  omastr.clear();
  omastrasansi.clear();
  // The whole file in one buffer of its size, read in as few calls as the system allows; a
  // file that grows while it is read is read to its end.
  struct stat st {};
  // Only a first guess: 0 when fstat fails or reports no size, and the loop below then grows the
  // buffer as needed.
  std::size_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  // One byte more than the size, so that the end shows without growing the buffer.
  std::string bytes(std::max<std::size_t>(size + 1, 4096), '\0');
  std::size_t done = 0;
  bool ok = true;
  for (;;) {
    // Must come before the read: with a full buffer the read would ask for 0 bytes, return 0 and
    // be taken for the end of the file.
    if (done == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The bytes read before the error still go into both text fields, although the result is
      // false.
      ok = false;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Cuts off the zero bytes the buffer was filled with beyond the data.
  bytes.resize(done);
  omastr = bytes;
  omastrasansi = std::move(bytes);
  // Drops the format decoded from the previous set, which does not describe the new bytes.
  loadedtrcfmt->clear();
  return ok;
}

bool tomafileobj::writeomafile(const std::string& datafilename) {
  omalastfileerror = 0;
  if (datafilename.empty()) return false;
  // Written to a temporary file beside the target and renamed over it, so that a failed
  // write leaves the old file as it was.
  const std::string tmp = datafilename + ".~" + std::to_string(::getpid()) + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    omalastfileerror = errno;
    return false;
  }
  struct stat st {};
  // The rename puts a new file in place of the old one, so the old permissions are copied first;
  // the mask removes the file-type bits from st_mode.
  if (::stat(datafilename.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  // The whole text in one call; the loop only continues a write the system cut short.
  std::size_t done = 0;
  while (done < omastr.size()) {
    const ssize_t w = ::write(fd, omastr.data() + done, omastr.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // Saved before close and unlink, which may change errno. EIO stands in when errno is 0, so
      // that a failed write leaves a nonzero number.
      omalastfileerror = errno ? errno : EIO;
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  // The close is checked because some file systems report a write error only there; the rename is
  // then skipped and the target stays untouched.
  if (::close(fd) != 0 || ::rename(tmp.c_str(), datafilename.c_str()) != 0) {
    omalastfileerror = errno ? errno : EIO;
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

std::string tomafileobj::omareadtoeol(std::string_view text, int& chptr) {
  std::string record;
  if (chptr < 1) chptr = 1;
  while (static_cast<std::size_t>(chptr) <= text.size()) {
    const char c = text[static_cast<std::size_t>(chptr - 1)];
    ++chptr;
    // chptr has already passed this byte. For "A=1", CR, LF, "B=2" the first call returns "A=1"
    // with chptr 5; the next skips the LF at 5 and returns "B=2" with chptr 9.
    if (isbreak(c)) {
      if (!record.empty()) break;
      continue;
    }
    record += c;
  }
  return record;
}

std::string tomafileobj::ansiomareadtoeol(std::string_view text, int& chptr) {
  return omareadtoeol(text, chptr);
}

bool tomafileobj::omastrtolist() {
  splitrecords(omastr, omalist);
  // "A=1|B=2" has no break byte, so it arrives as one record and becomes two. With two or more
  // records a "|" is ordinary data and stays.
  if (omalist.Count() == 1 && omastr.find('|') != std::string::npos) {
    omastr = barstocrlf(omastr);
    splitrecords(omastr, omalist);
  }
  return true;
}

bool tomafileobj::ansiomastrtolist() {
  splitrecords(omastrasansi, omalist);
  if (omalist.Count() == 1 && omastrasansi.find('|') != std::string::npos) {
    omastrasansi = barstocrlf(omastrasansi);
    splitrecords(omastrasansi, omalist);
  }
  return true;
}

bool tomafileobj::listtoomastr() {
  std::size_t n = 0;
  for (const auto& line : omalist) n += line.size() + 2;
  std::string s;
  s.reserve(n);
  for (const auto& line : omalist) {
    s += line;
    s += "\r\n";
  }
  // Breaks are normalised: whichever break byte ended a record when it was read, CR LF ends it
  // now, and empty records are gone.
  omastr = std::move(s);
  return true;
}

int tomafileobj::findtagindex(std::string_view tag) const {
  const auto& lines = omalist.Lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const auto p = line.find('=');
    // A line without "=" is compared whole, so it can match too, and findvalue then returns an
    // empty value.
    const std::string_view label = p == std::string_view::npos ? line : line.substr(0, p);
    if (samelabel(label, tag)) return static_cast<int>(i);
  }
  return -1;
}

std::string tomafileobj::findvalue(std::string_view tag) const {
  const int i = findtagindex(tag);
  return i < 0 ? std::string() : omavalue(omalist[i]);
}

void tomafileobj::setomatag(std::string_view tagstr, std::string_view valstr) {
  const int i = findtagindex(tagstr);
  if (valstr.empty()) {
    if (i >= 0) omalist.Delete(i);
    return;
  }
  // The label is written as the caller spells it, replacing the spelling in the record found.
  // Later records with the same label are not touched.
  const std::string line = std::string(tagstr) + "=" + std::string(valstr);
  if (i >= 0)
    omalist.Put(i, line);
  else
    omalist.Add(line);
}

void tomafileobj::removealltags(std::string_view tag, bool exact) {
  std::vector<std::string> kept;
  kept.reserve(static_cast<std::size_t>(omalist.Count()));
  for (const auto& line : omalist) {
    const auto eq = line.find('=');
    const std::string_view label =
        eq == std::string::npos ? std::string_view(line) : std::string_view(line).substr(0, eq);
    if (!(exact ? label == tag : samelabel(label, tag))) kept.push_back(line);
  }
  // Nothing matched, so the list is left alone rather than rebuilt.
  if (static_cast<int>(kept.size()) == omalist.Count()) return;
  omalist.Clear();
  for (const auto& line : kept) omalist.Add(line);
}

void tomafileobj::ValidateSeparators() {
  for (const std::string_view label : separatorlabels) {
    const int i = findtagindex(label);
    if (i < 0) continue;
    std::string line = omalist[i];
    const auto p = line.find('=');
    // Only commas after the "=" count: "DBL=18,5" becomes "DBL=18.5".
    if (p == std::string::npos || line.find(',', p) == std::string::npos) continue;
    for (std::size_t k = p + 1; k < line.size(); ++k)
      if (line[k] == ',') line[k] = '.';
    omalist.Put(i, line);
  }
}

bool tomafileobj::readxmlfile(const std::string& xmlname, std::string& omafilename) {
  clear();
  if (readomafile(xmlname))
    ansiomastrtolist();
  else
    omastrtolist();
  StringList taken;
  bool copying = false;
  for (const auto& record : omalist) {
    if (startsnocase(record, "REQ=") || startsnocase(record, "ANS=") ||
        record.find("REQ=FIL") != std::string::npos || record.find("ANS=") != std::string::npos)
      copying = true;
    if (!copying) continue;
    const auto p = record.find('=');
    // A record without "=" or with an angle bracket in its label, such as a closing XML tag, ends
    // the block and is not copied. A later REQ= or ANS= record starts copying again.
    if (p == std::string::npos || record.substr(0, p).find_first_of("<>") != std::string::npos) {
      copying = false;
      continue;
    }
    taken.Add(record);
  }
  const std::filesystem::path xp(xmlname);
  // "job.xml" gives "job.oma" in the same directory; an existing file of that name is replaced.
  omafilename = std::filesystem::path(xp).replace_extension(".oma").string();
  bool hasreq = false;
  for (const auto& record : taken)
    if (record.find("REQ=") != std::string::npos) hasreq = true;
  if (!hasreq) taken.Insert(0, "REQ=FIL");
  omalist.Assign(taken);
  // Has to follow the Assign and precede the write, because writeomafile takes its bytes from
  // omastr. omastrasansi still holds the XML text.
  listtoomastr();
  return writeomafile(omafilename);
}

bool tomafileobj::tracetag(std::string_view atag, bool keepjob) {
  if (keepjob && (samelabel(atag, "REQ") || samelabel(atag, "JOB"))) return true;
  for (const std::string_view t : tracetags)
    if (samelabel(atag, t)) return true;
  return false;
}

// Changes omalist only; the caller runs listtoomastr to bring omastr into line.
void tomafileobj::CheckOMAfileformatcorrect(StringList& changeslist) {
  // Drill records, decoded and encoded again.
  StringList drills;
  bool changed = false;
  for (const auto& record : omalist) {
    const std::string label = omalabel(record);
    if (label != "DRILL" && label != "DRILLE") continue;
    drilllinedefn d;
    d.decodedrill(record);
    const std::string encoded = d.encodedrill();
    // Whole records are compared ignoring case, so a difference in letter case alone is not
    // reported as a change.
    if (!samelabel(encoded, record)) {
      changeslist.Add(record + " > " + encoded);
      drills.Add(encoded);
      changed = true;
    } else {
      // Unchanged records are collected too, because one change removes all the drill records and
      // this list is what puts them back, in their old order but at the end of omalist.
      drills.Add(record);
    }
  }
  if (changed) {
    // _DRILLREF and _DRILLLNK records go as well and are not added again.
    for (const char* tag : {"DRILL", "DRILLE", "_DRILLREF", "_DRILLLNK"}) removealltags(tag);
    omalist.AddStrings(drills);
  }
  // POLISH holds one value for the job, not one per eye.
  const std::string polish = findvalue("POLISH");
  if (polish.find(';') != std::string::npos) {
    std::string right, left;
    omasplitpair(polish, right, left);
    // The right eye wins: "1;2" gives "1", and ";2" falls back to "2".
    const std::string value = right.empty() ? left : right;
    // A value of just ";" leaves both halves empty; setomatag would delete the record for an empty
    // value, so it is kept as it is.
    if (!value.empty()) {
      setomatag("POLISH", value);
      changeslist.Add("POLISH Value " + polish + " > " + value);
    }
  }
}
