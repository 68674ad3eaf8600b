// The monitor's configuration file: the section "_Active" with the daily active hours and one
// section per watched folder (or folder and variant) with its limits and alert recipient.
#pragma once

#include <string>

namespace platform {
class IniFile;
}

// Name of the configuration file: the INI= switch, else "config_files/Drenmor.ini" in the
// data folder. The folder is not created.
std::string findconfigname();
// The default name: "config_files/Drenmor.ini" in the data folder.
std::string defaultconfigname();

// Why a configuration file that is there cannot be read (the system's words: "Permission
// denied", "Is a directory"); empty when it can be read or is not there at all.
std::string configreadproblem(const std::string& path);

// Section of a folder: the cleaned path, then "&" and the variant when there is one.
std::string foldersectionname(const std::string& folder, const std::string& variant);

// The folder-list line of a section: its Name, followed by the section's variant: the text
// after the cleaned Name when the section name starts with it followed by "&", else (a
// section named by hand) the text from the section name's first "&"; at most 30 characters,
// the "&" included. A path's own "&" ("R&D") is thus no variant. Empty without Name.
std::string folderlistline(const std::string& section, const std::string& name);

// One folder-list line taken apart: the folder path, its variant (empty when none) and the
// configuration section that holds its limits.
struct tfolderline {
  std::string folder;
  std::string variant;
  std::string section;
};

// Takes a folder-list line apart. The "&" that starts the variant is the one after which the
// configuration has the section whose Name is the text before it; the whole line is tried
// first, then each "&" from the left. Without such a section the line is a folder without
// variant (a path just added with "+"). ini may be null (then the same last rule).
tfolderline parsefolderline(const std::string& line, const platform::IniFile* ini);

// Splits a folder-list line as parsefolderline does, the variant cut to 30 characters.
void splitfolderline(const std::string& line, std::string& folder, std::string& variant,
                     const platform::IniFile* ini);

// An active-hours time as minutes after midnight: "hh:mm" with blanks allowed around the
// figures and one or two hour digits ("9:00", " 9:00" and "09:00" are all 540), at most
// "24:00". -1 when the text is no time of day written that way (an emptied edit "  :  ",
// "9.00", "25:99").
int activetimeminutes(const std::string& text);

// The text of an emptied active-hours edit: nothing but blanks, "_" and the ":".
bool blankactivetime(const std::string& text);

// A folder's Size as the file holds it: -1 (no disk-space check) or a whole number of bytes
// from 0 within 32 bits, blanks around it allowed. A Size that is not there or blank reads as
// -1. False, with bytes 0, for any other text ("100M", "3000000000", "-5").
bool readsizebytes(const std::string& text, int& bytes);

// The time written as "hh:mm" ("9:00" becomes "09:00"); a text that is no time stays as it is.
std::string normalactivetime(const std::string& text);

// Converts a typed size to the text stored as Size: with "M" (either case) the rest times
// 1048576, with "G" times 1073741824, otherwise the text as typed. False with a message when
// the rest is not a whole number or the bytes do not fit a signed 32-bit value.
bool convertsizetext(const std::string& typed, std::string& stored, std::string& error);

// Keys and defaults of a folder section.
inline constexpr const char* ActiveSection = "_Active";
inline constexpr const char* DefaultActiveFrom = "06:30";
inline constexpr const char* DefaultActiveTo = "19:30";
inline constexpr const char* DefaultLimit = "100";
inline constexpr const char* DefaultMinutes = "-1";
inline constexpr const char* DefaultLast = "-1";
