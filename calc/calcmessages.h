// The calculation's message texts and their translation. The 36 texts start in English; the
// language set-up (initcalclanguage, once per program run) reads the language file "CALC" of
// the user's language and takes some entries from the session's own message texts. The order
// checks reach calcmessage through their range-check hook, which this unit installs when it is
// linked in.
#pragma once

#include <array>
#include <memory>
#include <string>

class langmessdefn;
class tQZRDatadefn;

enum calcmessageindex {
  cmInvalideyecode = 0,
  cmInvalidhprismdir = 1,
  cmInvalidvprismdir = 2,
  cmInvalidhtdir = 3,
  cmInvalidlensform = 4,
  cmInvalidframetype = 5,
  cmInvalidocaboveseg = 6,
  cmAddnotneeded = 7,
  cmAddrequired = 8,
  cmSph = 9,
  cmCyl = 10,
  cmPower = 11,
  cmAxis = 12,
  cmHprism = 13,
  cmVprism = 14,
  cmAdd = 15,
  cmDiameter = 16,
  cmRefindex = 17,
  cmFarpd = 18,
  cmNearpd = 19,
  cmHeight = 20,
  cmFramewidth = 21,
  cmFramedepth = 22,
  cmFramedbl = 23,
  cmFrameed = 24,
  cmIsbelow = 25,
  cmIsabove = 26,
  cmInstepsof = 27,
  cmShapemissing = 28,
  cmSfdiatoosmall = 29,
  cmSfedgetoothin = 30,
  cmSfcentretoothin = 31,
  cmKnifeaway = 32,
  cmOvaledge = 33,
  cmCribedge = 34,
  cmCentrethickness = 35,
};

constexpr int calcmessagecount = 36;
// The English texts, in the order of calcmessageindex.
extern const std::array<const char*, calcmessagecount> calcmessagedefaults;
// The texts in use (some replaced by the language set-up).
extern std::array<std::string, calcmessagecount> calcmessages;
inline const std::string& calcmess(calcmessageindex i) { return calcmessages[static_cast<std::size_t>(i)]; }

// Whether the calculation's translation is set up (false until initcalclanguage runs).
extern bool calctranslateon;
// The calculation's message translator; none until the language set-up.
extern std::unique_ptr<langmessdefn> calclangmess;

// The translation of a calculation text; the text itself while there is none.
std::string calcmessage(const std::string& text);
std::string translatemessage(const std::string& text);

// The language set-up for the session's user; nothing when it was made before. The "LANG"
// switch puts the language file in write mode (texts without a translation are recorded).
void initcalclanguage(tQZRDatadefn* q);
// Frees the translator and puts back the English texts (the end of the program; tests).
void resetcalclanguage();

// Points the order checks' calculation texts at calcmessage.
void installcalcmessagelink();
