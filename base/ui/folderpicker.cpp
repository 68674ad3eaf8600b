/*
 * Asks for a folder through Qt's directory dialog and returns it in one fixed form, so callers can
 * append a file name directly.
 */
#include "base/ui/folderpicker.h"

#include <QApplication>
#include <QFileDialog>

#include "base/qzrfolders.h"
#include "base/caughtexception.h"

std::string pickedfolder(const QString& path) {
  const std::string folder = path.trimmed().toStdString();
  // An empty path must stay empty: a slash added to it would make a cancelled choice look like a
  // folder.
  if (folder.empty()) return folder;
  return addslash(folder, "/");
}

void browseforfolder(QWidget* owner, const std::string& caption, const std::string& startfolder,
                     std::string& folder) {
  folder.clear();
  try {
    if (!owner) owner = QApplication::activeWindow();
    const QString chosen = QFileDialog::getExistingDirectory(
        owner, QString::fromStdString(caption), QString::fromStdString(startfolder), QFileDialog::ShowDirsOnly);
    folder = pickedfolder(chosen);
  } catch (...) {
    folder.clear();
    logcaughtexception("Folder choice");
  }
}
