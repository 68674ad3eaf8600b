// Frame types of an order: numbers 0-8 with their descriptions and two-letter codes, and from
// 100 on the lab's additional glazing types (the catalogue's lists of extra codes and
// descriptions, set by the lab settings loader; until then they do not exist).
//
//   0 Plastic PL, 1 Metal MT, 2 Supra NS, 3 Rimless RL, 4 Thick Supra ND, 5 Plastic Cold PC,
//   6 Plastic Safety PS, 7 Metal Safety MS, 8 Thick Rimless AT.
#pragma once

#include <string>

#include "base/qzrtypes.h"
#include "catalogue/techdetail.h"

// The catalogue's additional glazing codes and descriptions (entry i is frame type 100 + i);
// null until the lab settings are loaded.
extern const StringList* additionalglazecodes;
extern const StringList* additionalglazedescrips;

// The description of a frame type; empty for an unknown number. The text is not used.
std::string frametypestr(int n, const std::string& text = {});
// The two-letter code; other numbers below 100 (and any number while no additional types
// exist) give their decimal text. The text is not used.
std::string frametypetocode(int n, const std::string& text = {});
// The number of a description (ignoring case); -1 when none.
int frametypefromstr(const std::string& text);
// The number of a built-in two-letter code (exact); -1 otherwise.
int frametypefromcode(const std::string& code);

// Gives the catalogue's glazing settings the frame type descriptions. Called by whoever sets
// up the catalogue, before glazing settings are matched.
inline void installframetypetexts() {
  glazeframetypetext = [](int n, const std::string& text) { return frametypestr(n, text); };
}
