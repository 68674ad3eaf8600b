// Numbered backups of one file: copies beside it named after the file with the extensions
// ".001", ".002", ... (the newest is ".001"; Users.data has the copies Users.001, Users.002),
// and any of them put back. Only names whose extension is a point followed by digits are
// copies, so the file itself and the ".$$$" file of a restore never count as one.
#pragma once

#include <string>

class TQZRBackup {
 public:
  // Folder and name split off FullPath; three copies kept.
  explicit TQZRBackup(const std::string& FullPath);
  // Folder gets a trailing separator (an empty folder stays empty).
  TQZRBackup(const std::string& Folder, const std::string& FileName, int BackupCount);

  // The file becomes copy 1, older copies move up a number (gaps close) and those beyond the
  // count are deleted. False, with nothing renumbered or deleted, when the file could not be
  // copied.
  [[nodiscard]] bool Backup();
  // Restore(1).
  [[nodiscard]] bool Restore() { return Restore(1); }
  // Puts copy Revision back in place of the file, after a Backup of the file as it was. False
  // and nothing changed when that copy does not exist or cannot be read.
  [[nodiscard]] bool Restore(int Revision);

  // The name of copy n (n as three digits, wider above 999).
  [[nodiscard]] std::string copyname(int n) const;

  int pBackupCount;
  std::string pFolder;
  std::string pFileName;

 private:
  [[nodiscard]] std::string withext(const std::string& ext) const;
};
