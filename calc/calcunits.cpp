#include "calc/calcunits.h"

#include "traces/lensoptics.h"

std::array<int, 8> stdedgedefaults = initialstdedgedefaults;
int stdsafetyallowance = initialstdsafetyallowance;

int findedgebands(int Power, int /*Dia*/, int R) { return powerbandminimumedge(Power, R); }
