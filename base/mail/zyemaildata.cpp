/*
 * Builds a mail body in outlist, from plain lines, tables or a template, and sends it through a
 * web service, MAPI or SMTP, whichever the settings select. Subject, recipient and body are set
 * first, then Sendemail picks the route, and LastEmailSentOK and laststatus tell the outcome.
 * processtemplate and Sendemail are tied by MissingTemplate: a template that could not be loaded
 * makes the next Sendemail refuse. Settings and laboratory details are read on first need and
 * kept. addlog collects lines in two lists until savelog appends them to files.
 */
#include "base/mail/zyemaildata.h"

#include <zip.h>

#include <filesystem>
#include <stdexcept>

#include "base/mail/mapimail.h"
#include "base/mail/qzremaildata.h"
#include "base/mail/settingssource.h"
#include "base/mail/smtpmail.h"
#include "base/qzrcipher.h"
#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/system.h"
#include "platform/textcodec.h"

void emailsettingsdefn::clear() {
  smtpserver.clear();
  smtpport.clear();
  smtpuser.clear();
  smtppassword.clear();
  tlscode = 0;
  tlsversion = 0;
  emailviaws = false;
  emailviamapi = false;
}

namespace {

// One pointer for the whole process. Nothing here deletes it, so whoever sets it must keep the
// object alive or set null again; with null the customer placeholders become empty.
EmailCustomerSource* customersource = nullptr;

// Lets logs and status texts show whether a password exists without showing it.
std::string setorempty(const std::string& secret) { return secret.empty() ? "(empty)" : "(set)"; }

// Finds the word anywhere and in any case, so the "ERROR:" lines of the SMTP report count as well.
bool holdserror(const std::string& text) { return posnocase("Error:", text) > 0; }

// The folder part of a path, with its separator; empty when it has none.
std::string folderof(const std::string& path) {
  // Takes either kind of slash: "logs/a.log" gives "logs/", and "a.log" gives an empty text.
  const auto p = path.find_last_of("/\\");
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string nameof(const std::string& path) { return path.substr(folderof(path).size()); }

// Packs the files into a new archive at level 9; files that do not exist are left out and
// named in skipped. Raises std::runtime_error when the archive cannot be written.
void ziparchive(const std::string& archive, const StringList& files, StringList& skipped) {
  int error = 0;
  // An archive that already has this name is emptied and replaced.
  zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    // Copied into a string before zip_error_fini, which releases the text that libzip returned.
    const std::string message = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw std::runtime_error("cannot create " + archive + ": " + message);
  }
  try {
    for (const std::string& file : files) {
      if (!platform::fileexists(file)) {
        skipped.Add(file);
        continue;
      }
      // From offset 0 to the end of the file. libzip reads the content only in zip_close, so the
      // files must stay in place until then.
      zip_source_t* source = zip_source_file(zip, file.c_str(), 0, -1);
      if (!source) throw std::runtime_error(zip_strerror(zip));
      // Stored without the folder. Two files of the same name from different folders therefore
      // clash, and because no overwrite flag is given the second one raises an error.
      const zip_int64_t index = zip_file_add(zip, nameof(file).c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index < 0) {
        // The archive takes over the source only when the add succeeds; after a failure it still
        // belongs to this function.
        zip_source_free(source);
        throw std::runtime_error(nameof(file) + ": " + zip_strerror(zip));
      }
      if (zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) < 0)
        throw std::runtime_error(zip_strerror(zip));
    }
    // The archive is written here, so a full disk or an unreadable file shows up at this call and
    // not at the adds above.
    if (zip_close(zip) < 0) throw std::runtime_error(zip_strerror(zip));
  } catch (const std::runtime_error& e) {
    const std::string message = std::string("cannot write ") + archive + ": " + e.what();
    // The handle is still open for each error caught here, since a zip_close that fails leaves it
    // open. Discarding frees it and drops the pending changes.
    zip_discard(zip);
    throw std::runtime_error(message);
  }
}

// Restores a field when the mail is over.
class keepvalue {
 public:
  // Holds a reference to the field and a copy of its value, so the field must outlive this object.
  // The destructor puts the value back on each way out of the scope, exceptions included. Copying
  // is barred because two objects would both restore.
  explicit keepvalue(std::string& field) : field_(field), saved_(field) {}
  ~keepvalue() { field_ = saved_; }
  keepvalue(const keepvalue&) = delete;
  keepvalue& operator=(const keepvalue&) = delete;

 private:
  std::string& field_;
  std::string saved_;
};

}  // namespace

EmailCustomerSource* emailcustomersource() { return customersource; }
void setemailcustomersource(EmailCustomerSource* source) { customersource = source; }

tzyEmailData::tzyEmailData(emailsettingsdefn& settings, QZREmaildatadefn& wsdata,
                           const std::string& usercode)
    : settings_(settings), wsdata_(wsdata), usercode_(usercode) {
  // The name is settled when the object is made, so an object that lives past midnight goes on
  // with the same log file.
  ServerLogname = datafolder() + "logs/" + todaydd() + "Emails.log";
  ServerIP = localipaddress();
  ServerProcessID = processidtext();
}

// Leaves body and template alone, so it may be called before or after the body is built.
void tzyEmailData::setemail(const std::string& pSubject, const std::string& pSendto) {
  fsubject = pSubject;
  fSendto = pSendto;
}

// ---- Body ---------------------------------------------------------------------------------

void tzyEmailData::clearbody() {
  // Also drops the plain text mark, so the next body goes as HTML unless addplainbody sets it
  // again.
  outlist.Clear();
  Plainbody = false;
}

// The flag must be set after addbody, which goes through clearbody and resets it.
void tzyEmailData::addplainbody(const StringList& pBodylist) {
  addbody(pBodylist, false);
  Plainbody = true;
}

void tzyEmailData::addbody(const StringList& pBodylist, bool withbreaks) {
  clearbody();
  appendbody(pBodylist, withbreaks);
}

// Without breaks the lines are added unchanged and unwrapped. With breaks each line ends in a
// break tag and the whole text is then wrapped by EnsureinHTML.
void tzyEmailData::appendbody(const StringList& pBodylist, bool withbreaks) {
  if (!withbreaks) {
    outlist.AddStrings(pBodylist);
    return;
  }
  for (const std::string& line : pBodylist) outlist.Add(line + "<BR>");
  EnsureinHTML();
}

void tzyEmailData::EnsureinHTML() {
  // Looks only at the start of the text, so a second call does not wrap it again.
  const std::string text = outlist.Text();
  if (!samestart(text, "<HTML>")) outlist.SetText("<HTML>" + text + "</HTML>");
}

void tzyEmailData::addbodytable(const StringList& pBodylist) {
  // The comma is the starting value; detectdelimiter can replace it after looking at the lines.
  char delimiter = ',';
  detectdelimiter(pBodylist, delimiter);
  outlist.Add("<table>");
  StringList fields;
  for (int i = 0; i < pBodylist.Count(); ++i) {
    // The first line supplies the heading cells.
    const bool header = i == 0;
    outlist.Add("<tr>");
    splitline(pBodylist[i], fields, delimiter);
    for (const std::string& field : fields) {
      std::string cell = header ? "  <th " : "  <td ";
      // Numbers are set to the right so that figures line up; this holds for heading cells as
      // well.
      if (isnumeric(field)) cell += " align=\"right\"";
      cell += ">" + field + (header ? "</th>" : "</td>");
      outlist.Add(cell);
    }
    outlist.Add("</tr>");
  }
  outlist.Add("</table>");
}

// Turns a list view into lines joined by tabs, headings first, and leaves the markup to
// addbodytable.
void tzyEmailData::lvtobody(const tlistviewdata& alv, const std::string& atitle) {
  outlist.Add("<H2>" + atitle + "</H2>");
  // Width 0 marks a hidden column. The bounds test also rejects subitems for which no column
  // exists.
  auto visible = [&](std::size_t column) {
    return column < alv.columns.size() && alv.columns[column].width != 0;
  };
  StringList lines;
  std::string line;
  for (std::size_t c = 0; c < alv.columns.size(); ++c) {
    if (!visible(c)) continue;
    if (!line.empty()) line += '\t';
    line += alv.columns[c].caption;
  }
  lines.Add(line);
  for (const tlistviewitem& item : alv.items) {
    std::vector<std::string> fields;
    // The item's caption belongs to column 0, so subitem s belongs to column s + 1: the first
    // subitem is shown or hidden with the second column.
    if (visible(0)) fields.push_back(item.caption);
    for (std::size_t s = 0; s < item.subitems.size(); ++s)
      if (visible(s + 1)) fields.push_back(item.subitems[s]);
    line.clear();
    // The tab goes by position and not by content, so an empty first field still holds its column.
    for (std::size_t f = 0; f < fields.size(); ++f) line += (f > 0 ? "\t" : "") + fields[f];
    lines.Add(line);
  }
  addbodytable(lines);
}

// ---- Templates ----------------------------------------------------------------------------

std::string tzyEmailData::applylangtotemplatename(const std::string& aname,
                                                  const std::string& alang) {
  // "forms/invoice.html" with "FR" becomes "forms/invoice_FR.html". The folder is split off first,
  // so that a dot in a folder name is not mistaken for an extension. A name without a dot, or with
  // only a leading one, gets the code at its end.
  if (alang.empty()) return aname;
  const std::string folder = folderof(aname);
  const std::string name = aname.substr(folder.size());
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return folder + name + "_" + alang;
  return folder + name.substr(0, dot) + "_" + alang + name.substr(dot);
}

void tzyEmailData::processtemplate(const std::string& templatename, const StringList& pdatalist,
                                   const std::string& langcode) {
  std::string path = datafolder() + "layout_files/" + templatename;
  if (!langcode.empty()) {
    // The language variant is used only when its file exists; otherwise the plain template serves
    // without a word in the log.
    const std::string variant = applylangtotemplatename(path, langcode);
    if (platform::fileexists(variant)) path = variant;
  }
  basehtmlname = path;
  clearbody();
  // Reset for each template, so an earlier miss does not block this mail.
  MissingTemplate = false;
  basehtmllist.Clear();
  bool found = platform::fileexists(path);
  if (found) {
    try {
      basehtmllist.LoadFromFile(path);
    } catch (const std::exception&) {
      // A file that exists but cannot be read is treated just like a missing one.
      found = false;
    }
  }
  if (!found) {
    MissingTemplate = true;
    addlog("Missing template " + path);
    return;
  }
  // Needs the loaded template. It also loads the laboratory details that applytranslation puts in,
  // so it must come before the first translation.
  findrepeatsection();
  sourcedatalist.Clear();
  sourcedatalist.AddStrings(pdatalist);

  // With no start marker the index is -1, and the whole text is translated in one go.
  if (startrepeatlineno < 1) {
    std::string text = basehtmllist.Text();
    applytranslation(text);
    outlist.SetText(text);
  } else {
    // A missing end marker closes the section at the end of the template.
    const int last = endrepeatlineno > startrepeatlineno ? endrepeatlineno : basehtmllist.Count();
    for (int i = 0; i < startrepeatlineno; ++i) {
      std::string line = basehtmllist[i];
      applytranslation(line);
      outlist.Add(line);
    }
    // Each pass writes the section with the next piece of each value. For "item=a|b" passes 0 and
    // 1 find data; pass 2 finds none, so its lines are removed again and the loop ends. A section
    // without placeholders finds nothing on pass 0 and so leaves nothing behind.
    for (int pass = 0;; ++pass) {
      const int passstart = outlist.Count();
      bool datafound = false;
      for (int i = startrepeatlineno + 1; i < last; ++i) {
        std::string line = basehtmllist[i];
        applyrepeattranslation(line, pass, datafound);
        outlist.Add(line);
      }
      if (!datafound) {
        while (outlist.Count() > passstart) outlist.Delete(outlist.Count() - 1);
        break;
      }
    }
    // When the end marker is missing, last equals the line count and this loop has nothing to do.
    for (int i = last + 1; i < basehtmllist.Count(); ++i) {
      std::string line = basehtmllist[i];
      applytranslation(line);
      outlist.Add(line);
    }
  }
  EnsureinHTML();
}

void tzyEmailData::findrepeatsection() {
  // Both are reset for each template. A later marker overwrites an earlier one, so a template has
  // at most one repeat section, and -1 means that no marker was found.
  startrepeatlineno = -1;
  endrepeatlineno = -1;
  for (int i = 0; i < basehtmllist.Count(); ++i) {
    if (posnocase("Start repeat", basehtmllist[i]) > 0) startrepeatlineno = i;
    if (posnocase("End repeat", basehtmllist[i]) > 0) endrepeatlineno = i;
  }
  LoadEmailConfig();
}

void tzyEmailData::applytranslation(std::string& s) {
  emailcustomerdefn customer;
  // When there is no current customer, whatever the source may have filled in is thrown away, so
  // the placeholders become empty rather than half filled.
  if (customersource && !customersource->currentcustomer(customer)) customer = {};
  replaceall(s, "{cusname}", customer.name);
  replaceall(s, "{cusadd1}", customer.address1);
  replaceall(s, "{cusadd2}", customer.address2);
  replaceall(s, "{cusadd3}", customer.town);
  replaceall(s, "{cusadd4}", customer.county);
  replaceall(s, "{cuspostcode}", customer.postcode);
  replaceall(s, "{custele}", customer.telephone);
  replaceall(s, "{cusemail}", customer.email);
  replaceall(s, "{cusno}", customer.account);
  replaceall(s, "{labname}", Labname);
  replaceall(s, "{labaddress1}", LabAddress1);
  replaceall(s, "{labaddress2}", LabAddress2);
  replaceall(s, "{labtown}", LabTown);
  replaceall(s, "{labpostcode}", LabPostcode);
  replaceall(s, "{labtelephone}", Labtelephone);
  replaceall(s, "{labemail}", Labemail);
  replaceall(s, "{subjectreference}", SubjectReference);
  replaceall(s, "{user}", usercode_);
  replaceall(s, "{Reportdate}", showdate(todayddmmyy(), false) + " " + showtime(timehhnn()));
  // Comes after the fixed names, which are already replaced by now, so the caller's data adds
  // names. "total=12.50" fills {total}; a line without "=" or without a name is passed over.
  for (const std::string& line : sourcedatalist) {
    const std::string name = namepart(line);
    if (name.empty() || line.find('=') == std::string::npos) continue;
    replaceall(s, "{" + name + "}", valuepart(line));
  }
}

// Handles only the first name in braces on a line, so a repeat section needs a line of its own for
// each value. datafound is only ever raised here, so one line with data is enough to keep the
// whole pass.
void tzyEmailData::applyrepeattranslation(std::string& s, int lineptr, bool& datafound) {
  const auto open = s.find('{');
  if (open == std::string::npos) return;
  const auto close = s.find('}', open + 1);
  if (close == std::string::npos) return;
  const std::string name = s.substr(open + 1, close - open - 1);
  StringList pieces;
  // For "item=a|b|c" pass 0 takes a and pass 2 takes c. From pass 3 on the line stays unchanged
  // and reports no data.
  splitline(sourcedatalist.Values(name), pieces, '|');
  if (lineptr < pieces.Count()) {
    datafound = true;
    replaceall(s, "{" + name + "}", pieces[lineptr]);
  }
}

std::string tzyEmailData::findsubject(const std::string& acode, const std::string& alang,
                                      const std::string& defval) {
  // Code and language form one key: "INV" with "FR" looks up "INVFR".
  return settingssource().findid(acode + alang, defval);
}

// ---- Settings -----------------------------------------------------------------------------

bool tzyEmailData::Emailconfigured() {
  // Reads the settings on the first call only, unless FindEmailSettings has already run.
  if (!EmailSettingsfound) FindEmailSettings();
  // The web service has precedence here as in Sendemail: when it is switched on, an SMTP server in
  // the settings does not make up for an unusable service.
  if (settings_.emailviaws) return wsdata_.OKtoemail();
  return settings_.emailviamapi || !settings_.smtpserver.empty();
}

void tzyEmailData::FindEmailSettings() {
  // Set before the reading starts, so Emailconfigured does not begin again after an exception on
  // the way.
  EmailSettingsfound = true;
  SettingsSource& source = settingssource();
  emailsettingsdefn& s = settings_;
  // The current value serves as the default in most of these reads, so a setting that is absent
  // keeps what the caller had put there.
  s.smtpserver = source.findid("SMTPServer", s.smtpserver);
  s.smtpport = source.findid("SMTPPort", s.smtpport);
  s.smtpuser = source.findid("SMTPUser", s.smtpuser);
  try {
    // Unlike the others this one defaults to an empty text. A value that cannot be unscrambled
    // ends as an empty password, and the log says so without quoting it.
    s.smtppassword = unscramblesetting(source.findid("SMTPPassword", ""));
  } catch (const std::exception&) {
    s.smtppassword.clear();
    addlog("SMTPPassword cannot be read");
  }
  s.tlscode = texttoint(source.findid("SMTPTLS", inttotext(s.tlscode)));
  s.tlsversion = texttoint(source.findid("SMTPSSL", inttotext(s.tlsversion)));
  s.emailviaws = source.findbool("InvEmailviaWS", s.emailviaws);
  s.emailviamapi = source.findbool("InvEmailviaMAPI", s.emailviamapi);
  // Later reads win: EmailSender goes before InvSenderEmail, which goes before the SMTP user name.
  s.senderemail = source.findid("InvSenderEmail", s.smtpuser);
  s.senderemail = source.findid("EmailSender", s.senderemail);
  wsdata_.findwsdetails();
}

void tzyEmailData::LoadEmailConfig() {
  // One load serves the object's life. The flag is set last, so a load broken off by an exception
  // is tried again.
  if (labdataloaded) return;
  SettingsSource& source = settingssource();
  Labname = source.findid("LabName", "");
  LabAddress1 = source.findid("LabAddress1", "");
  LabAddress2 = source.findid("LabAddress2", "");
  LabTown = source.findid("LabTown", "");
  LabPostcode = source.findid("LabPostcode", "");
  Labtelephone = source.findid("LabTelephone", "");
  Labemail = source.findid("Labemail", "");
  Labccemail = source.findid("Labccemail", "");
  labdataloaded = true;
}

// ---- Sending ------------------------------------------------------------------------------

std::string tzyEmailData::attachmenttext(const StringList* attachlist, bool& failed) {
  // Yields an empty text, the single path, the paths joined by line breaks, or the path of a new
  // archive. When failed comes back true the text is an error message and must not be used as a
  // path.
  failed = false;
  if (!attachlist || attachlist->Count() == 0) return std::string();
  if (attachlist->Count() == 1) return (*attachlist)[0];
  if (!ZipAttachments) {
    std::string text;
    // The carriage return between names is what tells sendsmtptls that it has a list.
    for (int i = 0; i < attachlist->Count(); ++i) text += (i > 0 ? "\r\n" : "") + (*attachlist)[i];
    return text;
  }
  std::string archive = ZipAttachmentname;
  // Without a given name the archive goes beside the first file, with date and time in its name to
  // keep it apart from earlier ones.
  if (archive.empty())
    archive = folderof((*attachlist)[0]) + "_Attachments_" + todayyymmdd() + timehhnnss() + ".zip";
  try {
    StringList skipped;
    ziparchive(archive, *attachlist, skipped);
    // Files that are missing are logged only; the mail still goes with the others.
    for (const std::string& file : skipped) addlog("Attachment not found " + file);
    return archive;
  } catch (const std::exception& e) {
    failed = true;
    return std::string("Error: attachments not zipped, ") + e.what();
  }
}

// Starts from a failure status, checks template, settings and sender, prepares the attachment and
// hands over to one of the three routes. Web service and MAPI are judged by the word "Error:" in
// laststatus, SMTP by the sender's own result.
void tzyEmailData::Sendemail(const std::string& frommail, const std::string& ccemail,
                             const StringList* attachlist) {
  EmailSent = false;
  // Every way out sets the status, so LastEmailSentOK never speaks of an earlier mail.
  laststatus = "Error: the mail was not sent";
  lastsentok_ = false;
  if (MissingTemplate) {
    addlog("Missing template ");
    // Cleared here so that only this one mail is refused.
    MissingTemplate = false;
    laststatus = "Error: the mail's template is missing";
    return;
  }
  // After a template the laboratory details are already loaded and this block is skipped;
  // Emailconfigured then reads the mail settings.
  if (!labdataloaded) {
    addlog("Load email config");
    LoadEmailConfig();
    addlog("Find email settings");
    FindEmailSettings();
  }
  // Must follow the load above. Saved earlier, the blank values would be put back at the end while
  // labdataloaded stays set, and the configured addresses would be lost.
  const keepvalue keepsender(Labemail);
  const keepvalue keepcopy(Labccemail);
  if (!frommail.empty()) {
    addlog("Sent from " + frommail);
    Labemail = frommail;
  }
  // A copy address equal to the recipient is ignored, so that one person does not get the mail
  // twice; the configured copy address stays in force then.
  if (!ccemail.empty() && !platform::sametext(ccemail, fSendto)) Labccemail = ccemail;

  const bool configured = Emailconfigured();
  addlog("Email configured :" + booltotext(configured) + " labemail:" + Labemail);
  if (!configured) {
    laststatus = "Error: mail is not configured";
    return;
  }
  if (Labemail.empty()) {
    laststatus = "Error: no sender address";
    return;
  }

  StringList status;
  bool zipfailed = false;
  const std::string attachment = attachmenttext(attachlist, zipfailed);
  // An attachment that could not be packed stops the mail, but its status is still written below.
  if (zipfailed) {
    addlog(attachment);
    status.Add(attachment);
    laststatus = attachment;
  } else {
    const std::string copy = Labccemail;
    addlog("WS=" + booltotext(settings_.emailviaws));
    if (settings_.emailviaws) {
      sendviaws(frommail, attachment, copy, status);
      lastsentok_ = !holdserror(laststatus);
    } else if (settings_.emailviamapi) {
      sendviamapi(attachment, status);
      lastsentok_ = !holdserror(laststatus);
    } else {
      lastsentok_ = sendviasmtp(attachment, copy, status);
    }
  }
  // Failure to write this file is logged and does not change the outcome of the mail.
  try {
    status.SaveToFile(localfolder() + "lastemail.txt");
  } catch (const std::exception& e) {
    addlog(std::string("lastemail.txt not written: ") + e.what());
  }
}

void tzyEmailData::sendviaws(const std::string& frommail, const std::string& attachment,
                             const std::string& copy, StringList& status) {
  // Means that a route was tried, not that the mail was accepted; lastsentok_ tells that.
  EmailSent = true;
  int result = 0;
  bool failed = false;
  if (!attachment.empty()) {
    addlog("Attachment = " + attachment);
    StringList recipients;
    recipients.Add(fSendto);
    // Any result but 0 is a failure for a mail with an attachment, whereas sendemail below counts
    // as failed only at -2.
    result = wsdata_.sendattachment(attachment, fsubject, frommail, recipients, outlist);
    failed = result != 0;
  } else {
    addlog("No attach |" + fsubject + "|" + fSendto + "|" + padint6(outlist.Count()));
    result = wsdata_.sendemail(fsubject, fSendto, copy, outlist);
    addlog(padint6(result));
    failed = result == -2;
  }
  status.Add("Email via WS " + wsdata_.WSName + " " + wsdata_.WSuser + " " +
             setorempty(wsdata_.WSPassword));
  // A refused request's reply says "Error:" itself; the other failures say it here.
  std::string reply = wsdata_.lastmessage;
  // Sendemail finds failure by the word "Error:", so a failure whose reply lacks it gets another
  // text here.
  if (failed && !holdserror(reply)) {
    if (result == -2)
      reply = listitem(wsdata_.resultlist, wsdata_.resultlist.Count() - 1);
    else if (result == -1)
      reply = "Error: the web service is not configured";
    else
      reply = "Error: " + reply;
  }
  // A service that is not set up reads "-1 Error: the web service is not configured".
  laststatus = inttotext(result) + " " + reply;
  addlog(laststatus);
}

void tzyEmailData::sendviamapi(const std::string& attachment, StringList& status) {
  EmailSent = true;
  addlog("MAPI");
  const std::string file = platform::fileexists(attachment) ? attachment : std::string();
  // Starts at -1 so that an exception counts as failure.
  int result = -1;
  std::string failure = "sending mail through the mail program failed";
  try {
    result = sendmapimail(fsubject, outlist.Text(), file, std::string(), fSendto, std::string(),
                          Labemail, Labname);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  status.Add("Email via mapi");
  // Success leaves just "0". The "Error:" added for other results is what Sendemail looks for.
  laststatus = inttotext(result);
  if (result != 0) laststatus += " Error: " + failure;
}

bool tzyEmailData::sendviasmtp(const std::string& attachment, const std::string& copy,
                               StringList& status) {
  EmailSent = true;
  addlog("SMTP in zyemaildata");
  SMTPDefn defn;
  defn.clear();
  defn.Hostname = settings_.smtpserver;
  defn.Username = settings_.smtpuser;
  defn.Password = settings_.smtppassword;
  defn.Port = texttoint(settings_.smtpport);
  defn.TLS = settings_.tlscode;
  defn.SSLV = settings_.tlsversion;
  // With TLS the configured sender address is used; without it, Labemail, which may be the address
  // the caller passed to Sendemail.
  const std::string sender = defn.TLS > 0 ? settings_.senderemail : Labemail;
  addlog(defn.Hostname);
  addlog(defn.Username);
  addlog(setorempty(defn.Password));
  addlog(inttotext(defn.Port));
  addlog(padint6(defn.TLS));
  addlog(sender + "|" + fSendto + "|" + fsubject + "|" + attachment + "|" +
         padint6(outlist.Count()));
  addlog(fSendto);
  addlog(copy);
  addlog(fsubject);
  addlog(attachment);
  addlog(outlist.Text());
  addlog("Host=" + defn.Hostname);
  // The sender's answer decides: the server's own texts (a refused address, its last reply)
  // may say "Error:" while another address took the mail.
  bool sent = true;
  // With this switch present everything but the session takes place and the mail counts as sent.
  if (!switchpresent("NOEMAIL")) {
    try {
      // The files stay on disk, as deletion is off. One of the two body flags is true in either
      // case, so the sender does not guess the type.
      sent = sendsmtptls(status, defn, sender, false, outlist, attachment, fsubject, copy, fSendto,
                         Plainbody, !Plainbody);
      // Ensures that a failed mail shows "Error:" in laststatus; a line such as "ERROR: no
      // recipient" already does.
      if (!sent && !holdserror(status.Text()))
        status.Add("Error: the mail server did not take the mail");
    } catch (const std::exception& e) {
      // An invalid port arrives here as an exception, as does any other standard one.
      sent = false;
      const std::string line = std::string("Error: ") + e.what() + " sending email";
      addlog(line);
      status.Add(line);
    }
  }
  // Added after the call because sendsmtptls clears the list it is given.
  status.Add("email via SMTP");
  laststatus = status.Text();
  addlog(laststatus);
  return sent;
}

// A complete mail in one call. addbody clears the old body and the plain text mark, so the lines
// go as HTML. The unnamed list is accepted but not used.
void tzyEmailData::Sendattachment(const std::string& pSubject, const StringList& pSendto,
                                  const StringList& pCCto, const StringList&,
                                  const std::string& from, const StringList& pbodylist,
                                  const StringList* pattachlist) {
  addbody(pbodylist, false);
  auto joined = [](const StringList& list) {
    std::string text;
    for (int i = 0; i < list.Count(); ++i) text += (i > 0 ? ";" : "") + list[i];
    // A list that holds just a blank entry counts as empty, so Sendemail keeps its configured copy
    // address. Two entries "a@x" and "b@y" give "a@x;b@y".
    return platform::trimmed(text).empty() ? std::string() : text;
  };
  setemail(pSubject, joined(pSendto));
  Sendemail(from, joined(pCCto), pattachlist);
}

bool tzyEmailData::LastEmailSentOK() const { return lastsentok_; }

// ---- Logs ---------------------------------------------------------------------------------

void tzyEmailData::addlog(const std::string& s) {
  const platform::FormatSettings& fs = platform::appformatsettings();
  const std::string stamp =
      platform::formatdatetime(fs.shortdateformat + " " + fs.longtimeformat, platform::now(), fs);
  loglist.Add(stamp + " " + s);
  // The server line is split by tabs and carries address and process id, so that entries of
  // several processes can be told apart in one file.
  Serverloglist.Add(stamp + "\t" + ServerIP + "\t" + ServerProcessID + "\t" + s);
}

void tzyEmailData::savelog(const std::string& logname) {
  if (!logname.empty()) {
    platform::forcefolders(folderof(logname));
    appendlisttofile(loglist, logname);
  }
  // Cleared even when no name was given, so those lines then remain only in the server log. Each
  // list is cleared after its append, which keeps a later call from writing the same lines twice.
  loglist.Clear();
  platform::forcefolders(folderof(ServerLogname));
  appendlisttofile(Serverloglist, ServerLogname);
  Serverloglist.Clear();
}
