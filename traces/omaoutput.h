// The habits of one lab device (edger, tracer, generator, blocker) that takes OMA data: the
// labels it wants, the trace format and point count it reads, and how values are adapted for
// it. tomafileobj::createoutputfile builds the records to send from a job's record set.
#pragma once
#include <memory>
#include <string>

#include "base/qzrtypes.h"

class ttrcfmtsetting;

// A device's machining macro table as the output asks it: the macro number for a lens of an
// index (times 1000), a material letter ('M' or 'O') and a diameter (mm); -1 when none. The
// device settings install their table (the calculation subsystem's VCAMacroObj); until then
// the output holds an empty table, which matches nothing.
class tmacrolookup {
 public:
  virtual ~tmacrolookup() = default;
  virtual int findmacro(int thisindex, char thismaterial, int thisdiameter) const = 0;
};

class tomaoutputobj {
 public:
  bool dataloaded = false;  // set by setoutput; no output is built while false
  ttrcfmtsetting* tf = nullptr;  // target TRCFMT of the trace; not owned
  ttrcfmtsetting* zf = nullptr;  // target ZFMT; points 0 means no Z data; not owned
  bool righteyeonly = false;
  bool lefteyeonly = false;
  const StringList* taglist = nullptr;  // the labels the device wants; not owned
  bool IgnoreZ = false;
  bool SendNearasfar = false;
  bool SendPinb = true;
  bool SendLtyp = true;
  bool DoNotSendPrism = false;
  bool SendTraceData = true;
  bool SendCribfmt = false;
  bool MirrorGlazing = false;
  bool Mirrorlargest = false;
  bool BanLohZeroAxis = false;
  bool SendAllPrism = true;  // kept for the device settings; the output does not read it
  bool SendExcessPrism = false;
  bool SendUptoMaxPrism = false;
  bool SendExact = false;
  bool PrisminRadians = false;  // KPRVM and RPRVM sent as prism apex angles in degrees
  bool SegVertRev = false;
  bool LimitLnam = false;
  bool UsePalBlocking = false;
  bool UseDefaultLMatid = true;
  bool UseOvalling = false;
  bool SendFinishedsubs = false;
  bool sendquestionmark = true;
  bool minus_cyl = false;
  bool plus_cyl = false;
  bool CalcHboxVbox = false;  // kept for the device settings; the output does not read it
  bool ForceActive = false;
  std::string PreserveLMatid;  // colon-separated material ids passed through unchanged
  std::unique_ptr<tmacrolookup> UseMacroObj;  // owned
  bool BriotAxcell = false;
  bool SendExecasSV = false;
  double bevelcompensation = 0;  // mm, added to OCHT and SEGHT
  bool usedrillE = false;
  int MaxTransmitPrism = 0;    // 1/100 prism dioptre
  int radiicompensation = 0;   // 1/100 mm, used when at most 100 either way
  bool drillbotheyesform = true;
  int LenticMacroOffset = 0;

  tomaoutputobj();
  ~tomaoutputobj();
  tomaoutputobj(const tomaoutputobj&) = delete;
  tomaoutputobj& operator=(const tomaoutputobj&) = delete;

  // MirrorGlazing or Mirrorlargest.
  bool mirroring() const;
  // Sets the target formats (a TRCFMT without source gets 'F'), the eye selection and the
  // wanted labels; the output can then be built.
  void setoutput(ttrcfmtsetting* atf, ttrcfmtsetting* azf, bool aright, bool aleft,
                 const StringList* ataglist);
};

// The device form of one LTYP half ("BI EX", "SV", " AS"...).
std::string ltyptoltype(const std::string& ltyp);
