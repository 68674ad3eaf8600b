#include "supplier/ediobj.h"

#include "order/qzrdatadefn.h"

TEDIobj::TEDIobj() = default;

TEDIobj::~TEDIobj() = default;

void installediobjhooks() {
  qzrlaterobjects().newediobj = [] { return new TEDIobj(); };
  qzrlaterobjects().doneediobj = [](TEDIobj* obj) { delete obj; };
}
