// Writing catalogue lists back as new numbered versions, and the records of a worked-out
// order kept as the catalogue's current ones.
#include <unordered_set>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "catalogue/dataobj.h"
#include "catalogue/dataobjrecords.h"
#include "platform/folderlisting.h"
#include "platform/textcodec.h"

namespace {

// Names are taken ignoring letter case, as the version search finds them.
std::unordered_set<std::string> takennames(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  (void)platform::listfolder(folder, entries);
  std::unordered_set<std::string> names;
  for (const auto& e : entries) names.insert(platform::asciiupper(e.name));
  return names;
}

[[nodiscard]] bool savelines(const StringList& list, const std::string& name) {
  if (name.empty()) return false;
  lastioerror = 0;
  savelist(list, name);
  return lastioerror == 0 && lastioresult == 0;
}

}  // namespace

std::string tdataobj::nextversion(const std::string& base, const std::string& current) const {
  // The new version goes beside the current file: a user's own version hides the shared ones,
  // so a version written elsewhere would not be the one the next load picks.
  const auto slash = current.find_last_of("/\\");
  const std::string folder =
      (current.empty() || current == "!" || slash == std::string::npos)
          ? addslash(filesfolder)
          : current.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
  std::int64_t n = 1;
  if (current != folder + base + ".data") {
    const auto dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (isnumeric(ext)) n = texttoint64(ext) + 1;
  }
  const std::unordered_set<std::string> taken = takennames(folder);
  for (int tries = 0; tries <= 1000; ++tries, ++n) {
    const std::string candidate = base + "." + std::to_string(n);
    if (!taken.count(platform::asciiupper(candidate))) return folder + candidate;
  }
  return {};  // every name tried is taken: nothing may be overwritten
}

std::string tdataobj::IncCurrentLensdatafile() {
  return nextversion("Lenses", CurrentLensDatafilename);
}
std::string tdataobj::IncCurrentTreatDatafile() {
  return nextversion("Treat", CurrentTreatDatafilename);
}
std::string tdataobj::IncCurrentTintFamilyDatafile() {
  return nextversion("TintFamily", CurrentTintFamilyDatafilename);
}
std::string tdataobj::incCurrentFrameDatafile() {
  return nextversion("Frames", CurrentFramesDatafilename);
}
std::string tdataobj::IncCurrentFrameShapeDatafile() {
  return nextversion("Frameshapes", CurrentFrameShapeDatafilename);
}
std::string tdataobj::IncCurrentPriceDatafile() {
  return nextversion("Prices", CurrentPriceDatafilename);
}

bool tdataobj::Savelenslist(const std::string& CurrentLensdatafilename) {
  return savelines(Lensdatalist, CurrentLensdatafilename);
}
bool tdataobj::Savetreatlist(const std::string& Currenttreatdatafilename) {
  return savelines(TreatDatalist, Currenttreatdatafilename);
}
bool tdataobj::SaveTintfamilylist(const std::string& Currenttintfamilydatafilename) {
  if (!TintFamilyDatalist) return false;
  return savelines(*TintFamilyDatalist, Currenttintfamilydatafilename);
}
bool tdataobj::Saveframelist(const std::string& CurrentFramesdatafilename) {
  return savelines(Framedatalist, CurrentFramesdatafilename);
}
bool tdataobj::Saverangelist(const std::string& Currentrangedatafilename) {
  return savelines(rangedatalist, Currentrangedatafilename);
}

void tdataobj::savedata(lens_detaildefn& rlens, lens_detaildefn& llens,
                        const lens_techdefn& rtech, const lens_techdefn& ltech,
                        framedetaildefn& fdata) {
  RLensData->Copyfrom(rlens);
  LLensdata->Copyfrom(llens);
  RTechdata->copyover(rtech.d);
  LTechdata->copyover(ltech.d);
  // The frame record goes the other way: from the catalogue to the caller.
  fdata.copyover(*Framedata);
}
