// The lab's fixed vocabulary for returned and redone work: the texts of the reason codes and
// departments, each addressed by a number from 1 to 255, and which of them the lab permits,
// kept in "Permittedreasons.txt" in the data folder as two lines of "1" and "0" (character i
// of line 1 for reason i, of line 2 for department i).
#pragma once

#include <array>
#include <string>

// The fixed reason text of the number (through the display-text hook), or the number as
// decimal text when it has none.
void reasonname(int num, std::string& text);
// The fixed department text of the number, or the number as decimal text.
void departmentname(int num, std::string& text);

// The numbers that have a fixed text, in number order (167 reasons, 20 departments).
int reasoncount();
int departmentcount();

class treasonconfig {
 public:
  // Every reason and department permitted; nothing read yet.
  treasonconfig();

  std::array<bool, 256> permittedreasons{};      // index 1..255
  std::array<bool, 256> permitteddepartments{};  // index 1..255
  bool permittedloaded = false;

  // The flag of the reason; the file is read on the first question. False outside 1..255.
  bool isreasonpermitted(int num);
  bool isdepartmentpermitted(int num);
  // Writes both lines of 255 characters; false when the file could not be written.
  [[nodiscard]] bool savereasonspermitted();
  // The file: the data folder's "Permittedreasons.txt".
  static std::string permittedfilename();

 private:
  void loadpermitted();
};

// The program's configuration, made with everything permitted.
extern treasonconfig reasonconfig;
