/*
 * Builds text requests for a web service from mail fields and account settings, sends them through
 * a client from GetIProcessor, and keeps the decoded reply in lastmessage and resultlist. Values
 * that could hold a separator are escaped first, then the fields are joined, and the whole request
 * is percent-encoded last. A plain mail takes one request; a mail with an attachment uploads the
 * file first and then refers to it by name. The account fields must be filled, by findwsdetails or
 * directly, before anything is sent.
 */
#include "base/mail/qzremaildata.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "base/mail/iprocessor.h"
#include "base/mail/settingssource.h"
#include "base/qzrcipher.h"
#include "base/qzrdates.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "platform/stringlist.h"
#include "platform/textcodec.h"

// "A&B=5%" becomes "A%26B%3D5%25". The single pass matters: replacing one character after another
// could escape the percent signs just added.
std::string requestfieldvalue(const std::string& value) {
  std::string result;
  result.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '%': result += "%25"; break;
      case '&': result += "%26"; break;
      case '=': result += "%3D"; break;
      default: result += c;
    }
  }
  return result;
}

std::string base64encode(const std::string& bytes) {
  if (bytes.empty()) return std::string();
  // EVP_EncodeBlock writes four characters for each started group of three bytes, then a zero
  // byte. Four bytes give 4 * 2 = 8 characters, so the buffer has 9; the returned length leaves
  // the zero out.
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int length = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
}

namespace {

// The reply of the service as text: percent-decoded, then split into lines.
std::string readreply(const std::string& reply, StringList& lines) {
  // Decoding comes before splitting, so line breaks that arrive percent-encoded also separate
  // lines.
  const std::string decoded = urldecode(reply);
  splitline(decoded, lines, '\n');
  return decoded;
}

bool startserror(const std::string& line) {
  return line.size() >= 6 && platform::asciiupper(line.substr(0, 6)) == "ERROR:";
}

std::string filenameonly(const std::string& path) {
  // Both kinds of slash count as separators. A path that ends in one gives an empty name.
  const auto p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace

// The account fields and lastmessage keep their values, so another mail can follow without
// findwsdetails.
void QZREmaildatadefn::clear() {
  Subject.clear();
  Sendto.clear();
  ccto.clear();
  bodylist.Clear();
  resultlist.Clear();
}

void QZREmaildatadefn::findwsdetails() {
  SettingsSource& settings = settingssource();
  WSName = settings.findid("WSAddress", "");
  WSuser = settings.findid("WSUser", "");
  const std::string stored = settings.findid("WSPassword", "");
  try {
    WSPassword = unscramblesetting(stored);
  } catch (const std::exception&) {
    WSPassword.clear();  // an unreadable password leaves the account incomplete
  }
}

bool QZREmaildatadefn::OKtoemail() const {
  return !WSName.empty() && !WSuser.empty() && !WSPassword.empty();
}

int QZREmaildatadefn::sendemail(const std::string& subjectstr, const std::string& emailtostr,
                                const std::string& emailccstr, const StringList& pbodylist) {
  Subject = subjectstr;
  Sendto = emailtostr;
  ccto = emailccstr;
  // AddStrings appends, so the previous mail's lines must go first. For the same reason pbodylist
  // must not be this object's own bodylist.
  bodylist.Clear();
  bodylist.AddStrings(pbodylist);
  return sendemail();
}

// The result -1 says only that the service answered; whether it accepted the mail has to be read
// from the reply.
int QZREmaildatadefn::sendemail() {
  lastmessage.clear();
  resultlist.Clear();
  try {
    // The mail request never goes through the proxy settings file.
    auto transport = std::make_shared<TExtraSoapConfig>();

    std::string body;
    // Every line ends up closed by a bar, the last one included: the lines "a" and "b" become
    // "a|b|".
    for (const std::string& line : bodylist) body += line + "\r\n";
    replaceall(body, "\r\n", "|");

    std::string request = "XQF=" + requestfieldvalue(todayddmmyy());
    request += "&user=" + requestfieldvalue(WSuser);
    request += "&password=" + requestfieldvalue(WSPassword);
    request += "&email=" + requestfieldvalue(Sendto);
    if (!ccto.empty()) request += "&cc=" + requestfieldvalue(ccto);
    request += "&subject=" + requestfieldvalue(Subject);
    // The text is converted to ANSI before the Base64 step, so the service receives ANSI bytes.
    // The "=" padding can stay because a field is split at its first "=" only.
    request += "&body64=" + base64encode(texttoansi(body));

    const std::unique_ptr<IProcessor> client = GetIProcessor(false, WSName, transport);
    lastmessage = readreply(client->doSendEmail(urlencode(request)), resultlist);
    return -1;
  } catch (const std::exception& e) {
    resultlist.Add(std::string("Error: ") + e.what());
    return -2;
  }
}

int QZREmaildatadefn::sendattachment(const std::string& attachmentfile,
                                     const std::string& subjectstr,
                                     const std::string& fromaddress, const StringList& emaillist,
                                     const StringList& pbodylist) {
  lastmessage.clear();
  if (!OKtoemail()) return -1;
  // The longer address stays in WSName, so a later call finds "/soap" there and adds nothing.
  if (posnocase("/soap", WSName) == 0) WSName += "/soap";
  try {
    const std::unique_ptr<IProcessor> client = GetIProcessor(false, WSName);
    const std::string name = filenameonly(attachmentfile);
    std::string bytes;
    std::string error;
    if (!platform::readfilebytes(attachmentfile, bytes, &error))
      throw std::runtime_error("Cannot read " + attachmentfile + ": " + error);
    // Taken once, so both requests carry the same date even when midnight passes during the
    // upload.
    const std::string date = requestfieldvalue(todayddmmyy());

    StringList upload;
    upload.Add("private=true");
    upload.Add("XQF=" + date);
    upload.Add("user=" + requestfieldvalue(WSuser));
    upload.Add("password=" + requestfieldvalue(WSPassword));
    upload.Add("target={userfiles}" + requestfieldvalue(name));
    upload.Add("sourcebase64=" + base64encode(bytes));
    std::string request;
    joinline(upload, request, '&');
    resultlist.Clear();
    lastmessage = readreply(client->doUploadtracefile(urlencode(request)), resultlist);
    // The error mark is looked for at the start of the first two reply lines. A refused upload
    // ends here, before any mail is requested.
    if (startserror(listitem(resultlist, 0)) || startserror(listitem(resultlist, 1))) return -4;

    StringList mail;
    mail.Add("XQF=" + date);
    mail.Add("user=" + requestfieldvalue(WSuser));
    mail.Add("password=" + requestfieldvalue(WSPassword));
    mail.Add("Email=" + requestfieldvalue(listitem(emaillist, 0)));
    mail.Add("Subject=" + requestfieldvalue(subjectstr));
    if (emaillist.Count() > 1) {
      std::string copies;
      // For the addresses a, b and c the mail goes to a, and the copy field is "b;c".
      for (int i = 1; i < emaillist.Count(); ++i) copies += (i > 1 ? ";" : "") + emaillist[i];
      mail.Add("CC=" + requestfieldvalue(copies));
    }
    mail.Add("From=" + requestfieldvalue(fromaddress));
    mail.Add("Attach={userfiles}" + requestfieldvalue(name));
    std::string body;
    if (pbodylist.Count() == 0) {
      body = "Please find attached report " + name;
    } else {
      for (int i = 0; i < pbodylist.Count(); ++i) body += (i > 0 ? "|" : "") + pbodylist[i];
    }
    // Bars become HTML line breaks, including bars that were already inside a body line.
    replaceall(body, "|", "<br>");
    joinline(mail, request, '&');
    request += "&body64=" + base64encode(texttoansi(body));
    resultlist.Clear();
    lastmessage = readreply(client->doSendEmail(urlencode(request)), resultlist);
    // Here the mark counts anywhere in the reply, not only at the start of a line.
    return posnocase("Error:", lastmessage) > 0 ? -6 : 0;
  } catch (const std::exception& e) {
    lastmessage = e.what();
    return -3;
  }
}
