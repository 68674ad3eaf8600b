// The catalogue object's life and the search for the current file of each kind.
#include "catalogue/dataobj.h"

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "catalogue/dataobjrecords.h"
#include "platform/inifile.h"

namespace {

// Builds the header line of a new base file with the locale's list separator, the same one
// indexdelimiter tries first when it reads the file back.
std::string titles(std::initializer_list<const char*> names) {
  std::string line;
  for (const char* n : names) addfield(line, n, localelistsep);
  return line;
}

tcatalogkind kind(std::string base, std::string otherext, std::string basefile,
                  std::function<std::string()> header, bool hashed) {
  tcatalogkind k;
  // Must come before base is moved from on the next line, or the mask would lose its name.
  // "Lenses" gives "Lenseshash.*"; a kind without a hash gets an empty mask, which makes
  // findcurrentinfolder leave side files alone.
  k.hashmask = hashed ? base + "hash.*" : std::string();
  k.base = std::move(base);
  k.otherext = std::move(otherext);
  k.basefile = std::move(basefile);
  k.header = std::move(header);
  return k;
}

// The static object is built on the first call and lives on, so each call returns the same
// address. findkind relies on that to recognise the lens kind. The header function runs only when
// a base file has to be created.
const tcatalogkind& lenskind() {
  static const tcatalogkind k = kind("Lenses", "CSV", "Lenses.data", [] {
    return titles({"Code", "Material", "Colour", "Style", "Design", "Description", "AR", "Hard",
                   "Tint", "UV", "Index", "Form", "OrganicMineral", "Default", "Manuf",
                   "Min.Fitt.Ht"});
  }, true);
  return k;
}

const tcatalogkind& treatkind() {
  static const tcatalogkind k = kind("Treat", "CSV", "Treat.data", [] {
    return titles({"Code", "Description", "Type", "Brand"});
  }, true);
  return k;
}

// This kind has no hash side files, which is why its finder passes no place for a hash name.
const tcatalogkind& tintfamilykind() {
  static const tcatalogkind k = kind("TintFamily", "CSV", "TintFamily.data", [] {
    return titles({"Family", "Form", "Colour", "Min %", "Max %"});
  }, false);
  return k;
}

const tcatalogkind& combikind() {
  static const tcatalogkind k = kind("Combi", "", "Combi.data", [] {
    return titles({"Code", "Combination", "Description"});
  }, false);
  return k;
}

const tcatalogkind& convkind() {
  // "conv.ini" has neither a numeric extension nor another form to match, so it is used only when
  // no numbered "conv" file exists.
  static const tcatalogkind k = kind("conv", "", "conv.ini", [] { return std::string("ConvData"); }, false);
  return k;
}

const tcatalogkind& rangekind() {
  static const tcatalogkind k = kind("Ranges", "CSV", "Ranges.data", [] {
    return titles({"Code", "Dia", "Type", "LowAdd1", "UppAdd1", "LowAdd2", "UppAdd2", "HDec",
                   "VDec", "Inset", "Prism", "Ranges"});
  }, true);
  return k;
}

const tcatalogkind& contactkind() {
  // The titles come from a temporary record, so the header of a new file follows the record's own
  // field list instead of a second copy here.
  static const tcatalogkind k = kind("ContactLens", "CSV", "ContactLens.data", [] {
    contactlensdefn cl;
    return cl.maketitlestring();
  }, true);
  return k;
}

const tcatalogkind& technicalkind() {
  // The base file name does not start with the kind's base: versions are "Technical.N", while
  // "Lens_Tech.data" is found by its full name. The titles use this file's own delimiter, not the
  // locale's.
  static const tcatalogkind k = kind("Technical", "CSV", "Lens_Tech.data", [] {
    lens_techdefn t;
    return t.maketitlestring(techdelimiter);
  }, true);
  return k;
}

const tcatalogkind& restrictkind() {
  static const tcatalogkind k = kind("Restrict", "CSV", "Restrict.data", [] {
    restrictdefn r;
    return r.maketitlestring(restrictdelimiter);
  }, true);
  return k;
}

const tcatalogkind& glazekind() {
  // With no base file there is nothing to fall back on or create, so the missing header function
  // is never called. The search ends empty when neither a version nor the CSV form exists.
  static const tcatalogkind k = kind("GlazingSettings", "CSV", "", nullptr, true);
  return k;
}

const tcatalogkind& framekind() {
  static const tcatalogkind k = kind("Frames", "", "Frames.data", [] {
    return titles({"Frame", "Description", "Eyesize", "DBL", "Colour code", "Colour description",
                   "Frame type"});
  }, true);
  return k;
}

const tcatalogkind& shapekind() {
  // Shares its first letters with the frame kind, but the search compares up to the dot, so
  // "Frameshapes.3" is not taken for a version of "Frames".
  static const tcatalogkind k = kind("Frameshapes", "", "Frameshapes.data", [] {
    return titles({"Frame", "Eyesize", "DBL", "Actual DBL", "Radii"});
  }, true);
  return k;
}

const tcatalogkind& pricekind() {
  // The price file is never created; its index is named by its loader.
  static const tcatalogkind k = kind("Prices", "", "Prices.data", nullptr, false);
  return k;
}

}  // namespace

tdataobj::tdataobj()
    : RLensData(std::make_unique<lens_detaildefn>()),
      LLensdata(std::make_unique<lens_detaildefn>()),
      RCoatData(std::make_unique<treatdetaildefn>()),
      LCoatdata(std::make_unique<treatdetaildefn>()),
      RTintData(std::make_unique<treatdetaildefn>()),
      LTintData(std::make_unique<treatdetaildefn>()),
      RUVData(std::make_unique<treatdetaildefn>()),
      LUVData(std::make_unique<treatdetaildefn>()),
      RCLData(std::make_unique<contactlensdefn>()),
      LCLData(std::make_unique<contactlensdefn>()),
      RTechdata(std::make_unique<lens_techdefn>()),
      LTechdata(std::make_unique<lens_techdefn>()),
      Framedata(std::make_unique<framedetaildefn>()),
      ExcludeCombodata(std::make_unique<excludecombodefn>()) {
  Retracelist.SetSorted(true);
  Retracelist.SetDuplicates(platform::Duplicates::Ignore);
  // These lists take a separate init call after construction; both get it here, before anyone can
  // reach them through the object.
  UserShapelist = std::make_unique<tradiilist>();
  UserShapelist->init();
  Currentshapelist = std::make_unique<tradiilist>();
  Currentshapelist->init();
  NotesNV = std::make_unique<tnamevaluelist>();
  // The loads reach the derived lists, the macro file and the notes through these.
  hooks.Makealllists = [](tdataobj& d) { d.Makealllists(); };
  // The object arrives as an argument and nothing is captured, so the hooks hold no pointer of
  // their own to it. The result is dropped, so a caller going through this hook cannot tell from
  // it how the load went.
  hooks.LoadMacro = [](tdataobj& d, StringList& log) { (void)d.LoadMacro(&log); };
  hooks.LoadNotes = [](tdataobj& d) { (void)d.LoadNotes(); };
}

// Defined here, where the record types are complete, because destroying a unique_ptr needs the
// full type it points to.
tdataobj::~tdataobj() = default;

void tdataobj::logline(const std::string& line) { DataObjLoglist.Add(line); }

// Searches from the most specific folder to the shared one and stops at the first hit: user, frame
// group (frame kinds only), user group, then filesfolder. Folders after the hit are not listed, so
// their old versions are not pruned either. hashname is rewritten by each search and ends up
// belonging to the folder searched last.
std::string tdataobj::findkind(const tcatalogkind& k, bool frames, bool createinshared,
                               std::string* hashname) {
  // Compares addresses, not contents. It controls nothing but the log lines, which trace the
  // folders tried for the lens file.
  const bool lens = &k == &lenskind();
  std::string found;
  if (!Userfilesfolder.empty()) {
    if (lens) {
      logline("Usersfile");
      logline("Lenscheck:" + Userfilesfolder);
    }
    // Creation stays off for the personal and group folders. A new file with only a header there
    // would count as a hit and hide the shared catalogue.
    found = findcurrentinfolder(Userfilesfolder, k, false, hashname);
  }
  if (found.empty() && frames && !UserFrameGroupfilesfolder.empty())
    found = findcurrentinfolder(UserFrameGroupfilesfolder, k, false, hashname);
  if (found.empty() && !UserGroupfilesfolder.empty()) {
    if (lens) {
      logline("Group");
      logline("Lenscheck:" + UserGroupfilesfolder);
    }
    found = findcurrentinfolder(UserGroupfilesfolder, k, false, hashname);
  }
  if (found.empty()) {
    if (lens) {
      logline("Main");
      logline("Lenscheck:" + filesfolder);
    }
    // The shared folder is the last resort and the only place where a base file may be created. An
    // empty folder name needs no test, as findcurrentinfolder returns empty for it.
    found = findcurrentinfolder(filesfolder, k, createinshared, hashname);
  }
  return found;
}

std::string tdataobj::FindcurrentLensDataname() {
  const std::string f = findkind(lenskind(), false, true, &CurrentLensHashfilename);
  // Taken right after the search, so date and hash name describe the same file. It is 0 when
  // nothing was found or a new base file could not be written.
  CurrentLensdatafiledate = catalogfiledate(f);
  return f;
}

std::string tdataobj::FindCurrentTreatDataname() {
  const std::string f = findkind(treatkind(), false, true, &CurrentTreatHashFilename);
  CurrentTreatdatafiledate = catalogfiledate(f);
  return f;
}

std::string tdataobj::FindCurrentTintFamilyDataname() {
  const std::string f = findkind(tintfamilykind(), false, true, nullptr);
  CurrentTintFamilydatafiledate = catalogfiledate(f);
  return f;
}

std::string tdataobj::FindcurrentCombidataname() {
  const std::string f = findkind(combikind(), false, true, nullptr);
  CurrentCombiDataFileDate = catalogfiledate(f);
  return f;
}

std::string tdataobj::FindCurrentConvDataname() {
  const std::string f = findkind(convkind(), false, true, nullptr);
  CurrentConvDataFileDate = catalogfiledate(f);
  return f;
}

std::string tdataobj::FindCurrentRangeDataname() {
  const std::string f = findkind(rangekind(), false, true, &CurrentRangeHashfilename);
  CurrentRangedatafiledate = catalogfiledate(f);
  return f;
}

std::string tdataobj::FindCurrentContactLensDataname() {
  // Unlike the lens and treatment searches, this one records no file date.
  return findkind(contactkind(), false, true, &CurrentContactLensHashfilename);
}

std::string tdataobj::FindCurrentTechnicalDataname() {
  return findkind(technicalkind(), false, true, &CurrentTechnicalHashfilename);
}

// The caller decides about creation. With false and no file in any folder the result is empty.
std::string tdataobj::FindCurrentRestrictDataname(bool createifmissing) {
  return findkind(restrictkind(), false, createifmissing, &CurrentRestrictHashfilename);
}

std::string tdataobj::FindCurrentGlazeSettingDataname(const std::string& folder) {
  // A given folder is searched alone: when it holds no settings the result is empty, with no
  // fallback to the user, group or shared folders.
  if (!folder.empty())
    return findcurrentinfolder(folder, glazekind(), false, &CurrentGlazeSettingHashfilename);
  return findkind(glazekind(), false, false, &CurrentGlazeSettingHashfilename);
}

std::string tdataobj::FindCurrentFrameDataname() {
  // The first flag adds the frame group folder to the search, ahead of the user group folder.
  const std::string f = findkind(framekind(), true, true, &CurrentFramesHashfilename);
  CurrentFramesdatafiledate = catalogfiledate(f);
  return f;
}

std::string tdataobj::FindCurrentFrameShapeDataname() {
  const std::string f = findkind(shapekind(), true, true, &CurrentShapesHashfilename);
  CurrentFrameShapeDatafiledate = catalogfiledate(f);
  return f;
}

std::string tdataobj::FindCurrentPriceDataname() {
  // An existing "Prices.data" is still found as the base file; passing false merely keeps a
  // missing one from being made.
  const std::string f = findkind(pricekind(), false, false, nullptr);
  CurrentPricedatafiledate = catalogfiledate(f);
  return f;
}

// For kinds that may be absent: no other form, base file or hash, so just the bare name or a
// numbered version counts, and nothing is created. The kind is a local object, which is enough
// because findkind uses it only during the call.
std::string tdataobj::findoptional(const std::string& base) {
  const tcatalogkind k = kind(base, "", "", nullptr, false);
  return findkind(k, false, false, nullptr);
}

std::string tdataobj::FindCurrentSunglassDataname() { return findoptional("Sunglass"); }
std::string tdataobj::FindCurrentExcludeComboDataname() { return findoptional("ExcludeCombo"); }
std::string tdataobj::FindCurrentPhotolensDataname() { return findoptional("Photolens"); }
std::string tdataobj::FindCurrentExtendedDataname() { return findoptional("Extended"); }
// The case of the base name does not matter in the search, so "Packages.3" is found as well.
std::string tdataobj::FindCurrentPackageDataname() { return findoptional("packages"); }
std::string tdataobj::FindCurrentProductionDataname() { return findoptional("Productioncodes"); }
std::string tdataobj::FindCurrentPretintDataname() { return findoptional("Pretint"); }
