/*
 * Keeps the limits for the order checks as plain globals and reaches the edge and safety values
 * through redirectable pointers, so a reset writes to whichever storage the pointers address at
 * that moment.
 */
#include "order/labunits.h"

namespace {

constexpr std::array<int, 8> initialedges{80, 80, 180, 220, 220, 250, 180, 180};
std::array<int, 8> ownedges = initialedges;
int ownsafetyallowance = 100;

}  // namespace

int labmaxprism = 10;
double axisrounding = 1.0;
int minheightallowance = 0;
int maxsafetypower = 3000;
int minsafetypower = -3000;
int maxsafetycyl = 1200;
int supralimitmin = -9999;
int supralimitmax = 0;

tlabcalcvalues& labcalcvalues() {
  // A function-local static, so the pointers are set on the first call and a later redirection
  // lasts.
  static tlabcalcvalues values{&ownedges, &ownsafetyallowance};
  return values;
}

void resetlabunits() {
  labmaxprism = 10;
  axisrounding = 1.0;
  minheightallowance = 0;
  maxsafetypower = 3000;
  minsafetypower = -3000;
  maxsafetycyl = 1200;
  supralimitmin = -9999;
  supralimitmax = 0;
  *labcalcvalues().stdedgedefaults = initialedges;
  *labcalcvalues().stdsafetyallowance = 100;
}
