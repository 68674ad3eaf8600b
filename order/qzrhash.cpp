/*
 * Turns plain texts into hex digests with OpenSSL and checks a presented value against the forms
 * derived from one plain value. SetPlainValue stores that value and rebuild derives the list of
 * forms together with a parallel list of flags saying how each form is compared; InList reads both
 * by the same index. The two login-hash functions bind a user name to a date and an hour and keep
 * no state.
 */
#include "order/qzrhash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/qzrcipher.h"
#include "base/qzrconvert.h"
#include "base/qzrdates.h"

namespace {

// Writes the high four bits of each byte first and always two digits per byte, so the byte 10
// becomes "0a" or "0A" and the result has exactly twice the length.
std::string tohex(const unsigned char* bytes, unsigned length, bool upper) {
  static const char* const lowerdigits = "0123456789abcdef";
  static const char* const upperdigits = "0123456789ABCDEF";
  const char* digits = upper ? upperdigits : lowerdigits;
  std::string out;
  out.reserve(length * 2);
  for (unsigned i = 0; i < length; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// One-shot digest of the bytes of s. When OpenSSL reports failure the result is the empty string,
// not an exception.
std::string digest(const EVP_MD* md, const std::string& s, bool upper) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (!EVP_Digest(s.data(), s.size(), out, &length, md, nullptr)) return std::string();
  return tohex(out, length, upper);
}

// Folds by plain arithmetic, 'a' (97) to 'A' (65), so the result does not depend on the locale and
// bytes outside a-z pass unchanged.
char foldascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

bool constanttimeequal(const std::string& a, const std::string& b, bool ignorecase) {
  if (a.size() != b.size()) return false;
  if (!ignorecase) return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
  // Differences are gathered with OR and judged only after the loop; leaving at the first mismatch
  // would make the time depend on its position.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(foldascii(a[i]) ^ foldascii(b[i]));
  return diff == 0;
}

std::string hmacsha256hex(const std::string& key, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &length))
    return std::string();
  return tohex(out, length, false);
}

// Minutes do not enter the text, so 09:05 and 09:55 of one day both end in "09" and give the same
// hash; the next hour gives another.
std::string makeloginhash(const std::string& trusted, const std::string& user, platform::TDateTime when) {
  int h, m, s, ms;
  platform::decodetime(when, h, m, s, ms);
  return hmacsha256hex(trusted, user + datetoyymmdd(when) + twodigits(h));
}

std::string makemd5loginhash(const std::string& user, platform::TDateTime day, int hour) {
  // Only 0 to 9 get a leading zero: 9 becomes "09", while -1 and 24 stay as they are.
  const std::string hh = (hour >= 0 && hour < 10) ? "0" + inttotext(hour) : inttotext(hour);
  return TQZRHash::MD5(user + datetoyymmdd(day) + hh);
}

TQZRHash::TQZRHash(bool aForceSecure, bool aAllowPlain) : pForceSecure(aForceSecure), pAllowPlain(aAllowPlain) {}

void TQZRHash::SetHashed(const StringList& /*ignored*/) { rebuild(); }

void TQZRHash::SetPlainValue(const std::string& value) {
  pPlainValue = value;
  if (value.empty()) return;
  rebuild();
}

// Keeps pHashed and pExact in step: each added form needs its flag at the same index, because
// InList pairs them by position. With the plain form allowed and ForceSecure off, the flags are
// false, false, false, true, false.
void TQZRHash::rebuild() {
  if (pPlainValue.empty()) return;
  pHashed.Clear();
  pExact.clear();
  if (!pForceSecure) {
    pHashed.Add(MakeEnc(pPlainValue));
    pHashed.Add(MakeMD5(pPlainValue));
    pHashed.Add(MakeSHA1(pPlainValue));
    pExact.insert(pExact.end(), {false, false, false});
    if (pAllowPlain) {
      pHashed.Add(pPlainValue);
      pExact.push_back(true);
    }
  }
  pHashed.Add(MakeSHA2(pPlainValue));
  pExact.push_back(false);
}

std::string TQZRHash::MakeEnc(const std::string& s) const { return scramblesetting(s); }
std::string TQZRHash::MakeMD5(const std::string& s) const { return digest(EVP_md5(), s, true); }
std::string TQZRHash::MakeSHA1(const std::string& s) const { return digest(EVP_sha1(), s, true); }
std::string TQZRHash::MakeSHA2(const std::string& s) const { return digest(EVP_sha512_256(), s, false); }

std::string TQZRHash::MakeMD5Token(const std::string& s) const {
  int h, m, sec, ms;
  platform::decodetime(platform::now(), h, m, sec, ms);
  return MakeMD5(s + todayyymmdd() + twodigits(h));
}

// The order here differs from that of pHashed, so the flags in pExact do not apply to this list.
std::unique_ptr<StringList> TQZRHash::MakeAll(const std::string& s) const {
  auto list = std::make_unique<StringList>();
  if (!pForceSecure) {
    list->Add(MakeEnc(s));
    list->Add(MakeMD5(s));
    if (pAllowPlain) list->Add(s);
  }
  list->Add(MakeSHA1(s));
  return list;
}

bool TQZRHash::InList(const std::string& s) const {
  if (pHashed.Count() == 0) return false;
  bool found = false;
  // Every form is compared, so the time does not tell which one matched.
  for (int i = 0; i < pHashed.Count(); ++i) {
    const bool exact = static_cast<std::size_t>(i) < pExact.size() && pExact[static_cast<std::size_t>(i)];
    // The comparison stands to the left of ||; the other way round, a match already found would
    // skip the remaining comparisons.
    found = constanttimeequal(pHashed[i], s, !exact) || found;
  }
  return found;
}

// Error texts come back through the same string as the digest, so a caller has to tell 32 hex
// digits from a message.
std::string TQZRHash::HashFile(const std::string& aFileName) const {
  std::FILE* f = std::fopen(aFileName.c_str(), "rb");
  if (!f) return "Cannot open file \"" + aFileName + "\". " + std::strerror(errno);
  // The smart pointer frees the context on the read-error return as well as on the normal one.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) EVP_DigestUpdate(ctx.get(), buffer, got);
  const bool failed = std::ferror(f) != 0;
  // errno is saved before fclose, which may overwrite it.
  const int error = errno;
  std::fclose(f);
  if (failed) return "Cannot read file \"" + aFileName + "\". " + std::strerror(error);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(ctx.get(), out, &length);
  return tohex(out, length, true);
}

// The constructor flags have no effect here, since the Make functions for single digests do not
// read them.
std::string TQZRHash::MD5(const std::string& s) { return TQZRHash(false, true).MakeMD5(s); }
std::string TQZRHash::SHA1(const std::string& s) { return TQZRHash(false, true).MakeSHA1(s); }
std::string TQZRHash::SHA2(const std::string& s) { return TQZRHash(false, true).MakeSHA2(s); }
