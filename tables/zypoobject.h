// The purchase-order business object as the data application object holds it. The object
// itself lives with the purchasing code, above the tables; the purchasing code installs its
// maker at start-up (setpoobjectmaker), and the data application object makes the object
// through it when the purchase-order tables are first needed.
#pragma once

#include <functional>
#include <memory>
#include <string>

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

using zypoobjectmaker = std::function<std::unique_ptr<zypoobject>()>;
// Installs the maker (none: the purchase-order tables cannot be opened).
void setpoobjectmaker(zypoobjectmaker maker);
const zypoobjectmaker& poobjectmaker();
