/*
 * Turns the small numeric codes of an order into texts, turns some texts and codes back into
 * numbers, and converts fitting heights between reference lines. The code-to-text functions each
 * hand a table to one shared lookup, and the text found passes through displaytext on its way out.
 * No function keeps state from one call to the next, so they may be called in any order.
 */
#include "order/codevocab.h"

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "platform/textcodec.h"

namespace {

std::string pick(int code, std::initializer_list<std::pair<int, const char*>> table) {
  // The first matching entry wins, and the order of a table has no other meaning.
  for (const auto& [c, text] : table)
    if (c == code) return displaytext(text);
  return {};
}

}  // namespace

std::string displaytext(const std::string& text) { return text; }

void setdisplaytext(const std::string& /*text*/, const std::string& /*replacement*/) {}

std::string htdirstr(int code) {
  return pick(code, {{0, "On HCL"}, {1, "Above HCL"}, {2, "Below HCL"}, {3, "Above RIM"}, {4, "Below TOP"}});
}

std::string ochtdirstr(int code) {
  // Here 0 and 9 share a text, while htdirstr reads 0 as "On HCL", so the two tables cannot stand
  // in for each other.
  return pick(code, {{1, "Above HCL"}, {2, "Below HCL"}, {9, "Above SEG"}, {0, "Above SEG"}, {3, "Above RIM"},
                     {4, "Below TOP"}});
}

std::string ordtypestr(int code) {
  return pick(code, {{0, "Uncut - Lenses only"},
                     {1, "Glazed - Send in frame"},
                     {11, "Remote Edged Lenses"},
                     {21, "Supply lenses and frame"},
                     {31, "Wholesale"},
                     {41, "CEF"},
                     {51, "Contact Lens"}});
}

std::string lensformstr(int code) {
  std::string s = pick(code, {{1, "Single Vision"}, {2, "Bifocal"}, {3, "Exec"}, {4, "Varifocal"}, {5, "Degressive"}});
  return s.empty() ? displaytext("N/K") : s;
}

std::string shapesourcestr(int code) {
  return pick(code, {{0, "Diameter"},
                     {1, "Standard Shape"},
                     {2, "Trace file"},
                     {3, "Library frame"},
                     {4, "Drawing"},
                     {5, "A/B/ED"}});
}

std::string bevelstr(int code) {
  return pick(code, {{0, "Automatic/Best Bevel"},
                     {1, "Front mm"},
                     {2, "Front %"},
                     {3, "Back mm"},
                     {4, "Centre"},
                     {5, "Follow curve"}});
}

std::string labformstr(int code) {
  return pick(code, {{0, "Lab decides"}, {1, "Use finished lens if possible"}, {2, "Surface the lens for best form"}});
}

// The match is exact, case and spaces included. "Above SEG" comes back as 9, so a code 0 put
// through ochtdirstr and back ends as 9.
int ochtdirfromstr(const std::string& text) {
  if (text == "Above HCL") return 1;
  if (text == "Above SEG") return 9;
  if (text == "Below HCL") return 2;
  if (text == "Above RIM") return 3;
  if (text == "Below TOP") return 4;
  return -1;
}

bool ownframetype(const std::string& code, int& frametype) {
  frametype = -1;
  const std::string s = uppertext(platform::trimmed(code));
  // Finding "OWN" at position 0 makes this a prefix test.
  if (s.rfind("OWN", 0) != 0) return false;
  const std::string rest = s.substr(3);
  static const std::initializer_list<std::pair<const char*, int>> names = {
      {"METAL", 1}, {"MT", 1},     {"PLASTIC", 0}, {"PL", 0}, {"SUPRA", 2}, {"NS", 2}, {"RIMLESS", 3},
      {"RL", 3},    {"TSUPRA", 4}, {"ND", 4},      {"PC", 5}, {"AT", 8},    {"PS", 6}, {"MS", 7}};
  // A bare "OWN" leaves an empty rest that matches no name, so frametype stays -1 and the result
  // is false.
  for (const auto& [name, type] : names)
    if (rest == name) {
      frametype = type;
      break;
    }
  return frametype >= 0;
}

std::string qzrbeveltobevelcode(const std::string& code) {
  if (code.empty()) return {};
  switch (texttoint(code)) {
    case 0: return "7";
    case 1: return "1";
    case 2: return "2";
    case 3: return "5";
    case 4: return "4";
    case 5: return "3";
    default: return "0";
  }
}

int makeboxht(int code, int ht, int frameB) {
  // A zero height above the rim counts as not given and is put on the centre line: with frameB
  // 4000 the result is 2000, not 0.
  if (ht == 0 && code == htaboverim) code = htonhcl;
  switch (code) {
    case htonhcl: return frameB / 2;
    case htabovehclcode: return frameB / 2 + ht;
    case htbelowhcl: return frameB / 2 - ht;
    case htbelowtop: return frameB - ht;
    // A height above the rim is already measured from the bottom of the box, so it needs no
    // conversion.
    default: return ht;
  }
}

// In a box of depth 4000, 2200 above the rim and 1800 below the top both give 200.
int htabovehcl(int code, int ht, int frameB) {
  switch (code) {
    case htaboverim: return ht - frameB / 2;
    case htbelowtop: return frameB / 2 - ht;
    case htbelowhcl: return -ht;
    default: return ht;
  }
}
