// Temporary catalogue folders for the catalogue object's tests: files written by hand, or a
// whole catalogue from scripts/gencatalogue.py.
#pragma once

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"

// Builds a uniquely named root with four folders below it and deletes the whole tree when
// destroyed, so the paths are good only while the object lives. The four folder paths end in a
// slash and can be joined directly with a file name; root does not.
class tcatalogfolders {
 public:
  tcatalogfolders() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/catalogtest-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer and not a constant string.
    root = ::mkdtemp(tmpl.data());
    shared = root + "/files/";
    user = root + "/User_files/user1/";
    group = root + "/User_files/group1/";
    framegroup = root + "/User_files/framegroup1/";
    for (const auto& f : {shared, user, group, framegroup}) std::filesystem::create_directories(f);
  }
  ~tcatalogfolders() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // Writes the lines with CR LF; the file's time is set seconds from now (negative: earlier).
  static void write(const std::string& path, const std::vector<std::string>& lines,
                    int seconds = 0) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& l : lines) out << l << "\r\n";
    // The file is closed before its time is set; data flushed afterwards would move the time back
    // to now.
    out.close();
    if (seconds != 0) settime(path, seconds);
  }
  static void settime(const std::string& path, int seconds) {
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    struct timeval t[2] = {{now.tv_sec + seconds, 0}, {now.tv_sec + seconds, 0}};
    ::utimes(path.c_str(), t);
  }
  static std::string read(const std::string& path) {
    // Binary mode keeps CR LF as written, so tests can compare exact bytes.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool exists(const std::string& path) { return std::filesystem::exists(path); }

  // Runs the generator into this root; extra arguments as given.
  bool generate(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {"/usr/bin/python3", std::string(DRENMOR_SOURCE_DIR) +
                                                            "/scripts/gencatalogue.py",
                                     "--out", root};
    // The extra arguments follow --out and its value.
    args.insert(args.end(), extra.begin(), extra.end());
    platform::ProcessHandle handle;
    std::string error;
    int code = -1;
    if (!platform::startprocess(args[0], args, "", handle, error)) return false;
    // True needs both a completed wait and exit code 0; a generator that cannot be started gives
    // false earlier.
    return platform::waitforprocess(handle, 60000, code) && code == 0;
  }

  std::string root, shared, user, group, framegroup;
};
