/*
 * Turns an alert into a mail through the lab's mail object. findemailsettings copies the stored
 * settings into the common record, emailisconfigured judges that record, and sendalertmail fills
 * the mail object, sends, and turns the outcome into true or a reason. The host, settings, common
 * record and found flag are held by reference, so they must outlive this object.
 */
#include "app/alertmail.h"

#include "app/monitorhost.h"
#include "base/QZRLib.h"
#include "platform/textcodec.h"
#include "base/mail/settingssource.h"
#include "base/qzrcipher.h"
#include "base/zycommon.h"

tdbalertmail::tdbalertmail(tmonitorhost& host, SettingsSource& settings, zycommondatadefn& common, bool& found)
    : host_(host), settings_(settings), common_(common), found_(found) {}

namespace {

// The error lines of a mail object's last result, joined; a general text when it has none.
std::string failuretext(const std::string& status) {
  // Only lines holding "error" in any case are kept: "ok", "Error: a", "error: b" give "Error: a;
  // error: b", and a status without such a line gives the general text.
  StringList lines;
  lines.SetText(status);
  std::string out;
  for (const auto& line : lines) {
    const std::string t = platform::trimmed(line);
    if (posnocase("error", t) == 0) continue;
    out += (out.empty() ? "" : "; ") + t;
  }
  return out.empty() ? "the mail was not accepted" : out;
}

}  // namespace

bool tdbalertmail::available(std::string& reason) { return !database || database(reason); }

void tdbalertmail::findemailsettings() {
  if (found_) return;
  std::string reason;
  if (!available(reason)) return;
  found_ = true;
  emailsettingsdefn& e = common_.Emailsettings;
  // The present value is handed in as the fallback, so a setting that is not stored leaves it as
  // it was; the password alone falls back to blank.
  e.smtpserver = settings_.findid("SMTPServer", e.smtpserver);
  e.smtpport = settings_.findid("SMTPPort", e.smtpport);
  e.smtpuser = settings_.findid("SMTPUser", e.smtpuser);
  try {
    e.smtppassword = unscramblesetting(settings_.findid("SMTPPassword", ""));
  } catch (const std::exception&) {
    // A stored password that cannot be read is no password; the server will refuse the login.
    e.smtppassword.clear();
    host_.logplain("The stored SMTPPassword cannot be read");
  }
  e.tlscode = texttoint(settings_.findid("SMTPTLS", inttotext(e.tlscode)));
  e.emailviaws = settings_.findbool("InvEmailviaWS", e.emailviaws);
  e.emailviamapi = settings_.findbool("InvEmailviaMAPI", e.emailviamapi);
  if (common_.EmailData) common_.EmailData->findwsdetails();
}

bool tdbalertmail::emailisconfigured() {
  const emailsettingsdefn& e = common_.Emailsettings;
  // The web service choice overrides the other two: with emailviaws set, a filled smtpserver or
  // emailviamapi does not make mail configured.
  if (e.emailviaws) return common_.EmailData && common_.EmailData->OKtoemail();
  return e.emailviamapi || !e.smtpserver.empty();
}

bool tdbalertmail::sendalertmail(const talert& alert, const std::string& testrecipient, std::string& reason) {
  if (!common_.EmailObj) {
    reason = "the lab's mail object is missing";
    return false;
  }
  tzyEmailData& mail = *common_.EmailObj;
  if (!mail.Emailconfigured()) {
    reason = "mail is not configured in the lab's settings";
    return false;
  }
  host_.log(alert.subject);
  const std::string recipient = testrecipient.empty() ? alert.toemail : testrecipient;
  mail.Labemail = settings_.findid("LabEmail", "");
  if (alert.html)
    mail.addbody(alert.bodylist, false);
  else
    mail.addplainbody(alert.bodylist);
  const bool debug = host_.debugging();
  if (debug) host_.log("Preparing to send email with subject: " + alert.subject);
  mail.setemail(alert.subject, recipient);
  try {
    // An exception becomes a reason, so the dispatcher logs it and leaves the tag unrecorded
    // instead of losing the rest of the folder's checks.
    mail.Sendemail("", "", nullptr);
  } catch (const std::exception& e) {
    reason = e.what();
    return false;
  }
  // An address the server refused is named, whether the others took the mail or not.
  StringList status;
  status.SetText(mail.laststatus);
  for (const auto& line : status) {
    const std::string t = platform::trimmed(line);
    if (t.rfind("Email to ", 0) == 0 && t.find(" refused: ") != std::string::npos) host_.log(t);
  }
  // EmailSent comes first: laststatus is quoted as the reason only once the mail object says it
  // sent, and before that an empty Labemail decides which text is given.
  if (!mail.EmailSent) {
    reason = mail.Labemail.empty() ? "the lab's sender address (LabEmail) is not set" : "the mail object did not send it";
    return false;
  }
  if (!mail.LastEmailSentOK()) {
    reason = failuretext(mail.laststatus);
    return false;
  }
  if (debug) host_.log("Email sent to: " + recipient + " with subject: " + alert.subject);
  return true;
}
