/*
 * Converts trace format values and drill records between text and fields, and mirrors drills from
 * one eye to the other. Both parsers split the text at ";" and hold an empty character field as
 * code 0. A drill line goes through decodedrill into a drilllinedefn, may be mirrored or moved
 * there, and comes back from encodedrill in the form that tagstr selects.
 */
#include "traces/trcfmt.h"

#include <cstdlib>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "platform/textcodec.h"

namespace {

char firstcharof(const std::string& field) {
  const std::string t = platform::trimmed(field);
  return t.empty() ? 0 : t[0];
}

std::string chartext(char c) { return c == 0 ? std::string() : std::string(1, c); }

std::string fieldof(const StringList& list, int index) { return listitem(list, index); }

}  // namespace

std::string hundredthspoint(int value) {
  // Widened first so that the smallest int has an absolute value. The sign is added at the end,
  // since -5 / 100 is 0 and would lose it: -5 gives "-0.05".
  const long long v = value;
  const long long a = std::llabs(v);
  std::string s = std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
  return v < 0 ? "-" + s : s;
}

// ---- ttrcfmtsetting ---------------------------------------------------------------------------

void ttrcfmtsetting::clear() {
  trcfmtmode = ' ';
  points = 0;
  spacing = ' ';
  eye = ' ';
  source = ' ';
}

void ttrcfmtsetting::copyfrom(const ttrcfmtsetting& x) { *this = x; }

void ttrcfmtsetting::decodetrcfmtstr(const std::string& s) {
  StringList fields;
  // The padding below lets a short value such as "1;400" be indexed up to field 3; its spacing and
  // eye then hold code 0.
  splitline(s, fields, ';');
  while (fields.Count() < 4) fields.Add("");
  trcfmtmode = firstcharof(fields[0]);
  // Mode '0' sets fixed values and ignores whatever follows it in the text.
  if (trcfmtmode == '0') {
    points = 0;
    spacing = 'E';
    eye = 'B';
    source = 'F';
    return;
  }
  points = texttoint(fields[1]);
  spacing = firstcharof(fields[2]);
  eye = firstcharof(fields[3]);
  source = firstcharof(fieldof(fields, 4));
}

void ttrcfmtsetting::encodetrcfmtstr(std::string& s) const {
  if (trcfmtmode >= '1' && trcfmtmode <= '4') {
    s = chartext(trcfmtmode) + ";" + inttotext(points) + ";" + chartext(spacing) + ";" +
        chartext(eye);
    if (source != 0) s += ";" + chartext(source);
  } else {
    // Other modes are written alone, without points or eye; code 0 gives one blank, not an empty
    // string.
    s = trcfmtmode == 0 ? std::string(" ") : chartext(trcfmtmode);
  }
}

std::string ttrcfmtsetting::encoded() const {
  std::string s;
  encodetrcfmtstr(s);
  return s;
}

// ---- drilllinedefn ----------------------------------------------------------------------------

void drilllinedefn::clear() {
  eyecode = 'B';
  reflocation = "C";
  startx = starty = diameter = endx = endy = depth = 0;
  feature = "0";
  anglemode = 'F';
  latangle = vertangle = 0;
  nulldepth = false;
  nullend = false;
}

void drilllinedefn::decodedrill(const std::string& s) {
  clear();
  tagstr = namepart(s);
  const std::size_t eq = s.find('=');
  const std::string value = eq == std::string::npos ? std::string() : platform::trimmed(s.substr(eq + 1));
  // A value of nine characters or fewer is not parsed: the fields keep the defaults from clear,
  // with only tagstr set.
  if (value.size() <= 9) return;
  StringList f;
  splitline(value, f, ';');
  auto emptyfield = [&](int i) { return platform::trimmed(fieldof(f, i)).empty(); };
  if (tagstr == "DRILL") {
    eyecode = firstcharof(fieldof(f, 0));
    startx = texttohundredths(fieldof(f, 1));
    starty = texttohundredths(fieldof(f, 2));
    diameter = texttohundredths(fieldof(f, 3));
    endx = texttohundredths(fieldof(f, 4));
    endy = texttohundredths(fieldof(f, 5));
    depth = texttohundredths(fieldof(f, 6));
    // Remembers a blank field, which the number in depth cannot show; the DRILLE form then writes
    // it blank again.
    nulldepth = emptyfield(6);
    anglemode = firstcharof(fieldof(f, 7));
    reflocation = "C";
    feature = "0";
    latangle = vertangle = 0;
  } else if (tagstr == "DRILLE") {
    eyecode = firstcharof(fieldof(f, 0));
    reflocation = fieldof(f, 1);
    startx = texttohundredths(fieldof(f, 2));
    starty = texttohundredths(fieldof(f, 3));
    diameter = texttohundredths(fieldof(f, 4));
    endx = texttohundredths(fieldof(f, 5));
    endy = texttohundredths(fieldof(f, 6));
    depth = texttohundredths(fieldof(f, 7));
    nulldepth = emptyfield(7);
    feature = chartext(firstcharof(fieldof(f, 8)));
    anglemode = firstcharof(fieldof(f, 9));
    latangle = texttoroundint(fieldof(f, 10));
    vertangle = texttoroundint(fieldof(f, 11));
  } else {
    return;
  }
  nullend = false;
  if (startx != 0) {
    if (eyecode == 0) eyecode = 'B';
    if (reflocation.empty()) reflocation = "C";
    if (anglemode != 0 && anglemode != 'A' && anglemode != 'B' && anglemode != 'F') anglemode = 'F';
    // A zero end coordinate counts as not given and takes the start's value. With start -1000, 500
    // and end 0, 0 the end becomes -1000, 500 and nullend is set.
    if (endx == 0) {
      endx = startx;
      nullend = endy == 0;
    }
    if (endy == 0) endy = starty;
  }
}

std::string drilllinedefn::encodedrill() {
  if (tagstr.empty()) tagstr = "DRILL";
  auto nonzero = [](int v) { return v == 0 ? std::string() : hundredthspoint(v); };
  StringList f;
  if (tagstr == "DRILL") {
    f.Add(chartext(eyecode));
    f.Add(hundredthspoint(startx));
    f.Add(hundredthspoint(starty));
    f.Add(hundredthspoint(diameter));
    f.Add(nonzero(endx));
    f.Add(nonzero(endy));
    f.Add(nonzero(depth));
    f.Add(chartext(anglemode));
    auto angletext = [](int v) { return v >= 100 ? hundredthspoint(v) : inttotext(v); };
    if (anglemode != 0) {
      f.Add(angletext(latangle));
      f.Add(angletext(vertangle));
    } else {
      f.Add("");
      f.Add("");
    }
  } else if (tagstr == "DRILLE") {
    f.Add(chartext(eyecode));
    f.Add(reflocation);
    f.Add(hundredthspoint(startx));
    f.Add(hundredthspoint(starty));
    f.Add(hundredthspoint(diameter));
    // The end is left blank only while it still equals the start. mirror and movedrill shift both
    // ends alike, so a round hole stays one.
    if (nullend && endx == startx && endy == starty) {
      f.Add("");
      f.Add("");
    } else {
      f.Add(nonzero(endx));
      f.Add(nonzero(endy));
    }
    f.Add(nulldepth ? std::string() : hundredthspoint(depth));
    f.Add(feature);
    // 45 is written "45" and 1250 "12.50"; with alwaysini2 set, 45 becomes "0.45".
    auto angletext = [this](int v) {
      return v >= 100 || alwaysini2 ? hundredthspoint(v) : inttotext(v);
    };
    if (anglemode != 0) {
      f.Add(chartext(anglemode));
      f.Add(angletext(latangle));
      f.Add(angletext(vertangle));
    } else {
      f.Add("");
      f.Add("");
      f.Add("");
    }
  } else {
    return std::string();
  }
  std::string line;
  // Empty fields at the end are cut with their separators, so "B;-10.00;5.00;2.00;;;" loses its
  // last three; inner ones stay to hold the positions.
  joinline(f, line, ';');
  while (!line.empty() && line.back() == ';') line.pop_back();
  return tagstr + "=" + line;
}

std::string drilllinedefn::toDrillE() {
  tagstr = "DRILLE";
  return encodedrill();
}

// The tag stays changed afterwards. reflocation and feature have no field in the DRILL form and
// are not written.
std::string drilllinedefn::fromDrillE() {
  tagstr = "DRILL";
  return encodedrill();
}

void drilllinedefn::mirror() {
  if (eyecode == 'R')
    eyecode = 'L';
  else if (eyecode == 'L')
    eyecode = 'R';
  startx = -startx;
  endx = -endx;
}

void drilllinedefn::movedrill(int pnasal, int ptemporal, int pupper, int plower) {
  if (reflocation != "C") return;
  // The offset from start to end is saved so that a slot keeps its length and direction.
  const int dx = endx - startx;
  const int dy = endy - starty;
  if (eyecode == 'L') {
    if (startx > 0)
      startx -= pnasal;
    else
      startx += ptemporal;
  } else if (eyecode == 'B' || eyecode == 'R') {
    if (startx > 0)
      startx += pnasal;
    else
      startx -= ptemporal;
  }
  // One end above zero is enough to move the whole slot up: y from -100 to 200 with pupper 50
  // becomes -50 to 250.
  if (starty > 0 || endy > 0)
    starty += pupper;
  else
    starty -= plower;
  endx = startx + dx;
  endy = starty + dy;
}

void drilllinedefn::changerefloc(const std::string& /*oldref*/, tradiilist& /*r*/) {}

// ---- tdrilllist -------------------------------------------------------------------------------

void tdrilllist::mirrordrilllines() {
  if (drilllines.Count() == 0) return;
  drilllinedefn d;
  d.decodedrill(drilllines[0]);
  const char kept = d.eyecode;
  // The first line decides which eye is kept; if it is for both eyes or has none, the list stays
  // unchanged.
  if (kept != 'R' && kept != 'L') return;
  const char other = kept == 'R' ? 'L' : 'R';
  // Runs backward so that a deletion does not shift lines still to be checked.
  for (int i = drilllines.Count() - 1; i >= 1; --i) {
    drilllinedefn e;
    e.decodedrill(drilllines[i]);
    if (e.eyecode == other) drilllines.Delete(i);
  }
  // The count is taken before copies are appended, so the loop covers only the kept lines. Lines
  // R, L, B, R become R, B, R, L, L: the 'B' line gets no copy.
  const int count = drilllines.Count();
  for (int i = 0; i < count; ++i) {
    drilllinedefn e;
    e.decodedrill(drilllines[i]);
    if (e.eyecode != kept) continue;
    e.mirror();
    drilllines.Add(e.encodedrill());
  }
}
