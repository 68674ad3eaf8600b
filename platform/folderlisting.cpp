#include "folderlisting.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <system_error>
#include <thread>
#include <cstring>

namespace platform {

namespace {

FileTime filetime(const struct timespec& ts) {
  return FileTime{static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int32_t>(ts.tv_nsec)};
}

}  // namespace

namespace {

// Reads the details of the entries [from, to) that need them; false marks one that could not
// be read (it is left out).
void statentries(int dirfd, std::vector<FolderEntry>& entries, std::vector<char>& ok, std::size_t from,
                 std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (ok[i] != 2) continue;  // needs no look
    struct stat st {};
    if (::fstatat(dirfd, entries[i].name.c_str(), &st, 0) != 0) {
      ok[i] = 0;
      continue;
    }
    ok[i] = 1;
    entries[i].modified = filetime(st.st_mtim);
    entries[i].size = static_cast<std::int64_t>(st.st_size);
    entries[i].regular = S_ISREG(st.st_mode);
  }
}

// Large folders have their entries looked at by a few threads at once: the file system
// answers them in parallel. Each thread fills its own part of the list.
constexpr std::size_t ParallelFrom = 8192;
constexpr unsigned MostThreads = 4;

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
  // 2: to be looked at, 1: looked at, 0: could not be read.
  std::vector<char> ok;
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
    entries.push_back(std::move(entry));
    // Entries the file system reports as folders, devices and the like need no further look.
    ok.push_back(e->d_type != DT_UNKNOWN && e->d_type != DT_REG && e->d_type != DT_LNK ? 1 : 2);
  }
  const std::size_t n = entries.size();
  const unsigned threads =
      n >= ParallelFrom ? std::max(1u, std::min(MostThreads, std::thread::hardware_concurrency())) : 1u;
  if (threads <= 1) {
    statentries(dirfd, entries, ok, 0, n);
  } else {
    std::vector<std::thread> helpers;
    const std::size_t part = (n + threads - 1) / threads;
    try {
      for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(statentries, dirfd, std::ref(entries), std::ref(ok), std::min(n, t * part),
                             std::min(n, (t + 1) * part));
    } catch (const std::system_error&) {
      // No thread to be had: this one reads what the others did not take.
      for (unsigned t = static_cast<unsigned>(helpers.size()) + 1; t < threads; ++t)
        statentries(dirfd, entries, ok, std::min(n, t * part), std::min(n, (t + 1) * part));
    }
    statentries(dirfd, entries, ok, 0, std::min(n, part));
    for (auto& h : helpers) h.join();
  }
  ::closedir(dir);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (ok[i]) {
      if (kept != i) entries[kept] = std::move(entries[i]);
      ++kept;
    }
  entries.resize(kept);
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
