// Password and token hashes: one plain value (a password or a login token) turned into every
// form in which the lab's user file may hold it, so that a stored value is accepted whichever
// form it was saved in; the hour-bound login tokens; the MD5 of a file.
//
// Forms, in the order of Hashed: the stored-settings cipher (upper-case hex), MD5 (upper-case
// hex), SHA-1 (upper-case hex), the plain value itself (when AllowPlain) and SHA-512/256
// (lower-case hex). With ForceSecure only SHA-512/256. Every digest is of the UTF-8 bytes.
//
// InList compares in constant time: the plain form exactly, the hex forms ignoring case.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/qzrtypes.h"
#include "platform/datetime.h"

class TQZRHash {
 public:
  TQZRHash(bool aForceSecure, bool aAllowPlain);

  // The accepted forms of PlainValue. Assigning rebuilds them from PlainValue (the list given
  // takes no part).
  [[nodiscard]] const StringList& Hashed() const { return pHashed; }
  void SetHashed(const StringList& ignored);

  [[nodiscard]] const std::string& PlainValue() const { return pPlainValue; }
  // Stores the value and rebuilds Hashed; an empty value leaves Hashed as it was.
  void SetPlainValue(const std::string& value);

  // The flags take effect at the next SetPlainValue.
  [[nodiscard]] bool ForceSecure() const { return pForceSecure; }
  void SetForceSecure(bool value) { pForceSecure = value; }
  [[nodiscard]] bool AllowPlain() const { return pAllowPlain; }
  void SetAllowPlain(bool value) { pAllowPlain = value; }

  [[nodiscard]] std::string MakeEnc(const std::string& s) const;   // the cipher's hex
  [[nodiscard]] std::string MakeMD5(const std::string& s) const;   // 32 upper-case hex digits
  [[nodiscard]] std::string MakeSHA1(const std::string& s) const;  // 40 upper-case hex digits
  [[nodiscard]] std::string MakeSHA2(const std::string& s) const;  // SHA-512/256, lower-case hex
  // MakeMD5 of s + "yymmdd" + "hh" of the local time now.
  [[nodiscard]] std::string MakeMD5Token(const std::string& s) const;
  // Unless ForceSecure: the cipher's form, MD5 and (with AllowPlain) s; then always SHA-1.
  [[nodiscard]] std::unique_ptr<StringList> MakeAll(const std::string& s) const;
  // Whether s is one of the accepted forms; false when there are none.
  [[nodiscard]] bool InList(const std::string& s) const;
  // MD5 of the file's bytes as upper-case hex; the error text when the file cannot be read.
  [[nodiscard]] std::string HashFile(const std::string& aFileName) const;

  [[nodiscard]] static std::string MD5(const std::string& s);
  [[nodiscard]] static std::string SHA1(const std::string& s);
  [[nodiscard]] static std::string SHA2(const std::string& s);

 private:
  StringList pHashed;
  std::vector<bool> pExact;  // per line of pHashed: compared exactly (the plain form)
  std::string pPlainValue;
  bool pForceSecure;
  bool pAllowPlain;
  void rebuild();
};

// HMAC-SHA256 of data keyed with key, lower-case hex.
[[nodiscard]] std::string hmacsha256hex(const std::string& key, const std::string& data);
// Equal texts, in time that depends on the lengths only; with ignorecase ASCII letters match
// either case.
[[nodiscard]] bool constanttimeequal(const std::string& a, const std::string& b, bool ignorecase);
// The login hash of a user for the hour that holds the given local time: HMAC-SHA256 keyed with
// the trusted password over the user name + "yymmddhh".
[[nodiscard]] std::string makeloginhash(const std::string& trusted, const std::string& user,
                                        platform::TDateTime when);
// The older form: MD5 (upper-case hex) of the user name + "yymmdd" + hour, the hour given as
// two digits (it may be "-1" or "24").
[[nodiscard]] std::string makemd5loginhash(const std::string& user, platform::TDateTime day, int hour);
