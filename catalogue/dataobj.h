// The product catalogue object: lenses, treatments, combinations, tint families, ranges,
// contact lenses, technical data, restrictions, glazing settings, frames, frame shapes, prices
// and the smaller optional lists, each read from the current numbered version of its file in
// the chain of folders (the user's folder, for frames the frame group's, the user group's, the
// shared files folder), with a key index kept beside each file as a hash side file.
//
// One instance exists per order-and-session object, which creates it, sets its folders and
// calls ReloadData when the user changes. Every loader and lookup loads its own file on first
// use. Single thread: the loaders set the process-wide delimiters of the catalogue lines.
#pragma once

#include <functional>
#include <memory>
#include <random>
#include <string>

#include "base/tnamevaluelist.h"
#include "base/qzrtypes.h"
#include "catalogue/catalogfiles.h"
#include "catalogue/hashedlist.h"

namespace platform {
class IniFile;
}
class lens_detaildefn;
class treatdetaildefn;
struct tintfamilydefn;
class contactlensdefn;
class lens_techdefn;
class glazesettingdefn;
struct restrictdatadefn;
struct excludecombodefn;
struct rxproductdefn;
class pricedetaildefn;
class framedetaildefn;
class frameshapedetaildefn;
class tradiilist;

// Where the loads call the derived value lists, the macro file and the notes. The object
// installs its own operations; a caller (a test) may replace them; empty hooks do nothing.
struct tdataobjhooks {
  std::function<void(class tdataobj&)> Makealllists;
  std::function<void(class tdataobj&, StringList& log)> LoadMacro;
  std::function<void(class tdataobj&)> LoadNotes;
};

class tdataobj {
 public:
  tdataobj();  // init
  ~tdataobj();  // done
  tdataobj(const tdataobj&) = delete;
  tdataobj& operator=(const tdataobj&) = delete;

  // ---- fields ------------------------------------------------------------------------------
  std::string aApplication;
  thashedlist framehashedlist, shapehashedlist;
  thashedlist Combidatalist;
  thashedlist LensHashedlist, TreatHashedlist, RestrictHashedlist, ExcludeComboHashedlist,
      rangehashedlist, ContactLensHashedlist, TechnicalHashedlist, GlazesettingHashedlist;
  std::unique_ptr<thashedlist> TintFamilyHashedlist;
  StringList Lensdatalist, TreatDatalist;
  StringList Combilooklist;
  std::unique_ptr<StringList> ProductionDatalist;
  StringList rangedatalist;
  std::unique_ptr<StringList> TintFamilyDatalist;
  StringList PricesDataList;
  StringList RestrictDatalist, ExcludeComboDatalist;
  std::unique_ptr<StringList> Packagedatalist, PackagedataCoatlist, SunglassDatalist;
  StringList Retracelist;
  StringList Framedatalist, Frameshapedatalist;
  StringList FrameBrandslist;
  StringList Contactlensdatalist, Technicaldatalist, GlazeSettingDatalist;
  StringList Allmateriallist, Allcolourlist, Allstylelist, Alldesignlist, AllManuflist,
      Alltreatbrandlist;
  StringList LensMateriallist, LensColourlist, Lensstylelist, LensDesignlist, LensManuflist,
      Lenstreatmentlist;

  std::string CurrentFramesDatafilename, CurrentFrameShapeDatafilename, CurrentCombidatafilename,
      CurrentConvDataFileName, CurrentRangeDatafilename, CurrentLensDatafilename,
      CurrentTreatDatafilename, CurrentTintFamilyDatafilename, CurrentContactLensDatafilename,
      CurrentTechnicalDatafilename, CurrentGlazeSettingDatafilename, CurrentRestrictDatafilename,
      CurrentSunglassDatafilename, CurrentPhotolensDatafilename, CurrentExtendedDatafilename,
      CurrentPackageDatafilename, CurrentProductionDatafilename, CurrentPretintDatafilename,
      CurrentExcludeComboDatafilename;
  std::string CurrentLensHashfilename, CurrentTreatHashFilename, CurrentTintFamilyHashFilename,
      CurrentRangeHashfilename, CurrentFramesHashfilename, CurrentShapesHashfilename,
      CurrentTechnicalHashfilename, CurrentGlazeSettingHashfilename, CurrentRestrictHashfilename,
      CurrentExcludeComboHashfilename, CurrentContactLensHashfilename;
  std::string CurrentMacrofilename, CurrentPriceDatafilename, CurrentNoteFilename,
      CurrentPriceHashfilename;
  double CurrentLensdatafiledate = 0, CurrentTreatdatafiledate = 0, CurrentCombiDataFileDate = 0,
         CurrentConvDataFileDate = 0, CurrentTintFamilydatafiledate = 0,
         CurrentRangedatafiledate = 0, CurrentContactLensfiledate = 0,
         CurrentTechnicalfiledate = 0, CurrentGlazesettingfiledate = 0,
         CurrentRestrictfiledate = 0, CurrentExcludeCombofiledate = 0,
         CurrentMacrodatafiledate = 0, CurrentPricedatafiledate = 0,
         CurrentFramesdatafiledate = 0, CurrentFrameShapeDatafiledate = 0;
  std::unique_ptr<platform::IniFile> Macroini;
  std::unique_ptr<StringList> FFLenses;
  std::string InBoxfolder, Sharedfolder, Userfilesfolder, UserGroupfilesfolder,
      UserFrameGroupfilesfolder, filesfolder, logfolder, tracefolder;
  bool FrameShapedataloaded = false;
  StringList Memorylist;
  std::string StandardShapefolder;
  std::unique_ptr<tradiilist> UserShapelist, Currentshapelist;
  int Currentloaded = -1;
  StringList Fixedbifosupplierslist;
  bool Finishedlenslistmade = false;
  StringList Substrangecodelist, Substrangefinlist, Finishedlenslist, Finishedclasslist;
  std::string Finishedlensstyle;
  std::unique_ptr<tnamevaluelist> Finishedlensnv;
  StringList SFlenslist, SFclasslist;
  std::unique_ptr<tnamevaluelist> SFlensnv;
  bool AllowedAddlistmade = false;
  std::string AllowedAddfilename;
  std::unique_ptr<tnamevaluelist> AllowedAddnv;
  StringList Pricedatalist;
  thashedlist PriceHashlist;
  thashedlist Allproductlist;
  thashedlist DropShipHash;
  StringList DropShipList;
  bool DisallowedRemoteEdgeLenslistmade = false;
  StringList RemoteEdgeOnlylenslist, DisallowedRemoteEdgeLenslist;
  bool Processinglistloaded = false;
  StringList Processinglist;
  std::string LensesneedingAuthorisation;
  StringList DataObjLoglist;
  std::string MacroSuppliername;
  std::unique_ptr<StringList> AdditionalGlazecodeslist, AdditionalGlazeDescriplist;
  bool AdditionalGlazecodescreated = false;
  std::string DefaultARFamily, DefaultHardFamily, DefaultTintFamily, DefaultUVFamily;
  std::unique_ptr<lens_detaildefn> RLensData, LLensdata;
  std::unique_ptr<treatdetaildefn> RCoatData, LCoatdata, RTintData, LTintData, RUVData, LUVData;
  std::unique_ptr<contactlensdefn> RCLData, LCLData;
  std::unique_ptr<lens_techdefn> RTechdata, LTechdata;
  std::unique_ptr<glazesettingdefn> GlzSettdata;
  int GlazeSettingstagscol = -1;
  std::unique_ptr<framedetaildefn> Framedata;
  std::unique_ptr<excludecombodefn> ExcludeCombodata;
  bool RestrictbyModel = false, Restrictbylenscode = false;
  bool Pretintexists = false, RestrictExists = true, Sunglassexists = true, packageexists = true,
       Productiondataexists = false, Photolensexists = true, Extendedexists = true,
       TechnicalExists = true, Glazesettingexists = true, ExcludeComboExists = true;
  std::unique_ptr<StringList> Altmessagelist;
  bool Allowspacesinlenscode = false;
  bool AllowAddonSV = true;
  bool Mappingloaded = false;
  std::unique_ptr<tnamevaluelist> Mappingnv;
  bool Sunglassloaded = false, Packageloaded = false, Photolensloaded = false,
       Extendedloaded = false, Pretintloaded = false;
  std::unique_ptr<tnamevaluelist> Sunglassnv, Packagenv, Photolensnv, Extendednv;
  std::string Sunglassframecode, Sunglassframedata, Packageframecode, Packageframedata,
      Packageframelenscode, Packageframelensdata;
  bool Productiondataloaded = false;
  std::unique_ptr<tnamevaluelist> Productionnv;
  std::string Retracefilename;
  bool Productioncodesenabled = false, Pretintenabled = false;
  std::unique_ptr<StringList> Pretintdatalist;
  bool Dataloaded = false;
  std::string datanotwantedcode = "None";
  std::unique_ptr<tnamevaluelist> ShipOptionsnv;
  std::unique_ptr<StringList> ShipDescriplist;
  std::unique_ptr<tnamevaluelist> NotesNV;
  std::string ClearColourDescrip;
  bool Twolevelclassification = false;

  // See tdataobjhooks.
  tdataobjhooks hooks;
  // The random source of the range index spot check (seeded; tests and programs may reseed).
  std::mt19937 random{20240601u};

  // ---- the files of each kind --------------------------------------------------------------
  std::string FindcurrentLensDataname();
  std::string FindCurrentTreatDataname();
  std::string FindCurrentTintFamilyDataname();
  std::string FindcurrentCombidataname();
  std::string FindCurrentConvDataname();
  std::string FindCurrentRangeDataname();
  std::string FindCurrentContactLensDataname();
  std::string FindCurrentTechnicalDataname();
  std::string FindCurrentRestrictDataname(bool createifmissing);
  std::string FindCurrentGlazeSettingDataname(const std::string& folder);
  std::string FindCurrentFrameDataname();
  std::string FindCurrentFrameShapeDataname();
  std::string FindCurrentPriceDataname();
  std::string FindCurrentSunglassDataname();
  std::string FindCurrentExcludeComboDataname();
  std::string FindCurrentPhotolensDataname();
  std::string FindCurrentExtendedDataname();
  std::string FindCurrentPackageDataname();
  std::string FindCurrentProductionDataname();
  std::string FindCurrentPretintDataname();
  static std::string FindHashFilename(const std::string& aDataFilename) {
    return ::FindHashFilename(aDataFilename);
  }

  // ---- loading -----------------------------------------------------------------------------
  void LoadData();
  void ReloadData();
  bool Loadlenslist();
  bool LoadTreatlist();
  bool LoadCombilist();
  bool LoadRangelist();
  bool LoadFramelist();
  bool Loadframeshapelist();
  bool LoadRetracelist();
  bool LoadPriceDatalist();
  bool LoadPriceHashlist();
  bool LoadTintFamilylist();
  bool LoadContactLenslist();
  bool LoadTechnicallist();
  bool LoadGlazesettinglist(const std::string& afolder);
  bool LoadRestrictlist(bool Createifmissing);
  bool LoadSunglasslist();
  bool LoadPhotolenslist();
  bool LoadExtendedlist();
  bool LoadPackagelist();
  bool LoadProductionlist();
  bool LoadPretintlist();
  bool LoadExcludeCombolist();
  bool LoadshapelistfromOMA(int x);

  // ---- lookups -----------------------------------------------------------------------------
  bool Readlensdata(const std::string& acode, lens_detaildefn& lensdetail, bool simplemethod);
  bool Readtreatdata(const std::string& acode, treatdetaildefn& treatdetail);
  bool Readtintfamilydata(const std::string& acode, tintfamilydefn& tintfamilydetail);
  // The frame readers leave the record as it was when the frame is not found, and a fresh
  // record reads as a plastic frame: the result says whether the record describes the frame.
  [[nodiscard]] bool Readframedata(const std::string& acode, framedetaildefn& framedetail);
  [[nodiscard]] bool ReadFramedataExact(const std::string& acode, const std::string& aeye,
                                        const std::string& adbl, const std::string& acolcode,
                                        framedetaildefn& framedetail);
  [[nodiscard]] bool ReadframedataviaOPC(const std::string& acode, framedetaildefn& framedetail);
  bool ReadShapedata(const std::string& acode, const std::string& aeye, const std::string& adbl,
                     frameshapedetaildefn& shapedetail);
  bool ReadRangedata(const std::string& acode, StringList& rangeresultlist);
  bool ReadContactLensdata(const std::string& acode, const std::string& acoat,
                           const std::string& atint, const std::string& auv,
                           contactlensdefn& ContactLensdetail);
  bool ReadTechnicaldata(const std::string& acode, lens_techdefn& Technicaldata);
  bool ReadGlazesettingdata(const std::string& acode, glazesettingdefn& Glazesettingdata);
  bool ReadRestrictdata(const std::string& acode, restrictdatadefn& Restrictdata);
  bool ReadRestrictdata(const std::string& acode, const std::string& alensmat,
                        const std::string& alensform, const std::string& alenscode,
                        restrictdatadefn& Restrictdata);
  bool ReadExcludeCombodata(const std::string& acode, StringList& ExcludeList);
  std::string ReadPretintdata(const std::string& aLens, const std::string& aCoat,
                              const std::string& aTint, const std::string& aUV,
                              const std::string& Notwantedcode, rxproductdefn& alt);
  bool ReadSimplePriceData(const std::string& aCode, pricedetaildefn& PriceDetail);
  bool ReadSunglassCheck(const std::string& aFrameCode, StringList& aAllowedLensList);
  std::string FindExtended(const std::string& aLens);

  // ---- derived lists ----------------------------------------------------------------------
  // The value lists of the lens catalogue (materials, colours, styles, designs, makers and
  // treatment brands); rebuilt whenever both the lens and the treatment lines are loaded.
  void Makealllists();
  // One line per prefixed product code: "L", "T" or "F", the upper-case code, "=" and the
  // description; of several lines of one code the one that sorts first is kept.
  void MakeAllproductlist();
  // The lens codes, designs and styles allowed for each addition, kept in "AllowedAdds.txt"
  // beside the range file and read from it while it is not older than the range file.
  void MakeAllowedAddlist();
  // The finished and semi-finished lenses with their classes, and the range substitutions.
  void MakeFinishedlenslist();
  void MakeDisallowedRemoteEdgelenslist();
  // The range code to use for acode, and whether acode is to be supplied finished only.
  std::string checkrangesubstcode(const std::string& acode, bool& finonly) const;

  // ---- macros, notes, mappings and lens authorisation -------------------------------------
  // Log lists may be null.
  std::string FindCurrentMacroname();
  bool LoadMacro(StringList* loglist);
  bool LoadMacroforsupplier(const std::string& SupplierSel, StringList* loglist);
  // questionlist receives description=field lines (fields of one description joined by "|").
  bool loadquestionsforsupplier(const std::string& SupplierSel, StringList* loglist,
                                StringList* questionlist);
  bool isFreeForm(const std::string& aLensCode) const;
  bool LoadNotes();
  std::string FindNotes(const std::string& aOPC) const;
  void LoadMapping(const std::string& Mappingname);
  void LoadAltmessages(const std::string& Altmessagesname);
  void LoadLensesNeedingAuthorisation();
  // True when the code, or else the manufacturer, is an entry of the authorisation list
  // (whole entries, letter case ignored).
  bool LensNeedAuthorisation(const std::string& acode, const std::string& amanuf) const;
  // The values of an order that decide whether it needs an authorisation.
  struct tauthorisationorder {
    std::string rsph, rcyl, rlenscode, rmanuf, lsph, lcyl, llenscode, lmanuf, Authorisation;
  };
  // True when a lens of an eye with a power entered needs an authorisation and the order
  // carries none. The left eye is asked whenever the right one did not answer True.
  bool AuthorisationNeeded(const tauthorisationorder& order) const;
  // The same for an order input record (any record with the fields named above).
  template <class Input>
  bool AuthorisationNeeded(const Input& inp) const {
    return AuthorisationNeeded(tauthorisationorder{inp.rsph, inp.rcyl, inp.rlenscode, inp.rmanuf,
                                                   inp.lsph, inp.lcyl, inp.llenscode, inp.lmanuf,
                                                   inp.Authorisation});
  }

  // ---- new versions and saving ------------------------------------------------------------
  // The name of the next numbered version of a kind, in the folder of its current file (the
  // shared files folder when there is none); empty when no free name is found.
  std::string IncCurrentLensdatafile();
  std::string IncCurrentTreatDatafile();
  std::string IncCurrentTintFamilyDatafile();
  std::string incCurrentFrameDatafile();
  std::string IncCurrentFrameShapeDatafile();
  std::string IncCurrentPriceDatafile();
  // Write the lines, header included, to the file; false when the write failed.
  [[nodiscard]] bool Savelenslist(const std::string& CurrentLensdatafilename);
  [[nodiscard]] bool Savetreatlist(const std::string& Currenttreatdatafilename);
  [[nodiscard]] bool SaveTintfamilylist(const std::string& Currenttintfamilydatafilename);
  [[nodiscard]] bool Saveframelist(const std::string& CurrentFramesdatafilename);
  [[nodiscard]] bool Saverangelist(const std::string& Currentrangedatafilename);
  // The lens and technical records of a worked-out order become the current ones; fdata
  // receives the current frame record.
  void savedata(lens_detaildefn& rlens, lens_detaildefn& llens, const lens_techdefn& rtech,
                const lens_techdefn& ltech, framedetaildefn& fdata);

  // ---- catalogue code lists of the lab's customers ----------------------------------------
  // catalogues: ids, the first the base catalogue in basefolder, the others in
  // basefolder/User_files/<id>/.
  void CreateFrameCatalogueList(const StringList& catalogues, const std::string& basefolder);
  void CreateLensCatalogueList(const StringList& catalogues, const std::string& basefolder);

  // The data lines of a code through a key index: the rows the index names whose key column
  // (trimmed, letter case ignored) is the code itself, in file order. A row whose key differs
  // (an index that no longer fits its file) is never returned.
  void keyedrows(const thashedlist& index, const StringList& lines, const std::string& acode,
                 int keycolumn, char delimiter, StringList& result) const;
  // The first of those lines, or null.
  const std::string* firstkeyedrow(const thashedlist& index, const StringList& lines,
                                   const std::string& acode, int keycolumn, char delimiter) const;

 private:
  struct sideindex {
    thashedlist* index;
    const StringList* lines;
    std::string datafile;
    std::string* hashfile;
    int column;
    char joiner;
  };
  // Reads the hash side file when it exists and is not older than its data file; otherwise
  // builds the index from the lines and writes it (a write failure is logged and the index in
  // memory kept). True when the index was read from the side file.
  bool loadorbuildindex(const sideindex& s, bool write = true);
  std::string findkind(const tcatalogkind& kind, bool frames, bool createinshared,
                       std::string* hashname);
  std::string findoptional(const std::string& base);
  std::string findmacroin(const std::string& supplier);
  std::string nextversion(const std::string& base, const std::string& current) const;
  [[nodiscard]] bool openmacro(StringList* loglist, std::string& error);
  void logline(const std::string& line);
};
