/*
 * Stores messages whose id packs a source letter, a reference and a time stamp into one column,
 * and selects them by source, status or reference. beforestore builds the id from the parts in d,
 * and aftermap splits it again after a row is read, so other code works with the parts only.
 * Read-backs use one row per customer, rewritten as entries arrive, while e-mail messages get a
 * row each.
 */
#include "tables/zymessages.h"

#include "base/qzrdates.h"
#include "base/qzrlines.h"
#include "platform/datetime.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "base/zycommon.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

namespace {

// The length of yymmddhhnnss; splitting an id, checking a stamp and matching an exact reference
// all depend on it.
constexpr int stamplength = 12;

std::string nowstamp() { return datetimetostamp(platform::now()); }

}  // namespace

// The id is split from the right, since only the stamp has a fixed length. J4711240305142530 has
// 17 characters: the last 12 are the stamp, J is the source and 4711 the number. A text of 12
// characters or fewer goes wholly into Date_Time and leaves the other two empty.
void Messagedefn::readmessageid(const std::string& s) {
  const int length = static_cast<int>(platform::utf8length(s));
  const int head = length > stamplength ? length - stamplength : 0;
  Date_Time = utf8mid(s, head);
  const std::string before = utf8mid(s, 0, head);
  MessageSource = utf8mid(before, 0, 1);
  Messagenum = utf8mid(before, 1);
}

bool tzymessage::createMessagetable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzymessage::openprimary(const std::string& dbname) {
  if (!opencolumn(dbname, 0)) return false;
  if (indexoftext(indexnames, "Status") < 0 && !addopenindex("Index2", "Status"))
    Quicklog("Index2 not added " + lasterrmess());
  if (numberoffields() < currentcolumns) {
    // The table is closed and opened again so that the data set sees the added columns; the result
    // is TableOpen because that second opening can fail.
    altertable();
    close();
    opencolumn(dbname, 0);
  }
  return TableOpen;
}

// A full stamp is kept, so rewriting a row, as addreadback does, leaves its id unchanged; a new
// stamp is made only when the length is wrong.
void tzymessage::beforestore() {
  if (platform::utf8length(d.Date_Time) != stamplength) d.Date_Time = nowstamp();
  putfield(0, d.makemessageid());
}

void tzymessage::aftermap() { d.readmessageid(getfield(0)); }

bool tzymessage::addemailmessage(const std::string& jobnum, const std::string& tosection,
                                 const std::string& toemail, const std::string& subject,
                                 const std::string& body) {
  cleardata();
  // The source J makes the id start with the letter that getemailtosend looks for.
  d.MessageSource = "J";
  d.Messagenum = jobnum;
  d.Date_Time = nowstamp();
  d.FromCode = zyusercode;
  d.ToSection = tosection;
  d.Status = statusemailtosend;
  d.Messagedata = toemail + "|" + subject + "|" + body;
  return adddata();
}

// Twelve "_" replace the final "%", so the total length must match too: R with 12 finds R12 plus a
// stamp, 15 characters, but not R123 plus a stamp, which has 16.
bool tzymessage::selectexact(const std::string& source, const std::string& reference) {
  std::string pattern = sql::likeprefixpattern(source + reference);
  pattern.pop_back();  // the "%": the stamp's length is matched instead
  pattern.append(stamplength, '_');
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `MessageID` like " +
           sql::likepattern(c, pattern);
  });
}

bool tzymessage::addreadback(const std::string& pcusno, const std::string& preadback) {
  // A failed query must end here; treated as "no rows" it would add a second row for the customer.
  if (!selectexact("R", pcusno)) return false;
  if (numberofrecords() == 0) {
    cleardata();
    d.MessageSource = "R";
    d.Messagenum = pcusno;
    d.Date_Time = nowstamp();
    d.FromCode = zyusercode;
    d.ToSection = "RB";
    d.Status = statusreadback;
    d.Messagedata = preadback;
    return adddata();
  }
  gotofirst();
  readdata();
  StringList list;
  splitline(d.Messagedata, list, ':');
  // Runs backwards so that a deletion does not shift entries still to be checked. The new text
  // then goes to the front: a:b:c with c added becomes c:a:b.
  for (int i = list.Count() - 1; i >= 0; --i)
    if (list[i] == preadback) list.Delete(i);
  list.Insert(0, preadback);
  std::string joined;
  joinline(list, joined, ':');
  d.Messagedata = joined;
  return updatedata();
}

void tzymessage::getreadback(const std::string& pcusno, StringList* readbacklist) {
  if (!readbacklist) return;
  // The caller's list is emptied here so that entries of an earlier customer do not remain in it.
  if (!selectexact("R", pcusno) || numberofrecords() == 0) {
    readbacklist->Clear();
    return;
  }
  gotofirst();
  readdata();
  splitline(d.Messagedata, readbacklist, ':');
}

// repeatlastsql is set first so that the statement is opened for its rows, as in readafter2 of the
// location table.
int tzymessage::messageset(const char* statement) {
  repeatlastsql = true;
  return runsql(statement) ? numberofrecords() : 0;
}

// Status 0 is the active state and 3, in the next query, an e-mail still to be sent. Ids starting
// with R or C, the read-back and account sources, never appear in these sets.
int tzymessage::getactive() {
  return messageset(
      "select * from `messages` where `Status` = 0 and ((`MessageId` like 'J%') or "
      "(`MessageID` like 'A%'))");
}

int tzymessage::getemailtosend() {
  return messageset(
      "select * from `messages` where `Status` = 3 and ((`MessageId` like 'J%') or "
      "(`MessageID` like 'A%'))");
}

int tzymessage::getactiveandemailtosend() {
  return messageset(
      "select * from `messages` where (`Status` = 3 or `Status` = 0)and ((`MessageId` like "
      "'J%') or (`MessageID` like 'A%'))");
}

int tzymessage::getactivealerts() {
  return messageset(
      "select * from `messages` where (`Status` = 3 or `Status` = 0)and (messageid like 'A%')");
}

int tzymessage::loadmessagesforaccount(const std::string& cusno) {
  return selectexact("C", cusno) ? numberofrecords() : 0;
}

// MessageID names no member, because beforestore and aftermap carry it by position 0, so it must
// stay first. Of its 28 characters the stamp takes 12 and the source 1, which leaves 15 for the
// reference.
const zytabledesc<Messagedefn> tzymessage::description{
    "Messages",
    {{"MessageID", sqlvarcharnotnull(28), zykey},
     {"FromCode", sqlvarcharnull(10), &Messagedefn::FromCode},
     {"ToSection", sqlcharnull(2), &Messagedefn::ToSection},
     {"Status", sqlint(5), &Messagedefn::Status},
     {"ReadUser", sqlcharnull(10), &Messagedefn::ReadUser},
     {"Readtime", sqlcharnull(12), &Messagedefn::ReadTime},
     {"Messagedata", sqllongtext(), &Messagedefn::Messagedata}}};
