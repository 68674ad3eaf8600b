// Files of the disk-space check: the batch file in the program's folder and its two output
// files in the temporary folder.
#pragma once

inline constexpr const char* SizeBatchFile = "Maxsize.bat";
inline constexpr const char* HostnameFile = "hostname.txt";
inline constexpr const char* FreeSpaceFile = "freespace.txt";
