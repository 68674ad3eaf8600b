// The frame hotel and its checkouts on the real server, opened through the data application
// object: room keys and their readable form, making and reading rooms, the occupancy codes and
// selections, the joins with the orders and customer tables, the rooms ready for checkout, and
// checkout numbers (from 2000, after the highest, never the same for two workstations).
#include <gtest/gtest.h>

#include "tables/zyhotel.h"
#include "tests/tables/hoteltest.h"

namespace {

// Tests the room and checkout tables, which the data application object opens together before each
// test. Rooms are described as plain values, and addrooms() writes them with one SQL insert, then
// normally reloads the rows held by the hotel object; leaving out the reload imitates a row
// written by another workstation. Several tests turn on that difference between loaded rows and
// the server. The checkout fixture builds on the hotel fixture and adds lines through the table
// object, because a new checkout number depends on the highest line written as well as on a
// counter in the settings table.
struct room {
  // Key and picking order are required; the defaults describe a vacant room that is not ready, has
  // no required date and is not blocked.
  room(std::string k, std::string p, int j = 0, bool r = false, std::string a = "",
       std::string rd = "", std::string b = "")
      : key(std::move(k)), pickseq(std::move(p)), job(j), ready(r), attributes(std::move(a)),
        reqddate(std::move(rd)), blockmess(std::move(b)) {}
  std::string key, pickseq;
  int job = 0;
  bool ready = false;  // frame and both lenses in
  std::string attributes, reqddate, blockmess;
};

class HotelTable : public hoteltest::AppTest {
 protected:
  void SetUp() override {
    hoteltest::AppTest::SetUp();
    ASSERT_TRUE(app->CheckHotelOpen("ann"));
  }
  tzyhotel& hotel() { return *app->hotelobj; }
  tzycheckout& checkout() { return *app->checkoutobj; }

  // Rooms written on the server; the hotel's rows are read again.
  void addrooms(const std::vector<room>& rooms, bool reload = true) {
    std::string values;
    for (const room& r : rooms) {
      Hoteldefn place;
      // The place columns are decoded from the key, so the two can't disagree in a test row.
      place.DecodeRoomkey(r.key);
      // Only the right lens takes this value. Frame and left lens are written as in, so a room
      // that is not ready lacks exactly one part.
      const std::string status = r.ready ? "1" : "0";
      // The comma goes before every row but the first. The list must hold at least one room, since
      // VALUES with nothing after it is not valid SQL. An empty block message is written as NULL.
      values += std::string(values.empty() ? "" : ",") + "(" + quoted(r.key) + "," +
                quoted(place.AisleID) + "," + quoted(place.Bay) + "," + quoted(place.Shelf) + "," +
                quoted(place.Box) + "," + quoted(place.Position) + "," + quoted(r.pickseq) + "," +
                std::to_string(r.job) + ",1," + status + ",1," + quoted(r.attributes) + "," +
                quoted(r.reqddate) + "," + (r.blockmess.empty() ? "NULL" : quoted(r.blockmess)) + ")";
    }
    conn.Execute("INSERT INTO hotel (RoomKey, AisleID, Bay, Shelf, Box, Position, PickSeq, Jobnum,"
                 " FrameStatus, RLensStatus, LLensStatus, Attributes, Reqddate, Blockmess) VALUES " +
                 values);
    if (reload) {
      ASSERT_TRUE(hotel().hotelreload("test"));
    }
  }
  std::vector<std::string> loadedrooms() {
    std::vector<std::string> keys;
    hotel().WhileNotEOF([&] { keys.push_back(hotel().getfield(0)); });
    return keys;
  }
};

TEST_F(HotelTable, RoomKeysEncodeDecodeAndReadBothWays) {
  struct Case {
    std::string aisle, bay, shelf, box, position, key;
    std::string daisle, dbay, dshelf, dbox, dposition, readable;
  };
  // Every part is trimmed and filled with zeros to two characters: A, 3, 12, nothing, 7 becomes 0A
  // 03 12 00 07. Decoding drops the zeros from the numbers but keeps them in the aisle, so the
  // aisle comes back as 0A.
  for (const Case& c : {Case{"A", "3", "12", "", "7", "0A03120007", "0A", "3", "12", "0", "7",
                             "0A-3-12-0-7"},
                        Case{"AB", " 1", "2 ", "10", "99", "AB01021099", "AB", "1", "2", "10", "99",
                             "AB-1-2-10-99"},
                        Case{"", "", "", "", "", "0000000000", "00", "0", "0", "0", "0",
                             "00-0-0-0-0"}}) {
    SCOPED_TRACE(c.key);
    Hoteldefn r;
    r.AisleID = c.aisle;
    r.Bay = c.bay;
    r.Shelf = c.shelf;
    r.Box = c.box;
    r.Position = c.position;
    EXPECT_EQ(r.EncodeRoomkey(), c.key);
    EXPECT_EQ(hotel().MakeRoomId(c.aisle, c.bay, c.shelf, c.box, c.position), c.key);
    Hoteldefn back;
    EXPECT_EQ(back.Makereadable(c.key), c.readable);
    EXPECT_EQ(back.AisleID + "|" + back.Bay + "|" + back.Shelf + "|" + back.Box + "|" + back.Position,
              c.daisle + "|" + c.dbay + "|" + c.dshelf + "|" + c.dbox + "|" + c.dposition);
    EXPECT_EQ(Hoteldefn().ReverseReadable(c.readable), c.key);
  }
  struct Readable {
    std::string text, key;
  };
  // SA-ME in capitals stands for the fixed key SAMEDAY, whatever follows it. In small letters it
  // is an ordinary aisle "sa" and bay "me", and parts left out become 00.
  for (const Readable& c : {Readable{"A1-2-3-4-5", "A102030405"}, Readable{"SA-ME", "SAMEDAY"},
                            Readable{"SA-ME-1-2-3", "SAMEDAY"}, Readable{"sa-me", "same000000"},
                            Readable{"B-7", "0B07000000"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Hoteldefn().ReverseReadable(c.text), c.key);
  }
  std::string a, b, s, x, p;
  hotel().DecodeRoomId("0A03120007", a, b, s, x, p);
  // The parts 0A, 3, 12, 0 and 7 run together.
  EXPECT_EQ(a + b + s + x + p, "0A31207");

  Hoteldefn r;
  // Job number 0 is how an empty room is recorded; the queries for empty rooms rely on the same
  // value.
  r.Jobnum = 0;
  EXPECT_EQ(r.JobinRoom(), "Vacant");
  r.Jobnum = 4711;
  EXPECT_EQ(r.JobinRoom(), "4711");
}

TEST_F(HotelTable, BothTablesOpenThroughTheDataApplicationObject) {
  EXPECT_TRUE(app->HotelOpened);
  EXPECT_TRUE(app->CheckOutOpened);
  EXPECT_TRUE(hotel().discarderrors);
  EXPECT_TRUE(checkout().discarderrors);
  EXPECT_FALSE(hotel().refreshonfind);
  EXPECT_TRUE(hotel().logging);
  EXPECT_EQ(hotel().hotelip, "10.1.2.3");
  EXPECT_EQ(hotel().hoteldate, "250101");
  EXPECT_EQ(layout("hotel"),
            "RoomKey char(10);AisleID varchar(2);Bay varchar(2);Shelf varchar(2);Box varchar(2);"
            "Position varchar(2);PickSeq varchar(6);Jobnum int(10);FrameStatus int(4);"
            "RLensStatus int(4);LLensStatus int(4);Intodate char(6);Reqddate char(6);"
            "Attributes varchar(10);FrameID varchar(16);RLensID varchar(16);LLensID varchar(16);"
            "Blockmess varchar(50);");
  EXPECT_EQ(indexes("hotel"), "PRIMARY:RoomKey;Index 1:PickSeq;");
  EXPECT_EQ(layout("checkout"),
            "CheckOutKey char(11);CheckOutnum int(10);Linenum int(4);Roomkey varchar(16);"
            "FrameId varchar(20);RLensId varchar(20);LLensId varchar(20);Created varchar(12);"
            "Closed varchar(12);Jobnum int(10);CreatedOP varchar(10);ClosedOP varchar(10);");
  EXPECT_EQ(indexes("checkout"), "PRIMARY:CheckOutKey;Index 1:Roomkey;");

  // An older hotel layout gets the four later columns; a checkout table that cannot be read
  // leaves the pair unopened.
  app->CloseHotel();
  EXPECT_FALSE(app->HotelOpened);
  conn.Execute("ALTER TABLE hotel DROP COLUMN FrameID, DROP COLUMN RLensID, DROP COLUMN LLensID, "
               "DROP COLUMN Blockmess");
  conn.Execute("DROP TABLE checkout");
  conn.Execute("CREATE TABLE gone (a INT)");
  // The view keeps its name after its table is dropped, but any read of it fails.
  conn.Execute("CREATE VIEW checkout AS SELECT a FROM gone");
  conn.Execute("DROP TABLE gone");
  EXPECT_FALSE(app->CheckHotelOpen("ann"));
  // The hotel table stays open and usable although the check as a whole reports failure, so the
  // two flags have to be looked at separately.
  EXPECT_TRUE(app->HotelOpened);
  EXPECT_FALSE(app->CheckOutOpened);
  EXPECT_EQ(hotel().numberoffields(), tzyhotel::currentcolumns);
  EXPECT_NE(layout("hotel").find("LLensID varchar(16);Blockmess varchar(50);"), std::string::npos);
}

TEST_F(HotelTable, CreateRoomAddsNewRoomsAndMarksHighShelves) {
  ASSERT_TRUE(hotel().CreateRoom("0A03120007", "000100"));
  EXPECT_EQ(one("SELECT CONCAT_WS('|', RoomKey, AisleID, Bay, Shelf, Box, Position, PickSeq, Jobnum) "
                "FROM hotel"),
            "0A03120007|0A|3|12|0|7|000100|0");
  // Two rooms already occupied, on shelves 0F and 05, to show which shelf is marked and that the
  // jobs stay in place.
  addrooms({{"0B010F0101", "000200", 77}, {"0B01050101", "000300", 78}});
  struct Case {
    std::string key, blockmess;
  };
  for (const Case& c : {Case{"0B010F0101", "Out of reach"}, Case{"0B01050101", ""},
                        Case{"0A03120007", ""}}) {
    SCOPED_TRACE(c.key);
    // False means that no room was added, not that nothing was written: for shelf 0F the existing
    // row gets its block message here, while its picking order stays as it was.
    EXPECT_FALSE(hotel().CreateRoom(c.key, "999999"));
    EXPECT_EQ(one("SELECT CONCAT(IFNULL(Blockmess, ''), '|', PickSeq) FROM hotel WHERE RoomKey = " +
                  quoted(c.key)),
              c.blockmess + "|" + (c.key == "0A03120007" ? "000100" : c.key == "0B010F0101" ? "000200" : "000300"));
  }
  EXPECT_EQ(count("hotel"), 3);
  EXPECT_EQ(one("SELECT Jobnum FROM hotel WHERE RoomKey = '0B010F0101'"), "77");
}

TEST_F(HotelTable, ANewRoomAfterABlockedOneStartsUnblocked) {
  addrooms({{"0B010F0101", "000200", 77}});
  EXPECT_FALSE(hotel().CreateRoom("0B010F0101", "999999"));  // blocks the high shelf
  // The record still holds the message of the blocked room. This is the state that must not be
  // carried into the next room created.
  EXPECT_EQ(hotel().d.Blockmess, "Out of reach");
  ASSERT_TRUE(hotel().CreateRoom("0C02030405", "000400"));
  ASSERT_TRUE(hotel().forceflush());
  EXPECT_EQ(one("SELECT CONCAT(IFNULL(Blockmess, ''), '|', Jobnum, '|', PickSeq) FROM hotel "
                "WHERE RoomKey = '0C02030405'"),
            "|0|000400");
}

TEST_F(HotelTable, ReadroomReloadsOnlyASmallResultSet) {
  std::vector<room> many;
  // Room i gets job i + 1 and a key made of i split into hundreds and remainder, so many[7] is
  // 0C00070101 with job 8.
  for (int i = 0; i < 250; ++i)
    many.push_back({hotel().MakeRoomId("C", std::to_string(i / 100), std::to_string(i % 100), "1", "1"),
                    std::to_string(i), i + 1});
  addrooms(many);
  ASSERT_EQ(hotel().numberofrecords(), 250);
  addrooms({{"0D01010101", "1", 900}}, false);  // written by another workstation
  // A value that is plainly not 0, so that the check below proves the failed read cleared the
  // record.
  hotel().d.Jobnum = 5;
  // With 250 rows loaded, a missing room is reported as missing without a reload, although the
  // server has it.
  EXPECT_FALSE(hotel().Readroom("0D01010101"));
  EXPECT_EQ(hotel().d.Jobnum, 0);
  EXPECT_EQ(hotel().numberofrecords(), 250);
  EXPECT_TRUE(hotel().Readroom(many[7].key));
  EXPECT_EQ(hotel().d.Jobnum, 8);
  EXPECT_FALSE(hotel().Readroom(""));

  // Removes jobs 101 to 250, leaving 100 rooms of the first batch and job 900. At 101 rows the set
  // is small enough for Readroom() to load it again and find the room added next.
  conn.Execute("DELETE FROM hotel WHERE Jobnum > 100 AND Jobnum < 900");
  ASSERT_TRUE(hotel().hotelreload("test"));
  ASSERT_EQ(hotel().numberofrecords(), 101);
  addrooms({{"0E01010101", "1", 901}}, false);
  EXPECT_TRUE(hotel().Readroom("0E01010101"));
  EXPECT_EQ(hotel().d.Jobnum, 901);
  EXPECT_EQ(hotel().d.Roomkey, "0E01010101");
  EXPECT_FALSE(hotel().Readroom("0F01010101"));
}

TEST_F(HotelTable, OccupiedroomGivesTheJobOrACode) {
  addrooms({{"0A03120007", "1", 501}, {"AB01010101", "2", 0}});
  struct Case {
    std::string key;
    bool doublecheck;
    int result;
  };
  // The result is the job number, 0 for a vacant room, or a code. A loaded key that differs only
  // in letter case has a code of its own, so a caller can tell it from a room that does not exist.
  for (const Case& c : {Case{"", false, tzyhotel::roomkeyinvalid},
                        Case{"0A03120007", false, 501},  // a one-character aisle is a valid key
                        Case{"AB01010101", false, 0},
                        Case{"ab01010101", false, tzyhotel::roomkeycasediffers},
                        Case{"ZZ01010101", false, tzyhotel::roomnotfound}}) {
    SCOPED_TRACE(c.key);
    // Each round starts from the full set of rows, whatever the lookup before it left loaded.
    ASSERT_TRUE(hotel().hotelreload("test"));
    EXPECT_EQ(hotel().Occupiedroom(c.key, c.doublecheck), c.result);
  }
  // The loaded rows answer unless the server is asked again.
  ASSERT_TRUE(hotel().hotelreload("test"));
  conn.Execute("UPDATE hotel SET Jobnum = 502 WHERE RoomKey = '0A03120007'");
  EXPECT_EQ(hotel().Occupiedroom("0A03120007", false), 501);
  EXPECT_EQ(hotel().Occupiedroom("0A03120007", true), 502);
  // A room the loaded rows lack is asked for on the server, and its key must match exactly.
  addrooms({{"CD01010101", "3", 503}}, false);
  // The code differs from the one for loaded rows: here the server finds the room and the returned
  // key then fails the exact comparison.
  EXPECT_EQ(hotel().Occupiedroom("cd01010101", false), tzyhotel::roomkeymismatch);
  EXPECT_EQ(hotel().Occupiedroom("CD01010101", false), 503);
}

TEST_F(HotelTable, SelectionsOfRooms) {
  // Three rooms are both vacant and unblocked, and 0A03130001 is vacant but blocked. The picking
  // order differs from the key order, so choosing by the wrong column would give other rooms.
  addrooms({{"0A03120007", "000050", 501},
            {"0A03120001", "000040", 0},
            {"0A03130001", "000030", 0, false, "", "", "Out of reach"},
            {"0B01010101", "000020", 0},
            {"0B01010102", "000010", 503},
            {"0C01010101", "000060", 0, false, "", "", ""}});
  // The first two in picking order (0C01010101 comes third), walked in key order.
  ASSERT_TRUE(hotel().ReadEmptyrooms(2));
  EXPECT_EQ(loadedrooms(), (std::vector<std::string>{"0A03120001", "0B01010101"}));
  ASSERT_TRUE(hotel().ReadEmptyrooms(10));
  EXPECT_EQ(loadedrooms().size(), 3u);
  EXPECT_FALSE(hotel().ReadEmptyrooms(0));

  EXPECT_EQ(hotel().Roomforjob(503), "0B01010102");
  EXPECT_EQ(hotel().Roomforjob(9999), "");

  // The aisle is filled to 0A, and the empty box stands for any box.
  ASSERT_TRUE(hotel().SelectRooms("A", "3", "12", ""));
  EXPECT_EQ(loadedrooms(), (std::vector<std::string>{"0A03120001", "0A03120007"}));
  EXPECT_FALSE(hotel().SelectRooms("A", "3", "12", "9"));
  // The percent sign is taken as an aisle name, not as a wildcard, and no room has it.
  EXPECT_FALSE(hotel().SelectRooms("%", "", "", ""));

  struct Case {
    std::vector<std::string> jobs;
    int rows;
  };
  // Entries are trimmed, and those that are not whole numbers are left out, so the second list
  // comes down to 501. Job 0 selects the four vacant rooms. A number too large for the job column
  // finds nothing, as does a list with no usable entry.
  for (const Case& c : {Case{{"501", "503"}, 2}, Case{{" 501 ", "abc", "503) or (1=1", ""}, 1},
                        Case{{"0"}, 4}, Case{{}, 0}, Case{{"12abc", "x"}, 0},
                        Case{{"99999999999"}, 0}}) {
    StringList list;
    for (const std::string& j : c.jobs) list.Add(j);
    EXPECT_EQ(hotel().Readroomsinalist(list), c.rows) << list.CommaText();
  }
}

TEST_F(HotelTable, OccupancyJoinsReadOrdersAndWatchedCustomers) {
  conn.Execute("INSERT INTO customer (Account, Salespersoncode) VALUES ('W1', '!'), ('N1', 'S1')");
  // Jobs 501 and 502 have the status that counts as being in the hotel; 503 and 504 do not. Room
  // 0A01010106 holds job 777, which has no order, so it is among the five occupied rooms but in
  // neither joined count.
  conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, OrderStatus) VALUES "
               "(501, 'W1-a', 'W1', 16), (502, 'N1-b', 'N1', 16), (503, 'W1-c', 'W1', 9), "
               "(504, 'N1-d', 'N1', 12)");
  addrooms({{"0A01010101", "1", 501}, {"0A01010102", "2", 502}, {"0A01010103", "3", 503},
            {"0A01010104", "4", 504}, {"0A01010105", "5", 0}, {"0A01010106", "6", 777}});
  EXPECT_EQ(hotel().OccupiedRooms(), 5);
  EXPECT_EQ(hotel().OccupiedRoomsinHotelStatus("orders"), 2);
  EXPECT_EQ(hotel().OccupiedRoomsNotinHotelStatus("orders"), 2);
  // Customer W1, with salesperson code "!", is the watched one. Of its two jobs only 501 is in
  // hotel status.
  EXPECT_EQ(hotel().WatchedOccupiedRoomsinHotelStatus("orders"), 1);
  EXPECT_EQ(loadedrooms(), std::vector<std::string>{"0A01010101"});
  // The argument is used as a table name, so text that is not a plain name must give 0 and leave
  // the rooms untouched, as the count below confirms.
  EXPECT_EQ(hotel().OccupiedRoomsinHotelStatus("orders`; drop table hotel; --"), 0);
  EXPECT_EQ(count("hotel"), 6);
}

TEST_F(HotelTable, RoomsReadyForCheckout) {
  // Twelve ready rooms with attributes and required dates, and two that are not ready.
  const std::vector<int> jobs = {7, 12, 100, 25, 3, 1000, 44, 9, 61, 250, 18, 5};
  std::vector<room> rooms;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // Four rooms each get U, A and BC, which gives the counts expected for the attribute filters
    // below.
    const std::string attributes = i % 3 == 0 ? "U" : i % 3 == 1 ? "A" : "BC";
    // Multiplying by 7 and taking the remainder by 13 gives each index a different day from 10 to
    // 22: index 0 gives 250110 and index 1 gives 250117. Index 4 has no date.
    const std::string reqd = i == 4 ? "" : "2501" + std::to_string(10 + (i * 7) % 13);
    rooms.push_back({hotel().MakeRoomId("R", "1", "1", std::to_string(i + 1), "1"),
                     std::to_string(100 + i), jobs[i], true, attributes, reqd});
  }
  // The first of these lacks a lens and the second has no job, so neither may be counted.
  rooms.push_back({"0S01010101", "900", 8, false, "U", "250101"});
  rooms.push_back({"0S01010102", "901", 0, true, "U", "250101"});
  addrooms(rooms);

  StringList checkoutlist, wanted, area;
  EXPECT_EQ(hotel().Readyforcheckout(checkoutlist, wanted, area, "O"), 12);
  EXPECT_EQ(hotel().oldestjob, 3);
  EXPECT_EQ(hotel().earliestdate, "250101");  // the room without a date counts as due today
  // With "O" the wanted list is in job order, but compared as text: 100 and 1000 come before 12,
  // and 3 before 44 and 5.
  std::vector<std::string> byjob;
  for (int job : {100, 1000, 12, 18, 25, 250, 3, 44, 5, 61, 7, 9})
    for (const room& r : rooms)
      if (r.job == job && r.ready) byjob.push_back(r.key);
  EXPECT_EQ(wanted.Lines(), byjob);
  EXPECT_EQ(checkoutlist[0], rooms[0].key + "=100");
  // One fewer than the ready rooms, because the room without a required date has no area entry. An
  // entry holds picking order, room key, job and date.
  EXPECT_EQ(area.Count(), 11);
  EXPECT_EQ(area[0], "100:" + rooms[0].key + ":7:250110");

  struct Case {
    std::string attributedata;
    int ready;
  };
  // A room matches when it has any of the letters: AB takes the four A rooms and the four BC
  // rooms. With x|D no room is filtered out, and the wanted list is filled in date order; the
  // other cases leave it empty.
  for (const Case& c : {Case{"", 12}, Case{"AB", 8}, Case{"C", 4}, Case{"|", 4}, Case{"Z", 0},
                        Case{"x|D", 12}}) {
    SCOPED_TRACE(c.attributedata);
    EXPECT_EQ(hotel().Readyforcheckout(checkoutlist, wanted, area, c.attributedata), c.ready);
    EXPECT_EQ(checkoutlist.Count(), c.ready);
    EXPECT_EQ(wanted.Count(), c.attributedata == "x|D" ? 12 : 0);
  }
  // By required date: the room without a date is due today and comes first.
  EXPECT_EQ(wanted[0], rooms[4].key);

  // Eleven ready rooms, none with a required date: every one is due today in memory only.
  conn.Execute("UPDATE hotel SET Reqddate = NULL");
  conn.Execute("DELETE FROM hotel WHERE Jobnum = 1000");
  ASSERT_TRUE(hotel().hotelreload("test"));
  EXPECT_EQ(hotel().Readyforcheckout(checkoutlist, wanted, area, "O"), 11);
  EXPECT_EQ(wanted.Count(), 11);
  EXPECT_EQ(area.Count(), 0);
  EXPECT_EQ(hotel().earliestdate, "250101");
  EXPECT_EQ(count("hotel", "Reqddate IS NOT NULL"), 0);
  EXPECT_EQ(hotel().Readyforcheckout(checkoutlist, wanted, area, "|"), 4);
  EXPECT_EQ(wanted.Count(), 0);

  ASSERT_TRUE(hotel().runsql("select * from hotel where 1>1"));
  // The results of the previous call must not linger when no rows are loaded, so the oldest job
  // and earliest date are checked as cleared too.
  EXPECT_EQ(hotel().Readyforcheckout(checkoutlist, wanted, area, "O"), 0);
  EXPECT_EQ(hotel().earliestdate, "");
  EXPECT_EQ(hotel().oldestjob, 0);
}

class CheckoutTable : public HotelTable {
 protected:
  // Goes through the table object so that it builds the key itself. A line left without a closing
  // time counts as open.
  void addline(tzycheckout& t, int number, int line, const std::string& roomkey, int job,
               const std::string& closed = "") {
    t.cleardata();
    t.d.Checkoutnum = number;
    t.d.Linenum = line;
    t.d.Roomkey = roomkey;
    t.d.Jobnum = job;
    t.d.Created = "250101120000";
    t.d.Closed = closed;
    ASSERT_TRUE(t.adddata()) << globaljarerror->errormess;
  }
  std::vector<std::string> loadedlines(tzycheckout& t) {
    std::vector<std::string> keys;
    t.WhileNotEOF([&] { keys.push_back(t.getfield(0)); });
    return keys;
  }
};

TEST_F(CheckoutTable, LinesAreKeyedByNumberAndLine) {
  // Eight digits of checkout number and three of line: 00002000 and 001.
  EXPECT_EQ(checkout().MakeCheckoutkey(2000, 1), "00002000001");
  int number = 0, line = 0;
  for (const auto& [key, n, l] : std::vector<std::tuple<std::string, int, int>>{
           {"00002057012", 2057, 12}, {"abc", 0, 0}, {"0000200", 200, 0}}) {
    checkout().DecodeRoomId(key, number, line);
    EXPECT_EQ(number, n) << key;
    EXPECT_EQ(line, l) << key;
  }

  addline(checkout(), 2000, 1, "0A03120007", 501);
  addline(checkout(), 2000, 2, "0A03120001", 502, "250101130000");
  // Number 20001 begins with the digits of 2000, so a selection that compared only the leading
  // digits would wrongly return this line.
  addline(checkout(), 20001, 1, "0A03120007", 503);
  addline(checkout(), 2001, 1, "0A03120007", 504);
  EXPECT_EQ(one("SELECT CONCAT_WS('|', CheckOutKey, CheckOutnum, Linenum, Roomkey) FROM checkout "
                "WHERE Jobnum = 501"),
            "00002000001|2000|1|0A03120007");

  ASSERT_TRUE(checkout().readcheckout(2000));
  EXPECT_EQ(loadedlines(checkout()), (std::vector<std::string>{"00002000001", "00002000002"}));
  EXPECT_FALSE(checkout().readcheckout(1999));
  // The readable form is accepted in place of the stored key. The three open lines for the room
  // come back in key order, across different checkouts.
  ASSERT_TRUE(checkout().readcurrentroom("0A-3-12-0-7"));
  EXPECT_EQ(loadedlines(checkout()),
            (std::vector<std::string>{"00002000001", "00002001001", "00020001001"}));
  EXPECT_FALSE(checkout().readcurrentroom("0A03120001"));  // its line is closed
  // Unlike the search by room, this one finds a line that is already closed.
  EXPECT_EQ(checkout().Roomforjob(502), "0A03120001");
  EXPECT_EQ(checkout().Roomforjob(1), "");

  // maxvalue asks the server and gives the caller's rows back; minvalue reads the loaded rows.
  ASSERT_TRUE(checkout().readcheckout(2001));
  EXPECT_EQ(checkout().maxvalue(), 20001);
  EXPECT_EQ(loadedlines(checkout()), std::vector<std::string>{"00002001001"});
  EXPECT_EQ(checkout().minvalue(), 2001);
  ASSERT_TRUE(checkout().loadall());
  EXPECT_EQ(checkout().minvalue(), 2000);
  checkout().SetAggregates(false);
  // Switched-off aggregates give -1 although lines are loaded, so -1 alone does not prove that the
  // table is empty.
  EXPECT_EQ(checkout().minvalue(), -1);
  checkout().SetAggregates(true);
  conn.Execute("DELETE FROM checkout");
  EXPECT_EQ(checkout().maxvalue(), -1);
}

TEST_F(CheckoutTable, NumbersStartAt2000AndFollowTheHighest) {
  EXPECT_EQ(checkout().Allocatenextnumber(), 2000);
  EXPECT_EQ(one("SELECT Setting FROM settings WHERE IDField = 'CHECKOUTLASTNUM'"), "2000");
  EXPECT_EQ(checkout().Allocatenextnumber(), 2001);  // handed out, even with no line written
  addline(checkout(), 2057, 1, "0A03120007", 501);
  // The counter stood at 2001, but the line just added is higher, so the next number follows the
  // line. The later of the two sources wins each time.
  EXPECT_EQ(checkout().Allocatenextnumber(), 2058);
  conn.Execute("INSERT INTO checkout (CheckOutKey, CheckOutnum, Linenum) VALUES ('00003000001', 3000, 1)");
  EXPECT_EQ(checkout().Allocatenextnumber(), 3001);
}

TEST_F(CheckoutTable, TwoWorkstationsNeverGetTheSameNumber) {
  addline(checkout(), 2057, 1, "0A03120007", 501);
  // Kept in a variable for the whole test; the inner block closes the second table object before
  // this goes away.
  auto second = otherworkstation();
  {
    tzycheckout other;
    ASSERT_TRUE(other.openprimary(dbname));
    // Two table objects sharing one connection would not compete for the counter, and the test
    // would prove nothing.
    ASSERT_NE(other.cds->Connection(), checkout().cds->Connection());
    // Both numbers are taken before either line is written. The highest line is still 2057 for
    // both, so only the counter in the settings table keeps them apart.
    const int mine = checkout().Allocatenextnumber();
    const int theirs = other.Allocatenextnumber();
    EXPECT_EQ(mine, 2058);
    EXPECT_EQ(theirs, 2059);
    addline(other, theirs, 1, "0B01010101", 601);
    addline(checkout(), mine, 1, "0A03120001", 502);
    addline(checkout(), mine, 2, "0A03120002", 503);
    EXPECT_EQ(count("checkout"), 4);
    EXPECT_EQ(other.Allocatenextnumber(), 2060);
    EXPECT_EQ(checkout().Allocatenextnumber(), 2061);

    // While another workstation holds the counter, no number is handed out here.
    platform::SqlConnection holder;
    holder.Connect(otherparams());
    holder.Execute("START TRANSACTION");
    // FOR UPDATE locks the counter row until the transaction ends, which is the ROLLBACK below.
    holder.Query("SELECT Setting FROM settings WHERE IDField = 'CHECKOUTLASTNUM' FOR UPDATE");
    // Without this the allocation would wait out the server's normal lock timeout. The setting
    // holds for this connection's session, so the other workstation is not affected.
    checkout().cds->Connection()->Execute("SET SESSION innodb_lock_wait_timeout = 0");
    EXPECT_EQ(checkout().Allocatenextnumber(), -1);
    EXPECT_FALSE(jarok());
    holder.Execute("ROLLBACK");
    // Follows 2061 directly: the failed attempt used up no number, and the object works again once
    // the lock is released.
    EXPECT_EQ(checkout().Allocatenextnumber(), 2062);
  }
}

}  // namespace
