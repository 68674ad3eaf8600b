// The location table `location`: the movement log of jobs through the laboratory, one row for
// each event in which a job reaches an order status at a machine in an area, recorded by a
// user, with an optional failure text.
//
// The key is the job number as 12 digits followed by the event's time yymmddhhnnss. A second
// event of the same job in the same second gets that key followed by "-" and a two-digit
// sequence number, so no event is lost; the key column is 30 wide for it (older tables are
// widened on opening).
//
// Every stored row can be handed to the external tracking service (ext_track), so that an
// outside order-status system learns of the same status change. The hand-off happens only
// after the row was stored, once per row. It goes through tzytrackinghandoff: the program
// installs the lab services' job-status tracking at start-up (installcommonservices); the
// default recorder, which only keeps the calls, is for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/jobnumber.h"
#include "base/providers.h"
#include "tables/tableprotocol.h"

// The external tracking service's hand-off of one job-status event.
class tzytrackinghandoff {
 public:
  virtual ~tzytrackinghandoff() = default;
  virtual void trackjobstatus(int status, const std::string& user, jobnumber jobnum) = 0;
  // Reads the tracking settings when they are not read yet, which sets trackingsettingsloaded;
  // a location table calls it when it opens. The recorder reads nothing.
  virtual void loadsettings() {}
};

// The hand-off in place until the lab services' tracking service is installed: it records
// each call and delivers nothing.
class tzytrackingrecorder : public tzytrackinghandoff {
 public:
  struct trackcall {
    int status = 0;
    std::string user;
    jobnumber jobnum = 0;
  };
  std::vector<trackcall> calls;
  void trackjobstatus(int status, const std::string& user, jobnumber jobnum) override {
    calls.push_back({status, user, jobnum});
  }
};

// The hand-off in use: the one installed, else the recorder.
tzytrackinghandoff& trackinghandoff();
// Installs a hand-off (not owned); nullptr puts the recorder back.
void settrackinghandoff(tzytrackinghandoff* handoff);
// The recorder behind the default hand-off.
tzytrackingrecorder& trackingrecorder();

struct locationdefn {
  std::string locationkey;
  int jobnum = 0;
  std::string datetime;  // yymmddhhnnss, local time of the event
  int orderstatus = 0;
  std::string machine;  // the machine, or the workstation's IP address
  std::string Area;
  std::string user;
  std::string Failstr;  // failure message, empty when none

  // The row as one line: the key, then the other fields, separated by the start-up list
  // separator.
  std::string makecsvline() const;
};

class tzylocation : public tzytableprotocol<tzylocation, locationdefn> {
 public:
  static constexpr const char* zytablename = "location";
  static constexpr int currentcolumns = 8;
  static constexpr int keywidth = 30;
  // Read and written by position: the failure column is "Fail" in tables this class made and
  // "Failstr" in upgraded ones.
  static constexpr bool zypositional = true;
  static const zytabledesc<locationdefn> description;

  bool ext_track = false;  // hand every stored row to the tracking service
  std::string url, urluser, urlpass;
  std::vector<locationdefn> queue;
  std::string locationip;  // the workstation's IPv4 address, taken at opening
  std::string savesqlstr;  // the last stamp, then the last statement, of readafter2
  StringList extloglist;

  bool createlocationtable(tMysqlJardatabase& db);
  // Opens on LocationKey, appends Failstr to a seven-column layout (and opens again), widens
  // the key, adds Index2 on DateTime when missing; ext_track follows the tracking service's
  // settings (read through the hand-off first); the open result.
  bool openprimary(const std::string& dbname);
  bool altertable();

  // The job number zero-padded to 12, then datetime upper-cased, padded or cut to 12.
  std::string makekey();
  // Writes the key of the row's job and time (keeping a sequence suffix of that key).
  void beforestore();
  // Stores d (with the next free sequence when its key is taken) and hands it off. False when
  // it was not stored; nothing is handed off then.
  [[nodiscard]] bool adddata();

  // Records one event at the current time; the machine is the workstation's address when
  // empty. False when the table is not open or the row was not stored. A job number outside
  // the 32-bit range raises std::out_of_range.
  [[nodiscard]] bool addlocation(jobnumber jobnum, int status, std::string machine, std::string area,
                   std::string user, std::string failmess);
  // The rows of the day; their number.
  int loadforaday(const std::string& ayymmdd);
  // The rows after the stamp (yymmdd[hh[nn[ss]]]) of the last 30 days; true when there are
  // any. An older, empty or impossible stamp selects nothing.
  bool readafter2(const std::string& ayymmddhhmmss);
  // Deletes the rows before the day, when the day is more than 365 days back; otherwise
  // nothing.
  void removebefore(const std::string& ayymmdd);
  int getlastlocation(StringList& /*jobnumlist*/) { return 0; }

 private:
  bool keytaken(const std::string& key);
  bool select(const std::function<std::string(const platform::SqlConnection&)>& build);
};
