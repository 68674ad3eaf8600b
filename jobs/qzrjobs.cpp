/*
 * Keeps one job row in jobsrec and moves it to and from the client data set cds, which
 * setclientdataset must attach first. A find places the cursor and tells base_ which row it found;
 * a read then copies that row into jobsrec and leaves base_ a copy of it as read. An update
 * compares jobsrec with that copy, so only columns the program changed go into the row. Inserts,
 * updates and deletes are posted to cds as pending changes, and flush applies them to the server,
 * at once with flushcount 0 or in batches otherwise. Results are left in pp, pperr and pperrmess,
 * which the next operation may overwrite, so they have to be looked at straight after the call.
 */
#include "jobs/qzrjobs.h"

#include <exception>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "db/qzrutffields.h"
#include "jobs/refusedchanges.h"
#include "jobs/storeapply.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"
#include "platform/userprompt.h"
#include "platform/sqlhelpers.h"

using platform::SqlDataSet;

namespace {
// The jobs' own selection, which a list a read left closed is read again with when it was given
// none (db/qzrdataset.h, readlistagain).
const char* const Ownselection = "select * from jobs where 1>1";
}  // namespace

// The one list of columns that readrow, columnsof and MakeNewfieldsql walk. A new text column
// needs an entry here and a matching line in jobstextfield; without the latter, the loops get null
// for it and skip it both in reading and in writing.
const zytablelayout& jobscolumns() {
  static const zytablelayout layout{"jobs",
                                    {{"AutoJobnum", sqltype("BIGINT NOT NULL")},
                                     {"OrderId", sqlvarcharnotnull(40), zykey},
                                     {"JobData", sqllongtext()},
                                     {"TrackData", sqllongtext()},
                                     {"PriceData", sqllongtext()},
                                     {"CommentData", sqllongtext()},
                                     {"SFData", sqllongtext(), zyoptional}},
                                    {zyindex("AutoJobnum", {"AutoJobnum"})}};
  return layout;
}

// Returns a pointer into rec itself, so it is valid only as long as rec is. Names are compared
// without regard to case. Null is an expected answer: loops over the whole layout use it to pass
// over AutoJobnum and OrderId, which they handle on their own.
std::string* jobstextfield(tdbjobsrec& rec, const std::string& column) {
  if (platform::sametext(column, "JobData")) return &rec.JobData;
  if (platform::sametext(column, "TrackData")) return &rec.TrackData;
  if (platform::sametext(column, "PriceData")) return &rec.PriceData;
  if (platform::sametext(column, "CommentData")) return &rec.CommentData;
  if (platform::sametext(column, "SFData")) return &rec.SFData;
  return nullptr;
}

TDBJobs::TDBJobs() : loglist(std::make_unique<StringList>()), printdatalist(std::make_unique<StringList>()) {
  labconfigrec.clear();
}

TDBJobs::~TDBJobs() { done(); }

// May be called more than once: loglist doubles as the sign that the object is still open, so a
// second call, such as the destructor's after an explicit done, returns at once.
void TDBJobs::done() {
  if (!loglist) return;
  // With a count of 0 the flush below does not hold changes back for a fuller batch. It has to
  // come before the data set is closed, while the pending changes can still be applied.
  flushcount = 0;
  if (cds && !flush()) addcurrentsessionlog("Jobs closed with changes not written: " + ppreporterror);
  jobsrec.clear();
  if (cds) {
    try {
      // The hooks installed by setclientdataset capture this object, so they are taken off before
      // the data set, which is not owned and can outlive it, is closed.
      releasewriteheld(*cds);
      cds->Close();
    } catch (const std::exception& e) {
      addcurrentsessionlog(std::string("Jobs close:") + e.what());
    }
  }
  loglist.reset();
  printdatalist.reset();
}

// Both objects stay owned by the caller and must remain alive until done has run, since done still
// flushes and closes the data set.
void TDBJobs::setclientdataset(SqlDataSet& pcds, QZRDatasetdefn& pSQLDs) {
  cds = &pcds;
  // What is held is written before the jobs' rows are given up (any read of the jobs) and
  // before a unit of the program begins.
  installwriteheld(
      pcds, flushcount, [this] { return flush(); },
      [this] { return ppreporterror; });
  SQLds = &pSQLDs;
  StringList names;
  SQLds->Getfieldnames(names);
  // SFData takes part in reads and writes only if the query object's field names include it. On a
  // table without that column the flag stays false, and readrow and columnsof leave it out.
  SFdatainsql = false;
  for (const std::string& n : names)
    if (platform::sametext(n, "SFData")) SFdatainsql = true;
}

// Error number 0 means success and is the one value that sets pp to true. ppreporterror is left
// alone, so a reported text outlives a later seterror until clearerror is called.
void TDBJobs::seterror(int x, const std::string& errmess) {
  pperr = x;
  pp = x == 0;
  pperrmess = errmess;
}

void TDBJobs::clearerror() {
  seterror(0, "");
  ppreporterror.clear();
}

void TDBJobs::reporterror(const std::string& s) {
  ppreporterror = s;
  log(s);
}

// Falls back to the session log when there is no query object or its log raises, so that logging
// cannot make an operation fail. The throw just below serves only to reach that fallback.
void TDBJobs::log(const std::string& s) {
  if (!logging) return;
  try {
    if (!SQLds) throw std::runtime_error("no query object");
    SQLds->log(s);
  } catch (const std::exception&) {
    addcurrentsessionlog(s);
  }
}

// ---- Locating and reading ---------------------------------------------------------------------

bool TDBJobs::findrecord(const std::string& keyval) {
  // Tells base_ that a new search begins, before anything can fail. A later deleterecord depends
  // on it: after a find that found nothing, no earlier row may count as the one found.
  base_.looking();
  if (!cds) {
    seterror(10, "Connection not set error");
    return false;
  }
  if (const std::string why = readlistagain(SQLds, *cds, Ownselection); !why.empty()) {
    seterror(6, "Find error: " + why);
    return false;
  }
  try {
    if (refreshonfind) cds->Refresh();
    // An empty key goes to the first row and returns false, yet with no error set. A caller can
    // tell this from a miss by pp, which is true here and false with error 6.
    if (keyval.empty()) {
      cds->First();
      clearerror();
      return false;
    }
    if (cds->Locate("orderid", {keyval}, true, true)) {
      clearerror();
      return base_.found(cds, "OrderId", true);
    }
  } catch (const std::exception& e) {
    seterror(6, std::string("Find error: ") + e.what());
    return false;
  }
  seterror(6, "Find error");
  return false;
}

// Searches through the index in use, so that index has to be on OrderId; readloadedjobdata checks
// this before it calls. With no index set, the search is handed to findrecord, which needs none.
bool TDBJobs::findrecordbykey(const std::string& keyval) {
  base_.looking();
  if (!cds) {
    seterror(10, "");
    return false;
  }
  if (const std::string why = readlistagain(SQLds, *cds, Ownselection); !why.empty()) {
    seterror(6, why);
    return false;
  }
  if (cds->IndexName().empty() && cds->IndexFieldNames().empty()) return findrecord(keyval);
  try {
    if (refreshonfind) cds->Refresh();
    if (cds->FindNearest({keyval})) {
      clearerror();
      return base_.found(cds, "OrderId", true);
    }
  } catch (const std::exception& e) {
    seterror(6, e.what());
    return false;
  }
  seterror(6, "");
  return false;
}

// The same steps as findrecord, but on the job number, which is turned into text for the search.
// The row found is still noted by its OrderId, because updates and deletes identify a row by its
// order.
bool TDBJobs::findjobnum(jobnumber ajobnum) {
  base_.looking();
  if (!cds) {
    seterror(10, "Connection not set error");
    return false;
  }
  if (const std::string why = readlistagain(SQLds, *cds, Ownselection); !why.empty()) {
    seterror(6, "Find error: " + why);
    return false;
  }
  try {
    if (refreshonfind) cds->Refresh();
    if (cds->Locate("AutoJobnum", {jobnumbertotext(ajobnum)}, false, false)) {
      clearerror();
      return base_.found(cds, "OrderId", true);
    }
  } catch (const std::exception& e) {
    seterror(6, std::string("Find error: ") + e.what());
    return false;
  }
  seterror(6, "Find error");
  return false;
}

// The counterpart of findrecordbykey for an index on AutoJobnum, with findjobnum as the way out
// when no index is set.
bool TDBJobs::findjobnumbykey(jobnumber jobnum) {
  base_.looking();
  if (!cds) {
    seterror(10, "");
    return false;
  }
  if (const std::string why = readlistagain(SQLds, *cds, Ownselection); !why.empty()) {
    seterror(6, why);
    return false;
  }
  if (cds->IndexName().empty() && cds->IndexFieldNames().empty()) return findjobnum(jobnum);
  try {
    if (refreshonfind) cds->Refresh();
    if (cds->FindNearest({jobnumbertotext(jobnum)})) {
      clearerror();
      return base_.found(cds, "OrderId", true);
    }
  } catch (const std::exception& e) {
    seterror(6, e.what());
    return false;
  }
  seterror(6, "");
  return false;
}

// Clears jobsrec first, so a failed find leaves an empty record and not the previous job's data.
// The indexed search is taken only when Indexfieldused is OrderId: with an index on AutoJobnum,
// the order id would be looked up among job numbers, so findrecord is used then.
bool TDBJobs::readloadedjobdata(const std::string& reqkey) {
  jobsrec.clear();
  const bool indexed = cds && !(cds->IndexName().empty() && cds->IndexFieldNames().empty());
  const bool found = indexed && platform::sametext(Indexfieldused, "OrderId") ? findrecordbykey(reqkey)
                                                                                : findrecord(reqkey);
  if (!found || !pp) return false;
  readrecord();
  return true;
}

// Mirrors readloadedjobdata with the index test turned round: only an index on AutoJobnum allows
// the keyed search, any other index or none leads to findjobnum.
bool TDBJobs::readloadedjobnum(jobnumber reqkey) {
  jobsrec.clear();
  const bool indexed = cds && !(cds->IndexName().empty() && cds->IndexFieldNames().empty());
  const bool found = indexed && platform::sametext(Indexfieldused, "AutoJobnum") ? findjobnumbykey(reqkey)
                                                                                   : findjobnum(reqkey);
  if (!found || !pp) return false;
  readrecord();
  return true;
}


// A column that is absent or cannot be read gives an empty text and no error, so one bad text does
// not stop the rest of the row from being read.
void TDBJobs::gettextfield(const std::string& name, std::string& value) {
  value.clear();
  try {
    if (UTFTable)
      getutffield(*cds, name, value);
    else
      value = cds->AsText(name);
  } catch (const std::exception&) {
    value.clear();
  }
}

void TDBJobs::readrow(tdbjobsrec& into, bool commentonly) {
  into.clear();
  // Unlike the text columns, a missing job number column is an error: the throw reaches readrecord
  // or readcommentrecord, which turn it into error 3.
  const int f = cds->FieldIndex("AutoJobnum");
  if (f < 0) throw std::runtime_error("no AutoJobnum");
  // A null job number reads as 0, the same value a cleared record holds.
  into.AutoJobnum = cds->IsNull(f) ? 0 : texttojobnumber(cds->AsText(f));
  into.OrderId = cds->AsText("OrderId");
  if (commentonly) {
    gettextfield("CommentData", into.CommentData);
    return;
  }
  for (const zycolumndef& c : jobscolumns().columns()) {
    std::string* field = jobstextfield(into, c.name);
    if (!field || (c.optional() && !SFdatainsql)) continue;
    gettextfield(c.name, *field);
  }
}

void TDBJobs::readrecord() {
  clearerror();
  jobsrec.clear();
  try {
    if (!cds) throw std::runtime_error("no data set");
    readrow(jobsrec, false);
    // The lambda holds its own copy of the record, taken now. Capturing jobsrec by reference would
    // make the copy follow the program's later changes, and updaterecord would then find nothing
    // changed.
    base_.note(*cds, {jobsrec.OrderId}, [this, r = jobsrec] { return columnsof(r, false); });
  } catch (const std::exception&) {
    seterror(3, "Read Record error");
  }
}

void TDBJobs::readcommentrecord() {
  clearerror();
  jobsrec.clear();
  try {
    if (!cds) throw std::runtime_error("no data set");
    readrow(jobsrec, true);
    // Its order and comments as read; the columns not read count as the record holds them
    // (empty): only a value the program gives one of them is a change.
    base_.note(*cds, {jobsrec.OrderId}, [this, r = jobsrec] {
      storecolumns read = columnsof(r, false);
      std::erase_if(read, [](const storecolumn& c) { return c.name != "OrderId" && c.name != "CommentData"; });
      return read;
    });
  } catch (const std::exception&) {
    seterror(3, "Read Record error");
  }
}

// Compares the current row only and does not move the cursor. The wanted key and an id shorter
// than 10 characters go through the same upperfixed call, so a short id such as "AB12" matches
// itself. Only as many characters as the key has are compared, so a longer id matches on its
// beginning.
bool TDBJobs::matchingorderid(const std::string& reqkey) const {
  if (!cds) return false;
  try {
    const std::string key = upperfixed(reqkey, 10, ' ');
    std::string id = cds->AsText("OrderId");
    if (id.size() < 10) id = upperfixed(id, 10, ' ');
    return id.compare(0, key.size(), key) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

int TDBJobs::numberofrecords() {
  try {
    return cds ? cds->RecordCount() : 0;
  } catch (const std::exception& e) {
    seterror(3, std::string("Read record error: ") + e.what());
    return 0;
  }
}

void TDBJobs::firstrecord() {
  clearerror();
  try {
    cds->First();
  } catch (const std::exception& e) {
    seterror(7, std::string("Next record error: ") + e.what());
  }
}

// Running past the end sets error 7 and goes back to the first row. With three rows and the cursor
// on the third, the call ends on row 1 with pp false, so a loop must stop on pp and not on the
// cursor's place.
void TDBJobs::nextrecord() {
  try {
    if (!cds->Eof()) cds->Next();
    if (cds->Eof() || cds->IsEmpty()) {
      seterror(7, "Next record error");
      cds->First();
    } else {
      clearerror();
    }
  } catch (const std::exception& e) {
    seterror(7, std::string("Next record error: ") + e.what());
  }
}

// The reverse of nextrecord, but the test comes before the move: on row 1 the cursor jumps to the
// last row and error 8 is set.
void TDBJobs::prevrecord() {
  try {
    if (cds->Bof() || cds->RecNo() <= 1) {
      seterror(8, "Prev record error");
      cds->Last();
    } else {
      cds->Prior();
      clearerror();
    }
  } catch (const std::exception& e) {
    seterror(8, std::string("Prev record error: ") + e.what());
  }
}

// ---- Indexes ------------------------------------------------------------------------------------

bool TDBJobs::AddIndex(const std::string& afieldname) {
  if (!cds) return false;
  // An empty field name means no index: the order is reset and false is returned.
  if (afieldname.empty()) {
    cds->SetIndexFieldNames("");
    return false;
  }
  std::string name = MakeIndexname(afieldname);
  try {
    cds->RefreshIndexDefs();
    std::string found;
    // An index with the expected name, for example OrderId__Idx for OrderId, wins and ends the
    // search. Failing that, an index under another name on exactly the same field is used, which
    // avoids building a second one.
    for (const platform::SqlIndexDef& d : cds->IndexDefs()) {
      if (d.Name == name) {
        found = d.Name;
        break;
      }
      if (d.Fields == afieldname) found = d.Name;
    }
    if (found.empty()) {
      // A failed creation is logged and the name is still tried below; if that raises too, the
      // outer handler logs it.
      try {
        cds->AddIndex(name, afieldname);
      } catch (const std::exception& e) {
        log("Add Index for Jobs " + name + " " + afieldname + " " + e.what());
      }
      found = name;
    }
    cds->SetIndexName(found);
  } catch (const std::exception& e) {
    log("Add Index for Jobs " + name + " " + afieldname + " " + e.what());
  }
  return true;
}

bool TDBJobs::SetIndex(const std::string& afieldname) {
  const bool result = AddIndex(afieldname);
  // Taken from what the data set reports, not from the result of AddIndex, because the readloaded
  // methods choose their search by this field. If no index took hold it stays empty and they use
  // the plain search.
  Indexfieldused = cds && !cds->IndexName().empty() ? afieldname : "";
  return result;
}

// Goes back to LastIndex if one is remembered, and uses it up, so a second call removes the index
// altogether. Indexfieldused is emptied in both cases, which sends the readloaded methods to the
// plain search.
void TDBJobs::ClearIndex() {
  if (!cds) return;
  try {
    if (!LastIndex.empty()) {
      cds->SetIndexName(LastIndex);
      LastIndex.clear();
    } else {
      cds->SetIndexFieldNames("");
    }
  } catch (const std::exception& e) {
    log(std::string("Clear index ") + e.what());
  }
  Indexfieldused.clear();
}

// ---- Writing ------------------------------------------------------------------------------------

storecolumns TDBJobs::columnsof(const tdbjobsrec& r, bool withjobnum) const {
  // The job number is included for a new row only. Updates compare and write without it, so a
  // change of AutoJobnum in jobsrec does not reach an existing row.
  storecolumns out;
  if (withjobnum) out.push_back({"AutoJobnum", jobnumbertotext(r.AutoJobnum)});
  out.push_back({"OrderId", r.OrderId});
  // A copy is needed because jobstextfield gives out pointers that can be written through and so
  // does not accept a const record.
  tdbjobsrec copy = r;
  for (const zycolumndef& c : jobscolumns().columns()) {
    const std::string* field = jobstextfield(copy, c.name);
    if (!field || (c.optional() && !SFdatainsql)) continue;
    out.push_back({c.name, *field, UTFTable});
  }
  return out;
}

void TDBJobs::addrecord(jobnumber jobnum) {
  StringList errlist;
  addrecord(errlist, jobnum);
}

// The rest of the record must already be filled in jobsrec; only the job number comes from the
// parameter. errlist receives an entry only when no data set is attached, other failures show in
// pperr as 4 or, from the flush, 11.
void TDBJobs::addrecord(StringList& errlist, jobnumber jobnum) {
  clearerror();
  base_.forget();
  if (!cds) {
    seterror(10, "Connection not set");
    errlist.Add("10");
    return;
  }
  jobsrec.AutoJobnum = jobnum;
  if (const std::string why = readlistagain(SQLds, *cds, Ownselection); !why.empty()) {
    log("Jobs insert not stored " + jobsrec.OrderId + ": " + why);
    seterror(4, "Post error: " + why);
    return;
  }
  try {
    // Has to be asked before Append, while the answer still concerns earlier changes only. It is
    // passed to flush, where it means that this change stands alone and is not kept if it cannot
    // be stored.
    const bool atonce = flushcount == 0 && !cds->Holds();
    cds->Append();
    const storecolumns record = columnsof(jobsrec, true);
    // A value the jobs read cannot hold is not dropped: the new row is refused, naming it.
    if (const std::vector<std::string> lacks = storelacks(*cds, record, columnsof(tdbjobsrec{}, true));
        !lacks.empty())
      throw std::runtime_error("the jobs read do not hold " + storenames(lacks));
    storefill(*cds, record);
    cds->Post();
    // The flush runs only if nothing is to be held back or a write is due. The record is noted as
    // the new base both when it was written and when it merely waits; for example, with flushcount
    // 20 and no write due, flush is not called and the note is made. Only a failed flush skips it.
    if ((flushcount == 0 || cds->WriteDue()) && !flush(atonce))
      log("Jobs insert not written " + jobsrec.OrderId);
    else
      base_.note(*cds, {jobsrec.OrderId}, [this, r = jobsrec] { return columnsof(r, false); }, false);
  } catch (const std::exception& e) {
    log(e.what());
    seterror(4, std::string("Post error: ") + e.what());
    // The new row alone goes (the engine's Cancel does not raise); what is held stays.
    if (cds->State() != platform::SqlDataSetState::Browse) cds->Cancel();
  }
}

// Puts jobsrec, job number included, into the fields of the current row without posting it. A
// failure is only logged and leaves pp as it was.
void TDBJobs::loadfields() {
  if (!cds) {
    seterror(10, "Connection not set error");
    return;
  }
  try {
    storefill(*cds, columnsof(jobsrec, true));
  } catch (const std::exception& e) {
    log(e.what());
  }
}

// Works in a fixed order: find the row, work out the base, check that the data set has the changed
// columns, then edit, post and flush. All refusals come before the edit, so a refused update
// leaves the row untouched.
void TDBJobs::updaterecord() {
  if (!cds) {
    seterror(10, "Connection not set error");
    return;
  }
  clearerror();
  auto refuse = [this](const std::string& why) {
    reporterror("Jobs update not stored " + jobsrec.OrderId + ": " + why);
    seterror(5, "Update error: " + why);
  };
  if (!cds->Active()) return refuse(rowgone(SQLds));
  // Goes into the log text if something raises: 1 is finding and comparing the row, 4 editing and
  // posting, 7 flushing.
  int step = 1;
  try {
    // The job's own row, wherever the list stands: in the list, else on the server.
    std::string why;
    // cds is passed so that it can be pointed at another data set when the list does not hold the
    // row; deleterecord tests for just that. The lines below must therefore use cds and not a
    // pointer saved earlier.
    const auto rows = base_.rowof(cds, flushcount, "OrderId", {jobsrec.OrderId}, "`jobs`", why, false);
    if (!rows) return refuse(why);
    // What the program changed: the record against what the store last handed it or took of
    // the job's row (jobs/storeapply.h, storebase).
    const storecolumns record = columnsof(jobsrec, false);
    // The callback reads the row as it stands into a record of its own. Calling readrecord here
    // would overwrite jobsrec and with it the changes about to be stored.
    const std::optional<storecolumns> base = base_.of(cds->Connection(), {jobsrec.OrderId}, record, [this] {
      tdbjobsrec read;
      readrow(read, false);
      return columnsof(read, false);
    }, why);
    if (!base) return refuse(why);
    if (const std::vector<std::string> lacks = storelacks(*cds, record, *base); !lacks.empty())
      return refuse("the jobs read do not hold " + storenames(lacks) + ", which the change sets");
    step = 4;
    const bool atonce = flushcount == 0 && !cds->Holds();
    storeedit(*cds, record, *base);
    cds->Post();
    step = 7;
    // As in addrecord, the note is made for a change that was written and for one that waits, so
    // the next update is compared with this record and not with the older one.
    if ((flushcount == 0 || cds->WriteDue()) && !flush(atonce))
      reporterror("Jobs update not written " + jobsrec.OrderId);
    else
      base_.note(*cds, {jobsrec.OrderId}, [record] { return record; }, false);
  } catch (const std::exception& e) {
    reporterror("Jobs Error:" + std::string(e.what()) + "  " + inttotext(step) + " " + jobsrec.OrderId);
    seterror(5, "Update error");
    // Only this row's edit is dropped (the engine's Cancel does not raise); changes posted
    // before stay pending for the next flush.
    if (cds->State() != platform::SqlDataSetState::Browse) cds->Cancel();
  }
}

void TDBJobs::deleterecord() {
  if (!cds) {
    seterror(10, "Connection not set error");
    return;
  }
  clearerror();
  auto refuse = [this](const std::string& why) {
    reporterror("Jobs delete not stored " + jobsrec.OrderId + ": " + why);
    seterror(9, "Delete error: " + why);
  };
  if (!cds->Active()) return refuse(rowgone(SQLds));
  try {
    // The row the last find found, else the job's own, wherever the list stands: in the list,
    // else on the server.
    platform::SqlDataSet* const list = cds;
    std::string why;
    // The last argument is true here and false in updaterecord: a delete may take the row of the
    // last find even though jobsrec was not read from it.
    const auto rows = base_.rowof(cds, flushcount, "OrderId", {jobsrec.OrderId}, "`jobs`", why, true);
    if (!rows) return refuse(why);
    cds->Delete();
    // Made in a transaction that cannot be marked, or of a row the list does not hold: written
    // now, never held past its end.
    if ((cds->WriteDue() || cds != list) && !flush(cds != list)) reporterror("Jobs delete not written");
  } catch (const std::exception& e) {
    seterror(9, std::string("Delete error: ") + e.what());
  }
}

// Applies the pending changes when more than flushcount wait (or an earlier apply failed), as
// one write unit: a deadlock, a lock wait or a lost session leaves every change pending and the
// flush false until they are written (the unit reconnects and applies them again); a change the
// server refuses for good is cancelled alone and named. Inside a unit of the program nothing is
// held, nor a change made at once: what could not be written is cancelled (jobs/storeapply.h).
bool TDBJobs::flush(bool atonce) {
  if (!cds) {
    seterror(10, "Connection not set error");
    return false;
  }
  try {
    // A closed data set counts as success. True from this method means that nothing failed, not
    // that something was written.
    if (!cds->Active()) return true;
    // Settled before anything else is decided, as the tests below rely on a known state of the
    // pending changes; if it cannot be done, nothing is applied and error 11 gives the reason.
    if (std::string why; !base_.settle(*cds, &why)) {
      seterror(11, why);
      return false;
    }
    // A data set that cannot be written loses nothing while nothing waits.
    if (!cds->CanModify() && cds->ChangeCount() > 0) {
      reporterror("Cannot modify");
      seterror(11, "Cannot modify");
      return false;
    }
    // Changes still short of a batch stay pending and the answer is true. After an apply that
    // failed for a passing cause, unapplied skips this wait, so even a single change is tried
    // again.
    if (!unapplied && !cds->FlushDue(flushcount)) return true;
    // An empty list of changes is not enough to stop here: an apply whose outcome is still open
    // has to go on as well.
    if (cds->ChangeCount() == 0 && !cds->ApplyUnsettled()) {
      unapplied = false;
      return true;
    }
  } catch (const std::exception& e) {
    seterror(11, "Flush error");
    reporterror(std::string("Jobs flush error:") + e.what());
    return false;
  }
  // The jobs whose change the server refused, with its reason.
  const trefusedchanges refused(*cds, [](const platform::SqlUpdateError& e) {
    // Gives a text such as "A100 (job 42): " followed by the server's message, so the log names
    // the order concerned.
    return platform::trimmed(e.Value("OrderId")) + " (job " + e.Value("AutoJobnum") + "): " + e.Message;
  });
  const storeanswer s = readapply(applystorechanges(*cds, "jobs", atonce), "Jobs", refused.text());
  if (!s.stored()) {
    const std::string m = s.refused > 0 ? "Jobs " + s.reason : s.reason;
    reporterror(m);
    seterror(11, m);
    if (s.lost) goneaway = true;
    // Only a change the server refused by name leaves (cancelled), or one that could not go into
    // the program's unit or be written at once; any other failure keeps every change pending (and
    // the marker of an unanswered COMMIT), and the next flush writes or settles the rest.
    if (s.refused > 0) {
      try {
        cds->CancelUpdates();
      } catch (const std::exception& e) {
        reporterror(std::string("Cancel update error:") + e.what());
      }
    } else if (s.cancelled > 0 && !s.withinunit) {
      reporterror("Jobs changes not written are cancelled (" + inttotext(s.cancelled) + ")");
    }
  }
  // Set only if the changes failed and were kept. Cancelled changes leave nothing to try again, so
  // they do not force the next flush.
  unapplied = !s.stored() && s.kept;
  // Told of failures as well as successes, since what base_ holds about the rows depends on
  // whether their changes were stored, kept or cancelled.
  base_.wrote(s, *cds);
  return s.stored();
}

// The count stays at 0 afterwards, so later changes are written as they are made until the caller
// sets flushcount again.
bool TDBJobs::forceflush() {
  flushcount = 0;
  return flush();
}

void TDBJobs::MakeNewfieldsql(const std::string& folder, std::string filename) {
  StringList script;
  script.Add("USE " + platform::sql::ident(databasename) + ";");
  // Only optional columns that the data set lacks get a statement; without a data set, each
  // optional column does. As the layout marks SFData alone as optional, the script is the USE line
  // and at most one more statement.
  for (const zycolumndef& c : jobscolumns().columns())
    if (c.optional() && !(cds && cds->FieldIndex(c.name) >= 0)) script.Add(jobscolumns().addcolumntext(c));
  if (filename.empty()) filename = addslash(folder) + "jobs" + "_Newfields.SQL";
  try {
    savelist(script, filename);
  } catch (const std::exception& e) {
    reporterror(std::string("Cannot save ") + filename + " " + e.what());
  }
  platform::userprompt().showmessage(platform::MessageKind::Information, "jobs", filename);
  const std::string text = script.Text();
  // The handler gets the whole script in one call and takes its place: the loop below is the way
  // for an object without one.
  if (ExecSQLRequest) {
    ExecSQLRequest(text);
    return;
  }
  if (!SQLds || !cds) return;
  for (const std::string& line : script) {
    // Each script line is one whole statement, so splitting by line is enough. The closing ";" is
    // taken off and a line left empty is passed over.
    std::string statement = platform::trimmed(line);
    if (!statement.empty() && statement.back() == ';') statement.pop_back();
    if (statement.empty()) continue;
    // Failure comes back as a text beginning with "Error", not as an exception. It is reported and
    // the loop goes on with the next statement.
    const std::string r = SQLds->ExecSQLstr(*cds, statement);
    if (r.rfind("Error", 0) == 0) reporterror(r);
  }
}
