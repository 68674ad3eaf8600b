// Two production-floor logs keyed by job and time.
//
// `measure` holds the measurement texts taken for a job, each with a one-character type. Key:
// the job number zero-filled to 10 digits, the time (yymmddhhnnss, upper-cased, blank-padded
// and cut to 12) and the type: 23 characters. Two readings of one job and type in the same
// second share a key: the second is refused (and reported by addmeasure's result).
//
// `tracker` records a job's arrival at a machine in an area, by a user, with a note, and the
// time it left and where it went next. Arrival key InKey (unique): the job number zero-padded
// to 12 digits and the arrival time as above; MachineKey the same with the job number padded
// to 20 (it holds no machine name).
#pragma once

#include <cstdint>
#include <string>

#include "base/jobnumber.h"
#include "tables/tableprotocol.h"

struct measuredefn {
  std::string Key;
  int Jobnum = 0;
  std::string Added;     // yymmddhhnnss
  char16_t Dtype = 0;    // kind of measurement
  std::string Measuredata;

  std::string makekey() const;
  void clear() { *this = measuredefn{}; }
};

class tzyMeasure : public tzytableprotocol<tzyMeasure, measuredefn> {
 public:
  static constexpr const char* zytablename = "measure";
  static const zytabledesc<measuredefn> description;

  bool createmeasuretable(tMysqlJardatabase& db);
  bool openprimary(const std::string& dbname) { return opencolumn(dbname, 0); }
  bool altertable() { return true; }

  std::string makekey() { return d.makekey(); }
  void cleardata() { d.clear(); }
  // The key is made before every write.
  void beforestore();

  // Records one measurement stamped now; false on a closed table or a refused insert. A job
  // number outside the signed 32-bit range raises std::out_of_range.
  [[nodiscard]] bool addmeasure(jobnumber jobnum, char16_t dtype, const std::string& measurement);
  // "time=measurement" lines of one job's readings, in key order (never those of a job whose
  // number merely starts the same); the row count.
  int readmeasurementsforajob(int pjobnum, StringList& reslist);
};

struct trackerdefn {
  jobnumber jobnum = 0;
  std::string Machine;
  std::string Area;
  std::string User;
  std::string Notes;
  std::string Attime;    // arrival, yymmddhhnnss
  std::string Lefttime;  // leaving time; empty while the job is at the machine
  std::string ToMachine;
  std::string ToArea;
  std::string InKey;
  std::string MachineKey;

  void clear() { *this = trackerdefn{}; }
};

class tzytracker : public tzytableprotocol<tzytracker, trackerdefn> {
 public:
  static constexpr const char* zytablename = "tracker";
  static const zytabledesc<trackerdefn> description;

  bool createtrackertable(tMysqlJardatabase& db);
  bool openprimary(const std::string& dbname) { return opencolumn(dbname, 0); }
  // No columns to add (an empty list for Addnewfield).
  bool altertable();

  std::string makeInkey();
  std::string makeMachinekey();
  std::string makekey() { return makeInkey(); }
  void cleardata() { d.clear(); }
  // Both keys are made before every write.
  void beforestore();

  // Records an arrival stamped now (status is not stored); false on a closed table or a
  // refused insert (a second arrival of the job in the same second).
  [[nodiscard]] bool addtracker(jobnumber jobnum, int status, const std::string& machine,
                  const std::string& area, const std::string& user, const std::string& notemess);
  // Leaving is not recorded: false, nothing changes.
  bool exittracker(jobnumber jobnum, const std::string& machine, const std::string& area,
                   const std::string& user);
  // The rows of the listed jobs that have not left their machine (through a key table made for
  // auser); the row count.
  int readcurrentjobs(const StringList& jobnumlist, const std::string& auser);
  // The jobs now at the machine; the row count.
  int getjobsatmachine(const std::string& pmachine, const std::string& auser);
  // Arrivals (getmatchinein) or departures (getmatchineout) at the machine from fromdate up to
  // before todate (yymmddhhnnss texts or their prefixes, compared as text); the row count.
  int getmatchinein(const std::string& fromdate, const std::string& todate,
                    const std::string& pmachine, const std::string& auser);
  int getmatchineout(const std::string& fromdate, const std::string& todate,
                     const std::string& pmachine, const std::string& auser);

 private:
  int machinetimes(const char* column, const std::string& fromdate, const std::string& todate,
                   const std::string& pmachine);
};
