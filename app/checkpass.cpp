#include "app/checkpass.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "app/drenmorconfig.h"
#include "app/monitorhost.h"
#include "app/sizebatch.h"
#include "base/QZRLib.h"
#include "platform/formatsettings.h"
#include "platform/textcodec.h"
#include "platform/wildcard.h"
#include "base/caughtexception.h"

namespace {

using platform::FileTime;

// Seconds since 1970 of the injected clock.
std::int64_t nowseconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(platform::clocknow().time_since_epoch()).count();
}

// Date and time as the user reads them: short date, a blank, long time. Times beyond the
// clock's range (about the years 1684 to 2255) show as its first or last second.
std::string datetimetext(std::int64_t sec) {
  constexpr std::int64_t Limit = 9'000'000'000;
  const auto& fs = platform::appformatsettings();
  const platform::TDateTime t = platform::unixtolocal(static_cast<std::time_t>(std::clamp(sec, -Limit, Limit)));
  return platform::formatdatetime(fs.shortdateformat, t, fs) + " " + platform::formatdatetime(fs.longtimeformat, t, fs);
}

// The cutoff a number of minutes before now, in whole seconds (no limit can overflow it).
FileTime minutesbefore(std::int64_t now, int minutes) { return FileTime{now - std::int64_t{minutes} * 60, 0}; }

bool isascii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

std::string asciiupper(const std::string& s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}

// "*" and "?" matching over upper-cased bytes (ASCII names and masks).
bool matchbytes(const std::string& name, const std::string& mask) {
  std::size_t n = 0, m = 0;
  std::size_t star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (star != std::string::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// One mask over prepared names: plain bytes when mask and name are ASCII, else the general
// matcher with full case folding.
class tmask {
 public:
  explicit tmask(const std::string& mask)
      : ascii_(isascii(mask)), upper_(asciiupper(mask)), general_(mask), all_(mask == "*" || mask == "*.*") {}
  template <class File>
  bool matches(const File& f) const {
    if (all_) return true;
    if (ascii_ && f.ascii) return matchbytes(f.upper, upper_);
    if (f.prepared.empty()) f.prepared = platform::WildcardMask::prepare(f.name);
    return general_.matches(f.prepared);
  }

 private:
  bool ascii_;
  std::string upper_;
  platform::WildcardMask general_;
  bool all_;
};

}  // namespace

// The files of one folder read once per pass: ordinary files whose names do not start with
// ".", sorted by name without regard to case, with their names prepared for mask matching.
struct tcheckpass::tfolderfiles {
  struct file {
    std::string name;
    FileTime modified;
    bool ascii = true;
    std::string upper;                  // the ASCII name upper-cased
    mutable std::u32string prepared;    // other names: upper-cased characters, made when needed
  };
  std::vector<file> files;         // in the order the folder gave them
  std::vector<const file*> order;  // sorted by name
  bool readable = false;
  bool notfound = false;
  std::string error;

  explicit tfolderfiles(const std::string& folder) {
    std::vector<platform::FolderEntry> entries;
    readable = platform::listfolder(folder, entries, &error, &notfound);
    if (!readable) return;
    files.reserve(entries.size());
    for (auto& e : entries) {
      if (!e.regular || e.hidden) continue;
      file f;
      f.ascii = isascii(e.name);
      if (f.ascii) f.upper = asciiupper(e.name);
      f.name = std::move(e.name);
      f.modified = e.modified;
      files.push_back(std::move(f));
    }
    // The order of comparetext: upper-cased ASCII compares as bytes, the rest by characters;
    // equal names in that sense keep the order of their bytes.
    const auto less = [](const file* a, const file* b) {
      int c;
      if (a->ascii && b->ascii)
        c = a->upper.compare(b->upper);
      else
        c = platform::comparetext(a->name, b->name);
      return c != 0 ? c < 0 : a->name < b->name;
    };
    order.reserve(files.size());
    const bool allascii = std::all_of(files.begin(), files.end(), [](const file& f) { return f.ascii; });
    if (!allascii) {
      for (const auto& f : files) order.push_back(&f);
      std::sort(order.begin(), order.end(), less);
      return;
    }
    // All names ASCII: sorted first by their first eight upper-cased bytes as one number, the
    // full comparison only deciding between equal beginnings. The order is the same.
    struct keyed {
      std::uint64_t key;
      const file* f;
    };
    std::vector<keyed> keys;
    keys.reserve(files.size());
    for (const auto& f : files) {
      std::uint64_t key = 0;
      for (std::size_t i = 0; i < 8; ++i)
        key = (key << 8) | (i < f.upper.size() ? static_cast<unsigned char>(f.upper[i]) : 0u);
      keys.push_back({key, &f});
    }
    std::sort(keys.begin(), keys.end(), [&](const keyed& a, const keyed& b) {
      return a.key != b.key ? a.key < b.key : less(a.f, b.f);
    });
    for (const auto& k : keys) order.push_back(k.f);
  }

  // Names matching one mask, last written at or before the cutoff.
  void before(const std::string& mask, FileTime cutoff, platform::StringList& out) const {
    const tmask m(mask);
    out.Clear();
    for (const file* f : order)
      if (f->modified <= cutoff && m.matches(*f)) out.Add(f->name);
  }

  // Names matching any of the masks separated by ";", mask by mask.
  void matching(const std::string& masks, platform::StringList& out) const {
    out.Clear();
    StringList parts;
    splitline(masks, parts, ';');
    for (const auto& one : parts) {
      if (one.empty()) continue;
      const tmask m(one);
      for (const file* f : order)
        if (m.matches(*f)) out.Add(f->name);
    }
  }
};

std::string activetimetext(const std::string& masktext) {
  if (masktext.size() >= 3 && masktext[2] == ':') return masktext.substr(0, 2) + masktext.substr(3);
  return masktext;
}

bool insideactivehours(int nowminutes, const std::string& fromtext, const std::string& totext) {
  const int from = activetimeminutes(fromtext);
  const int to = activetimeminutes(totext);
  return nowminutes >= from && nowminutes <= to;
}

tcheckpass::tcheckpass(tmonitorhost& host, const tsizebatch& batch) : host_(host), batch_(batch) {
  startbatch = [this] {
    // The window's messages run while the batch does; a batch that cannot be started or
    // does not end is said so, and the pass reads what is there.
    std::string error;
    if (!batch_.run([this] { host_.processmessages(); }, batchtimeoutms, error)) host_.logplain(error);
  };
}

void tcheckpass::run() {
  if (running_) return;
  running_ = true;
  struct tended {
    bool& flag;
    ~tended() { flag = false; }
  } ended{running_};

  if (startbatch) startbatch();

  const std::string now = timehhnn();
  const int nowminutes = texttoint(now.substr(0, 2)) * 60 + texttoint(now.substr(2, 2));
  const std::string fromtext = host_.activefromtext();
  const std::string totext = host_.activetotext();
  nameactivehours(fromtext, totext);
  if (!insideactivehours(nowminutes, fromtext, totext)) {
    host_.logplain("Outside Active");
    return;
  }

  host_.logplain("Check");
  host_.setbusy();
  host_.enabletimer(false);
  host_.processmessages();
  host_.checkdatabase();

  std::string error;
  try {
    for (const auto& line : host_.folderlines()) {
      // A folder whose checks raise ends only its own checks; the other folders are checked.
      try {
        checkfolder(line);
      } catch (...) {
        host_.log("Error: " + line + ": " + currentexceptiontext());
      }
    }
  } catch (...) {
    error = currentexceptiontext();
  }

  if (host_.runningonce())
    host_.closedeferred();
  else
    host_.enabletimer(true);
  host_.unsetbusy();
  if (!error.empty()) host_.log("Error: " + error);
}

void tcheckpass::nameactivehours(const std::string& fromtext, const std::string& totext) {
  const std::string hours = fromtext + "\n" + totext;
  if (hours == namedhours_) return;
  namedhours_ = hours;
  // An emptied start means from midnight, as the edit allows; any other text that is no time
  // of day is named with what it does to the checks.
  std::string named;
  if (activetimeminutes(fromtext) < 0 && !blankactivetime(fromtext))
    named = "Activefrom=\"" + fromtext + "\" (checks start at 00:00)";
  if (activetimeminutes(totext) < 0)
    named += (named.empty() ? "" : ", ") + std::string("Activeto=\"") + totext + "\" (no folder is checked)";
  if (!named.empty()) host_.log("Active hours cannot be read: " + named);
}

void tcheckpass::checkfolder(const std::string& line) {
  const bool debug = host_.debugging();
  if (debug) host_.log("Processing folder: " + line);

  platform::IniFile* ini = host_.configfile();
  if (!ini) throw std::runtime_error("the configuration file is not open");
  const tfolderline parts = parsefolderline(line, ini);
  std::string folder = parts.folder;
  const std::string& section = parts.section;
  if (debug) {
    if (!parts.variant.empty())
      host_.log("Variant detected: " + folder + " & " + parts.variant);
    else
      host_.log("No variant: " + folder);
  }
  const std::string extension = ini->ReadString(section, "Extension", "");
  const int limit = texttoint(ini->ReadString(section, "Limit", "100"));
  const int minutes = texttoint(ini->ReadString(section, "Minutes", "-1"));
  const int last = texttoint(ini->ReadString(section, "Last", "-1"));
  folder = ini->ReadString(section, "Name", folder);
  const std::string email = ini->ReadString(section, "Email", "");
  // A Size the check cannot read turns the disk-space check off: said so, never in silence.
  const std::string sizetext = ini->ReadString(section, "Size", "");
  int size = 0;
  if (!readsizebytes(sizetext, size))
    host_.log("Size of " + folder + " cannot be read: \"" + sizetext +
              "\" (a whole number of bytes up to 2147483647); its disk space is not checked");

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

  if (patterns.Count() > 0) checkpatterns(folder, section, extension, limit, minutes, last, email);

  if (size > 1) diskspacestep(folder, section, size, email);
}

void tcheckpass::checkpatterns(const std::string& folder, const std::string& section, const std::string& extension,
                               int limit, int minutes, int last, const std::string& email) {
  const bool debug = host_.debugging();
  StringList patterns;
  splitline(extension, patterns, '|');
  const std::int64_t now = nowseconds();
  const tfolderfiles files(folder);
  // A folder that is missing or cannot be read is said so, never counted as empty.
  if (!files.readable) {
    if (files.notfound)
      host_.logplain("Folder not found: " + folder);
    else
      host_.logplain("Cannot read folder " + folder + ": " + files.error);
  }
  FileTime folderwritten;
  const bool folderfound = platform::modifiedtime(folder, folderwritten);
  StringList names;
  for (const auto& pattern : patterns) {
    const std::string mask = (!pattern.empty() && pattern[0] == '*') ? pattern : "*" + pattern;
    if (debug) host_.log("Checking extension: " + mask);

    if (minutes > 15 && files.readable) {
      const FileTime cutoff = minutesbefore(now, minutes);
      files.before(mask, cutoff, names);
      if (debug) host_.log("Files found before cutoff: " + inttotext(names.Count()));
      if (names.Count() > 0) {
        if (debug) host_.log("Sending age alert for " + section);
        host_.sendalert("There are " + inttotext(names.Count()) + " files in folder before " +
                            datetimetext(cutoff.sec) + " " + folder,
                        section + "_Age" + inttotext(names.Count()), names, email);
      }
    }

    if (last > 15) {
      const FileTime cutoff = minutesbefore(now, last);
      if (debug)
        host_.log("Checking modification of " + folder + " for " + pattern + ", cutoff " + datetimetext(cutoff.sec) +
                  (folderfound ? ", folder found" : ", folder not found"));
      if (folderfound) {
        const std::string written = datetimetext(folderwritten.sec);
        if (debug) host_.log("Folder last modified: " + written);
        if (cutoff > folderwritten) {
          names.Clear();
          if (debug) host_.log("Sending last modification alert for " + section);
          host_.sendalert("Folder " + folder + " has not been modified since " + written, section + "_Time" + written,
                          names, email);
        }
      }
    }

    if (limit < 2 || !files.readable) continue;
    files.matching(mask, names);
    host_.logplain("Total files found: " + inttotext(names.Count()));
    if (names.Count() > limit) {
      if (debug) host_.log("Sending file count alert for " + section);
      host_.sendalert("There are " + inttotext(names.Count()) + " files in folder " + folder,
                      section + "_Files" + inttotext(names.Count()), names, email);
    }
  }
}

void tcheckpass::diskspacestep(const std::string& folder, const std::string& section, int size,
                               const std::string& email) {
  // No alert while the free space of the folder's disk is unknown; the alert is raised when
  // the free bytes fall below the folder's size limit.
  if (!freespaceknown_ || totalspace >= size) return;
  turgentsettings urgent;
  if (const platform::IniFile* ini = host_.configfile()) urgent.read(*ini);
  const tdiskalert alert = makediskalert(Hostname, folder, size, totalspace, urgent, batch_.outputfolder());
  host_.sendalert(alert.subject, section, alert.body, email, true);
}
