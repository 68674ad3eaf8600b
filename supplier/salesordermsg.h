// The wholesale order of the current order-and-session object as a sales-order message
// (see xml/Rhein_OrderFormat.h): an import request ("Sales Order", "Process") with one order
// header and one order line per wholesale line.
#pragma once

#include <string>

class wlcorderdefn;

// Writes the message of the current order to filename, as UTF-8 with CR LF line ends; the
// file is replaced through a temporary file in its folder and a rename, twice (the plain text,
// then the prefixed text). False, and nothing written, without a current order-and-session
// object; False when a write fails. ordno, errormessage and makesave are not used.
[[nodiscard]] bool makesalesordermsg(const std::string& ordno, const std::string& filename,
                                     const std::string& enteredyymmdd, std::string& errormessage, bool makesave);

// A decimal text times 100, rounded to nearest with ties to even: the digits of the absolute
// value left-padded with "0" to 3, with "+" before a value of 0 or more and "-" otherwise
// (1.25 gives +125, -0.5 gives -050).
[[nodiscard]] std::string salesordersigned(const std::string& value);
// The same without a sign for values of 0 or more (0.75 gives 075); a negative value keeps its
// "-" in front of the zero-padded digits, 3 characters at least (-0.05 gives -05).
[[nodiscard]] std::string salesorderunsigned(const std::string& value);
// The stock code of a wholesale line: the product code with "_" as blanks, the diameter, the
// signed sphere, then "+", the eye and the unsigned cylinder for eye "L" or "R", else the
// signed cylinder.
[[nodiscard]] std::string salesorderstockcode(const wlcorderdefn& line);
