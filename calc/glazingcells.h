// The lab's glazing cells: up to 13 work stations or teams that edge and fit lenses, each with
// the powers, cylinder and prism it takes, the lens materials and forms it handles, whether it
// glazes by hand, and product codes it must or must not take. The table is kept in
// "Glazingcells.ini" in the lab's data-files folder (zyfilesfolder):
//
//   [Cell3]            Code, Description, Priority, Maxpower, Minpower, Maxcyl, Maxprism,
//                      Glass, Polycarb, Trivex, Exec, Manual ("1" or "0")
//   [Cell3Include]     one "code=" line per product code the cell must take
//   [Cell3Exclude]     one "code=" line per product code the cell must not take
//
// The table loads the file when it is made. When it is destroyed it writes the cells back,
// but only when they were changed in memory (setchanged, or an explicit savecelldata), or when
// the file was read and nobody changed it on disk since: a missing or unreadable file is never
// replaced by defaults, and another program's edits are never overwritten.
//
// The common lab settings record holds one table (its GlazingCells field) through a pointer
// and frees it with freeglazingcells.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "catalogue/lensdetail.h"

class glazingcelldefn {
 public:
  glazingcelldefn();  // create: the two lists, then clear

  std::string code;     // empty: the cell is not in use
  std::string descrip;  // the cell's name
  int priority = 0;
  int minpower = -3000;  // 1/100 D
  int maxpower = 3000;   // 1/100 D
  int maxcyl = 2000;     // 1/100 D
  int maxprism = 2000;   // 1/100 prism dioptre
  bool glass = true;
  bool polycarb = true;
  bool trivex = true;
  bool exec = true;
  bool manualglaze = true;
  std::unique_ptr<StringList> includecodes;  // codes the cell must take
  std::unique_ptr<StringList> excludecodes;  // codes the cell must not take

  // Empties code, name, priority and the two lists; sets the flags; keeps the limits.
  void clear();
};

class glazingcellarray {
 public:
  static constexpr int cellcount = 13;
  static constexpr const char* filename = "Glazingcells.ini";

  // create: the lists, the cells (loaded from the file), the two lens records.
  glazingcellarray();
  // free: saves the cells under the rule at the head of this file, then frees everything.
  ~glazingcellarray();
  glazingcellarray(const glazingcellarray&) = delete;
  glazingcellarray& operator=(const glazingcellarray&) = delete;

  std::array<std::unique_ptr<glazingcelldefn>, cellcount> celldata;
  std::unique_ptr<lens_detaildefn> rlensdetail, llensdetail;  // left to callers
  // The cells in use (a code that is not empty), in cell order: code, name, priority as two
  // digits. The three lists stay parallel and show the cells as loaded.
  std::unique_ptr<StringList> cellcodeslist, cellnameslist, cellprioritylist;

  // Makes a cell in every empty slot, then loads the file.
  void createcelldata();
  // zyfilesfolder + "Glazingcells.ini".
  [[nodiscard]] std::string findcellname() const;
  // Clears the cells and the lists and reads all 13 cells; a missing file leaves 13 empty
  // cells with the default limits. True when the file was read.
  bool loadcelldata();
  // clear on every cell; empties the three lists.
  void clearcelldata();
  // Writes all 13 cells (empty ones too), their include and exclude sections replaced; creates
  // the file when missing. False when a write was refused or the file could not be written
  // (lasterror tells why); the destruction's save writes that reason to the session log.
  [[nodiscard]] bool savecelldata();
  [[nodiscard]] const std::string& lasterror() const { return lasterror_; }
  // The name of the cell whose code is the first word of acode (without case); empty when the
  // first word is empty or no cell in use has that code.
  [[nodiscard]] std::string findnameofcell(const std::string& acode) const;
  // Frees every cell and empties its slot.
  void freecelldata();

  // Marks the cells as edited in memory, so the destruction writes them.
  void setchanged() { changed_ = true; }
  [[nodiscard]] bool loaded() const { return loaded_; }

 private:
  struct filestamp {
    bool exists = false;
    std::int64_t size = -1;
    std::int64_t mtime = 0;
    bool operator==(const filestamp&) const = default;
  };
  static filestamp stampof(const std::string& name);

  bool loaded_ = false;
  bool changed_ = false;
  filestamp loadedstamp_;
  std::string lasterror_;
};

// How the common lab settings record frees the table it holds.
void freeglazingcells(glazingcellarray* cells);
