// Drill records of a record set moved to and from a list of drill lines.
#include "traces/trcfmt.h"
#include "traces/omafile.h"

namespace {
bool isdrill(const std::string& record) {
  const std::string label = omalabel(record);
  return label == "DRILL" || label == "DRILLE";
}
}  // namespace

bool tomafileobj::extractdrilllines(StringList& adrill) {
  adrill.Clear();
  for (const auto& record : omalist)
    if (isdrill(record)) adrill.Add(record);
  return adrill.Count() > 0;
}

bool tomafileobj::loaddrilllines(const StringList& adrill) {
  const StringList lines(adrill);  // adrill may be a view of this set's own records
  int first = -1;
  for (int i = omalist.Count() - 1; i >= 0; --i)
    if (isdrill(omalist[i])) {
      omalist.Delete(i);
      first = i;
    }
  if (first < 0 || first > omalist.Count()) {
    omalist.AddStrings(lines);
  } else {
    for (int k = 0; k < lines.Count(); ++k) omalist.Insert(first + k, lines[k]);
  }
  return true;
}

bool tomafileobj::todrille() {
  bool converted = false;
  for (int i = 0; i < omalist.Count(); ++i) {
    if (omalabel(omalist[i]) != "DRILL") continue;
    drilllinedefn d;
    d.decodedrill(omalist[i]);
    omalist.Put(i, d.toDrillE());
    converted = true;
  }
  return converted;
}

bool tomafileobj::HasDrillData() const {
  for (const auto& record : omalist)
    if (isdrill(record)) return true;
  return false;
}
