// Where the mail objects read the lab's settings: a store of named text values read with a
// default. The lab's settings table implements it once the database is open; until then the
// program uses an INI file or nothing, and tests fill an in-memory store.
//
// Identifiers name one setting whatever their letter case. Values come back as stored, not
// trimmed.
#pragma once

#include <map>
#include <string>

#include "platform/inifile.h"

class SettingsSource {
 public:
  virtual ~SettingsSource() = default;

  // The value of setting idstr; defaultval when it is not stored. idexists tells which.
  virtual std::string findid2(const std::string& idstr, const std::string& defaultval,
                              bool& idexists) = 0;

  std::string findid(const std::string& idstr, const std::string& defaultval);
  // A stored value counts as yes only when it is exactly "1" after trimming blanks; the
  // default is used only when the setting is not stored.
  bool findbool(const std::string& idstr, bool defaultval);
};

// No settings at all: every read gives its default.
class EmptySettings : public SettingsSource {
 public:
  std::string findid2(const std::string& idstr, const std::string& defaultval,
                      bool& idexists) override;
};

// Settings held in memory.
class MemorySettings : public SettingsSource {
 public:
  std::string findid2(const std::string& idstr, const std::string& defaultval,
                      bool& idexists) override;
  void setid(const std::string& idstr, const std::string& value);
  void deleteid(const std::string& idstr);
  void clear() { values_.clear(); }

 private:
  std::map<std::string, std::string> values_;  // keyed by the upper-cased identifier
};

// Settings read from one section of an INI file (keys compared without case).
class IniSettings : public SettingsSource {
 public:
  explicit IniSettings(const std::string& filename, std::string section = "Settings");
  std::string findid2(const std::string& idstr, const std::string& defaultval,
                      bool& idexists) override;

 private:
  platform::IniFile ini_;
  std::string section_;
};

// The source the mail objects read from. Never null: without one installed every read gives
// its default. The installer keeps ownership; installing nullptr removes it.
SettingsSource& settingssource();
void setsettingssource(SettingsSource* source);
