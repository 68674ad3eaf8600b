// The edge safety allowance of a lens, for the calculation and the order checks.
#pragma once

class tQZRDatadefn;
class lens_techdefn;

// In 1/100 mm: the technical record's glazing allowance when set, else the lab's allowance (50
// when that is 0); below 50 or above 300 it becomes 50; 10 when the lens is squeezed in.
[[nodiscard]] int findsafetyallowance(const tQZRDatadefn& datadefn, const lens_techdefn& techdata, bool squeezein);
