/*
 * Holds the field delimiters shared by the catalogue lookups, and helpers that cut data lines into
 * fields, join them and convert values. The delimiters are plain globals that start as commas;
 * changing one affects each later read that uses it, until resetdelimiters puts the comma back.
 */
#include "catalogue/detaillines.h"

#include <cmath>
#include <limits>

#include "base/qzrlines.h"
#include "base/qzrstrings.h"

char lensdelimiter = ',';
char treatdelimiter = ',';
char combidelimiter = ',';
char tintfamilydelimiter = ',';
char contactlensdelimiter = ',';
char framedelimiter = ',';
char frameshapedelimiter = ',';
char rangesdelimiter = ',';
char pricedelimiter = ',';
char techdelimiter = ',';
char restrictdelimiter = ',';
char glazesettingdelimiter = ',';
char pretintdelimiter = ',';

void resetdelimiters() {
  for (char* d : {&lensdelimiter, &treatdelimiter, &combidelimiter, &tintfamilydelimiter,
                  &contactlensdelimiter, &framedelimiter, &frameshapedelimiter, &rangesdelimiter,
                  &pricedelimiter, &techdelimiter, &restrictdelimiter, &glazesettingdelimiter,
                  &pretintdelimiter})
    *d = ',';
}

// Returns the delimiter tried last, not proof that it occurs: a line "A1" read with a comma still
// returns the semicolon, with one field.
char splitwithfallback(std::string_view line, StringList& fields, char delimiter) {
  splitline(line, fields, delimiter);
  if (fields.Count() != 1) return delimiter;
  if (delimiter == ',') {
    splitline(line, fields, ';');
    return ';';
  }
  if (delimiter == ';') {
    splitline(line, fields, ',');
    return ',';
  }
  return delimiter;
}

void padfields(StringList& fields, int count) {
  while (fields.Count() < count) fields.Add(std::string());
}

// Keeps empty pieces, also at the end: "a,,b," gives four. Empty text gives none, so joinplain
// does not restore a single empty piece.
void splitplain(std::string_view text, char delimiter, StringList& pieces) {
  pieces.Clear();
  if (text.empty()) return;
  std::size_t start = 0;
  while (true) {
    const auto p = text.find(delimiter, start);
    if (p == std::string_view::npos) {
      pieces.Add(std::string(text.substr(start)));
      return;
    }
    pieces.Add(std::string(text.substr(start, p - start)));
    start = p + 1;
  }
}

std::string joinplain(const StringList& pieces, char delimiter) {
  std::string out;
  for (int i = 0; i < pieces.Count(); ++i) {
    if (i) out += delimiter;
    out += pieces[i];
  }
  return out;
}

// In the default rounding mode 2.5 gives 2 and 3.5 gives 4. NaN, infinities and values outside int
// give 0, since casting them would be undefined.
int roundhalfeven(double value) {
  const double r = std::nearbyint(value);
  if (!std::isfinite(r) || r < std::numeric_limits<int>::min() ||
      r > std::numeric_limits<int>::max())
    return 0;
  return static_cast<int>(r);
}

bool containsnocase(std::string_view text, std::string_view sub) {
  return posnocase(sub, text) > 0;
}
