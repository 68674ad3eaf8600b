// The monitor's configuration file: the section "_Active" with the daily active hours and one
// section per watched folder (or folder and variant) with its limits and alert recipient.
#pragma once

#include <string>

// Name of the configuration file: the INI= switch, else "config_files/Drenmor.ini" in the
// data folder. The folder is not created.
std::string findconfigname();

// Section of a folder: the cleaned path, then "&" and the variant when there is one.
std::string foldersectionname(const std::string& folder, const std::string& variant);

// The folder-list line of a section: its Name, followed by the section name's text from its
// first "&" (at most 30 characters, the "&" included). Empty for a section without Name.
std::string folderlistline(const std::string& section, const std::string& name);

// Splits a folder-list line at its first "&" into the folder and the variant (at most 30
// characters after the "&").
void splitfolderline(const std::string& line, std::string& folder, std::string& variant);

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
