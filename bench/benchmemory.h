// Peak memory of the benchmark process, read from /proc.
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

// The process's peak resident size in kB (VmHWM), 0 when it cannot be read.
inline long peakkb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Starts a new peak: freed memory of earlier runs goes back first, so the peak is this run's.
inline void resetpeak() {
  ::malloc_trim(0);
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}
