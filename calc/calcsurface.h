// Surface figures of a point of the lens that several steps of the calculation share: the
// front sag (with the bowl and carrier of a lenticular lens) and the thickness the worked
// prism adds, both at the standard index 1.498.
#pragma once

#include "calc/calcsimn.h"

// Front sag over the diameter (1/100 mm) with the working front power f1; for a lenticular
// lens the bowl-and-carrier sag, which also sets Bowlfsag, Bowlrsag and Carriersag.
[[nodiscard]] int lensfrontsag(rxrecdefn& r, int dia);

// Thickness the worked prism adds at the diameter dia along the angle (degrees):
// prismthickness(calcprism, round(round(calcprismradius - cos(angle - calcprismbase + 180)
// * dia / 2) / 50), 1498).
[[nodiscard]] int prismsubat(const rxrecdefn& r, double angle, long double dia);

// Cosine and sine of an angle in degrees, as std::cos(degtorad(angle)); whole degrees from
// -1080 to 1080 come from a table computed the same way.
[[nodiscard]] long double cosdeg(long double angle);
[[nodiscard]] long double sindeg(long double angle);
