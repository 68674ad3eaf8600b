// Program folders, command-line switches and the process environment.
//
// Folder texts end with "/" unless said otherwise. The folders:
//   exefolder       the folder of the running program
//   datafolder      "files" below the program's folder, or the folder named on the first line
//                   of "filesdir.txt" in it when that folder exists; worked out once
//   localfolder     the user's documents folder (or LOCALFOLDER=base) followed by "Vantorra"
//   tempfolder      a temporary folder private to this user
//   localtempfolder tempfolder followed by "Vantorra"
#pragma once

#include <string>

#include "base/qzrtypes.h"

extern std::string productfoldername;  // "Vantorra"
extern std::string datafoldercache;    // the data folder once worked out

// The path with a trailing separator: an empty path stays empty, a path ending in "/" or "\"
// is kept, otherwise "/" is added when the path holds a "/", else the given separator.
std::string addslash(const std::string& path, const std::string& separator = "/");
// The path without one trailing "/" or "\".
std::string removeslash(const std::string& path);

std::string exename();      // full path of the running program
std::string exefolder();    // its folder, with "/"
std::string exefilename();  // its file name

std::string datafolder();
std::string localfolder();
std::string tempfolder();
std::string localtempfolder();
void maketempfolder();

// Shell folder ids the library asks for.
constexpr int CSIDL_PERSONAL = 5;          // the user's documents
constexpr int CSIDL_COMMON_DOCUMENTS = 46; // documents shared by all users
// Path of a known folder, without a trailing "/"; empty when unknown.
std::string specialfolder(int id);

// Command-line switches: a parameter matches NAME when, upper-cased, it is NAME, or its text
// up to the first "=" is NAME (a name given with a trailing "=" matches too). No "/" or "-"
// prefix. The value is the text after the first "=", trimmed, as typed; the last value given
// wins, and a bare switch after a valued one keeps the value.
bool getswitch(const std::string& name, std::string& value);
bool switchpresent(const std::string& name);

std::string getenvvalue(const std::string& name);
int setenvvalue(const std::string& name, const std::string& value);  // 0 or the error code
bool runningindebugger();
std::string processidtext();

// Database servers may be named by a token instead of carrying their password in a lab
// configuration. The tokens and passwords are read from "hostpasswords.ini" in the folder
// "config_files" of the data folder (section [Hosts], token=password; keep the file readable
// by its owner only). A text that is not a token is returned unchanged.
std::string findhostpassword(const std::string& host);
void resethostpasswords();  // forget the table read, so the file is read again

// "https://" unless plain http is asked for. TLS is always available here.
std::string httpprefix(const std::string& folder, bool plainonly);
