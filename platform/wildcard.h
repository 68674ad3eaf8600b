// File-name masks as lab devices and users write them: "*" for any run of characters, "?"
// for one character, compared without regard to case (devices write .OMA and .oma alike).
// Every other character, "[" included, stands for itself.
#pragma once

#include <string>
#include <string_view>

namespace platform {

bool matchesmask(std::string_view name, std::string_view mask);

// True when the name matches one of several masks separated by ";" (empty masks are skipped).
bool matchesanymask(std::string_view name, std::string_view masks);

// A mask prepared once for matching many names that were prepared with prepare().
class WildcardMask {
 public:
  explicit WildcardMask(std::string_view mask);
  static std::u32string prepare(std::string_view name);  // upper-cased characters
  bool matches(const std::u32string& preparedname) const;

 private:
  std::u32string mask_;
  bool all_ = false;
};

}  // namespace platform
