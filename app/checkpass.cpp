#include "app/checkpass.h"

#include <algorithm>
#include <stdexcept>

#include "app/monitorhost.h"
#include "app/sizebatch.h"
#include "base/QZRLib.h"
#include "platform/formatsettings.h"
#include "platform/textcodec.h"
#include "platform/wildcard.h"

namespace {

using Clock = std::chrono::system_clock;

// Date and time as the user reads them: short date, a blank, long time.
std::string datetimetext(Clock::time_point tp) {
  const auto& fs = platform::appformatsettings();
  const platform::TDateTime t = platform::timepointtolocal(tp);
  return platform::formatdatetime(fs.shortdateformat, t, fs) + " " + platform::formatdatetime(fs.longtimeformat, t, fs);
}

Clock::time_point minutesbefore(Clock::time_point now, int minutes) {
  return now - std::chrono::minutes(minutes);
}

}  // namespace

// The files of one folder read once per pass: ordinary files whose names do not start with
// ".", sorted by name without regard to case, with their names prepared for mask matching.
struct tcheckpass::tfolderfiles {
  struct file {
    std::string name;
    std::u32string prepared;
    Clock::time_point modified;
  };
  std::vector<file> files;

  explicit tfolderfiles(const std::string& folder) {
    std::vector<platform::FolderEntry> entries;
    if (!platform::listfolder(folder, entries)) return;
    files.reserve(entries.size());
    for (auto& e : entries) {
      if (!e.regular || e.hidden) continue;
      files.push_back({std::move(e.name), {}, e.modified});
    }
    std::sort(files.begin(), files.end(), [](const file& a, const file& b) {
      const int c = platform::comparetext(a.name, b.name);
      return c != 0 ? c < 0 : a.name < b.name;
    });
    for (auto& f : files) f.prepared = platform::WildcardMask::prepare(f.name);
  }

  // Names matching one mask, last written at or before the cutoff.
  void before(const std::string& mask, Clock::time_point cutoff, platform::StringList& out) const {
    const platform::WildcardMask m(mask);
    out.Clear();
    for (const auto& f : files)
      if (f.modified <= cutoff && m.matches(f.prepared)) out.Add(f.name);
  }

  // Names matching any of the masks separated by ";", mask by mask.
  void matching(const std::string& masks, platform::StringList& out) const {
    out.Clear();
    StringList parts;
    splitline(masks, parts, ';');
    for (const auto& one : parts) {
      if (one.empty()) continue;
      const platform::WildcardMask m(one);
      for (const auto& f : files)
        if (m.matches(f.prepared)) out.Add(f.name);
    }
  }
};

std::string activetimetext(const std::string& masktext) {
  if (masktext.size() >= 3 && masktext[2] == ':') return masktext.substr(0, 2) + masktext.substr(3);
  return masktext;
}

tcheckpass::tcheckpass(tmonitorhost& host, const tsizebatch& batch) : host_(host), batch_(batch) {
  startbatch = [this] {
    std::string error;
    if (!batch_.start(error) && host_.debugging()) host_.logplain(error);
  };
}

void tcheckpass::run() {
  if (startbatch) startbatch();

  const std::string now = timehhnn();
  const std::string from = activetimetext(host_.activefromtext());
  const std::string to = activetimetext(host_.activetotext());
  if (now < from || now > to) {
    host_.logplain("Outside Active");
    return;
  }

  host_.logplain("Check");
  host_.setbusy();
  host_.enabletimer(false);
  host_.processmessages();

  std::string error;
  try {
    for (const auto& line : host_.folderlines()) checkfolder(line);
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }

  if (host_.runningonce())
    host_.closedeferred();
  else
    host_.enabletimer(true);
  host_.unsetbusy();
  if (!error.empty()) host_.log("Error: " + error);
}

void tcheckpass::checkfolder(const std::string& line) {
  const bool debug = host_.debugging();
  if (debug) host_.log("Processing folder: " + line);

  std::string folder;
  std::string section;
  const auto amp = line.find('&');
  if (amp != std::string::npos) {
    folder = line.substr(0, amp);
    section = cleanfilename(folder) + line.substr(amp);
    if (debug) host_.log("Variant detected: " + folder + " & " + line.substr(amp + 1));
  } else {
    folder = line;
    section = cleanfilename(line);
    if (debug) host_.log("No variant: " + folder);
  }

  platform::IniFile* ini = host_.configfile();
  if (!ini) throw std::runtime_error("the configuration file is not open");
  const std::string extension = ini->ReadString(section, "Extension", "");
  const int limit = texttoint(ini->ReadString(section, "Limit", "100"));
  const int minutes = texttoint(ini->ReadString(section, "Minutes", "-1"));
  const int last = texttoint(ini->ReadString(section, "Last", "-1"));
  folder = ini->ReadString(section, "Name", folder);
  const std::string email = ini->ReadString(section, "Email", "");
  const int size = texttoint(ini->ReadString(section, "Size", "-1"));

  batch_.readfreespace(host_, totalspace);
  batch_.ReadHostname(host_, Hostname);
  // Every folder is measured on its own disk: the batch output describes only the last one.
  std::int64_t own = 0;
  freespaceknown_ = measurefreespace && measurefreespace(folder, own);
  if (freespaceknown_) totalspace = own;

  if (debug)
    host_.log("Configurations: " + extension + ", " + inttotext(limit) + ", " + inttotext(minutes) + ", " +
              inttotext(last) + ", " + email);

  StringList patterns;
  splitline(extension, patterns, '|');
  host_.logplain("maxsize: " + inttotext(size) + ", totalspace: " + int64totext(totalspace));

  if (patterns.Count() > 0) {
    const Clock::time_point now = platform::clocknow();
    const tfolderfiles files(folder);
    Clock::time_point folderwritten;
    const bool folderfound = platform::modifiedtime(folder, folderwritten);
    StringList names;
    for (const auto& pattern : patterns) {
      const std::string mask = (!pattern.empty() && pattern[0] == '*') ? pattern : "*" + pattern;
      if (debug) host_.log("Checking extension: " + mask);

      if (minutes > 15) {
        const Clock::time_point cutoff = minutesbefore(now, minutes);
        files.before(mask, cutoff, names);
        if (debug) host_.log("Files found before cutoff: " + inttotext(names.Count()));
        if (names.Count() > 0) {
          if (debug) host_.log("Sending age alert for " + section);
          host_.sendalert("There are " + inttotext(names.Count()) + " files in folder before " +
                              datetimetext(cutoff) + " " + folder,
                          section + "_Age" + inttotext(names.Count()), names, email);
        }
      }

      if (last > 15) {
        const Clock::time_point cutoff = minutesbefore(now, last);
        if (debug)
          host_.log("Checking modification of " + folder + " for " + pattern + ", cutoff " + datetimetext(cutoff) +
                    (folderfound ? ", folder found" : ", folder not found"));
        if (folderfound) {
          const std::string written = datetimetext(folderwritten);
          if (debug) host_.log("Folder last modified: " + written);
          if (cutoff > folderwritten) {
            names.Clear();
            if (debug) host_.log("Sending last modification alert for " + section);
            host_.sendalert("Folder " + folder + " has not been modified since " + written, section + "_Time" + written,
                            names, email);
          }
        }
      }

      if (limit < 2) continue;
      files.matching(mask, names);
      host_.logplain("Total files found: " + inttotext(names.Count()));
      if (names.Count() > limit) {
        if (debug) host_.log("Sending file count alert for " + section);
        host_.sendalert("There are " + inttotext(names.Count()) + " files in folder " + folder,
                        section + "_Files" + inttotext(names.Count()), names, email);
      }
    }
  }

  if (size > 1) diskspacestep(folder, section, size, email);
}

void tcheckpass::diskspacestep(const std::string& folder, const std::string& section, int size,
                               const std::string& email) {
  // No alert while the free space of the folder's disk is unknown; the alert is raised when
  // the free bytes fall below the folder's size limit.
  if (!freespaceknown_ || totalspace >= size) return;
  turgentsettings urgent;
  if (const platform::IniFile* ini = host_.configfile()) urgent.read(*ini);
  const tdiskalert alert = makediskalert(Hostname, folder, size, totalspace, urgent, batch_.outputfolder());
  host_.sendalert(alert.subject, section, alert.body, email);
}
