/*
 * Measures free disk space through a shell script written from the configuration and turns the
 * figures into alert text. createsizebatch writes the script, run executes it under a time limit,
 * and readfreespace and ReadHostname then pick up what it left in the output folder. deletefiles
 * comes last, since it removes the files those readers need. The paths are fixed when a tsizebatch
 * is built, so writer, runner and readers agree on them. A configuration other than the default
 * gets a tag in its file names, which keeps two monitors from overwriting each other's files.
 */
#include "app/sizebatch.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/monitorhost.h"
#include "app/sizefiles.h"
#include "base/QZRLib.h"
#include "platform/formatsettings.h"
#include "platform/numparse.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/textcodec.h"

namespace {

constexpr const char* AlertsSection = "_Alerts";

// The buffer is ample: the largest 64-bit count has 19 digits, plus the point and two decimals.
// With "," as the separator 1.5 becomes "1,50".
std::string format2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  const std::string& sep = platform::appformatsettings().decimalseparator;
  if (sep != ".") {
    const auto dot = s.find('.');
    if (dot != std::string::npos) s.replace(dot, 1, sep);
  }
  return s;
}

// A failed load leaves the list empty rather than partly filled, so a caller may ignore the result
// and simply find no lines.
bool readlines(const std::string& path, platform::StringList& lines) {
  try {
    lines.LoadFromFile(path);
    return true;
  } catch (const platform::StringListError&) {
    lines.Clear();
    return false;
  }
}

}  // namespace

void turgentsettings::read(const platform::IniFile& ini) {
  hosts.Clear();
  std::string list = ini.ReadString(AlertsSection, "UrgentHosts", "");
  // Semicolons become commas first, so either one separates hosts: "a; b,,c" gives a, b and c, the
  // blank entry being dropped below.
  for (char& c : list)
    if (c == ';') c = ',';
  StringList parts;
  splitline(list, parts, ',');
  for (const auto& h : parts) {
    const std::string name = platform::trimmed(h);
    if (!name.empty()) hosts.Add(name);
  }
  heading = ini.ReadString(AlertsSection, "UrgentHeading", "Attention: site support engineers");
  access = ini.ReadString(AlertsSection, "UrgentAccess",
                          "Please grant TeamViewer remote access to the lab system's support staff, "
                          "so that space can be freed on this server.");
  company = ini.ReadString(AlertsSection, "UrgentCompany", "Lab system support");
  step1 = ini.ReadString(AlertsSection, "UrgentStep1",
                         "Delete the web server's log files older than two weeks from its web-log folder.");
  step2 = ini.ReadString(AlertsSection, "UrgentStep2",
                         "Run the folder clean-up program over the web site's folder and remove files "
                         "and folders older than two weeks.");
}

// A host name that could not be read is empty and gets the ordinary alert.
bool turgentsettings::isurgent(const std::string& host) const {
  return !host.empty() && hosts.IndexOf(host) >= 0;
}

namespace {

// A file name with the tag before its extension: "hostname.txt" -> "hostname-<tag>.txt".
std::string taggedname(const std::string& name, const std::string& tag) {
  if (tag.empty()) return name;
  const auto dot = name.rfind('.');
  // Without a dot, rfind gives npos and substr takes the whole name, so "hostname" becomes
  // "hostname-<tag>".
  return name.substr(0, dot) + "-" + tag + (dot == std::string::npos ? "" : name.substr(dot));
}

// A path made absolute and free of "." and ".." steps, without looking at the disk.
std::string fullpath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(path, ec);
  // If the absolute form cannot be had, the path is normalised as given, so there is still
  // something to compare and hash.
  return (ec ? std::filesystem::path(path) : p).lexically_normal().string();
}

}  // namespace

// The default configuration has an empty tag and so the plain file names. Others get a readable
// stem plus a hash of the full path, because the stem alone would be the same for /a/lab.ini and
// /b/lab.ini.
std::string sizebatchtag(const std::string& configname, const std::string& defaultconfigname) {
  const std::string full = fullpath(configname);
  if (full == fullpath(defaultconfigname)) return {};
  std::uint32_t hash = 2166136261u;  // FNV-1a over the full path
  for (unsigned char c : full) {
    hash ^= c;
    hash *= 16777619u;
  }
  std::string stem;
  for (char c : std::filesystem::path(full).stem().string()) {
    if (stem.size() >= 40) break;
    // Bytes, not characters, are tested: "my lab.ini" gives "my_lab", and a letter of two UTF-8
    // bytes gives two underscores.
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
    stem += safe ? c : '_';
  }
  // Eight hex digits and the closing null.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
  return (stem.empty() ? std::string("config") : stem) + "-" + hex;
}

tsizebatch::tsizebatch() : tsizebatch(exefolder() + SizeBatchFile, tempfolder()) {}

// The file names are built from outputfolder_, so the class must declare it before them: members
// are initialised in declaration order, not in the order written here.
tsizebatch::tsizebatch(std::string batchfile, std::string outputfolder, const std::string& tag)
    : batchfile_(std::move(batchfile)),
      outputfolder_(addslash(outputfolder)),
      hostnamefile_(outputfolder_ + taggedname(HostnameFile, tag)),
      freespacefile_(outputfolder_ + taggedname(FreeSpaceFile, tag)),
      folderfile_(outputfolder_ + taggedname(BatchFolderFile, tag)) {}

tsizebatch tsizebatch::forconfiguration(const std::string& configname, const std::string& defaultconfigname) {
  const std::string tag = sizebatchtag(configname, defaultconfigname);
  return tsizebatch(exefolder() + taggedname(SizeBatchFile, tag), tempfolder(), tag);
}

// Between single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string shellquote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string tsizebatch::script(const platform::IniFile& ini, tmonitorhost& host) const {
  StringList sections;
  ini.ReadSections(sections);
  std::string folders;
  for (const auto& section : sections) {
    const std::string size = ini.ReadString(section, "Size", "0");
    // A section without a Size reads as "0" and is passed over, so sections that hold only
    // settings add no folder. batchfolders applies the same test; change both together.
    if (texttoint(size) <= 0) continue;
    const std::string name = ini.ReadString(section, "Name", "");
    // Each folder in a subshell, so one folder's "cd" does not move the next; a folder that
    // cannot be entered reports nothing rather than another disk. A folder named among the
    // batch's arguments is left out. The folder is named on the batch's output before it is
    // entered, so that a stopped run tells which folder it waited on.
    folders += "leftout " + shellquote(name) + " \"$@\" || { printf '%s\\n' " + shellquote(name) + "; (cd -- " +
               shellquote(name) + " &&\n";
    // df -P keeps a file system on one row, so row 2 is the data and column 4 the available bytes.
    // The words "bytes free" are the mark readfreespace searches for. A folder that is entered
    // replaces the figure written before it.
    folders += " df -P -B1 . | awk 'NR==2{print $4 \" bytes free\"}' > " + shellquote(freespacefile()) + "); }\n";
    host.logplain("Added folder to batch: " + name + ", MaxSize: " + size);
  }
  // With no folder to measure the script is empty, and createsizebatch still writes it, so run
  // finds a file.
  if (folders.empty()) return {};
  // The host name first, so that no folder the batch cannot reach keeps it from being written.
  return "hostname > " + shellquote(hostnamefile()) + "\n" +
         "leftout() { f=$1; shift; for a in \"$@\"; do [ \"$a\" = \"$f\" ] && return 0; done; return 1; }\n" + folders;
}

std::vector<std::string> tsizebatch::batchfolders(const platform::IniFile& ini) {
  StringList sections;
  ini.ReadSections(sections);
  std::vector<std::string> out;
  for (const auto& section : sections)
    if (texttoint(ini.ReadString(section, "Size", "0")) > 0) out.push_back(ini.ReadString(section, "Name", ""));
  return out;
}

bool tsizebatch::createsizebatch(const platform::IniFile& ini, tmonitorhost& host) const {
  std::string error;
  if (platform::writefileatomic(batchfile_, script(ini, host), &error)) return true;
  host.logplain(error);
  return false;
}

// True means the batch ended by itself; its exit code is not examined. On false, error says why,
// and stopped, if given, is filled only when a started batch had to be stopped.
bool tsizebatch::run(const std::function<bool()>& waiting, int timeoutms, std::string& error,
                     const std::vector<std::string>& leftout, tstopped* stopped) const {
  if (!platform::fileexists(batchfile_)) {
    error = "No batch file " + batchfile_;
    return false;
  }
  platform::ProcessHandle batch;
  std::vector<std::string> args = {"sh", batchfile_};
  // The script sees these as "$@" and its leftout function skips the folders named there.
  args.insert(args.end(), leftout.begin(), leftout.end());
  platform::ProcessFiles files;
  // Standard output carries the folder names the script prints, which stop reads back.
  files.Output = folderfile_;
  if (!platform::startprocess("sh", args, "", files, batch, error)) {
    error = "Cannot start the batch file " + batchfile_ + ": " + error;
    return false;
  }
  // Where a stopped run was: the last folder it named.
  const auto stop = [&] {
    const int group = batch.pid;
    platform::stopprocess(batch);
    if (!stopped) return;
    stopped->group = group;
    stopped->folder.clear();
    StringList named;
    if (readlines(folderfile_, named) && named.Count() > 0) stopped->folder = named[named.Count() - 1];
  };
  // A steady clock keeps the limit right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
  int exitcode = 0;
  // The wait is short so that the deadline and the waiting callback are checked between rounds; an
  // empty callback is allowed.
  while (!platform::waitforprocess(batch, 10, exitcode)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      stop();
      // 30000 is reported as "30 seconds", 1500 as "1500 ms".
      const std::string limit = timeoutms % 1000 == 0 ? inttotext(timeoutms / 1000) + " seconds"
                                                      : inttotext(timeoutms) + " ms";
      error = "The batch file " + batchfile_ + " did not finish within " + limit + " and was stopped";
      return false;
    }
    if (waiting && !waiting()) {
      stop();
      error = "The batch file " + batchfile_ + " was stopped: the program is closing";
      return false;
    }
  }
  return true;
}

// Only the first line with the mark counts. totalspace keeps its former value when there is no
// such line or its number cannot be parsed.
void tsizebatch::readfreespace(tmonitorhost& host, std::int64_t& totalspace) const {
  StringList lines;
  readlines(freespacefile(), lines);
  for (const auto& line : lines) {
    const auto at = line.find("bytes free");
    if (at == std::string::npos) continue;
    std::string text = platform::trimmed(line.substr(0, at));
    text = replacedtext(text, ",", "");
    // Also accepts a directory listing's last line: "2 Dir(s) 1,234 bytes free" is reduced to "2
    // 1234", and the last piece, 1234, is the figure.
    text = replacedtext(text, "Dir(s)", "");
    text = platform::trimmed(text);
    StringList pieces;
    splitnonempty(text, ' ', pieces);
    std::int64_t value = 0;
    if (pieces.Count() > 0 && platform::tryparseint64(pieces[pieces.Count() - 1], value))
      totalspace = value;
    else
      host.logplain("Cannot read textfile");
    return;
  }
}

// Hostname is left as it was when the file is missing or has no lines.
void tsizebatch::ReadHostname(tmonitorhost& host, std::string& Hostname) const {
  const std::string path = hostnamefile();
  if (!platform::fileexists(path)) {
    host.logplain("Hostname file does not exist: " + path);
    return;
  }
  StringList lines;
  if (!readlines(path, lines) || lines.Count() == 0) {
    host.logplain("Hostname file is empty: " + path);
    return;
  }
  Hostname = platform::tolowerutf8(platform::trimmed(lines[0]));
  host.logplain("Hostname: " + Hostname);
}

// Results of the removals are ignored, so a file that is already gone does not stop the rest.
void tsizebatch::deletefiles(tmonitorhost& host) const {
  std::remove(freespacefile().c_str());
  host.logplain("Deleted Free Space");
  std::remove(hostnamefile().c_str());
  host.logplain("Deleted Hostname");
  std::remove(batchfile_.c_str());
  host.logplain("Deleted Batch File");
  std::remove(folderfile_.c_str());
}

// The unit changes at powers of ten but the division is by powers of two, so 1000000000 shows as
// 0.93 GB and 999999 still as 999999.00 Bytes.
std::string sizetext(std::int64_t bytes) {
  const double v = static_cast<double>(bytes);
  if (bytes >= 1000000000) return format2(v / 1073741824.0) + " GB";
  if (bytes >= 1000000) return format2(v / 1048576.0) + " MB";
  return format2(v) + " Bytes";
}

// The heading is common to both forms. An ordinary host gets a short note and returns early; an
// urgent one gets the configured texts and steps, the path of the free-space file and an URGENT
// subject.
tdiskalert makediskalert(const std::string& host, const std::string& folder, std::int64_t sizelimit,
                         std::int64_t freebytes, const turgentsettings& urgent, const std::string& freespacefile) {
  tdiskalert alert;
  auto& b = alert.body;
  b.Add("<h1 style=\"background-color:#007bff; padding: 1rem; text-align: center; color: white; "
        "border-radius: 8px;\">Space on " +
        host + " has exceeded " + sizetext(sizelimit) + " out of " + sizetext(freebytes) + "</h1>");
  if (!urgent.isurgent(host)) {
    b.Add("<p>Please check the space on this PC.</p>");
    b.Add("<footer style=\"text-align: center;\"><hr> Drenmor monitoring " + folder + " </footer>");
    alert.subject = "Space is low on " + host;
    return alert;
  }
  const std::string h2style =
      "text-align: center; background-color:#9e007e; color:white; padding: 0.25rem; border-radius: 8px;";
  b.Add("<h2 style=\"" + h2style + "\">" + urgent.heading + "</h2>");
  b.Add("<p>" + urgent.access + "</p>");
  b.Add("<h2 style=\"" + h2style + "\">" + urgent.company + "</h2>");
  b.Add("<h3>Once Teamviewer access has been granted please follow these steps:</h3>");
  b.Add("<ul><li>" + urgent.step1 + "</li>");
  b.Add("<li>" + urgent.step2 + "</li></ul>");
  b.Add("For reference the batch file results can be found at <code>" + freespacefile + "</code>");
  b.Add("<footer style=\"text-align: center;\"><hr> Drenmor monitoring " + folder + "</footer>");
  alert.subject = "URGENT: Disk Space on " + host + " is low";
  return alert;
}
