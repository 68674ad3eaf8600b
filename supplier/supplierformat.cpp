#include "supplier/supplierformat.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/qzrconvert.h"
#include "platform/textcodec.h"

const FormatSettings& supplierformatsettings() {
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
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = ' ';
  }
  return out;
}

std::string peerfieldtext(std::string_view utf8) { return peerfieldbytes(platform::utf8to1252(utf8)); }

// ---- tfixedline --------------------------------------------------------------------------------

void tfixedline::place(int column) {
  const std::size_t at = column > 1 ? static_cast<std::size_t>(column - 1) : 0;
  if (line_.size() < at) line_.append(at - line_.size(), ' ');
  else if (line_.size() > at) line_.resize(at);
}

tfixedline& tfixedline::padto(int column) {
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
  static std::atomic<unsigned> counter{0};
  return path + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Writes the temporary file; false with the reason when it cannot be written whole.
bool writetemporary(const std::string& temp, std::string_view bytes, std::string* error) {
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  if (out) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out) return true;
  }
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  if (error) *error = "cannot write " + temp;
  return false;
}

bool renameover(const std::string& temp, const std::string& path, std::string* error) {
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (!ec) return true;
  std::filesystem::remove(temp, ec);
  if (error) *error = "cannot rename to " + path;
  return false;
}

}  // namespace

bool writepeerbytes(const std::string& path, std::string_view bytes, std::string* error) {
  const std::string temp = temporaryname(path);
  return writetemporary(temp, bytes, error) && renameover(temp, path, error);
}

bool tpeerfile::save(const std::string& path, std::string* error) const {
  return writepeerbytes(path, bytes_, error);
}

bool tpeerfile::savewithcopy(const std::string& path, const std::string& copypath,
                             std::string* error) const {
  const std::string temp = temporaryname(path);
  const std::string tempcopy = temporaryname(copypath);
  if (!writetemporary(temp, bytes_, error)) return false;
  std::error_code ec;
  if (!writetemporary(tempcopy, bytes_, error)) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  if (!renameover(tempcopy, copypath, error)) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  if (!renameover(temp, path, error)) {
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
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    lines.emplace_back(bytes, start, stop - start);
    start = last ? end : end + 1;
  }
  return true;
}
