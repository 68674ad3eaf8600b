// Scratch folders and small files for the calculation tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "base/qzrtypes.h"
#include "calc/calcresults.h"

// A fresh folder for one test, removed when it goes out of scope.
struct scratchfolder {
  std::string path;
  explicit scratchfolder(const std::string& name) {
    path = (std::filesystem::temp_directory_path() /
            ("calctest-" + std::to_string(::getpid()) + "-" + name))
               .string();
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~scratchfolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

inline void writetext(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string readtext(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> readlines(const std::string& name) {
  std::vector<std::string> lines;
  std::ifstream in(name, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Calculation-service data for a 70 mm blank with a knife allowance of 0.50 mm.
inline void knifeservice(Vezquarocalcdefn& svc, bool oval) {
  svc.blankdia = 70;
  svc.KnifeAllowance = 50;
  svc.FrameEdge = 80;
  svc.actualcurve = 600;
  svc.AllowOval = oval;
  svc.ForcePrismthin = -1;
  svc.ForceHCLOC = -999;
}
