#include "app/checkpass.h"

#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "app/drenmorconfig.h"
#include "app/monitorhost.h"
#include "app/sizebatch.h"
#include "base/QZRLib.h"
#include "platform/formatsettings.h"
#include "platform/numparse.h"
#include "platform/system.h"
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

// The answers of one folder's file-system calls. The calls run on a thread of their own, which
// holds this record with the pass: a thread whose call never returns (a dead network mount)
// keeps only this record alive and is never waited for, neither by the pass nor at the end of
// the program (a thread stuck in the kernel cannot be joined; the process ends without it).
// The answers are written by that thread alone and read only once done is seen set under the
// lock.
struct tcheckpass::tfolderread {
  bool withlisting = false;
  // Answers.
  bool freeknown = false;
  std::int64_t freebytes = 0;
  bool listed = false;
  bool notfound = false;
  std::string error;
  std::vector<platform::FolderEntry> entries;
  bool timeknown = false;
  FileTime written;
  std::exception_ptr failure;  // what a call raised, raised again on the pass's thread
  // When the calls were started and when they had all answered.
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point finished;
  // The last moment a pass looked for the answers and they had not come (at first, the start of
  // the calls), on the steady clock and on the monitor's clock: the answers came in after it.
  // Only the pass's thread writes and reads these.
  std::chrono::steady_clock::time_point seen;
  std::chrono::system_clock::time_point seenclock;

  std::mutex lock;
  std::condition_variable answered;
  bool done = false;
};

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

  explicit tfolderfiles(tfolderread& read) {
    readable = read.listed;
    notfound = read.notfound;
    error = read.error;
    std::vector<platform::FolderEntry> entries = std::move(read.entries);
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

  // Names matching any of the masks separated by ";" (blanks around each are not part of it),
  // last written at or before the cutoff: the age check reads a pattern's masks as the count
  // check does.
  void before(const std::string& masks, FileTime cutoff, platform::StringList& out) const {
    collect(masks, out, [cutoff](const file& f) { return f.modified <= cutoff; });
  }

  // Names matching any of the masks separated by ";".
  void matching(const std::string& masks, platform::StringList& out) const {
    collect(masks, out, [](const file&) { return true; });
  }

 private:
  // The names of the files kept that a mask takes, mask by mask; a file that more than one
  // mask takes is named once, where the first of them took it.
  template <class Keep>
  void collect(const std::string& masks, platform::StringList& out, const Keep& keep) const {
    out.Clear();
    const std::vector<std::string> parts = maskparts(masks);
    std::vector<char> taken(parts.size() > 1 ? files.size() : 0);
    for (const auto& one : parts) {
      const tmask m(one);
      for (const file* f : order) {
        if (!keep(*f) || !m.matches(*f)) continue;
        if (!taken.empty()) {
          char& t = taken[static_cast<std::size_t>(f - files.data())];
          if (t) continue;
          t = 1;
        }
        out.Add(f->name);
      }
    }
  }

  [[nodiscard]] static std::vector<std::string> maskparts(const std::string& masks) {
    StringList parts;
    splitline(masks, parts, ';');
    std::vector<std::string> out;
    for (const auto& part : parts) {
      std::string one = platform::trimmed(part);
      if (!one.empty()) out.push_back(std::move(one));
    }
    return out;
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

namespace {

// A time limit as the log says it: "30 seconds", "1 second", or "300 ms" when it is no whole
// second.
std::string limittext(int ms) {
  if (ms % 1000 != 0) return inttotext(ms) + " ms";
  return inttotext(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

// How long a folder took to answer: "87 seconds", "1.5 seconds", or "300 ms" below a second.
std::string durationtext(std::chrono::steady_clock::duration took) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  if (ms < 1000) return int64totext(ms) + " ms";
  if (ms >= 10000) return int64totext(ms / 1000) + " seconds";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f seconds", static_cast<double>(ms) / 1000.0);
  return buf;
}

// A whole-number key of a folder as the check reads it: anything that is no whole number
// within 32 bits counts as 0. Such a text, unless blank, is named with the folder, the key and
// what the 0 does to the check.
int readnumberkey(tmonitorhost& host, const platform::IniFile& ini, const std::string& section,
                  const std::string& folder, const char* key, const char* def, const char* what,
                  const char* unchecked) {
  const std::string text = ini.ReadString(section, key, def);
  const std::string t = platform::trimmed(text);
  std::int32_t value = 0;
  if (t.empty() || platform::tryparseint32(t, value)) return texttoint(text);
  host.log(std::string(key) + " of " + folder + " cannot be read: \"" + text + "\" (" + what +
           " up to 2147483647); its " + unchecked + " is not checked");
  return texttoint(text);
}

}  // namespace

tcheckpass::tcheckpass(tmonitorhost& host, const tsizebatch& batch) : host_(host), batch_(batch) {
  startbatch = [this] { runbatch(); };
}

void tcheckpass::runbatch() {
  // The window's messages run while the batch does; a batch that cannot be started or does
  // not end is said so, and the pass reads what is there. A program that is closing stops the
  // batch at once. A folder whose earlier call, or the batch's own process of an earlier run,
  // still waits is left out: the batch would only wait on it too, and leave one more process
  // stuck there at each pass.
  std::string error;
  const auto waiting = [this] {
    host_.processmessages();
    return !host_.stopping();
  };
  for (auto it = batchwaiting_.begin(); it != batchwaiting_.end();)
    it = batchstillwaits && batchstillwaits(it->second) ? std::next(it) : batchwaiting_.erase(it);
  std::map<std::string, std::string> why;  // folder -> why it is left out
  for (const auto& [folder, group] : batchwaiting_) why[folder] = "its batch process from an earlier pass still waits";
  for (const auto& folder : stillwaiting()) why.emplace(folder, "its earlier call has not answered");
  // Only a folder the batch visits (one with a Size limit) is said to be left out of it.
  std::vector<std::string> leftout;
  if (const platform::IniFile* ini = host_.configfile()) {
    for (const auto& folder : tsizebatch::batchfolders(*ini)) {
      const auto reason = why.find(folder);
      if (reason == why.end() || std::find(leftout.begin(), leftout.end(), folder) != leftout.end()) continue;
      leftout.push_back(folder);
      host_.logplain("Folder " + folder + " is left out of the disk-space batch: " + reason->second);
    }
  }
  tsizebatch::tstopped stopped;
  if (!batch_.run(waiting, batchtimeoutms, error, leftout, &stopped)) {
    host_.logplain(error);
    if (!stopped.folder.empty() && stopped.group > 0) batchwaiting_[stopped.folder] = stopped.group;
  }
}

void tcheckpass::run() {
  if (running_) return;
  running_ = true;
  passclock_ = platform::clocknow();
  struct tended {
    tcheckpass& pass;
    std::chrono::steady_clock::time_point started;
    ~tended() {
      pass.running_ = false;
      pass.previouspass_ = std::chrono::steady_clock::now() - started;
    }
  } ended{*this, std::chrono::steady_clock::now()};

  const std::string now = timehhnn();
  const int nowminutes = texttoint(now.substr(0, 2)) * 60 + texttoint(now.substr(2, 2));
  const std::string fromtext = host_.activefromtext();
  const std::string totext = host_.activetotext();
  nameactivehours(fromtext, totext);
  if (!insideactivehours(nowminutes, fromtext, totext)) {
    host_.logplain("Outside Active");
    return;
  }
  // Only a pass that checks runs the batch: outside the active hours nothing reads its output,
  // and a batch left waiting on a dead folder at each tick would pile up processes there.
  if (startbatch) startbatch();

  host_.logplain("Check");
  host_.setbusy();
  host_.enabletimer(false);
  host_.processmessages();
  host_.checkdatabase();

  std::string error;
  unansweredthispass_.clear();
  latethispass_.clear();
  try {
    for (const auto& line : host_.folderlines()) {
      // A program that is closing checks no more folders.
      if (host_.stopping()) break;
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

bool tcheckpass::waitfor(tfolderread& read) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(foldertimeoutms);
  const auto notyet = [&] {
    read.seen = std::chrono::steady_clock::now();
    read.seenclock = platform::clocknow();
    return false;
  };
  std::unique_lock<std::mutex> lock(read.lock);
  for (;;) {
    if (read.answered.wait_for(lock, std::chrono::milliseconds(10), [&] { return read.done; })) return true;
    if (std::chrono::steady_clock::now() >= deadline) return notyet();
    // The window's messages run while the folder is waited for (a stop request among them).
    lock.unlock();
    host_.processmessages();
    const bool stopping = host_.stopping();
    lock.lock();
    if (stopping) return read.done || notyet();
  }
}

bool tcheckpass::fresh(const std::string& folder, const tfolderread& read) {
  // When the answers came in, on the monitor's clock: the moment they were last seen missing
  // and the steady time from there. Measured on the monitor's clock, a clock set forward over
  // a night counts as the night.
  const auto answered =
      read.seenclock + std::chrono::duration_cast<std::chrono::system_clock::duration>(read.finished - read.seen);
  // Between two passes the timer waits its interval, and an answer may have come in at any
  // time of the pass before.
  const auto age = passclock_ - answered;
  if (age <= std::chrono::milliseconds(host_.timerintervalms()) + previouspass_) return true;
  host_.logplain("Folder " + folder + " answered the call of an earlier pass at " +
                 datetimetext(std::chrono::duration_cast<std::chrono::seconds>(answered.time_since_epoch()).count()) +
                 ", too long before this pass to be counted; it is asked again");
  return false;
}

std::shared_ptr<tcheckpass::tfolderread> tcheckpass::copyofanswers(const tfolderread& read) {
  auto copy = std::make_shared<tfolderread>();
  copy->withlisting = read.withlisting;
  copy->freeknown = read.freeknown;
  copy->freebytes = read.freebytes;
  copy->listed = read.listed;
  copy->notfound = read.notfound;
  copy->error = read.error;
  copy->entries = read.entries;
  copy->timeknown = read.timeknown;
  copy->written = read.written;
  copy->started = read.started;
  copy->finished = read.finished;
  copy->done = true;
  return copy;
}

std::vector<std::string> tcheckpass::stillwaiting() const {
  std::vector<std::string> out;
  for (const auto& [folder, read] : waiting_) {
    std::lock_guard<std::mutex> guard(read->lock);
    if (!read->done) out.push_back(folder);
  }
  return out;
}

std::shared_ptr<tcheckpass::tfolderread> tcheckpass::startcalls(const std::string& folder, bool withlisting) {
  auto read = std::make_shared<tfolderread>();
  read->withlisting = withlisting;
  // Timed from here, before the pass starts waiting: a call the pass gave up on took at least
  // the limit.
  read->started = std::chrono::steady_clock::now();
  read->seen = read->started;
  read->seenclock = platform::clocknow();
  auto calls = [read, folder, free = measurefreespace, list = listfolder, time = modifiedtime] {
    try {
      if (free) read->freeknown = free(folder, read->freebytes);
      if (read->withlisting) {
        read->listed = list && list(folder, read->entries, &read->error, &read->notfound);
        if (!list) read->error = "no listing";
        read->timeknown = time && time(folder, read->written);
      }
    } catch (...) {
      read->failure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> guard(read->lock);
      read->finished = std::chrono::steady_clock::now();
      read->done = true;
    }
    read->answered.notify_all();
  };
  try {
    std::thread(calls).detach();
  } catch (const std::system_error& e) {
    // No thread to be had: the calls are made here, without a time limit.
    host_.log("Folder " + folder + " is read without a time limit: " + e.what());
    calls();
  }
  return read;
}

std::shared_ptr<tcheckpass::tfolderread> tcheckpass::readfolder(const std::string& folder, bool withlisting) {
  const auto unanswered = [&] {
    if (host_.stopping()) return std::shared_ptr<tfolderread>();
    if (unansweredthispass_.insert(folder).second)
      host_.logplain("Folder " + folder + " did not answer within " + limittext(foldertimeoutms) +
                     "; it is checked again at the next pass");
    return std::shared_ptr<tfolderread>();
  };
  // Named once a pass: a second line of the same folder (a variant) does not wait again.
  if (unansweredthispass_.count(folder) > 0) return unanswered();
  // A second line of a folder checked on a late answer this pass is checked on the same one.
  if (const auto used = latethispass_.find(folder);
      used != latethispass_.end() && (used->second->withlisting || !withlisting))
    return copyofanswers(*used->second);
  // A call of an earlier pass still waiting is waited for again instead of a second one being
  // made.
  if (const auto earlier = waiting_.find(folder); earlier != waiting_.end()) {
    const std::shared_ptr<tfolderread> old = earlier->second;
    if (!waitfor(*old)) return unanswered();
    waiting_.erase(earlier);
    // An answer that took longer than the limit is the folder's answer: a new call would miss
    // the limit again, and the folder would never be checked. It is checked on this one (with
    // the limits of this pass), and the next call starts now, so that the next pass finds it
    // answered. An answer within the limit (the folder is quick again) is old, and so is one
    // that came in long before this pass: the folder is asked afresh.
    const auto took = old->finished - old->started;
    if (took >= std::chrono::milliseconds(foldertimeoutms) && (old->withlisting || !withlisting) &&
        fresh(folder, *old)) {
      if (old->failure) std::rethrow_exception(old->failure);
      host_.logplain("Folder " + folder + " is checked on its answer from the earlier pass, which took " +
                     durationtext(took));
      waiting_[folder] = startcalls(folder, withlisting);
      latethispass_[folder] = copyofanswers(*old);
      return old;
    }
  }

  const std::shared_ptr<tfolderread> read = startcalls(folder, withlisting);
  if (!waitfor(*read)) {
    waiting_[folder] = read;
    return unanswered();
  }
  if (read->failure) std::rethrow_exception(read->failure);
  return read;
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
  // A listed folder without a section of the name the check reads (a section written by hand
  // under another name) is checked against the defaults: said so, with the name it must have.
  if (!ini->SectionExists(section))
    host_.log("No limits for " + folder + ": its section must be named [" + section + "]");
  const std::string extension = ini->ReadString(section, "Extension", "");
  folder = ini->ReadString(section, "Name", folder);
  const int limit = readnumberkey(host_, *ini, section, folder, "Limit", DefaultLimit, "a whole number", "file count");
  const int minutes =
      readnumberkey(host_, *ini, section, folder, "Minutes", DefaultMinutes, "a whole number of minutes", "file age");
  const int last =
      readnumberkey(host_, *ini, section, folder, "Last", DefaultLast, "a whole number of minutes", "last change");
  const std::string email = ini->ReadString(section, "Email", "");
  // A Size the check cannot read turns the disk-space check off: said so, never in silence.
  const std::string sizetext = ini->ReadString(section, "Size", "");
  int size = 0;
  if (!readsizebytes(sizetext, size))
    host_.log("Size of " + folder + " cannot be read: \"" + sizetext +
              "\" (-1, or a whole number of bytes up to 2147483647); its disk space is not checked");

  batch_.readfreespace(host_, totalspace);
  batch_.ReadHostname(host_, Hostname);

  StringList patterns;
  splitline(extension, patterns, '|');
  // Every folder is measured on its own disk: the batch output describes only the last one.
  const std::shared_ptr<tfolderread> read = readfolder(folder, patterns.Count() > 0);
  if (!read) return;
  freespaceknown_ = read->freeknown;
  if (freespaceknown_) totalspace = read->freebytes;

  if (debug)
    host_.log("Configurations: " + extension + ", " + inttotext(limit) + ", " + inttotext(minutes) + ", " +
              inttotext(last) + ", " + email);

  host_.logplain("maxsize: " + inttotext(size) + ", totalspace: " + int64totext(totalspace));

  if (patterns.Count() > 0) checkpatterns(folder, section, extension, limit, minutes, last, email, *read);

  if (size > 1) diskspacestep(folder, section, size, email);
}

void tcheckpass::checkpatterns(const std::string& folder, const std::string& section, const std::string& extension,
                               int limit, int minutes, int last, const std::string& email, tfolderread& read) {
  const bool debug = host_.debugging();
  StringList patterns;
  splitline(extension, patterns, '|');
  const std::int64_t now = nowseconds();
  const tfolderfiles files(read);
  // A folder that is missing or cannot be read is said so, never counted as empty.
  if (!files.readable) {
    if (files.notfound)
      host_.logplain("Folder not found: " + folder);
    else
      host_.logplain("Cannot read folder " + folder + ": " + files.error);
  }
  const FileTime folderwritten = read.written;
  const bool folderfound = read.timeknown;
  StringList names;
  for (const auto& field : patterns) {
    // Blanks around a pattern are not part of it ("*.txt |*.oma"), as file names do not end
    // in one where these settings come from; a pattern of blanks only is none.
    const std::string pattern = platform::trimmed(field);
    if (pattern.empty() && !field.empty()) continue;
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
                        section + "_Age" + inttotext(names.Count()), names, email, false, folder);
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
                          names, email, false, folder);
        }
      }
    }

    if (limit < 2 || !files.readable) continue;
    files.matching(mask, names);
    host_.logplain("Total files found: " + inttotext(names.Count()));
    if (names.Count() > limit) {
      if (debug) host_.log("Sending file count alert for " + section);
      host_.sendalert("There are " + inttotext(names.Count()) + " files in folder " + folder,
                      section + "_Files" + inttotext(names.Count()), names, email, false, folder);
    }
  }
}

void tcheckpass::diskspacestep(const std::string& folder, const std::string& section, int size,
                               const std::string& email) {
  // No alert while the free space of the folder's disk is unknown; the alert is raised when
  // the free bytes fall below the folder's size limit.
  if (!freespaceknown_ || totalspace >= size) return;
  // The alert names its host also when the batch wrote no host name (it did not run, or
  // could not write its output).
  if (Hostname.empty()) {
    Hostname = platform::tolowerutf8(platform::trimmed(platform::hostname()));
    host_.logplain("Hostname: " + Hostname + " (the batch wrote none)");
  }
  turgentsettings urgent;
  if (const platform::IniFile* ini = host_.configfile()) urgent.read(*ini);
  const tdiskalert alert = makediskalert(Hostname, folder, size, totalspace, urgent, batch_.freespacefile());
  host_.sendalert(alert.subject, section, alert.body, email, true, folder);
}
