// Enciphers a password for a lab configuration or a settings row: reads one line from
// standard input (so the password never shows in a process list) and writes the stored form.
//
//   echo 'secret' | scramblesetting
#include <iostream>
#include <string>

#include "base/QZRLib.h"
#include "base/qzrcipher.h"

int main() {
  unitstartup();
  std::string line;
  if (!std::getline(std::cin, line)) {
    std::cerr << "scramblesetting: give the password on standard input\n";
    return 2;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string stored = scramblesetting(line);
  if (stored == "@~@~@#") {
    std::cerr << "scramblesetting: the password cannot be enciphered with this key\n";
    return 1;
  }
  std::cout << stored << "\n";
  return 0;
}
