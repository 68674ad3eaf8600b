// The purchase-order business object as the data application object holds it. The object
// itself lives with the purchasing code, above the tables; the data application object makes it
// through the start-up wiring (providers().poobject, base/providers.h) when the purchase-order
// tables are first needed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/providers.h"

class zypoobject {
 public:
  virtual ~zypoobject() = default;
  // Makes and opens the header, item and supplier tables in the data application object's
  // fields.
  virtual void OpenPO(const std::string& userid) = 0;
  // Closes and frees them, emptying the fields.
  virtual void ClosePO() = 0;
  // The header and item tables are open.
  virtual bool poopened() const = 0;
};

using zypoobjectmaker = decltype(vantorraproviders::poobject);
// Sets the wiring's entry (none: the purchase-order tables cannot be opened).
void setpoobjectmaker(zypoobjectmaker maker);
const zypoobjectmaker& poobjectmaker();
