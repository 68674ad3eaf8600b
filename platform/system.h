// The process and its surroundings: command line, program file, process id, debugger,
// environment, the user's folders and the private temporary folder.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Command line: parameter 0 is the program, then the parameters as given. Read from the
// process at first use unless set (the program's main and tests set it).
void setcommandline(std::vector<std::string> args);
const std::vector<std::string>& commandline();
int paramcount();                   // number of parameters after the program
std::string paramstr(int index);    // empty outside the range

// Full path of the running program file. Tests may point it elsewhere.
std::string executablepath();
void setexecutablepath(std::string path);  // an empty path returns to the real one

int processid();

// The heap keeps up to 16 MB of freed memory for what is allocated next instead of handing it
// back to the system after each piece of work, and serves blocks up to 8 MB from it. Reading,
// converting and writing a file allocates and frees its buffers every time; memory handed
// back must be faulted in again page by page, which cost more than the work itself (three
// times over for a record set on a virtual machine). Called once at start.
void keepfreedmemory();

// The process is traced (a debugger is attached), from the process status. The answer can
// be fixed for tests.
bool tracedbydebugger();
void setdebuggeranswer(int answer);  // -1: ask the system; 0: no; 1: yes

std::string getenvironment(const std::string& name);  // empty when unset
int setenvironment(const std::string& name, const std::string& value);  // 0 or errno

// The user's documents folder: XDG_DOCUMENTS_DIR, else ~/Documents. No trailing "/".
std::string documentsfolder();
// The documents folder shared by all users of the machine: VANTORRA_PUBLIC_DOCUMENTS,
// else /srv/Documents. No trailing "/".
std::string publicdocumentsfolder();

// The temporary folder: $TMPDIR when it names a folder, else /tmp. No trailing "/".
std::string temporaryfolder();

// A temporary folder that belongs to this user alone: temporaryfolder() followed by
// "vantorra-" and the user id, created with mode 0700. A folder of that name that is not
// ours, not a real folder or open to others is never used; a fresh private folder of this
// process is made instead, and removed when the program exits if nothing is left in it.
// Follows a change of TMPDIR. Ends with "/".
std::string privatetempfolder();

std::string hostname();

// Folders and files.
bool folderexists(const std::string& path);
bool fileexists(const std::string& path);
bool forcefolders(const std::string& path);  // creates the folder and missing parents
// Claims a file of a name no other process holds: folder + prefix + six random characters
// + suffix, created empty with mode 0600. Empty when the folder takes no new file. Two
// programs writing their scratch files at the same moment never share one.
std::string claimfreshfile(const std::string& folder, const std::string& prefix, const std::string& suffix);

}  // namespace platform
