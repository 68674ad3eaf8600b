// Small helpers that several test files of one program share.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/stringlist.h"

namespace testsupport {

// Restores a unit variable when the test ends.
template <typename T>
class Restore {
 public:
  explicit Restore(T& ref) : ref_(ref), saved_(ref) {}
  ~Restore() { ref_ = saved_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& ref_;
  T saved_;
};

// Restores environment variables as the test found them (unset when they were) when it ends.
class RestoreVariables {
 public:
  explicit RestoreVariables(std::vector<std::string> names) {
    for (std::string& name : names) {
      const char* value = std::getenv(name.c_str());
      saved_.push_back({std::move(name), value != nullptr, value ? value : ""});
    }
  }
  ~RestoreVariables() {
    for (const Saved& s : saved_) {
      if (s.set)
        ::setenv(s.name.c_str(), s.value.c_str(), 1);
      else
        ::unsetenv(s.name.c_str());
    }
  }
  RestoreVariables(const RestoreVariables&) = delete;
  RestoreVariables& operator=(const RestoreVariables&) = delete;

 private:
  struct Saved {
    std::string name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// Whether a line of the list holds the text.
inline bool mentions(const platform::StringList& list, const std::string& text) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// How many lines of the list hold the text.
inline int countlines(const platform::StringList& list, const std::string& part) {
  int n = 0;
  for (const std::string& l : list)
    if (l.find(part) != std::string::npos) ++n;
  return n;
}

// The lines of a list, and a list made of lines.
inline std::vector<std::string> linesof(const platform::StringList& list) { return list.Lines(); }
inline platform::StringList makelist(const std::vector<std::string>& lines) {
  platform::StringList list;
  for (const auto& line : lines) list.Add(line);
  return list;
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Writes the lines to a file, each ended by CR LF.
inline void writelines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& l : lines) out << l << "\r\n";
}

// The first line of a list that sets the key ("key=..."), or "<none>".
inline std::string line(const platform::StringList& list, const std::string& key) {
  for (const std::string& l : list)
    if (l.compare(0, key.size() + 1, key + "=") == 0) return l;
  return "<none>";
}

}  // namespace testsupport
