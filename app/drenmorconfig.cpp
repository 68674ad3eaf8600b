#include "app/drenmorconfig.h"

#include <cstdint>
#include <limits>

#include "base/QZRLib.h"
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
  return datafolder() + "config_files/Drenmor.ini";
}

std::string foldersectionname(const std::string& folder, const std::string& variant) {
  std::string section = cleanfilename(folder);
  if (!variant.empty()) section += "&" + variant;
  return section;
}

std::string folderlistline(const std::string& section, const std::string& name) {
  if (name.empty()) return {};
  const auto amp = section.find('&');
  if (amp == std::string::npos) return name;
  return name + firstchars(section.substr(amp), 30);
}

void splitfolderline(const std::string& line, std::string& folder, std::string& variant) {
  const auto amp = line.find('&');
  if (amp == std::string::npos) {
    folder = line;
    variant.clear();
    return;
  }
  folder = line.substr(0, amp);
  variant = firstchars(line.substr(amp + 1), 30);
}

bool convertsizetext(const std::string& typed, std::string& stored, std::string& error) {
  const std::string upper = platform::asciiupper(typed);
  std::int64_t factor = 0;
  char unit = 0;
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
  if (!platform::tryparseint64(rest, count) || count > std::numeric_limits<std::int32_t>::max() ||
      count < std::numeric_limits<std::int32_t>::min()) {
    error = "\"" + rest + "\" is not a whole number";
    return false;
  }
  const std::int64_t bytes = count * factor;
  if (bytes > std::numeric_limits<std::int32_t>::max() || bytes < std::numeric_limits<std::int32_t>::min()) {
    error = "Maximum Size " + typed + " is " + std::to_string(bytes) +
            " bytes; the largest size that can be stored is 2147483647 bytes";
    return false;
  }
  stored = std::to_string(bytes);
  return true;
}
