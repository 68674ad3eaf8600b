/*
 * Answers questions about the running process from /proc, the environment and the file system. The
 * command line, the program path override and the fixed debugger answer live in function-local
 * statics, so each is built at first use and the setters replace the value that later queries
 * read. The temporary folder functions build on each other: temporaryfolder() picks the base,
 * privatetempfolder() finds or makes a private folder below it under a lock, and an exit handler
 * removes the extra folders left empty. Failures come back as empty strings, false or an errno
 * value.
 */
#include "system.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::vector<std::string>& args() {
  static std::vector<std::string> a = [] {
    std::vector<std::string> v;
    // The kernel gives the arguments as one block with a zero byte after each, so an empty
    // argument is kept: the bytes of prog, 0, 0, x, 0 give "prog", "" and "x".
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string cur;
    for (char c : all) {
      if (c == '\0') {
        v.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    // Text after the last zero byte still counts as an argument.
    if (!cur.empty()) v.push_back(cur);
    return v;
  }();
  return a;
}

std::string& exeoverride() {
  static std::string s;
  return s;
}

// -1 means no fixed answer; 0 and 1 are answers that tracedbydebugger() gives without reading the
// process status.
int& debuggeranswer() {
  static int a = -1;
  return a;
}

std::string strip(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // A lone "/" keeps its slash, so the root folder does not turn into an empty path; "/a//"
  // becomes "/a".
  return p;
}

// Uses lstat, so a symbolic link is judged as a link and fails even when it points to a private
// folder. Any group or other permission bit fails too: 0700 & 077 is 0, but 0750 & 077 is 050.
bool isprivatefolder(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

void setcommandline(std::vector<std::string> a) { args() = std::move(a); }

const std::vector<std::string>& commandline() { return args(); }

int paramcount() {
  const auto& a = args();
  // The program name is not counted, and an empty list gives 0 rather than -1.
  return a.empty() ? 0 : static_cast<int>(a.size()) - 1;
}

std::string paramstr(int index) {
  const auto& a = args();
  if (index < 0 || index >= static_cast<int>(a.size())) return {};
  return a[static_cast<std::size_t>(index)];
}

std::string executablepath() {
  if (!exeoverride().empty()) return exeoverride();
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without the link, the name the program was started with is the best answer left; it may be
  // relative.
  if (ec) return paramstr(0);
  return p.string();
}

void setexecutablepath(std::string path) { exeoverride() = std::move(path); }

int processid() { return static_cast<int>(::getpid()); }

bool tracedbydebugger() {
  if (debuggeranswer() >= 0) return debuggeranswer() == 1;
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      // "TracerPid:" is 10 characters long; the stream extraction then skips the blank space
      // before the number. A tracer id of 0 means nobody is tracing.
      std::istringstream v(line.substr(10));
      long pid = 0;
      v >> pid;
      return pid != 0;
    }
  }
  return false;
}

// Setting these values also stops glibc from adjusting the mmap threshold by itself, so both
// limits stay fixed.
void keepfreedmemory() {
#ifdef __GLIBC__
  ::mallopt(M_MMAP_THRESHOLD, 8 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
}

void setdebuggeranswer(int answer) { debuggeranswer() = answer; }

std::string getenvironment(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

int setenvironment(const std::string& name, const std::string& value) {
  // A name with "=" could not be told apart from its value in the environment, so it is refused
  // before the system is asked.
  if (name.empty() || name.find('=') != std::string::npos) return EINVAL;
  return ::setenv(name.c_str(), value.c_str(), 1) == 0 ? 0 : errno;
}

std::string documentsfolder() {
  const std::string xdg = getenvironment("XDG_DOCUMENTS_DIR");
  if (!xdg.empty()) return strip(xdg);
  const std::string home = getenvironment("HOME");
  if (home.empty()) return {};
  return strip(home) + "/Documents";
}

std::string publicdocumentsfolder() {
  const std::string v = getenvironment("VANTORRA_PUBLIC_DOCUMENTS");
  return v.empty() ? std::string("/srv/Documents") : strip(v);
}

namespace {

// Fresh private folders this program made because the usual name was taken, each with the
// process that made it. Left to the end of the program on purpose (no destructor runs
// before the exit handler that reads them).
struct tfreshfolders {
  std::mutex lock;
  std::vector<std::pair<pid_t, std::string>> made;
};

tfreshfolders& freshfolders() {
  static auto* folders = new tfreshfolders;
  return *folders;
}

// At exit, the fresh folders of this process go when nothing was left in them (rmdir removes
// only an empty folder); a forked child leaves its parent's alone.
void removeemptyfreshfolders() {
  tfreshfolders& f = freshfolders();
  const std::lock_guard<std::mutex> hold(f.lock);
  for (const auto& [pid, folder] : f.made)
    if (pid == ::getpid()) (void)::rmdir(folder.c_str());
}

}  // namespace

std::string temporaryfolder() {
  const std::string base = getenvironment("TMPDIR");
  return base.empty() || !folderexists(base) ? std::string("/tmp") : strip(base);
}

std::string privatetempfolder() {
  static std::mutex lock;
  static std::string cachedbase;
  static std::string cached;
  const std::lock_guard<std::mutex> hold(lock);
  const std::string base = temporaryfolder();
  // The cached folder is checked again at each call, since it may have been deleted or opened to
  // others in the meantime. The trailing "/" has to go first, because lstat on "link/" would
  // follow the link.
  if (!cached.empty() && base == cachedbase && isprivatefolder(strip(cached))) return cached;
  cachedbase = base;
  // The result of mkdir is not looked at: the folder normally exists from an earlier run, and
  // isprivatefolder() decides in either case.
  const std::string mine = base + "/vantorra-" + std::to_string(::getuid());
  ::mkdir(mine.c_str(), 0700);
  if (isprivatefolder(mine)) {
    cached = mine + "/";
    return cached;
  }
  // The usual name is taken by something we cannot trust (another owner, a link, a plain
  // file, a folder open to others): a fresh folder of this process, removed at exit when empty.
  std::string tmpl = base + "/vantorra-XXXXXX";
  // mkdtemp writes the chosen name into tmpl and returns a pointer to that same buffer, so made is
  // valid as long as tmpl is.
  if (char* made = ::mkdtemp(tmpl.data())) {
    cached = std::string(made) + "/";
    tfreshfolders& f = freshfolders();
    const std::lock_guard<std::mutex> holdfresh(f.lock);
    // Registered with the first folder only, so the handler runs once however many folders are
    // made.
    if (f.made.empty()) (void)std::atexit(removeemptyfreshfolders);
    f.made.emplace_back(::getpid(), made);
    return cached;
  }
  // Nothing is cached after a failure, so the next call tries again.
  cached.clear();
  return base + "/";
}

std::string hostname() {
  char buf[256] = {};
  // One byte less than the buffer is offered, so the last byte stays zero and a cut name is still
  // terminated.
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

bool folderexists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileexists(const std::string& path) {
  struct stat st {};
  // Anything that exists and is not a folder counts, devices and sockets included; stat follows
  // links, so a dangling link does not.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool forcefolders(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The outcome is read from the disk because create_directories returns false for a folder that
  // already exists.
  return folderexists(path);
}

std::string claimfreshfile(const std::string& folder, const std::string& prefix, const std::string& suffix) {
  std::string name = folder;
  if (!name.empty() && name.back() != '/') name += '/';
  name += prefix + "XXXXXX" + suffix;
  // mkstemps replaces the six X in place and needs the suffix length to find them. It creates the
  // file as it picks the name, which is what reserves it.
  const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return {};
  ::close(fd);
  return name;
}

}  // namespace platform
