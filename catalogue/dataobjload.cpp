// Loading the catalogue: the current file of each kind into its line list, the kind's
// delimiter from its first kept line, and the key index from the hash side file or built
// afresh.
#include <unordered_map>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "catalogue/dataobjrecords.h"
#include "platform/textcodec.h"

namespace {

// Lines that begin with a delimiter are left out of the treatment and frame files.
bool startswithdelimiter(const std::string& line) {
  return !line.empty() && (line[0] == ',' || line[0] == ';');
}

// loadlist, but a file that is missing or cannot be read gives an empty list.
bool readall(const std::string& path, StringList& list) {
  // "!" is the mark the optional loaders store for a file that was looked for and not found, so it
  // is treated like no name. Clearing the list keeps lines of an earlier load from surviving.
  if (path.empty() || path == "!") {
    list.Clear();
    return false;
  }
  return readcataloglines(path, list, false);
}

}  // namespace

// Leaves the index of s.lines in s.index and returns true only when it came from the side file.
// False means it was built here, which is not a failure. The lines must be loaded before the call,
// because both the build and the check of an empty side file use them.
bool tdataobj::loadorbuildindex(const sideindex& s, bool write) {
  // The name is written through the pointer into the owner's member, so it is worked out once and
  // then kept until ReloadData clears it.
  if (s.hashfile->empty()) *s.hashfile = FindHashFilename(s.datafile);
  const std::string& hash = *s.hashfile;
  if (hash == s.datafile) {
    // A data file without an extension has no side file name: the index stays in memory, and
    // the data file itself is never read or written as an index.
    buildhashedindex(*s.lines, *s.index, s.column, indexdelimiter(*s.lines), s.joiner);
    return false;
  }
  // A side file older than its data file may point at rows that have moved, so it is passed over
  // and the index is built from the lines.
  if (catalogfileexists(hash) && !fileolderthan(hash, s.datafile)) {
    std::string error;
    // A side file that reads as empty for a file with data lines is built again.
    if (s.index->LoadFromFile(hash, &error) && (!s.index->Empty() || s.lines->Count() < 2))
      return true;
  }
  buildhashedindex(*s.lines, *s.index, s.column, indexdelimiter(*s.lines), s.joiner);
  // The caller can pass false to keep the index in memory only; the technical and glaze setting
  // loaders do so when their first line is empty.
  if (write) {
    std::string error;
    if (!s.index->SaveToFile(hash, &error)) {
      // The index is a cache: the catalogue works from the one in memory.
      logline("Index not saved: " + error);
      lasterrortext = error;
    }
  }
  return false;
}

// ---- core kinds ------------------------------------------------------------------------------

bool tdataobj::Loadlenslist() {
  // The file is searched for only while no name is set; a name that is already there is used as it
  // is.
  if (CurrentLensDatafilename.empty()) CurrentLensDatafilename = FindcurrentLensDataname();
  Lensdatalist.Clear();
  Allowspacesinlenscode = false;
  bool exists = false;
  if (!CurrentLensDatafilename.empty()) {
    lens_detaildefn work;
    bool blanktest = true;
    // Looks for a space in a lens code. The first hit settles the answer, and blanktest then
    // switches off further testing.
    const auto testblank = [&](const lens_detaildefn& d) {
      if (blanktest && d.incode.find(' ') != std::string::npos) {
        Allowspacesinlenscode = true;
        blanktest = false;
      }
    };
    if (aApplication.empty()) {
      exists = readcataloglines(CurrentLensDatafilename, Lensdatalist, true);
      for (int i = 0; i < Lensdatalist.Count() && i < 24 && blanktest; ++i) {
        work.lensdecode(Lensdatalist.Strings(i));
        testblank(work);
      }
    } else {
      // With an application set, every line has to be decoded to be filtered. The blank test still
      // looks at the first 24 lines of the file, before filtering, so its answer does not depend
      // on the application.
      StringList raw;
      exists = readcataloglines(CurrentLensDatafilename, raw, true);
      for (int i = 0; i < raw.Count(); ++i) {
        const std::string& line = raw.Strings(i);
        work.lensdecode(line);
        if (i < 24) testblank(work);
        // Kept are the title line, lines that name no application, and lines whose application
        // text contains aApplication.
        if (i == 0 || work.inapplication.empty() || posnocase(aApplication, work.inapplication) > 0)
          Lensdatalist.Add(line);
      }
    }
  }
  if (!Lensdatalist.Empty()) guessdelimiter(lensdelimiter, Lensdatalist.Strings(0));
  if (hooks.Makealllists) hooks.Makealllists(*this);
  if (exists)
    loadorbuildindex({&LensHashedlist, &Lensdatalist, CurrentLensDatafilename,
                      &CurrentLensHashfilename, 0, ':'});
  // Read even when the lens file is missing, as it does not depend on the lens lines.
  loadlist(Fixedbifosupplierslist, addslash(filesfolder) + "FixedInsetSuppliers.txt");
  return exists;
}

bool tdataobj::LoadTreatlist() {
  if (CurrentTreatDatafilename.empty()) CurrentTreatDatafilename = FindCurrentTreatDataname();
  TreatDatalist.Clear();
  StringList raw;
  const bool exists = !CurrentTreatDatafilename.empty() &&
                      readcataloglines(CurrentTreatDatafilename, raw, true);
  // Used to make descriptions unique, so that a treatment can be told apart by its description
  // alone.
  std::unordered_map<std::string, std::string> used;  // description -> first code
  treatdetaildefn work;
  for (const std::string& line : raw) {
    work.treatdecode(line);
    std::string stored = line;
    // A description already in use gets its code added: a second "Hard" with code H2 becomes
    // "Hard(H2)". The line is then encoded again, so what is stored differs from the file.
    if (used.count(work.indescrip)) {
      work.indescrip += "(" + work.incode + ")";
      if (work.useddelimiter != '\0') treatdelimiter = work.useddelimiter;
      stored = work.treatencode();
    }
    // Registered after the renaming, so the lengthened description counts as used too. The first
    // code to claim a description keeps it.
    used.try_emplace(work.indescrip, work.incode);
    // The test is on the line as read, not on the encoded one.
    if (!startswithdelimiter(line)) TreatDatalist.Add(stored);
  }
  if (!TreatDatalist.Empty()) guessdelimiter(treatdelimiter, TreatDatalist.Strings(0));
  // The lens loader calls the same hook, so it runs again whichever of the two files is loaded
  // last.
  if (hooks.Makealllists) hooks.Makealllists(*this);
  if (exists)
    loadorbuildindex({&TreatHashedlist, &TreatDatalist, CurrentTreatDatafilename,
                      &CurrentTreatHashFilename, 0, ':'});
  return exists;
}

bool tdataobj::LoadCombilist() {
  if (CurrentCombidatafilename.empty()) CurrentCombidatafilename = FindcurrentCombidataname();
  Combidatalist.Clear();
  Combilooklist.Clear();
  StringList raw;
  const bool exists = !CurrentCombidatafilename.empty() &&
                      readcataloglines(CurrentCombidatafilename, raw, true);
  combidetaildefn work;
  bool first = true;
  // The title line is skipped, and the delimiter is guessed from the first data line, before that
  // line is decoded.
  for (int i = 1; i < raw.Count(); ++i) {
    const std::string& line = raw.Strings(i);
    if (first) {
      guessdelimiter(combidelimiter, line);
      first = false;
    }
    work.combidecode(line);
    // Each row gives one lookup line in the form "combi=code:description".
    Combilooklist.Add(work.incombi + "=" + work.incode + ":" + work.indescrip);
    // Combidatalist holds one line per lens with its coats joined by semicolons: rows for lens L1
    // with coats A and B end as "L1=A;B".
    const int at = Combidatalist.IndexOfName(work.incombilens);
    if (at < 0)
      Combidatalist.Add(work.incombilens, work.incombicoat);
    else
      Combidatalist.SetValue(work.incombilens,
                             Combidatalist.ValueFromIndex(at) + ";" + work.incombicoat);
  }
  Combilooklist.Sort();
  return exists;
}

// Returns false only when there is no readable range file. A file with just a title line still
// gives true.
bool tdataobj::LoadRangelist() {
  if (CurrentRangeDatafilename.empty()) CurrentRangeDatafilename = FindCurrentRangeDataname();
  const bool exists = !CurrentRangeDatafilename.empty() &&
                      readcataloglines(CurrentRangeDatafilename, rangedatalist, true);
  // Also covers the case where no name was found and the read was never tried; otherwise the
  // previous lines would stay.
  if (!exists) rangedatalist.Clear();
  if (!rangedatalist.Empty()) guessdelimiter(rangesdelimiter, rangedatalist.Strings(0));
  if (!exists) return false;
  // The ';' given here must be the one passed to rowsforkey and to the rebuild below, since it
  // separates the row numbers in an index entry.
  const bool fromside = loadorbuildindex({&rangehashedlist, &rangedatalist,
                                          CurrentRangeDatafilename, &CurrentRangeHashfilename,
                                          0, ';'});
  // A freshly built index needs no check. The count test also protects pick: a single line would
  // give it an upper bound of -1, below its lower bound of 0.
  if (fromside && rangedatalist.Count() >= 2) {
    // Spot check one line at random: a side file that does not fit is rebuilt in memory.
    std::uniform_int_distribution<int> pick(0, rangedatalist.Count() - 2);
    rangesdetaildefn probe;
    probe.simplerangesdecode(rangedatalist.Strings(pick(random)));
    StringList rows;
    rowsforkey(rangehashedlist, rangedatalist, probe.incode, ';', rows);
    bool fits = true;
    for (const std::string& row : rows) {
      rangesdetaildefn r;
      r.rangesdecode(row);
      // Rows found under a code must carry that code, whatever the case of the letters. One row
      // with another code is enough to reject the index.
      if (!platform::sametext(r.incode, probe.incode)) fits = false;
    }
    if (!fits)
      buildhashedindex(rangedatalist, rangehashedlist, 0, indexdelimiter(rangedatalist), ';');
  }
  return true;
}

bool tdataobj::LoadFramelist() {
  if (CurrentFramesDatafilename.empty()) CurrentFramesDatafilename = FindCurrentFrameDataname();
  Framedatalist.Clear();
  StringList raw;
  const bool exists = !CurrentFramesDatafilename.empty() &&
                      readcataloglines(CurrentFramesDatafilename, raw, true);
  if (exists) {
    // When no line has to be dropped the whole list is moved instead of copied line by line; raw
    // is not used after that.
    bool clean = true;
    for (const std::string& line : raw)
      if (startswithdelimiter(line)) clean = false;
    if (clean) {
      Framedatalist = std::move(raw);
    } else {
      for (const std::string& line : raw)
        if (!startswithdelimiter(line)) Framedatalist.Add(line);
    }
  }
  if (!Framedatalist.Empty()) guessdelimiter(framedelimiter, Framedatalist.Strings(0));
  if (!exists) return false;
  loadorbuildindex({&framehashedlist, &Framedatalist, CurrentFramesDatafilename,
                    &CurrentFramesHashfilename, 0, ':'});

  // The brand index, rebuilt when it is not newer than the frame file.
  const std::string brandfile = addslash(filesfolder) + "brands.txt";
  // The arguments are the other way round than in the hash check: the brand file is kept only if
  // the frame file is older than it, so equal times lead to a rebuild.
  if (!catalogfileexists(brandfile) || !fileolderthan(CurrentFramesDatafilename, brandfile)) {
    std::vector<std::string> brands;  // brand=rows, in the order the brands first appear
    std::unordered_map<std::string, std::size_t> where;  // brand (upper case) -> its line
    // A frame's brand depends on its description and set brand alone (findbrand), so only
    // those two columns are decoded.
    framedetaildefn frame;
    std::vector<std::string_view> fields;
    // The row numbers stored are positions in Framedatalist after the dropped lines have gone, so
    // they fit that list and not the raw file.
    for (int row = 1; row < Framedatalist.Count(); ++row) {
      // Needs framedelimiter, which was guessed above. The views point into the list's own
      // strings, so Framedatalist must not change inside this loop. Sixteen fields are enough to
      // reach column 15.
      splitfieldviews(Framedatalist.Strings(row), framedelimiter, fields, 16);
      // A row with too few columns sets the field to empty, so the reused frame never carries a
      // value over from the row before.
      frame.indescrip.assign(fields.size() > 1 ? fields[1] : std::string_view());
      frame.insetbrand.assign(fields.size() > 15 ? fields[15] : std::string_view());
      std::string brand = frame.findbrand();
      // Without a known brand the first word of the description stands in, provided there are at
      // least two words: "Alto 52 Black" gives "Alto", while "Alto" alone gives "N/A".
      if (brand.empty()) {
        StringList words;
        splitnonempty(platform::trimmed(frame.indescrip), ' ', words);
        brand = words.Count() >= 2 ? words.Strings(0) : std::string("N/A");
      }
      // Spellings that differ only in case share one line, which shows the spelling met first:
      // "Alto" in row 1 and "ALTO" in row 4 give "Alto=1:4".
      const std::string key = platform::asciiupper(brand);
      const auto it = where.find(key);
      if (it == where.end()) {
        where.emplace(key, brands.size());
        brands.push_back(brand + "=" + std::to_string(row));
      } else {
        brands[it->second].append(":").append(std::to_string(row));
      }
    }
    StringList work;
    for (const std::string& b : brands) work.Add(b);
    savelist(work, brandfile);
  }
  // FrameBrandslist is read from the file in both cases, so a rebuilt index reaches it only by way
  // of savelist.
  loadlist(FrameBrandslist, brandfile);
  LoadRetracelist();
  // "data/frames.txt" gives "data/trace_files". With no slash in the name, npos + 1 wraps to 0,
  // the folder part is empty and the result is the relative "trace_files".
  tracefolder = CurrentFramesDatafilename.substr(0, CurrentFramesDatafilename.find_last_of('/') + 1) +
                "trace_files";
  return true;
}

bool tdataobj::Loadframeshapelist() {
  if (CurrentFrameShapeDatafilename.empty())
    CurrentFrameShapeDatafilename = FindCurrentFrameShapeDataname();
  const bool exists = readall(CurrentFrameShapeDatafilename, Frameshapedatalist);
  if (!Frameshapedatalist.Empty()) guessdelimiter(frameshapedelimiter, Frameshapedatalist.Strings(0));
  // An existing file gets its index even if it holds no lines; only a missing or unreadable one
  // returns false here.
  if (!exists) return false;
  loadorbuildindex({&shapehashedlist, &Frameshapedatalist, CurrentFrameShapeDatafilename,
                    &CurrentShapesHashfilename, 0, ':'});
  return true;
}

// A missing file and an empty one both return false. LoadFramelist ignores the result, so a
// catalogue without this file still loads.
bool tdataobj::LoadRetracelist() {
  Retracefilename = addslash(filesfolder) + "frames_retrace.txt";
  StringList lines;
  (void)readall(Retracefilename, lines);
  Retracelist.Clear();
  for (const std::string& line : lines) Retracelist.Add(line);
  return !Retracelist.Empty();
}

bool tdataobj::LoadTintFamilylist() {
  if (CurrentTintFamilyDatafilename.empty())
    CurrentTintFamilyDatafilename = FindCurrentTintFamilyDataname();
  // Both objects are made on the first call and reused afterwards, so a reload changes their
  // contents and not their addresses.
  if (!TintFamilyDatalist) TintFamilyDatalist = std::make_unique<StringList>();
  if (!TintFamilyHashedlist) TintFamilyHashedlist = std::make_unique<thashedlist>();
  const bool exists = !CurrentTintFamilyDatafilename.empty() &&
                      readcataloglines(CurrentTintFamilyDatafilename, *TintFamilyDatalist, true);
  if (!exists) TintFamilyDatalist->Clear();
  if (!TintFamilyDatalist->Empty())
    guessdelimiter(tintfamilydelimiter, TintFamilyDatalist->Strings(0));
  // In memory only: one entry per line, the first line of a family wins a lookup.
  TintFamilyHashedlist->Clear();
  for (int row = 1; row < TintFamilyDatalist->Count(); ++row) {
    // Depends on tintfamilydelimiter having been guessed just before. Trimming lets a lookup
    // ignore blanks around the family name in the file.
    const std::string family =
        platform::trimmed(catalogfield(TintFamilyDatalist->Strings(row), tintfamilydelimiter, 0));
    TintFamilyHashedlist->Add(family, std::to_string(row));
  }
  return exists;
}

bool tdataobj::LoadContactLenslist() {
  if (CurrentContactLensDatafilename.empty())
    CurrentContactLensDatafilename = FindCurrentContactLensDataname();
  (void)readall(CurrentContactLensDatafilename, Contactlensdatalist);
  // Cleared before the early return, so an index of earlier lines does not outlive them.
  ContactLensHashedlist.Clear();
  if (Contactlensdatalist.Empty()) return false;
  guessdelimiter(contactlensdelimiter, Contactlensdatalist.Strings(0));
  // This kind is keyed on column 18, counted from 0, where the other side files here mostly use
  // the first column.
  loadorbuildindex({&ContactLensHashedlist, &Contactlensdatalist, CurrentContactLensDatafilename,
                    &CurrentContactLensHashfilename, 18, ';'});
  return true;
}

bool tdataobj::LoadTechnicallist() {
  // TechnicalExists is the gate: true means not yet known to be missing. A failed read below turns
  // it false, and later calls then give up at once until ReloadData sets it again.
  if (!TechnicalExists) return false;
  // Lines already in memory are kept. To read the file again the list has to be emptied first.
  if (!Technicaldatalist.Empty()) return true;
  if (CurrentTechnicalDatafilename.empty())
    CurrentTechnicalDatafilename = FindCurrentTechnicalDataname();
  TechnicalHashedlist.Clear();
  TechnicalExists = readall(CurrentTechnicalDatafilename, Technicaldatalist);
  // The index is built before techdelimiter is guessed; that works because indexdelimiter takes
  // the delimiter from the lines themselves.
  if (TechnicalExists && !Technicaldatalist.Empty())
    loadorbuildindex({&TechnicalHashedlist, &Technicaldatalist, CurrentTechnicalDatafilename,
                      &CurrentTechnicalHashfilename, 0, ';'},
                     !Technicaldatalist.Strings(0).empty());
  if (Technicaldatalist.Empty()) return false;
  guessdelimiter(techdelimiter, Technicaldatalist.Strings(0));
  return true;
}

// Follows the same gate and early return as LoadTechnicallist. The folder is used only while no
// file name is set, so a different folder on a later call has no effect until ReloadData.
bool tdataobj::LoadGlazesettinglist(const std::string& afolder) {
  if (!Glazesettingexists) return false;
  if (!GlazeSettingDatalist.Empty()) return true;
  // A fresh record for each real load, so neither the tag column nor the title tags of an earlier
  // file remain. Pointers to the old record are invalid from here on.
  GlzSettdata = std::make_unique<glazesettingdefn>();
  if (CurrentGlazeSettingDatafilename.empty())
    CurrentGlazeSettingDatafilename = FindCurrentGlazeSettingDataname(afolder);
  GlazesettingHashedlist.Clear();
  Glazesettingexists = readall(CurrentGlazeSettingDatafilename, GlazeSettingDatalist);
  if (Glazesettingexists && !GlazeSettingDatalist.Empty())
    loadorbuildindex({&GlazesettingHashedlist, &GlazeSettingDatalist,
                      CurrentGlazeSettingDatafilename, &CurrentGlazeSettingHashfilename, 0, ';'},
                     !GlazeSettingDatalist.Strings(0).empty());
  if (GlazeSettingDatalist.Empty()) return false;
  const std::string& head = GlazeSettingDatalist.Strings(0);
  guessdelimiter(glazesettingdelimiter, head);
  StringList titles;
  splitline(head, titles, glazesettingdelimiter);
  // Stays -1 when no title starts with "Tag". If several do, the last one wins: the titles Code,
  // Name, Tags give 2.
  int tagscol = -1;
  for (int i = 0; i < titles.Count(); ++i)
    if (samestart(titles.Strings(i), "Tag")) tagscol = i;
  GlzSettdata->tagscol = tagscol;
  GlazeSettingstagscol = tagscol;
  // The title line is decoded like a data line, so its tags field supplies the names kept in
  // titletags.
  GlzSettdata->glazesettingdecode(head);
  GlzSettdata->d.tagsstrtolist(GlzSettdata->d.intags, GlzSettdata->titletags);
  return true;
}

// Createifmissing only reaches the file search, and only while no name is set; once the file is
// known to be missing the gate returns before it is looked at.
bool tdataobj::LoadRestrictlist(bool Createifmissing) {
  if (!RestrictExists) return false;
  if (!RestrictDatalist.Empty()) return true;
  if (CurrentRestrictDatafilename.empty())
    CurrentRestrictDatafilename = FindCurrentRestrictDataname(Createifmissing);
  RestrictHashedlist.Clear();
  RestrictExists = readall(CurrentRestrictDatafilename, RestrictDatalist);
  if (RestrictExists && !RestrictDatalist.Empty())
    loadorbuildindex({&RestrictHashedlist, &RestrictDatalist, CurrentRestrictDatafilename,
                      &CurrentRestrictHashfilename, 0, ';'});
  if (RestrictDatalist.Empty()) return false;
  const std::string& head = RestrictDatalist.Strings(0);
  guessdelimiter(restrictdelimiter, head);
  // The first title decides the layout. Only a file by model can also go by lens code, and then
  // the number of titles tells: 14 or more mean yes, 13 mean no.
  RestrictbyModel = samestart(head, "Model");
  if (RestrictbyModel) {
    StringList titles;
    splitline(head, titles, restrictdelimiter);
    Restrictbylenscode = titles.Count() > 13;
  } else {
    // Set explicitly so that the answer of an earlier file does not stay.
    Restrictbylenscode = false;
  }
  return true;
}

// Has no early return, so each call reads the file again. It does not touch the price index, which
// LoadPriceHashlist has to build afterwards.
bool tdataobj::LoadPriceDatalist() {
  if (CurrentPriceDatafilename.empty()) CurrentPriceDatafilename = FindCurrentPriceDataname();
  const bool exists = readall(CurrentPriceDatafilename, Pricedatalist);
  if (!Pricedatalist.Empty()) guessdelimiter(pricedelimiter, Pricedatalist.Strings(0));
  return exists;
}

// Works on Pricedatalist as it stands, so the price lines must be loaded first; otherwise an index
// has to be made from an empty list.
bool tdataobj::LoadPriceHashlist() {
  if (CurrentPriceHashfilename.empty())
    CurrentPriceHashfilename = FindHashFilename(CurrentPriceDatafilename);
  // Prices without a file name have no file time to compare a side file with, so their index is
  // built in memory and not saved.
  if (CurrentPriceDatafilename.empty()) {
    buildhashedindex(Pricedatalist, PriceHashlist, columnindex("B"), indexdelimiter(Pricedatalist), ':');
    return true;
  }
  loadorbuildindex({&PriceHashlist, &Pricedatalist, CurrentPriceDatafilename,
                    &CurrentPriceHashfilename, columnindex("B"), ':'});
  return true;
}

// ---- optional kinds --------------------------------------------------------------------------

bool tdataobj::LoadSunglasslist() {
  // For the optional kinds a non-empty name means the search has been made, and the flag holds its
  // result. Clearing the name is what makes the loader search again.
  if (!CurrentSunglassDatafilename.empty()) return Sunglassexists;
  SunglassDatalist = std::make_unique<StringList>();
  CurrentSunglassDatafilename = FindCurrentSunglassDataname();
  if (CurrentSunglassDatafilename.empty()) {
    // The mark keeps a missing file from being searched for on each call.
    CurrentSunglassDatafilename = "!";
    Sunglassexists = false;
    return false;
  }
  Sunglassnv = std::make_unique<tnamevaluelist>();
  Sunglassnv->loadfromfile(CurrentSunglassDatafilename);
  Sunglassloaded = true;
  Sunglassexists = true;
  return Sunglassexists;
}

bool tdataobj::LoadPhotolenslist() {
  if (!CurrentPhotolensDatafilename.empty()) return Photolensexists;
  CurrentPhotolensDatafilename = FindCurrentPhotolensDataname();
  if (CurrentPhotolensDatafilename.empty()) {
    CurrentPhotolensDatafilename = "!";
    Photolensexists = false;
    return false;
  }
  Photolensnv = std::make_unique<tnamevaluelist>();
  Photolensnv->loadfromfile(CurrentPhotolensDatafilename);
  Photolensloaded = true;
  // Unlike the sunglass file, being found is not enough: a file with a single entry counts as
  // absent, though its loaded flag is set.
  Photolensexists = Photolensnv->count() > 1;
  return Photolensexists;
}

bool tdataobj::LoadExtendedlist() {
  if (!CurrentExtendedDatafilename.empty()) return Extendedexists;
  CurrentExtendedDatafilename = FindCurrentExtendedDataname();
  if (CurrentExtendedDatafilename.empty()) {
    CurrentExtendedDatafilename = "!";
    Extendedexists = false;
    return false;
  }
  Extendednv = std::make_unique<tnamevaluelist>();
  StringList lines;
  loadlist(lines, CurrentExtendedDatafilename);
  char delimiter = '\0';
  // The delimiter must be known before the loop, which splits each line with it.
  detectdelimiter(lines, delimiter);
  StringList fields;
  for (int i = 1; i < lines.Count(); ++i) {
    splitline(lines.Strings(i), fields, delimiter);
    const std::string name = listitem(fields, 0);
    if (Extendednv->dict.count(name)) continue;  // an earlier line of the name wins
    // Columns 2 and 3 are joined by a bar: the fields A1, x, 10, 20 store "10|20" under A1.
    Extendednv->dict.emplace(name, listitem(fields, 2) + "|" + listitem(fields, 3));
  }
  Extendedloaded = true;
  // The title line was skipped, so this asks for at least two different names.
  Extendedexists = Extendednv->count() > 1;
  return Extendedexists;
}

bool tdataobj::LoadPackagelist() {
  if (!CurrentPackageDatafilename.empty()) return packageexists;
  // The two lists are only created here and stay empty; the contents of the file go into
  // Packagenv.
  Packagedatalist = std::make_unique<StringList>();
  PackagedataCoatlist = std::make_unique<StringList>();
  CurrentPackageDatafilename = FindCurrentPackageDataname();
  if (CurrentPackageDatafilename.empty()) {
    CurrentPackageDatafilename = "!";
    packageexists = false;
    return false;
  }
  Packagenv = std::make_unique<tnamevaluelist>();
  Packagenv->loadfromfile(CurrentPackageDatafilename);
  Packageloaded = true;
  packageexists = true;
  return packageexists;
}

bool tdataobj::LoadProductionlist() {
  if (!CurrentProductionDatafilename.empty()) return Productiondataexists;
  ProductionDatalist = std::make_unique<StringList>();
  CurrentProductionDatafilename = FindCurrentProductionDataname();
  if (CurrentProductionDatafilename.empty()) {
    CurrentProductionDatafilename = "!";
    Productiondataexists = false;
    return false;
  }
  StringList lines;
  StringList swapped;
  loadlist(lines, CurrentProductionDatafilename);
  // Taken from the lines as read, before names and values change places.
  Productiondataexists = !lines.Empty();
  // After the swap a line "A=B" is found under B, so Productionnv answers from the file's value
  // back to its name.
  swapnamesvalues(lines, swapped);
  Productionnv = std::make_unique<tnamevaluelist>();
  Productionnv->importlist(swapped);
  Productiondataloaded = true;
  return Productiondataexists;
}

bool tdataobj::LoadPretintlist() {
  if (!CurrentPretintDatafilename.empty()) return Pretintexists;
  Pretintdatalist = std::make_unique<StringList>();
  CurrentPretintDatafilename = FindCurrentPretintDataname();
  if (CurrentPretintDatafilename.empty()) {
    CurrentPretintDatafilename = "!";
    Pretintexists = false;
    return false;
  }
  loadlist(*Pretintdatalist, CurrentPretintDatafilename);
  // An empty file counts as absent, yet the loaded flag is set and its name is kept, so it is not
  // read again.
  Pretintexists = !Pretintdatalist->Empty();
  Pretintloaded = true;
  detectdelimiter(*Pretintdatalist, pretintdelimiter);
  return Pretintexists;
}

bool tdataobj::LoadExcludeCombolist() {
  if (!CurrentExcludeComboDatafilename.empty()) return ExcludeComboExists;
  CurrentExcludeComboDatafilename = FindCurrentExcludeComboDataname();
  if (CurrentExcludeComboDatafilename.empty()) {
    CurrentExcludeComboDatafilename = "!";
    ExcludeComboExists = false;
    return false;
  }
  loadlist(ExcludeComboDatalist, CurrentExcludeComboDatafilename);
  // This index has no side file: it is built from the lines at each load.
  buildhashedindex(ExcludeComboDatalist, ExcludeComboHashedlist, 0,
                   indexdelimiter(ExcludeComboDatalist), ':');
  // Finding the file is enough here, even if it has no lines.
  ExcludeComboExists = true;
  return ExcludeComboExists;
}

// Returns true only when a new shape was read from a file. False also covers a shape that is
// already loaded and the user's own shape, so it does not by itself mean an error.
bool tdataobj::LoadshapelistfromOMA(int x) {
  if (x == Currentloaded) return false;
  // 99 stands for the user's shape. Currentloaded becomes -1 rather than 99, so the radii are
  // copied afresh each time 99 is asked for, and a numbered shape chosen next is read from its
  // file again.
  if (x == 99) {
    Currentshapelist->copyradii(*UserShapelist);
    Currentloaded = -1;
    return false;
  }
  if (StandardShapefolder.empty()) StandardShapefolder = addslash(filesfolder) + "StandardShapes/";
  const std::string file = StandardShapefolder + "shape" + std::to_string(x) + ".oma";
  if (!catalogfileexists(file)) return false;
  // Only a shape that was read counts as loaded.
  if (!extractradiilistfromomafile(*Currentshapelist, file, true)) return false;
  Currentloaded = x;
  return true;
}

// ---- the whole catalogue ---------------------------------------------------------------------

void tdataobj::LoadData() {
  if (Dataloaded) return;
  // Set before loading, so a hook that calls LoadData again returns at once instead of starting a
  // second round.
  Dataloaded = true;
  // Each kind is loaded only if its list is empty, so lines loaded earlier on their own are kept.
  // The results are ignored: a missing file leaves its list empty and the next kind still loads.
  if (Lensdatalist.Empty()) (void)Loadlenslist();
  if (TreatDatalist.Empty()) (void)LoadTreatlist();
  if (rangedatalist.Empty()) (void)LoadRangelist();
  if (Framedatalist.Empty()) (void)LoadFramelist();
  if (Frameshapedatalist.Empty()) (void)Loadframeshapelist();
  // The macro file name doubles as the sign that macros are loaded.
  if (CurrentMacrofilename.empty() && hooks.LoadMacro) {
    StringList log;
    hooks.LoadMacro(*this, log);
  }
  if (Technicaldatalist.Empty()) (void)LoadTechnicallist();
  if (hooks.LoadNotes) hooks.LoadNotes(*this);
}

void tdataobj::ReloadData() {
  // Must be cleared before the call at the end, or LoadData would return without loading.
  Dataloaded = false;
  // The loaders search only while a name is empty, so clearing the names is what sends them to the
  // folders again. The hash names must go with the data names, because loadorbuildindex keeps a
  // name it is given and would pair the new data with the previous index file.
  for (std::string* name :
       {&CurrentFramesDatafilename, &CurrentFrameShapeDatafilename, &CurrentCombidatafilename,
        &CurrentConvDataFileName, &CurrentRangeDatafilename, &CurrentLensDatafilename,
        &CurrentTreatDatafilename, &CurrentTintFamilyDatafilename,
        &CurrentContactLensDatafilename, &CurrentTechnicalDatafilename,
        &CurrentGlazeSettingDatafilename, &CurrentRestrictDatafilename,
        &CurrentSunglassDatafilename, &CurrentPhotolensDatafilename, &CurrentExtendedDatafilename,
        &CurrentPackageDatafilename, &CurrentProductionDatafilename, &CurrentPretintDatafilename,
        &CurrentExcludeComboDatafilename, &CurrentFramesHashfilename, &CurrentShapesHashfilename,
        &CurrentRangeHashfilename, &CurrentLensHashfilename, &CurrentTreatHashFilename,
        &CurrentTintFamilyHashFilename, &CurrentContactLensHashfilename,
        &CurrentTechnicalHashfilename, &CurrentGlazeSettingHashfilename,
        &CurrentRestrictHashfilename})
    name->clear();
  // LoadData skips a kind whose list still has lines, so these lists have to be emptied for the
  // new files to be read.
  Lensdatalist.Clear();
  TreatDatalist.Clear();
  rangedatalist.Clear();
  Framedatalist.Clear();
  Frameshapedatalist.Clear();
  Technicaldatalist.Clear();
  ExcludeComboDatalist.Clear();
  ExcludeComboHashedlist.Clear();
  RestrictDatalist.Clear();
  if (Packagedatalist) Packagedatalist->Clear();
  if (PackagedataCoatlist) PackagedataCoatlist->Clear();
  if (SunglassDatalist) SunglassDatalist->Clear();
  if (Photolensnv) Photolensnv->clear();
  if (Extendednv) Extendednv->clear();
  Contactlensdatalist.Clear();
  // The next user's folders are searched afresh: the exists flags start over and the
  // glazing data of the previous user is dropped.
  TechnicalExists = true;
  Glazesettingexists = true;
  RestrictExists = true;
  Sunglassexists = true;
  packageexists = true;
  Photolensexists = true;
  Sunglassloaded = false;
  Packageloaded = false;
  Photolensloaded = false;
  Extendedloaded = false;
  Pretintloaded = false;
  Productiondataloaded = false;
  Extendedexists = true;
  ExcludeComboExists = true;
  Pretintexists = false;
  Productiondataexists = false;
  GlazeSettingDatalist.Clear();
  GlazesettingHashedlist.Clear();
  // The pointer stays null until LoadGlazesettinglist runs again, because LoadData does not load
  // this kind.
  GlzSettdata.reset();
  // The derived lists follow the reloaded lens and range lines.
  AllowedAddlistmade = false;
  Finishedlenslistmade = false;
  DisallowedRemoteEdgeLenslistmade = false;
  // Brings back only the kinds LoadData covers. The optional ones and the derived lists are made
  // again when their own methods are next called.
  LoadData();
}
