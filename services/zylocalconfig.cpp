/*
 * Keeps settings and service tokens in two local files that must stay private to their owner.
 * Settings go straight to an INI file, and each write first makes sure that the file exists with
 * owner-only access. Tokens are loaded into a list once, changed in memory, and written back by
 * save or by the destructor. Both stores use the same helper to create the file before its first
 * content is written, so private data never passes through a file with wider access.
 */
#include "services/zylocalconfig.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/qzrfolders.h"
#include "base/sessionhook.h"
#include "platform/datetime.h"
#include "platform/stringlist.h"

namespace {

constexpr const char* localsettingsname = "LocalSettings.data";
constexpr const char* tokensname = "commontokens.txt";

// The two-digit number at characters from and from + 1 (counted from 1); false when they are
// not two digits.
bool twodigitsat(const std::string& text, std::size_t from, int& value) {
  // Counting from 1, the pair at from = 18 needs characters 18 and 19, so a text of 18 characters
  // is refused here before it is indexed.
  if (text.size() < from + 1) return false;
  const char a = text[from - 1], b = text[from];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  value = (a - '0') * 10 + (b - '0');
  return true;
}

// The three parts of a token line's value, split at ";" (tokens hold no ";").
struct tokenparts {
  std::string token, reftoken, expiry;
};

// "a;b" gives token a, reftoken b and an empty expiry, which later counts as passed. Text behind a
// third ";" is dropped, as the expiry ends there.
tokenparts splittoken(const std::string& value) {
  tokenparts p;
  std::string* parts[] = {&p.token, &p.reftoken, &p.expiry};
  std::size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    const std::size_t end = value.find(';', start);
    if (end == std::string::npos) {
      *parts[k] = value.substr(start);
      break;
    }
    *parts[k] = value.substr(start, end - start);
    start = end + 1;
  }
  return p;
}

}  // namespace

bool ensureprivatefile(const std::string& path, std::string& error) {
  // O_EXCL makes the test and the creation one step, so a file that another program creates in
  // between is neither opened nor emptied. The mode is given at creation, leaving no moment with
  // wider access.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // A file that is already there is a success and keeps its mode. With O_EXCL a symbolic link at
  // the path also ends here, even one whose target is missing, which is why the callers resolve
  // links first.
  if (errno == EEXIST) return true;
  error = "Cannot create file \"" + path + "\". " + std::strerror(errno);
  return false;
}

bool writeprivatefile(const std::string& path, const std::string& bytes, std::string& error) {
  // The temporary file takes the mode of the file it replaces, so a file made here first
  // gives 0600 to every later version.
  if (!ensureprivatefile(platform::resolvesymlinks(path), error)) return false;
  return platform::writefileatomic(platform::resolvesymlinks(path), bytes, &error);
}

// ---- Local settings -----------------------------------------------------------------------------

zylocalconfigdefn::zylocalconfigdefn() : zylocalconfigdefn(localfolder() + localsettingsname) {}

zylocalconfigdefn::zylocalconfigdefn(const std::string& filename)
    : ini(std::make_unique<platform::IniFile>(filename)) {}

zylocalconfigdefn::~zylocalconfigdefn() = default;

std::string zylocalconfigdefn::findid(const std::string& aprogram, const std::string& asetting,
                                      const std::string& defvalue) const {
  return ini->ReadString(aprogram, asetting, defvalue);
}

bool zylocalconfigdefn::readbool(const std::string& aprogram, const std::string& asetting,
                                 bool defvalue) const {
  return ini->ReadInteger(aprogram, asetting, defvalue ? 1 : 0) != 0;
}

bool zylocalconfigdefn::write(const std::string& aprogram, const std::string& asetting,
                              const std::string& avalue) {
  // The private file must exist before WriteString, as it would otherwise be the INI write that
  // creates it. A success leaves lasterror alone, so only the return value tells how this call
  // went.
  std::string error;
  if (!ensureprivatefile(platform::resolvesymlinks(ini->FileName()), error)) {
    lasterror = error;
    return false;
  }
  if (!ini->WriteString(aprogram, asetting, avalue)) {
    // The message is fetched before Reload, while it still belongs to the refused write.
    lasterror = ini->LastError();
    // A refused change stays pending in memory; drop it, so the reader sees the file.
    ini->Reload();
    return false;
  }
  return true;
}

void zylocalconfigdefn::setid(const std::string& aprogram, const std::string& asetting,
                              const std::string& avalue) {
  (void)write(aprogram, asetting, avalue);  // the failure is kept in lasterror
}

void zylocalconfigdefn::setbool(const std::string& aprogram, const std::string& asetting,
                                bool avalue) {
  if (!write(aprogram, asetting, avalue ? "1" : "0")) throw std::runtime_error(lasterror);
}

// ---- Service tokens -----------------------------------------------------------------------------

commontokensdefn::commontokensdefn() : commontokensdefn(localfolder() + tokensname) {}

commontokensdefn::commontokensdefn(const std::string& filename)
    : commontokensfilename(filename) {
  // A missing file is the normal first start and sets no error; the list just begins empty.
  if (::access(filename.c_str(), F_OK) == 0) {
    try {
      datalist.LoadFromFile(filename);
    } catch (const std::exception&) {
      // Lines read before the failure are dropped. With an empty list the destructor does not
      // save, so a file that could not be read is not replaced by a part of itself.
      datalist.Clear();
      lasterror = "Cannot read \"" + filename + "\"";
      zysessionlog(lasterror);
    }
  }
}

commontokensdefn::~commontokensdefn() {
  // The failure goes to the log because nobody can read lasterror once the object is gone.
  if (datalist.Count() > 0 && !save()) zysessionlog(lasterror);
}

bool commontokensdefn::save() {
  std::string error;
  if (!writeprivatefile(commontokensfilename, datalist.Text(), error)) {
    lasterror = "Service tokens not saved: " + error;
    return false;
  }
  lasterror.clear();
  return true;
}

// Changes only the list in memory; the file follows at save or in the destructor. An existing
// source is replaced in place, so it keeps its position and has one line. The parts must hold no
// ";", or splittoken would cut them in the wrong place.
bool commontokensdefn::updatetoken(const std::string& source, const std::string& token,
                                   const std::string& reftoken, const std::string& expiry) {
  const std::string value = token + ";" + reftoken + ";" + expiry;
  const int i = datalist.IndexOfName(source);
  if (i >= 0)
    datalist.Put(i, source + "=" + value);
  else
    datalist.Add(source + "=" + value);
  return true;
}

bool commontokensdefn::tokenactive(const std::string& source) const {
  const int i = datalist.IndexOfName(source);
  if (i < 0) return false;
  return tokenindate(splittoken(datalist.ValueFromIndex(i)).expiry);
}

void commontokensdefn::getactivetoken(const std::string& source, std::string& token,
                                      std::string& reftoken, std::string& expiry) const {
  token.clear();
  expiry.clear();
  const int i = datalist.IndexOfName(source);
  if (i < 0) return;
  const tokenparts parts = splittoken(datalist.ValueFromIndex(i));
  token = parts.token;
  reftoken = parts.reftoken;
  expiry = parts.expiry;
  // The expiry is tested after all three parts are copied, so that an outdated line can still hand
  // over its refresh token while the other two are emptied.
  if (!tokenindate(expiry)) {
    token.clear();
    expiry.clear();
  }
}

bool commontokensdefn::tokenindate(const std::string& expiry) {
  int yy = 0, mm = 0, dd = 0, hh = 0, nn = 0, ss = 0;
  // In "2031-04-05 06:07:08" the pairs start at characters 3, 6, 9, 12, 15 and 18 and give 31, 4,
  // 5, 6, 7 and 8. The separators and the first two digits are not looked at, and a date without a
  // time is too short and fails.
  if (!twodigitsat(expiry, 3, yy) || !twodigitsat(expiry, 6, mm) || !twodigitsat(expiry, 9, dd) ||
      !twodigitsat(expiry, 12, hh) || !twodigitsat(expiry, 15, nn) || !twodigitsat(expiry, 18, ss))
    return false;
  platform::TDateTime date = 0, time = 0;
  // Digits alone do not make a date: month 13 or hour 25 is refused here and the token counts as
  // expired.
  if (!platform::tryencodedate(2000 + yy, mm, dd, date) ||
      !platform::tryencodetime(hh, nn, ss, 0, time))
    return false;
  // Date and time add up because the date counts whole days and the time is a fraction of one,
  // 06:00 being 0.25. The comparison is strict, so a token expires at its very second.
  return platform::now() < date + time;
}
