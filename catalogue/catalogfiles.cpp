/*
 * Picks the current file of a catalogue kind in a folder and reads catalogue files into lines.
 * findcurrentinfolder lists the folder once, sorts the names into numbered versions, other form
 * and base file, and chooses in that order. The search also changes the folder: it deletes surplus
 * versions and outdated hash side files, and may create a base file. readcataloglines then
 * supplies the lines whose first one indexdelimiter examines.
 */
#include "catalogue/catalogfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "platform/datetime.h"
#include "platform/folderlisting.h"
#include "platform/stringlist.h"
#include "platform/textcodec.h"
#include "platform/wildcard.h"
#include "base/sessionhook.h"

namespace {


// The extension of a name without its dot: the text after the last "."; empty without one.
std::string extensionof(const std::string& name) {
  const auto p = name.rfind('.');
  return p == std::string::npos ? std::string() : name.substr(p + 1);
}

// The name is kept as it stands on disk, because the number alone cannot rebuild it: "Lenses.7"
// and "Lenses.007" are both version 7.
struct Version {
  std::int64_t number;
  std::string name;
};

}  // namespace

bool sameascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    // Subtracting 32 turns 'a' (97) into 'A' (65). Bytes outside a to z must match exactly, so
    // accented letters in UTF-8 keep their case.
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string FindHashFilename(const std::string& aDataFilename) {
  const auto dot = aDataFilename.rfind('.');
  const auto slash = aDataFilename.find_last_of("/\\");
  // A dot before the last slash belongs to a folder name, so "/data.v2/Lenses" comes back
  // unchanged, while "/data.v2/Lenses.12" becomes "/data.v2/Lenseshash.12".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return aDataFilename;
  return aDataFilename.substr(0, dot) + "hash" + aDataFilename.substr(dot);
}

bool catalogfileexists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

double catalogfiledate(const std::string& path) {
  platform::FileTime when;
  if (path.empty() || !platform::modifiedtime(path, when)) return 0;
  const auto tp = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(when.sec) + std::chrono::nanoseconds(when.nsec)));
  return platform::timepointtolocal(tp);
}

bool fileolderthan(const std::string& path, const std::string& other) {
  struct stat a {};
  struct stat b {};
  // False also when either file is missing, so a false result does not prove that the first file
  // is up to date.
  if (::stat(path.c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0) return false;
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

std::string findcurrentinfolder(const std::string& folder, const tcatalogkind& kind,
                                bool allowcreate, std::string* hashname) {
  // Cleared before any return, so a caller that searches several folders never keeps the side file
  // name of an earlier one.
  if (hashname) hashname->clear();
  if (folder.empty()) return {};
  const std::string f = addslash(folder);
  std::vector<platform::FolderEntry> entries;
  // A folder that cannot be listed holds nothing; a base file may still be created in it.
  (void)platform::listfolder(f, entries);

  const std::string prefix = kind.base + ".";
  std::vector<Version> versions;
  std::string otherform;
  std::string basefileondisk;
  for (const auto& e : entries) {
    if (!e.regular) continue;
    // Tested before the name filter below, since a base file need not start with the kind's base.
    // The spelling on disk is kept for file systems that distinguish case.
    if (!kind.basefile.empty() && sameascii(e.name, kind.basefile)) basefileondisk = e.name;
    const bool bare = sameascii(e.name, kind.base);
    // The dot in the prefix keeps "Lenseshash.12" and other longer names out of the kind "Lenses".
    if (!bare && !(e.name.size() > prefix.size() && sameascii(e.name.substr(0, prefix.size()), prefix)) &&
        !(e.name.size() == prefix.size() && sameascii(e.name, prefix)))
      continue;
    const std::string x = bare ? std::string() : extensionof(e.name).substr(0, 30);
    if (isnumeric(x)) {
      versions.push_back({texttoint64(x), e.name});
    } else if (!kind.otherext.empty() && sameascii(x, kind.otherext)) {
      otherform = e.name;
    }
  }

  std::string result;
  if (!versions.empty()) {
    // Versions compare by number (the file name decides between equal numbers).
    std::sort(versions.begin(), versions.end(), [](const Version& a, const Version& b) {
      // Comparing as numbers puts version 10 above version 9, which a text comparison would
      // reverse.
      if (a.number != b.number) return a.number < b.number;
      return platform::comparetext(a.name, b.name) < 0;
    });
    // The highest version is last after the sort. With 12 versions the loop below deletes indexes
    // 0 and 1; adding 10 to i, instead of subtracting it from the unsigned size, avoids a wrap
    // when there are fewer than ten.
    result = f + versions.back().name;
    // Keep the ten highest; a failed delete is ignored.
    for (std::size_t i = 0; i + 10 < versions.size(); ++i)
      (void)::unlink((f + versions[i].name).c_str());
  } else if (!otherform.empty()) {
    result = f + otherform;
  } else if (!kind.basefile.empty()) {
    if (!basefileondisk.empty()) {
      result = f + basefileondisk;
    } else if (allowcreate) {
      result = f + kind.basefile;
      const std::string header = kind.header ? kind.header() : std::string();
      // A base file that cannot be written still becomes the current name; the loader then
      // finds no file.
      std::string error;
      if (!platform::writefileatomic(result, header + "\r\n", &error))
        zysessionlog("Catalogue base file not written " + result + ": " + error);
    }
  }

  if (!result.empty() && !kind.hashmask.empty()) {
    const std::string hash = FindHashFilename(result);
    if (hashname) *hashname = hash;
    const std::string ext = "." + extensionof(result);
    for (const auto& e : entries) {
      if (!platform::matchesmask(e.name, kind.hashmask)) continue;
      const auto p = e.name.rfind('.');
      const std::string hext = p == std::string::npos ? std::string() : e.name.substr(p);
      // With "Lenses.12" current, "Lenseshash.12" stays and "Lenseshash.11" goes. The extensions
      // are compared with case.
      if (hext != ext) (void)::unlink((f + e.name).c_str());
    }
  }
  return result;
}

bool readcataloglines(const std::string& path, StringList& list, bool dropempty) {
  list.Clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::string bytes;
  // The size merely reserves memory. Reading runs until end of file, so a file that changes length
  // meanwhile is still read to its end.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the read before any data arrived; trying again loses nothing.
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::string_view text = bytes;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Decided once for the whole file: a single invalid sequence makes every line go through the
  // Windows-1252 conversion.
  const bool utf8 = platform::isvalidutf8(text);
  std::size_t pos = 0;
  const std::size_t n = text.size();
  while (pos < n) {
    std::size_t end = pos;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    if (end > pos || !dropempty) {
      const std::string_view line = text.substr(pos, end - pos);
      list.Add(utf8 ? std::string(line) : platform::cp1252to8(line));
    }
    pos = end;
    if (pos < n) {
      // CR LF is stepped over as one break; otherwise it would yield an extra empty line. A break
      // at the end of the file adds no line after it.
      if (text[pos] == '\r' && pos + 1 < n && text[pos + 1] == '\n') ++pos;
      ++pos;
    }
  }
  return true;
}

char indexdelimiter(const StringList& lines) {
  char delimiter = localelistsep;
  if (lines.Empty()) return delimiter;
  const auto usual = [](char c) { return c == '\t' || c == ',' || c == ';'; };
  if (!usual(delimiter)) delimiter = ',';
  const std::string& first = lines.Strings(0);
  // The preferred delimiter wins even when another comes first: with ';' preferred, "A,B;C" gives
  // ';'.
  if (first.find(delimiter) != std::string::npos) return delimiter;
  for (std::size_t i = 0; i + 1 < first.size(); ++i)
    if (usual(first[i])) return first[i];
  return delimiter;
}
