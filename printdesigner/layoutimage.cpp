/*
 * Loads a whole picture file into memory and tells its kind from the first bytes, not from the
 * file name. PNG, BMP and GIF keep the size at fixed offsets, while a JPEG is walked segment by
 * segment until a frame header turns up. A failure leaves width and height at 0.
 */
#include "printdesigner/layoutimage.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The readers here do no bounds check, so callers test the buffer size first. Bytes 01 2C give
// 300.
int be16(const std::vector<unsigned char>& b, std::size_t i) { return b[i] << 8 | b[i + 1]; }
int le16(const std::vector<unsigned char>& b, std::size_t i) { return b[i] | b[i + 1] << 8; }
long be32(const std::vector<unsigned char>& b, std::size_t i) {
  return static_cast<long>(b[i]) << 24 | b[i + 1] << 16 | b[i + 2] << 8 | b[i + 3];
}
long le32(const std::vector<unsigned char>& b, std::size_t i) {
  return static_cast<long>(b[i]) | b[i + 1] << 8 | b[i + 2] << 16 |
         static_cast<long>(b[i + 3]) << 24;
}

bool jpegsize(const std::vector<unsigned char>& b, int& w, int& h) {
  std::size_t i = 2;
  // Reads below reach at most i + 8, so this bound keeps them inside the buffer.
  while (i + 9 < b.size()) {
    if (b[i] != 0xFF) return false;
    const unsigned char marker = b[i + 1];
    // A marker may be preceded by extra FF fill bytes.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // These markers stand alone, with no length after them.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      i += 2;
      continue;
    }
    const int len = be16(b, i + 2);
    if (len < 2) return false;
    // Start-of-frame markers carry the size; C4, C8 and CC are tables.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // Height comes before width, after marker, length and one precision byte.
      h = be16(b, i + 5);
      w = be16(b, i + 7);
      return w > 0 && h > 0;
    }
    i += 2 + static_cast<std::size_t>(len);
  }
  return false;
}

}  // namespace

bool readimagesize(const std::string& file, int& width, int& height, std::string& error) {
  width = height = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file;
    return false;
  }
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bool ok = false;
  if (b.size() > 4 && b[0] == 0xFF && b[1] == 0xD8) {
    ok = jpegsize(b, width, height);
  } else if (b.size() >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
    width = static_cast<int>(be32(b, 16));
    height = static_cast<int>(be32(b, 20));
    ok = width > 0 && height > 0;
  } else if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
    width = static_cast<int>(le32(b, 18));
    height = static_cast<int>(le32(b, 22));
    // A negative BMP height marks rows stored top-down.
    if (height < 0) height = -height;
    ok = width > 0 && height > 0;
  } else if (b.size() >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') {
    width = le16(b, 6);
    height = le16(b, 8);
    ok = width > 0 && height > 0;
  }
  if (!ok) {
    width = height = 0;
    error = "Unsupported or damaged picture file";
  }
  return ok;
}
