#include "folderlisting.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

std::chrono::system_clock::time_point totimepoint(const struct timespec& ts) {
  using namespace std::chrono;
  return system_clock::time_point(duration_cast<system_clock::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)));
}

}  // namespace

bool listfolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  const int dirfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return false;
  DIR* dir = ::fdopendir(dirfd);
  if (!dir) {
    ::close(dirfd);
    return false;
  }
  while (const dirent* e = ::readdir(dir)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    struct stat st {};
    if (::fstatat(dirfd, n, &st, 0) != 0) continue;
    FolderEntry entry;
    entry.name = n;
    entry.modified = totimepoint(st.st_mtim);
    entry.size = static_cast<std::int64_t>(st.st_size);
    entry.regular = S_ISREG(st.st_mode);
    entry.hidden = n[0] == '.';
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return true;
}

bool modifiedtime(const std::string& path, std::chrono::system_clock::time_point& when) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  when = totimepoint(st.st_mtim);
  return true;
}

bool freespace(const std::string& path, std::int64_t& bytes) {
  struct statvfs vfs {};
  if (path.empty() || ::statvfs(path.c_str(), &vfs) != 0) return false;
  bytes = static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
  return true;
}

}  // namespace platform
