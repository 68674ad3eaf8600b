// Handing a message to the user's own mail program, which shows it for confirmation before
// it goes (as the desktop's "send to mail recipient" does).
//
// On this system the hand-over is xdg-email (xdg-utils), run with an argument vector:
//   xdg-email --utf8 --subject S --body B [--attach F] [recipient]
// The mail program sends from its own account, so the sender address and name cannot be set,
// and no copy address is placed in the message.
//
// Results: 0 sent (handed over); -1 the hand-over program is missing or cannot be started;
// 1 the mail program it needs is missing; any other non-zero value is the program's own
// failure code. A non-zero result also shows "Error sending mail (n)." to the user.
#pragma once

#include <string>

struct MapiMessage {
  std::string subject;
  std::string body;
  std::string attachment;  // one file path, or empty
  std::string recipientaddress;
  std::string recipientname;
  std::string senderaddress;
  std::string sendername;
};

// The hand-over to the mail program. Tests may install their own.
class MapiSender {
 public:
  virtual ~MapiSender() = default;
  virtual int send(const MapiMessage& message) = 0;
};

// Runs xdg-email (looked up on PATH) and waits for it to end.
class XdgEmailSender : public MapiSender {
 public:
  int send(const MapiMessage& message) override;
  std::string program = "xdg-email";
  // A program still running then counts as failed (4); it is left running and reaped in
  // the background once it ends.
  int waitlimitms = 10 * 60 * 1000;
};

// The sender in use; never null. Installing nullptr returns to XdgEmailSender.
MapiSender& mapisender();
void setmapisender(MapiSender* sender);

// Builds the message and hands it over; shows "Error sending mail (n)." for a non-zero
// result, which it returns.
int mapisendansi(const std::string& subject, const std::string& body,
                 const std::string& attachment, const std::string& recipientaddress,
                 const std::string& recipientname, const std::string& senderaddress,
                 const std::string& sendername);

// The mail object's entry: as mapisendansi; the copy text is not placed in the message.
// Text goes as UTF-8.
int sendmapimail(const std::string& subject, const std::string& body,
                 const std::string& attachment, const std::string& copytext,
                 const std::string& recipientaddress, const std::string& recipientname,
                 const std::string& senderaddress, const std::string& sendername);
