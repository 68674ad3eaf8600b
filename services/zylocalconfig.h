// Two small stores that live on the workstation rather than in the lab database, both in the
// user's local folder:
// - zylocalconfigdefn: per-machine settings of the lab programs in the INI file
//   "LocalSettings.data", one section per program, Booleans written "1" and "0".
// - commontokensdefn: the access tokens of outside services in "commontokens.txt", one line per
//   service ("source"): source=token;refresh token;expiry, the expiry as yyyy-mm-dd hh:nn:ss.
//
// Both files hold what must stay private to the user: they are created readable and writable
// by their owner only (mode 0600), a rewrite keeps the mode, and they are rewritten through a
// temporary file and a rename, so a failed write leaves the old file. Tokens are never logged.
#pragma once

#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "platform/inifile.h"

class zylocalconfigdefn {
 public:
  // Over the local folder's "LocalSettings.data" (the file need not exist).
  zylocalconfigdefn();
  explicit zylocalconfigdefn(const std::string& filename);
  ~zylocalconfigdefn();

  std::unique_ptr<platform::IniFile> ini;
  std::string lasterror;  // the message of the last failed setid

  // The stored text, or defvalue when the key is missing.
  std::string findid(const std::string& aprogram, const std::string& asetting,
                     const std::string& defvalue) const;
  // The stored value read as a whole number (non-zero is true), or defvalue when missing.
  bool readbool(const std::string& aprogram, const std::string& asetting, bool defvalue) const;
  bool findbool(const std::string& aprogram, const std::string& asetting, bool defvalue) const {
    return readbool(aprogram, asetting, defvalue);
  }
  // Writes the value; a failure goes to lasterror and is not raised.
  void setid(const std::string& aprogram, const std::string& asetting, const std::string& avalue);
  // Writes "1" or "0"; a failure raises std::runtime_error.
  void setbool(const std::string& aprogram, const std::string& asetting, bool avalue);

 private:
  [[nodiscard]] bool write(const std::string& aprogram, const std::string& asetting,
                           const std::string& avalue);
};

class commontokensdefn {
 public:
  // Over the local folder's "commontokens.txt", loaded when it exists.
  commontokensdefn();
  explicit commontokensdefn(const std::string& filename);
  // Writes the cache back when it holds a line (an empty cache leaves the file alone).
  ~commontokensdefn();
  commontokensdefn(const commontokensdefn&) = delete;
  commontokensdefn& operator=(const commontokensdefn&) = delete;

  StringList datalist;  // source=token;refresh;expiry, in the order first added
  std::string commontokensfilename;
  std::string lasterror;  // why the last write failed (names the file, never a token)

  // Stores the token of the source, adding or replacing its line; true.
  bool updatetoken(const std::string& source, const std::string& token,
                   const std::string& reftoken, const std::string& expiry);
  // True when the source has a line whose expiry lies in the future.
  bool tokenactive(const std::string& source) const;
  // token and expiry emptied, then filled from the source's line; an expired token leaves
  // them empty but still gives the stored refresh token. A missing source leaves reftoken as
  // it was passed.
  void getactivetoken(const std::string& source, std::string& token, std::string& reftoken,
                      std::string& expiry) const;
  // True when the expiry (yyyy-mm-dd hh:nn:ss; the year read from its last two digits) lies
  // after the clock's local time. An expiry that is not a valid date and time, an empty one
  // included, counts as passed.
  static bool tokenindate(const std::string& expiry);
  // Writes the cache to the file (mode 0600 when created); false with lasterror on failure.
  [[nodiscard]] bool save();
};

// Writes bytes to a file through a temporary file and a rename. A file that does not exist yet
// is created with mode 0600; an existing one keeps its mode. False with error on failure.
[[nodiscard]] bool writeprivatefile(const std::string& path, const std::string& bytes,
                                    std::string& error);
// Creates an empty file with mode 0600 when none exists; false with error when it cannot.
[[nodiscard]] bool ensureprivatefile(const std::string& path, std::string& error);
