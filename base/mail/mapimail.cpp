#include "base/mail/mapimail.h"

#include <vector>

#include "base/qzrconvert.h"
#include "platform/process.h"
#include "platform/userprompt.h"

namespace {

// xdg-email's exit code when the mail program it needs cannot be found.
constexpr int kXdgToolMissing = 3;
// xdg-email's exit code for a failed action; also given when it does not end in time.
constexpr int kXdgActionFailed = 4;

MapiSender* installedsender = nullptr;

}  // namespace

int XdgEmailSender::send(const MapiMessage& message) {
  const std::string path = platform::findonpath(program);
  if (path.empty()) return -1;
  std::vector<std::string> args = {program, "--utf8", "--subject", message.subject, "--body", message.body};
  if (!message.attachment.empty()) {
    args.push_back("--attach");
    args.push_back(message.attachment);
  }
  if (!message.recipientaddress.empty()) args.push_back(message.recipientaddress);
  platform::ProcessHandle handle;
  std::string error;
  if (!platform::startprocess(path, args, {}, handle, error)) return -1;
  int exitcode = 0;
  if (!platform::waitforprocess(handle, waitlimitms, exitcode)) {
    // The user may still have the mail program's window open: it is left running and
    // reaped once it ends, and the hand-over counts as failed.
    platform::reapinbackground(handle);
    return kXdgActionFailed;
  }
  if (exitcode == kXdgToolMissing) return 1;
  return exitcode;
}

MapiSender& mapisender() {
  static XdgEmailSender standard;
  return installedsender ? *installedsender : standard;
}

void setmapisender(MapiSender* sender) { installedsender = sender; }

int mapisendansi(const std::string& subject, const std::string& body,
                 const std::string& attachment, const std::string& recipientaddress,
                 const std::string& recipientname, const std::string& senderaddress,
                 const std::string& sendername) {
  MapiMessage message;
  message.subject = subject;
  message.body = body;
  message.attachment = attachment;
  message.recipientaddress = recipientaddress;
  message.recipientname = recipientname.empty() ? recipientaddress : recipientname;
  message.senderaddress = senderaddress;
  message.sendername = sendername.empty() ? senderaddress : sendername;
  const int result = mapisender().send(message);
  if (result != 0)
    platform::userprompt().showmessage(platform::MessageKind::Error, "",
                                       "Error sending mail (" + inttotext(result) + ").");
  return result;
}

int sendmapimail(const std::string& subject, const std::string& body,
                 const std::string& attachment, const std::string& copytext,
                 const std::string& recipientaddress, const std::string& recipientname,
                 const std::string& senderaddress, const std::string& sendername) {
  (void)copytext;  // the mail program's message has no copy line
  return mapisendansi(subject, body, attachment, recipientaddress, recipientname, senderaddress,
                      sendername);
}
