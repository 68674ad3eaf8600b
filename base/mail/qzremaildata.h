// Mail through the maker's web service: a mail, or a file and a mail, packed into the
// service's text requests and sent through the IProcessor client.
//
// A request is a line of name=value fields joined with "&" and then percent-encoded as a
// whole. The service decodes it, splits it at "&" and each field at its first "=", and
// percent-decodes each value once more. So that no value can add or change a field, every
// "%", "&" and "=" inside a value is percent-encoded before the fields are joined ("%25",
// "%26", "%3D"); values without them go exactly as written. Base64 values need no such care.
//
// Result codes of sendemail: -1 answered, -2 failed. Of sendattachment: 0 sent, -1 the web
// service is not configured, -3 an error (its message in lastmessage), -4 the upload was
// refused, -6 the mail request was refused.
#pragma once

#include <string>

#include "base/qzrtypes.h"

// One value made safe to stand in a request field: "%", "&" and "=" percent-encoded.
std::string requestfieldvalue(const std::string& value);
// Standard Base64 of the bytes.
std::string base64encode(const std::string& bytes);

class QZREmaildatadefn {
 public:
  QZREmaildatadefn() = default;
  QZREmaildatadefn(const QZREmaildatadefn&) = delete;
  QZREmaildatadefn& operator=(const QZREmaildatadefn&) = delete;

  std::string WSName;      // the service address
  std::string WSuser;
  std::string WSPassword;  // in clear while in memory; never logged
  std::string Subject;
  std::string Sendto;
  std::string ccto;
  StringList bodylist;
  StringList resultlist;   // reply lines of the last request
  std::string lastmessage; // the last decoded reply
  std::string emailerrormessage = "Email error:";

  // Subject, recipient and copy emptied, both lists cleared.
  void clear();
  // Reads WSAddress, WSUser and WSPassword (deciphered) from the settings; defaults empty.
  void findwsdetails();
  // The address, user and password are all set.
  bool OKtoemail() const;

  // Stores the mail and sends it.
  int sendemail(const std::string& subjectstr, const std::string& emailtostr,
                const std::string& emailccstr, const StringList& pbodylist);
  // Sends the stored mail: -1 when the service answered (its reply in lastmessage and
  // resultlist), -2 when the request failed ("Error: " and the reason added to resultlist).
  int sendemail();
  // Uploads the file to the user's files at the service, then mails it: to the first address
  // of emaillist, with the others as copies. The service address gets "/soap" appended when
  // it does not hold it.
  int sendattachment(const std::string& attachmentfile, const std::string& subjectstr,
                     const std::string& fromaddress, const StringList& emaillist,
                     const StringList& pbodylist);
};
