// The frame hotel and its checkouts.
//
// The hotel (`hotel`) is the lab's rack of storage places for jobs waiting to be completed.
// Every place (a room) is addressed by aisle, bay, shelf, box and position, has a picking
// sequence and holds at most one job with the state of its frame and its two lenses; a room
// whose job has frame and both lenses in is ready for checkout. Rooms are emptied by checkouts:
// numbered picking runs whose lines are the rows of `checkout`.
//
// Room key: the five place parts, each trimmed and left-padded with "0" to two characters (a
// longer part is not cut), joined: aisle A, bay 3, shelf 12, empty box, position 7 give
// 0A03120007. Decoding keeps the aisle's two characters as they are and strips the leading
// zeros of the other four down to one character. The readable form joins the five parts with
// "-" (A-3-12-0-7); a readable form with aisle SA and bay ME means "SAMEDAY".
//
// Checkout line key: the checkout number zero-padded to 8 digits and the line number to 3.
// Checkout numbers start at 2000 and follow the highest one used; they are allocated under a
// row lock of their counter in the settings table ("CHECKOUTLASTNUM", the number last handed
// out), so two workstations never get the same number, even before either has written a line.
#pragma once

#include <memory>
#include <string>

#include "base/tnamevaluelist.h"
#include "tables/tableprotocol.h"

struct Hoteldefn {
  std::string Roomkey;
  std::string AisleID;
  std::string Bay;
  std::string Shelf;
  std::string Box;
  std::string Position;
  std::string PickSeq;  // picking sequence
  int Jobnum = 0;       // job in the room; 0 when vacant
  int FrameStatus = 0;  // 1 when the frame is in the room
  int RLensStatus = 0;  // 1 when the right lens is in
  int LLensstatus = 0;  // 1 when the left lens is in
  std::string Intodate;  // yymmdd the job came in
  std::string Reqddate;  // yymmdd the job is required
  std::string JobAttributes;  // one-letter job attributes ("U", others)
  std::string FrameID;
  std::string RLensID;
  std::string LLensID;
  std::string Blockmess;  // why the room is blocked ("Out of reach"); empty when usable

  // The ten-character room key of the five place parts.
  std::string EncodeRoomkey() const;
  // The place parts of a room key.
  void DecodeRoomkey(const std::string& key);
  // The five place parts, trimmed, joined by "-".
  std::string ReadableKey() const;
  // ReadableKey of a room key (decoded into this record).
  std::string Makereadable(const std::string& akey);
  // The room key of a readable form, or "SAMEDAY" for aisle SA and bay ME.
  std::string ReverseReadable(const std::string& hrstr);
  // The job number, or "Vacant".
  std::string JobinRoom() const;
  // Empties the job part: job, statuses, frame and lens ids, dates and attributes.
  void clearroomdata();
};

class tzyhotel : public tzytableprotocol<tzyhotel, Hoteldefn> {
 public:
  static constexpr const char* zytablename = "hotel";
  static constexpr int currentcolumns = 18;
  static const zytabledesc<Hoteldefn> description;

  // Results of Occupiedroom besides a job number.
  static constexpr int roomkeyinvalid = 999999998;      // empty key
  static constexpr int roomkeycasediffers = 888888888;  // the loaded row's key differs in case
  static constexpr int roomnotfound = 99999999;         // not on the server
  static constexpr int roomkeymismatch = 888888889;     // the server's row has another key
  // Order status of jobs in the hotel.
  static constexpr int hotelorderstatus = 16;
  // Readroom does not reload a result set of this many rows for a missing key.
  static constexpr int reloadbelow = 200;

  tzyhotel();
  ~tzyhotel() override;

  std::string hotelip;           // the workstation's address, set at opening
  std::string hotelapp;          // the running program, set at opening
  std::string hoteldate;         // the opening day, yymmdd
  std::string logchangesfolder;  // emptied at opening
  int oldestjob = 0;             // set by Readyforcheckout
  std::string earliestdate;      // set by Readyforcheckout
  std::unique_ptr<tnamevaluelist> newhotellist;
  bool newhotelchecked = false;

  bool createhoteltable(tMysqlJardatabase& db);
  // Opens `hotel` with every row, upgrading an older layout (and opening it again), with the
  // table's statement log on.
  bool openprimary(const std::string& dbname);
  bool Altertable();

  std::string makekey() { return d.EncodeRoomkey(); }
  // The room key is made from the place parts before every write.
  void beforestore();
  [[nodiscard]] bool adddata();
  [[nodiscard]] bool updatedata();
  bool getself();

  // A hook of the hotel operations; it records nothing.
  void hotellog(const std::string& asource, const std::string& amess);
  // Runs the table's opening query again.
  bool hotelreload(const std::string& asource);

  void Clearroom() { d.clearroomdata(); }
  std::string MakeRoomId(const std::string& pAisleId, const std::string& pBayid,
                         const std::string& pShelfId, const std::string& pBoxid,
                         const std::string& pPositionid);
  void DecodeRoomId(const std::string& RoomId, std::string& pAisleId, std::string& pBayid,
                    std::string& pShelfId, std::string& pBoxid, std::string& pPositionid);

  // A new room: true when it was added. An existing room is left as it is (false), except
  // that one on a shelf above "E" is marked "Out of reach".
  [[nodiscard]] bool CreateRoom(const std::string& pRoomid, const std::string& pPickSeq);
  // The room into d (reloading a small result set that lacks it); false and d cleared when
  // it is not found.
  bool Readroom(const std::string& pRoomkey);
  // The job in the room (0 when vacant) or one of the codes above. With doublecheck the server
  // is asked even when the loaded rows hold the room.
  int Occupiedroom(const std::string& pRoomKey, bool doublecheck);
  // The first x vacant, unblocked rooms in picking order; true when there is one.
  bool ReadEmptyrooms(int x);
  // The room of a job; empty when it is in none.
  std::string Roomforjob(int pJobnum);
  // Every position of one box; true when there is one.
  bool SelectRooms(const std::string& pAisle, const std::string& pBay, const std::string& PShelf,
                   const std::string& pBox);
  // The rooms of the listed jobs (lines that are not whole numbers are left out); the row
  // count.
  int Readroomsinalist(const StringList& joblist);

  // Row counts of the occupied rooms: all; those whose order (in the orders table named) is in
  // hotel status, or not; and those in hotel status of watched customers (sales person "!").
  int OccupiedRooms();
  int OccupiedRoomsinHotelStatus(const std::string& Orderstablename);
  int OccupiedRoomsNotinHotelStatus(const std::string& Orderstablename);
  int WatchedOccupiedRoomsinHotelStatus(const std::string& Orderstablename);

  // d's room holds a job with frame and both lenses in.
  bool Currentroomtocheckout() const;
  // Walks the current result set for the rooms ready for checkout (see the definition for the
  // lists it fills and the attribute filter); the number of ready rooms.
  int Readyforcheckout(StringList& pCheckoutlist, StringList& Wantedlist, StringList& Arealist,
                       const std::string& attributedata);

 private:
  int occupiedjoin(const std::string& Orderstablename, const char* statustest);
  bool findroom(const std::string& key);
};

struct Checkoutdefn {
  std::string CheckOutkey;
  int Checkoutnum = 0;
  int Linenum = 0;
  std::string Roomkey;  // room emptied by the line
  std::string FrameID;
  std::string RLensID;
  std::string LLensID;
  std::string Created;  // time the line was created
  std::string Closed;   // time the line was closed; empty while open
  int Jobnum = 0;
  std::string CreatedOP;
  std::string ClosedOP;

  std::string EncodeCheckoutkey() const;
  void DecodeCheckOutkey(const std::string& akey);
};

class tzycheckout : public tzytableprotocol<tzycheckout, Checkoutdefn> {
 public:
  static constexpr const char* zytablename = "checkout";
  static constexpr int firstnumber = 2000;
  // The counter of the settings table holding the checkout number last handed out.
  static constexpr const char* counterid = "CHECKOUTLASTNUM";
  static constexpr const char* settingstable = "settings";
  static const zytabledesc<Checkoutdefn> description;

  bool createCheckouttable(tMysqlJardatabase& db);
  // Opens `checkout` on its key with the maximum and minimum aggregates of the checkout number.
  bool openprimary(const std::string& dbname);

  std::string makekey() { return d.EncodeCheckoutkey(); }
  void beforestore();

  std::string MakeCheckoutkey(int Checkoutnum, int Linenum);
  void DecodeRoomId(const std::string& CKey, int& pCheckOutnum, int& pLineoutnum);

  void MakeAggregates();
  void SetAggregates(bool b);
  // The highest checkout number of the table (-1 when empty); the caller's result set is
  // restored.
  int maxvalue();
  // The lowest checkout number of the loaded rows (-1 without the aggregates or a value).
  int minvalue();
  // The next checkout number for this workstation (see the head of this file); -1 when the
  // counter could not be locked.
  int Allocatenextnumber();

  // The lines of one checkout; true when there is one.
  bool readcheckout(int xnum);
  // The open lines of a room (a readable room form is accepted); true when there is one.
  bool readcurrentroom(const std::string& roomkey);
  // The room of a job's line; empty when there is none.
  std::string Roomforjob(int pJobnum);
};
