// Lens range checks: whether the catalogue's availability ranges hold each eye of the order
// being entered (power, add, prism and blank diameter), which catalogue blank and supplier the
// order will use, and whether the eye could come from a finished (stock) range.
#pragma once

#include <functional>
#include <string>

#include "base/qzrtypes.h"

class tQZRDatadefn;

// What the range checks need of the program around them. Both hooks are optional: without
// the first the checks use the program's event pump (processevents, which a windowed program
// points at its event loop's processEvents); without the second calculation texts stay as
// they are.
struct trangecheckhooks {
  // Lets the platform process pending window messages.
  std::function<void()> processmessages;
  // The calculation's translation of one of its message texts.
  std::function<std::string(const std::string&)> calcmessage;
};
trangecheckhooks& rangecheckhooks();

// The safety allowance (1/100 mm) of a lens: its technical record's glaze allowance text when
// set, else the lab's allowance, 50 when that is 0; outside 50..300 it becomes 50; 10 when the
// lens is squeezed in.
[[nodiscard]] int labsafetyallowance(const std::string& glazeallow, int labsetting, bool squeezein);

// The full check of both eyes. Error lines are appended to errorlist.
void checkranges(tQZRDatadefn& q, StringList& errorlist, bool checkfinished, bool checkrx,
                 const std::string& Sphlab, const std::string& Cyllab, bool assume_surface, bool apref70);
void checkranges(tQZRDatadefn& q, StringList& errorlist, const std::string& sphlab, const std::string& cyllab,
                 bool assume_surface, bool apref70);
void checkranges(tQZRDatadefn& q, StringList& errorlist);

// The range lines of a lens code, ordered by diameter unless a line names a supplier.
void Makerangedatalist(tQZRDatadefn& q, const std::string& plenscode, StringList& lensrangedatalist);

// Whether each eye of the order could be supplied from a finished range.
void infinishedrange(tQZRDatadefn& q, bool& aright, bool& aleft);

// Whether a finished lens of the stock diameter may stand in for one of dia: the sags at the two
// diameters differ by no more than saving. Never for a prism.
[[nodiscard]] bool canusestocklens(int sph, int cyl, int prism, int index, int dia, int stockdia, int saving,
                                   int& stocksag, int& rangesag, int& difference);
