// The answers to a free-form macro's questions: reading the order's answer text, defaults and
// automatic answers, the check with its one message, and writing the answers back.
#include <cmath>
#include <set>

#include "base/langfile.h"
#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "platform/textcodec.h"
#include "traces/macrodefn.h"

using platform::sametext;
using platform::trimmed;

namespace {

// The "Freeform_Shared" texts, shared by every macro object.
struct freeformtexts {
  std::string notprovided = "Freeform Data has not been provided";
  std::string lessthan = "less than minimum";
  std::string morethan = "more than maximum";
  std::string incorrectstep = "has incorrect step";
  std::string notspecified = "not specified";
  std::string needsvalue = "needs a value";
  std::string numeric = "has to be numeric";
  std::string notpermitted = "is not permitted";
  std::string weighting = "Incorrect weighting totals, has to be 99";
  std::string designer = "Designer ID is not set";
};

// One set of texts for the whole program, made on first use. checkmacro reads translations into
// it, with the English text as the default.
freeformtexts& texts() {
  static freeformtexts t;
  return t;
}

// nearbyint follows the current rounding mode, which is halves to even unless the program changes
// it.
int roundhalfeven(double x) { return static_cast<int>(std::nearbyint(x)); }

bool contains(const std::string& text, const char* sub) { return posnocase(sub, text) > 0; }

std::string line(const StringList& list, int i) { return listitem(list, i); }

}  // namespace

// Turns a single answer into a right;left pair, 5 into 5;5, unless applicable is 1, a pair is
// already there, or the question is an additional one without CommonMacro. An empty answer becomes
// a lone semicolon, which Applydefaults and most of checkmacro treat as unanswered.
void tmacrodefn::doubling(int q) {
  std::string v = (*answerlist)[q];
  if (line(*applicablelist, q) == "1" || v.find(';') != std::string::npos) return;
  if (CommonMacro || Additionalquestionslist->IndexOf((*questionlist)[q]) < 0) answerlist->Put(q, v + ";" + v);
}

// Matches the items to the questions, strictly first and loosely after, then works out the
// disabled questions and the gaze map. The caller's answerstr loses its FFData= prefix, and
// OriginalAnswer keeps the first non-empty text across later calls. answerlist is rebuilt with one
// entry per question, so earlier answers are dropped.
void tmacrodefn::loadmacroanswers(std::string& answerstr, const inpdatadefn& inpdata) {
  AnswersUpdated = false;
  if (samestart(answerstr, "FFData=")) answerstr.erase(0, std::min<std::size_t>(7, answerstr.size()));
  if (OriginalAnswer.empty()) OriginalAnswer = answerstr;
  StringList items;
  splitline(answerstr, items, '|');
  const int count = questionlist->Count();
  answerlist->Clear();
  for (int q = 0; q < count; ++q) answerlist->Add("");
  std::vector<bool> used(static_cast<std::size_t>(items.Count()), false);

  // Strict names go first so that the looser match below cannot take an item that belongs to
  // another question: with fields Tilt and TiltBack, TiltBack=5 goes to TiltBack. When a name
  // occurs twice, the later item wins.
  for (int k = 0; k < items.Count(); ++k) {
    const std::string name = namepart(items[k]);
    std::string value = rawvaluepart(items[k]);
    int q = -1;
    bool exact = false;
    for (int i = 0; i < count && q < 0; ++i)
      if (sametext((*fieldlist)[i], name)) q = i, exact = true;
    for (int i = 0; i < count && q < 0; ++i)
      if (sametext((*fieldlist)[i], name + "Man")) q = i;
    if (q < 0) continue;
    if (exact && value == ";") value.clear();
    answerlist->Put(q, value);
    doubling(q);
    used[static_cast<std::size_t>(k)] = true;
  }

  for (int q = 0; q < count; ++q) {
    if (!(*answerlist)[q].empty()) continue;
    const std::string& field = (*fieldlist)[q];
    bool given = false;
    for (int k = 0; k < items.Count(); ++k) {
      if (used[static_cast<std::size_t>(k)]) continue;
      const std::string name = namepart(items[k]);
      // The search runs on after a match, so the last unused item that fits supplies the answer,
      // and those before it are used up too.
      if (samestart(name, field) || macronamesmatch(name, field)) {
        answerlist->Put(q, rawvaluepart(items[k]));
        used[static_cast<std::size_t>(k)] = true;
        given = true;
      }
    }
    if (given) {
      doubling(q);
      continue;
    }
    if (contains(field, "Pupil")) answerlist->Put(q, inpdata.rpd + ";" + inpdata.lpd);
    // Stays empty when neither eye has a value, so that the question remains unanswered instead of
    // holding a lone semicolon.
    const std::string corr =
        inpdata.rcorr.empty() && inpdata.lcorr.empty() ? std::string() : inpdata.rcorr + ";" + inpdata.lcorr;
    if (contains(field, "Progress")) answerlist->Put(q, corr);
    if (contains(field, "Corrid")) answerlist->Put(q, corr);
  }

  for (int q = 0; q < count; ++q) {
    // An answered, enabled question switches off the unanswered questions in its disallowed list,
    // and checkmacro then spares those the mandatory, text and number checks. A question that has
    // an answer stays enabled even when it is named.
    if ((*answerlist)[q].empty() || (*enabledlist)[q] != "1" || (*disallowedlist)[q].empty()) continue;
    StringList names;
    splitline((*disallowedlist)[q], names, '|');
    for (int i = 0; i < count; ++i)
      if ((*answerlist)[i].empty() && names.IndexOf((*fieldlist)[i]) >= 0) enabledlist->Put(i, "0");
  }

  // The gaze map counts only when it stands alone: a macro without questions and a single Gazemap
  // item, or a macro whose one question is Gazemap. checkmacro asks for it last.
  if (count == 0 && items.Count() == 1) {
    if (sametext(namepart(items[0]), "Gazemap")) GazeMapselected = rawvaluepart(items[0]);
  } else if (count == 1 && sametext((*fieldlist)[0], "Gazemap")) {
    GazeMapselected = (*answerlist)[0];
  } else {
    GazeMapselected.clear();
  }
}

// Fills unanswered questions whose default is numeric; other defaults are left alone. For type 2
// the default is a choice list and only the text before its first colon is taken, so 1:Near:Far
// gives 1. defaultsapplied tells whether this call filled anything.
void tmacrodefn::Applydefaults() {
  defaultsapplied = false;
  for (int q = 0; q < questionlist->Count(); ++q) {
    std::string d = (*defaultlist)[q];
    if ((*typelist)[q] == "2") d = d.substr(0, d.find(':'));
    const std::string answer = line(*answerlist, q);
    if (!numericnotempty(d) || !(answer.empty() || answer == ";")) continue;
    while (answerlist->Count() <= q) answerlist->Add("");
    defaultsapplied = true;
    // A default of 5 becomes 5;5 when it serves both eyes, 5; or ;5 when only the eye of the
    // additional macro takes it, and plain 5 otherwise.
    const std::string& applicable = (*applicablelist)[q];
    if (applicable == "0" || (applicable == "2" && CommonMacro))
      answerlist->Put(q, d + ";" + d);
    else if (applicable == "2")
      answerlist->Put(q, Additionalright ? d + ";" : ";" + d);
    else
      answerlist->Put(q, d);
  }
}

// Rules are source=target pairs parted by a bar. An exact match wins; a source below the first
// pair or above the last takes that pair's target, so the pairs must stand in rising order. With
// 10=A|20=B, 5 gives A, 25 gives B, and 15 leaves aTarget unchanged.
void tmacrodefn::ApplyAutorules(int Qno, const std::string& aSource, std::string& aTarget) const {
  const std::string rules = line(*AutoCalclist, Qno);
  if (rules.empty()) return;
  StringList pairs;
  splitline(rules, pairs, '|');
  if (pairs.Empty()) return;
  for (const std::string& p : pairs)
    if (sametext(namepart(p), aSource)) {
      aTarget = rawvaluepart(p);
      return;
    }
  const std::string first = namepart(pairs[0]), last = namepart(pairs[pairs.Count() - 1]);
  // Numeric sources are compared by value, because as text 9 would sort after 10.
  if (isnumeric(aSource)) {
    const int s = texttohundredths(aSource);
    if (s < texttohundredths(first))
      aTarget = rawvaluepart(pairs[0]);
    else if (s > texttohundredths(last))
      aTarget = rawvaluepart(pairs[pairs.Count() - 1]);
  } else {
    if (aSource < first)
      aTarget = rawvaluepart(pairs[0]);
    else if (aSource > last)
      aTarget = rawvaluepart(pairs[pairs.Count() - 1]);
  }
}

// Tells which eyes a question concerns when the eyes use two macros. Common questions concern each
// entered eye. With only Additionalright set, the additional questions belong to the right eye and
// the remaining ones to the left, hence the crossed flags in the last branch.
void tmacrodefn::eyesof(int q, bool& right, bool& left) const {
  right = rightentered;
  left = leftentered;
  const std::string& name = (*questionlist)[q];
  if (Additionalquestionslist->Empty() || Commonquestionslist->IndexOf(name) >= 0) return;
  if (Additionalquestionslist->IndexOf(name) >= 0) {
    right = right && Additionalright;
    left = left && Additionalleft;
  } else {
    right = right && Additionalleft;
    left = left && Additionalright;
  }
}

// Besides reading, this can change the answer: a single value for applicable 2 under CommonMacro
// is written back as a pair and AnswersUpdated is set. A single value is otherwise just returned
// for both eyes.
void tmacrodefn::splitanswer(int q, bool codes, std::string& rightvalue, std::string& leftvalue) {
  StringList parts;
  splitline((*answerlist)[q], parts, ';');
  const auto code = [codes](std::string v) {
    if (!codes) return v;
    const auto p = v.find(':');
    // Cuts A:Long to A, but keeps A:1, whose tail is shorter than two characters, and text that
    // begins with a colon.
    if (p != std::string::npos && p >= 1 && v.size() - p - 1 >= 2) v.resize(p);
    return v;
  };
  if (parts.Count() >= 2) {
    rightvalue = code(parts[0]);
    leftvalue = code(parts[1]);
  } else if (parts.Count() == 1) {
    rightvalue = code(parts[0]);
    if ((*applicablelist)[q] == "2" && CommonMacro) {
      answerlist->Put(q, parts[0] + ";" + parts[0]);
      AnswersUpdated = true;
    }
    leftvalue = rightvalue;
  } else {
    rightvalue.clear();
    leftvalue.clear();
  }
}

// Returns one message, or an empty text when the answers pass. Questions are checked in list
// order, then the required fields, the weighting totals and the gaze map, each only while no
// message stands. loadmacroanswers has to run first, since fewer answers than questions ends the
// check at once.
std::string tmacrodefn::checkmacro() {
  freeformtexts& t = texts();
  if (!Langread) {
    Langdata = std::make_unique<langmessdefn>("", datafolder(), "Freeform_Shared", "", langwritemode);
    for (std::string* s : {&t.notprovided, &t.lessthan, &t.morethan, &t.incorrectstep, &t.notspecified,
                           &t.needsvalue, &t.numeric, &t.weighting}) {
      const std::string def = *s;
      Langdata->readmessage(*s, def);
    }
    Langread = true;
  }
  AnswersUpdated = false;
  const int count = questionlist->Count();
  if (answerlist->Count() < count) return t.notprovided;
  const bool weighting = WeightQuestionlist->Count() >= 2;
  int righttotal = 0, lefttotal = 0;
  // Names are compared without case, so a field required by several questions is held once.
  std::set<std::string, bool (*)(const std::string&, const std::string&)> required(
      [](const std::string& a, const std::string& b) { return uppertext(a) < uppertext(b); });
  std::string msg;

  const auto lengthcheck = [&](const std::string& field, const std::string& v, double mn, double mx) {
    // Limits apply only with a maximum above 0, so 0 and 0 allow any length. The length is in
    // bytes, and an accented letter in UTF-8 counts more than once.
    if (!(mn >= 0 && mx > 0)) return;
    const double L = static_cast<double>(v.size());
    if (mn > L) msg = field + " " + t.lessthan + "(" + floattotext(mn) + ")";
    if (mx < L) msg = field + " " + t.morethan + "(" + floattotext(mx) + ")";
  };
  const auto valuecheck = [&](const std::string& field, const std::string& v, double mn, double mx, double step) {
    if (!isnumeric(v)) {
      msg = field + " " + t.numeric;
      return;
    }
    const double x = texttofloat(v);
    if (mn > x) {
      msg = field + " " + t.lessthan + "(" + floattotext(mn) + ")";
    } else if (x > mx) {
      msg = field + " " + t.morethan + "(" + floattotext(mx) + ")";
    } else if (step != 0) {
      // Steps are counted from the minimum, not from 0, and 0.015 of a step is allowed for binary
      // fractions. Minimum 10 with step 0.5 accepts 11.5, which is 3 steps, and refuses 11.25,
      // which is 2.5.
      const double r = (x - mn) / step;
      if (std::abs(roundhalfeven(r) - r) > 0.015)
        msg = field + " " + v + " " + t.incorrectstep + "(" + floattotext(step) + ")";
    }
  };
  // Choices are parted by bars, or by colons when there are no bars. A single character also
  // passes as a code in front of a colon: splitanswer has cut A:Long to A, and A: occurs in
  // A:Long|B:Short.
  const auto listcheck = [](const std::string& def, const std::string& v) {
    StringList choices;
    splitline(def, choices, '|');
    if (choices.Count() <= 1) splitline(def, choices, ':');
    for (const std::string& c : choices)
      if (sametext(c, v)) return true;
    return v.size() == 1 && posnocase(v + ":", def) > 0;
  };

  for (int q = 0; q < count; ++q) {
    const std::string& field = (*fieldlist)[q];
    const std::string& type = (*typelist)[q];
    bool right = false, left = false;
    eyesof(q, right, left);
    std::string rv, lv;
    if (msg.empty()) {
      const std::string answer = (*answerlist)[q];
      bool missing = answer.empty();
      // In a pair, only an entered eye that the question concerns can be missing, so 5; is
      // complete when just the right eye is ordered.
      if (!missing && answer.find(';') != std::string::npos) {
        std::string a, b;
        const auto p = answer.find(';');
        a = answer.substr(0, p);
        b = answer.substr(p + 1);
        missing = (rightentered && right && a.empty()) || (leftentered && left && b.empty());
      }
      bool excused = false;
      if ((*mandatorylist)[q] == "1" && missing && (*enabledlist)[q] == "1") {
        for (int i = 0; i < count && !excused; ++i)
          if (i != q && sametext((*disallowedlist)[i], field)) excused = true;
        if (!excused) msg = (*promptlist)[q] + " " + t.needsvalue;
      }
      const std::string C = answer == ";" ? std::string() : answer;
      // Only an answered question brings in its required fields. They are tested after the loop,
      // so a problem in an answer itself is reported first.
      if (!C.empty() && !(*requiredlist)[q].empty()) {
        StringList names;
        splitline((*requiredlist)[q], names, '|');
        for (const std::string& n : names) required.insert(n);
      }
      const double mn = texttofloat((*minvallist)[q]), mx = texttofloat((*maxvallist)[q]),
                   step = texttofloat((*steplist)[q]);
      const bool disabled = (*enabledlist)[q] == "0";
      const bool additional = Additionalquestionslist->IndexOf((*questionlist)[q]) >= 0;
      if (type == "0") {
        if (((*mandatorylist)[q] != "0" || !C.empty()) && !excused && !disabled) {
          splitanswer(q, false, rv, lv);
          if (right && msg.empty()) lengthcheck(field, rv, mn, mx);
          if (left && msg.empty()) lengthcheck(field, lv, mn, mx);
          if (msg.empty() && !(*permittedlist)[q].empty()) {
            StringList permitted;
            splitline((*permittedlist)[q], permitted, ':');
            const auto allowed = [&permitted](const std::string& v) {
              for (const std::string& p : permitted)
                if (sametext(p, v)) return true;
              return false;
            };
            if (C.empty()) {
              if (!allowed(C)) msg = C + " " + t.notpermitted;
            } else {
              // A per-eye answer is checked eye by eye; an eye left empty has no answer to check.
              if (right && !rv.empty() && !allowed(rv)) msg = rv + " " + t.notpermitted;
              if (msg.empty() && left && !lv.empty() && !allowed(lv)) msg = lv + " " + t.notpermitted;
            }
          }
        }
      } else if (type == "1") {
        // Called ahead of the condition because it may write a pair back, which then happens even
        // when the value check is skipped.
        splitanswer(q, false, rv, lv);
        if (((*AllowNulllist)[q] != "1" || !C.empty()) && !excused && !disabled && !(!CommonMacro && additional)) {
          const std::string& def = (*defaultlist)[q];
          std::string r = rv, l = lv;
          // A numeric default stands in for an empty eye in this check only; answerlist keeps the
          // gap.
          if (numericnotempty(def)) {
            if (r.empty()) r = def;
            if (l.empty()) l = def;
          }
          if (right) valuecheck(field, r, mn, mx, step);
          if (left && msg.empty() && !(l == r && (*applicablelist)[q] != "1")) valuecheck(field, l, mn, mx, step);
        }
      } else if (type == "2") {
        splitanswer(q, true, rv, lv);
        const std::string& def = (*defaultlist)[q];
        if ((!rv.empty() && !listcheck(def, rv)) || (!lv.empty() && !listcheck(def, lv)))
          msg = (*promptlist)[q] + "  " + t.notspecified;
      }
    }
    // WeightQuestionlist holds question positions as text. A single answer counts for both eyes,
    // so three answers of 33 give each side the 99 that is asked for.
    if (weighting && WeightQuestionlist->IndexOf(std::to_string(q)) >= 0) {
      StringList parts;
      splitline((*answerlist)[q], parts, ';');
      const std::string r = listitem(parts, 0), l = parts.Count() >= 2 ? parts[1] : r;
      righttotal += texttoroundint(r);
      lefttotal += texttoroundint(l);
    }
  }
  if (msg.empty()) {
    for (const std::string& name : required) {
      for (int q = 0; q < count; ++q)
        if (sametext((*fieldlist)[q], name) && (*answerlist)[q].empty()) msg = (*promptlist)[q] + " " + t.needsvalue;
    }
  }
  if (msg.empty() && weighting && ((rightentered && righttotal != 99) || (leftentered && lefttotal != 99)))
    msg = t.weighting;
  if (msg.empty() && !GazeMess.empty() && GazeMapselected.empty()) msg = t.designer;
  return msg;
}

// Writes each named question as field=answer, unanswered ones included, joined by bars. On the way
// it records the choice of eye in virtualset and manufeye.
void tmacrodefn::savemacroanswers(std::string& answerstr) {
  virtualset = false;
  StringList items;
  for (int q = 0; q < questionlist->Count(); ++q) {
    const std::string& field = (*fieldlist)[q];
    if (field.empty()) continue;
    const std::string answer = line(*answerlist, q);
    items.Add(field + "=" + answer);
    if ((*typelist)[q] == "2" && contains(field, "Manufac")) {
      virtualset = true;
      StringList choices;
      splitline((*defaultlist)[q], choices, ':');
      // The place of the answer in the choice list sets the code: the second entry gives 0, the
      // third 1, anything else 2. applyvirtual turns this into quantities, and setvirtual makes
      // the opposite step.
      manufeye = 2;
      if (answer == listitem(choices, 1)) manufeye = 0;
      if (answer == listitem(choices, 2)) manufeye = 1;
    }
  }
  joinline(items, answerstr, '|');
}

// Keeps only answered fields named in fieldswanted or additionalfieldswanted. The first question
// with a given field decides for it, even when it has no answer, because the name is marked as
// seen before the answer is looked at.
void tmacrodefn::tidymacroanswers(std::string& answerstr) const {
  const std::string incoming = answerstr;
  StringList wanted, more;
  splitline(fieldswanted, wanted, ':');
  splitline(additionalfieldswanted, more, ':');
  wanted.AddStrings(more);
  StringList seen;
  std::string kept;
  bool any = false;
  for (int q = 0; q < questionlist->Count(); ++q) {
    const std::string& field = (*fieldlist)[q];
    if (seen.IndexOf(field) >= 0) continue;
    seen.Add(field);
    const std::string answer = line(*answerlist, q);
    if (answer.empty() || wanted.IndexOf(field) < 0) continue;
    addfield(kept, field + "=" + answer, '|');
    any = true;
  }
  // When nothing wanted was answered but text came in, only its Gazemap items survive, so a gaze
  // map without a matching question is not lost.
  if (incoming.empty() || any) {
    answerstr = kept;
    return;
  }
  StringList items;
  splitline(incoming, items, '|');
  std::string gaze;
  for (const std::string& item : items)
    if (samestart(namepart(item), "Gazemap")) addfield(gaze, item, '|');
  answerstr = gaze;
}

// Picks the second choice for eyecode 0, the third for 1 and the first for any other, and stores
// it as the answer. An empty choice leaves the answer alone.
void tmacrodefn::setvirtual(int eyecode) {
  for (int q = 0; q < questionlist->Count(); ++q) {
    if (!contains((*fieldlist)[q], "Manufact") || (*typelist)[q] != "2") continue;
    StringList choices;
    splitline((*defaultlist)[q], choices, ':');
    const std::string v = listitem(choices, eyecode == 0 ? 1 : eyecode == 1 ? 2 : 0);
    if (v.empty()) continue;
    while (answerlist->Count() <= q) answerlist->Add("");
    answerlist->Put(q, v);
  }
}

// The eye that is left out gets quantity 0 and the chosen one an empty quantity; code 2 empties
// both. Any other code keeps the quantities as they came.
void tmacrodefn::applyvirtual(std::string& rqty, std::string& lqty) const {
  switch (manufeye) {
    case 0: rqty.clear(); lqty = "0"; break;
    case 1: rqty = "0"; lqty.clear(); break;
    case 2: rqty.clear(); lqty.clear(); break;
    default: break;
  }
}

// Looks only at questions whose default has the form of a letter, a bracket and a space, as in A)
// Reading, and joins the first character of each answer. Answers come from the text passed in, not
// from answerlist. An unanswered question adds nothing, so a position in the result does not
// identify a question.
std::string tmacrodefn::getlifestyle(const std::string& answer) const {
  StringList items;
  splitline(answer, items, '|');
  std::string result;
  for (int q = 0; q < questionlist->Count(); ++q) {
    const std::string& def = (*defaultlist)[q];
    if (def.size() < 3 || def.substr(1, 2) != ") ") continue;
    const int at = findnameindex(items, (*fieldlist)[q]);
    if (at < 0) continue;
    const std::string v = rawvaluepart(items[at]);
    if (!v.empty()) result += v[0];
  }
  return result;
}
