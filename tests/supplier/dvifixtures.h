// Temporary folders and files for the DVI exchange tests.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef DRENMOR_SOURCE_DIR
#error "DRENMOR_SOURCE_DIR must name the source tree"
#endif

// The folder of the hand-written DVI fixtures.
inline std::string dvifixture(const std::string& name) {
  return std::string(DRENMOR_SOURCE_DIR) + "/tests/supplier/dvi/" + name;
}

inline std::string readbytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writebytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The lines of a text (CR LF or LF) sorted, each followed by LF.
inline std::string sortedlines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// A code-table folder and an exchange folder under a fresh temporary folder.
class dvitestfolder {
 public:
  dvitestfolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dvitest.XXXXXX").string();
    root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    std::filesystem::create_directories(codes());
    std::filesystem::create_directories(exchange());
  }
  ~dvitestfolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  dvitestfolder(const dvitestfolder&) = delete;
  dvitestfolder& operator=(const dvitestfolder&) = delete;

  std::string root() const { return root_; }
  std::string codes() const { return root_ + "/codes"; }
  std::string exchange() const { return root_ + "/exchange"; }
  std::string table() const { return codes() + "/DVI.CSV"; }
  std::string index() const { return codes() + "/DVIhash.txt"; }
  // The hand-written code table into the code-table folder.
  void putcodes(const std::string& fixture = "codes.csv") const {
    std::filesystem::copy_file(dvifixture(fixture), table(),
                               std::filesystem::copy_options::overwrite_existing);
  }

 private:
  std::string root_;
};
