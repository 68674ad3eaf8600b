// The tray and trace-data tables of the lab's job flow.
//
// `tray` records which order occupies each numbered job tray: TrayId (column 0, the key) and
// orderid (column 1). The table is not created here; it must exist. tzytray reads it and
// hands out the next free tray of a range, checking each candidate against the server just
// before it is taken, so that several workstations can allocate at the same time: a tray
// whose insert the server refuses (another workstation took it first) is not given out, the
// next candidate is tried instead. A row whose order id is empty is a free tray; it is taken
// by changing that row, and only while its order id is still empty.
//
// `vca` keeps the frame trace data sent with an order, keyed by order id, with the lab's job
// number.
#pragma once

#include <string>

#include "tables/tableprotocol.h"

struct traydefn {
  std::string trayid;
  std::string orderid;
};

class tzytray : public tzytableprotocol<tzytray, traydefn> {
 public:
  static constexpr const char* zytablename = "tray";
  static const zytabledesc<traydefn> description;

  // Opens `tray` with every row, on TrayId.
  bool openprimary(const std::string& dbname);

  // The order in the tray, from the rows loaded; empty when the tray has no row (and on any
  // failure).
  std::string readtray(std::string reqkey);
  // The order in the tray as the server has it now (the query always runs); empty when none.
  // The result set afterwards holds only that tray's row.
  std::string readlivetray(std::string reqkey);
  // The next free tray of fromtray..totray given to aorderid and written at once: after
  // lasttray when given (wrapping to fromtray after totray), else the first gap from fromtray
  // in the stored trays. Tray numbers are written zero-padded to the length of totray. Empty
  // when every tray of the range is taken or nothing could be written.
  std::string assignnextautotray(std::string fromtray, std::string totray, std::string aorderid,
                                 std::string lasttray);
  // The tray's order becomes pOrderID (a new row when the tray has none). False when it could
  // not be written.
  [[nodiscard]] bool updatetray(std::string pTray, std::string pOrderID);

 private:
  // Probes from i (wrapping within from..to) up to, but not including, a return to stop; true
  // with i on the first free tray. rowfree tells that the free tray has a row (empty order).
  bool probefree(int& i, int from, int to, int width, bool& rowfree);
  // Writes the tray for the order; false when the server did not store it.
  bool claimtray(const std::string& trayid, const std::string& aorderid, bool rowfree);
};

struct vcadefn {
  std::string orderid;
  int jobnum = 0;
  std::string updated;
  std::string tracedata;
};

class tzyvca : public tzytableprotocol<tzyvca, vcadefn> {
 public:
  static constexpr const char* zytablename = "vca";
  static const zytabledesc<vcadefn> description;

  bool createvcatable(tMysqlJardatabase& db);
  // Opens `vca` on OrderId, loading at most ten rows.
  bool openprimary(const std::string& dbname);
  // The job number of the order (letter case ignored) as decimal text; empty when the order
  // has no row. The row, trace data included, stays in d. The same query is not run again
  // within a minute.
  std::string readvca(std::string reqkey);
};
