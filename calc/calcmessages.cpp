/*
 * Holds the table of calculation texts and the translator behind them. A text is looked up by its
 * wording, not its index: calcmessage hands it to translatemessage, which returns it unchanged
 * until initcalclanguage has built calclangmess and set calctranslateon. That set-up also
 * overwrites some table entries in place, so the table can hold mixed languages. It takes effect
 * once, and resetcalclanguage must run before another user's language can be loaded.
 */
#include "calc/calcmessages.h"

#include <filesystem>

#include "base/langfile.h"
#include "base/qzrfolders.h"
#include "order/qzrdatadefn.h"
#include "order/rangechecks.h"
#include "order/usersession.h"

// A text's position is its only link to calcmessageindex, so a new one goes in at its enum value's
// place, with calcmessagecount raised. A missing last entry would be a null pointer, which
// englishtexts would assign to a std::string.
const std::array<const char*, calcmessagecount> calcmessagedefaults{
    "Invalid Eye code",
    "Invalid Horizontal Prism Direction",
    "Invalid Vertical Prism Direction",
    "Invalid Height Direction",
    "Invalid Lens form",
    "Invalid Frame type",
    "Invalid OC above seg.",
    "Add is not needed for Single Vision",
    "Add required",
    "Sph",
    "Cyl",
    "Power",
    "Axis",
    "Horizontal Prism",
    "Vertical Prism",
    "Add",
    "Diameter",
    "Refractive Index",
    "Far PD",
    "Near PD",
    "Height",
    "Frame Width (A)",
    "Frame Depth (B)",
    "Frame DBL",
    "Frame ED",
    "is below",
    "is above",
    "to be in steps of",
    "Frame shape is missing",
    "Semi-finished diameter is too small",
    "Semi-finished EDGE is not thick enough",
    "Semi-finished CENTRE is not thick enough",
    "Lens may knife away, increase subs?",
    "Oval edge not achieved, increase subs?",
    "Min. Crib Edge not achieved, increase subs?",
    "Centre Thickness",
};

namespace {

std::array<std::string, calcmessagecount> englishtexts() {
  std::array<std::string, calcmessagecount> t;
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = calcmessagedefaults[i];
  return t;
}

// The folder the session's own language files live under (their "lang_files" folder's parent).
std::string sessionlangfolder(const tQZRDatadefn* q) {
  if (q && q->UserLangMess && q->UserLangMess->langrec) {
    std::filesystem::path p(q->UserLangMess->langrec->langfoldername);
    // A trailing separator leaves an empty last part: "data/lang_files/" is first cut to
    // "data/lang_files", so that the parent taken next is "data" in both spellings.
    if (p.filename().empty()) p = p.parent_path();
    return p.parent_path().string();
  }
  return datafolder();
}

}  // namespace

std::array<std::string, calcmessagecount> calcmessages = englishtexts();
bool calctranslateon = false;
std::unique_ptr<langmessdefn> calclangmess;

std::string translatemessage(const std::string& text) {
  if (!calctranslateon || !calclangmess || !calclangmess->langrec ||
      calclangmess->langrec->langrecords.Empty())
    return text;
  std::string s = text;
  calclangmess->findmessage(s);
  return s;
}

std::string calcmessage(const std::string& text) { return translatemessage(text); }

void initcalclanguage(tQZRDatadefn* q) {
  // A later call with a different session keeps the first user's language.
  if (calctranslateon) return;
  std::string unused;
  const bool writemode = getswitch("LANG", unused);
  const std::string lang = q ? q->Userlang : std::string();
  calclangmess = std::make_unique<langmessdefn>("", sessionlangfolder(q), "CALC", lang, writemode);
  const std::string langcode =
      q && q->Usersessiondata ? q->Usersessiondata->Userlangcode : std::string();
  calclangmess->langrec->readlangfile("CALC", langcode);
  // Must be set before the loop below, since translatemessage returns its input untouched while
  // the flag is false.
  calctranslateon = true;
  for (auto i : {cmCentrethickness, cmFramedbl})
    calcmessages[static_cast<std::size_t>(i)] = calcmessage(calcmessages[static_cast<std::size_t>(i)]);
  if (q) {
    const auto& m = q->messdata.inpmess;
    calcmessages[cmSph] = m.Spheremess;
    calcmessages[cmCyl] = m.Cylindermess;
    calcmessages[cmAddrequired] = m.Addrequiredmess;
    calcmessages[cmAxis] = m.Axismess;
    calcmessages[cmAdd] = m.Additionmess;
    calcmessages[cmDiameter] = m.Diametermess;
    calcmessages[cmHeight] = m.HeightMess;
  }
}

void resetcalclanguage() {
  calctranslateon = false;
  calclangmess.reset();
  // The next set-up looks up two entries by their current wording, so they must be English again
  // by then.
  calcmessages = englishtexts();
}

void installcalcmessagelink() { rangecheckhooks().calcmessage = calcmessage; }
