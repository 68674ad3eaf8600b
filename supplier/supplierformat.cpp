/*
 * Turns field values into Windows-1252 bytes at fixed columns, gathers finished lines in memory
 * and puts them on disk under their name in one step. A tfixedline grows a single string from left
 * to right, so its fields have to be placed in ascending column order. Saving goes through
 * stagedfile: write() stores the bytes in a file without a name or under a temporary one, then
 * place() gives that file its final name. readpeerlines goes the other way and splits a file into
 * lines.
 */
#include "supplier/supplierformat.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/qzrconvert.h"
#include "platform/textcodec.h"

const FormatSettings& supplierformatsettings() {
  // Copied from the application's settings on the first call, so later changes to those do not
  // show up here.
  static const FormatSettings settings = [] {
    FormatSettings fs = qzrformatsettings;
    fs.decimalseparator = ".";
    fs.listseparator = ",";
    return fs;
  }();
  return settings;
}

std::string peerfieldbytes(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) {
    // Without the cast, bytes from 128 up are negative where char is signed and would be blanked
    // as control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = ' ';
  }
  return out;
}

std::string peerfieldtext(std::string_view utf8) { return peerfieldbytes(platform::utf8to1252(utf8)); }

// ---- tfixedline --------------------------------------------------------------------------------

void tfixedline::place(int column) {
  // Column 5 means four characters in front of the field. A shorter line is filled with blanks, a
  // longer one is cut, so going back to an earlier column drops everything from there on.
  const std::size_t at = column > 1 ? static_cast<std::size_t>(column - 1) : 0;
  if (line_.size() < at) line_.append(at - line_.size(), ' ');
  else if (line_.size() > at) line_.resize(at);
}

tfixedline& tfixedline::padto(int column) {
  // Unlike place(), this leaves a line that is already longer as it is.
  if (column > 0 && line_.size() < static_cast<std::size_t>(column))
    line_.append(static_cast<std::size_t>(column) - line_.size(), ' ');
  return *this;
}

tfixedline& tfixedline::bytes(int column, int width, std::string_view value) {
  place(column);
  std::string v = peerfieldbytes(value.substr(0, static_cast<std::size_t>(std::max(width, 0))));
  v.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  line_ += v;
  return *this;
}

tfixedline& tfixedline::text(int column, int width, std::string_view utf8) {
  // Converted before the cut, so the width counts characters: "é" is two bytes in UTF-8 but one
  // here.
  return bytes(column, width, platform::utf8to1252(utf8));
}

tfixedline& tfixedline::righttext(int column, int width, std::string_view utf8) {
  place(column);
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  std::string v = peerfieldtext(utf8).substr(0, w);
  line_.append(w - v.size(), ' ');
  line_ += v;
  return *this;
}

tfixedline& tfixedline::character(int column, char c) {
  place(column);
  const auto u = static_cast<unsigned char>(c);
  line_ += (u < 32 || u == 127) ? ' ' : c;
  return *this;
}

tfixedline& tfixedline::number(int column, int width, long long value, std::string_view fieldname) {
  place(column);
  const std::string digits = std::to_string(value);
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  // The sign takes a column too: -123 needs a width of 4. Blanks stand in for a number that is too
  // wide, and the first error is kept when more follow.
  if (digits.size() > w) {
    if (error_.empty()) {
      error_ = (context_.empty() ? std::string() : context_ + ": ") + std::string(fieldname) + " " +
               digits + " is wider than its " + std::to_string(w) + " columns";
    }
    line_.append(w, ' ');
    return *this;
  }
  line_.append(w - digits.size(), ' ');
  line_ += digits;
  return *this;
}

tfixedline& tfixedline::raw(std::string_view bytes) {
  line_ += bytes;
  return *this;
}

// ---- tpeerfile ---------------------------------------------------------------------------------

void tpeerfile::addline(std::string_view bytes) {
  bytes_ += bytes;
  bytes_ += "\r\n";
}

void tpeerfile::addtextline(std::string_view utf8) { addline(platform::utf8to1252(utf8)); }

void tpeerfile::addraw(std::string_view bytes) { bytes_ += bytes; }

namespace {

std::string temporaryname(const std::string& path) {
  // The process id separates processes and the counter separates calls within one. The name stays
  // in the target's folder because a rename cannot cross file systems.
  static std::atomic<unsigned> counter{0};
  return path + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// A file written whole before it takes its name. The bytes go to a file without a name in the
// target's folder; placing it links it in under its name when the name is free (an order file
// always is, the first time), or under a temporary name that is renamed over the file that
// has it. Where the folder takes no file without a name, a named temporary file is written
// and renamed. A file never placed leaves nothing behind.
class stagedfile {
 public:
  explicit stagedfile(const std::string& path) : path_(path) {}
  stagedfile(const stagedfile&) = delete;
  stagedfile& operator=(const stagedfile&) = delete;
  ~stagedfile() {
    if (fd_ >= 0) ::close(fd_);
    // temp_ is set only while a temporary name may need removing; place() clears it after the
    // rename.
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  bool write(std::string_view bytes, std::string* error) {
    // Only a view is kept, and place() may write the bytes a second time, so the caller's buffer
    // must outlive both calls.
    bytes_ = bytes;
#ifdef O_TMPFILE
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      if (writeall()) return true;
      return fail("cannot write " + path_, error);
    }
#endif
    return writenamed(error);
  }

  bool place(std::string* error) {
    if (temp_.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      // linkat never replaces an existing file, so success means that the name was free. On
      // failure the file gets a temporary name, which rename can move over a taken one.
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (closefile()) return true;
        ::unlink(path_.c_str());  // the name was free: nothing of this file stays
        return fail("cannot write " + path_, error);
      }
      const std::string temp = temporaryname(path_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
        temp_ = temp;
      else if (!writenamed(error))  // no link to a file without a name here: the bytes again
        return false;
    }
    if (!closefile()) return fail("cannot write " + temp_, error);
    if (::rename(temp_.c_str(), path_.c_str()) != 0) return fail("cannot rename to " + path_, error);
    temp_.clear();
    return true;
  }

 private:
  bool writenamed(std::string* error) {
    // Closing the file without a name discards it; the bytes are written again from the start.
    if (fd_ >= 0) ::close(fd_);
    temp_ = temporaryname(path_);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      temp_.clear();
      return fail("cannot write " + path_, error);
    }
    return writeall() || fail("cannot write " + temp_, error);
  }

  bool writeall() {
    std::size_t done = 0;
    while (done < bytes_.size()) {
      const ssize_t n = ::write(fd_, bytes_.data() + done, bytes_.size() - done);
      // A write may take fewer bytes than asked, so the loop goes on from done. An interrupted
      // call is repeated, while a result of 0 counts as failure because the loop might not end
      // otherwise.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool closefile() {
    const int fd = fd_;
    // Reset before closing, even if close fails, so that the destructor does not close a
    // descriptor number that may by then belong to another file.
    fd_ = -1;
    return ::close(fd) == 0;
  }

  static bool fail(const std::string& what, std::string* error) {
    if (error) *error = what;
    return false;
  }

  std::string path_, temp_;
  std::string_view bytes_;
  int fd_ = -1;
};

}  // namespace

bool writepeerbytes(const std::string& path, std::string_view bytes, std::string* error) {
  stagedfile file(path);
  return file.write(bytes, error) && file.place(error);
}

bool tpeerfile::save(const std::string& path, std::string* error) const {
  return writepeerbytes(path, bytes_, error);
}

bool tpeerfile::savewithcopy(const std::string& path, const std::string& copypath,
                             std::string* error) const {
  stagedfile file(path), copy(copypath);
  // Both files are fully written before either takes its name, so a full disk shows up early. The
  // copy is placed first and removed again if the main file cannot follow.
  if (!file.write(bytes_, error) || !copy.write(bytes_, error) || !copy.place(error)) return false;
  if (!file.place(error)) {
    std::error_code ec;
    std::filesystem::remove(copypath, ec);
    return false;
  }
  return true;
}

bool readpeerlines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    bytes = platform::utf8to1252(std::string_view(bytes).substr(3));
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = bytes.size();
    std::size_t stop = end;
    // The test against start keeps an empty line from looking back past its own beginning.
    // "A\r\n\nB" gives "A", "" and "B", and a final LF adds no empty line.
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    lines.emplace_back(bytes, start, stop - start);
    start = last ? end : end + 1;
  }
  return true;
}
