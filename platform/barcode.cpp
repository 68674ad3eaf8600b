#include "platform/barcode.h"

#include <zint.h>

#include <memory>

namespace platform {

namespace {

bool code39character(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if (c >= 'A' && c <= 'Z') return true;
  switch (c) {
    case ' ': case '-': case '.': case '$': case '/': case '+': case '%': return true;
    default: return false;
  }
}

// zint takes lower-case letters for Code 39 as capitals and encodes characters outside set B
// of Code 128 with other code sets; a scanner would then read another value than the one
// printed, so both are refused here.
std::string refusal(tbarcodekind kind, const std::string& value) {
  if (value.empty()) return "no value";
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    const bool ok = kind == tbarcodekind::code39 ? code39character(c) : c >= 32 && c <= 125;
    if (!ok) {
      const bool printable = c >= 32 && c < 127;
      return "invalid character " + (printable ? "\"" + std::string(1, ch) + "\""
                                               : "code " + std::to_string(c));
    }
  }
  return {};
}

struct symboldeleter {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

}  // namespace

std::string barcodekindname(tbarcodekind kind) {
  return kind == tbarcodekind::code39 ? "Code 39" : "Code 128";
}

bool encodebarcode(tbarcodekind kind, const std::string& value, tbarcodesymbol& symbol,
                   std::string& error) {
  symbol = tbarcodesymbol{};
  error = refusal(kind, value);
  if (!error.empty()) return false;
  std::unique_ptr<zint_symbol, symboldeleter> z(ZBarcode_Create());
  if (!z) {
    error = "out of memory";
    return false;
  }
  z->symbology = kind == tbarcodekind::code39 ? BARCODE_CODE39 : BARCODE_CODE128B;
  z->show_hrt = 0;
  z->output_options |= BARCODE_QUIET_ZONES;
  z->scale = 1;
  int rc = ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(value.data()),
                           static_cast<int>(value.size()));
  if (rc < ZINT_ERROR) rc = ZBarcode_Buffer_Vector(z.get(), 0);
  if (rc >= ZINT_ERROR || !z->vector || z->vector->width <= 0 || z->vector->height <= 0) {
    error = z->errtxt[0] ? std::string(z->errtxt) : "cannot be encoded";
    return false;
  }
  // At scale 1 a module is two vector units; the vector's width holds the quiet zones.
  const double unit = 2.0 * z->scale;
  const double height = z->vector->height;
  symbol.modules = z->vector->width / unit;
  for (const zint_vector_rect* r = z->vector->rectangles; r; r = r->next) {
    if (r->colour > 0 && r->colour != 7) continue;  // only ink: foreground or black
    symbol.bars.push_back({r->x / unit, r->width / unit, r->y / height, r->height / height});
  }
  if (symbol.bars.empty()) {
    error = "no bars";
    return false;
  }
  return true;
}

}  // namespace platform
