#include "supplier/ediobj.h"

#include "base/qzrstrings.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"

namespace {
bool hastext(const std::string& text, const char* part) {
  return uppertext(text).find(part) != std::string::npos;
}
}  // namespace

TEDIobj::TEDIobj() = default;

TEDIobj::~TEDIobj() = default;

void installediobjhooks() {
  qzrlaterobjects().newediobj = [] { return new TEDIobj(); };
  qzrlaterobjects().doneediobj = [](TEDIobj* obj) { delete obj; };
}

std::string edifileextension(int format, const usersessiondefn& U) {
  switch (format) {
    case 0: return ".ediorder";
    case 1: return ".xfr";
    case 2: return ".rx";
    case 4: return hastext(U.Labname, "PENTAX") ? ".pentax" : ".hoya";
    case 5: return hastext(U.UserName, "T12") ? ".T12" : ".xml";
    case 6:
    case 7: return hastext(U.UserName, "B2B") ? ".xml" : ".RXE";
    case 8: return ".OPS";
    case 9: return ".xml";
    case 10:
    case 16:
    case 17: return ".csv";
    case 11:
    case 13:
    case 18:
    case 19:
    case 20:
    case 24:
    case 26:
    case 28: return ".xml";
    case 12: return ".ou1";
    case 14: return ".edi";
    case 15: return ".olo";
    case 21: return ".txt";
    case 22: return ".t12";
    case 23: return ".boss";
    case 25: return ".vca";
    case 27: return ".hkoorder";
    case 51:
    case 52: return ".json";
    default: return ".xfr";
  }
}

tQZRDatadefn* currentdatadefn() { return getcurrentdatadefn(); }
