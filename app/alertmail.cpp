#include "app/alertmail.h"

#include "app/monitorhost.h"
#include "base/QZRLib.h"
#include "base/mail/settingssource.h"
#include "base/qzrcipher.h"
#include "services/zycommon.h"

tdbalertmail::tdbalertmail(tmonitorhost& host, SettingsSource& settings, zycommondatadefn& common, bool& found)
    : host_(host), settings_(settings), common_(common), found_(found) {}

void tdbalertmail::findemailsettings() {
  if (found_) return;
  found_ = true;
  emailsettingsdefn& e = common_.Emailsettings;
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
  if (e.emailviaws) return common_.EmailData && common_.EmailData->OKtoemail();
  return e.emailviamapi || !e.smtpserver.empty();
}

void tdbalertmail::sendalertmail(const talert& alert, const std::string& testrecipient) {
  if (!common_.EmailObj) return;
  tzyEmailData& mail = *common_.EmailObj;
  if (!mail.Emailconfigured()) return;
  host_.log(alert.subject);
  const std::string recipient = testrecipient.empty() ? alert.toemail : testrecipient;
  mail.Labemail = settings_.findid("LabEmail", "");
  mail.addbody(alert.bodylist, false);
  const bool debug = host_.debugging();
  if (debug) host_.log("Preparing to send email with subject: " + alert.subject);
  mail.setemail(alert.subject, recipient);
  mail.Sendemail("", "", nullptr);
  if (debug) host_.log("Email sent to: " + recipient + " with subject: " + alert.subject);
}
