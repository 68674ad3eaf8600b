// The input check of a calculation.
#include <algorithm>
#include <exception>

#include "base/qzrconvert.h"
#include "calc/calcmessages.h"
#include "calc/calcsimn.h"
#include "order/codevocab.h"
#include "base/caughtexception.h"

// Runs the whole list of checks and gathers their messages in errorlist instead of stopping at the
// first, so one call reports several mistakes. The result depends on errorlist alone, which is
// cleared first. The record is not purely read: a zero pdstep is replaced below.
bool Tcalcsi::validateinputs() {
  errorlist.Clear();
  auto adderror = [&](const std::string& text) { errorlist.Add(text); };
  // The range check is handed one less than the lower bound, and reports that figure.
  auto checkinputrange = [&](double minimum, double maximum, const std::string& name, double step,
                             double value) {
    std::string message;
    if (!checkrange(calcmessage(name), floattotext(value), message, minimum - 1, maximum, step))
      adderror(message);
  };
  try {
    auto& r = rxrec;
    if (r.eyecode > 1) adderror(calcmessage(calcmess(cmInvalideyecode)));
    // Powers are stored in hundredths and checked in dioptres, so -250 is tested as -2.50. The
    // axis and nominal diameter are passed undivided.
    checkinputrange(-calcsphlimit, calcsphlimit, calcmess(cmSph), rxstep, r.sph / 100.0);
    checkinputrange(-calccyllimit, calccyllimit, calcmess(cmCyl), rxstep, r.cyl / 100.0);
    checkinputrange(0, 180, calcmess(cmAxis), 1, r.axis);
    checkinputrange(0, calcaddlimit, calcmess(cmAdd), rxstep, r.add / 100.0);
    // With both prism components present a step of 0.01 applies; a single component has to follow
    // the normal rxstep.
    const double prismstep = r.hprism != 0 && r.vprism != 0 ? 0.01 : rxstep;
    checkinputrange(0, calcprismlimit, calcmess(cmHprism), prismstep, r.hprism / 100.0);
    checkinputrange(0, calcprismlimit, calcmess(cmVprism), prismstep, r.vprism / 100.0);
    if (r.nomdia != 0) checkinputrange(40, 90, calcmess(cmDiameter), 1, r.nomdia);
    checkinputrange(1450, 1999, calcmess(cmRefindex), 1, r.refindex);
    // lensform is a digit character, so subtracting '0' turns '2' into 2. Among the single vision
    // forms only '1' rejects an add; a form that fails this test requires one.
    if (singlevisionform(r.lensform - '0')) {
      if (r.add != 0 && r.lensform == '1') adderror(calcmessage(calcmess(cmAddnotneeded)));
    } else if (r.add == 0) {
      adderror(calcmessage("lens needs an add value"));
    }
    if (r.hprism != 0 && r.hpdir != "IN" && r.hpdir != "OUT")
      adderror(calcmessage(calcmess(cmInvalidhprismdir)));
    if (r.vprism != 0 && r.vpdir != "UP" && r.vpdir != "DOWN")
      adderror(calcmessage(calcmess(cmInvalidvprismdir)));
    // Without a nominal diameter the lens size has to come from the frame, so PDs, height and
    // shape are checked only in this case.
    if (r.nomdia == 0) {
      // The default is written into the record and stays there after the check.
      if (r.pdstep == 0) r.pdstep = 0.5;
      checkinputrange(-20, 80, calcmess(cmFarpd), r.pdstep, r.farpd / 100.0);
      checkinputrange(-20, 80, "Near PD", r.pdstep, r.nearpd / 100.0);
      checkinputrange(0, 40, "Height", r.pdstep, r.ht / 100.0);
      if (r.shapea == 0 || r.shapeb == 0) {
        adderror(calcmessage(calcmess(cmShapemissing)));
      } else {
        const double a = r.shapea / 100.0, b = r.shapeb / 100.0;
        checkinputrange(30, 85, calcmess(cmFramewidth), 0.1, a);
        // The depth limit follows the width: a frame 50 wide may be up to 65 deep.
        checkinputrange(10, a + 15, calcmess(cmFramedepth), 0.1, b);
        checkinputrange(1, 40, calcmess(cmFramedbl), 0.1, r.shapedbl / 100.0);
        // The limits come from the box sides in whole millimetres: sides of 5200 and 3800 give 38
        // to 67.
        if (r.shapea != 0 && r.shapeed != 0)
          checkinputrange(std::min(r.shapea, r.shapeb) / 100, std::max(r.shapea, r.shapeb) / 100 + 15,
                          calcmess(cmFrameed), 0.1, r.shapeed / 100.0);
        if (r.htdir < '0' || r.htdir > '4') adderror(calcmessage(calcmess(cmInvalidhtdir)));
        if (r.lensform < '1' || r.lensform > '5') adderror(calcmessage(calcmess(cmInvalidlensform)));
        static const char* const frametypes[] = {"Plastic",       "Metal",         "Supra",
                                                 "Rimless",       "Thick Supra",   "Thick Rimless",
                                                 "Plastic Cold",  "Plastic Safety", "Metal Safety"};
        if (std::none_of(std::begin(frametypes), std::end(frametypes),
                         [&](const char* t) { return r.frametype == t; }))
          adderror(calcmessage(calcmess(cmInvalidframetype)));
      }
    }
  } catch (const std::exception& e) {
    // Messages collected before the exception stay in the list, with its text added last.
    adderror(e.what());
    return false;
  } catch (...) {
    adderror("Input check failed: " + currentexceptiontext());
    return false;
  }
  return errorlist.Empty();
}
