// Short JSON messages about a job to the outside tracking party's REST endpoint: that a job
// is locked (type 1) or that it was assigned to a tray (type 2).
//
// "tracking.data" in zyfilesfolder, read once per run: [Message] Host (the endpoint, posted
// to exactly) and Token (the bearer token; empty sends no Authorization header), [Tracking]
// Mode. Messages go only in mode 1 with a Host set. A token goes only where plainhttprefusal
// allows it (https, or plain http to loopback or a host named in "PlainHttpHosts"); it never
// reaches the log, and a "tracking.data" that others may read adds a warning to it.
//
// The body is one compact object, members in this order:
//   {"RefernceId":"<job>","LockedMessage":"<text>","UserId":"<user>"}   ("AssignTray" for 2)
// with every character below 32 or above 127 written as \uXXXX (upper-case hex, a surrogate
// pair beyond the basic plane), and '"' and '\' escaped with a backslash.
//
// Log: zyfilesfolder + "logs/" + dd + "ExternalMessaging.log", per message: "Instru message",
// the object as text (characters as they are), "Response:<status>", then the reply body (200)
// or the status text; or the error instead of the response lines. On one load in 30, such
// logs older than 21 days are deleted.
#pragma once

#include <cstdint>
#include <string>

// The JSON string literal of a text (with its quotes); with asciionly every character below
// 32 or above 127 is written as \uXXXX, else only those below 32.
std::string jsonstring(const std::string& text, bool asciionly);

class texternalmessobj {
 public:
  bool configloaded = false;
  std::string externalsite;
  std::string tokencode;  // never logged
  std::string logfolder;
  int trackingmode = 0;
  int Messtype = 0;       // 1 locked message, 2 tray assignment; others send nothing
  std::int64_t Jobnum = 0;
  std::string Messagedata;
  std::string Userid;

  // Reads the settings, once.
  void loadconfig();
  // Sends the current message when mode 1 and a host are configured.
  void sendexternalmessage();
  // Builds, sends and logs the current message (types 1 and 2 only).
  void postexternalmessage();
  // The body of the current message (asciionly as sent, else as logged).
  std::string messagejson(bool asciionly) const;

 private:
  bool tokenexposed_ = false;  // tracking.data is readable by others
};
