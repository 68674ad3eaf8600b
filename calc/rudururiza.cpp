/*
 * Turns one comma-delimited surfacing row into the fields of a RuduRurizaDefn. Each decode method
 * splits the line once into a row object, then copies columns by spreadsheet letter, mostly in
 * runs of neighbouring columns that go to a list of member pointers. Thickness texts pass through
 * two small formatting functions on the way, and drill columns become whole hundredths. decode and
 * decode2 leave unread fields as they were, so a reused object carries values over from its last
 * row; keydecode clears first.
 */
#include "calc/rudururiza.h"

#include <initializer_list>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"

namespace {

using textfield = std::string RuduRurizaDefn::*;
using drillfield = TMDrilldefn RuduRurizaDefn::*;

// A row's columns, read by spreadsheet letters.
class row {
 public:
  // The separator is fixed here; the delim member that the decode methods set is not consulted, so
  // changing delim alone does not change how a line is split.
  explicit row(const std::string& s) { splitline(s, cols_, ','); }
  [[nodiscard]] std::string at(int index) const { return listitem(cols_, index); }
  [[nodiscard]] std::string at(const char* letters) const { return at(columnindex(letters)); }
  // Consecutive columns from the first letter into the fields, in order.
  void run(RuduRurizaDefn& r, const char* first, std::initializer_list<textfield> fields) const {
    // Only the first letter is looked up, so the order of the list is the column mapping: adding
    // or dropping a field in the middle shifts every later field of that run by one column.
    int i = columnindex(first);
    for (textfield f : fields) r.*f = at(i++);
  }
  // A flag column: the flag, and its data text with "1" and "0" read as the default number.
  void flag(const char* letters, bool& flag, std::string& data, const char* defaultnumber) const {
    const std::string v = at(letters);
    flag = texttobool(v);
    // The comparison is on the exact text. With the default "19", both "1" and "0" give "19",
    // while "2.5" stays "2.5" and an empty column leaves the data empty.
    data = (v == "1" || v == "0") ? std::string(defaultnumber) : v;
  }
  // Six columns: start, end, angle, diameter.
  void drill(const char* first, TMDrilldefn& d) const {
    const int i = columnindex(first);
    d.StX = texttohundredths(at(i));
    d.StY = texttohundredths(at(i + 1));
    d.EnX = texttohundredths(at(i + 2));
    d.EnY = texttohundredths(at(i + 3));
    d.Angl = texttohundredths(at(i + 4));
    d.DrillDia = texttohundredths(at(i + 5));
  }
  // Four columns: a point (start and end alike), angle, diameter.
  void pin(const char* first, TMDrilldefn& d) const {
    const int i = columnindex(first);
    // One point fills both ends, so a pin has the same form as a slot of zero length.
    d.StX = d.EnX = texttohundredths(at(i));
    d.StY = d.EnY = texttohundredths(at(i + 1));
    d.Angl = texttohundredths(at(i + 2));
    d.DrillDia = texttohundredths(at(i + 3));
  }

 private:
  StringList cols_;
};

// True for an empty text too. The cast matters where char is signed: bytes from 0x80 up would be
// negative there, compare below the space and pass for blanks.
bool blankonly(const std::string& s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

}  // namespace

// Works in whole hundredths, so no binary fraction can disturb a tie. There is no blank test as in
// twodecimals: a blank text goes through the number conversion like any other.
std::string roundtotenths(const std::string& text) {
  const int h = texttohundredths(text);
  // Division truncates toward zero and the remainder keeps the sign: -235 gives tenths -23 and
  // rest -5, which is why the size of the rest is taken separately.
  int tenths = h / 10;
  const int rest = h % 10;  // the sign of h
  const int half = rest < 0 ? -rest : rest;
  // 237 has rest 7 and goes to 24 tenths; -235 is a tie on the odd -23 and goes to -24. The test
  // is for not 0 because an odd negative number leaves -1. The direction comes from h, since
  // tenths is already 0 for a value such as -7.
  if (half > 5 || (half == 5 && tenths % 2 != 0)) tenths += h < 0 ? -1 : 1;
  return hundredthstotext(tenths * 10);
}

std::string twodecimals(const std::string& text) {
  return blankonly(text) ? std::string() : hundredthstotext(texttohundredths(text));
}

// Assigning a fresh object also resets members added later, as long as they have default
// initialisers. The static debuginspectthickness is shared by all objects and stays as it is.
void RuduRurizaDefn::clear() { *this = RuduRurizaDefn(); }

// Reads the first layout, stepping over the columns that no run names, such as AP to AR and FN.
// Values are stored as found, without the rounding that decode2 applies.
std::string RuduRurizaDefn::decode(const std::string& s) {
  using R = RuduRurizaDefn;
  delim = ',';
  const row c(s);
  // These 23 fields take A to W, so the repeating groups can begin at X.
  c.run(*this, "A",
        {&R::EyeshapeName, &R::DBL, &R::Asize, &R::Bsize, &R::Sph, &R::Cyl, &R::Axis, &R::OverallAdd, &R::OrdPD,
         &R::OrdHt, &R::Testmode, &R::FinSemi, &R::Matname, &R::MatIndex, &R::PuckFront, &R::PuckLeft,
         &R::PuckRight, &R::RingFrontLeft, &R::RingFrontRight, &R::PALAdd, &R::Unknown1, &R::LeftDesign,
         &R::RightDesign});
  // Six groups of three columns, X to AO. Entry k starts 3 * k columns after X, so k = 1 reads AA,
  // AB and AC.
  for (int k = 0; k < 6; ++k) {
    const int i = columnindex("X") + 3 * k;
    FrontVertPrismThin[k] = c.at(i);
    FrontHorizPrismThin[k] = c.at(i + 1);
    FrontCentThick[k] = c.at(i + 2);
  }
  c.run(*this, "AS",
        {&R::RearPuck, &R::RearPuckLeft, &R::RearPuckRight, &R::RearRingLeft, &R::RearRingRight, &R::RearBasex16,
         &R::RearCombxin16, &R::RearSurfAxis, &R::RearDecentx, &R::RearDecenty});
  // 37 groups of three make 111 columns, BC to FI; the next run therefore starts at FJ. Changing
  // the count here means moving every letter after it.
  for (int k = 0; k < 37; ++k) {
    const int i = columnindex("BC") + 3 * k;
    RearVertThin[k] = c.at(i);
    RearHorizThin[k] = c.at(i + 1);
    RearSubs[k] = c.at(i + 2);
  }
  c.run(*this, "FJ", {&R::BLERIN, &R::BLERUP, &R::InsFrontSph, &R::InsFrontCyl});
  c.run(*this, "FO", {&R::InsFrontPrismIn, &R::InsFrontPrismUp});
  // The default numbers belong to this layout. Overall thickness falls back to "8" here but to "5"
  // in decode2.
  c.flag("FV", FlagMass1, FlagMass1Data, "19");
  c.flag("FW", FlagEdgeThick, FlagEdgeThickData, "6");
  c.flag("FX", FlagRearThick, FlagRearThickData, "4");
  c.flag("FY", FlagOverallThick, FlagOverallThickData, "8");
  c.flag("FZ", FlagInsideEdge, FlagInsideEdgeData, "4");
  c.run(*this, "GA", {&R::AllMass, &R::FrontThick, &R::RearThick, &R::OverallThick, &R::InsideEdgethick});
  c.run(*this, "GI", {&R::CmpDSph, &R::CmpDCyl, &R::CmpNSph, &R::CmpPsmIn, &R::CmpPsmUp});
  c.run(*this, "GO", {&R::VisDSph, &R::VisDCyl, &R::VisNSph, &R::VisPsmIn, &R::VisPsmUp});
  // One column serves both eyes for the prism value, while the angles have a column for each eye,
  // left before right. The rear values below follow the same pattern.
  ExpPrismValFrontRight = ExpPrismValFrontLeft = c.at("HA");
  ExpPrismAngFrontLeft = c.at("HB");
  ExpPrismAngFrontRight = c.at("HC");
  ExpPrismValRearRight = ExpPrismValRearLeft = c.at("HD");
  ExpPrismAngRearLeft = c.at("HE");
  ExpPrismAngRearRight = c.at("HF");
  return std::string();
}

// Reads the second layout. Besides copying, it rounds some thicknesses to tenths, writes others
// with two decimals and fills the drill definitions; the debugging override has to come last
// because it builds on values already rounded.
std::string RuduRurizaDefn::decode2(const std::string& s) {
  using R = RuduRurizaDefn;
  delim = ',';
  const row c(s);
  c.run(*this, "A",
        {&R::EyeshapeName, &R::DBL, &R::Sph, &R::Cyl, &R::Axis, &R::OverallAdd, &R::OrdPD, &R::OrdHt, &R::Matname,
         &R::MatIndex, &R::PuckFront, &R::PuckLeft, &R::PuckRight, &R::RingFrontLeft, &R::RingFrontRight,
         &R::PALAdd, &R::PALName, &R::FS_OffsetIn, &R::FS_OffsetUp, &R::FS_VerticalRotX, &R::FS_HorizontalRotY,
         &R::FS_BlockedVP, &R::FS_BlockedHP});
  // This layout has a single design column, Q, so both eyes get the same name. It must follow the
  // run that reads PALName.
  RightDesign = LeftDesign = PALName;
  FS_GTHK = roundtotenths(c.at("X"));
  FS_InspectThickness = twodecimals(c.at("Y"));
  FS_BoxCentreThick = twodecimals(c.at("Z"));
  c.run(*this, "AA", {&R::FS_CribHeight, &R::FS_CribWidth});
  FS_THKP = c.at("AD");
  FS_THKA = roundtotenths(c.at("AE"));
  FS_THNP = c.at("AF");
  FS_THNA = roundtotenths(c.at("AG"));
  c.run(*this, "AH",
        {&R::FB_BlockPrismVal, &R::FB_BlockPrismUp, &R::FB_BlockPrismIn, &R::FB_LeftBlockPrismAng,
         &R::FB_RightBlockPrismAng, &R::BCERIN, &R::BCERUP});
  c.run(*this, "AP",
        {&R::RearPuck, &R::RearPuckLeft, &R::RearPuckRight, &R::RearRingLeft, &R::RearRingRight, &R::RS_OffsetIn,
         &R::RS_OffsetUp, &R::RS_VertiRot, &R::RS_HorizRot, &R::RS_BlockVP, &R::RS_BlockHP});
  RS_GTHK = roundtotenths(c.at("BA"));
  RS_InspectThickness = c.at("BB");
  RS_BoxCentreThick = twodecimals(c.at("BC"));
  RS_CribHeight = twodecimals(c.at("BD"));
  RS_CribWidth = c.at("BE");
  RS_THKP = c.at("BG");
  RS_THKA = roundtotenths(c.at("BH"));
  RS_THNP = c.at("BI");
  RS_THNA = roundtotenths(c.at("BJ"));
  c.run(*this, "BK",
        {&R::RS_BlockPrismVal, &R::RS_BlockVertPrism, &R::RS_BlockHorizPrism, &R::RS_BlockLeftPrismAngle,
         &R::RS_BlockRightPrismAngle, &R::TS_CentreX, &R::TS_Centrey, &R::NS_CentreX, &R::NS_Centrey,
         &R::TP_CentreX, &R::TP_Centrey, &R::TM_CentreX, &R::TM_Centrey, &R::NP_CentreX, &R::NP_Centrey,
         &R::NM_CentreX, &R::NM_Centrey});
  c.run(*this, "CD",
        {&R::GL_DesignCentration, &R::GL_NasalLHBlockSKU, &R::GL_TempleLHBlockSKU, &R::GL_NasalRHBlockSKU,
         &R::GL_TempleRHBlockSKU});
  // Here the flags have columns of their own, CK to CN, apart from their data texts in CP to CS.
  FlagMass1 = texttobool(c.at("CK"));
  FlagTempleEdge = texttobool(c.at("CL"));
  FlagInsideEdge = texttobool(c.at("CM"));
  FlagOverallThick = texttobool(c.at("CN"));
  // flag always writes a Boolean as well. It goes to this throwaway variable, so that a data text
  // cannot overwrite the flags just read from CK to CN.
  bool unused = false;
  c.flag("CP", unused, FlagMass1Data, "19");
  c.flag("CQ", unused, FlagTempleEdgeData, "6");
  c.flag("CR", unused, FlagInsideEdgeData, "4");
  c.flag("CS", unused, FlagOverallThickData, "5");
  c.run(*this, "CT",
        {&R::InsFrontSph, &R::InsFrontCyl, &R::InsFrontAxis, &R::InsFrontAdd, &R::InsFrontPrismIn,
         &R::InsFrontPrismUp});
  c.run(*this, "DA",
        {&R::LenscheckP1In, &R::LenscheckP1Up, &R::LenscheckP3Add, &R::LenscheckP1Add, &R::FrontFCOCIn,
         &R::FrontFCOCUp});
  FrontMEIThick = twodecimals(c.at("DG"));
  FrontMEIRadius = c.at("DH");
  // The order is the column order of the file, not that of the names. The table must keep as many
  // entries as the loop below counts.
  static const drillfield drills[] = {&R::Dr_FNV1, &R::Dr_FNV2, &R::Dr_FNH1, &R::DR_FNH2, &R::Dr_FNH3, &R::DR_FNH4,
                                      &R::Dr_FNH5, &R::DR_FNH6, &R::Dr_FTV1, &R::Dr_FTV2, &R::Dr_FTH1, &R::DR_FTH2,
                                      &R::Dr_FTH3, &R::DR_FTH4, &R::Dr_FTH5, &R::DR_FTH6};
  const int firstdrill = columnindex("DI");
  for (int k = 0; k < 16; ++k) {
    // Six columns for each drill: k = 2, Dr_FNH1, starts 12 columns after DI, at DU. The sixteenth
    // drill ends at GZ, just before the run at HA.
    const int i = firstdrill + 6 * k;
    TMDrilldefn& d = this->*drills[k];
    // The braces fill TMDrilldefn in the order its members are declared, so reordering that struct
    // would silently move values between fields.
    d = {texttohundredths(c.at(i)),     texttohundredths(c.at(i + 1)), texttohundredths(c.at(i + 2)),
         texttohundredths(c.at(i + 3)), texttohundredths(c.at(i + 4)), texttohundredths(c.at(i + 5))};
  }
  c.run(*this, "HA", {&R::RearFCOCIn, &R::RearFCOCUp});
  RearMEIThick = twodecimals(c.at("HC"));
  RearMEIRadius = c.at("HD");
  // Each pin takes four columns, so the four calls cover HE to HT without a gap.
  c.pin("HE", Dr_RNPin);
  c.pin("HI", Dr_RNMag);
  c.pin("HM", Dr_RTPin);
  c.pin("HQ", Dr_RTMag);
  c.run(*this, "HU",
        {&R::CmpDSph, &R::CmpDCyl, &R::CmpDAxis, &R::CmpNSph, &R::CmpPsmIn, &R::CmpPsmUp, &R::CmpP3Dist,
         &R::CmpP3Near, &R::VisDSph, &R::VisDCyl, &R::VisDAxis, &R::VisNSph, &R::VisPsmIn, &R::VisPsmUp,
         &R::VisP3Dist, &R::VisP3Near, &R::Surfver, &R::IssueDate, &R::repository, &R::codepath});
  c.run(*this, "IP", {&R::NasBlockAngle, &R::TmpBlockAngle});
  c.run(*this, "IS", {&R::FrGBaseX, &R::FrGCrosX, &R::BkGBaseX, &R::BkGCrosX});
  c.run(*this, "IX", {&R::ERDRIN, &R::ERDRUP, &R::EROCIN, &R::EROCUP, &R::ERNRIN, &R::ERNRUP});
  c.run(*this, "JE", {&R::FrontPower, &R::RearPower, &R::RearCombined});
  // Replaces the inspection thicknesses read above. A generated thickness of "2.35" has become
  // "2.40" by now, so the result is 240 - 20 = 220, or "2.20".
  if (debuginspectthickness) {
    FS_InspectThickness = hundredthstotext(texttohundredths(FS_GTHK) - 20);
    RS_InspectThickness = hundredthstotext(texttohundredths(RS_GTHK) - 20);
  }
  return std::string();
}

// Reads just enough for a lookup key. The eight fields match the start of the second layout; in
// the first layout C and D hold Asize and Bsize instead. Clearing first keeps a short row from
// being mixed with the one before it.
std::string RuduRurizaDefn::keydecode(const std::string& s) {
  using R = RuduRurizaDefn;
  clear();
  delim = ',';
  row(s).run(*this, "A", {&R::EyeshapeName, &R::DBL, &R::Sph, &R::Cyl, &R::Axis, &R::OverallAdd, &R::OrdPD, &R::OrdHt});
  return std::string();
}

// substr from position 0 accepts a text shorter than two characters, so an empty shape gives an
// empty code, which TMObj::loadfile uses to skip a line.
std::string RuduRurizaDefn::framechange() const { return uppertext(EyeshapeName.substr(0, 2)); }
