/*
 * Turns the configuration file's texts into values the monitor can use, and back: its path, the
 * section of a folder, folder-list lines, active hours and sizes. A section name is built by
 * foldersectionname and shown by folderlistline; parsefolderline finds the way back by asking the
 * loaded configuration, because "&" can belong to a path as well as start a variant. The functions
 * keep no state between calls.
 */
#include "app/drenmorconfig.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/QZRLib.h"
#include "platform/inifile.h"
#include "platform/numparse.h"
#include "platform/textcodec.h"

namespace {

// The first n characters (code points) of a UTF-8 text.
std::string firstchars(const std::string& s, std::size_t n) {
  const std::u32string u = platform::utf8to32(s);
  return platform::utf32to8(std::u32string_view(u).substr(0, n));
}

}  // namespace

std::string findconfigname() {
  std::string value;
  if (getswitch("INI", value) && !value.empty()) return value;
  return defaultconfigname();
}

std::string defaultconfigname() { return datafolder() + "config_files/Drenmor.ini"; }

std::string configreadproblem(const std::string& path) {
  if (path.empty()) return {};
  // Opened and read as the file is read at start; without blocking, so a pipe is no wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // A file that is not there is no read problem, so ENOENT and ENOTDIR give an empty text;
  // loadconfig logs that case on its own.
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? std::string() : std::string(std::strerror(errno));
  char byte = 0;
  ssize_t n;
  do {
    // Opening a directory for reading succeeds, and only the read fails, so one byte is read as
    // well.
    n = ::read(fd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  // Taken before close, which may change errno. EAGAIN means only that a pipe has no data yet.
  const int error = n < 0 && errno != EAGAIN ? errno : 0;
  ::close(fd);
  return error != 0 ? std::string(std::strerror(error)) : std::string();
}

std::string foldersectionname(const std::string& folder, const std::string& variant) {
  std::string section = cleanfilename(folder);
  if (!variant.empty()) section += "&" + variant;
  return section;
}

std::string folderlistline(const std::string& section, const std::string& name) {
  if (name.empty()) return {};
  const std::string cleaned = cleanfilename(name);
  std::size_t amp = std::string::npos;
  // The length test comes first so that section[cleaned.size()] exists. When the section is just
  // the cleaned name, neither branch sets amp, and a "&" inside it stays part of the path.
  if (section.size() > cleaned.size() && platform::sametext(section.substr(0, cleaned.size()), cleaned) &&
      section[cleaned.size()] == '&')
    amp = cleaned.size();
  else if (!platform::sametext(section, cleaned))
    amp = section.find('&');
  if (amp == std::string::npos) return name;
  return name + firstchars(section.substr(amp), 30);
}

tfolderline parsefolderline(const std::string& line, const platform::IniFile* ini) {
  if (ini) {
    const auto holds = [&](const std::string& folder, const std::string& section) {
      return ini->SectionExists(section) && ini->ReadString(section, "Name", "") == folder;
    };
    if (holds(line, cleanfilename(line))) return {line, {}, cleanfilename(line)};
    // With the line "/srv/R&D&logs" the folder "/srv/R" is tried with variant "D&logs", then
    // "/srv/R&D" with variant "logs". Name must equal the folder text, which decides between them.
    for (auto amp = line.find('&'); amp != std::string::npos; amp = line.find('&', amp + 1)) {
      const std::string folder = line.substr(0, amp);
      const std::string section = cleanfilename(folder) + line.substr(amp);
      if (holds(folder, section)) return {folder, line.substr(amp + 1), section};
    }
  }
  return {line, {}, cleanfilename(line)};
}

void splitfolderline(const std::string& line, std::string& folder, std::string& variant,
                     const platform::IniFile* ini) {
  const tfolderline parts = parsefolderline(line, ini);
  folder = parts.folder;
  variant = firstchars(parts.variant, 30);
}

int activetimeminutes(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return -1;
  const auto figures = [](const std::string& part, std::size_t most) {
    const std::string t = platform::trimmed(part);
    // The length limit also keeps n small: two digits give at most 99.
    if (t.empty() || t.size() > most) return -1;
    int n = 0;
    for (char c : t) {
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
    }
    return n;
  };
  const int h = figures(text.substr(0, colon), 2);
  const std::string rest = text.substr(colon + 1);
  // Minutes take both places, as the edit's mask asks.
  const int m = platform::trimmed(rest).size() == 2 ? figures(rest, 2) : -1;
  // The hour has no limit of its own; the sum sets it. "24:00" gives 1440 and passes, "24:01"
  // gives 1441 and is refused.
  if (h < 0 || m < 0 || m > 59 || h * 60 + m > 24 * 60) return -1;
  return h * 60 + m;
}

bool blankactivetime(const std::string& text) {
  for (char c : text)
    if (c != ' ' && c != '_' && c != ':') return false;
  return true;
}

bool readsizebytes(const std::string& text, int& bytes) {
  const std::string t = platform::trimmed(text);
  bytes = -1;
  if (t.empty()) return true;
  std::int32_t value = 0;
  // Only -1 is written for "no check"; another number below 0 is no size at all.
  if (platform::tryparseint32(t, value) && value >= -1) {
    bytes = value;
    return true;
  }
  bytes = 0;
  return false;
}

std::string normalactivetime(const std::string& text) {
  const int minutes = activetimeminutes(text);
  if (minutes < 0) return text;
  // Five characters and the closing zero fit, as activetimeminutes returns at most 1440, which is
  // "24:00".
  char out[8];
  std::snprintf(out, sizeof out, "%02d:%02d", minutes / 60 % 100, minutes % 60);
  return out;
}

bool convertsizetext(const std::string& typed, std::string& stored, std::string& error) {
  const std::string upper = platform::asciiupper(typed);
  std::int64_t factor = 0;
  char unit = 0;
  // "M" is looked for first, so in a text with both letters the "G" stays in the rest and the
  // number is refused.
  if (upper.find('M') != std::string::npos) {
    factor = 1048576;
    unit = 'M';
  } else if (upper.find('G') != std::string::npos) {
    factor = 1073741824;
    unit = 'G';
  }
  if (factor == 0) {
    stored = typed;
    return true;
  }
  std::string rest;
  for (char c : typed)
    if (c != unit && c != unit + ('a' - 'A')) rest += c;
  rest = platform::trimmed(rest);
  std::int64_t count = 0;
  // Holding count to 32 bits first keeps the product below within 64 bits, even with the factor
  // for "G".
  if (!platform::tryparseint64(rest, count) || count > std::numeric_limits<std::int32_t>::max() ||
      count < std::numeric_limits<std::int32_t>::min()) {
    error = "\"" + rest + "\" is not a whole number";
    return false;
  }
  const std::int64_t bytes = count * factor;
  // "100M" becomes 104857600. "2G" is 2147483648, one more than fits, and is refused.
  if (bytes > std::numeric_limits<std::int32_t>::max() || bytes < std::numeric_limits<std::int32_t>::min()) {
    error = "Maximum Size " + typed + " is " + std::to_string(bytes) +
            " bytes; the largest size that can be stored is 2147483647 bytes";
    return false;
  }
  stored = std::to_string(bytes);
  return true;
}
