/*
 * Converts between lists of label=value records and per-eye traces, for the outline (TRCFMT, R, A)
 * and the Z data (ZFMT, Z, ZA). Reading is one pass in which a format record opens a block, the
 * data records after it are decoded with that format, and other records may close it; angles,
 * circumference, curves and drill lines are attached once the pass is over. Writing strips the old
 * records of one kind and puts the new ones in their place. Values are in 1/100, notgiven marks an
 * unknown curve or tilt, and a damaged trace is refused in both directions.
 */
#include "traces/omatrace.h"

#include <cstdlib>
#include <exception>
#include <tuple>
#include <vector>

#include "base/qzrconvert.h"
#include "traces/lensoptics.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"
#include "traces/traceencodings.h"
#include "traces/trcfmt.h"

namespace {

// The n-th ";" field of a value (0-based), trimmed; empty when missing.
std::string field(std::string_view value, int n) {
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const auto p = value.find(';', start);
    if (p == std::string_view::npos) return std::string();
    start = p + 1;
  }
  const auto p = value.find(';', start);
  std::string f(value.substr(start, p == std::string_view::npos ? std::string_view::npos
                                                                 : p - start));
  std::size_t b = 0, e = f.size();
  while (b < e && static_cast<unsigned char>(f[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(f[e - 1]) <= ' ') --e;
  return f.substr(b, e - b);
}

// The second field of a format value is the point count: "1;400;E;R;F" gives 400. The checks in
// finisheye take 0 as no count stated.
int expectedpoints(const std::string& format) { return texttoint(field(format, 1)); }

// A two-eye value read as hundredths, "?" giving notgiven; without ";" both eyes.
void readcurve(const std::string& value, int& right, int& left) {
  std::string r, l;
  omasplitpair(value, r, l);
  // "?;2.50" gives notgiven for the right eye and 250 for the left, so an unknown curve stays
  // distinct from a flat one of 0.
  auto one = [](const std::string& h) {
    return h.find('?') != std::string::npos ? notgiven : texttohundredths(h);
  };
  right = one(r);
  left = one(l);
}

// True when the angle values (1/100 degree) all lie in 0 to 360 degrees and rise from one point
// to the next, once round the circle: a list that starts past 0 may fall back once, to values
// below its first.
bool risingangles(const tradiilist& angles) {
  const std::vector<tracepoint>& a = angles.radiilist.points();
  // Counts the places where the angle drops. 9000, 18000, 27000, 0 passes with one drop, since the
  // last value is below the first; 9000, 27000, 0, 10000 fails because it runs past its own start.
  // Two equal neighbours fail at once.
  int falls = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int v = a[i].value;
    if (v < 0 || v > 36000) return false;
    if (i > 0 && v <= a[i - 1].value) {
      if (v == a[i - 1].value || ++falls > 1) return false;
    }
  }
  return falls == 0 || a.back().value < a.front().value;
}

// Gives the points of t the angles of the angle list (1/100 degree) when the counts agree.
// Angles that cannot be read, lie outside 0 to 360 or do not rise leave the points at even
// spacing and set invalidanglesfound.
void applyangles(tradiilist& t, const tradiilist& angles) {
  const int n = t.readcount();
  // Bad angles are reported before the counts are compared, so they are flagged even when the
  // number of angles differs from the number of points.
  if (n > 0 && angles.readcount() > 0 && (angles.damaged() || !risingangles(angles))) {
    t.errors.invalidanglesfound = true;
    t.makexylists();
    return;
  }
  if (n == 0 || angles.readcount() != n) {
    if (n > 0) t.makexylists();
    return;
  }
  // The angle list keeps its angles where a trace keeps its radii, so extractradiuselement returns
  // an angle here: 4550 is passed on as 45.5 degrees.
  tracepointlist points;
  points.reserve(n);
  for (int i = 0; i < n; ++i)
    points.add(tracepointlist::readbackangle(angles.extractradiuselement(i) / 100.0),
               t.extractradiuselement(i));
  t.load(points);
}

int findlabel(const StringList& list, std::string_view tag) {
  for (int i = 0; i < list.Count(); ++i)
    if (samelabel(omalabel(list[i]), tag)) return i;
  return -1;
}

}  // namespace

// Fills self and, when given, the two eye lists. self becomes the right trace if that block
// reached its stated point count, otherwise the mirror image of the last block closed. The result
// is false when a data record cannot be decoded, a trace is damaged, an exception is thrown or
// self ends up without points; the lists passed in have been cleared by then, so their old content
// is lost either way.
bool extractradiilistfromomalist2(tradiilist& self, const StringList& omalist,
                                  tradiilist* rightlist, tradiilist* leftlist, bool trcfmt) {
  try {
    const std::string fmtlabel = trcfmt ? "TRCFMT" : "ZFMT";
    const std::string rlabel = trcfmt ? "R" : "Z";
    const std::string alabel = trcfmt ? "A" : "ZA";
    self.init();
    self.Zdata = !trcfmt;
    self.errors.invalidanglesfound = self.errors.invalidvaluesfound = false;
    self.pdoffset = 0;
    self.dbl = 0;
    self.radiilist.Clear();
    self.xlist.Clear();
    self.ylist.Clear();
    self.draw.drawdrilllist.Clear();
    self.retracesetting.clear();
    self.loadedjobnum.clear();

    tradiilist tempright, templeft;
    tradiilist& right = rightlist ? *rightlist : tempright;
    tradiilist& left = leftlist ? *leftlist : templeft;
    for (tradiilist* e : {&right, &left}) {
      e->init();
      e->clear();
      e->checkinggoodtrace = self.checkinggoodtrace;
      e->trcfmtstr.clear();
      e->clearerrors();
      e->Zdata = !trcfmt;
    }
    tradiilist rightangles, leftangles;
    rightangles.Zdata = leftangles.Zdata = true;  // angle values are not radii

    int circr = 0, circl = 0;
    int fcrvr = notgiven, fcrvl = notgiven, ztiltr = notgiven, ztiltl = notgiven;
    bool dblfound = false;
    bool cribskip = false;
    std::string lastformat;    // the most recent format or CRIBFMT value
    std::string blockformat;   // the format value the current block decodes with
    char eye = '\0';           // eye letter of the last format record; 0 when none
    bool pending = false, pendingright = false, fresh = false;
    bool rightcomplete = false;
    tradiilist* lastblock = nullptr;

    // Closes the current block and notes whether the right eye is complete: 380 points against a
    // stated 400 is not. It must run before lastformat is replaced, because the expected count is
    // read from there. Clearing eye makes later data records be skipped until a new format record,
    // and clearing pending makes a repeated call harmless.
    auto finishblock = [&]() {
      if (!pending) return;
      const int expected = expectedpoints(lastformat);
      if (pendingright) {
        if (right.readcount() >= expected) rightcomplete = true;
        lastblock = &right;
      } else {
        lastblock = &left;
      }
      pending = false;
      eye = '\0';
    };

    for (const auto& line : omalist) {
      const auto eq = line.find('=');
      const std::string_view label =
          eq == std::string::npos ? std::string_view(line) : std::string_view(line).substr(0, eq);
      const std::string_view value =
          eq == std::string::npos ? std::string_view() : std::string_view(line).substr(eq + 1);
      // Data labels have to match letter for letter. A bare "R=" is too short to be data and ends
      // the block through the last branch.
      const bool isdata = (label == rlabel || label == alabel) && line.size() > 2;
      // The drill, DBL, CIRC, FCRV, ZTILT and underscore records handled in these branches do not
      // call finishblock, so they may stand between the data records of a block without cutting it
      // short.
      if (label == "DRILL" || label == "DRILLE") {
        self.draw.drawdrilllist.Add(line);
      } else if (samelabel(label, "DBL")) {
        // The first DBL that is not 0 wins. In a two-eye value the left half is used when the
        // right is blank: ";18.00" gives 1800.
        if (!dblfound) {
          std::string v(value);
          if (v.find(';') != std::string::npos) {
            std::string r, l;
            omasplitpair(v, r, l);
            v = r.empty() ? l : r;
          }
          self.dbl = texttohundredths(v);
          dblfound = self.dbl != 0;
        }
      } else if (samelabel(label, "_RETRACE")) {
        self.retracesetting = std::string(value);
      } else if (samelabel(label, "_JOBNUM")) {
        self.loadedjobnum = std::string(value);
      } else if (samelabel(label, "_PDOFFSET")) {
        self.pdoffset = texttohundredths(std::string(value));
      } else if (samelabel(label, "CRIBFMT")) {
        finishblock();
        cribskip = true;
        lastformat = std::string(value);
      } else if (samelabel(label, "CIRC")) {
        // A single CIRC value belongs to the right eye alone, unlike FCRV and ZTILT, where
        // readcurve gives it to both.
        const auto p = value.find(';');
        if (p == std::string_view::npos) {
          circr = texttohundredths(std::string(value));
          circl = 0;
        } else {
          circr = texttohundredths(std::string(value.substr(0, p)));
          circl = texttohundredths(std::string(value.substr(p + 1)));
        }
      } else if (samelabel(label, "FCRV")) {
        readcurve(std::string(value), fcrvr, fcrvl);
      } else if (samelabel(label, "ZTILT")) {
        readcurve(std::string(value), ztiltr, ztiltl);
      } else if (samelabel(label, "TRCFMT") || samelabel(label, "ZFMT")) {
        // Any format record ends the skipping after CRIBFMT; one of the other kind (Z data
        // while reading the trace, or the reverse) ends the current block.
        cribskip = false;
        finishblock();
        if (!samelabel(label, fmtlabel)) continue;
        lastformat = std::string(value);
        if (label != fmtlabel) continue;
        const std::string eyefield = field(value, 3);
        // The fourth field names the eye. Data under any letter but R goes to the left list; a
        // blank field becomes a space so that it still differs from 0, which means no open block.
        // Only R and L store the format in trcfmtstr.
        eye = eyefield.empty() ? ' ' : eyefield[0];
        tradiilist& selected = eye == 'R' ? right : left;
        selected.Zdata = label == "ZFMT";
        if (eye == 'R' || eye == 'L') {
          if (!selected.trcfmtstr.empty()) selected.errors.multipletrcfmt = true;
          selected.trcfmtstr = std::string(value);
          if (!(trcfmt ? selected.supportedTrcFrmt() : selected.supportedZFrmt()))
            selected.errors.invalidtrcfrmt = true;
        }
        blockformat = std::string(value);
        // The old points are cleared at the first data record, not here, so a format record
        // without data does not wipe a block read earlier for the same eye.
        fresh = true;
      } else if (isdata && !cribskip && eye != '\0') {
        const bool toright = eye == 'R';
        tradiilist& target = toright ? right : left;
        tradiilist& angles = toright ? rightangles : leftangles;
        if (fresh) {
          target.clear();
          angles.clear();
          fresh = false;
        }
        pending = true;
        pendingright = toright;
        if (label == rlabel) {
          if (!decodetracerecord(target, value, blockformat)) return false;
        } else {
          angles.checkinggoodtrace = target.checkinggoodtrace;
          if (!decodetracerecord(angles, value, blockformat)) return false;
        }
      } else if (isdata) {
        // R and A records before any format record, or inside a crib block, are skipped.
      } else if (!line.empty()) {
        finishblock();
      }
    }
    finishblock();

    // Angles wait until the pass is over, since A records may come before or after the R records
    // they belong to. They have to be applied before self takes over the points below.
    applyangles(right, rightangles);
    applyangles(left, leftangles);
    if (rightcomplete) {
      self.load(right.radiilist);
    } else if (lastblock) {
      // The block receives the drill lines before mirrorshape reads it. It may be either eye,
      // including a right one that came up short.
      if (lastblock->draw.drawdrilllist.Count() == 0) lastblock->draw.drawdrilllist.Assign(self.draw.drawdrilllist);
      self.mirrorshape(*lastblock);
    }

    const int expected = expectedpoints(lastformat);
    auto finisheye = [&](tradiilist& e, int circ, int fcrv, int ztilt) {
      if (e.readcount() <= 10) return;
      e.fcirc = e.omacirc = circ;
      e.fcrv = fcrv;
      e.ztilt = ztilt;
      if (e.dbl == 0) e.dbl = self.dbl;
      // An eye's own format decides how many points it should have; the last format value seen
      // stands in when the block named neither R nor L. A mismatch is recorded in the eye's errors
      // together with the count found.
      const int want = e.trcfmtstr.empty() ? expected : expectedpoints(e.trcfmtstr);
      if (want != 0 && e.readcount() != want) {
        e.errors.invalidnumberofpoints = true;
        e.errors.errordetail = e.trcfmtstr + " Points=" + padint6(e.readcount());
      }
    };
    finisheye(right, circr, fcrvr, ztiltr);
    finisheye(left, circl, fcrvl, ztiltl);

    const tradiilist& source = rightcomplete ? right : left;
    self.fcirc = source.fcirc;
    self.omacirc = source.omacirc;
    self.fcrv = source.fcrv;
    self.ztilt = source.ztilt;
    self.trcfmtstr = source.trcfmtstr;

    if (self.draw.drawdrilllist.Count() > 0) {
      if (right.readcount() > 10) {
        right.draw.drawdrilllist.Assign(self.draw.drawdrilllist);
        right.draw.drilleye = u'R';
      }
      if (left.readcount() > 10) {
        left.draw.drawdrilllist.Assign(self.draw.drawdrilllist);
        left.draw.drilleye = u'L';
      }
    }
    // Damaged values refuse the whole record set; the eye lists and this trace say why.
    for (const tradiilist* e : {&right, &left}) {
      if (e->errors.invalidanglesfound) self.errors.invalidanglesfound = true;
      if (e->errors.invalidvaluesfound) self.errors.invalidvaluesfound = true;
    }
    if (self.damaged()) return false;
    return self.readcount() > 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool extractradiilistfromomalist(tradiilist& self, const StringList& omalist, bool trcfmt) {
  return extractradiilistfromomalist2(self, omalist, nullptr, nullptr, trcfmt);
}

// self is reset before the file is opened, so after a failed read it does not still show the DBL
// of an earlier job.
bool extractradiilistfromomafile(tradiilist& self, const std::string& datafilename,
                                 bool trcfmt) {
  self.dbl = 0;
  self.init();
  tomafileobj o;
  if (!o.readomafile(datafilename)) return false;
  o.omastrtolist();
  return extractradiilistfromomalist(self, o.omalist, trcfmt);
}

bool extractradiilistfromomafile2(tradiilist& self, const std::string& datafilename,
                                  tradiilist* r, tradiilist* l, bool trcfmt) {
  self.dbl = 0;
  self.init();
  tomafileobj o;
  if (!o.readomafile(datafilename)) return false;
  o.omastrtolist();
  const bool ok = extractradiilistfromomalist2(self, o.omalist, r, l, trcfmt);
  // The frame data is filled in even when the trace could not be read; the return value speaks for
  // the trace alone.
  extractframedata(self, o.omalist);
  return ok;
}

// Labels that are not in the list give empty text. frameqzrtype comes last because it is worked
// out from the three fields set just before it.
void extractframedata(tradiilist& self, const StringList& omalist) {
  auto value = [&omalist](std::string_view tag) {
    const int i = findlabel(omalist, tag);
    return i < 0 ? std::string() : omavalue(omalist[i]);
  };
  self.frame.framename = value("FRAM");
  self.frame.framebridge = texttoint(value("BRGSIZ"));
  self.frame.frameeye = texttoint(value("EYESIZ"));
  self.frame.frameftyp = texttoint(value("FTYP"));
  self.frame.frameetyp = texttoint(value("ETYP"));
  self.frame.frametypecode = value("_FTYPECODE");
  self.frame.frameqzrtype = ftyptoframetype(self.frame.frameftyp, self.frame.frameetyp, self.frame.frametypecode);
}

// Copies the angle records as raw text, without decoding them. A format record selects and clears
// the list for its eye, R for the right and anything else for the left, and the angle lines that
// follow go there until the next format record. A null list makes its lines be skipped. True means
// at least one line was copied.
bool extractanglelistfromomalist2(const StringList& omalist, StringList* rightlist,
                                  StringList* leftlist, bool trcfmt) {
  try {
    const std::string fmtlabel = trcfmt ? "TRCFMT" : "ZFMT";
    const std::string alabel = trcfmt ? "A" : "ZA";
    StringList* selected = nullptr;
    bool copied = false;
    for (const auto& line : omalist) {
      const std::string label = omalabel(line);
      if (label == fmtlabel) {
        const std::string eye = field(omavalue(line), 3);
        selected = !eye.empty() && eye[0] == 'R' ? rightlist : leftlist;
        if (selected) selected->Clear();
      } else if (label == alabel && line.size() > 2 && selected) {
        selected->Add(line);
        copied = true;
      }
    }
    return copied;
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// Writes FCRV or ZTILT from the two eyes' values (notgiven written as "?").
void writecurve(StringList& list, std::string_view label, int right, int left, int& pos) {
  auto text = [](int v) { return v == notgiven ? std::string("?") : hundredthspoint(v); };
  std::string rt = text(right), lt = text(left);
  const int i = findlabel(list, label);
  // A record already in the list is rewritten where it stands and pos does not move. With
  // FCRV=4.25;4.00 on record, right 0 and left 600 give 4.25;6.00, as 425 is above the limit of
  // 50.
  if (i >= 0) {
    std::string oldr, oldl;
    omasplitpair(omavalue(list[i]), oldr, oldl);
    // A value of 0 keeps a real curve the record already holds.
    if (right == 0 && std::abs(texttohundredths(oldr)) > 50) rt = oldr;
    if (left == 0 && std::abs(texttohundredths(oldl)) > 50) lt = oldl;
    list.Put(i, std::string(label) + "=" + rt + ";" + lt);
    return;
  }
  if (rt == "?" && lt == "?") return;
  const std::string line = std::string(label) + "=" + rt + ";" + lt;
  if (pos >= list.Count())
    list.Add(line);
  else
    list.Insert(pos, line);
  ++pos;
}

}  // namespace

// Replaces the records of one kind, outline or Z. Either list may be null. An eye with 10 points
// or fewer is not written, yet its old records are removed all the same, so a caller that wants to
// keep them must pass that eye too.
bool passradiilisttoomalist2(StringList& omalist, tradiilist* rightlist, tradiilist* leftlist,
                             bool trcfmt) {
  const bool rightin = rightlist && rightlist->readcount() > 10;
  const bool leftin = leftlist && leftlist->readcount() > 10;
  // A damaged trace is never written; the list is left as it was.
  if ((rightin && rightlist->damaged()) || (leftin && leftlist->damaged())) return false;
  const bool dblexisted = findlabel(omalist, "DBL") >= 0;
  // HBOX, VBOX and CIRC are dropped because they are rebuilt from the traces below; CIRC3D is not
  // rebuilt. DBL, FCRV and ZTILT are missing here on purpose of the later steps, which update them
  // in place.
  static constexpr std::string_view tracelabels[] = {"TRCFMT", "R",    "A",      "HBOX",
                                                     "VBOX",   "CIRC", "CIRC3D", "INSERTTRCFMT"};
  static constexpr std::string_view zlabels[] = {"ZFMT", "Z", "ZA", "INSERTZFMT"};
  // One pass over the list: the old trace records are dropped, the rest kept in order.
  int pos = -1;
  std::vector<std::string> kept;
  kept.reserve(static_cast<std::size_t>(omalist.Count()));
  for (const auto& line : omalist) {
    const auto eq = line.find('=');
    const std::string_view label =
        eq == std::string::npos ? std::string_view(line) : std::string_view(line).substr(0, eq);
    bool remove = false;
    if (trcfmt) {
      for (const auto l : tracelabels)
        if (samelabel(label, l)) remove = true;
    } else {
      for (const auto l : zlabels)
        if (samelabel(label, l)) remove = true;
    }
    // pos becomes the index, among the kept records, of the first one dropped, so the new block
    // lands where the old one began: two records ahead of TRCFMT give 2.
    if (!remove)
      kept.push_back(line);
    else if (pos < 0)
      pos = static_cast<int>(kept.size());
  }
  if (static_cast<int>(kept.size()) != omalist.Count()) {
    omalist.Clear();
    for (auto& line : kept) omalist.Add(line);
  }
  // With nothing dropped, the new records go in after the first three, or at the end of a shorter
  // list.
  if (pos < 0) pos = 3;
  auto insert = [&omalist, &pos](const std::string& line) {
    if (pos >= omalist.Count())
      omalist.Add(line);
    else
      omalist.Insert(pos, line);
    ++pos;
  };
  const std::string fmtlabel = trcfmt ? "TRCFMT=" : "ZFMT=";
  for (auto [list, in, eye] : {std::tuple<tradiilist*, bool, char>{rightlist, rightin, 'R'},
                               {leftlist, leftin, 'L'}}) {
    if (!in) continue;
    tradiilist& t = *list;
    if (!t.trcfmtstr.empty()) {
      // A known format is kept, but its count and eye are set from the actual list, since the
      // points may have been mirrored or come from elsewhere. Modes other than '3' become '1' and
      // a blank source becomes 'F'.
      ttrcfmtsetting f;
      f.decodetrcfmtstr(t.trcfmtstr);
      f.points = t.readcount();
      f.eye = eye;
      if (f.trcfmtmode != '3') f.trcfmtmode = '1';
      if (f.source == '\0' || f.source == ' ') f.source = 'F';
      f.encodetrcfmtstr(t.trcfmtstr);
    } else {
      t.trcfmtstr = "1;" + inttotext(t.readcount()) + (eye == 'R' ? ";E;R;F" : ";E;L;F");
    }
    std::string binary;
    // The format record goes in ahead of its data, because the reader decodes each data record
    // with the format seen before it.
    if (t.trcfmtstr[0] == '3' && t.makebinaryradiilist(binary, trcfmt)) {
      insert(fmtlabel + t.trcfmtstr);
      insert(binary);
    } else {
      // A jump too large for the binary form is written in ASCII instead.
      if (t.trcfmtstr[0] == '3') t.trcfmtstr[0] = '1';
      insert(fmtlabel + t.trcfmtstr);
      StringList records;
      (void)t.makeasciiradiilist(records, trcfmt);
      for (const auto& r : records) insert(r);
    }
  }
  if (trcfmt) {
    std::string a[2], b[2], c[2];
    int k = 0;
    for (auto [list, in] : {std::pair<tradiilist*, bool>{rightlist, rightin}, {leftlist, leftin}}) {
      if (in) {
        // A box that is already set is written as it is, so a caller that has changed the points
        // must call findabed itself to get fresh values.
        if (list->a == 0) list->findabed();
        a[k] = hundredthspoint(list->a);
        b[k] = hundredthspoint(list->b);
        c[k] = hundredthspoint(list->circ());
      }
      // Advances for a missing eye too, which keeps the left value in the second half:
      // HBOX=;52.00.
      ++k;
    }
    insert("HBOX=" + a[0] + ";" + a[1]);
    insert("VBOX=" + b[0] + ";" + b[1]);
    insert("CIRC=" + c[0] + ";" + c[1]);
    // The right eye's DBL is preferred and the left one is used when it is 0. If both are 0, a DBL
    // record already in the list stays as it was.
    int dbl = rightlist && rightlist->dbl != 0 ? rightlist->dbl : (leftlist ? leftlist->dbl : 0);
    if (dbl != 0) {
      const int i = findlabel(omalist, "DBL");
      if (dblexisted && i >= 0)
        omalist.Put(i, omalabel(omalist[i]) + "=" + hundredthspoint(dbl));
      else
        insert("DBL=" + hundredthspoint(dbl));
    }
    for (auto [label, r, l] :
         {std::tuple<const char*, int, int>{"FCRV", rightlist ? rightlist->fcrv : notgiven,
                                            leftlist ? leftlist->fcrv : notgiven},
          {"ZTILT", rightlist ? rightlist->ztilt : notgiven,
           leftlist ? leftlist->ztilt : notgiven}}) {
      // With both eyes notgiven the existing record is left untouched; with one known, writecurve
      // puts "?" for the other.
      if (r != notgiven || l != notgiven) writecurve(omalist, label, r, l, pos);
    }
  }
  return true;
}
