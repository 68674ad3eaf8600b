// The folder picker: a folder browser over the owner form, opened at a start folder.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

// Shows the folder browser with the caption as its title, over the owner (the active window
// when none is given), opened at the start folder (the browser's default place when it is
// empty). folder receives the chosen folder, trimmed and ending with "/", or "" when nothing
// was chosen. Never raises.
void browseforfolder(QWidget* owner, const std::string& caption, const std::string& startfolder,
                     std::string& folder);

// The picker's result for a path the browser gave: trimmed, with a trailing "/"; "" for none.
std::string pickedfolder(const QString& path);
