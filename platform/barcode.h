// Barcodes drawn as bars: the stand-in for the barcode fonts that layouts name and that a
// Linux machine does not have. A value is encoded with the zint library as Code 39 or as
// Code 128 in code set B, and comes back as the list of its bars, to be drawn as filled
// rectangles at any size.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class tbarcodekind { code39, code128 };

// One bar: x and width in modules (the narrowest bar), top and height as fractions of the
// symbol's height.
struct tbarcodebar {
  double x = 0;
  double width = 0;
  double top = 0;
  double height = 1;
};

// An encoded symbol: its bars and its whole width in modules, the quiet zone a scanner needs
// on either side included.
struct tbarcodesymbol {
  std::vector<tbarcodebar> bars;
  double modules = 0;
};

// The name of the symbology, as the log names it ("Code 39", "Code 128").
std::string barcodekindname(tbarcodekind kind);

// Encodes the value. Code 39 takes the digits, the capital letters, the blank and "-.$/+%";
// Code 128 (set B) takes the printable ASCII characters from the blank to "}". The guards,
// start, check and stop characters are the symbol's own: the value is given without them.
// False with the reason in error for an empty value or one the symbology cannot take.
[[nodiscard]] bool encodebarcode(tbarcodekind kind, const std::string& value,
                                 tbarcodesymbol& symbol, std::string& error);

}  // namespace platform
