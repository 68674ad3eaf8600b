/*
 * Provides file, process, dialog, network and mail services on top of POSIX calls and the platform
 * layer. Searches go through folderreader, which reads, matches and sorts a folder's names for the
 * list, age and deletion functions. Programs start through startfile or directly through spawn;
 * the caller then waits while events are still handled, hands the child over, or keeps its handle.
 * Hooks supplied from outside carry events, cursor changes, address lookup and mail transport.
 * Results are return values, while lasterrortext, lastioerror and lastexitcode keep extra detail
 * that later calls overwrite.
 */
#include "base/qzrsystem.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "platform/userprompt.h"
#include "platform/wildcard.h"
#include "base/caughtexception.h"

// Exit code of the last program runandwaitfor saw finish, or the IO result code when shellexecute
// could not start something. startprocess and processrunning leave it alone.
int lastexitcode = 0;
// Result of the last lookup by localipaddress, reused unless it is empty or equals kNoAddress.
std::string ipaddresscache;
// Upper limit on the files one call of deleteoldfileslimited picks; zero or less picks none. With
// 120 old files, the value 50 and no time limit, successive calls take 50, 50 and 20.
int maxdeletefiles = 50;

namespace {

constexpr std::size_t kCopyBlock = 4096;
// Length of one wait in runandwaitfor before events and the quit flag are looked at again; a
// larger step makes the interface respond more slowly.
constexpr int kWaitStepMs = 50;
// Returned when no address was found, and also the mark in the cache that makes localipaddress
// look again.
const char* const kNoAddress = "1.0.0.7";

// ---- Folder reading ------------------------------------------------------------------------

enum class EntryKind { File, Folder, Other };

// One name as readdir gave it. The type is only a hint: for DT_UNKNOWN and DT_LNK resolveentry has
// to ask stat.
struct direntry {
  std::string name;
  unsigned char type;  // d_type
};

// A matched entry. The size and time keep their zeros when resolveentry could answer from the type
// alone, so they count only after a search with details set.
struct foundentry {
  std::string name;
  EntryKind kind = EntryKind::File;
  std::int64_t size = 0;
  TDateTime time = 0;
};

// Appends to names and returns false when the folder cannot be opened. An empty folder means the
// current one, which is how splitpath delivers it. As dot names are dropped here, no mask given to
// folderreader can find them.
bool readfoldernames(const std::string& folder, std::vector<direntry>& names) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;  // hidden, and the folder's own entries
    names.push_back({e->d_name, e->d_type});
  }
  ::closedir(dir);
  return true;
}

// Joins the whole seconds and the nanosecond rest before converting to local time, so that
// fractions of a second are not lost at this step.
TDateTime modificationtime(const struct stat& st) {
  using namespace std::chrono;
  const auto since = seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec);
  return platform::timepointtolocal(system_clock::time_point(duration_cast<system_clock::duration>(since)));
}

// With attributes 0 only regular files pass. Links have been followed by now, so a link to a
// folder needs faDirectory just as the folder does.
bool allowed(EntryKind kind, int attributes) {
  switch (kind) {
    case EntryKind::File:
      return true;
    case EntryKind::Folder:
      return (attributes & faDirectory) != 0;
    case EntryKind::Other:
      return (attributes & faSysFile) != 0;
  }
  return false;
}

// Works out what an entry is; stat only when its details are needed or its type is unknown
// (links are followed). False when it vanished.
bool resolveentry(const std::string& prefix, const direntry& e, bool details, foundentry& out) {
  out.name = e.name;
  if (!details && e.type != DT_UNKNOWN && e.type != DT_LNK) {
    out.kind = e.type == DT_REG ? EntryKind::File : e.type == DT_DIR ? EntryKind::Folder : EntryKind::Other;
    return true;
  }
  struct stat st {};
  // stat follows links, so a link whose target is gone fails here and drops out of the results.
  if (::stat((prefix + e.name).c_str(), &st) != 0) return false;
  out.kind = S_ISREG(st.st_mode) ? EntryKind::File : S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::Other;
  out.size = static_cast<std::int64_t>(st.st_size);
  out.time = modificationtime(st);
  return true;
}

// Names without regard to case, as the monitor's check pass lists them.
bool nameorder(const std::string& a, const std::string& b) {
  const int c = platform::comparetext(a, b);
  // Names that differ only in case are ordered by their bytes, "A.txt" before "a.txt", so the
  // result does not depend on the order readdir delivered.
  return c != 0 ? c < 0 : a < b;
}

// A path of folder and mask split into the folder part (ending with "/", or empty for the
// current folder) and the mask of names.
void splitpath(const std::string& path, std::string& prefix, std::string& mask) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    prefix.clear();
    mask = path;
  } else {
    prefix = path.substr(0, slash + 1);
    mask = path.substr(slash + 1);
  }
}

// The entries of the folder matching the masks in name order. The folder's names are read
// once per call and kept in the cache for the next mask of the same folder.
class folderreader {
 public:
  // 0 found, 2 no match, 3 folder missing.
  int find(const std::string& prefix, const std::string& masks, bool anymask, int attributes,
           bool details, std::vector<foundentry>& found) {
    // Cleared before anything can fail, so callers that ignore the result code never see entries
    // of the previous mask.
    found.clear();
    // The cached names are a snapshot for the reader's lifetime: a file created after the first
    // read is not seen by later masks. The key is the prefix as written, so "" and "./" are read
    // separately.
    auto it = cache_.find(prefix);
    if (it == cache_.end()) {
      std::vector<direntry> names;
      // A failed read is not cached; the next mask for the same folder tries again.
      if (!readfoldernames(prefix, names)) return 3;
      it = cache_.emplace(prefix, std::move(names)).first;
    }
    // Tested after the folder was read, so an empty mask still tells a missing folder (3) from an
    // existing one (2).
    if (masks.empty()) return 2;
    for (const direntry& e : it->second) {
      const bool match = anymask ? platform::matchesanymask(e.name, masks) : platform::matchesmask(e.name, masks);
      if (!match) continue;
      foundentry entry;
      // Resolving comes after the mask test, so that stat is spent on matching names only.
      if (!resolveentry(prefix, e, details, entry) || !allowed(entry.kind, attributes)) continue;
      found.push_back(std::move(entry));
    }
    std::sort(found.begin(), found.end(),
              [](const foundentry& a, const foundentry& b) { return nameorder(a.name, b.name); });
    return found.empty() ? 2 : 0;
  }

 private:
  std::map<std::string, std::vector<direntry>> cache_;
};

// Gives empty text when formatting throws, so that one odd time neither ends a listing nor shifts
// the date list against the names.
std::string datetext(TDateTime time) {
  try {
    return platform::datetimetostr(time, platform::appformatsettings());
  } catch (...) {
    logcaughtexception("Date text");
    return {};
  }
}

// TDateTime counts days in floating point. Rounding to whole milliseconds keeps tiny
// representation differences from deciding a comparison; half a day becomes 43,200,000.
std::int64_t milliseconds(TDateTime time) { return std::llround(time * platform::MSecsPerDay); }

bool hasmask(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// ---- Processes -----------------------------------------------------------------------------

std::function<void()>& eventshook() {
  // A static inside the function is built on first use, so a hook can be set even while other
  // globals are still being initialised. The other hooks here work the same way.
  static std::function<void()> hook;
  return hook;
}

std::function<void(bool)>& cursorhook() {
  static std::function<void(bool)> hook;
  return hook;
}

// Atomic, so that requestquit may come from another thread than the one waiting in runandwaitfor.
std::atomic<bool>& quitflag() {
  static std::atomic<bool> flag{false};
  return flag;
}

// The system error behind a message of platform::startprocess, which ends with the system's
// text for it.
int errorofmessage(const std::string& message) {
  // Recovers the number by comparing the end of the message with the system's text for each error
  // from 1 to 133; a message ending in "Permission denied" gives EACCES. This depends on both
  // texts having the same wording, and EIO stands in when none fits.
  for (int e = 1; e < 134; ++e) {
    const std::string text = std::strerror(e);
    if (message.size() >= text.size() && message.compare(message.size() - text.size(), text.size(), text) == 0)
      return e;
  }
  return EIO;
}

// Starts a program with an argument vector. False with the system error and its message.
bool spawn(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
           platform::ProcessHandle& handle, int& error, std::string& message) {
  // Drops whatever handle the caller passed in, so that a failed lookup does not leave one from an
  // earlier run. The args must already begin with the program's name, as both callers arrange.
  handle = {};
  const std::string path = platform::findonpath(program);
  if (path.empty()) {
    // A path to a file that may not be run is refused; any other name is not there.
    const bool exists = program.find('/') != std::string::npos && platform::fileexists(program);
    error = exists ? EACCES : ENOENT;
    message = std::strerror(error);
    return false;
  }
  std::string text;
  if (!platform::startprocess(path, args, folder, handle, text)) {
    error = errorofmessage(text);
    message = std::strerror(error);
    return false;
  }
  error = 0;
  message.clear();
  return true;
}

// Starts a file as the shell would: a program with its parameters, or a document or folder
// with xdg-open. The IO result code of the system error on failure.
bool startfile(const std::string& file, const std::string& parameters, const std::string& folder,
               platform::ProcessHandle& handle, int& error) {
  const std::string program = platform::findonpath(file);
  std::string runner;
  std::vector<std::string> args;
  // The folder test sends a path that names a folder on to the xdg-open branch, even if the search
  // accepted it as a program.
  if (!program.empty() && !platform::folderexists(program)) {
    runner = file;
    args.push_back(file);
    for (std::string& a : splitparameters(parameters)) args.push_back(std::move(a));
  } else if (platform::fileexists(file) || platform::folderexists(file)) {
    runner = "xdg-open";
    // Only the file name is handed on here; the parameters apply to programs.
    args = {runner, file};
  } else {
    error = ioFileNotFound;
    return false;
  }
  int code = 0;
  std::string message;
  if (!spawn(runner, args, folder, handle, code, message)) {
    // spawn reports system error numbers while callers of startfile expect IO result codes, hence
    // the conversion.
    error = ioresultfromerrno(code);
    return false;
  }
  return true;
}

// ---- System queries ------------------------------------------------------------------------

hostaddresslookup& addresslookup() {
  static hostaddresslookup fn;
  return fn;
}

bool systemhostaddress(std::array<unsigned char, 4>& address) {
  // Resolves the machine's own name and takes the first IPv4 entry, so the answer depends on how
  // the system resolves that name. The address stays untouched when false is returned.
  const std::string host = platform::hostname();
  if (host.empty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* result = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return false;
  bool found = false;
  for (const addrinfo* a = result; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || !a->ai_addr) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    // s_addr is in network byte order, so a plain byte copy puts the leading number of the dotted
    // form in address[0] on either kind of machine.
    std::memcpy(address.data(), &in->sin_addr.s_addr, 4);
    found = true;
    break;
  }
  ::freeaddrinfo(result);
  return found;
}

// ---- Mail ----------------------------------------------------------------------------------

plainmailsender& mailsender() {
  static plainmailsender fn;
  return fn;
}

// Common last step of both mail functions. Each false return has put a reason into lasterrortext;
// exceptions not derived from std::exception pass through to the caller.
bool sendplain(const plainmailmessage& message) {
  const plainmailsender& sender = mailsender();
  if (!sender) {
    lasterrortext = "Mail is not available: no SMTP transport is installed";
    std::cerr << lasterrortext << " (" << message.subject << ")\n";
    return false;
  }
  try {
    StringList log;  // the transport's step lines are not kept, but for the reason of a failure
    if (sender(message, log)) return true;
    std::string reason;
    for (const std::string& line : log) {
      const std::string text = platform::trimmed(line);
      if (text.rfind("ERROR:", 0) != 0 && text.rfind("Error:", 0) != 0) continue;
      if (!reason.empty()) reason += " ";
      // Both markers are 6 characters long. The log lines "ERROR: timeout" and "Error: closed"
      // become the reason "timeout closed".
      reason += platform::trimmed(text.substr(6));
    }
    lasterrortext = reason.empty() ? "the mail was not sent" : reason;
    return false;
  } catch (const std::exception& e) {
    lasterrortext = e.what();
    return false;
  }
}

}  // namespace

// ---- Single files --------------------------------------------------------------------------

int copyfilebyblock(const std::string& source, const std::string& destination) {
  // Returns 0 on success, an error code on failure, and -1 when both names mean the same file. In
  // that last case nothing has been touched, lasterrortext included.
  if (platform::sametext(source, destination)) return -1;
  // Two names of one file (a link, "./a" and "a"): copying would empty it.
  struct stat a {}, b {};
  // Device and inode together identify a file. When the destination does not exist yet its stat
  // fails and the copy goes ahead.
  if (::stat(source.c_str(), &a) == 0 && ::stat(destination.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino)
    return -1;
  lasterrortext.clear();
  int code = 0;
  // Keeps the first failure, since later ones, such as a close after a failed write, are mostly
  // consequences. A zero error becomes EIO, so that a failure can never be returned as success.
  const auto fail = [&code](int error, const std::string& step) {
    if (code != 0) return;
    code = error != 0 ? error : EIO;
    lasterrortext = "Copy file " + step;
  };

  // A negative descriptor carries the negated system error, which is why -in is converted below.
  const int in = openfiledescriptor(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    fail(ioresultfromerrno(-in), source + " not reset");
    return code;
  }
  struct stat st {};
  // A folder can be opened for reading and would fail only at the first read. Catching it before
  // the destination is opened keeps O_TRUNC from emptying an existing file for nothing.
  if (::fstat(in, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(in);
    fail(ioAccessDenied, source + " not reset");
    return code;
  }
  const int out = openfiledescriptor(destination, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    fail(ioresultfromerrno(-out), destination + " not reset");
  } else {
    char block[kCopyBlock];
    // A file of 10,000 bytes is read as 4096, 4096 and 1808 bytes, and the next read returns 0 and
    // ends the loop. A read interrupted by a signal is repeated.
    for (;;) {
      const ssize_t n = ::read(in, block, sizeof block);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(ioresultfromerrno(errno), "read error");
        break;
      }
      if (n == 0) break;
      std::size_t done = 0;
      // write may take fewer bytes than offered, so the rest of the block is offered again from
      // where it stopped.
      while (done < static_cast<std::size_t>(n)) {
        const ssize_t w = ::write(out, block + done, static_cast<std::size_t>(n) - done);
        if (w < 0 && errno == EINTR) continue;
        // Zero bytes written counts as a failure; otherwise this loop could turn forever.
        if (w <= 0) {
          fail(w < 0 ? ioresultfromerrno(errno) : EIO, "write error");
          break;
        }
        done += static_cast<std::size_t>(w);
      }
      if (code != 0) break;
    }
  }
  if (::close(in) != 0) fail(ioresultfromerrno(errno), source + " closing error");
  // Some write errors show up only on closing, so the result counts towards the code. Without it
  // movefile could delete the source of an incomplete copy.
  if (out >= 0 && ::close(out) != 0) fail(ioresultfromerrno(errno), destination + " close error");
  return code;
}

// The source goes only after the copy returned 0, so a failed copy, or -1 for the same file, keeps
// it. If the deletion fails, both files exist and its code is returned. Since it copies, this also
// works between file systems.
int movefile(const std::string& source, const std::string& destination) {
  const int copied = copyfilebyblock(source, destination);
  if (copied != 0) return copied;
  return deletefile(source);
}

// The name is trimmed first, and a blank one counts as not found. unlink removes a link itself,
// not its target.
int deletefile(const std::string& name) {
  const std::string path = platform::trimmed(name);
  if (path.empty()) return ioFileNotFound;
  return ::unlink(path.c_str()) == 0 ? 0 : ioresultfromerrno(errno);
}

// On POSIX an existing file under the new name is replaced, and a rename between file systems
// fails; movefile covers that case.
int renamefile(const std::string& oldname, const std::string& newname) {
  const std::string from = platform::trimmed(oldname);
  const std::string to = platform::trimmed(newname);
  if (from.empty()) return ioFileNotFound;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : ioresultfromerrno(errno);
}

// Size and time are 0 whenever the result is not 0, including after an exception.
int fileinfo(const std::string& name, std::int64_t& size, TDateTime& time) {
  size = 0;
  time = 0;
  try {
    std::string prefix, mask;
    splitpath(name, prefix, mask);
    // An empty mask means the path is empty or ends in a slash. Dot names are refused to match
    // readfoldernames, which hides them from masks.
    if (mask.empty() || mask[0] == '.') return ioFileNotFound;
    // A plain name costs one stat instead of a folder read. With wildcards the first match in name
    // order counts: "log*.txt" over log2.txt and log1.txt reports log1.txt.
    if (!hasmask(mask)) {
      struct stat st {};
      if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ioFileNotFound;
      size = static_cast<std::int64_t>(st.st_size);
      time = modificationtime(st);
      return 0;
    }
    folderreader reader;
    std::vector<foundentry> found;
    if (reader.find(prefix, mask, false, 0, true, found) != 0) return ioFileNotFound;
    size = found.front().size;
    time = found.front().time;
    return 0;
  } catch (...) {
    size = 0;
    time = 0;
    logcaughtexception("File information of " + name);
    return ioFileNotFound;
  }
}

int filedatetext(const std::string& name, std::int64_t& size, std::string& text) {
  TDateTime time = 0;
  const int result = fileinfo(name, size, time);
  text = result == 0 ? datetext(time) : std::string();
  return result;
}

// Returns 0 for a name that is empty, missing or not a regular file; fileisrecent relies on that
// mark.
TDateTime filedatetime(const std::string& name) {
  struct stat st {};
  if (name.empty() || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return modificationtime(st);
}

bool fileisrecent(const std::string& name) {
  if (!platform::fileexists(name)) return false;
  const TDateTime time = filedatetime(name);
  // The unit is days, and the difference counts both ways: a file stamped 12 hours ahead is recent
  // too.
  return time != 0 && std::fabs(platform::now() - time) <= 1.0;
}

// ---- Lists of files ------------------------------------------------------------------------

int findfileswithattr(const std::string& folder, const std::string& masks, StringList* list,
                      bool fullpath, int attributes, StringList* datelist, StringList* sizelist) {
  // 0 means something was found, 1 that nothing matched. The -1 stays when there is no list or no
  // mask was processed, and is also returned after an exception.
  int result = -1;
  if (!list) return result;
  try {
    list->Clear();
    if (datelist) datelist->Clear();
    if (sizelist) sizelist->Clear();
    StringList parts;
    splitline(masks, parts, ';');
    const std::string base = addslash(folder);
    // Dates and sizes need a stat for each match, so it is asked for only when one of those lists
    // is wanted.
    const bool details = datelist || sizelist;
    folderreader reader;
    std::vector<foundentry> found;
    // Keyed by prefix and name: "a*.txt;*1.txt" lists a1.txt once, while equal names from two
    // subfolders named in the masks are both kept.
    std::set<std::string> taken;
    for (const std::string& part : parts) {
      std::string prefix, mask;
      splitpath(base + platform::trimmed(part), prefix, mask);
      const int findresult = reader.find(prefix, mask, false, attributes, details, found);
      for (const foundentry& f : found) {
        if (!taken.insert(prefix + f.name).second) continue;  // an earlier mask took it
        // The lists grow together in this loop, so one index refers to the same file in each of
        // them.
        list->Add(fullpath ? prefix + f.name : f.name);
        if (datelist) datelist->Add(datetext(f.time));
        if (sizelist) sizelist->Add(int64totext(f.size));
      }
      // Counted over the whole list, so a later mask without a match does not turn 0 into 1.
      // lastioerror, in contrast, keeps the result of the last mask alone.
      result = list->Count() > 0 ? 0 : 1;
      lastioerror = findresult;
    }
    return result;
  } catch (...) {
    logcaughtexception("File list of " + folder);
    return -1;
  }
}

int findfilesdetail(const std::string& folder, const std::string& masks, StringList& list,
                    StringList* datelist, StringList* sizelist) {
  return findfileswithattr(folder, masks, &list, false, 0, datelist, sizelist);
}

int findfiles(const std::string& folder, const std::string& masks, StringList& list) {
  return findfilesdetail(folder, masks, list, nullptr, nullptr);
}

int findfilesbefore(const std::string& folder, const std::string& mask, StringList* list,
                    TDateTime cutoff, StringList* datelist, StringList* sizelist) {
  if (!list) return 255;
  try {
    list->Clear();
    if (datelist) datelist->Clear();
    if (sizelist) sizelist->Clear();
    // The masks are read as findfileswithattr reads them, so that an age check finds what a
    // count over the same masks finds.
    StringList parts;
    splitline(mask, parts, ';');
    const std::string base = addslash(folder);
    // The cutoff is inclusive: a file whose time rounds to the same millisecond is still listed.
    const std::int64_t limit = milliseconds(cutoff);
    folderreader reader;
    std::vector<foundentry> found;
    std::set<std::string> taken;
    for (const std::string& part : parts) {
      std::string prefix, pattern;
      splitpath(base + platform::trimmed(part), prefix, pattern);
      // The code can be ignored because find empties found first; a missing folder simply adds
      // nothing.
      reader.find(prefix, pattern, false, 0, true, found);
      for (const foundentry& f : found) {
        if (milliseconds(f.time) > limit || !taken.insert(prefix + f.name).second) continue;
        list->Add(f.name);
        if (datelist) datelist->Add(datetext(f.time));
        if (sizelist) sizelist->Add(int64totext(f.size));
      }
    }
    return list->Count() > 0 ? 0 : 1;
  } catch (...) {
    logcaughtexception("File list of " + folder);
    return 255;
  }
}

int deleteoldfileslimited(const std::string& folder, const std::string& mask, double seconds,
                          double days) {
  try {
    // Works in two passes, picking and then deleting, each with its own time allowance; seconds of
    // 0 lifts the limit. Unlike in the list functions, the mask is taken as a single one and not
    // split at ';'. The result counts the deletions attempted, or is -1 after an exception.
    const double limit = seconds / platform::SecondsPerDay;
    TDateTime start = platform::now();
    const TDateTime before = start - days;
    const auto overtime = [&] { return seconds != 0 && platform::now() - start > limit; };

    std::string prefix, pattern;
    splitpath(addslash(folder) + mask, prefix, pattern);
    folderreader reader;
    std::vector<foundentry> found;
    reader.find(prefix, pattern, false, 0, true, found);

    std::vector<std::string> doomed;
    // Without the max, a negative maxdeletefiles would turn into a huge unsigned limit.
    const std::size_t most = static_cast<std::size_t>(std::max(0, maxdeletefiles));
    for (const foundentry& f : found) {
      if (doomed.size() >= most) break;
      // The clock is read while the number picked is a multiple of ten. Zero is one too, so a long
      // pass over files that are all too new can still be cut short.
      if (doomed.size() % 10 == 0 && overtime()) break;
      // Strictly older than the cutoff. As found is in name order, the limit favours early names,
      // not the oldest files.
      if (f.time < before) doomed.push_back(prefix + f.name);
    }

    // Restarts the clock, so time spent picking does not shorten the deletion pass.
    start = platform::now();
    int handled = 0;
    for (const std::string& path : doomed) {
      deletefile(path);
      ++handled;
      // Checked after the 1st, 11th, 21st file and so on, so at least one picked file is handled
      // however short the limit.
      if (handled % 10 == 1 && overtime()) break;
    }
    return handled;
  } catch (...) {
    logcaughtexception("Deleting old files in " + folder);
    return -1;
  }
}

int deleteoldfiles(const std::string& folder, const std::string& mask, double days) {
  return deleteoldfileslimited(folder, mask, 0, days);
}

// ---- Running programs ----------------------------------------------------------------------

std::vector<std::string> splitparameters(std::string_view parameters) {
  // Splits at blanks and tabs outside double quotes: a "b c" d gives three arguments, the second
  // being b c. The inargument flag, not the length of current, decides whether there is an
  // argument, so "" yields an empty one. Backslashes are ordinary characters.
  std::vector<std::string> args;
  std::string current;
  bool inargument = false;
  bool quoted = false;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const char c = parameters[i];
    if (c == '"') {
      // Inside quotes a doubled quote stands for one: "a""b" becomes a"b. The extra ++i skips the
      // second of the pair.
      if (quoted && i + 1 < parameters.size() && parameters[i + 1] == '"') {
        current += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      inargument = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inargument) args.push_back(std::move(current));
      // A moved-from string has no guaranteed content, so it is cleared before the next argument
      // is collected.
      current.clear();
      inargument = false;
    } else {
      current += c;
      inargument = true;
    }
  }
  // Adds the last argument, which no blank ended. After an unclosed quote it holds the rest of the
  // text, blanks included.
  if (inargument) args.push_back(std::move(current));
  return args;
}

bool shellexecute(const std::string& file, const std::string& parameters, const std::string& folder,
                  int& error, int showmode, const std::string& verb) {
  platform::ProcessHandle handle;
  if (!startfile(file, parameters, folder, handle, error)) {
    lastexitcode = error;
    return false;
  }
  // Nobody waits for this program, so its handle is given away here. True means only that it
  // started, not that it succeeded.
  platform::reapinbackground(handle);
  error = 0;
  return true;
}

bool runfile(const std::string& file, const std::string& parameters, const std::string& folder,
             int& error, int showmode) {
  return shellexecute(file, parameters, folder, error, showmode, "");
}

bool openfile(const std::string& file) {
  int error = 0;
  return runfile(file, "", "", error, -1);
}

bool runandwaitfor(const std::string& file, const std::string& parameters, const std::string& folder,
                   int& exitcode, int showmode) {
  platform::ProcessHandle handle;
  int error = 0;
  if (!startfile(file, parameters, folder, handle, error)) {
    // A failed start is reported as exit code 1; lastexitcode keeps its earlier value.
    exitcode = 1;
    return false;
  }
  // Events are handled before each short wait, so the interface stays alive and a handler can call
  // requestquit. If the flag is already set on entry, the program has been started but is not
  // waited for.
  for (;;) {
    processevents();
    if (quitrequested()) {
      // The program is closing: stop waiting and let it close the ordinary way.
      exitcode = STILL_ACTIVE;
      platform::reapinbackground(handle);
      return false;
    }
    int code = 0;
    if (platform::waitforprocess(handle, kWaitStepMs, code)) {
      exitcode = code;
      // True is returned whatever the exit code; callers judge success by the code itself.
      // runandwait drops it, so there lastexitcode is the place to look.
      lastexitcode = code;
      return true;
    }
  }
}

bool runandwait(const std::string& file, const std::string& parameters) {
  int exitcode = 0;
  return runandwaitfor(file, parameters, "", exitcode, -1);
}

bool startprocess(const std::string& program, const std::string& parameters, int showmode,
                  std::string& error, startuprecord& startup, processrecord& process) {
  // The caller keeps the handle in process and follows the program with processrunning or
  // stopprocess; nothing is waited for here. A handle already in the record is replaced, even when
  // the start fails.
  startup.showmode = showmode;
  const std::string commandline = program + " " + parameters;
  std::vector<std::string> args{program};
  for (std::string& a : splitparameters(parameters)) args.push_back(std::move(a));
  int code = 0;
  std::string message;
  if (!spawn(program, args, "", process.process, code, message)) {
    error = "Cannot start the application " + commandline + " " + message;
    return false;
  }
  error.clear();
  return true;
}

bool processrunning(processrecord& process, int& exitcode) {
  // With no running process in the record exitcode is left as it was, so the real code has to be
  // taken from the call that first sees the end.
  if (!process.process.running()) return false;
  int code = 0;
  if (platform::processrunning(process.process, code)) {
    exitcode = STILL_ACTIVE;
    return true;
  }
  exitcode = code;
  return false;
}

void stopprocess(processrecord& process) {
  platform::stopprocess(process.process);
  // Clearing the handle keeps later calls from acting on the stopped process.
  process.process = {};
}

// ---- The user interface's seams ------------------------------------------------------------

void setprocesseventshook(std::function<void()> hook) { eventshook() = std::move(hook); }

void processevents() {
  // Does nothing until a hook is set, so the waiting loop also works without a user interface.
  if (eventshook()) eventshook()();
}

// The request stays set until clearquitrequest, so until then each new runandwaitfor gives up at
// its first check.
void requestquit() { quitflag() = true; }

void clearquitrequest() { quitflag() = false; }

bool quitrequested() { return quitflag(); }

void setcursorhook(std::function<void(bool busy)> hook) { cursorhook() = std::move(hook); }

// ---- Dialogs -------------------------------------------------------------------------------

void showmessagedlg(const std::string& message, bool warning, const std::string& title) {
  platform::userprompt().showmessage(
      warning ? platform::MessageKind::Warning : platform::MessageKind::Information, title, message);
}

void showwarning(const std::string& message, const std::string& title) {
  showmessagedlg(message, true, title);
}

void showinfo(const std::string& message) { showmessagedlg(message, false, ""); }

bool inputquery(const std::string& title, const std::string& prompt, std::string& value) {
  // Works on a copy, so that value keeps its old text when the prompt is cancelled.
  std::string answer = value;
  if (!platform::userprompt().inputline(title, prompt, answer)) return false;
  value = std::move(answer);
  return true;
}

bool inputtextdialog(std::string& value, const std::string& title, const std::string& prompt,
                     const std::string& blankchars) {
  std::string answer = value;
  if (!inputquery(title, prompt, answer)) return false;
  // Compared as whole code points, so a character of several UTF-8 bytes is replaced by one space
  // and never cut apart. With blankchars ";" the answer "a;b" becomes "a b".
  const std::u32string blanks = platform::utf8to32(blankchars);
  std::u32string text = platform::utf8to32(answer);
  for (char32_t& c : text)
    if (blanks.find(c) != std::u32string::npos) c = U' ';
  value = platform::utf32to8(text);
  return true;
}

void busycursor() {
  if (cursorhook()) cursorhook()(true);
  // Handles events at once, so the change can take effect before the caller starts its long work.
  processevents();
}

void normalcursor() {
  if (cursorhook()) cursorhook()(false);
  processevents();
}

// ---- Folder picker -------------------------------------------------------------------------

bool selectfolder(const std::string& caption, const std::string& startfolder, int style,
                  std::string& folder) {
  // Style 0 is the modern picker here (style 2); only the classic browser (style 1) ends its
  // folder with a separator.
  if (style != 1) return browsefoldervista(caption, startfolder, folder);
  if (!browsefolderxp(caption, startfolder, folder)) return false;
  folder = addslash(platform::trimmed(folder), "/");
  return true;
}

bool browsefolderxp(const std::string& caption, const std::string& startfolder, std::string& folder) {
  return browsefoldervista(caption, startfolder, folder);
}

bool browsefoldervista(const std::string& title, const std::string& startfolder, std::string& folder) {
  // After a cancel the caller finds startfolder here, not its earlier value. An empty choice
  // counts as a cancel.
  folder = startfolder;
  std::string chosen = startfolder;
  if (!platform::userprompt().pickfolder(title, startfolder, chosen) || chosen.empty()) return false;
  folder = chosen;
  return true;
}

// ---- System queries ------------------------------------------------------------------------

void sethostaddresslookup(hostaddresslookup lookup) { addresslookup() = std::move(lookup); }

std::string localipaddress() {
  // A real address is kept for the life of the program, so a later network change goes unnoticed.
  // After a failed lookup each call tries again.
  if (!ipaddresscache.empty() && ipaddresscache != kNoAddress) return ipaddresscache;
  std::array<unsigned char, 4> address{};
  bool found = false;
  try {
    // A lookup that was set replaces the system query entirely; its failure does not fall back to
    // systemhostaddress.
    found = addresslookup() ? addresslookup()(address) : systemhostaddress(address);
  } catch (...) {
    found = false;
    logcaughtexception("Host address lookup");
  }
  char text[16];
  if (found)
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
  ipaddresscache = found ? text : kNoAddress;
  return ipaddresscache;
}

bool internetconnected() {
  // True when at least one interface with an IPv4 address is up and is not the loopback. No host
  // is contacted, so a purely local network also counts.
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool connected = false;
  for (const ifaddrs* a = list; a && !connected; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    if ((a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK)) connected = true;
  }
  ::freeifaddrs(list);
  return connected;
}

// ---- Order-file mail -----------------------------------------------------------------------

void setplainmailsender(plainmailsender sender) { mailsender() = std::move(sender); }

bool emailorderfile(const std::string& namesfile, const std::string& orderfile,
                    const std::string& hosttext, const std::string& sender,
                    const std::string& recipient, const std::string& copy, bool valuesonly) {
  try {
    StringList names;
    StringList order;
    loadlist(names, namesfile);
    loadlist(order, orderfile);

    plainmailmessage message;
    // Built before the names are removed below, since those may include the very fields used here.
    message.subject = order.Values("USER") + ": " + order.Values("refer");
    for (const std::string& name : names) {
      if (name.empty()) continue;
      // A name can occur more than once, and Delete shifts the entries behind it, so the search
      // starts again until none is left.
      for (int at = order.IndexOfName(name); at >= 0; at = order.IndexOfName(name)) order.Delete(at);
    }
    message.body.Add("Please find order attached.");
    message.body.Add("");
    // The removal shows only in this text; the attachment is the order file as it stands on disk.
    if (!valuesonly) message.body.AddStrings(order);
    message.hosttext = hosttext;
    message.sender = sender;
    message.recipient = recipient;
    message.copy = copy;
    message.attachment = orderfile;
    message.deleteattachments = false;
    return sendplain(message);
  } catch (const std::exception& e) {
    lasterrortext = e.what();
    return false;
  }
}

bool sendsmtpmessage(const std::string& subject, const std::string& line, const std::string& hosttext,
                     const std::string& sender, const std::string& recipient, const std::string& copy) {
  try {
    // Sends one line of text followed by an empty one. Fields not set here, such as the
    // attachment, keep the defaults of plainmailmessage.
    plainmailmessage message;
    message.subject = subject;
    message.body.Add(line);
    message.body.Add("");
    message.hosttext = hosttext;
    message.sender = sender;
    message.recipient = recipient;
    message.copy = copy;
    return sendplain(message);
  } catch (const std::exception& e) {
    lasterrortext = e.what();
    return false;
  }
}
