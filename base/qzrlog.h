// A writer of one text log file. Each line can carry the date, the time and the machine's IP
// address; lines are appended to the file at once or kept in a buffer and written in batches;
// they can also be echoed to standard output and to a memo on screen. Only messages up to the
// log's level are logged, and opening a log deletes old logs of the same kind in its folder.
//
// The file is open only while lines are written, so other programs can read it in between.
#pragma once

#include <string>

#include "base/qzrfiles.h"
#include "base/qzrtypes.h"

// A memo on screen that receives the log's lines; the window toolkit implements it.
class TQZRLogMemo {
 public:
  virtual ~TQZRLogMemo() = default;
  virtual void addline(const std::string& line) = 0;
  // Brings the newest line into view.
  virtual void scrolltoend() = 0;
};

class TQZRLog {
 public:
  // An empty name gives the default log: the "logs" folder of the local folder and the
  // program's file name with the extension "." + the two-digit day of the month + ".log".
  // Age 0 means 21 days.
  explicit TQZRLog(const std::string& aLogName = "", int aMaxAge = 0);
  // close(), any error swallowed.
  ~TQZRLog();
  TQZRLog(const TQZRLog&) = delete;
  TQZRLog& operator=(const TQZRLog&) = delete;

  // Logs the message when its level is not above the log's level and returns the line
  // logged; returns the message unchanged when it is not logged.
  std::string LogMessage(const std::string& aMessage, int aLogLevel);
  void LogList(const StringList& aList, int aLogLevel);
  // Writes every buffered line to the file and empties the buffer.
  void FlushLog();
  // Deletes the files of the log's folder with the log's extension that are older than the
  // age limit (at most 50 in one call).
  void CleanUpLogs();
  // Flushes and closes the current file and goes on in the named one; nothing for the current
  // name, and the name stays when the current file cannot be closed.
  void SetLogName(const std::string& Value);
  // Writes the buffered lines and closes the file. Throws std::runtime_error
  // "Could not close logfile: " + name when that fails. Later calls do nothing.
  void close();

  bool SaveOnMessage() const { return pSaveOnLog; }
  void SetSaveOnMessage(bool on) { pSaveOnLog = on; }
  bool LogDate() const { return pAddDate; }
  void SetLogDate(bool on) { pAddDate = on; }
  // The newest line still in the buffer; empty when there is none.
  std::string LastMessage() const;
  int LogLevel() const { return pLevel; }
  void SetLogLevel(int level) { pLevel = level; }
  const std::string& LogName() const { return pLogName; }
  int MaxAge() const { return pMaxAge; }
  void SetMaxAge(int days) { pMaxAge = days; }
  TQZRLogMemo* LogMemo() const { return pMemo; }
  void SetLogMemo(TQZRLogMemo* memo) { pMemo = memo; }  // not owned
  bool AutoScroll() const { return pAutoScroll; }
  void SetAutoScroll(bool on) { pAutoScroll = on; }
  bool WriteToConsole() const { return pWriteToConsole; }
  void SetWriteToConsole(bool on) { pWriteToConsole = on; }
  bool StripFunctionName() const { return pStripFunctionName; }
  void SetStripFunctionName(bool on) { pStripFunctionName = on; }
  int MaxLogCount() const { return pMaxLogCount; }
  bool Opened() const { return pOpened; }

 private:
  void echoandbuffer(const std::string& line, int limit);
  int appendbuffer();

  TextFile pTextFile;
  int pMaxAge = 0;
  int pLevel = 100;
  int pMaxLogCount = 100;
  std::string pLogName;
  std::string pUserIP;
  StringList pMessages;
  bool pOpened = false;
  bool pSaveOnLog = true;
  bool pStripFunctionName = false;
  bool pWriteToConsole = false;
  bool pAutoScroll = false;
  bool pAddDate = true;
  TQZRLogMemo* pMemo = nullptr;
  bool closed_ = false;
};

// The default log file name (the "logs" folder is created when missing).
std::string defaultlogname();
