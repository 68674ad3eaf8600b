/*
 * Reads and writes text files line by line, and builds on that to load, save, download and index
 * lists of lines. A TextFile buffers one open file; the open helpers retry a busy one, and the
 * list functions loop over readln or writeln and then close it, which writes out what is still
 * buffered. Descriptors opened here come from openfiledescriptor, so one installed hook can stand
 * in for the system's open. Most failures are left in lastioresult, lastioerror and lasterrortext,
 * shared by the whole program, while the whole-file readers throw FileOpenError.
 */
#include "base/qzrfiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "base/caughtexception.h"

// The open and close helpers overwrite this with the result of their latest step, 0 included, so
// read it straight after a call.
int lastioresult = 0;
// Keeps the last recorded failure: a later success does not clear it, so it tells about one
// operation only when that operation sets it to 0 first, as loadlist and savelist do. The value -4
// marks a caught exception whose text is in lasterrortext.
int lastioerror = 0;
std::string lasterrortext;
// Stands between the row numbers that buildcolumnindex joins, as in "Ab=1:3"; rowsforkey needs the
// same character as its delimiter to split such a line again.
char rowjoiner = ':';

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteBuffer = 64 * 1024;
constexpr std::size_t kAnsiBlock = 10000;

// The hook lives in a function-local static, which is built on first use, so it can be set or read
// even while other globals are still being initialised.
fileopenfunction& opener() {
  static fileopenfunction fn;
  return fn;
}

downloadfunction& downloadhook() {
  static downloadfunction fn;
  return fn;
}

// Returns a descriptor of 0 or more, or the negated errno, so one int carries both outcomes. An
// open interrupted by a signal is simply repeated.
int systemopen(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? -errno : fd;
}

// Writes all bytes; 0 or the errno of the failure (EIO when the system writes nothing).
int writeall(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // The system may take fewer bytes than offered, so only the n bytes accepted are dropped from
    // the front and the loop goes on with the rest.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int closefd(int fd) {
  // The descriptor is released even when close reports an error; never retry it.
  return ::close(fd) == 0 ? 0 : errno;
}

// The extension with its dot, in lower case: "C:\a\Lens.CSV" gives ".csv". A dot before the last
// slash belongs to a folder, so "jobs.old/list" gives an empty text.
std::string lowerextension(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return platform::tolowerutf8(name.substr(dot));
}

std::string changeextension(const std::string& name, const std::string& extension) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + extension;
  return name.substr(0, dot) + extension;
}

// A byte-order mark at the start of the first line: as UTF-8 bytes, or as the three
// Windows-1252 characters those bytes read as when the line was not valid UTF-8.
void stripbyteordermark(StringList& list) {
  if (list.Empty()) return;
  static const std::string raw = "\xEF\xBB\xBF";
  static const std::string asansi = "\xC3\xAF\xC2\xBB\xC2\xBF";  // "ï»¿"
  const std::string& first = list.Strings(0);
  std::size_t cut = 0;
  if (first.compare(0, raw.size(), raw) == 0)
    cut = raw.size();
  else if (first.compare(0, asansi.size(), asansi) == 0)
    cut = asansi.size();
  if (cut == 0) return;
  // The rest is copied out before the line is deleted or replaced, because first may refer to the
  // list's own text.
  const std::string rest = first.substr(cut);
  if (list.Sorted()) {
    list.Delete(0);
    list.Add(rest);
  } else {
    list.Put(0, rest);
  }
}

// Reads every line of the file into the list: up to the given number of tries with
// openforread, a random pause after each failed one. True when the file was read.
bool readlinesinto(StringList& list, const std::string& name, int tries) {
  // Each openforread makes up to four attempts of its own, so 2 tries can mean 8 opens with two
  // pauses. Lines are added to what the list already holds; callers clear it first.
  for (int attempt = 0; attempt < tries; ++attempt) {
    TextFile file;
    if (openforread(file, name)) {
      std::string line;
      while (!file.eof()) {
        file.readln(line);
        list.Add(line);
      }
      closetextfile(file);
      return true;
    }
    randomretrypause();
  }
  return false;
}

using listreader = void (*)(StringList&, const std::string&);

// Fetches the address into a temporary file and lets the reader fill the list from it. Every
// problem on the way is thrown as an exception, so that the one handler below deletes the
// temporary file, empties the list and records the error as -4.
bool downloadinto(StringList& list, const std::string& address, const downloadprogress& progress,
                  listreader reader) {
  std::string temporary;
  try {
    list.Clear();
    // The download goes to a file of a name no other process holds, in a folder no other
    // user can write to: nobody else's file is read in its place, and nobody else deletes it.
    const std::string folder = platform::privatetempfolder();
    temporary = platform::claimfreshfile(folder, "__TMP" + todayyymmdd() + timehhnnss(), ".txt");
    if (temporary.empty()) throw std::runtime_error("Cannot make a file in " + folder);
    const downloadfunction& hook = downloadhook();
    if (!hook) throw std::runtime_error("Downloads are not available: no HTTP client is installed");
    std::string error;
    if (!hook(address, temporary, progress, error))
      throw std::runtime_error(error.empty() ? "Download failed: " + address : error);
    // The reader gets a file path, not a web address, so loadlist and readtextstrings take their
    // file branch here and do not start another download.
    reader(list, temporary);
    deletefile(temporary);
    return lastioerror == 0;
  } catch (const std::exception& e) {
    if (!temporary.empty()) deletefile(temporary);
    list.Clear();
    lasterrortext = e.what();
    lastioerror = -4;
    return false;
  }
}

void readstringsfile(StringList& list, const std::string& name) { readtextstrings(list, name); }

// An empty text counts as no number, and a sign or space makes the answer false, so "-1" is
// refused.
bool alldigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string openerrortext(const std::string& name, int error) {
  return "Cannot open file \"" + name + "\". " + std::strerror(error);
}

// Takes over the descriptor: it is closed on success and on failure alike, so callers must not use
// it afterwards.
std::string readwhole(int fd, const std::string& name) {
  std::string bytes;
  char chunk[kReadChunk];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The errno is saved first because closing the descriptor may change it.
      const int error = errno;
      closefd(fd);
      throw FileOpenError("Cannot read file \"" + name + "\". " + std::strerror(error),
                          ioresultfromerrno(error));
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  closefd(fd);
  return bytes;
}

// Opens a file for reading the whole of it; a folder is refused as access denied.
int openforwhole(const std::string& name) {
  const int fd = openfiledescriptor(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileOpenError(openerrortext(name, -fd), ioresultfromerrno(-fd));
  // Opening a folder read-only succeeds on Unix and only the later read fails, so the type is
  // checked here to report the error at the open.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    closefd(fd);
    throw FileOpenError(openerrortext(name, EISDIR), ioAccessDenied);
  }
  return fd;
}

}  // namespace

// Maps the errno values that callers act on to the io codes, chiefly the two that mean "try
// again": access denied and sharing violation. Other values pass through unchanged, so a result
// may also be a plain errno.
int ioresultfromerrno(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      return ioFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ioAccessDenied;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
      return ioSharingViolation;
    default:
      return error;
  }
}

void setfileopener(fileopenfunction fn) { opener() = std::move(fn); }

// An installed opener must keep the convention of systemopen, a descriptor or the negated errno,
// since callers negate a negative result to get the error.
int openfiledescriptor(const std::string& path, int flags, mode_t mode) {
  if (opener()) return opener()(path, flags, mode);
  return systemopen(path, flags, mode);
}

retrypausefunction& retrypauseslot() {
  static retrypausefunction fn;
  return fn;
}

void setretrypause(retrypausefunction fn) { retrypauseslot() = std::move(fn); }

// Waits 0 to 999 milliseconds. The random length keeps two programs that collided on a file from
// retrying in step. An installed pause function gets the number and does the waiting itself.
void randomretrypause() {
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> milliseconds(0, 999);
  const int wait = milliseconds(generator);
  if (retrypauseslot())
    retrypauseslot()(wait);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
}

// ---- TextFile ------------------------------------------------------------------------------

TextFile::~TextFile() {
  // Closing writes out buffered text, so a file that goes out of scope early still gets its lines,
  // but nobody sees the result; call close to learn of errors.
  if (isopen()) close();
}

void TextFile::assign(const std::string& name) {
  if (isopen()) close();
  name_ = name;
}

// Shared by reset, rewrite and append. The reading state is cleared before anything can fail, and
// fd_ and mode_ are set last, so after a failed open the object counts as closed.
int TextFile::openwith(int flags, Mode mode) {
  if (isopen()) close();
  buffer_.clear();
  pos_ = 0;
  ended_ = false;
  error_ = 0;
  if (name_.empty()) return ioFileNotFound;
  // The mode matters only when the file is created, and the process's umask then takes bits away
  // from it. O_CLOEXEC keeps the descriptor from leaking into programs started later.
  const int fd = openfiledescriptor(name_, flags | O_CLOEXEC, 0666);
  if (fd < 0) return ioresultfromerrno(-fd);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    closefd(fd);
    return ioAccessDenied;
  }
  fd_ = fd;
  mode_ = mode;
  return 0;
}

int TextFile::reset() { return openwith(O_RDONLY, Mode::Input); }

int TextFile::rewrite() { return openwith(O_WRONLY | O_CREAT | O_TRUNC, Mode::Output); }

// Without O_CREAT a missing file is an error here, which is why the open helpers choose rewrite
// when the file does not exist.
int TextFile::append() { return openwith(O_WRONLY | O_APPEND, Mode::Output); }

// Reads one more chunk into the buffer and returns true when bytes were added. After the end or a
// read error ended_ stays set, so the file is not read again; the error waits in error_ for
// readln.
bool TextFile::fill() {
  if (ended_ || mode_ != Mode::Input) return false;
  // Consumed bytes are dropped before the append, so the buffer does not grow with the file, and
  // pos_ must go back to 0 with them.
  buffer_.erase(0, pos_);
  pos_ = 0;
  char chunk[kReadChunk];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = ioresultfromerrno(errno);
      ended_ = true;
      return false;
    }
    if (n == 0) {
      ended_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

// May read ahead to find out. For a file holding "a\n", the first readln consumes both bytes, and
// fill then finds nothing, so no extra empty line follows a final line break.
bool TextFile::eof() {
  if (mode_ != Mode::Input) return true;
  if (pos_ < buffer_.size()) return false;
  return !fill();
}

int TextFile::readln(std::string& line) {
  line.clear();
  if (mode_ != Mode::Input) return isopen() ? ioNotOpenForInput : ioFileNotOpen;
  std::string raw;
  bool endofline = false;
  // A line may span several chunks: each pass adds the part up to the line feed, or all that is
  // buffered when there is none. A last line without a line feed ends when fill returns false.
  while (!endofline) {
    if (pos_ >= buffer_.size() && !fill()) break;
    const std::size_t lf = buffer_.find('\n', pos_);
    if (lf == std::string::npos) {
      raw.append(buffer_, pos_, std::string::npos);
      pos_ = buffer_.size();
    } else {
      raw.append(buffer_, pos_, lf - pos_);
      pos_ = lf + 1;
      endofline = true;
    }
  }
  // One carriage return at the end is removed, so "ab\r\n" and "ab\n" both give "ab".
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  // The choice is made for each line by itself, so a file may mix UTF-8 and Windows-1252 lines.
  line = platform::isvalidutf8(raw) ? std::move(raw) : platform::cp1252to8(raw);
  // A pending error is handed over once and then cleared.
  const int error = error_;
  error_ = 0;
  return error;
}

// Text is only collected until the buffer reaches 64 KB. A result of 0 therefore does not mean the
// text is on disk; a full disk may show up only at a later write, flush or close.
int TextFile::write(std::string_view text) {
  if (mode_ != Mode::Output) return isopen() ? ioNotOpenForOutput : ioFileNotOpen;
  buffer_.append(text);
  if (buffer_.size() >= kWriteBuffer) return flush();
  const int error = error_;
  error_ = 0;
  return error;
}

int TextFile::writeln(std::string_view line) {
  // The line break is written even after an error, and the first error is the one returned.
  const int error = write(line);
  const int breakerror = write(linebreak);
  return error != 0 ? error : breakerror;
}

int TextFile::flush() {
  if (mode_ != Mode::Output) return isopen() ? ioNotOpenForOutput : ioFileNotOpen;
  const int written = writeall(fd_, buffer_);
  // The buffer is emptied after a failure too, so a later close does not write the same bytes a
  // second time behind a partly written block.
  buffer_.clear();
  int error = error_ != 0 ? error_ : ioresultfromerrno(written);
  error_ = 0;
  return error;
}

int TextFile::close() {
  if (!isopen()) return ioFileNotOpen;
  int error = 0;
  // The flush needs the open descriptor, so it comes before closefd. Its error takes precedence,
  // but the descriptor is released and the state reset in either case.
  if (mode_ == Mode::Output) error = flush();
  const int closed = ioresultfromerrno(closefd(fd_));
  if (error == 0) error = closed;
  fd_ = -1;
  mode_ = Mode::Closed;
  buffer_.clear();
  pos_ = 0;
  ended_ = false;
  error_ = 0;
  return error;
}

// ---- Opening and closing -------------------------------------------------------------------

bool openforread(TextFile& file, const std::string& name) {
  try {
    lastioresult = 0;
    if (!platform::fileexists(name)) {
      lastioresult = ioFileNotFound;
      lastioerror = ioFileNotFound;
      return false;
    }
    // Access denied and sharing violations pass when the other program lets go of the file.
    int result = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
      file.assign(name);
      result = file.reset();
      lastioresult = result;
      // Success and lasting errors leave the loop at once; only the two results that may pass are
      // tried again, without a pause, as readlinesinto pauses between its own tries.
      if (result != ioAccessDenied && result != ioSharingViolation) break;
    }
    if (result != 0) lastioerror = result;
    return result == 0;
  } catch (...) {
    logcaughtexception("Opening " + name);
    return false;
  }
}

// Unlike openforread, it retries after any error, up to four times with a random pause after each.
bool openforwrite(TextFile& file, const std::string& name, bool append) {
  try {
    lastioresult = 0;
    int result = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
      file.assign(name);
      // Existence is checked anew on each try, as another program may create or delete the file
      // during the pause.
      result = append && platform::fileexists(name) ? file.append() : file.rewrite();
      lastioresult = result;
      if (result == 0) break;
      // A random wait lets another writer finish before we try again.
      randomretrypause();
    }
    if (result != 0) lastioerror = result;
    return result == 0;
  } catch (...) {
    logcaughtexception("Opening " + name);
    return false;
  }
}

bool openforappend(TextFile& file, const std::string& name) {
  try {
    lastioresult = 0;
    int result = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
      file.assign(name);
      result = platform::fileexists(name) ? file.append() : file.rewrite();
      lastioresult = result;
      if (result != ioAccessDenied && result != ioSharingViolation) break;
    }
    return result == 0;
  } catch (...) {
    logcaughtexception("Opening " + name);
    return false;
  }
}

// Mode 0 reads, 1 writes a new file and 2 appends; other values return false without touching the
// file or the error variables.
bool opentextfile(TextFile& file, const std::string& name, int mode) {
  try {
    switch (mode) {
      case 0:
        return openforread(file, name);
      case 1:
        return openforwrite(file, name, false);
      case 2:
        return openforwrite(file, name, true);
      default:
        return false;
    }
  } catch (...) {
    logcaughtexception("Opening " + name);
    return false;
  }
}

// For a written file this is where the last buffered lines reach the disk, so its result belongs
// to the success of the whole write.
bool closetextfile(TextFile& file) {
  const int result = file.close();
  lastioresult = result;
  if (result != 0) lastioerror = result;
  return result == 0;
}

bool closeappendfile(TextFile& file) { return closetextfile(file); }

bool addlinestofile(const std::string& name, const StringList& list) {
  TextFile file;
  if (!openforappend(file, name)) return false;
  int error = 0;
  for (const std::string& line : list) {
    const int r = file.writeln(line);
    if (error == 0) error = r;
  }
  if (error != 0) lastioerror = error;
  // The close stands first in the condition so that it runs even when a line failed.
  return closeappendfile(file) && error == 0;
}

bool appendlisttofile(const StringList& list, const std::string& name) {
  // An empty list counts as success and does not create the file.
  if (list.Empty()) return true;
  lastioerror = 0;
  TextFile file;
  if (!openforwrite(file, name, true)) return false;
  for (const std::string& line : list) {
    const int r = file.writeln(line);
    if (r != 0) lastioerror = r;
  }
  closetextfile(file);
  // closetextfile has put its own failure into lastioerror, so this one test covers both the lines
  // and the close.
  return lastioerror == 0;
}

// ---- Lists ---------------------------------------------------------------------------------

void setdownloadhook(downloadfunction hook) { downloadhook() = std::move(hook); }

bool isdownloadaddress(std::string_view name) {
  const auto startswith = [name](std::string_view prefix) {
    return name.size() >= prefix.size() && platform::asciiupper(name.substr(0, prefix.size())) ==
                                               platform::asciiupper(prefix);
  };
  return startswith("http://") || startswith("https://");
}

// A missing file gives an empty list and no error. For an address, the download calls back into
// this function with the path of the temporary file.
void loadlist(StringList& list, const std::string& name) {
  lastioerror = 0;
  try {
    list.Clear();
    if (isdownloadaddress(name)) {
      downloadlist(list, name);
    } else if (platform::fileexists(name)) {
      list.LoadFromFile(name);
    }
  } catch (const std::exception& e) {
    lasterrortext = e.what();
    list.Clear();
    lastioerror = -4;
  }
}

void readtextlist(StringList* list, const std::string& name) {
  if (!list) return;
  try {
    list->Clear();
    if (isdownloadaddress(name)) {
      downloadlistwithbar(*list, name);
    } else if (platform::fileexists(name) && !readlinesinto(*list, name, 2) &&
               lastioresult == ioSharingViolation) {
      // The file stays busy: read a copy of it.
      const std::string copyname = changeextension(name, ".tmpread");
      // A leftover copy from an earlier run is removed first. For "a/list.txt" the copy is
      // "a/list.tmpread", in the same folder, and it is deleted again whether or not it could be
      // read.
      deletefile(copyname);
      if (copyfilebyblock(name, copyname) == 0) readlinesinto(*list, copyname, 2);
      deletefile(copyname);
    }
    stripbyteordermark(*list);
  } catch (const std::exception& e) {
    lasterrortext = e.what();
  }
}

void readtextlist(StringList& list, const std::string& name) { readtextlist(&list, name); }

// Differs from readtextlist in giving a busy file four tries instead of two and in not falling
// back to a copy.
void readtextstrings(StringList& list, const std::string& name) {
  try {
    list.Clear();
    if (isdownloadaddress(name)) {
      downloadlistwithbar(list, name);
    } else if (platform::fileexists(name)) {
      readlinesinto(list, name, 4);
    }
    stripbyteordermark(list);
  } catch (const std::exception& e) {
    lasterrortext = e.what();
  }
}

void loadhashedlist(StringList& list, const std::string& name) {
  try {
    list.Clear();
    if (!platform::fileexists(name)) return;
    readlinesinto(list, name, 4);
    stripbyteordermark(list);
  } catch (const std::exception& e) {
    lasterrortext = e.what();
  }
}

void savelist(const StringList& list, const std::string& name) {
  lastioresult = 0;
  lastioerror = 0;
  const std::string extension = lowerextension(name);
  // Large CSV files are replaced through a temporary file and a backup, so readers never see
  // a half-written file.
  const bool safereplace = list.Count() > 10000 && extension == ".csv";
  const std::string newname = name + ".$$$";
  const std::string target = safereplace ? newname : name;
  const bool omafile = extension == ".oma" || extension == ".iso";
  bool warn = false;

  TextFile file;
  if (!openforwrite(file, target, false)) return;
  for (const std::string& line : list) {
    const int r = file.writeln(line);
    if (r != 0) lastioerror = r;
    if (omafile && line.compare(0, 2, "R=") == 0) warn = true;
  }
  // The close must come before the test of lastioerror below, as the last buffered lines are
  // written here and may fail.
  closetextfile(file);

  if (safereplace) {
    if (lastioerror != 0) {
      // The new content is incomplete: keep the file as it was.
      deletefile(newname);
    } else {
      const std::string backup = name + ".$save";
      int result = 0;
      deletefile(backup);
      // A backup that is still there could not be deleted, so the old file cannot be renamed to
      // that name and the new one is moved straight over it.
      if (platform::fileexists(backup)) {
        result = movefile(newname, name);
      } else if (platform::fileexists(name)) {
        // The old file steps aside under the backup name, then the new one takes its place. If the
        // old one cannot be renamed, the new file is renamed onto it directly.
        if (renamefile(name, backup) == 0) {
          result = renamefile(newname, name);
          // Without the new file in place the backup is the only copy of the old content.
          if (result == 0) deletefile(backup);
        } else {
          result = renamefile(newname, name);
        }
      } else {
        result = renamefile(newname, name);
      }
      if (result != 0) lastioerror = result;
    }
  }

  if (warn) showwarning("Saving OMA file as a text file", "");
}

// Writes straight to the file whatever its size, and leaves lastioerror as it was unless something
// fails.
void savelistlines(const StringList& list, const std::string& name) {
  TextFile file;
  if (!openforwrite(file, name, false)) return;
  for (const std::string& line : list) {
    const int r = file.writeln(line);
    if (r != 0) lastioerror = r;
  }
  closetextfile(file);
}

// Reads the result with loadlist, whereas downloadstrings goes through readtextstrings, which
// converts lines and strips a byte-order mark.
bool downloadlistwithbar(StringList& list, const std::string& address, const downloadprogress& progress) {
  return downloadinto(list, address, progress, &loadlist);
}

bool downloadlist(StringList& list, const std::string& address) {
  return downloadlistwithbar(list, address, nullptr);
}

bool downloadstrings(StringList& list, const std::string& address, const downloadprogress& progress) {
  return downloadinto(list, address, progress, &readstringsfile);
}

// Deleting a null pointer does nothing, and the pointer is set to null, so a second call on the
// same variable is harmless.
bool freelist(StringList*& list) {
  delete list;
  list = nullptr;
  return true;
}

bool freelist(std::unique_ptr<StringList>& list) {
  list.reset();
  return true;
}

bool freehashedlist(StringList*& list) { return freelist(list); }

bool freehashedlist(std::unique_ptr<StringList>& list) { return freelist(list); }

// ---- Column index --------------------------------------------------------------------------

void buildcolumnindex(const StringList* list, StringList* index, int column, char delimiter) {
  if (!list || !index) return;
  try {
    index->Clear();
    if (list->Empty()) return;
    // A delimiter of 0 asks for detection from the list itself.
    if (delimiter == 0) detectdelimiter(*list, delimiter);

    std::vector<std::string> keys;
    std::vector<std::string> rows;
    std::unordered_map<std::string, std::size_t> position;
    StringList fields;
    // Row 0 is skipped as the heading line. The numbers stored are positions in the list, so an
    // index goes stale once rows are inserted, deleted or reordered.
    for (int row = 1; row < list->Count(); ++row) {
      splitline(list->Strings(row), fields, delimiter);
      // Rows too short to have the column are left out, as are those where it is blank; a negative
      // column yields an empty index.
      if (column < 0 || fields.Count() <= column) continue;
      std::string key = platform::trimmed(fields.Strings(column));
      if (key.empty()) continue;
      // Spellings the index's lookup takes for one name share its line (named as first met).
      const auto [it, isnew] =
          position.try_emplace(index->CaseSensitive() ? key : platform::toupperutf8(key), keys.size());
      // The map gives each key its place in keys and rows, two vectors that grow together, so
      // names come out in the order first met. With a case-insensitive index, "Ab" in row 1 and
      // "AB" in row 3 give one line, "Ab=1:3".
      if (isnew) {
        keys.push_back(std::move(key));
        rows.push_back(std::to_string(row));
      } else {
        std::string& joined = rows[it->second];
        joined += rowjoiner;
        joined += std::to_string(row);
      }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) index->Add(keys[i] + "=" + rows[i]);
  } catch (const platform::StringListError& e) {
    // An index list that refuses duplicates keeps the lines added so far.
    lasterrortext = e.what();
  }
}

void buildcolumnindex(const StringList& list, StringList& index, int column, char delimiter) {
  buildcolumnindex(&list, &index, column, delimiter);
}

void indexlistbyfirstcolumn(const StringList& list, StringList& index) {
  buildcolumnindex(list, index, 0, 0);
}

void indexlistbycolumn(const StringList& list, StringList& index, int column) {
  buildcolumnindex(list, index, column, 0);
}

void indexlistbyletters(const StringList& list, StringList& index, std::string_view letters) {
  buildcolumnindex(list, index, columnindex(letters), 0);
}

void indexlistwithdelim(const StringList& list, StringList& index, char delimiter) {
  buildcolumnindex(list, index, 0, delimiter);
}

// Looks the key up in an index and copies the rows it names from the list. Pass the same,
// unchanged list the index was built from, or the numbers point at other rows. An unknown key
// gives an empty result.
void rowsforkey(const StringList& index, const StringList& rows, std::string_view key,
                char delimiter, StringList& result) {
  result.Clear();
  const int at = index.IndexOfName(key);
  if (at < 0) return;
  const std::string value = index.ValueFromIndex(at);
  StringList numbers;
  // A semicolon in the value wins over the given delimiter, so "4;7" is split into 4 and 7 even
  // when ':' was passed.
  const char separator = value.find(';') != std::string::npos && delimiter != ';' ? ';' : delimiter;
  splitline(value, numbers, separator);
  for (const std::string& number : numbers) {
    const std::string text = platform::trimmed(number);
    if (!alldigits(text)) continue;
    const int row = texttoint(text);
    // Numbers beyond the end of the list are skipped, so the result may hold fewer rows than the
    // index line names.
    if (row >= 0 && row < rows.Count()) result.Add(rows.Strings(row));
  }
}

// ---- Whole files ---------------------------------------------------------------------------

std::string readfileansi(const std::string& name) { return readwhole(openforwhole(name), name); }

// A missing file gives an empty text here, while readfileansi throws for it. The bytes are
// returned as stored, without conversion.
std::string loadfileansi(const std::string& name) {
  if (!platform::fileexists(name)) return {};
  const int fd = openforwhole(name);
  // Deny writers while reading: a writer holding the file locked makes this a sharing
  // violation. The lock goes with the descriptor.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    closefd(fd);
    throw FileOpenError(openerrortext(name, EWOULDBLOCK), ioSharingViolation);
  }
  return readwhole(fd, name);
}

// Replaces the file's content at once, so after a failed write the old content is gone and the
// file may be incomplete. Failures after the open are told only by the return value.
bool writeansifile(std::string_view bytes, const std::string& name) {
  const int fd = openfiledescriptor(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    lastioresult = ioresultfromerrno(-fd);
    lastioerror = lastioresult;
    return false;
  }
  bool complete = true;
  while (!bytes.empty()) {
    // At most 10000 bytes go out per call: 25000 bytes take at least three, of 10000, 10000 and
    // 5000.
    const std::size_t block = std::min(bytes.size(), kAnsiBlock);
    const ssize_t n = ::write(fd, bytes.data(), block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      complete = false;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only at the close, so its result counts too.
  if (closefd(fd) != 0) complete = false;
  return complete;
}

// The text is converted by texttoansi first, so the file holds the converted bytes and line breaks
// are not added.
bool writetextfile(std::string_view text, const std::string& name) {
  return writeansifile(texttoansi(text), name);
}
