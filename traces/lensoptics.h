// Lens optics procedures shared by the lens calculation, the order checks, the device output,
// the supplier formats and the print layouts. None keeps state.
//
// Units: powers and curves in 1/100 D (600 = 6.00 D), lengths in 1/100 mm unless a parameter
// says millimetres, prism in 1/100 prism dioptre, angles in degrees, refractive index times
// 1000 (1498 = 1.498), eye 0 right and 1 left. Results are rounded with halves to even.
//
// Apart from calcsag (which gives 0 on any arithmetic error), a procedure whose arithmetic
// leaves the finite range raises calcoverflow (traces/traceround.h); callers treat that as a
// failed calculation.
#pragma once

#include <string>

#include "traces/traceround.h"

// ---- Surfaces and thickness -----------------------------------------------------------------

// Sag of a surface of the curve over the diameter; negative for a minus curve; 0 for curve 0
// and on any arithmetic error. asph is the conic factor in percent (100 spherical).
int calcsag(int curve, int dia, int index, int asph);
// Usable diameter (mm) of a blank with an add in its lower part, towards the angle.
int effectivediaatangle(int dia, int front, int add, int lip, int angle);
// Back curve (negative, a multiple of 0.10 D) that gives the edge and centre thickness.
int calcbackcurve(int index, int dia, int front, int centre, int edge, int asph);
// The power converted to index 1.498; factor receives the conversion factor.
int curveto1498(int power, int index, double& factor);
// Effective front power in dioptres for the thickness.
double effectivefrontpower(int power, int thickness, int index, bool use1498);
// Base and cross back curves; the result is the cross curve.
int calcbackcurves(int front, int thickness, int index, int sphere, int cylinder, double factor,
                   int& cross, int& base, bool use1498);
// Default front (base) curve for a prescription.
int defaultbasecurve(int sph, int cyl, int axis);
// Thickness difference of a prism over the diameter (mm).
int prismthickness(int prism, int dia, int index);

// ---- Sphero-cylinders -----------------------------------------------------------------------

// Transposes to minus cylinder for form '-', 'M' or 'N', to plus cylinder for any other form.
void transposecyl(int& sph, int& cyl, int& axis, char form);
// Power of the cylinder in the meridian.
int cylpoweratangle(int cyl, int axis, int meridian);

// ---- Prism ----------------------------------------------------------------------------------

// Prentice's rule for a sphero-cylinder decentred by hdec, vdec.
void decentrationprism(int hdec, int vdec, int sph, int cyl, int axis, int& prism,
                       int& baseangle, int eye);
// Base angle of the horizontal and vertical components (components of 2 or less count as 0).
int prismbaseangle(int eye, double h, double v);
// Horizontal and vertical parts of a prism with their words (IN/OUT, UP/DOWN), rounded to a
// multiple of step.
void splitprism(int eye, int prism, int baseangle, int& h, int& v, std::string& hword,
                std::string& vword, int step);
// Prism and base angle from horizontal and vertical parts with their words.
void resultantprism(int& prism, int& baseangle, int h, int v, const std::string& hword,
                    const std::string& vword, int eye);
// Adds ('+' or 'A') or subtracts (any other operation) the second prism.
void combineprism(int eye, int& prism, int& baseangle, int prism2, int baseangle2,
                  char operation);
// Angle of a base word ("UP", "DOWN", "IN", "OUT", compared exactly) for the eye; -1 else.
int basedirtoangle(const std::string& word, int eye);
// basedirtoangle as text, or the word unchanged when it is not a base word.
std::string basedirtoanglestr(const std::string& word, int eye);
// Apex angle of the prism in 1/100 degree.
int prismapexangle(int prism, int index);

// ---- PD and heights -------------------------------------------------------------------------

int pdtodecentration(int pd, int framepd);
int binoculartomonopd(int pd);
int pdtomonopd(int pd, int framepd);
// Height-direction codes: '0' box centre, '1' above centre, '2' below centre, '3' from the box
// bottom, '4' from the top. depth below 100 is millimetres.
int htdirtoheight(int value, char code, int depth);
int htdirtodrop(int value, char code, int depth);
int htdirtorise(int value, char code, int depth);
char digittochar(int value);
int rotatingsegrise(int dia, int v, int h);

// ---- Angles ---------------------------------------------------------------------------------

// Angle of the point in degrees, 0 to below 360, not rounded.
double angleofxy(int x, int y);
double angleofxyreal(double x, double y);
int mirrorangle(int angle);

// ---- OMA codes ------------------------------------------------------------------------------

std::string lensformtoltyp(int form);
int indextolmattype(int index, char letter);
int ftyptoframetype(int ftyp, int etyp, const std::string& code);
int frametypetoftyp(int frametype, int& ftyp, int& etyp);

// ---- Text -----------------------------------------------------------------------------------

std::string commatopoint(const std::string& text);

// ---- Stock finished lens --------------------------------------------------------------------

// Minimum edge thickness (1/100 mm) of a power (1/100 D) at an index when no edge chart is
// attached to the calculation: the standard power-band table.
int powerbandminimumedge(int power, int index);

// Whether a finished stock lens of this power is thick enough in the centre; estimate receives
// the estimated centre thickness. The third argument takes no part.
bool finishedcentrefits(int power, int cyl, int unused, int exclude1, int exclude2, int dia,
                        int centre, int index, int allowance, bool exclude3, int& estimate);
