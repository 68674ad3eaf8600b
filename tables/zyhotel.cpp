/*
 * Keeps track of which job occupies which room, finds the rooms whose jobs are complete, and
 * numbers and looks up checkout lines. A room is addressed by five two-character parts joined into
 * one key, which the hotel table and the checkout lines both store. Most lookups run a select
 * through the table object and so replace its loaded rows; findroom and Readyforcheckout then work
 * on whatever rows are loaded, so the right set must be loaded before them. The record d is shared
 * by reading and writing, and a search that goes on to read a row overwrites it. Checkout numbers
 * come from a counter on the server.
 */
#include "tables/zyhotel.h"

#include <algorithm>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "db/jartables.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zycustomer.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

namespace {

// The first row's column of the current result set; empty without rows.
std::string firstrowfield(tmysqljartable& table, int column) {
  if (table.numberofrecords() == 0 || !table.gotofirst()) return {};
  // The record stays read after the return, which lets Occupiedroom take a second column from the
  // same row.
  table.readrecord();
  return table.getfield(column);
}

}  // namespace

// ---- The room record ------------------------------------------------------------------------------

std::string Hoteldefn::EncodeRoomkey() const {
  // Aisle 01, bay 2, shelf 3, box 4 and position 5 give 0102030405. Parts must not exceed two
  // characters, or the key no longer fits its ten-character column and DecodeRoomkey cuts it in
  // the wrong places.
  return zeropad(AisleID, 2) + zeropad(Bay, 2) + zeropad(Shelf, 2) + zeropad(Box, 2) +
         zeropad(Position, 2);
}

void Hoteldefn::DecodeRoomkey(const std::string& key) {
  // The aisle keeps both characters, while the other parts lose their leading zeros: 0102030405
  // gives 01, 2, 3, 4 and 5.
  AisleID = utf8mid(key, 0, 2);
  Bay = stripleadingzeros(utf8mid(key, 2, 2), 1);
  Shelf = stripleadingzeros(utf8mid(key, 4, 2), 1);
  Box = stripleadingzeros(utf8mid(key, 6, 2), 1);
  Position = stripleadingzeros(utf8mid(key, 8, 2), 1);
}

// The key 0102030405, once decoded, reads 01-2-3-4-5.
std::string Hoteldefn::ReadableKey() const {
  return platform::trimmed(AisleID) + "-" + platform::trimmed(Bay) + "-" +
         platform::trimmed(Shelf) + "-" + platform::trimmed(Box) + "-" +
         platform::trimmed(Position);
}

// Works through this record's own fields, so the five address parts are overwritten; use a
// temporary record to keep them.
std::string Hoteldefn::Makereadable(const std::string& akey) {
  DecodeRoomkey(akey);
  return ReadableKey();
}

// Turns 01-2-3-4-5 back into 0102030405 and leaves the parts in this record.
std::string Hoteldefn::ReverseReadable(const std::string& hrstr) {
  StringList parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dash = hrstr.find('-', start);
    parts.Add(hrstr.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    // The last part has no dash behind it: it is added first and then ends the loop, so a text
    // without dashes gives one part.
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  AisleID = listitem(parts, 0);
  Bay = listitem(parts, 1);
  Shelf = listitem(parts, 2);
  Box = listitem(parts, 3);
  Position = listitem(parts, 4);
  // The key SAMEDAY is not made of five padded parts. It decodes to SA, ME, DA and Y, and encoding
  // those again would pad the Y with a zero, so the first two parts are enough to return the fixed
  // text.
  if (AisleID == "SA" && Bay == "ME") return "SAMEDAY";
  return EncodeRoomkey();
}

std::string Hoteldefn::JobinRoom() const { return Jobnum == 0 ? "Vacant" : inttotext(Jobnum); }

// Empties what belongs to the job and leaves the address, the pick sequence and the block message,
// so the room itself stays as it was. Only the record changes; the caller has to write it.
void Hoteldefn::clearroomdata() {
  Jobnum = 0;
  FrameStatus = 0;
  RLensStatus = 0;
  LLensstatus = 0;
  FrameID.clear();
  RLensID.clear();
  LLensID.clear();
  Intodate.clear();
  Reqddate.clear();
  JobAttributes.clear();
}

// ---- The hotel table ------------------------------------------------------------------------------

tzyhotel::tzyhotel() : newhotellist(std::make_unique<tnamevaluelist>()) {}

tzyhotel::~tzyhotel() {
  newhotellist.reset();
  newhotelchecked = false;
}

bool tzyhotel::createhoteltable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzyhotel::openprimary(const std::string& dbname) {
  limitcount = -1;
  bool result = opencolumn(dbname, 0);
  // Fewer columns than expected means an older layout. The table is altered, then closed and
  // opened again so that the object sees the new columns, and the result is that of the second
  // open.
  if (result && numberoffields() < currentcolumns) {
    Altertable();
    close();
    limitcount = -1;
    result = opencolumn(dbname, 0);
  }
  // These are set whether or not the open succeeded.
  logging = true;
  logchangesfolder.clear();
  hoteldate = todayyymmdd();
  hotelip = localipaddress();
  hotelapp = exename();
  return result;
}

bool tzyhotel::Altertable() {
  return upgradelayout() != zytablelayout::upgraderesult::failed;
}

// The key is derived from the address parts at each store, so a Roomkey set by hand is
// overwritten.
void tzyhotel::beforestore() { d.Roomkey = makekey(); }

// Hides the base method to announce the call first, and then does the base's work unchanged;
// updatedata and getself do the same.
bool tzyhotel::adddata() {
  hotellog("adddata", makekey());
  return tzytableprotocol::adddata();
}

bool tzyhotel::updatedata() {
  hotellog("updatedata", makekey());
  return tzytableprotocol::updatedata();
}

bool tzyhotel::getself() {
  hotellog("getself", makekey());
  return tzytableprotocol::getself();
}

// The body is empty, so the calls above leave no trace, though their arguments, makekey among
// them, are still worked out.
void tzyhotel::hotellog(const std::string& /*asource*/, const std::string& /*amess*/) {}

bool tzyhotel::hotelreload(const std::string& asource) {
  hotellog(asource, "reload");
  repeatlastsql = true;
  return reload();
}

// Uses a temporary record, so the table's current record d is not disturbed; DecodeRoomId does the
// same.
std::string tzyhotel::MakeRoomId(const std::string& pAisleId, const std::string& pBayid,
                                 const std::string& pShelfId, const std::string& pBoxid,
                                 const std::string& pPositionid) {
  Hoteldefn room;
  room.AisleID = pAisleId;
  room.Bay = pBayid;
  room.Shelf = pShelfId;
  room.Box = pBoxid;
  room.Position = pPositionid;
  return room.EncodeRoomkey();
}

void tzyhotel::DecodeRoomId(const std::string& RoomId, std::string& pAisleId, std::string& pBayid,
                            std::string& pShelfId, std::string& pBoxid, std::string& pPositionid) {
  Hoteldefn room;
  room.DecodeRoomkey(RoomId);
  pAisleId = room.AisleID;
  pBayid = room.Bay;
  pShelfId = room.Shelf;
  pBoxid = room.Box;
  pPositionid = room.Position;
}

// Looks among the loaded rows only. A room outside the last selection is not found, which is why
// Readroom may reload and Occupiedroom may ask the server.
bool tzyhotel::findroom(const std::string& key) {
  setkeys(key);
  return findkey();
}

// False for a room that already exists, even when its block message was just written; otherwise
// the result of the insert.
bool tzyhotel::CreateRoom(const std::string& pRoomid, const std::string& pPickSeq) {
  if (findroom(pRoomid)) {
    readdata();
    // A text comparison: shelf F is above E and gets blocked, while E itself and shelves written
    // in digits are not. ReadEmptyrooms then leaves the blocked room out, as it takes rooms
    // without a message.
    if (d.Shelf > "E") {
      d.Blockmess = "Out of reach";
      if (!updatedata()) Quicklog("Block not written for " + d.Roomkey);
    }
    return false;
  }
  // A new room starts empty and usable: nothing of the row read before carries over.
  cleardata();
  // Only the address parts are filled from the id; beforestore builds the stored key from them
  // again.
  d.DecodeRoomkey(pRoomid);
  d.PickSeq = pPickSeq;
  return adddata();
}

bool tzyhotel::Readroom(const std::string& pRoomkey) {
  if (pRoomkey.empty()) return false;
  // With no rows loaded a search could not succeed, so the table is reloaded first.
  if (numberofrecords() == 0) hotelreload("Readroom");
  if (findroom(pRoomkey)) {
    readdata();
    return true;
  }
  // A miss in a set smaller than reloadbelow gets one reload and a second search. In a larger set
  // the miss stands, which spares reloading many rows for an unknown key.
  if (numberofrecords() < reloadbelow) {
    hotelreload("Readroom");
    if (findroom(pRoomkey)) {
      readdata();
      return true;
    }
  }
  // Clears the record so that a caller who ignores the false result does not take an earlier
  // room's data for this one.
  cleardata();
  return false;
}

// Returns the room's job number, 0 for a vacant room, or one of the room codes when the key is
// empty, not found or not an exact match. With doublecheck the server is asked even when the
// loaded rows hold the room, and the loaded rows are then replaced by its answer.
int tzyhotel::Occupiedroom(const std::string& pRoomKey, bool doublecheck) {
  if (pRoomKey.empty()) return roomkeyinvalid;
  if (findroom(pRoomKey)) {
    readrecord();
    // The key search may accept a key that differs in case, so the stored text is compared
    // exactly.
    if (getfield(0) != pRoomKey) return roomkeycasediffers;
    if (!doublecheck) return getfieldasint(7);
  }
  if (!zyrunsql(*this, [&](const platform::SqlConnection& c) {
        return "select * from " + sql::ident(tablename) + " where `RoomKey` = " +
               sql::str(c, pRoomKey);
      }))
    return roomnotfound;
  if (numberofrecords() == 0) return roomnotfound;
  // The call also reads the first row, and the job number returned next is column 7 of that row.
  if (firstrowfield(*this, 0) != pRoomKey) return roomkeymismatch;
  return getfieldasint(7);
}

// Loads at most x vacant, unblocked rooms in pick order. A missing block message counts the same
// as an empty one. A negative x becomes LIMIT 0, which yields no rows and so false.
bool tzyhotel::ReadEmptyrooms(int x) {
  return zyrunsql(*this, [&](const platform::SqlConnection&) {
    return "select * from " + sql::ident(tablename) +
           " where (`Jobnum` = 0) and ((`BlockMess` IS NULL) or (`BlockMess`='')) ORDER BY "
           "`PickSeq` LIMIT " +
           sql::num(std::max(x, 0));
  }) && numberofrecords() > 0;
}

// Empty when no room holds the job or the query fails. Vacant rooms hold job number 0, so asking
// for job 0 finds a vacant room. If several rooms match, the query sets no order among them.
std::string tzyhotel::Roomforjob(int pJobnum) {
  if (!zyrunsql(*this, [&](const platform::SqlConnection& c) {
        return "select * from " + sql::ident(tablename) + " where `jobnum` = " +
               sql::str(c, inttotext(pJobnum));
      }))
    return {};
  return firstrowfield(*this, 0);
}

bool tzyhotel::SelectRooms(const std::string& pAisle, const std::string& pBay,
                           const std::string& PShelf, const std::string& pBox) {
  // Position 0 is a filler that is cut off again: aisle 01, bay 2, shelf 3 and box 4 give
  // 0102030400, and without the last two characters the prefix 01020304 matches each position of
  // that box.
  const std::string key = MakeRoomId(pAisle, pBay, PShelf, pBox, "0");
  const int length = static_cast<int>(platform::utf8length(key));
  const std::string prefix = utf8mid(key, 0, std::max(length - 2, 0));
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `RoomKey` like " +
           sql::likeprefix(c, prefix);
  }) && numberofrecords() > 0;
}

// Loads the rooms of the listed jobs and returns how many rows came back, or 0 when the query
// fails.
int tzyhotel::Readroomsinalist(const StringList& joblist) {
  std::string inlist;
  for (const std::string& line : joblist) {
    const std::optional<int> job = strictint(line);
    // Lines that are not whole numbers are skipped: 12, x and 15 give the list 12,15. What reaches
    // the SQL is numbers alone, so no quoting is needed.
    if (!job) continue;
    if (!inlist.empty()) inlist += ",";
    inlist += sql::num(*job);
  }
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection&) {
    const std::string table = sql::ident(tablename);
    // An empty IN list is a syntax error in MySQL, so a condition that is never true is used
    // instead. It still replaces the loaded rows, with none.
    if (inlist.empty()) return "select * from " + table + " where 1>1";
    return "select * from " + table + " where jobnum in (" + inlist + ")";
  });
  return ran ? numberofrecords() : 0;
}

// The rooms counted stay loaded, ready for Readyforcheckout to walk through. A failed query also
// gives 0, though the loaded rows are then not the occupied rooms.
int tzyhotel::OccupiedRooms() {
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection&) {
    return "select * from " + sql::ident(tablename) + " where (`Jobnum` <> 0)";
  });
  return ran ? numberofrecords() : 0;
}

// Shared by the two status counts below. The text of statustest goes into the SQL as it stands, so
// it must be a fixed comparison operator. The inner join drops rooms whose job has no order row,
// so the two counts need not add up to OccupiedRooms.
int tzyhotel::occupiedjoin(const std::string& Orderstablename, const char* statustest) {
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection&) {
    const std::string t = sql::ident(tablename);
    const std::string o = sql::ident(Orderstablename);
    // The hotel table comes first in the join, so its columns keep their usual positions at the
    // front of each row.
    return "select * from " + t + " JOIN " + o + " ON " + o + ".`AutoJobnum` = " + t +
           ".`Jobnum` where (" + t + ".`Jobnum` <> 0) and (" + o + ".`OrderStatus`" + statustest +
           sql::num(hotelorderstatus) + ")";
  });
  return ran ? numberofrecords() : 0;
}

int tzyhotel::OccupiedRoomsinHotelStatus(const std::string& Orderstablename) {
  return occupiedjoin(Orderstablename, "=");
}

int tzyhotel::OccupiedRoomsNotinHotelStatus(const std::string& Orderstablename) {
  return occupiedjoin(Orderstablename, "<>");
}

// Narrows the rooms in hotel status to customers whose sales person code is an exclamation mark.
// Only the hotel columns are selected, and a room without a matching order or customer row is left
// out.
int tzyhotel::WatchedOccupiedRoomsinHotelStatus(const std::string& Orderstablename) {
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection&) {
    const std::string t = sql::ident(tablename);
    const std::string o = sql::ident(Orderstablename);
    const std::string customer = sql::ident(tzycustomer::zytablename);
    return "select " + t + ".* from " + t + "," + o + "," + customer + " where (" + t +
           ".`Jobnum` <> 0) and (" + t + ".`Jobnum` = " + o + ".`autojobnum` and (" + o +
           ".`OrderStatus`=" + sql::num(hotelorderstatus) + "))and (" + o + ".`AccountNo` = " +
           customer + ".`Account` and " + customer + ".`Salespersoncode`='!')";
  });
  return ran ? numberofrecords() : 0;
}

// Each of the three statuses must be exactly 1; a higher value does not count as ready.
bool tzyhotel::Currentroomtocheckout() const {
  return d.Jobnum > 0 && d.FrameStatus == 1 && d.RLensStatus == 1 && d.LLensstatus == 1;
}

// Walks the rows already loaded and sorts the finished rooms into three lists, so a select such as
// OccupiedRooms has to run first. The count returned is that of pCheckoutlist, and the earliest
// date and smallest job number are left in earliestdate and oldestjob.
int tzyhotel::Readyforcheckout(StringList& pCheckoutlist, StringList& Wantedlist,
                               StringList& Arealist, const std::string& attributedata) {
  pCheckoutlist.Clear();
  Wantedlist.Clear();
  Arealist.Clear();
  // A capital O anywhere in the text asks for ordering by job. The part before the first bar holds
  // the wanted attribute letters, and a second part, whatever its content, asks for ordering by
  // date.
  const bool byjob = attributedata.find('O') != std::string::npos;
  StringList fields;
  splitline(attributedata, fields, '|');
  const std::string wanted = listitem(fields, 0);
  const bool bydate = !listitem(fields, 1).empty();

  // Ordering by job or date switches the attribute filter off, as does an empty text. With RT a
  // room needs R or T among its attributes; with a lone bar no letters are given, and the room
  // needs a U.
  auto passes = [&](const std::string& attributes) {
    if (byjob || bydate || attributedata.empty()) return true;
    if (wanted.empty()) return attributes.find('U') != std::string::npos;
    return attributes.find_first_of(wanted) != std::string::npos;
  };

  StringList work;
  std::string earliest;
  bool anyready = false;
  int smallestjob = 0;
  if (numberofrecords() > 0 && gotofirst()) {
    do {
      readdata();
      // In a do-while loop, continue goes to the condition, so gotonext still runs and a skipped
      // room does not stall the loop.
      if (!Currentroomtocheckout() || !passes(d.JobAttributes)) continue;
      // Rooms with a required date of their own are listed as pick sequence, key, job and date.
      // The others count as due today, which is set in d for the comparisons below and not written
      // to the table.
      if (!d.Reqddate.empty())
        Arealist.Add(d.PickSeq + ":" + d.Roomkey + ":" + inttotext(d.Jobnum) + ":" + d.Reqddate);
      else
        d.Reqddate = todayyymmdd();
      pCheckoutlist.Add(d.Roomkey + "=" + d.PickSeq);
      // The text starts empty, and an empty text sorts before every date, so the first ready room
      // must set it outright. Dates as yymmdd compare correctly as text within one century.
      if (!anyready || d.Reqddate < earliest) earliest = d.Reqddate;
      if (d.Jobnum != 0 && (smallestjob == 0 || d.Jobnum < smallestjob)) smallestjob = d.Jobnum;
      anyready = true;
      // The sort value fills the first ten characters and the room key follows, so the cut at
      // position 10 below gets the key back.
      if (byjob) work.Add(upperfixed(inttotext(d.Jobnum), 10, ' ') + d.Roomkey);
      if (bydate) work.Add(upperfixed(d.Reqddate, 10, ' ') + d.Roomkey);
    } while (gotonext());
  }
  earliestdate = earliest;
  oldestjob = smallestjob;
  // The ordered list is filled only when more than ten entries were collected, and it stops at
  // 100: ten entries leave it empty, eleven give eleven, and 250 give the first 100.
  if ((byjob || bydate) && work.Count() > 10) {
    work.Sort();
    for (int i = 0; i < work.Count() && i < 100; ++i) Wantedlist.Add(utf8mid(work[i], 10, 30));
  }
  return pCheckoutlist.Count();
}

// ---- The checkout table ---------------------------------------------------------------------------

std::string Checkoutdefn::EncodeCheckoutkey() const {
  return zeropad(inttotext(Checkoutnum), 8) + zeropad(inttotext(Linenum), 3);
}

void Checkoutdefn::DecodeCheckOutkey(const std::string& akey) {
  Checkoutnum = texttoint(utf8mid(akey, 0, 8));
  Linenum = texttoint(utf8mid(akey, 8, 3));
}

bool tzycheckout::createCheckouttable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzycheckout::openprimary(const std::string& dbname) {
  const bool result = opencolumn(dbname, 0);
  if (TableOpen && cds) {
    // The aggregates are defined only if there are none yet, so opening again does not add them
    // twice; they are switched on at each open.
    if (cds->AggregateCount() == 0) MakeAggregates();
    SetAggregates(true);
  }
  return result;
}

void tzycheckout::beforestore() { d.CheckOutkey = makekey(); }

std::string tzycheckout::MakeCheckoutkey(int Checkoutnum, int Linenum) {
  Checkoutdefn line;
  line.Checkoutnum = Checkoutnum;
  line.Linenum = Linenum;
  return line.EncodeCheckoutkey();
}

void tzycheckout::DecodeRoomId(const std::string& CKey, int& pCheckOutnum, int& pLineoutnum) {
  Checkoutdefn line;
  line.DecodeCheckOutkey(CKey);
  pCheckOutnum = line.Checkoutnum;
  pLineoutnum = line.Linenum;
}

void tzycheckout::MakeAggregates() {
  if (!cds) return;
  // The order counts: minvalue reads the second aggregate by its index, 1.
  cds->AddAggregate("MaxCheckoutNum", "Max(Checkoutnum)");
  cds->AddAggregate("MinCheckoutNum", "Min(Checkoutnum)");
}

void tzycheckout::SetAggregates(bool b) {
  if (!cds) return;
  cds->SetAggregatesActive(b);
  for (int i = 0; i < cds->AggregateCount(); ++i) cds->SetAggregateActive(i, b);
}

// Asks the server for the largest number, or gives -1 when there are no lines or the query fails.
// The select replaces the loaded rows, so the statement in use before is remembered and run again
// afterwards.
int tzycheckout::maxvalue() {
  const std::string saved = lastsql();
  int value = -1;
  if (zyrunsql(*this, [&](const platform::SqlConnection&) {
        return "select * from " + sql::ident(tablename) + " order by `checkoutnum` desc limit 1";
      }) &&
      numberofrecords() > 0) {
    gotofirst();
    readrecord();
    value = getfieldasint(1);
  }
  if (!saved.empty()) {
    repeatlastsql = true;
    runsql(saved);
  }
  return value;
}

// Reads the aggregate kept by the dataset instead of running a query, so the loaded rows stay in
// place. The result is -1 when the aggregates are not defined, have no value or raise an error.
int tzycheckout::minvalue() {
  if (!cds || cds->AggregateCount() < 2) return -1;
  try {
    const std::optional<std::string> value = cds->AggregateValue(1);
    return value ? texttoint(*value) : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

int tzycheckout::Allocatenextnumber() {
  platform::SqlConnection* c = cds ? cds->Connection() : nullptr;
  if (!c) {
    if (globaljarerror) globaljarerror->seterror(jarerrTableNotActive, "Table is not active");
    return -1;
  }
  // This workstation's pending lines count: without them on the server no number is given.
  if (!forceflush()) return -1;
  // The number is drawn in one write unit (zydrawcounter): under the counter's lock, past the
  // largest number of the table and the counter's last one.
  const zycounterdraw draw = zydrawcounter(
      *c, settingstable, counterid,
      [&](platform::SqlConnection& conn, const std::string& stored) {
        // The number for an empty table with no stored counter. With 120 as the largest number in
        // the table and 125 stored, the candidates are 121 and 126, and 126 is given.
        int next = firstnumber;
        const platform::SqlResult r =
            conn.Library().Query("select `CheckOutnum` from " + sql::ident(tablename) +
                       " order by `CheckOutnum` desc limit 1");
        if (r.RowCount() > 0) next = texttoint(r.Text(0, 0)) + 1;
        // A blank counter is skipped, so the first draw rests on the table alone. Taking the
        // larger value keeps a number from being given twice when its lines were not saved or have
        // been deleted.
        if (!platform::trimmed(stored).empty()) next = std::max(next, texttoint(stored) + 1);
        return inttotext(next);
      },
      zyreconnect(*this));
  // A number that was not stored must not be used, as another workstation could draw it too. The
  // reason goes to globaljarerror and the caller gets -1.
  if (!draw.stored()) {
    if (globaljarerror)
      globaljarerror->seterror(jarerrSql, "Checkout number not allocated " + draw.result.message,
                               draw.result.sqlerrno);
    return -1;
  }
  return texttoint(draw.value);
}

// Loads the lines of one checkout by the first eight characters of their key: number 123 looks for
// keys beginning with 00000123.
bool tzycheckout::readcheckout(int xnum) {
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `Checkoutkey` like " +
           sql::likeprefix(c, zeropad(inttotext(xnum), 8));
  }) && numberofrecords() > 0;
}

bool tzycheckout::readcurrentroom(const std::string& roomkey) {
  std::string key = roomkey;
  // A dash marks the readable form, so 01-2-3-4-5 becomes 0102030405 before the search; a plain
  // key is used as given. The temporary record takes the parts that ReverseReadable overwrites.
  if (key.find('-') != std::string::npos) key = Hoteldefn().ReverseReadable(key);
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `roomkey` = " + sql::str(c, key) +
           " and " + zytextequals(c, "`Closed`", "");
  }) && numberofrecords() > 0;
}

// Returns column 3, the room key, of the first matching line. Closed lines are not excluded, so
// the room may be one the job has already left.
std::string tzycheckout::Roomforjob(int pJobnum) {
  if (!zyrunsql(*this, [&](const platform::SqlConnection& c) {
        return "select * from " + sql::ident(tablename) + " where `jobnum` = " +
               sql::str(c, inttotext(pJobnum));
      }))
    return {};
  return firstrowfield(*this, 3);
}

// Occupiedroom reads the key and the job number by position, as columns 0 and 7, so a new column
// must not be put in front of Jobnum.
const zytabledesc<Hoteldefn> tzyhotel::description{
    "hotel",
    {{"RoomKey", sqlcharnull(10), &Hoteldefn::Roomkey, zykey},
     {"AisleID", sqlvarcharnull(2), &Hoteldefn::AisleID},
     {"Bay", sqlvarcharnull(2), &Hoteldefn::Bay},
     {"Shelf", sqlvarcharnull(2), &Hoteldefn::Shelf},
     {"Box", sqlvarcharnull(2), &Hoteldefn::Box},
     {"Position", sqlvarcharnull(2), &Hoteldefn::Position},
     {"PickSeq", sqlvarcharnull(6), &Hoteldefn::PickSeq},
     {"Jobnum", sqlint(10), &Hoteldefn::Jobnum},
     {"FrameStatus", sqlint(4), &Hoteldefn::FrameStatus},
     {"RLensStatus", sqlint(4), &Hoteldefn::RLensStatus},
     {"LLensStatus", sqlint(4), &Hoteldefn::LLensstatus},
     {"Intodate", sqlcharnull(6), &Hoteldefn::Intodate},
     {"Reqddate", sqlcharnull(6), &Hoteldefn::Reqddate},
     {"Attributes", sqlvarcharnull(10), &Hoteldefn::JobAttributes},
     {"FrameID", sqlvarcharnull(16), &Hoteldefn::FrameID},
     {"RLensID", sqlvarcharnull(16), &Hoteldefn::RLensID},
     {"LLensID", sqlvarcharnull(16), &Hoteldefn::LLensID},
     {"Blockmess", sqlvarcharnull(50), &Hoteldefn::Blockmess}},
    {zyindex("Index 1", {"PickSeq"})}};

// Read by position as well: maxvalue takes column 1 and Roomforjob column 3, so the first four
// entries must keep their places.
const zytabledesc<Checkoutdefn> tzycheckout::description{
    "checkout",
    {{"CheckOutKey", sqlcharnull(11), &Checkoutdefn::CheckOutkey, zykey},
     {"CheckOutnum", sqlint(10), &Checkoutdefn::Checkoutnum},
     {"Linenum", sqlint(4), &Checkoutdefn::Linenum},
     {"Roomkey", sqlvarcharnull(16), &Checkoutdefn::Roomkey},
     {"FrameId", sqlvarcharnull(20), &Checkoutdefn::FrameID},
     {"RLensId", sqlvarcharnull(20), &Checkoutdefn::RLensID},
     {"LLensId", sqlvarcharnull(20), &Checkoutdefn::LLensID},
     {"Created", sqlvarcharnull(12), &Checkoutdefn::Created},
     {"Closed", sqlvarcharnull(12), &Checkoutdefn::Closed},
     {"Jobnum", sqlint(10), &Checkoutdefn::Jobnum},
     {"CreatedOP", sqlvarcharnull(10), &Checkoutdefn::CreatedOP},
     {"ClosedOP", sqlvarcharnull(10), &Checkoutdefn::ClosedOP}},
    {zyindex("Index 1", {"Roomkey"})}};
