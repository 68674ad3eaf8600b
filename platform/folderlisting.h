// One read of a folder's entries with the facts the file checks need.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct FolderEntry {
  std::string name;                                // bare name
  std::chrono::system_clock::time_point modified;  // last write
  std::int64_t size = 0;
  bool regular = false;  // an ordinary file (not a folder, link target, device or socket)
  bool hidden = false;   // the name starts with "."
};

// Reads the entries of a folder (not of its subfolders), "." and ".." left out. False when
// the folder cannot be read; entries whose details cannot be read are left out.
bool listfolder(const std::string& folder, std::vector<FolderEntry>& entries);

// The last write time of a file or folder; false when it does not exist.
bool modifiedtime(const std::string& path, std::chrono::system_clock::time_point& when);

// Free bytes available to this user on the disk holding the path; false when unknown.
bool freespace(const std::string& path, std::int64_t& bytes);

}  // namespace platform
