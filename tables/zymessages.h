// The message table `Messages`: short messages with a state. Job messages waiting to be sent
// as e-mail, alerts, customer messages, and one readback row per customer holding its
// readback texts, newest first, joined by ":".
//
// Message id: the source letter ("J" job message, "A" alert, "C" customer message, "R"
// readback), the reference (job number, customer number, ...) and the 12-character time stamp
// yymmddhhnnss. A customer's messages are matched on the exact customer number and the stamp's
// length, so the rows of customer 12 never answer for customer 123.
//
// States: 0 active, 3 e-mail waiting to be sent, 11 readback list.
#pragma once

#include <string>

#include "tables/tableprotocol.h"

struct Messagedefn {
  std::string MessageSource;  // one character
  std::string Messagenum;     // job number, customer number or other reference
  std::string Date_Time;      // yymmddhhnnss
  std::string FromCode;
  std::string ToSection;  // "RB" for readback rows
  int Status = 0;
  std::string ReadUser;
  std::string ReadTime;
  std::string Messagedata;

  std::string makemessageid() const { return MessageSource + Messagenum + Date_Time; }
  // Splits an id: the last 12 characters are the stamp; of the rest, the first character is
  // the source and the others the reference.
  void readmessageid(const std::string& s);
};

class tzymessage : public tzytableprotocol<tzymessage, Messagedefn> {
 public:
  static constexpr const char* zytablename = "Messages";
  static constexpr int currentcolumns = 7;
  // MessageID is made from the source, reference and stamp (makemessageid / readmessageid).
  static const zytabledesc<Messagedefn> description;
  static constexpr int statusactive = 0;
  static constexpr int statusemailtosend = 3;
  static constexpr int statusreadback = 11;

  bool createMessagetable(tMysqlJardatabase& db);
  // Opens `Messages` with the index on Status (added when missing); whether it is open.
  bool openprimary(const std::string& dbname);
  // Nothing to change in the current layout.
  bool altertable() { return false; }

  std::string makekey() { return d.makemessageid(); }
  // A Date_Time that is not 12 characters long is set to now first (which changes the id).
  void beforestore();
  void aftermap();

  // Queues an e-mail as a job message (state 3): data "to|subject|body".
  [[nodiscard]] bool addemailmessage(const std::string& jobnum, const std::string& tosection,
                       const std::string& toemail, const std::string& subject,
                       const std::string& body);
  // Puts the text at the front of the customer's readback list (once: an equal text moves
  // to the front); the customer's first readback makes its row.
  [[nodiscard]] bool addreadback(const std::string& pcusno, const std::string& preadback);
  // The customer's readback texts, newest first; empty without a readback row. Nothing
  // without a list.
  void getreadback(const std::string& pcusno, StringList* readbacklist);

  // Job messages and alerts: active; waiting as e-mail; either; alerts active or waiting.
  // The row counts.
  int getactive();
  int getemailtosend();
  int getactiveandemailtosend();
  int getactivealerts();
  // The customer messages of one account; the row count.
  int loadmessagesforaccount(const std::string& cusno);

 private:
  // The rows whose id is the source letter, exactly this reference and a 12-character stamp.
  bool selectexact(const std::string& source, const std::string& reference);
  int messageset(const char* statement);
};
