// SMTP senders: one message per call, reported in words.
//
// sendsmtptls drives a session from an SMTPDefn (TLS, user name and password); sendsmtpplain
// sends to "host" or "host:port" without TLS or authentication. Both clear the log list and
// fill it with the session's report; callers read success from the result, or from the
// absence of "ERROR" and "Error:" lines in the log.
//
// Security: TLS always verifies the server's certificate and host name, with TLS 1.2 at
// least (the CA file of the definition, else defaulttlscafile(), else the system's store).
// The password is never written to the log. Credentials are only sent over TLS: at TLS 0 no
// authentication is attempted, and at TLS 3 ("when offered") with a user name set the
// session fails when the server does not offer STARTTLS.
//
// Log lines:
//   " INFO: <host> on port <port> Versions=..."     first line (TLS sender)
//   " INFO: <host> on port <port>"                   first line (plain sender)
//   " INFO: From <sender> to <recipients>"
//   " INFO: Attached <file>"                         one per attached file
//   "Email to <address> refused: <server reply>"     one per address refused at RCPT; the
//                                                    others still get the message
//   " ERROR: Not connected"                          no session with the server, followed by
//   "ERROR: <reason>"                                (refused, certificate not trusted, ...)
//   " ERROR: STARTTLS not offered ..."               TLS required or credentials set
//   " Error: Not Authenticated ESMTPAuthError <message> <server reply>"
//   "ERROR: <message>"                               any other failure of the session
//   " INFO: <last server reply>"
//   " INFO: Was connected"                           the server answered during the session
#pragma once

#include <string>

#include "base/qzrtypes.h"

// The mail server of a sender.
struct SMTPDefn {
  std::string Hostname;
  std::string Username;
  std::string Password;  // in clear while in memory; never logged
  int Port = 25;
  int TLS = 0;   // 0 none, 1 implicit TLS, 2 STARTTLS required, 3 STARTTLS when offered
  int SSLV = 0;  // 1: exactly TLS 1.2; anything else: TLS 1.2 or later
  std::string CAFile;  // certificates to verify the server with; empty: defaulttlscafile()

  // Strings emptied, Port 25, TLS and SSLV 0.
  void clear();
};

// The sender's display name: the part of the address before "@" in proper case, " (", the
// program word, ")". The program word is the running program's name without folder and
// extension in proper case, or the display word of one of the maker's programs.
std::string senderdisplayname(const std::string& sender);

// Splits a copy text at ";": an address written with a leading "!" goes, without it, to the
// blind copies, any other to the copies. Empty addresses are skipped; addresses are trimmed.
void addccaddresses(const std::string& copytext, StringList& cc, StringList& bcc);

// True when the body goes as "text/html": it begins with "<", or its first 512 characters
// hold "<html>" in any case.
bool bodyishtml(const std::string& body);

// Sends one message through the server of defn. attachments is one file name, or one per line
// when it holds a carriage return; missing files are skipped silently. copytext as in
// addccaddresses; recipients separated by ";" or ",". With deleteattachments the file named by
// the attachment text is deleted after the session. True when the server accepted the
// message for at least one address. A Port outside 0..65535 raises std::out_of_range before
// anything is sent. With plainbody the body goes as "text/plain" whatever it holds, with
// htmlbody as "text/html"; with neither, bodyishtml decides.
bool sendsmtptls(StringList& log, const SMTPDefn& defn, const std::string& sender,
                 bool deleteattachments, const StringList& body, const std::string& attachments,
                 const std::string& subject, const std::string& copytext,
                 const std::string& recipients, bool plainbody = false, bool htmlbody = false);

// Sends one message to hosttext ("host" or "host:port", port 25 when none) without
// authentication; with starttls, over STARTTLS whenever the server offers it (the server
// verified as sendsmtptls does), else without TLS. The sender name defaults to senderdisplayname; the body always goes as
// "text/html"; attachments are file names separated by "|" (missing ones skipped), each
// deleted after the session with deleteattachments. True when the server accepted it for at
// least one address.
bool sendsmtpplain(StringList& log, const std::string& hosttext, const std::string& sender,
                   const std::string& sendername, bool deleteattachments, const StringList& body,
                   const std::string& attachments, const std::string& subject,
                   const std::string& copytext, const std::string& recipients, bool starttls = false);
