/*
 * Matches names against masks with "*" and "?", ignoring case. Both sides are upper-cased and
 * turned into code points first, so "?" stands for one whole character however many bytes it
 * takes. To test many names against one mask, build a WildcardMask once and pass it prepared
 * names.
 */
#include "wildcard.h"

#include <string>

#include "textcodec.h"

namespace platform {

namespace {

bool matchunits(const std::u32string& name, const std::u32string& mask) {
  // Iterative matching with one back-track point for the last "*".
  std::size_t n = 0, m = 0;
  std::size_t star = std::u32string::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == U'*') {
      star = m++;
      resume = n;
    } else if (star != std::u32string::npos) {
      // Lets the last "*" take one more character and tries again behind it. With "ABCC" and
      // "A*C", the first C uses up the mask too early, so the "*" grows to "BC" and the second C
      // matches.
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == U'*') ++m;
  // The name is used up, so anything left in the mask other than "*" means no match.
  return m == mask.size();
}

std::u32string upper(std::string_view s) {
  std::u32string u = utf8to32(s);
  for (auto& c : u) c = toupperchar(c);
  return u;
}

}  // namespace

WildcardMask::WildcardMask(std::string_view mask) : mask_(upper(mask)) {
  // "*.*" matches every name, with or without a dot, as on the systems the masks come from.
  all_ = mask == "*.*" || mask == "*";
}

std::u32string WildcardMask::prepare(std::string_view name) { return upper(name); }

// The name must come from prepare(); the mask is stored in upper case, so lower-case letters would
// not match it.
bool WildcardMask::matches(const std::u32string& preparedname) const {
  return all_ || matchunits(preparedname, mask_);
}

bool matchesmask(std::string_view name, std::string_view mask) {
  return WildcardMask(mask).matches(WildcardMask::prepare(name));
}

bool matchesanymask(std::string_view name, std::string_view masks) {
  std::size_t start = 0;
  // A list ending in ";" brings start to the size of the list, where substr still gives an empty
  // part. Empty parts are skipped, so an empty list matches nothing.
  while (start <= masks.size()) {
    const std::size_t end = masks.find(';', start);
    const std::string_view one = masks.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!one.empty() && matchesmask(name, one)) return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace platform
