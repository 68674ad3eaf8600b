/*
 * Turns a job's records into the record list sent to a device, steered by a settings object that
 * setoutput must fill first. createoutputfile settles the eyes, writes the trace in the device's
 * format, copies the requested labels and drill records, and then runs a chain of passes that
 * rewrite the output list in place. The order of these passes matters, because many read values
 * that earlier ones wrote or left in the list. The run also has side effects: it fills in some of
 * the job's own records and may change the eye flags and the drill form in the settings object.
 */
#include "traces/omaoutput.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "traces/trcfmt.h"
#include "traces/lensoptics.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"
#include "traces/trcfmt.h"

namespace {

// The table a new output holds: empty, it matches nothing.
class emptymacrotable final : public tmacrolookup {
 public:
  // -1 means no match; the material id step writes a table number only when the result is 0 or
  // more.
  int findmacro(int, char, int) const override { return -1; }
};

std::string trimmedtext(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// Lookups and edits of the output list (labels ignoring case, first record).
int outindex(const StringList& list, std::string_view tag) {
  // The first match wins, so outvalue and outset read and change only the first of several records
  // with the same label.
  for (int i = 0; i < list.Count(); ++i)
    if (samelabel(omalabel(list[i]), tag)) return i;
  return -1;
}

bool outhas(const StringList& list, std::string_view tag) { return outindex(list, tag) >= 0; }

std::string outvalue(const StringList& list, std::string_view tag) {
  const int i = outindex(list, tag);
  return i < 0 ? std::string() : omavalue(list[i]);
}

// Replaces in place, which keeps the record's position, and appends when the label is absent. A
// caller that must not create a record has to check outhas first.
void outset(StringList& list, std::string_view tag, const std::string& value) {
  const int i = outindex(list, tag);
  const std::string line = std::string(tag) + "=" + value;
  if (i >= 0)
    list.Put(i, line);
  else
    list.Add(line);
}

void outremoveall(StringList& list, std::string_view tag) {
  for (int i = list.Count() - 1; i >= 0; --i)
    if (samelabel(omalabel(list[i]), tag)) list.Delete(i);
}

// Replaces every occurrence of what (ignoring case) by with.
std::string replacenocase(std::string text, std::string_view what, std::string_view with) {
  // An empty search text would match at every position without moving past the text, and the loop
  // would never end.
  if (what.empty()) return text;
  std::size_t pos = 0;
  while (pos + what.size() <= text.size()) {
    if (samelabel(std::string_view(text).substr(pos, what.size()), what)) {
      text.replace(pos, what.size(), with);
      // Continues behind the inserted text, so a replacement is never searched again.
      pos += with.size();
    } else {
      ++pos;
    }
  }
  return text;
}

bool containsnocase(std::string_view text, std::string_view what) {
  if (what.size() > text.size()) return false;
  for (std::size_t i = 0; i + what.size() <= text.size(); ++i)
    if (samelabel(text.substr(i, what.size()), what)) return true;
  return false;
}

bool istracerecordlabel(std::string_view label) {
  for (const char* l : {"R", "Z", "A", "ZA", "ZFMT", "TRCFMT", "HBOX", "VBOX", "CIRC3D", "CIRC"})
    if (label == l) return true;
  return false;
}

// A format for one eye: the trace's own format with the target's mode, or the target itself,
// with the eye letter.
std::string eyeformat(const std::string& own, const ttrcfmtsetting& target, char eye) {
  // Works on a local copy, because target is the shared device setting and the eye letter differs
  // between the two calls.
  ttrcfmtsetting f;
  if (own.empty()) {
    f.copyfrom(target);
  } else {
    // The trace keeps its own decoded format and takes only the mode from the device setting.
    f.decodetrcfmtstr(own);
    f.trcfmtmode = target.trcfmtmode;
  }
  f.eye = eye;
  std::string s;
  f.encodetrcfmtstr(s);
  return s;
}

// The target becomes the mirror image of the source, with its curve and tilt.
void mirrorinto(tradiilist& target, const tradiilist& source) {
  target.mirrorshape(source);
  target.fcrv = source.fcrv;
  target.ztilt = source.ztilt;
}

// A refractive index as a whole number times 1000: a value below 2 is a decimal index.
int indexvalue(const std::string& text) {
  const double v = texttofloat(text);
  // "1.498" gives 1498, while "1498" is already in thousandths and is only rounded.
  if (v < 2) return roundint(static_cast<long double>(v) * 1000.0L);
  return texttoroundint(text);
}

}  // namespace

// Each comma-separated code fills one or two of three slots: basic type, segment and addition to
// it. "FT,AS" sets "BI", "FT" and "AS" and returns "BI FT AS". A later code overwrites a slot set
// earlier, and unknown codes are ignored. Codes are compared exactly, without trimming.
std::string ltyptoltype(const std::string& ltyp) {
  std::string slot[3];
  std::size_t start = 0;
  for (;;) {
    const auto p = ltyp.find(',', start);
    const std::string code = ltyp.substr(start, p == std::string::npos ? p : p - start);
    if (code == "SV") slot[0] = "SV";
    else if (code == "BI") slot[0] = "BI";
    else if (code == "CT") slot[0] = "BI", slot[1] = "CT";
    else if (code == "EX") slot[0] = "BI", slot[1] = "EX";
    else if (code == "FT") slot[0] = "BI", slot[1] = "FT";
    else if (code == "LT") slot[0] = "SV", slot[2] = "LT";
    else if (code == "PS") slot[0] = "SV";
    else if (code == "RD") slot[0] = "BI", slot[1] = "RD";
    else if (code == "AS") slot[2] = "AS";
    else if (code == "AT") slot[2] = "AT";
    // Tested after the code has been handled, so the last one, which has no comma behind it, still
    // counts.
    if (p == std::string::npos) break;
    start = p + 1;
  }
  std::string s = slot[0];
  if (!slot[1].empty()) s += " " + slot[1];
  if (!slot[2].empty()) s += " " + slot[2];
  return s;
}

// Starts with a table that matches nothing, so a lookup works before a real table is assigned.
tomaoutputobj::tomaoutputobj() : UseMacroObj(std::make_unique<emptymacrotable>()) {}

tomaoutputobj::~tomaoutputobj() = default;

// While either option is on, the trace of the eye not being made is kept after resampling.
bool tomaoutputobj::mirroring() const { return MirrorGlazing || Mirrorlargest; }

// Stores the pointers, not copies: both formats and the tag list must outlive the call to
// createoutputfile. A null format skips the output of that kind of trace.
void tomaoutputobj::setoutput(ttrcfmtsetting* atf, ttrcfmtsetting* azf, bool aright, bool aleft,
                              const StringList* ataglist) {
  tf = atf;
  // This writes into the caller's own format object, not into a copy.
  if (tf && (tf->source == '\0' || tf->source == ' ')) tf->source = 'F';
  zf = azf;
  righteyeonly = aright;
  lefteyeonly = aleft;
  taglist = ataglist;
  // createoutputfile does nothing until this is set.
  dataloaded = true;
}

void tomafileobj::createoutputfile(tomaoutputobj& o, StringList& out) {
  // The list is not cleared here. Records already in it would be found by the later lookups, so it
  // should come in empty.
  if (!o.dataloaded || !o.taglist) return;

  // 1. Eyes, from SPH (or LNAM).
  {
    std::string sph = findvalue("SPH");
    if (sph.empty()) sph = findvalue("LNAM");
    std::string r, l;
    omasplitpair(sph, r, l);
    r = trimmedtext(r);
    l = trimmedtext(l);
    // A power or name for only one eye overrides the flags given to setoutput: SPH=";-1.25" makes
    // a left-eye job. With both eyes filled, or both empty, the flags stay as given.
    if (r.empty() && !l.empty()) {
      o.righteyeonly = false;
      o.lefteyeonly = true;
    } else if (!r.empty() && l.empty()) {
      o.righteyeonly = true;
      o.lefteyeonly = false;
    }
  }
  // Equal flags mean both eyes, whether both are set or neither is. Past this test exactly one of
  // them is set.
  const bool botheyes = o.righteyeonly == o.lefteyeonly;
  out.Add(botheyes ? "DO=B" : o.righteyeonly ? "DO=R" : "DO=L");

  // 2. The trace in the device's format.
  bool tracewritten = false;
  bool jobhastrace = false;
  if (o.SendTraceData) {
    // Radii and z values are held apart, since each kind has its own device format and point
    // count.
    tradiilist right, left, zright, zleft;
    {
      tradiilist t, z;
      (void)extractradiilistfromomalist2(t, omalist, &right, &left, true);
      (void)extractradiilistfromomalist2(z, omalist, &zright, &zleft, false);
    }
    // A compensation beyond 100 either way is ignored, as are traces of 10 points or fewer. It is
    // applied before mirroring, so a mirrored copy already includes it.
    if (o.radiicompensation != 0 && std::abs(o.radiicompensation) <= 100)
      for (tradiilist* t : {&right, &left})
        if (t->readcount() > 10) t->explode(o.radiicompensation);
    if (o.MirrorGlazing) {
      if (right.readcount() > 10 && left.readcount() > 10) mirrorinto(left, right);
      if (zright.readcount() > 10 && zleft.readcount() > 10) mirrorinto(zleft, zright);
    } else {
      // Without MirrorGlazing, only an eye with fewer than 10 points is filled, from the other
      // eye's trace if that has more than 10.
      if (right.readcount() < 10 && left.readcount() > 10)
        mirrorinto(right, left);
      else if (left.readcount() < 10 && right.readcount() > 10)
        mirrorinto(left, right);
    }
    if (o.Mirrorlargest && right.readcount() > 10 && left.readcount() > 10) {
      // The eye with the larger circumference is mirrored onto the other; equal ones are left
      // alone.
      if (left.circ() < right.circ()) mirrorinto(left, right);
      if (right.circ() < left.circ()) mirrorinto(right, left);
    }
    // The right eye's count stands for the job, and the left eye's is used only when the right has
    // no points.
    const int n = right.readcount() > 0 ? right.readcount() : std::max(left.readcount(), 0);
    jobhastrace = n != 0;
    if (o.tf && o.tf->spacing == 'E')
      for (tradiilist* t : {&right, &left})
        if (t->readcount() > 0 && t->unevenfmt()) (void)t->converttoeven();
    const std::string jobcirc = findvalue("CIRC");
    // A point count of 0 in the format means the trace keeps its own count.
    if (o.tf && o.tf->points != 0 && o.tf->points != n) {
      std::string cr, cl;
      omasplitpair(jobcirc, cr, cl);
      for (tradiilist* t : {&right, &left}) {
        if (t->readcount() <= 0) continue;
        t->convertshape(o.tf->points);
        const int c = texttohundredths(t == &right ? cr : cl);
        // The circumference is set from the job's CIRC record for that eye, so resampling does not
        // replace the stated value.
        t->omacirc = c;
        t->fcirc = c;
      }
      if (o.righteyeonly && !o.mirroring()) left.clear();
      if (o.lefteyeonly && !o.mirroring()) right.clear();
    }
    if (jobhastrace && o.tf && (right.readcount() > 0 || left.readcount() > 0)) {
      out.Add("INSERTTRCFMT");
      right.trcfmtstr = eyeformat(right.trcfmtstr, *o.tf, 'R');
      left.trcfmtstr = eyeformat(left.trcfmtstr, *o.tf, 'L');
      (void)passradiilisttoomalist2(out, &right, &left, true);
      // From here on the requested trace labels are dropped and the job's own trace records are
      // not copied, or the trace would be sent twice.
      tracewritten = true;
    }
    const int m = zright.readcount() > 0 ? zright.readcount() : std::max(zleft.readcount(), 0);
    if (o.zf && o.zf->points != 0 && !o.IgnoreZ && m != o.zf->points) {
      for (tradiilist* t : {&zright, &zleft}) {
        // With its own format emptied, eyeformat takes the whole device format for the z values
        // and not just its mode.
        t->trcfmtstr.clear();
        if (t->readcount() > 0) t->convertshape(o.zf->points);
      }
      if (o.righteyeonly && !o.mirroring()) zleft.clear();
      if (o.lefteyeonly && !o.mirroring()) zright.clear();
    }
    if ((zright.readcount() > 0 || zleft.readcount() > 0) && !o.IgnoreZ && o.zf &&
        o.zf->points != 0) {
      out.Add("INSERTZFMT");
      zright.trcfmtstr = eyeformat(zright.trcfmtstr, *o.zf, 'R');
      zleft.trcfmtstr = eyeformat(zleft.trcfmtstr, *o.zf, 'L');
      (void)passradiilisttoomalist2(out, &zright, &zleft, false);
      tracewritten = true;
    }
    // The job's stated circumference has the last word over any CIRC already written with the
    // trace.
    if (!jobcirc.empty()) outset(out, "CIRC", jobcirc);
  }

  // 3. The requested labels.
  std::vector<std::string> labels;
  bool ltyperequested = false;
  for (const auto& line : *o.taglist) {
    if (samelabel(trimmedtext(line), "LTYPE")) ltyperequested = true;
    std::size_t start = 0;
    // A line may hold several labels: "SPH;CYL" gives two entries.
    for (;;) {
      const auto p = line.find(';', start);
      labels.push_back(line.substr(start, p == std::string::npos ? p : p - start));
      if (p == std::string::npos) break;
      start = p + 1;
    }
  }
  for (auto it = labels.begin(); it != labels.end(); ++it)
    if (samelabel(trimmedtext(*it), "DO")) {
      // DO was already written as the first record. The loop must stop here, because erase
      // invalidates the iterator.
      labels.erase(it);
      break;
    }
  {
    std::vector<std::string> kept;
    for (const auto& raw : labels) {
      const std::string label = trimmedtext(raw);
      if (label.empty()) continue;
      if (label == "CRIBFMT" && !o.SendCribfmt) continue;
      // DBL is skipped only if the output already holds a value for it; an empty record does not
      // count.
      if (label == "DBL" && !outvalue(out, "DBL").empty()) continue;
      if (tracewritten && istracerecordlabel(label)) continue;
      kept.push_back(label);
    }
    labels.swap(kept);
  }
  // Looks at the live list by reference, so a label removed later no longer counts as requested.
  auto requested = [&labels](std::string_view tag) {
    for (const auto& l : labels)
      if (samelabel(l, tag)) return true;
    return false;
  };

  // 4. The job's own trace records when the trace was not rewritten.
  if (jobhastrace && !tracewritten && o.SendTraceData)
    for (const auto& record : omalist)
      if (istracerecordlabel(omalabel(record))) out.Add(record);

  // 5. Crib format blocks.
  if (o.SendCribfmt) {
    for (int i = 0; i < omalist.Count(); ++i) {
      if (omalabel(omalist[i]) != "CRIBFMT") continue;
      out.Add(omalist[i]);
      int k = i + 1;
      // A block is the CRIBFMT record and the R and A records right behind it; the first other
      // label ends it.
      for (; k < omalist.Count(); ++k) {
        const std::string label = omalabel(omalist[k]);
        if (label != "R" && label != "A") break;
        out.Add(omalist[k]);
      }
      // The loop's own increment then lands on the first record after the block, which may itself
      // start a new one. With CRIBFMT at 4 and R at 5 and 6, k is 7, i becomes 6 and the next pass
      // looks at 7.
      i = k - 1;
    }
    for (auto it = labels.begin(); it != labels.end(); ++it)
      if (*it == "CRIBFMT") {
        // The blocks are already written, so the label must not be copied again in step 7.
        labels.erase(it);
        break;
      }
  }

  // 6. Job records filled in before the labels are copied.
  if (requested("DIAM")) setomatag("DIAM", findvalue("DIA"));
  if (requested("AXIS")) setomatag("AXIS", findvalue("GAX"));
  if (requested("FLATA") && findtagindex("ELLH") >= 0 && o.UseOvalling) {
    setomatag("FLATA", findvalue("CRIB"));
    setomatag("FLATB", findvalue("ELLH"));
  }
  // Without ovalling both values are taken from _TREP and so are equal.
  if (!o.UseOvalling && findtagindex("_TREP") >= 0) {
    const std::string trep = findvalue("_TREP");
    setomatag("CRIB", trep);
    setomatag("ELLH", trep);
  }

  // 7. Copy the labels.
  std::vector<std::string> drilllabels;
  for (const auto& label : labels) {
    // Drill and engraving labels can stand for many records, so step 8 handles them by walking the
    // whole job.
    if (label == "DRILL" || label == "ENGMARK" || label == "DRILLE") {
      drilllabels.push_back(label);
      // Asking for DRILLE switches the output to that form; the setting stays on in o after this
      // call.
      if (label == "DRILLE") o.usedrillE = true;
      continue;
    }
    std::string value = findvalue(label);
    if (value.empty()) {
      // A label without a value is left out, unless the device wants it marked as unknown.
      if (o.sendquestionmark) out.Add(label + "=?");
      continue;
    }
    const bool twoeye = value.find(';') != std::string::npos;
    if (botheyes) {
      // An unknown eye takes the other eye's value: "?;12" becomes 12 for both.
      if (o.IgnoreZ && value.find('?') != std::string::npos && twoeye) {
        std::string r, l;
        omasplitpair(value, r, l);
        if (r == "?" && l != "?") r = l;
        if (l == "?" && r != "?") l = r;
        value = omajoinpair(r, l);
      }
      out.Add(label + "=" + value);
    } else if (o.lefteyeonly) {
      std::string r, l;
      omasplitpair(value, r, l);
      // Only the made eye's field is sent, but the pair form stays. With 20;21 a left-eye job
      // sends " ;21" and a right-eye job "20;". A value without ";" goes out whole.
      out.Add(twoeye ? label + "= ;" + l : label + "=" + value);
    } else {
      std::string r, l;
      omasplitpair(value, r, l);
      out.Add(twoeye ? label + "=" + r + ";" : label + "=" + value);
    }
  }

  // 8. Drill records.
  if (!drilllabels.empty()) {
    auto inlabels = [&drilllabels](const std::string& label) {
      for (const auto& l : drilllabels)
        if (l == label) return true;
      return false;
    };
    // In the both-eyes form one eye's holes stand for both. The first record marked R or L picks
    // that eye, and the other eye's records are skipped so that no hole is sent twice.
    char firsteye = '\0';
    if (o.drillbotheyesform)
      for (const auto& record : omalist) {
        const std::string label = omalabel(record);
        if (label != "DRILL" && label != "DRILLE") continue;
        drilllinedefn d;
        d.decodedrill(record);
        if (d.eyecode == 'R' || d.eyecode == 'L') {
          firsteye = d.eyecode;
          break;
        }
      }
    for (const auto& jobrecord : omalist) {
      std::string record = jobrecord;
      const std::string label = omalabel(record);
      const bool drill = label == "DRILL" || label == "DRILLE";
      if (drill && o.drillbotheyesform) {
        drilllinedefn d;
        d.decodedrill(record);
        if (d.eyecode != 'B') {
          if (d.eyecode != firsteye) continue;
          if (firsteye == 'R') {
            // Right-eye holes need only the new eye letter in the text, while left-eye holes are
            // also mirrored below.
            record = replacenocase(record, "=R", "=B");
          } else {
            d.eyecode = 'B';
            d.mirror();
            record = d.encodedrill();
          }
        }
      }
      if (label == "DRILL" && o.usedrillE) {
        drilllinedefn d;
        // The record is decoded here, after any change to the both-eyes form, so the converted
        // line carries that change.
        d.decodedrill(record);
        // Here and in the branches below, a drill record without a positive diameter is not sent.
        if (d.diameter > 0) out.Add(d.toDrillE());
      } else if (label == "DRILLE" && !o.usedrillE) {
        drilllinedefn d;
        d.decodedrill(record);
        if (d.diameter > 0) out.Add(d.fromDrillE());
      } else if (inlabels(label)) {
        // Drill records are decoded and encoded again, while other labels, such as ENGMARK, are
        // copied unchanged.
        if (label.rfind("DRILL", 0) == 0) {
          drilllinedefn d;
          d.decodedrill(record);
          if (d.diameter > 0) out.Add(d.encodedrill());
        } else {
          out.Add(record);
        }
      }
    }
  }

  // 9. LTYPE from the job's LTYP.
  if (ltyperequested && !outhas(out, "LTYPE")) {
    std::string r, l;
    omasplitpair(findvalue("LTYP"), r, l);
    out.Add("LTYPE=" + omajoinpair(ltyptoltype(r), ltyptoltype(l)));
  }

  // 10. Near and far PD for bifocals and executives.
  {
    std::string r, l;
    // Reads LTYP from the output, so it has to run before step 11 may remove that record. If LTYP
    // was not copied, neither rule below applies.
    omasplitpair(outvalue(out, "LTYP"), r, l);
    if (o.SendNearasfar && (containsnocase(r, "BI") || containsnocase(l, "BI")) &&
        outhas(out, "NPD"))
      outset(out, "IPD", outvalue(out, "NPD"));
    if ((containsnocase(r, "EX") || containsnocase(l, "EX")) && outhas(out, "IPD"))
      outset(out, "NPD", outvalue(out, "IPD"));
  }

  // 11.
  if (!o.SendPinb) {
    outremoveall(out, "PINB");
    outremoveall(out, "FPINB");
  }
  if (!o.SendLtyp) outremoveall(out, "LTYP");

  // 12. Prism.
  if (o.DoNotSendPrism) {
    // The records stay in the output with a zero value; absent ones are not created.
    for (const char* tag : {"KPRVM", "KPRVA", "RPRVM", "RPRVA", "GPRVM", "GPRVA"})
      if (outhas(out, tag)) outset(out, tag, "0.00");
  } else if (o.SendExcessPrism || o.SendUptoMaxPrism) {
    // Compared with values in hundredths, so the limit is in hundredths as well.
    const int maxp = o.MaxTransmitPrism;
    // Index 0 is the right eye and index 1 the left, here and in the arrays below.
    auto readeyes = [&out](const char* tag, int v[2]) {
      std::string r, l;
      omasplitpair(outvalue(out, tag), r, l);
      v[0] = texttohundredths(r);
      v[1] = texttohundredths(l);
    };
    auto writeeyes = [&out](const char* tag, const int v[2]) {
      if (outhas(out, tag))
        outset(out, tag, omajoinpair(hundredthspoint(v[0]), hundredthspoint(v[1])));
    };
    int k[2], r[2], g[2];
    readeyes("KPRVM", k);
    readeyes("RPRVM", r);
    readeyes("GPRVM", g);
    if (o.SendExcessPrism) {
      // The original values are needed after the reductions, to tell whether KPRVM was 0 and to
      // restore GPRVM.
      const int k0[2] = {k[0], k[1]}, g0[2] = {g[0], g[1]};
      for (int e = 0; e < 2; ++e) {
        // Only a value above the limit is reduced: with a limit of 500, 720 becomes 220 and 450
        // stays 450.
        if (k[e] > maxp) k[e] -= maxp;
        if (r[e] > maxp) r[e] -= maxp;
        if (g[e] > maxp) g[e] -= maxp;
        // Where KPRVM is 0, a positive GPRVM is sent in full.
        if (k0[e] == 0 && g0[e] > 0) g[e] = g0[e];
      }
      writeeyes("KPRVM", k);
      writeeyes("RPRVM", r);
      writeeyes("GPRVM", g);
    }
    // Caps the value at the limit. With both options on it works on the reduced value: with a
    // limit of 300, 720 first becomes 420 and then 300.
    if (o.SendUptoMaxPrism) {
      for (int e = 0; e < 2; ++e) {
        if (k[e] > maxp) k[e] = maxp;
        if (r[e] > maxp) r[e] = maxp;
        if (g[e] > maxp) g[e] = maxp;
      }
      writeeyes("KPRVM", k);
      writeeyes("RPRVM", r);
      writeeyes("GPRVM", g);
    }
  }

  // 13. Reversed segment and centre heights.
  if (o.SegVertRev)
    for (const char* tag : {"SBSGUP", "SBOCUP"}) {
      if (!outhas(out, tag)) continue;
      std::string r, l;
      omasplitpair(outvalue(out, tag), r, l);
      // 3.50 becomes -3.50. A blank field stays blank and does not turn into a zero height.
      auto flip = [](const std::string& h) {
        return trimmedtext(h).empty() ? h : hundredthspoint(-texttohundredths(h));
      };
      outset(out, tag, omajoinpair(flip(r), flip(l)));
    }

  // 14. Prism as the apex angle of a prism of index 1.498, in degrees.
  if (o.PrisminRadians) {
    // Runs after step 12, so it converts the prism as already reduced or capped. The index is
    // passed in thousandths.
    auto apex = [](const std::string& h) {
      return trimmedtext(h).empty() ? std::string()
                                    : hundredthspoint(prismapexangle(texttohundredths(h), 1498));
    };
    std::string r, l;
    omasplitpair(outvalue(out, "KPRVM"), r, l);
    // Written even when the output had no KPRVM, whereas RPRVM is converted only if present.
    outset(out, "KPRVM", omajoinpair(apex(r), apex(l)));
    if (outhas(out, "RPRVM")) {
      omasplitpair(outvalue(out, "RPRVM"), r, l);
      outset(out, "RPRVM", omajoinpair(apex(r), apex(l)));
    }
    outset(out, "PIND", "0;0");
  }

  // 15.
  if (o.SendFinishedsubs) {
    // Taken from the output, so CTHICK has a value here only if an earlier step wrote it.
    outset(out, "GTHK", outvalue(out, "CTHICK"));
    outset(out, "FINCMP", "0;0");
  }

  // 16. No axis 0 or 180.
  if (o.BanLohZeroAxis && outhas(out, "GAX")) {
    std::string r, l;
    omasplitpair(outvalue(out, "GAX"), r, l);
    auto fix = [](const std::string& h) {
      // Rounding comes first, so 179.6 becomes 180 and then 179, and 0.3 becomes 0 and then 1.
      int a = texttoroundint(h);
      if (a == 0) a = 1;
      if (a == 180) a = 179;
      return inttotext(a);
    };
    outset(out, "GAX", omajoinpair(fix(r), fix(l)));
  }

  // 17. Exact curves. The cross-curve label is spelled GCROSS/GCROSSX here, while the list of
  // numeric labels that get decimal points spells it GCROS/GCROSX; both are kept as they are.
  if (o.SendExact) {
    outset(out, "GBASE", outvalue(out, "GBASEX"));
    outset(out, "GCROSS", outvalue(out, "GCROSSX"));
  }

  // 18. Cylinder form.
  if (o.minus_cyl || o.plus_cyl) {
    std::string sr, sl, cr, cl, ar, al;
    omasplitpair(outvalue(out, "SPH"), sr, sl);
    omasplitpair(outvalue(out, "CYL"), cr, cl);
    omasplitpair(outvalue(out, "AX"), ar, al);
    int s[2] = {texttohundredths(sr), texttohundredths(sl)};
    int c[2] = {texttohundredths(cr), texttohundredths(cl)};
    int a[2] = {texttoroundint(ar), texttoroundint(al)};
    // One eye with the unwanted sign is enough to send both through transposecyl. If both options
    // are set, the minus form wins.
    const bool doit = o.minus_cyl ? (c[0] > 0 || c[1] > 0) : (c[0] < 0 || c[1] < 0);
    if (doit) {
      for (int e = 0; e < 2; ++e) transposecyl(s[e], c[e], a[e], o.minus_cyl ? '-' : '+');
      outset(out, "SPH", omajoinpair(hundredthspoint(s[0]), hundredthspoint(s[1])));
      outset(out, "CYL", omajoinpair(hundredthspoint(c[0]), hundredthspoint(c[1])));
      outset(out, "AX", omajoinpair(inttotext(a[0]), inttotext(a[1])));
    }
  }

  // 19. Executive bifocals as single vision.
  if (o.SendExecasSV) {
    const std::string ltype = outvalue(out, "LTYPE");
    // "BI EX" has to be replaced before the bare "EX"; the other way round it would end as "BI SV"
    // instead of "SV".
    const std::string newltype = replacenocase(replacenocase(ltype, "BI EX", "SV"), "EX", "SV");
    if (newltype != ltype) outset(out, "LTYPE", newltype);
    const std::string ltyp = outvalue(out, "LTYP");
    const std::string newltyp = replacenocase(ltyp, "EX", "SV");
    if (newltyp != ltyp) outset(out, "LTYP", newltyp);
    outset(out, "ADD", "0;0");
  }

  // 20.
  if (o.ForceActive) {
    // Both values come from the job itself and are written whether or not the labels were
    // requested.
    outset(out, "FBFCIN", findvalue("FBOCIN"));
    outset(out, "FBFCUP", findvalue("FBOCUP"));
  }

  // 21.
  if (o.BriotAxcell) {
    std::string pr, pl, ar, al;
    omasplitpair(outvalue(out, "PRVM"), pr, pl);
    omasplitpair(outvalue(out, "PRVA"), ar, al);
    // A prism that is given but zero has no direction, so its angle is sent as unknown. An empty
    // prism field leaves the angle alone.
    if (!trimmedtext(pr).empty() && texttohundredths(pr) == 0) ar = "?";
    if (!trimmedtext(pl).empty() && texttohundredths(pl) == 0) al = "?";
    outset(out, "PRVA", omajoinpair(ar, al));
    omasplitpair(outvalue(out, "AX"), ar, al);
    outset(out, "AX", omajoinpair(inttotext(texttoroundint(ar)), inttotext(texttoroundint(al))));
  }

  // 22.
  if (o.LimitLnam && outhas(out, "LNAM")) {
    std::string r, l;
    omasplitpair(outvalue(out, "LNAM"), r, l);
    // Each eye's name is cut to 18 bytes on its own; a shorter one is kept whole.
    outset(out, "LNAM", omajoinpair(r.substr(0, 18), l.substr(0, 18)));
  }

  // 23. Blocking heights of progressive lenses.
  if (o.UsePalBlocking) {
    for (const auto& [to, from] : {std::pair<const char*, const char*>{"SBSGUP", "BCSGUP"},
                                   {"SBSGUP-", "BCSGUP-"}}) {
      // An output value, which may already be adjusted for the eyes, goes before the job's own.
      // Since this runs after step 13, the heights written here are not reversed.
      const std::string v = outhas(out, from) ? outvalue(out, from) : findvalue(from);
      std::string r, l;
      omasplitpair(v, r, l);
      outset(out, to, omajoinpair(r, l));
    }
  }

  // 24. Material id.
  if (requested("LMATID")) {
    std::string idr, idl, mr, ml;
    omasplitpair(findvalue("LMATID"), idr, idl);
    omasplitpair(findvalue("LMATTYPE"), mr, ml);
    bool keepr = false, keepl = false;
    if (!o.PreserveLMatid.empty()) {
      // The list is separated by colons, and the added one lets its last entry match: with
      // "12:34", id "34" is searched as "34:" in "12:34:".
      const std::string preserve = o.PreserveLMatid + ":";
      keepr = !idr.empty() && preserve.find(idr + ":") != std::string::npos;
      keepl = idl == idr ? keepr : !idl.empty() && preserve.find(idl + ":") != std::string::npos;
    }
    // Blanks the field of the eye that is not being made.
    auto written = [&o](const std::string& r, const std::string& l) {
      return omajoinpair(o.lefteyeonly ? std::string() : r, o.righteyeonly ? std::string() : l);
    };
    std::string outr, outl;
    bool ran = false;
    if (o.UseDefaultLMatid) {
      // The material type replaces the id only if both eyes have one that is neither blank nor 0;
      // otherwise the copied LMATID stays.
      if (!trimmedtext(mr).empty() && !trimmedtext(ml).empty() && mr != "0" && ml != "0")
        outset(out, "LMATID", findvalue("LMATTYPE"));
    } else {
      ran = true;
      // The fallback for a lookup without a match: the job's own id, or the material type where
      // there is none.
      outr = idr.empty() ? mr : idr;
      outl = idl.empty() ? ml : idl;
      std::string lr, ll, dr, dl, fr, fl;
      omasplitpair(findvalue("LIND"), lr, ll);
      omasplitpair(findvalue("DIA"), dr, dl);
      omasplitpair(findvalue("_LENTFRNT"), fr, fl);
      auto macro = [&o](const std::string& ind, const std::string& mat, const std::string& dia) {
        return o.UseMacroObj ? o.UseMacroObj->findmacro(indexvalue(ind),
                                                        texttoint(mat) == 3 ? 'M' : 'O',
                                                        texttoroundint(dia))
                             : -1;
      };
      int macror = macro(lr, mr, dr);
      // The left eye needs its own lookup only if its index, material or diameter differs from the
      // right; otherwise it shares the result.
      int macrol = (ll != lr || ml != mr || dl != dr) ? macro(ll, ml, dl) : macror;
      // A filled _LENTFRNT shifts that eye's number by the configured offset, before the test that
      // decides whether the number is used.
      if (!trimmedtext(fr).empty()) macror += o.LenticMacroOffset;
      if (!trimmedtext(fl).empty()) macrol += o.LenticMacroOffset;
      if (macror >= 0) outr = inttotext(macror);
      if (macrol >= 0) outl = inttotext(macrol);
      outset(out, "LMATID", written(outr, outl));
    }
    // Preserved ids are put back last, so they win over both the default and the table. If only
    // one eye is preserved, the other keeps its computed id, or is blank when none was computed.
    if (keepr || keepl) {
      if (keepr && keepl) {
        outset(out, "LMATID", written(idr, idl));
      } else {
        if (!ran) outr.clear(), outl.clear();
        if (keepr) outr = idr;
        if (keepl) outl = idl;
        outset(out, "LMATID", omajoinpair(outr, outl));
      }
    }
  }

  // 25. Bevel compensation on the heights.
  if (o.bevelcompensation != 0) {
    // Converted once to whole hundredths: 0.35 becomes 35, and a height of 18.00 becomes 1800 + 35
    // = 1835, that is 18.35.
    const int comp = roundint(static_cast<long double>(o.bevelcompensation) * 100.0L);
    for (const char* tag : {"OCHT", "SEGHT"}) {
      if (!outhas(out, tag)) continue;
      std::string r, l;
      omasplitpair(outvalue(out, tag), r, l);
      // A record with both eyes blank is left as it is, and a single blank eye stays blank, so the
      // compensation alone never appears as a height.
      if (trimmedtext(r).empty() && trimmedtext(l).empty()) continue;
      auto add = [comp](const std::string& h) {
        return trimmedtext(h).empty() ? h : hundredthspoint(texttohundredths(h) + comp);
      };
      outset(out, tag, omajoinpair(add(r), add(l)));
    }
  }
}
