/*
 * Turns the fields a caller sets on a texternalmessobj into one JSON post and one block of log
 * lines. sendexternalmessage loads the settings and goes on to postexternalmessage when they ask
 * for it; postexternalmessage loads nothing itself, so a direct caller must run loadconfig first.
 * messagejson builds the body for both the post and the log. An error thrown during the post
 * becomes a log line, and the caller gets no result back.
 */
#include "services/web/externalmess.h"

#include <sys/stat.h>

#include <random>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrsystem.h"
#include "base/zycommon.h"
#include "platform/inifile.h"
#include "platform/stringlist.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "services/web/webpost.h"
#include "base/sessionhook.h"

namespace {

// The generator is seeded once per process. The range 0 to 29 has 30 equally likely values, so a
// hit on 0 has odds of one in 30.
bool oneinthirty() {
  static std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, 29)(generator) == 0;
}

}  // namespace

std::string jsonstring(const std::string& text, bool asciionly) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "\"";
  const std::u16string units = platform::utf8to16(text);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || (asciionly && c > 127)) {
      out += "\\u";
      // Takes four bits at a time from the top, so there are always four digits: a line feed (10)
      // gives 000A.
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 15];
    } else if (c <= 127) {
      out += static_cast<char>(c);
    } else {
      // Kept as written: the whole character (a surrogate pair together).
      std::u16string one(1, c);
      // The second half is consumed here by ++i; converted separately, the two halves would not
      // form a valid UTF-8 character.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) one += units[++i];
      out += platform::utf16to8(one);
    }
  }
  return out + "\"";
}

void texternalmessobj::loadconfig() {
  if (configloaded) return;
  // Set before the file is read, so an object tries once and later edits of the file do not reach
  // it.
  configloaded = true;
  const std::string file = zyfilesfolder + "tracking.data";
  const platform::IniFile ini(file, false);
  externalsite = platform::trimmed(ini.ReadString("Message", "Host", ""));
  tokencode = platform::trimmed(ini.ReadString("Message", "Token", ""));
  trackingmode = ini.ReadInteger("Tracking", "Mode", 0);
  logfolder = zyfilesfolder + "logs/";
  struct stat info {};
  // Counts any group or other permission bit: mode 0640 sets the flag, 0600 does not. Without a
  // token there is nothing to expose and the file is not checked.
  tokenexposed_ = !tokencode.empty() && ::stat(file.c_str(), &info) == 0 &&
                  (info.st_mode & (S_IRWXG | S_IRWXO)) != 0;
  if (oneinthirty()) (void)deleteoldfiles(logfolder, "*ExternalMessaging.log", 21);
}

void texternalmessobj::sendexternalmessage() {
  loadconfig();
  if (!externalsite.empty() && trackingmode == 1) postexternalmessage();
}

std::string texternalmessobj::messagejson(bool asciionly) const {
  return "{\"RefernceId\":" + jsonstring(int64totext(Jobnum), asciionly) + "," +
         (Messtype == 1 ? "\"LockedMessage\":" : "\"AssignTray\":") +
         jsonstring(Messagedata, asciionly) + ",\"UserId\":" + jsonstring(Userid, asciionly) + "}";
}

void texternalmessobj::postexternalmessage() {
  if (Messtype != 1 && Messtype != 2) return;
  StringList log;
  if (tokenexposed_)
    log.Add("Warning: tracking.data holds a token and can be read by others; make it private "
            "(chmod 600)");
  log.Add("Instru message");
  log.Add(messagejson(false));
  try {
    if (!tokencode.empty()) {
      // Runs before the header with the token is built. The throw lands in the catch below, so
      // nothing is posted and the refusal text is logged where the response would stand.
      const std::string refusal = plainhttprefusal(externalsite);
      if (!refusal.empty()) throw std::runtime_error(refusal);
    }
    std::vector<std::string> headers = {"Content-Type: application/json"};
    if (!tokencode.empty()) headers.push_back("Authorization: Bearer " + tokencode);
    const webpostreply reply = webpost(externalsite, headers, messagejson(true), TExtraSoapConfig());
    log.Add("Response:" + inttotext(static_cast<int>(reply.status)));
    log.Add(reply.status == 200 ? reply.body : reply.reason);
  } catch (const std::exception& e) {
    log.Add(e.what());
  }
  if (!platform::folderexists(logfolder)) (void)platform::forcefolders(logfolder);
  if (!addlinestofile(logfolder + todaydd() + "ExternalMessaging.log", log))
    zysessionlog("External messaging log not written in " + logfolder);
}
