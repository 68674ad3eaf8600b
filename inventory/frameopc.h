// The frame OPC index and the list of actively stocked finished lenses, both owned by the
// stock engine.
//
// tframeopc finds a frame's catalogue line from the supplier's OPC code: the lines of the
// current frame catalogue file are indexed on their OPC column, and the index is kept beside
// the catalogue as "frameopc.<extension of the catalogue file>", rebuilt whenever the
// catalogue file is newer.
//
// tactivefinlens holds the codes of the finished lenses the lab stocks actively: the settings
// rows "ACTIVFIN" + code, or, when there are none, the lines of "ActiveFinlens.txt" in the
// catalogue's files folder.
#pragma once

#include <functional>
#include <string>

#include "base/qzrtypes.h"
#include "catalogue/hashedlist.h"

class tdataobj;

class tframeopc {
 public:
  static constexpr int opccolumn = 18;  // the OPC column of a frame line, counted from 0

  thashedlist opchashlist;
  bool opcloaded = false;
  StringList reslist;

  // Loads the index file when it is newer than the catalogue file, else builds and saves it
  // (older "frameopc.*" files removed). The result is always empty.
  std::string loadopchash(tdataobj& adataobj);
  // The first catalogue line of a frame with the OPC code; empty when none.
  std::string findframeforopc(tdataobj& adataobj, const std::string& aopc);
  // The index file of a catalogue file.
  static std::string indexfilename(const std::string& cataloguefile);
};

class tactivefinlens {
 public:
  static constexpr const char* settingsprefix = "ACTIVFIN";
  static constexpr const char* listfilename = "ActiveFinlens.txt";

  StringList activelist;
  bool activelistloaded = false;
  std::string activefilename;
  // Where the messages for the session log go; by default the current order-and-session
  // object's session log (nothing without one).
  std::function<void(const std::string&)> sessionlog;

  // From the settings when they hold any code, else from the file in afilesfolder.
  void loadlist(const std::string& afilesfolder);
  // Replaces the settings rows of the list (an empty list removes them all); false when the
  // settings could not be written.
  [[nodiscard]] bool savelist();
  bool isActive(const std::string& acode);
  void update(const std::string& acode, bool b);

 private:
  void log(const std::string& s);
  void ensureloaded();
};
