// One check pass over the watched folders, run on every timer tick and when "Folders to
// monitor" is clicked. Inside the daily active hours it reads each folder's limits fresh
// from the configuration and raises an alert for too many files, files older than the age
// limit, a folder not modified for too long, and too little free disk space.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/folderlisting.h"
#include "platform/process.h"
#include "platform/stringlist.h"

class tmonitorhost;
class tsizebatch;

// "06:30" -> "0630": the character at position 3 removed when it is ":".
std::string activetimetext(const std::string& masktext);

// Whether a time of day (minutes after midnight) lies inside the active hours given as the
// edits show them; the bounds count as inside. A bound that is no time ("  :  ") lets no
// pass run when it is the end, and does not limit when it is the start.
bool insideactivehours(int nowminutes, const std::string& fromtext, const std::string& totext);

class tcheckpass {
 public:
  tcheckpass(tmonitorhost& host, const tsizebatch& batch);
  virtual ~tcheckpass() = default;

  // One pass (the timer's handler). A call while a pass runs (from a window message handled
  // while the pass waits) does nothing.
  virtual void run();
  // A pass is running, including the wait for the batch file.
  bool running() const { return running_; }

  // Free bytes last read, and the host name from the batch output.
  std::int64_t totalspace = 0;
  std::string Hostname;

  // Runs the disk-space batch file and waits for it, at most batchtimeoutms, so that the pass
  // reads what this run wrote; only a pass inside the active hours runs it. Tests replace it.
  // A folder whose call, or whose batch process of an earlier run, still waits is left out of
  // the batch: a dead mount holds at most one waiting process per folder at any hour.
  std::function<void()> startbatch;
  int batchtimeoutms = 30000;
  // Whether the process group of a stopped batch run still has a process (one waiting in the
  // kernel on a folder that does not answer); the folder it was at stays out of the batch
  // until it has none. Tests replace it.
  std::function<bool(int)> batchstillwaits = [](int group) { return !platform::waitforgroupend(group, 250); };
  // The pass's own calls to a watched folder's file system: the free bytes of its disk, its
  // listing and its last write time; tests replace them. A folder's calls run away from the
  // window's thread and are waited for at most foldertimeoutms: a folder on a mount that does
  // not answer is named and checked again at the next pass, while the other folders are
  // checked on time. A folder's call that does not answer is the only one it has waiting: the
  // next pass waits for that same call again before it asks anything new. An answer that
  // comes after the limit is used: the next pass checks the folder on it (saying so, and how
  // long it took), and the folder's next call starts then, so a folder slower than the limit
  // is checked at every pass but the first. Only while it is fresh, though: an answer that came
  // in longer before the pass than the timer's interval and the previous pass take together (a
  // share back in the night) no longer tells what the folder holds. It is dropped, said so,
  // and the folder is asked again; if that call does not answer in time either, the folder is
  // named as one that did not answer.
  std::function<bool(const std::string&, std::int64_t&)> measurefreespace = platform::freespace;
  std::function<bool(const std::string&, std::vector<platform::FolderEntry>&, std::string*, bool*)> listfolder =
      platform::listfolder;
  std::function<bool(const std::string&, platform::FileTime&)> modifiedtime = platform::modifiedtime;
  int foldertimeoutms = 30000;
  // Folders with a call of an earlier pass kept (at most one each): one not answered yet, or
  // one made ahead for a folder slower than the limit.
  std::size_t unansweredfolders() const { return waiting_.size(); }

 protected:
  tmonitorhost& host_;

 private:
  struct tfolderread;   // the answers of one folder's calls
  struct tfolderfiles;  // one read of a folder, shared by its patterns
  // The answers for a folder, or null when it did not answer within the limit (or the program
  // is closing); the folder is then named, unless closing.
  std::shared_ptr<tfolderread> readfolder(const std::string& folder, bool withlisting);
  // Starts the calls of a folder on a thread of their own (here, when no thread can be had).
  std::shared_ptr<tfolderread> startcalls(const std::string& folder, bool withlisting);
  // A copy of the answers of a call that has answered (the listing is taken by the check).
  static std::shared_ptr<tfolderread> copyofanswers(const tfolderread& read);
  // Folders whose call has not answered yet, for the batch to leave out.
  std::vector<std::string> stillwaiting() const;
  // Waits for the answers up to the limit, letting window messages run; false when they did
  // not come in time or the program is closing (then noted as still waiting at this moment).
  bool waitfor(tfolderread& read);
  // Whether answers that have come in are recent enough to be counted by this pass; an old
  // answer is said so.
  bool fresh(const std::string& folder, const tfolderread& read);
  void checkfolder(const std::string& line);
  void checkpatterns(const std::string& folder, const std::string& section, const std::string& extension,
                     int limit, int minutes, int last, const std::string& email, tfolderread& read);
  void diskspacestep(const std::string& folder, const std::string& section, int size, const std::string& email);
  // Names active hours that cannot be read, once for each text the edits hold.
  void nameactivehours(const std::string& fromtext, const std::string& totext);

  const tsizebatch& batch_;
  bool freespaceknown_ = false;
  bool running_ = false;
  std::string namedhours_;  // the active hours last looked at by nameactivehours
  std::map<std::string, std::shared_ptr<tfolderread>> waiting_;  // by folder: a call not answered yet
  std::map<std::string, int> batchwaiting_;  // by folder: the group of a batch run stopped there
  // Runs the batch, leaving out the folders that still wait.
  void runbatch();
  std::set<std::string> unansweredthispass_;  // folders named this pass: not waited for twice
  // Folders checked on a late answer this pass, with a copy of it for their other lines.
  std::map<std::string, std::shared_ptr<tfolderread>> latethispass_;
  // When this pass started, on the monitor's clock, and how long the pass before it ran.
  std::chrono::system_clock::time_point passclock_;
  std::chrono::steady_clock::duration previouspass_{};
};
