// The XFR reader: the field table and the file cut into NAME=value lines.
#include <cstring>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrstrings.h"
#include "platform/formatsettings.h"
#include "platform/textcodec.h"
#include "supplier/qzrxfr.h"
#include "supplier/supplierformat.h"
#include "traces/lensoptics.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

// Each row gives a value name, the record letter, the first column counted from 1, whether the
// columns hold hundredths, and the length. The order of rows matters, because xfrtovalues works
// through them once and later rows use earlier ones: SPECINS must come before ORDTYPE and the
// keyword rows, the prism fields before RPRISM and LPRISM, and LUV before CASE. Letter X marks
// rows that are worked out and not cut from a line, so their column and length are unused.
const std::array<xfrfielddefn, xfrfieldcount>& xfrfieldtable() {
  static const std::array<xfrfielddefn, xfrfieldcount> table{{
      {"ORDNO", 'S', 1, false, 6},
      {"ORDDATE", 'S', 8, false, 6},
      {"CUSNO", 'S', 14, false, 6},
      {"XFRVERSION", 'S', 24, false, 3},
      {"SPECINS", 'S', 50, false, 60},
      {"SPECINS2", 'I', 8, false, 60},
      {"ORDTYPE", 'S', 29, false, 1},
      {"REFER1", 'S', 30, false, 20},
      {"REFER2", 'S', 110, false, 20},
      {"REFER", 'X', 0, false, 0},
      {"CUSNAME", 'C', 8, false, 30},
      {"CUSADD1", 'C', 38, false, 30},
      {"CUSADD2", 'C', 68, false, 30},
      {"CUSADD3", 'C', 98, false, 30},
      {"CUSADD4", 'C', 128, false, 20},
      {"FRAMEQTY", 'F', 8, false, 3},
      {"FRAMEDESC", 'F', 23, false, 30},
      {"FRAMENAME", 'F', 11, false, 12},
      {"EYE", 'F', 53, false, 2},
      {"DBL", 'F', 55, false, 2},
      {"COLOURCODE", 'F', 57, false, 1},
      {"COLOURDESC", 'F', 58, false, 20},
      {"DEPTH", 'F', 78, false, 3},
      {"FRAMESUP", 'F', 81, false, 1},
      {"FRAMETYPE", 'F', 82, false, 2},
      {"FRAMEPD", 'F', 84, false, 4},
      {"RDESC1", 'Q', 8, false, 30},
      {"RFORM", 'Q', 38, false, 1},
      {"RINDEX", 'Q', 40, false, 4},
      {"RINPHT", 'Q', 44, true, 6},
      {"RQTY", 'R', 8, false, 3},
      {"RLENSCODE", 'R', 11, false, 5},
      {"RLENSDESC", 'R', 16, false, 20},
      {"RDIA", 'R', 36, false, 2},
      {"RTREATCODE1", 'R', 38, false, 6},
      {"RTREATDESC1", 'R', 44, false, 29},
      {"RTREATCODE2", 'R', 73, false, 6},
      {"RTREATDESC2", 'R', 79, false, 29},
      {"RPD", 'R', 108, true, 6},
      {"RCENTRES", 'R', 114, false, 1},
      {"RSPH", 'R', 115, true, 6},
      {"RCYL", 'R', 121, true, 6},
      {"RAXIS", 'R', 127, false, 3},
      {"RHPRISM", 'R', 130, true, 6},
      {"RHPRISMDIR", 'R', 136, false, 1},
      {"RVPRISM", 'R', 137, true, 6},
      {"RVPRISMDIR", 'R', 143, false, 1},
      {"RADD", 'R', 144, true, 6},
      {"RSEGTOP", 'R', 150, true, 6},
      {"RSEGINS", 'R', 156, true, 6},
      {"RVDEC", 'R', 162, true, 6},
      {"RHTDIR", 'R', 186, false, 1},
      {"RUV", 'R', 187, false, 6},
      {"LDESC1", 'K', 8, false, 30},
      {"LFORM", 'K', 38, false, 1},
      {"LINDEX", 'K', 40, false, 4},
      {"LINPHT", 'K', 44, true, 6},
      {"LQTY", 'L', 8, false, 3},
      {"LLENSCODE", 'L', 11, false, 5},
      {"LLENSDESC", 'L', 16, false, 20},
      {"LDIA", 'L', 36, false, 2},
      {"LTREATCODE1", 'L', 38, false, 6},
      {"LTREATDESC1", 'L', 44, false, 29},
      {"LTREATCODE2", 'L', 73, false, 6},
      {"LTREATDESC2", 'L', 79, false, 29},
      {"LPD", 'L', 108, true, 6},
      {"LCENTRES", 'L', 114, false, 1},
      {"LSPH", 'L', 115, true, 6},
      {"LCYL", 'L', 121, true, 6},
      {"LAXIS", 'L', 127, false, 3},
      {"LHPRISM", 'L', 130, true, 6},
      {"LHPRISMDIR", 'L', 136, false, 1},
      {"LVPRISM", 'L', 137, true, 6},
      {"LVPRISMDIR", 'L', 143, false, 1},
      {"LADD", 'L', 144, true, 6},
      {"LSEGTOP", 'L', 150, true, 6},
      {"LSEGINS", 'L', 156, true, 6},
      {"LVDEC", 'L', 162, true, 6},
      {"LHTDIR", 'L', 186, false, 1},
      {"LUV", 'L', 187, false, 6},
      {"CASE", 'L', 187, false, 6},
      {"RPRISM", 'X', 0, false, 0},
      {"LPRISM", 'X', 0, false, 0},
      {"PRINTED", 'X', 0, false, 0},
      {"WANT", 'X', 0, false, 0},
      {"SHAPE", 'X', 0, false, 0},
      {"REFER", 'X', 0, false, 0},
      {"RCENT", 'X', 0, false, 0},
      {"LCENT", 'X', 0, false, 0},
      {"REDGE", 'X', 0, false, 0},
      {"LEDGE", 'X', 0, false, 0},
      {"RBASE", 'X', 0, false, 0},
      {"LBASE", 'X', 0, false, 0},
      {"FIN", 'X', 0, false, 0},
      {"OADD", '<', 7, false, 255},
  }};
  return table;
}

namespace {

using platform::trimmed;

// The OMA text of a Z record starts in this column.
constexpr std::size_t zcolumn = 18;

// The record letter stands in column 7; a shorter line has none and gives 0.
char letterof(const std::string& line) { return line.size() >= 7 ? line[6] : 0; }

// Columns count from 1. A field beyond the end of the line comes back empty and one that runs over
// the end is shortened, so callers need no length check of their own.
std::string cut(const std::string& line, int column, int length) {
  const auto from = static_cast<std::size_t>(column - 1);
  if (from >= line.size()) return {};
  return line.substr(from, static_cast<std::size_t>(length));
}

// Lines of the file, a Z block joined into one entry: columns 1-17 and the length-counted text.
std::vector<std::string> xfrlines(const std::string& filename) {
  std::vector<std::string> physical;
  std::vector<std::string> lines;
  if (!readpeerlines(filename, physical)) return lines;
  for (std::size_t i = 0; i < physical.size(); ++i) {
    const std::string& line = physical[i];
    // This drops only lines met on their own; a short line inside a Z block is taken by the inner
    // loop below and kept.
    if (line.size() < 8) continue;
    if (letterof(line) != 'Z') {
      lines.push_back(line);
      continue;
    }
    // Columns 12 to 17 hold the length of the text. A negative count is raised to 0, since the
    // cast to an unsigned type would make it huge.
    const int count = std::max(texttoint(cut(line, 12, 6)), 0);
    const auto length = static_cast<std::size_t>(count);
    // Each line break counts as two characters: with a count of 20 and 8 characters on this line,
    // a next line of 10 completes the text. The loop moves i on, so the lines it uses are not read
    // again as records.
    std::string text = line.size() >= zcolumn ? line.substr(zcolumn - 1) : std::string();
    while (text.size() < length && i + 1 < physical.size()) text += "\r\n" + physical[++i];
    // A block cut short by the end of the file gets one closing line break, and a text longer than
    // its count is cut back.
    if (text.size() < length) text += "\r\n";
    if (text.size() > length) text.resize(length);
    lines.push_back(line.substr(0, zcolumn - 1) + text);
  }
  return lines;
}

// Later lines with the same letter are ignored. The pointer leads into lines, so that vector must
// outlive it unchanged.
const std::string* firstline(const std::vector<std::string>& lines, char letter) {
  for (const std::string& l : lines) {
    if (l.size() >= 8 && letterof(l) == letter) return &l;
  }
  return nullptr;
}

// The text after the keyword made of digits, ".", "," and "/", split at "/": the part before
// for the right eye, the part after for the left (the whole text for both without "/").
std::string keywordpart(const std::string& specins, const char* keyword, bool left) {
  // CENT=12.5/13 gives 12.5 for the right eye and 13 for the left. The search is case-sensitive
  // and takes the first occurrence, and a blank right after the keyword gives an empty result.
  const std::size_t at = specins.find(keyword);
  if (at == std::string::npos) return {};
  std::size_t i = at + std::strlen(keyword);
  std::string found;
  while (i < specins.size() && (std::isdigit(static_cast<unsigned char>(specins[i])) ||
                                specins[i] == '.' || specins[i] == ',' || specins[i] == '/'))
    found += specins[i++];
  const std::size_t slash = found.find('/');
  if (slash == std::string::npos) return found;
  return left ? found.substr(slash + 1) : found.substr(0, slash);
}

bool alldigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

void splitprismvalues(thashedlist& v, char eye) {
  const std::string e(1, eye);
  const std::string vprism = v.Values(e + "VPRISM");
  if (vprism.empty() || !isnumeric(vprism)) return;
  // Without directions, HPRISM is taken as the size of the prism and VPRISM as its angle. A
  // direction in either field means that the two values are already separate, and they are left
  // alone.
  if (!trimmed(v.Values(e + "HPRISMDIR")).empty() || !trimmed(v.Values(e + "VPRISMDIR")).empty())
    return;
  const FormatSettings& fs = supplierformatsettings();
  const int magnitude = texttohundredths(v.Values(e + "HPRISM"), fs);
  const int angle = texttohundredths(vprism, fs);
  int h = 0, vv = 0;
  std::string hword, vword;
  splitprism(eye == 'R' ? 0 : 1, magnitude, angle, h, vv, hword, vword, 5);
  if (h != 0) {
    v.SetValue(e + "HPRISM", hundredthstotext(h, fs));
    v.SetValue(e + "HPRISMDIR", hword);
  } else {
    // A blank stands for no prism in this direction; readeye trims it to an empty text.
    v.SetValue(e + "HPRISM", " ");
    v.SetValue(e + "HPRISMDIR", " ");
  }
  if (vv != 0) {
    v.SetValue(e + "VPRISM", hundredthstotext(vv, fs));
    v.SetValue(e + "VPRISMDIR", vword);
  } else {
    v.SetValue(e + "VPRISM", " ");
    v.SetValue(e + "VPRISMDIR", " ");
  }
}

std::string shapevalue(const std::vector<std::string>& lines) {
  tradiilist t;
  for (const std::string& l : lines) {
    const char c = letterof(l);
    const char* quarter = std::strchr("TUVW", c);
    // strchr also finds the closing zero of its text, so a line without a letter has to be refused
    // separately.
    if (c == 0 || !quarter) continue;
    const double offset = 90.0 * static_cast<double>(quarter - "TUVW");
    // The 32 radii of four columns each start at column 8 and lie 360 / 128 = 2.8125 degrees
    // apart; i = 1 reads columns 12 to 15.
    for (int i = 0; i < 32; ++i)
      t.addradiilist(offset + i * 360.0 / 128, texttoint(cut(l, 8 + 4 * i, 4)));
  }
  if (t.readcount() <= 0) return {};
  return t.makeradiistr(true);
}

}  // namespace

void xfrtovalues(const std::string& filename, thashedlist* values) {
  if (!values) return;
  thashedlist& v = *values;
  const FormatSettings& fs = supplierformatsettings();
  const std::vector<std::string> lines = xfrlines(filename);

  for (const xfrfielddefn& row : xfrfieldtable()) {
    const std::string name = row.name;
    if (row.letter == 'X') {
      // Read afresh for each row, because the WANT row below shortens SPECINS and the rows after
      // it must see the shorter text.
      const std::string specins = v.Values("SPECINS");
      if (name == "REFER") {
        v.Add(name, v.Values("REFER1") + v.Values("REFER2"));
      } else if (name == "PRINTED") {
        v.Add(name, platform::formatdatetime(qzrformatsettings.shortdateformat + " " +
                                                 qzrformatsettings.longtimeformat,
                                             platform::now(), qzrformatsettings));
      } else if (name == "RCENT" || name == "LCENT") {
        v.Add(name, keywordpart(specins, "CENT=", name[0] == 'L'));
      } else if (name == "REDGE" || name == "LEDGE") {
        v.Add(name, keywordpart(specins, "EDGE=", name[0] == 'L'));
      } else if (name == "RBASE" || name == "LBASE") {
        v.Add(name, keywordpart(specins, "BASE=", name[0] == 'L'));
      } else if (name == "FIN") {
        // FIN is not split by eye; asking for the left part gives the whole text when there is no
        // slash.
        v.Add(name, keywordpart(specins, "FIN=", true));
      } else if (name == "WANT") {
        const std::string want = keywordpart(specins, "WANT", false);
        // keywordpart also lets points and commas through, so WANT counts as a date only with
        // exactly six digits. The 10 characters erased are the four of the keyword and these six.
        if (want.size() == 6 && alldigits(want)) {
          std::string s = specins;
          s.erase(s.find("WANT"), 10);
          v.SetValue("SPECINS", s);
          v.Add(name, swapdateorder(want));
        } else {
          v.Add(name, "");
        }
      } else if (name == "RPRISM" || name == "LPRISM") {
        splitprismvalues(v, name[0]);
      } else if (name == "SHAPE") {
        v.Add(name, shapevalue(lines));
      }
      continue;
    }
    const std::string* line = firstline(lines, row.letter);
    // A missing record still puts its names in the list, with empty values.
    if (!line) {
      v.Add(name, "");
      continue;
    }
    // The line is cut before its text is converted, because a conversion that changes the number
    // of bytes would shift the later columns.
    const std::string raw = platform::cp1252to8(cut(*line, row.column, row.length));
    std::string value = raw;
    // The file holds 250 for 2.50, without a decimal point.
    if (row.numeric) value = hundredthstotext(texttoint(value), fs);
    if (name == "ORDTYPE") {
      if (!value.empty() && value[0] == 'G') value = "G";
      else if (!value.empty() && value[0] == 'U')
        value = v.Values("SPECINS").find("BEVEL") != std::string::npos ? "R" : "U";
    } else if (name == "RSPH" || name == "RCYL" || name == "LSPH" || name == "LCYL") {
      // Starts from raw, because value is already decimal text at this point.
      value = signedhundredths(texttoint(raw), true, fs);
    } else if (name == "RHPRISMDIR" || name == "LHPRISMDIR") {
      if (!value.empty() && value[0] == 'I') value = "IN";
      else if (!value.empty() && value[0] == 'O') value = "OUT";
    } else if (name == "RVPRISMDIR" || name == "LVPRISMDIR") {
      if (!value.empty() && value[0] == 'U') value = "UP";
      else if (!value.empty() && value[0] == 'D') value = "DOWN";
    } else if (name == "CASE") {
      if (v.IndexOfName("LUV") >= 0 && v.Values("LUV") == raw) v.SetValue("LUV", "");
    } else if (name == "FRAMETYPE") {
      const std::string t = trimmed(value);
      if (t == "PU" || t == "WP") value = "ND";
      else if (t == "RI") value = "RL";
    }
    v.Add(name, trimmed(value));
  }

  // Remote-edging records make the order remote edged; the Z texts become the OMA trace.
  std::string oma;
  for (const std::string& l : lines) {
    const char c = letterof(l);
    if (c != 'Y' && c != 'Z') continue;
    // This comes after the table, so it replaces whatever ORDTYPE the S record gave.
    v.SetValue("ORDTYPE", "R");
    // Several Z blocks are joined in file order; a block with no text ends before column 18 and
    // adds nothing.
    if (c == 'Z' && l.size() >= zcolumn) oma += l.substr(zcolumn - 1);
  }
  if (!oma.empty()) {
    // The trace travels in base64 and valuestoorder decodes it again; an order without Z text gets
    // no TRACE entry.
    tomafileobj o;
    o.omastr = oma;
    o.encodebase64();
    v.Add("TRACE", o.omastrasbase64);
  }
}
