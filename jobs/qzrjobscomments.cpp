// A job's comment history: entries "yymmddhhmmss" + user + "=" + text joined by "|", "--" as
// the user of automatic entries. Readers find when the job reached each stage.
#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/tnamevaluelist.h"
#include "catalogue/qzrclassdefn.h"
#include "jobs/qzrjobs.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"

namespace {

std::string nowstamp() { return todayyymmdd() + timehhnnss(); }

void appendentry(std::string& history, const std::string& entry) { addfield(history, entry, '|'); }

// Cuts the part before the equals sign down to the 12 characters of the stamp, which drops the
// user behind it. A shorter part comes back as it is.
std::string stampof(const std::string& entry) { return namepart(entry).substr(0, 12); }

bool startswith(const std::string& text, const char* word) { return samestart(text, word); }

}  // namespace

// The flush is tried only when updaterecord left pp set. Either failure goes to the session log
// with the order id, and the caller gets no answer.
void TDBJobs::AddComment(const std::string& User, const std::string& Comment) {
  appendentry(jobsrec.CommentData, nowstamp() + User + "=" + Comment);
  updaterecord();
  if (!pp || !flush()) addcurrentsessionlog("Job comment not saved " + jobsrec.OrderId + ": " + ppreporterror);
}

void TDBJobs::AddCommentTime(const std::string& User, const std::string& Comment,
                             const std::string& Timeyymmddhhmmss) {
  // The entry goes at the end whatever its time, so the history stays in time order only if the
  // given stamp is not earlier than the last one.
  appendentry(jobsrec.CommentData, Timeyymmddhhmmss + User + "=" + Comment);
  updaterecord();
  if (!pp || !flush()) addcurrentsessionlog("Job comment not saved " + jobsrec.OrderId + ": " + ppreporterror);
}

// Changes only the record in memory: the entry reaches the table when updaterecord is run
// afterwards.
void TDBJobs::AddtoCommentStr(const std::string& User, const std::string& Comment) {
  appendentry(jobsrec.CommentData, nowstamp() + User + "=" + Comment);
}

void TDBJobs::AddOnceperdayComment(const std::string& User, const std::string& Comment) {
  const std::string today = todayyymmdd();
  StringList entries;
  splitline(jobsrec.CommentData, entries, '|');
  // Walks back from the newest entry and stops at the first one not stamped today, so it relies on
  // the history being in time order.
  for (int i = entries.Count() - 1; i >= 0; --i) {
    const std::string& entry = entries[i];
    if (entry.compare(0, 6, today) != 0 || entry.size() < 6) break;
    // The whole text must match but the user is not compared: the same comment made today by
    // someone else also counts.
    if (valuepart(entry) == Comment) return;
  }
  appendentry(jobsrec.CommentData, today + timehhnnss() + User + "=" + Comment);
  updaterecord();
  if (!pp || !flush()) addcurrentsessionlog("Job comment not saved " + jobsrec.OrderId + ": " + ppreporterror);
}

bool TDBJobs::AddAutoComment(const std::string& Comment) { return AddAutoComment(Comment, "", ""); }

bool TDBJobs::AddAutoComment(const std::string& Comment, const std::string& pCommentTime, const std::string& pUser) {
  const std::string user = pUser.empty() ? "--" : pUser;
  bool result = true;
  if (pCommentTime.empty()) {
    appendentry(jobsrec.CommentData, nowstamp() + user + "=" + Comment);
  } else {
    // Each entry begins with its stamp, so sorting as text puts the comment at its place in time.
    // Blank entries and exact repeats drop out on the way.
    StringList sorted;
    sorted.SetSorted(true);
    sorted.SetDuplicates(platform::Duplicates::Ignore);
    StringList entries;
    splitline(jobsrec.CommentData, entries, '|');
    for (const std::string& e : entries)
      if (!e.empty()) sorted.Add(e);
    // Counted once the old entries are in, so repeats among them do not matter. With 5 distinct
    // entries, a new one makes 6 and the answer is true; an identical one leaves 5, the answer is
    // false and the history is not rebuilt.
    const int before = sorted.Count();
    sorted.Add(pCommentTime + user + "=" + Comment);
    result = sorted.Count() > before;
    if (result) joinline(sorted, jobsrec.CommentData, '|');
  }
  updaterecord();
  if (!pp || !flush()) {
    addcurrentsessionlog("Job comment not saved " + jobsrec.OrderId + ": " + ppreporterror);
    result = false;
  }
  return result;
}

// Replays the history in order, filling one set of key points per version. A reject closes the
// current version and opens the next, so two rejects give versions 1, 2 and 3; the last is emitted
// even when no stage was reached in it.
void TDBJobs::createkeypoints(tnamevaluelist& keypointsnv, StringList& jobnumlist) {
  int version = 1;
  extractdefn e;
  auto start = [&] {
    e.clear();
    e.jobnum = jobnumbertotext(jobsrec.AutoJobnum);
    e.version = twodigits(version);
  };
  auto emit = [&] {
    const std::string key = keypointkey ? keypointkey(e) : e.makesendoutcode();
    const std::string data = e.makeextdata();
    keypointsnv.setnamevalue(key, data);
    jobnumlist.Add(key);
  };
  start();
  StringList entries;
  splitline(jobsrec.CommentData, entries, '|');
  for (const std::string& entry : entries) {
    const std::string s = stampof(entry);
    const std::string t = valuepart(entry);
    // This stamp and sentout are overwritten by later entries, while the stages tested for an
    // empty field keep their first stamp.
    if (startswith(t, "Entered")) e.entered = s;
    if (posnocase("Add to Supplier", t) > 0 && e.supplier.empty())
      e.supplier = platform::trimmed(t.size() > 22 ? t.substr(22, 30) : std::string());
    if (const int p = posnocase("Sent to Supplier", t); p > 0) {
      e.sentout = s;
      if (e.supplier.empty()) {
        // posnocase counts from 1, so p - 1 is the offset of the phrase, and 17 skips its 16
        // characters and the one after. "Sent to Supplier ABC" has p = 1, from = 17 and gives ABC.
        const std::size_t from = static_cast<std::size_t>(p - 1 + 17);
        e.supplier = from < t.size() ? t.substr(from, 8) : std::string();
      }
    }
    if (e.sentback.empty() && (startswith(t, "Lens Putaway") || startswith(t, "Lenses Received"))) e.sentback = s;
    if (e.framein.empty() && (startswith(t, "Frame Received") || startswith(t, "Frame Putaway"))) e.framein = s;
    if (e.production.empty() && (startswith(t, "VCA") || startswith(t, "Start Production") ||
                                 startswith(t, "Calculated") || startswith(t, "Picked:") ||
                                 startswith(t, "Connected")))
      e.production = s;
    if (e.sent.empty() && (startswith(t, "Completed") || startswith(t, "Shipped") || startswith(t, "*Cancel")))
      e.sent = s;
    const bool rejected = startswith(t, "Reject") || startswith(t, "RJCT_");
    if (e.qc.empty() && (startswith(t, "^M^") || rejected || t == "QC" || startswith(t, "QC - "))) e.qc = s;
    // Comes after the stage tests, so the version being closed still takes this entry's stamp as
    // its qc when it had none.
    if (rejected) {
      emit();
      ++version;
      start();
    }
  }
  emit();
}

void TDBJobs::findwant_rejectdates(std::string& awant, std::string& areject, std::string& areason) {
  awant.clear();
  if (const int p = posnocase("WANT=", jobsrec.JobData); p > 0) {
    // The same counting from 1: found at position 3, the value starts at 3 - 1 + 5 = 7, just
    // behind the equals sign.
    const std::size_t from = static_cast<std::size_t>(p - 1 + 5);
    awant = from < jobsrec.JobData.size() ? jobsrec.JobData.substr(from, 6) : std::string();
  }
  areject.clear();
  areason.clear();
  StringList entries;
  splitline(jobsrec.CommentData, entries, '|');
  for (const std::string& entry : entries) {
    const std::string t = valuepart(entry);
    if (!samestart(t, "RJCT_")) continue;
    // Later rejects overwrite earlier ones, so the stamp and the reason are both those of the last
    // reject in the history.
    areject = stampof(entry);
    // Skips the five characters of the prefix and one more: "RJCT_1Scratched" gives "Scratched". A
    // text of six characters or fewer has no reason.
    areason = t.size() > 6 ? t.substr(6, 30) : std::string();
  }
}
