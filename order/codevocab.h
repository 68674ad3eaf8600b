// The small numeric codes an order carries and their texts: fitting-height references, lens
// forms, order (supply) types, shape sources, bevel positions and the lab's lens form choice,
// with the height conversions between references. The frame types are in frametypes.h.
#pragma once

#include <array>
#include <string>

#include "order/frametypes.h"

// Fitting-height references.
constexpr int htonhcl = 0;
constexpr int htabovehclcode = 1;
constexpr int htbelowhcl = 2;
constexpr int htaboverim = 3;
constexpr int htbelowtop = 4;
constexpr int htaboveseg = 9;  // optical-centre heights only
constexpr std::array<int, 6> heightrefcodes = {htonhcl, htabovehclcode, htbelowhcl, htaboverim, htbelowtop, htaboveseg};

// Lens forms, as numbers and as the characters '1' to '5'.
constexpr int lfsinglevision = 1;
constexpr int lfbifocal = 2;
constexpr int lfexec = 3;
constexpr int lfvarifocal = 4;
constexpr int lfdegressive = 5;
constexpr std::array<int, 5> lensformcodes = {lfsinglevision, lfbifocal, lfexec, lfvarifocal, lfdegressive};
constexpr std::array<char, 5> lensformchars = {'1', '2', '3', '4', '5'};
// Single vision and degressive lenses: no segment, no corridor to fit.
constexpr bool singlevisionform(int form) { return form == lfsinglevision || form == lfdegressive; }

// Order (supply) types.
constexpr int otuncut = 0;
constexpr int otsendinframe = 1;
constexpr int otremoteedged = 11;
constexpr int otsupplyframe = 21;
constexpr int otwholesale = 31;
constexpr int otcef = 41;
constexpr int otcontactlens = 51;

// Texts of a code; a code outside the table gives the empty text.
std::string htdirstr(int code);    // 0..4; 9 gives the empty text
std::string ochtdirstr(int code);  // optical-centre references: 0 and 9 are "Above SEG"
std::string ordtypestr(int code);
std::string lensformstr(int code);  // "N/K" outside 1..5
std::string shapesourcestr(int code);
std::string bevelstr(int code);
std::string labformstr(int code);

// Every display text passes through here; texts are shown as they stand.
std::string displaytext(const std::string& text);
// Display texts cannot be replaced: does nothing.
void setdisplaytext(const std::string& text, const std::string& replacement);

// The optical-centre reference of its exact text; -1 for anything else.
int ochtdirfromstr(const std::string& text);
// A frame code "OWN" + type (for example "OWNMETAL", "OWNMT"): true and the type, else false
// and -1. Only the code as a whole is trimmed, so "OWN MT" names no type.
bool ownframetype(const std::string& code, int& frametype);
// The product's own bevel code to the bevel position code of the job data; empty stays empty.
std::string qzrbeveltobevelcode(const std::string& code);

// Heights in hundredths of a mm. The height above the lowest point of the box, and the signed
// height above the horizontal centre line, of a height ht given with a reference code in a box
// of depth frameB. Halves are cut toward zero.
int makeboxht(int code, int ht, int frameB);
int htabovehcl(int code, int ht, int frameB);
