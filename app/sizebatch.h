// The disk-space batch file: a small sh script in the program's folder, written at start from
// the folders that have a size limit, run at the beginning of every check pass, which waits
// for it before it reads what the batch wrote. It writes the machine's host name to
// "hostname.txt" first, then for each such folder the free bytes of the folder's disk
// ("<n> bytes free") to "freespace.txt" in the temporary folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/inifile.h"
#include "platform/stringlist.h"

class tmonitorhost;

// Settings of the disk-space alert, read from the section "_Alerts" of the configuration:
// UrgentHosts (host names, separated by "," or ";", that get the urgent form; none by
// default) and the texts of the urgent form.
struct turgentsettings {
  platform::StringList hosts;
  std::string heading;    // UrgentHeading
  std::string access;     // UrgentAccess
  std::string company;    // UrgentCompany
  std::string step1;      // UrgentStep1
  std::string step2;      // UrgentStep2
  void read(const platform::IniFile& ini);
  bool isurgent(const std::string& host) const;
};

// What tells one configuration's batch and output files from another's, so that two monitors
// started from one program folder with two configuration files never remove or overwrite each
// other's files: empty for the default configuration file (its files keep the names
// "Maxsize.bat", "hostname.txt" and "freespace.txt"); for any other, the file's name without
// its extension reduced to letters, digits, "-", "_" and "." (at most 40 of them), "-" and
// eight hex digits of its full path ("Monitor2-1f3a09bc").
std::string sizebatchtag(const std::string& configname, const std::string& defaultconfigname);

class tsizebatch {
 public:
  // The batch file in the program's folder, its output in the temporary folder, with the
  // names of the default configuration.
  tsizebatch();
  // With a tag the output files are "hostname-<tag>.txt" and "freespace-<tag>.txt".
  tsizebatch(std::string batchfile, std::string outputfolder, const std::string& tag = "");
  // The batch of a configuration file: "Maxsize.bat", or "Maxsize-<tag>.bat" with the tag of
  // the file, in the program's folder; its output in the temporary folder.
  static tsizebatch forconfiguration(const std::string& configname, const std::string& defaultconfigname);

  const std::string& batchfile() const { return batchfile_; }
  const std::string& outputfolder() const { return outputfolder_; }
  const std::string& hostnamefile() const { return hostnamefile_; }
  const std::string& freespacefile() const { return freespacefile_; }
  // Where a run names each folder before it goes to it: after a stop, the folder it was at.
  const std::string& folderfile() const { return folderfile_; }

  // The Names of the configuration's folders that the batch visits: those whose Size, read
  // with default "0", is above 0, in section order.
  [[nodiscard]] static std::vector<std::string> batchfolders(const platform::IniFile& ini);

  // The script for the folders of the configuration whose Size is above 0, with the log line
  // "Added folder to batch: ..." for each.
  std::string script(const platform::IniFile& ini, tmonitorhost& host) const;
  // Writes the batch file (also when no folder qualifies); false with a log line on failure.
  bool createsizebatch(const platform::IniFile& ini, tmonitorhost& host) const;
  // A run that was stopped: the folder it was at (empty when it had reached none) and its
  // process group. A process that waits on a dead mount in the kernel outlives the stop; it
  // stays in that group.
  struct tstopped {
    std::string folder;
    int group = 0;
  };
  // Runs the batch file and waits for its end, calling waiting about every 10 ms meanwhile
  // (the window lets its messages run there). A batch still running after timeoutms, or when
  // waiting returns false (the program is closing), is stopped with all it started (a "df"
  // hung on a dead network mount included), and stopped, when given, says where it was.
  // False with error when it could not be started or did not end. The folders of leftout (by
  // Name) are left out of the run; the host name is written first, whatever the folders do.
  [[nodiscard]] bool run(const std::function<bool()>& waiting, int timeoutms, std::string& error,
                         const std::vector<std::string>& leftout = {}, tstopped* stopped = nullptr) const;

  // Reads "freespace.txt": the first line holding "bytes free" gives the free bytes.
  // totalspace is left as it was (with the log line "Cannot read textfile") when no number
  // can be read.
  void readfreespace(tmonitorhost& host, std::int64_t& totalspace) const;
  // Reads "hostname.txt": its first line, trimmed and in lower case.
  void ReadHostname(tmonitorhost& host, std::string& Hostname) const;

  // Removes the batch file and its output, each followed by its log line (the folder file
  // goes without one).
  void deletefiles(tmonitorhost& host) const;

 private:
  std::string batchfile_;
  std::string outputfolder_;
  std::string hostnamefile_;
  std::string freespacefile_;
  std::string folderfile_;
};

// A byte count for the alert: "1.50 GB" from 1000000000 bytes up, "12.00 MB" from 1000000
// up, otherwise "999999.00 Bytes" (decimal thresholds, binary divisors).
std::string sizetext(std::int64_t bytes);

// The text as one sh word: in single quotes, each ' written as '\''.
std::string shellquote(const std::string& text);

// The disk-space alert of a folder: heading, lines and subject for the host.
struct tdiskalert {
  std::string subject;
  platform::StringList body;
};
// freespacefile: where the batch's free-space output is, for the urgent form's reference line.
tdiskalert makediskalert(const std::string& host, const std::string& folder, std::int64_t sizelimit,
                         std::int64_t freebytes, const turgentsettings& urgent, const std::string& freespacefile);
