#include "folderlisting.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

FileTime filetime(const struct timespec& ts) {
  return FileTime{static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int32_t>(ts.tv_nsec)};
}

}  // namespace

bool listfolder(const std::string& folder, std::vector<FolderEntry>& entries, std::string* error, bool* notfound) {
  entries.clear();
  if (notfound) *notfound = false;
  const auto fail = [&] {
    const int e = errno;
    if (notfound) *notfound = e == ENOENT || e == ENOTDIR;
    if (error) *error = std::strerror(e);
    return false;
  };
  const int dirfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return fail();
  DIR* dir = ::fdopendir(dirfd);
  if (!dir) {
    const int e = errno;
    ::close(dirfd);
    errno = e;
    return fail();
  }
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      if (errno != 0) {
        const int err = errno;
        ::closedir(dir);
        errno = err;
        entries.clear();
        return fail();
      }
      break;
    }
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    FolderEntry entry;
    entry.name = n;
    entry.hidden = n[0] == '.';
    // Entries the file system reports as folders, devices and the like need no further look.
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_REG && e->d_type != DT_LNK) {
      entries.push_back(std::move(entry));
      continue;
    }
    struct stat st {};
    if (::fstatat(dirfd, n, &st, 0) != 0) continue;
    entry.modified = filetime(st.st_mtim);
    entry.size = static_cast<std::int64_t>(st.st_size);
    entry.regular = S_ISREG(st.st_mode);
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return true;
}

bool modifiedtime(const std::string& path, FileTime& when) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  when = filetime(st.st_mtim);
  return true;
}

bool freespace(const std::string& path, std::int64_t& bytes) {
  struct statvfs vfs {};
  if (path.empty() || ::statvfs(path.c_str(), &vfs) != 0) return false;
  bytes = static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
  return true;
}

}  // namespace platform
