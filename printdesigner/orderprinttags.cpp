/*
 * Turns the tag of a layout item into the text to draw for one page. fillordertag works in stages:
 * per-eye values, plain values, power formatting, then computed tags that replace the earlier
 * text. Columns of several lines are drawn right there, while other items are left for the caller
 * to draw. Values come from the page's name lines, and startpage must run after these are set,
 * because it derives the credit state and resets the kit list that the page's items share.
 */
#include "printdesigner/orderprinttags.h"

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "jobs/jobdata.h"
#include "order/codevocab.h"
#include "order/frametypes.h"
#include "platform/canvas.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/textcodec.h"
#include "printdesigner/layoutmanu.h"
#include "traces/lensoptics.h"

using platform::sametext;

namespace {

bool startsnocase(const std::string& text, const std::string& start) {
  return text.size() >= start.size() && sametext(text.substr(0, start.size()), start);
}

// The parts of a right;left value as the job data reader takes them: without ";" the left
// part is empty; a left "~" repeats the right.
void eyeparts(const std::string& value, std::string& right, std::string& left) {
  jobdataeyes eyes = jobdataeyevalues(value);
  right = std::move(eyes.right);
  left = std::move(eyes.left);
}

std::string rightof(const std::string& value) {
  std::string r, l;
  eyeparts(value, r, l);
  return r;
}

std::string leftof(const std::string& value) {
  std::string r, l;
  eyeparts(value, r, l);
  return l;
}

std::string tagtext(const torderprintpage& page, const std::string& field) {
  for (const std::string& line : page.tagtexts) {
    // Only the first "=" separates, so the text itself may contain more of them. The first
    // matching line wins, and an unknown tag gives empty text.
    const auto p = line.find('=');
    if (p != std::string::npos && sametext(line.substr(0, p), field)) return line.substr(p + 1);
  }
  return std::string();
}

// The page value named by a multi-line tag, or false when the field is no such tag.
bool multilinename(const std::string& field, std::string& name) {
  static const char* const pricetags[] = {"<PRICECODE>", "<PRICEDESCRIP>", "<PRICEQTY>",
                                          "<PRICELIST>", "<PRICEDISC>",    "<PRICENETT>",
                                          "<PRICESIZE>"};
  if (field.size() < 3) return false;
  for (const char* t : pricetags)
    if (sametext(field, t)) {
      name = field.substr(1, field.size() - 2);
      return true;
    }
  // These families are matched by their opening letters, so "<LINE1>" names the page value
  // "LINE1".
  if (startsnocase(field, "<PRICE") || startsnocase(field, "<W-") ||
      startsnocase(field, "<CLCSV") || startsnocase(field, "<LINE")) {
    name = field.substr(1, field.size() - 2);
    return true;
  }
  return false;
}

// Gives the default width and height of an image item; dx and dy are left untouched when the tag
// is no image.
bool isimagetag(const std::string& field, double& dx, double& dy) {
  if (sametext(field, "<RMSUImageFile>") || sametext(field, "<LMSUImageFile>")) {
    dx = 40;
    dy = 30;
    return true;
  }
  if (sametext(field, "<RXsectImageFile>") || sametext(field, "<LXsectImageFile>")) {
    dx = 52;
    dy = 20;
    return true;
  }
  return false;
}

}  // namespace

std::string torderprintpage::value(const std::string& name) const {
  std::string v;
  findlistvalue(values, name, v);
  return v;
}

void torderprintpage::startpage() {
  // Only a total below zero makes the page a credit; zero counts as an ordinary order.
  credit = texttofloat(value("TotalNett")) < 0;
  kitlist.Clear();
  kitmade = false;
}

std::string formatpowertag(const std::string& field, const std::string& preview) {
  std::string p = preview;
  // Text that isn't a number passes through unchanged.
  if (p.empty() || !isnumeric(p)) return p;
  const std::string f = uppertext(field);
  if (f.find("SPH") != std::string::npos || f.find("CYL") != std::string::npos)
    p = signedhundredths(texttohundredths(p), false);
  // The name is searched anywhere in the tag, so "<RHPRISMANG>" matches as well and a numeric
  // angle is formatted here too.
  if (f.find("ADD") != std::string::npos || f.find("PRISM") != std::string::npos)
    p = platform::trimmed(hundredthstotext(texttohundredths(p)));
  return p;
}

void fillordertag(tlayoutdefn& item, torderprintpage& page, tcanvas& c) {
  // A copy is needed, because the image branch overwrites lyfield while the tag is still tested
  // further down.
  const std::string field = item.lyfield;
  bool settled = false;
  std::string layouttext;

  // 1. Per-eye tags.
  const bool righttag = startsnocase(field, "<R");
  const bool lefttag = startsnocase(field, "<L") && !startsnocase(field, "<LY-");
  const auto close = field.rfind('>');
  if ((righttag || lefttag) && close != std::string::npos && close >= 2) {
    // For "<RSPH>" the closing bracket is at 5, so three characters from index 2 give "SPH".
    const std::string name = field.substr(2, close - 2);
    const std::string value = page.value(name);
    const int eye = righttag ? 0 : 1;
    std::string part = righttag ? rightof(value) : leftof(value);
    if (sametext(field, "<RHPRISMANG>") || sametext(field, "<RVPRISMANG>") ||
        sametext(field, "<LHPRISMANG>") || sametext(field, "<LVPRISMANG>")) {
      // The angle is worked out from the direction value: "<RHPRISMANG>" reads "RHPRISMDIR".
      const std::string dirname = field.substr(1, 2) + "PRISMDIR";
      item.lypreview = basedirtoanglestr(page.value(dirname), eye);
      settled = true;
    } else if (!value.empty()) {
      if (sametext(field, "<RHTDIR>") || sametext(field, "<LHTDIR>"))
        item.lypreview = htdirstr(texttoint(part));
      else
        item.lypreview = part;
      settled = true;
    } else if (sametext(field, "<RDIADEC>") || sametext(field, "<LDIADEC>")) {
      const std::string dia = righttag ? rightof(page.value("DIA")) : leftof(page.value("DIA"));
      const std::string opt = righttag ? rightof(page.value("OPT")) : leftof(page.value("OPT"));
      item.lypreview = dia;
      // With DIA "65;70" and OPT "68;70" the right eye shows "65/68" and the left just "70".
      if (!opt.empty() && opt != dia) item.lypreview += "/" + opt;
      settled = true;
    } else {
      item.lypreview.clear();
    }
  }

  // 2. Plain tags.
  if (!settled) {
    item.partcalcfield();
    std::string name;
    // A start of 1 or 2 means that the whole tag is the name, without its brackets. Otherwise the
    // name is cut from inside the field: start 5 and end 10 take four characters from index 5.
    if (item.partcalcstart >= 1 && item.partcalcstart <= 2 && field.size() >= 2)
      name = field.substr(1, field.size() - 2);
    else if (item.partcalcstart > 0 && item.partcalcend > item.partcalcstart)
      name = field.substr(static_cast<std::size_t>(item.partcalcstart),
                          static_cast<std::size_t>(item.partcalcend - item.partcalcstart - 1));
    const std::string value = page.value(name);
    // The item's designed text is kept before it is replaced; flag tags below print it or drop it.
    layouttext = item.lypreview;
    // Here the page value is only a switch: "1" shows the designed text, anything else blanks it.
    if (startsnocase(field, "<LY-"))
      item.lypreview = value == "1" ? layouttext : std::string();
    else
      item.lypreview = value;
  }

  // 3. Powers.
  item.lypreview = formatpowertag(field, item.lypreview);

  // 4. Computed tags.
  const auto code = [&](const char* name) { return texttoint(page.value(name)); };
  const auto is = [&](const char* tag) { return sametext(field, tag); };
  double dx = 0, dy = 0;
  if (is("<ORDTYPE>")) {
    item.lypreview = ordtypestr(code("OT"));
  } else if (is("<ENTERED>") || is("<WANT>") || is("<PRINTEDDATE>") || is("<SENT>")) {
    item.lypreview = showdate(page.value(field.substr(1, field.size() - 2)), true);
  } else if (is("<POLISHINST>")) {
    const std::string v = page.value("POLISH");
    // Three outcomes: "1" gives the text, "0" puts "No " before it, and any other value leaves it
    // empty.
    item.lypreview = v == "1" ? layouttext : v == "0" ? "No " + layouttext : std::string();
  } else if (is("<FRAMETYPE>")) {
    item.lypreview = frametypestr(code("FTYPECODE"));
  } else if (is("<FRAMEDESCRIP>")) {
    item.lypreview = page.value("SENDINFRAME");
    if (item.lypreview.empty())
      item.lypreview = page.value("LIBFRAMEDESCRIP") + " " + page.value("COLOURDESCRIP");
  } else if (is("<FREEFORMSTR>")) {
    item.lypreview = replacedtext(page.value("FFDATA"), "|", "  ");
  } else if (is("<ODDLENS>") || is("<ODDADDS>")) {
    std::string r, l;
    eyeparts(page.value(is("<ODDLENS>") ? "LENS" : "ADD"), r, l);
    // Shown only if both eyes have a value and they differ: "A;B" prints the text, while "A;~" and
    // "A" don't.
    item.lypreview = !r.empty() && !l.empty() && r != l ? layouttext : std::string();
  } else if (is("<SHAPESOURCESTR>")) {
    item.lypreview = shapesourcestr(code("SHAPESOURCE"));
  } else if (is("<HTDIRSTR>")) {
    item.lypreview = htdirstr(code("HTDIR"));
  } else if (is("<LENSFORMSTR>")) {
    item.lypreview = lensformstr(code("LENSFORM"));
  } else if (is("<LABFORMSTR>")) {
    item.lypreview = labformstr(code("FORM"));
  } else if (is("<BEVELSTR>")) {
    item.lypreview = bevelstr(code("BEVEL"));
  } else if (is("<DATEOFPRINT>")) {
    const auto& fs = platform::appformatsettings();
    item.lypreview = platform::formatdatetime(fs.shortdateformat, platform::now(), fs);
  } else if (is("<TIMEOFPRINT>")) {
    const auto& fs = platform::appformatsettings();
    item.lypreview = platform::formatdatetime(fs.longtimeformat, platform::now(), fs);
  } else if (is("<SHAPE>")) {
    item.lypreview = page.value("RADII");
    const std::string left = page.value("LRADII");
    // The ";" is where drawlayoutshape cuts the text into two eyes. The bridge and cross values
    // set below go to the layout defaults in hundredths, and it reads them when the item is drawn.
    if (!left.empty()) item.lypreview += ";" + left;
    tlayoutbasicdefn& d = item.layoutdefaults;
    d.dbl = texttohundredths(page.value("FRAMEDBL"));
    std::string r, l;
    eyeparts(page.value("PD"), r, l);
    d.sd.rcrossx = texttohundredths(r);
    d.sd.lcrossx = texttohundredths(l);
    eyeparts(page.value("NEARPD"), r, l);
    d.sd.rcrossinsx = texttohundredths(r);
    d.sd.lcrossinsx = texttohundredths(l);
    std::string hr, hl, dr, dl;
    eyeparts(page.value("HEIGHT"), hr, hl);
    eyeparts(page.value("HTDIR"), dr, dl);
    const int depth = texttohundredths(page.value("FRAMEB"));
    d.sd.rcrossy = htdirtorise(texttohundredths(hr), dr.empty() ? '\0' : dr[0], depth);
    d.sd.lcrossy = htdirtorise(texttohundredths(hl), dl.empty() ? '\0' : dl[0], depth);
  } else if (is("<DELIVERYNOTE>") || is("<ORDERMESS>")) {
    // Order texts and credit texts exclude each other, so a layout can hold both in the same
    // place.
    item.lypreview = page.credit ? std::string() : tagtext(page, field);
  } else if (is("<CREDITNOTE>") || is("<CREDITORDERMESS>") || is("<CREDITINFOMESS>")) {
    item.lypreview = page.credit ? tagtext(page, field) : std::string();
  } else if (isimagetag(field, dx, dy)) {
    item.lttype = '3';
    // The text found so far is the file name, and it takes the place of the tag in the item.
    item.lyfield = item.lypreview;
    // The default size applies only if the layout gives no end point: a start of 10, 20 with 40 by
    // 30 ends at 50, 50.
    if (item.lyendx == 0 && item.lyendy == 0) {
      item.lyendx = item.lyx + dx;
      item.lyendy = item.lyy + dy;
    }
  } else if (startsnocase(field, "<KIT_") && field.size() > 6) {
    // The kit value is split once per page, on the first kit tag, and reused until startpage
    // clears it.
    if (!page.kitmade) {
      splitnonempty(page.value("KIT"), '|', page.kitlist);
      page.kitmade = true;
    }
    std::string name = field.substr(5, field.size() - 6);
    std::string v;
    // A "-R" or "-L" ending picks one eye: "<KIT_BASE-R>" looks up "BASE" and takes its right
    // part.
    if (name.size() > 2 && (sametext(name.substr(name.size() - 2), "-R") ||
                            sametext(name.substr(name.size() - 2), "-L"))) {
      const bool left = sametext(name.substr(name.size() - 2), "-L");
      findlistvalue(page.kitlist, name.substr(0, name.size() - 2), v);
      v = left ? leftof(v) : rightof(v);
    } else {
      findlistvalue(page.kitlist, name, v);
    }
    item.lypreview = v;
  }

  // Multi-line columns.
  std::string colname;
  if (multilinename(field, colname)) {
    StringList lines;
    splitline(page.value(colname), lines, '|');
    const double y0 = item.lyy;
    for (int i = 0; i < lines.Count(); ++i) {
      item.lypreview = lines[i];
      // Rows start at the item's own y: from 50 with a drop of 4 they come at 50, 54 and 58.
      // lydrawn is cleared before each row and set after the last, since the caller still calls
      // draw on this item.
      item.lyy = y0 + i * item.layoutdefaults.pricedrop;
      item.lydrawn = false;
      item.draw(c);
    }
    item.lyy = y0;
    item.lydrawn = true;
  }
}
