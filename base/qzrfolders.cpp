/*
 * Finds the folders the program works in, reads its command-line switches and looks up host
 * passwords kept in a settings file. exefolder is the starting point: datafolder hangs below it,
 * and datafolder in turn serves localfolder as a fallback and findhostpassword as the place of its
 * settings file. Two results outlive a call: the data folder in datafoldercache, and the password
 * table, which resethostpasswords drops. Process and environment queries go straight to the
 * platform layer.
 */
#include "base/qzrfolders.h"

#include <memory>

#include "platform/inifile.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "base/caughtexception.h"

std::string productfoldername = "Vantorra";
std::string datafoldercache;

// The separator argument counts only for a path without any "/": "data" with "\" becomes "data\",
// while "a/b" becomes "a/b/" whatever is passed.
std::string addslash(const std::string& path, const std::string& separator) {
  if (path.empty()) return path;
  const char last = path.back();
  if (last == '/' || last == '\\') return path;
  if (path.find('/') != std::string::npos) return path + "/";
  return path + separator;
}

std::string removeslash(const std::string& path) {
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) return path.substr(0, path.size() - 1);
  return path;
}

std::string exename() { return platform::executablepath(); }

// A program path without "/" gives an empty text, which addslash leaves empty, so datafolder then
// looks relative to the current folder.
std::string exefolder() {
  const std::string exe = exename();
  const auto p = exe.find_last_of('/');
  return addslash(p == std::string::npos ? std::string() : exe.substr(0, p));
}

std::string exefilename() {
  const std::string exe = exename();
  const auto p = exe.find_last_of('/');
  return p == std::string::npos ? exe : exe.substr(p + 1);
}

// The answer stays in datafoldercache, so a later change to filesdir.txt has no effect until that
// text is emptied. The default is cached even when the folder does not exist.
std::string datafolder() {
  if (!datafoldercache.empty()) return datafoldercache;
  const std::string base = exefolder() + "files";
  std::string result = base + "/";
  if (platform::folderexists(base)) {
    std::string bytes;
    if (platform::readfilebytes(base + "/filesdir.txt", bytes)) {
      StringList lines;
      lines.SetText(platform::decodefiletext(bytes));
      const std::string first = lines.Count() > 0 ? platform::trimmed(lines[0]) : std::string();
      if (platform::folderexists(first)) result = addslash(first);
    }
  }
  datafoldercache = result;
  return result;
}

std::string specialfolder(int id) {
  switch (id) {
    case CSIDL_PERSONAL: return platform::documentsfolder();
    case CSIDL_COMMON_DOCUMENTS: return platform::publicdocumentsfolder();
    default: return {};
  }
}

std::string localfolder() {
  try {
    std::string base;
    if (!getswitch("LOCALFOLDER", base)) {
      const std::string user = addslash(specialfolder(CSIDL_PERSONAL));
      const std::string shared = addslash(specialfolder(CSIDL_COMMON_DOCUMENTS));
      base = user;
      // The shared documents folder is taken only when it already holds the product folder and the
      // user's does not; with both or neither present the user's folder wins.
      if (!shared.empty() && platform::folderexists(shared + productfoldername) &&
          !platform::folderexists(user + productfoldername))
        base = shared;
    }
    const std::string folder = base + productfoldername;
    if (!platform::folderexists(folder) && !platform::forcefolders(folder)) return datafolder();
    return addslash(folder);
  } catch (...) {
    logcaughtexception("Local folder");
    return datafolder();
  }
}

std::string tempfolder() { return platform::privatetempfolder(); }

// Only builds the path; maketempfolder has to run before files are written there.
std::string localtempfolder() { return addslash(tempfolder()) + productfoldername + "/"; }

void maketempfolder() {
  const std::string folder = localtempfolder();
  if (!platform::folderexists(folder)) platform::forcefolders(folder);
}

// The loop goes on after a match so that the last valued parameter wins. With DIR=a DIR=b DIR the
// value ends as "b"; the bare DIR only sets found.
bool getswitch(const std::string& name, std::string& value) {
  const std::string want = platform::toupperutf8(name);
  bool found = false;
  value.clear();
  for (int i = 1; i <= platform::paramcount(); ++i) {
    const std::string param = platform::paramstr(i);
    const std::string upper = platform::toupperutf8(param);
    if (upper == want) {
      found = true;
      continue;
    }
    const auto eq = param.find('=');
    if (eq == std::string::npos) continue;
    const std::string before = platform::toupperutf8(param.substr(0, eq));
    if (before == want || before + "=" == want) {
      found = true;
      value = platform::trimmed(param.substr(eq + 1));
    }
  }
  return found;
}

bool switchpresent(const std::string& name) {
  std::string value;
  return getswitch(name, value);
}

std::string getenvvalue(const std::string& name) { return platform::getenvironment(name); }

int setenvvalue(const std::string& name, const std::string& value) {
  return platform::setenvironment(name, value);
}

bool runningindebugger() { return platform::tracedbydebugger(); }

std::string processidtext() { return std::to_string(platform::processid()); }

namespace {

std::unique_ptr<StringList>& hostpasswords() {
  static std::unique_ptr<StringList> table;
  return table;
}

}  // namespace

void resethostpasswords() { hostpasswords().reset(); }

// The table is read on the first call and kept, so edits to the file show only after
// resethostpasswords. Names are compared ignoring case and the first match wins.
std::string findhostpassword(const std::string& host) {
  auto& table = hostpasswords();
  if (!table) {
    table = std::make_unique<StringList>();
    platform::IniFile ini(datafolder() + "config_files/hostpasswords.ini", false);
    ini.ReadSectionValues("Hosts", *table);
  }
  if (host.empty()) return host;
  for (int i = 0; i < table->Count(); ++i)
    if (platform::sametext(table->Names(i), host)) return table->ValueFromIndex(i);
  return host;
}

std::string httpprefix(const std::string& /*folder*/, bool plainonly) {
  return plainonly ? "http://" : "https://";
}
