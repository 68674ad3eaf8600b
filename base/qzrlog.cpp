#include "base/qzrlog.h"

#include <iostream>
#include <stdexcept>

#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrsystem.h"
#include "platform/formatsettings.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "base/caughtexception.h"

namespace {

constexpr int DefaultMaxAge = 21;

std::string folderof(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The extension of the file name, with its dot; "" when it has none.
std::string extensionof(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

std::string defaultlogname() {
  const std::string folder = localfolder() + "logs";
  if (!platform::folderexists(folder)) platform::forcefolders(folder);
  const std::string exe = exefilename();
  const std::string ext = extensionof(exe);
  const std::string base = exe.substr(0, exe.size() - ext.size());
  return folder + "/" + base + "." + todayddmmyy().substr(0, 2) + ".log";
}

TQZRLog::TQZRLog(const std::string& aLogName, int aMaxAge)
    : pMaxAge(aMaxAge), pLogName(aLogName.empty() ? defaultlogname() : aLogName) {
  CleanUpLogs();
  pOpened = openforwrite(pTextFile, pLogName, true);
  pUserIP = localipaddress();
}

TQZRLog::~TQZRLog() {
  try {
    close();
  } catch (...) {
    // A destructor raises nothing: callers that care call close() themselves; the session
    // log keeps the reason, as this log's own file is what failed.
    logcaughtexception("Closing log " + pLogName);
  }
}

// Appends every buffered line to the file and closes it: 0 when done, -1 when the file did
// not open, otherwise the IO error of the write.
int TQZRLog::appendbuffer() {
  if (!openforwrite(pTextFile, pLogName, true)) return -1;
  int error = 0;
  for (const std::string& line : pMessages) {
    const int r = pTextFile.writeln(line);
    if (error == 0) error = r;
  }
  int r = pTextFile.flush();
  if (error == 0) error = r;
  r = pTextFile.close();
  if (error == 0) error = r;
  pOpened = false;
  return error;
}

void TQZRLog::echoandbuffer(const std::string& line, int limit) {
  if (pWriteToConsole) std::cout << line << std::endl;
  if (pMemo) {
    if (pStripFunctionName) {
      const std::size_t colon = line.find(':');
      pMemo->addline(platform::trimmed(colon == std::string::npos ? line : line.substr(colon + 1)));
    } else {
      pMemo->addline(line);
    }
    if (pAutoScroll) pMemo->scrolltoend();
  }
  if (pMessages.Count() < limit) {
    pMessages.Add(line);
    return;
  }
  if (!line.empty()) pMessages.Add(line);
  const int error = appendbuffer();
  // Lines held while the file cannot be opened are dropped here.
  pMessages.Clear();
  if (error > 0) throw std::runtime_error("I/O error " + std::to_string(error) + " writing " + pLogName);
}

std::string TQZRLog::LogMessage(const std::string& aMessage, int aLogLevel) {
  if (aLogLevel > pLevel) return aMessage;
  const std::string line =
      pAddDate ? platform::datetimetostr(platform::now(), platform::appformatsettings()) + ": " + pUserIP +
                     " " + aMessage
               : aMessage;
  echoandbuffer(line, pMaxLogCount);
  if (pSaveOnLog && !pMessages.Empty()) {
    // The buffer holds this line, and any held back while the file could not be opened.
    const int error = appendbuffer();
    if (error == 0)
      pMessages.Clear();
    else if (error > 0)
      echoandbuffer("Could not write to file: " + pLogName, pMaxLogCount);
  }
  return line;
}

void TQZRLog::LogList(const StringList& aList, int aLogLevel) {
  for (const std::string& line : aList) LogMessage(line, aLogLevel);
}

void TQZRLog::FlushLog() {
  const int saved = pMaxLogCount;
  pMaxLogCount = 0;
  try {
    echoandbuffer("", 0);
  } catch (...) {
    pMaxLogCount = saved;
    throw;
  }
  pMaxLogCount = saved;
}

void TQZRLog::CleanUpLogs() {
  if (pMaxAge == 0) pMaxAge = DefaultMaxAge;
  deleteoldfiles(folderof(pLogName), "*" + extensionof(pLogName), pMaxAge);
}

void TQZRLog::SetLogName(const std::string& Value) {
  if (Value == pLogName) return;
  if (pOpened || pTextFile.isopen()) {
    try {
      FlushLog();
    } catch (...) {
      logcaughtexception("Log " + pLogName);
      return;
    }
    if (pTextFile.isopen() && pTextFile.close() != 0) return;
    pOpened = false;
  }
  pLogName = Value;
  pOpened = openforwrite(pTextFile, pLogName, true);
}

void TQZRLog::close() {
  if (closed_) return;
  closed_ = true;
  bool failed = false;
  if (!pMessages.Empty()) {
    failed = appendbuffer() != 0;
    pMessages.Clear();
  }
  if (pTextFile.isopen() && pTextFile.close() != 0) failed = true;
  pOpened = false;
  if (failed) throw std::runtime_error("Could not close logfile: " + pLogName);
}

std::string TQZRLog::LastMessage() const { return pMessages.Empty() ? std::string() : pMessages[pMessages.Count() - 1]; }
