// One OMA (Vision Council data communication) record set: the file's bytes, the same text
// split into one LABEL=value record per line, and the base-64 and hex forms used to store
// and transport it.
//
// A record set is bytes from end to end: omastr, omastrasansi and every line of omalist hold
// one byte per character, exactly as the file has them (binary trace records included).
// Text typed by a user (UTF-8) enters a record through texttoansi and leaves it through
// ansitotext; nothing here decodes a record as UTF-8.
//
// omastr and omalist are two views that are not kept in step: omastrtolist rebuilds the list
// from the text, listtoomastr the text from the list. Each operation says which it reads.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "base/qzrtypes.h"
#include "traces/trcfmt.h"

class ttrcfmtsetting;
class tradiilist;
class tomaoutputobj;

// Every value this system computes into a record is written with hundredthspoint (two
// decimals and always ".", whatever the user's locale).

// "QZR;" followed by the current date and time (the application's date-time text, from the
// library's clock): the value of the private stamp records.
std::string omastamp();

// A two-eye value right;left split into its halves: without ";" both eyes get the whole
// value; a second half "~" repeats the first.
void omasplitpair(std::string_view value, std::string& right, std::string& left);
std::string omajoinpair(std::string_view right, std::string_view left);
// The number of ";"-separated fields of a value, a trailing empty field not counted
// ("1;2" is 2, "1;" is 1, ";2" is 2, "" is 0).
int omafieldcount(std::string_view value);

// Labels compared ignoring case (ASCII letters only; other bytes compared as they are).
bool samelabel(std::string_view a, std::string_view b);

// The label of a record: the text before the first "=", untrimmed (the whole line without
// "=").
std::string omalabel(std::string_view record);
// The value of a record: the text after the first "=", untrimmed; empty without "=".
std::string omavalue(std::string_view record);

class tomafileobj {
 public:
  std::string omastr;          // the record set's bytes
  std::string omastrasansi;    // the bytes as last read from a file or decoded from hex
  std::string omastrasbase64;  // base-64 form of omastr
  std::string omastrashex;     // hex form of omastr
  StringList omalist;          // one record per line, file order, duplicates allowed
  std::string omadatafilename;  // the file last read by readomafile
  std::string omajpegfilename;  // a picture name kept for callers
  int lastvalidresult = 0;      // bits of the last checkvalidtrace
  StringList errorslist;        // trace fault details; sorted, duplicates ignored
  std::unique_ptr<ttrcfmtsetting> loadedtrcfmt;  // TRCFMT of the loaded set, decoded on demand

  tomafileobj();
  ~tomafileobj();
  tomafileobj(const tomafileobj&) = delete;
  tomafileobj& operator=(const tomafileobj&) = delete;
  tomafileobj(tomafileobj&&) = default;
  tomafileobj& operator=(tomafileobj&&) = default;

  // ---- Record set: reading, writing, lookup, cleaning ---------------------------------------

  // lastvalidresult 0; the lists are kept.
  void init();
  // Empties omalist and every text field.
  void clear();
  // Reads the file into omastr and omastrasansi (read once, into a buffer of the file's size).
  // False when the file is missing or cannot be read; the text is not split.
  [[nodiscard]] bool readomafile(const std::string& datafilename);
  // Writes omastr to the file (one write of the whole text, through a temporary file). False
  // when it cannot be written.
  [[nodiscard]] bool writeomafile(const std::string& datafilename);
  // omalist := the records of omastr (or of omastrasansi). A single record holding "|" is a
  // "|"-separated set: every "|" of the text becomes CR LF and the text is split again.
  bool omastrtolist();
  bool ansiomastrtolist();
  // The next record of the text from the 1-based position chptr; break characters before it
  // are skipped and the one after it consumed. Empty when only breaks remain.
  static std::string omareadtoeol(std::string_view omastr, int& chptr);
  static std::string ansiomareadtoeol(std::string_view ansiomastr, int& chptr);
  // omastr := the lines of omalist, each followed by CR LF.
  bool listtoomastr();
  // The untrimmed value of the first record of that label (ignoring case); empty when none.
  std::string findvalue(std::string_view tag) const;
  // Rewrites the first record of that label (ignoring case), or appends one; an empty value
  // deletes the first such record.
  void setomatag(std::string_view tagstr, std::string_view valstr);
  // Decimal commas to points in the first record of each numeric label.
  void ValidateSeparators();
  // Re-encodes drill records and reduces POLISH to one eye; each change as "old > new".
  void CheckOMAfileformatcorrect(StringList& changeslist);
  // Takes the OMA block out of an XML file and writes it beside it with the extension ".oma"
  // (omafilename). True when the .oma file was written.
  [[nodiscard]] bool readxmlfile(const std::string& xmlname, std::string& omafilename);
  // Whether the label belongs to the frame trace (REQ and JOB only with keepjob).
  static bool tracetag(std::string_view atag, bool keepjob);

  // ---- Drill records ------------------------------------------------------------------------

  // adrill := every DRILL and DRILLE record, in order; true when there was one.
  bool extractdrilllines(StringList& adrill);
  // Replaces the DRILL and DRILLE records by the lines of adrill, put where the first stood
  // (or at the end).
  bool loaddrilllines(const StringList& adrill);
  // Every DRILL record replaced in place by its DRILLE form; true when one was converted.
  bool todrille();
  bool HasDrillData() const;

  // ---- Merging, building, trimming ---------------------------------------------------------

  // Merges the records of another OMA file into this set; false when it does not exist.
  bool mergeomafile(const std::string& sourceomafilename);
  // The same, for the trace labels of the source only.
  bool mergeomatracefile(const std::string& sourcefilename);
  // A minimal set of REQ=FIL, JOB, DO, the two traces and DBL.
  bool MakesimpleOMA(tradiilist& rightlist, tradiilist& leftlist, const std::string& jobno,
                     const std::string& dblstr, char dochar);
  // omastr as lines cut at control and high bytes, each ending in "<#code>".
  bool makevisuallist(StringList& t) const;
  void keeptracedata(bool keepjob);
  void removecrc();
  bool removedrilldata();
  bool removezdata();
  bool removetracedata(bool fullremove);
  // Marks the trace as approved by the user: an approved trace excuses suspect radii in the
  // trace checks. The caller must make sure the user holds the right to approve traces; an
  // empty name is refused (nothing changes). Use clearapproval to withdraw an approval.
  void SetApproved(const std::string& auser);
  void clearapproval();
  bool TraceisApproved() const;
  // "PL", "MT", "RL", "NS" or empty, from FTYP and ETYP.
  std::string deduceframetype() const;
  void setocht(bool matchseght);

  // ---- Trace queries, transport forms, conversions, checks --------------------------------

  bool omafileisascii() const;
  bool omafileiseven() const;
  char traceformat() const;
  char zformat() const;
  void gettrcfmt(ttrcfmtsetting* trcfmt) const;
  int numberofpoints();
  bool sufficientpointsforglazing();
  bool IsPattern() const;
  bool singleeyetraced() const;
  void encodebase64();
  void decodebase64();
  void encodehex();
  void decodehex();
  // The conversions read the records from omalist, split from omastr first when the list is
  // empty, so they see the records whichever form holds them; the file omadatafilename is read
  // only when the object holds no records. False for newlist being omalist, and when a trace
  // holds damaged values (tradiilist::damaged): nothing is converted then and newlist holds
  // the records unchanged.
  bool omafileasascii(StringList& newlist, bool mirroring, int deltachange, bool forceeven);
  bool evenformat(StringList& newlist);
  void altertrcfmt(int npoints, bool abinary);
  int checkvalidtrace();
  std::string lastvalidtracemess() const;
  std::string goodtrace(bool CheckZ);

  // ---- Shape edits and glaze blocking ------------------------------------------------------

  void MakeMirror();
  bool HasBeenMirrored();
  void upsize(int delta);
  void upsize(int delta, const std::string& upsizetag);
  void adjustcirc(int delta, const std::string& adjusttag);
  void RecalcBoxAndCirc(StringList& OmaList);
  void docalchboxvbox();
  void addcircle(const std::string& rdia, const std::string& ldia, const std::string& xformat);
  bool recalcglazeblocking(bool htatpd);

  // ---- Device output -----------------------------------------------------------------------

  // Appends to outputlist the records to send to a lab device (see tomaoutputobj).
  void createoutputfile(tomaoutputobj& omaoutputdata, StringList& outputlist);

  // Index of the first record of that label (ignoring case), -1 when none.
  int findtagindex(std::string_view tag) const;
  // Deletes every record of that label (ignoring case, or exactly).
  void removealltags(std::string_view tag, bool exact = false);

 private:
  int sizechange(int delta, const std::string& tag, bool circumference);
};

// The platform's last file-error number after writeomafile.
extern int omalastfileerror;
