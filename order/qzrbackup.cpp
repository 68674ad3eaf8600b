#include "order/qzrbackup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "platform/system.h"

namespace fs = std::filesystem;

namespace {

// The part of a name before its last point (the whole name without one).
std::string stem(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool isnumberedext(const std::string& ext) {
  if (ext.size() < 2 || ext[0] != '.') return false;
  return std::all_of(ext.begin() + 1, ext.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

TQZRBackup::TQZRBackup(const std::string& FullPath) : pBackupCount(3) {
  const auto slash = FullPath.find_last_of("/\\");
  if (slash == std::string::npos) {
    pFileName = FullPath;
  } else {
    pFolder = FullPath.substr(0, slash + 1);
    pFileName = FullPath.substr(slash + 1);
  }
}

TQZRBackup::TQZRBackup(const std::string& Folder, const std::string& FileName, int BackupCount)
    : pBackupCount(BackupCount), pFolder(Folder.empty() ? std::string() : addslash(Folder)), pFileName(FileName) {}

std::string TQZRBackup::withext(const std::string& ext) const { return pFolder + stem(pFileName) + ext; }

std::string TQZRBackup::copyname(int n) const { return withext("." + zerofill(inttotext(n), 3)); }

bool TQZRBackup::Backup() {
  if (copyfilebyblock(pFolder + pFileName, withext(".000")) != 0) return false;
  // The copies: the file's stem with a numeric extension, sorted by name.
  std::vector<std::string> copies;
  const std::string base = stem(pFileName);
  std::error_code ec;
  for (fs::directory_iterator it(pFolder.empty() ? fs::path(".") : fs::path(pFolder), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) continue;
    const std::string ext = name.substr(base.size());
    if (isnumberedext(ext)) copies.push_back(name);
  }
  // Longer numbers are later numbers; among equal lengths the names sort as the numbers do.
  std::sort(copies.begin(), copies.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  for (int i = static_cast<int>(copies.size()) - 1; i >= 0; --i) {
    const std::string target = base + "." + zerofill(inttotext(i + 1), 3);
    // A copy that cannot move up stops the rotation: the copies below it would replace it.
    if (copies[static_cast<std::size_t>(i)] != target &&
        renamefile(pFolder + copies[static_cast<std::size_t>(i)], pFolder + target) != 0)
      return false;
    copies[static_cast<std::size_t>(i)] = target;
  }
  while (static_cast<int>(copies.size()) > std::max(pBackupCount, 0)) {
    (void)deletefile(pFolder + copies.back());
    copies.pop_back();
  }
  return true;
}

bool TQZRBackup::Restore(int Revision) {
  const std::string source = copyname(Revision);
  if (!platform::fileexists(source)) return false;
  const std::string restoring = withext(".$$$");
  if (copyfilebyblock(source, restoring) != 0) return false;
  // The file as it is becomes copy 1 first; a file that is gone is simply put back.
  if (platform::fileexists(pFolder + pFileName) && !Backup()) {
    (void)deletefile(restoring);
    return false;
  }
  return movefile(restoring, pFolder + pFileName) == 0;
}
