// Values shared by the lens calculation units: standard edge thicknesses per frame material,
// the standard safety allowance, and the minimum edge of a power when no edge chart is
// attached to a calculation.
#pragma once

#include <array>

// Indexes of stdedgedefaults.
enum stdedgeindex {
  edgeplastic = 0,
  edgemetal = 1,
  edgesupra = 2,
  edgethicksupra = 3,
  edgerimless = 4,
  edgethickrimless = 5,
  edgeplasticsafety = 6,
  edgemetalsafety = 7,
};

// Standard edge thickness in 1/100 mm per frame material; the lab and user settings overwrite
// entries at start-up.
extern std::array<int, 8> stdedgedefaults;
// Standard safety allowance in 1/100 mm; overwritten from the lab settings.
extern int stdsafetyallowance;

// Points the lab configuration's view of the two values above (order/labunits.h) at them,
// carrying over what it set before. The start-up (vantorraruntime) calls it.
void installcalcunitlink();

// The initial contents of the two values above.
constexpr std::array<int, 8> initialstdedgedefaults{80, 80, 180, 220, 220, 250, 180, 180};
constexpr int initialstdsafetyallowance = 100;

// Minimum edge thickness (1/100 mm) for a power (1/100 D), a diameter (1/100 mm) and an index
// (times 1000) from the standard power bands, as a calculation without an edge chart gives it.
// The diameter takes no part in the bands.
int findedgebands(int Power, int Dia, int R);
