/*
 * Plain and yes/no reads both go through the virtual findid2, so a store supplies just that lookup
 * and its found flag. The in-memory store upper-cases identifiers on write, read and delete alike,
 * so the three always meet on one key. A process-wide pointer selects the store that
 * settingssource hands out.
 */
#include "base/mail/settingssource.h"

#include "platform/textcodec.h"

std::string SettingsSource::findid(const std::string& idstr, const std::string& defaultval) {
  bool idexists = false;
  return findid2(idstr, defaultval, idexists);
}

// The found flag picks the default, not the text: a stored "" or "true" gives false even when
// defaultval is true, while " 1 " gives true.
bool SettingsSource::findbool(const std::string& idstr, bool defaultval) {
  bool idexists = false;
  const std::string value = findid2(idstr, std::string(), idexists);
  if (!idexists) return defaultval;
  return platform::trimmed(value) == "1";
}

std::string EmptySettings::findid2(const std::string&, const std::string& defaultval,
                                   bool& idexists) {
  idexists = false;
  return defaultval;
}

std::string MemorySettings::findid2(const std::string& idstr, const std::string& defaultval,
                                    bool& idexists) {
  const auto it = values_.find(platform::toupperutf8(idstr));
  idexists = it != values_.end();
  return idexists ? it->second : defaultval;
}

void MemorySettings::setid(const std::string& idstr, const std::string& value) {
  values_[platform::toupperutf8(idstr)] = value;
}

void MemorySettings::deleteid(const std::string& idstr) {
  values_.erase(platform::toupperutf8(idstr));
}

IniSettings::IniSettings(const std::string& filename, std::string section)
    : ini_(filename, false), section_(std::move(section)) {}

std::string IniSettings::findid2(const std::string& idstr, const std::string& defaultval,
                                 bool& idexists) {
  // Asked separately because a stored value may equal defaultval, which the text alone could not
  // tell from a missing key.
  idexists = ini_.ValueExists(section_, idstr);
  return idexists ? ini_.ReadString(section_, idstr, defaultval) : defaultval;
}

namespace {
EmptySettings emptysettings;
// Not owned: the source must outlive its installation, so remove it with nullptr before destroying
// it.
SettingsSource* installedsource = nullptr;
}  // namespace

SettingsSource& settingssource() {
  // Chosen anew on each call; a reference kept from earlier does not follow a later install.
  return installedsource ? *installedsource : emptysettings;
}

void setsettingssource(SettingsSource* source) { installedsource = source; }
