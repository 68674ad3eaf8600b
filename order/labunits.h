// Values the lab configuration sets for the order checks and the lens calculation, kept at unit
// level as the checks read them. All in hundredths unless said otherwise.
//
// The standard edge thicknesses and the standard safety allowance belong to the lens
// calculation (a later folder). The lab configuration and the user's section reach them
// through labcalcvalues(): the calculation points it at its own values at start-up
// (installcalcunitlink in calc/calcunits.h). Until then it points at values kept here with the
// same initial contents, so the order layer works on its own (and its tests run without the
// calculation).
#pragma once

#include <array>

extern int labmaxprism;          // whole prism dioptres; 10
extern double axisrounding;      // 1.0
extern int minheightallowance;   // 0
extern int maxsafetypower;       // 3000
extern int minsafetypower;       // -3000
extern int maxsafetycyl;         // 1200
extern int supralimitmin;        // -9999
extern int supralimitmax;        // 0

// Indexes of the standard edge thicknesses, by frame material.
enum labedgeindex {
  labedgeplastic = 0,
  labedgemetal = 1,
  labedgesupra = 2,
  labedgethicksupra = 3,
  labedgerimless = 4,
  labedgethickrimless = 5,
  labedgeplasticsafety = 6,
  labedgemetalsafety = 7,
};

struct tlabcalcvalues {
  std::array<int, 8>* stdedgedefaults;  // 1/100 mm per frame material
  int* stdsafetyallowance;              // 1/100 mm
};
tlabcalcvalues& labcalcvalues();

// The initial values of everything above (a new lab configuration starts from them).
void resetlabunits();
