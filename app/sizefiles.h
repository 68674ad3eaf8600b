// Files of the disk-space check: the batch file in the program's folder, its two output files
// in the temporary folder, and the file where a run names each folder as it goes to it.
#pragma once

inline constexpr const char* SizeBatchFile = "Maxsize.bat";
inline constexpr const char* HostnameFile = "hostname.txt";
inline constexpr const char* FreeSpaceFile = "freespace.txt";
inline constexpr const char* BatchFolderFile = "batchfolder.txt";
