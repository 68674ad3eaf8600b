// Surfacing data rows: the blocking, generating, polishing and checking values that a
// surfacing process prepares for one lens job and eye, with the drill positions of a rimless
// frame. A row is one line of a comma-delimited file, keyed by the frame's eye shape and the
// prescription. Columns are named by spreadsheet letters (A the first, AA the 27th); two
// layouts exist, read by decode and decode2. Values stay the file's texts apart from the flags
// (Booleans) and the drill definitions (whole hundredths); a few thickness columns are rounded
// to tenths or normalised to two decimals.
#pragma once

#include <array>
#include <string>

#include "base/qzrtypes.h"

// One drill hole or slot: start and end point, angle and drill diameter, in hundredths.
struct TMDrilldefn {
  int StX = 0, StY = 0, EnX = 0, EnY = 0, Angl = 0, DrillDia = 0;
  bool operator==(const TMDrilldefn&) const = default;
};

struct RuduRurizaDefn {
  // The inspection thicknesses taken as the generated thickness less 0.20 instead of the
  // columns read (a debugging aid of the surfacing software's makers); off unless set.
  static inline bool debuginspectthickness = false;

  std::string EyeshapeName, DBL, Asize, Bsize, Sph, Cyl, Axis, OverallAdd, OrdPD, OrdHt, Testmode, FinSemi,
      Matname, MatIndex, PuckFront, PuckLeft, PuckRight, RingFrontLeft, RingFrontRight, PALAdd, Unknown1,
      LeftDesign, RightDesign;
  // Entries 1 to 6 at indexes 0 to 5.
  std::array<std::string, 6> FrontVertPrismThin, FrontHorizPrismThin, FrontCentThick;
  std::string RearPuck, RearPuckLeft, RearPuckRight, RearRingLeft, RearRingRight, RearBasex16, RearCombxin16,
      RearSurfAxis, RearDecentx, RearDecenty;
  // Entries 0 to 36.
  std::array<std::string, 37> RearVertThin, RearHorizThin, RearSubs;
  std::string BLERIN, BLERUP, InsFrontSph, InsFrontCyl, InsFrontAxis, InsFrontNRsph, InsFrontAdd,
      InsFrontPrismIn, InsFrontPrismUp, LenscheckP1In, LenscheckP1Up, LenscheckP3Add, LenscheckP1Add,
      ExpPrismValFrontRight, ExpPrismValFrontLeft, ExpPrismAngFrontRight, ExpPrismAngFrontLeft,
      ExpPrismValRearRight, ExpPrismValRearLeft, ExpPrismAngRearRight, ExpPrismAngRearLeft, CmpDSph, CmpDCyl,
      CmpDAxis, CmpNSph, CmpPsmIn, CmpPsmUp, CmpP3Dist, CmpP3Near, VisDSph, VisDCyl, VisDAxis, VisNSph,
      VisPsmIn, VisPsmUp, VisP3Dist, VisP3Near;
  bool FlagMass1 = false, FlagEdgeThick = false, FlagRearThick = false, FlagOverallThick = false,
       FlagInsideEdge = false, FlagTempleEdge = false;
  std::string FlagMass1Data, FlagEdgeThickData, FlagRearThickData, FlagOverallThickData, FlagInsideEdgeData,
      FlagTempleEdgeData, AllMass, FrontThick, RearThick, OverallThick, InsideEdgethick, TempleEdgethick;
  char delim = 0;
  std::string PALName, FS_OffsetIn, FS_OffsetUp, FS_VerticalRotX, FS_HorizontalRotY, FS_BlockedVP,
      FS_BlockedHP, FS_GTHK, FS_BoxCentreThick, FS_InspectThickness, FS_CribWidth, FS_CribHeight, FS_THKP,
      FS_THKA, FS_THNP, FS_THNA, FB_BlockPrismVal, FB_BlockPrismUp, FB_BlockPrismIn, FB_LeftBlockPrismAng,
      FB_RightBlockPrismAng, BCERIN, BCERUP, RS_OffsetIn, RS_OffsetUp, RS_VertiRot, RS_HorizRot, RS_BlockVP,
      RS_BlockHP, RS_GTHK, RS_InspectThickness, RS_BoxCentreThick, RS_CribWidth, RS_CribHeight, RS_THKP,
      RS_THKA, RS_THNP, RS_THNA, RS_BlockPrismVal, RS_BlockVertPrism, RS_BlockHorizPrism,
      RS_BlockLeftPrismAngle, RS_BlockRightPrismAngle, TS_CentreX, TS_Centrey, NS_CentreX, NS_Centrey,
      TP_CentreX, TP_Centrey, TM_CentreX, TM_Centrey, NP_CentreX, NP_Centrey, NM_CentreX, NM_Centrey,
      GL_DesignCentration, GL_NasalLHBlockSKU, GL_TempleLHBlockSKU, GL_NasalRHBlockSKU, GL_TempleRHBlockSKU,
      FrontFCOCIn, FrontFCOCUp, RearFCOCIn, RearFCOCUp, FrontMEIThick, FrontMEIRadius, RearMEIThick,
      RearMEIRadius;
  TMDrilldefn Dr_FNV1, Dr_FNV2, Dr_FNH1, DR_FNH2, Dr_FNH3, DR_FNH4, Dr_FNH5, DR_FNH6, Dr_FTV1, Dr_FTV2,
      Dr_FTH1, DR_FTH2, Dr_FTH3, DR_FTH4, Dr_FTH5, DR_FTH6, Dr_RNPin, Dr_RNMag, Dr_RTPin, Dr_RTMag;
  std::string Surfver, IssueDate, repository, codepath, NasBlockAngle, TmpBlockAngle, FrGBaseX, FrGCrosX,
      BkGBaseX, BkGCrosX, ERDRIN, ERDRUP, EROCIN, EROCUP, ERNRIN, ERNRUP, FrontPower, RearPower, RearCombined,
      UniqueID;

  // Every text empty, every flag false, every number 0, delim 0.
  void clear();
  // Read the row in the first or the second layout; fields of columns the layout does not read
  // keep their values. Both return an empty text.
  std::string decode(const std::string& s);
  std::string decode2(const std::string& s);
  // clear, then the key columns A to H: EyeshapeName, DBL, Sph, Cyl, Axis, OverallAdd, OrdPD,
  // OrdHt. Returns an empty text.
  std::string keydecode(const std::string& s);
  // The first two characters of EyeshapeName, upper-cased.
  [[nodiscard]] std::string framechange() const;
};

// A hundredths text rounded to whole tenths, ties to even ("2.35" gives "2.40", "2.25" "2.20").
[[nodiscard]] std::string roundtotenths(const std::string& text);
// A number text written with two decimals; a text of blanks and control characters only is
// empty.
[[nodiscard]] std::string twodecimals(const std::string& text);
