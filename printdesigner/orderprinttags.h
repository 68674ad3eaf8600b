// Filling the tags of a layout item from the name=value lines of one printed page: per-eye
// tags ("<R...>", "<L...>"), plain tags, "<LY-" texts, powers, the computed tags (order type,
// dates, frame and lens texts, shapes with their crosses, credit texts, diagram pictures),
// multi-line columns ("<PRICE...>", "<W-", "<CLCSV", "<LINE") and kit tags.
#pragma once

#include <string>

#include "base/qzrtypes.h"

class tcanvas;
class tlayoutdefn;

// What the filling works on for one page.
struct torderprintpage {
  StringList values;    // the page's name=value lines
  StringList tagtexts;  // "<TAG>=preview" of every whole-tag item of the layout
  bool credit = false;  // "TotalNett" below 0
  StringList kitlist;   // the page's "KIT" entries, made at the first kit tag
  bool kitmade = false;

  // The value of the name (ignoring case); empty when the page lacks it.
  std::string value(const std::string& name) const;
  // Sets credit from the page's "TotalNett" and forgets the kit list (a new page).
  void startpage();
};

// Fills the item's preview from the page. A multi-line tag is drawn here as its column of
// lines on the canvas, and the item is then marked drawn.
void fillordertag(tlayoutdefn& item, torderprintpage& page, tcanvas& c);
// A power value as printed: signed with two decimals for sphere and cylinder fields, two
// decimals without "+" for additions and prisms; other texts unchanged.
std::string formatpowertag(const std::string& field, const std::string& preview);
