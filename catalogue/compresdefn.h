// One lens comparison result of a job: per eye the main values (sphere, cylinder, axis,
// addition, prism), the distance- and near-reference values and the edge-thickness values.
// Values are text, either decimal dioptres ("2.50") or whole hundredths ("250").
//
// Stored as one line: the right part, "|", the left part; each part the eye's thirteen values
// joined with ":" (the last one the edge-thickness text), trailing ":" removed; an eye with
// neither main nor distance-reference sphere has an empty part.
#pragma once

#include <string>

#include "base/qzrtypes.h"
#include "catalogue/smallrecords.h"

struct TCOMPEyeRec {
  std::string MSph, MCyl, MAxis, MAdd;
  std::string MPRVM, MPRVA;  // prism value and direction
  std::string DRSph, DRCyl, DRAxis;
  std::string NRSph, NRCyl, NRAxis;
  TERDatarec ERData;

  void Clear() { *this = TCOMPEyeRec{}; }
  bool Datapresent() const;
};

class CompResDefn {
 public:
  CompResDefn() { Clear(); }

  std::string Job;
  TCOMPEyeRec RightEye, LeftEye;

  void Clear();
  // The values of a VCA record's label lines (LDSPH=right;left ...); "~" repeats the right.
  void loadfromvca(const StringList& isolist);
  std::string CompEncode() const;
  void CompDecode(const std::string& S);
  // True when the spheres and cylinders are whole hundredths (no decimal point).
  bool Mode100() const;
  // The eye's values as hundredths (axes and prism direction in degrees); eyecode 0 is right.
  void Rxvalues(int eyecode, int& sph, int& cyl, int& axis, int& add, int& prismval,
                int& prismangle) const;
  void Rxvaluesstr(int eyecode, std::string& sph, std::string& cyl, std::string& axis,
                   std::string& add, std::string& prismval, std::string& prismangle) const;
  // The 26-field report line. With HideNearonSV the near-reference values of an eye whose
  // near sphere lies within 0.30 D of its distance sphere are emptied first.
  std::string MakeCompCSV(char delim, bool HideNearonSV);
};
