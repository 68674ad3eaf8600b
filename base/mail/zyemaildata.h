// The lab's mail object: builds a message body (from an HTML template with placeholders and a
// repeat section, from plain lines, from a table or from a list view), keeps subject and
// recipient, reads the lab's mail settings and sends through the maker's web service, the
// user's mail program or SMTP.
//
// It keeps two in-memory logs (plain and server form), appended to files only when its owner
// saves them, and writes the result lines of every sending to "lastemail.txt" in the local
// folder. No password is ever written to either: the logs say "(set)" or "(empty)".
#pragma once

#include <string>
#include <vector>

#include "base/qzrtypes.h"

class QZREmaildatadefn;

// The lab's mail settings as the routes use them.
struct emailsettingsdefn {
  std::string smtpserver;
  std::string smtpport;
  std::string smtpuser;
  std::string smtppassword;  // in clear while in memory; never logged
  int tlscode = 0;           // 0 none, 1 implicit TLS, 2 STARTTLS, 3 STARTTLS when offered
  int tlsversion = 0;        // 1 TLS 1.2 only
  bool emailviaws = false;
  bool emailviamapi = false;
  std::string labccemail;
  std::string senderemail;

  // Empties the SMTP texts, zeroes the TLS choices and both route flags; the copy and sender
  // addresses keep their values.
  void clear();
};

// The fields of the current customer record that mail templates show.
struct emailcustomerdefn {
  std::string name, address1, address2, town, county, postcode, telephone, email, account;
};

// Where the customer placeholders come from: the customer table's current record once the
// customer table is part of the program. Without a source they are replaced by empty text.
class EmailCustomerSource {
 public:
  virtual ~EmailCustomerSource() = default;
  // False when there is no current record.
  virtual bool currentcustomer(emailcustomerdefn& customer) = 0;
};
EmailCustomerSource* emailcustomersource();
void setemailcustomersource(EmailCustomerSource* source);  // the installer keeps ownership

// A list view's contents as plain data: columns (a width of 0 hides one) and items, each
// with its caption (first column) and the texts of the further columns.
struct tlistviewcolumn {
  std::string caption;
  int width = 64;
};
struct tlistviewitem {
  std::string caption;
  std::vector<std::string> subitems;
};
struct tlistviewdata {
  std::vector<tlistviewcolumn> columns;
  std::vector<tlistviewitem> items;
};

class tzyEmailData {
 public:
  // settings and wsdata are the lab's mail settings record and web-service account; usercode
  // is the acting user's code (the {user} placeholder). All three outlive the object.
  tzyEmailData(emailsettingsdefn& settings, QZREmaildatadefn& wsdata, const std::string& usercode);
  // The user code is read when a mail is made, so it must outlive the object: no temporary.
  tzyEmailData(emailsettingsdefn& settings, QZREmaildatadefn& wsdata, std::string&& usercode) = delete;
  tzyEmailData(const tzyEmailData&) = delete;
  tzyEmailData& operator=(const tzyEmailData&) = delete;

  bool labdataloaded = false;
  StringList basehtmllist;         // lines of the current template
  std::string basehtmlname;        // full path of the current template
  std::string loadedtemplatename;  // never set: the template is read on every processtemplate
  int startrepeatlineno = -1;
  int endrepeatlineno = -1;
  std::string Labname, LabAddress1, LabAddress2, LabTown, LabPostcode, Labtelephone;
  std::string Labemail;     // the sender address
  std::string Labccemail;   // the default copy address
  std::string SubjectReference;
  std::string fsubject, fSendto;
  StringList outlist;         // the body to send
  StringList sourcedatalist;  // name=value lines feeding placeholders
  bool EmailSettingsfound = false;
  std::string laststatus;     // result text of the last send
  StringList Serverloglist;
  StringList loglist;
  bool EmailSent = false;
  bool ZipAttachments = false;
  std::string ZipAttachmentname;  // empty: a generated name
  bool MissingTemplate = false;
  std::string ServerLogname;  // data folder + "logs/" + dd + "Emails.log"
  std::string ServerIP;
  std::string ServerProcessID;

  void setemail(const std::string& pSubject, const std::string& pSendto);

  // Body. The sender says what its body is: addbody and the builders below make an HTML body
  // (sent as "text/html" whatever its first characters), addplainbody a plain-text one.
  void clearbody();
  void addbody(const StringList& pBodylist, bool withbreaks);
  // The lines as the whole body, sent as plain text whatever they hold (until the next
  // clearbody or addbody).
  void addplainbody(const StringList& pBodylist);
  bool Plainbody = false;
  // Lines appended as they are, or each followed by "<BR>" and the body then made HTML.
  void appendbody(const StringList& pBodylist, bool withbreaks);
  // Wraps the body in "<HTML>" ... "</HTML>" unless it starts so (ignoring case).
  void EnsureinHTML();
  // Delimited lines as an HTML table, the first line as its header; numeric fields are
  // right-aligned.
  void addbodytable(const StringList& pBodylist);
  // A heading and the visible columns of a list view as a table.
  void lvtobody(const tlistviewdata& alv, const std::string& atitle);

  // Templates: the body from "layout_files/" + templatename in the data folder (its language
  // variant name_code.ext when that exists), with its placeholders replaced and its repeat
  // section filled from the name=value lines of pdatalist.
  void processtemplate(const std::string& templatename, const StringList& pdatalist,
                       const std::string& langcode);
  static std::string applylangtotemplatename(const std::string& aname, const std::string& alang);
  void findrepeatsection();
  void applytranslation(std::string& s);
  void applyrepeattranslation(std::string& s, int lineptr, bool& datafound);
  // The setting acode + alang; defval when not set.
  std::string findsubject(const std::string& acode, const std::string& alang,
                          const std::string& defval);

  // Settings.
  bool Emailconfigured();
  bool OKtoemail() { return Emailconfigured(); }
  void FindEmailSettings();
  void LoadEmailConfig();

  // Sending. attachlist may be null. frommail and ccemail, when given, replace the sender and
  // copy address for this mail only. Every call sets laststatus: a mail not even tried (missing
  // template, mail not configured, no sender address) gives an "Error:" status.
  void Sendemail(const std::string& frommail, const std::string& ccemail,
                 const StringList* attachlist);
  // Body, recipients (lines joined with ";") and copies from lists; blind copies are not used.
  void Sendattachment(const std::string& pSubject, const StringList& pSendto,
                      const StringList& pCCto, const StringList& pBCCto, const std::string& from,
                      const StringList& pbodylist, const StringList* pattachlist);
  // True when the last Sendemail handed the mail on: through SMTP when at least one address
  // took it, through the other routes when laststatus holds no "Error:" (in any case).
  bool LastEmailSentOK() const;

  // Logs.
  void addlog(const std::string& s);
  // Appends loglist to logname and Serverloglist to ServerLogname, emptying both.
  void savelog(const std::string& logname);
  void appendlog(const std::string& logname) { savelog(logname); }

 private:
  bool lastsentok_ = true;  // the answer of LastEmailSentOK; nothing failed before a first send
  std::string attachmenttext(const StringList* attachlist, bool& failed);
  void sendviaws(const std::string& frommail, const std::string& attachment,
                 const std::string& copy, StringList& status);
  void sendviamapi(const std::string& attachment, StringList& status);
  // True when the server took the mail for at least one address.
  [[nodiscard]] bool sendviasmtp(const std::string& attachment, const std::string& copy, StringList& status);

  emailsettingsdefn& settings_;
  QZREmaildatadefn& wsdata_;
  const std::string& usercode_;
};
