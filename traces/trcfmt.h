// Trace format values (TRCFMT / ZFMT) and drill records (DRILL / DRILLE) of OMA record sets.
#pragma once

#include <string>

#include "base/qzrtypes.h"

class tradiilist;

// The decoded value of a TRCFMT or ZFMT record: mode;points;spacing;eye;source
// (for example 1;400;E;R;F). A character field that is empty holds code 0.
class ttrcfmtsetting {
 public:
  char trcfmtmode = 0;  // '1' ASCII radii, '2'..'4' other modes, '0' no trace
  int points = 0;       // points per eye
  char spacing = 0;     // 'E' even, 'U' uneven
  char eye = 0;         // 'R', 'L' or 'B'
  char source = 0;      // 'F' frame, 'P' pattern; other letters as read

  // Blanks in the four characters, no points.
  void clear();
  void copyfrom(const ttrcfmtsetting& x);
  void decodetrcfmtstr(const std::string& s);
  void encodetrcfmtstr(std::string& s) const;
  std::string encoded() const;
};

// One DRILL or DRILLE record: a drilled hole or slot of a rimless lens. Coordinates, diameter
// and depth in 1/100 mm.
struct drilllinedefn {
  std::string tagstr;        // "DRILL" or "DRILLE"
  char eyecode = 'B';        // 'R', 'L' or 'B'; 0 when empty
  std::string feature = "0";
  std::string reflocation = "C";
  int startx = 0, starty = 0;
  int diameter = 0;
  int endx = 0, endy = 0;
  int depth = 0;
  char anglemode = 'F';      // 'A', 'B' or 'F'; 0 when the record has no angle fields
  int latangle = 0, vertangle = 0;
  bool alwaysini2 = false;   // DRILLE angles always in hundredths with two decimals
  bool nulldepth = false;    // the depth field was empty
  bool nullend = false;      // no end point was given (round hole)

  // Everything but tagstr and alwaysini2 back to a round hole at the centre.
  void clear();
  // Reads a whole record line ("DRILL=..." or "DRILLE=...").
  void decodedrill(const std::string& s);
  // The record line for tagstr (an empty tag counts as "DRILL"); empty for any other tag.
  std::string encodedrill();
  std::string toDrillE();
  std::string fromDrillE();
  // Left-right mirror: swaps the eye and the sign of the x coordinates.
  void mirror();
  // Moves a record referenced to the box centre "C" outward by the given amounts.
  void movedrill(int pnasal, int ptemporal, int pupper, int plower);
  // Conversion between reference locations is not defined: the record stays as it is.
  void changerefloc(const std::string& oldref, tradiilist& r);
};

// Drill record lines kept for mirroring from one eye to the other.
class tdrilllist {
 public:
  StringList drilllines;
  // Keeps the lines of the first line's eye and appends their mirrored copies.
  void mirrordrilllines();
};

// Segment marker of a trace for drawing.
struct drawinfodefn {
  bool hasdata = false;
  int insetx = 0;
  int dropy = 0;
  int segmentwidth = 0;
  void clear() { *this = drawinfodefn{}; }
};

// Hundredths as text with two decimals and "." whatever the locale (-2350 gives "-23.50").
std::string hundredthspoint(int value);
