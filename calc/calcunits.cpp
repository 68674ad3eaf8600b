/*
 * Holds the shared thickness defaults and makes the lab configuration work on these same
 * variables.
 */
#include "calc/calcunits.h"

#include "order/labunits.h"
#include "traces/lensoptics.h"

std::array<int, 8> stdedgedefaults = initialstdedgedefaults;
int stdsafetyallowance = initialstdsafetyallowance;

void installcalcunitlink() {
  tlabcalcvalues& link = labcalcvalues();
  if (link.stdedgedefaults == &stdedgedefaults) return;
  // Copy before relinking, because afterwards the link no longer leads to the earlier settings.
  stdedgedefaults = *link.stdedgedefaults;
  stdsafetyallowance = *link.stdsafetyallowance;
  link = tlabcalcvalues{&stdedgedefaults, &stdsafetyallowance};
}

int findedgebands(int Power, int /*Dia*/, int R) { return powerbandminimumedge(Power, R); }
