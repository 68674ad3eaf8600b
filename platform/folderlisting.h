// One read of a folder's entries with the facts the file checks need.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A file time as the file system keeps it: seconds since 1970-01-01 UTC and nanoseconds.
// Whole seconds cover every time a file can carry, so comparing never overflows.
struct FileTime {
  std::int64_t sec = 0;
  std::int32_t nsec = 0;
  auto operator<=>(const FileTime&) const = default;
};

struct FolderEntry {
  std::string name;   // bare name
  FileTime modified;  // last write
  std::int64_t size = 0;
  bool regular = false;  // an ordinary file (not a folder, link target, device or socket)
  bool hidden = false;   // the name starts with "."
};

// Reads the entries of a folder (not of its subfolders), "." and ".." left out. False when
// the folder cannot be read: error tells why, and notfound whether it does not exist at all.
// Entries whose details cannot be read are left out.
bool listfolder(const std::string& folder, std::vector<FolderEntry>& entries, std::string* error = nullptr,
                bool* notfound = nullptr);

// The last write time of a file or folder; false when it does not exist.
bool modifiedtime(const std::string& path, FileTime& when);

// Free bytes available to this user on the disk holding the path; false when unknown.
bool freespace(const std::string& path, std::int64_t& bytes);

}  // namespace platform
