// Catalogue lookups: a product code through its kind's key index to a decoded record.
#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/catalogfiles.h"
#include "catalogue/dataobj.h"
#include "catalogue/dataobjrecords.h"
#include "platform/textcodec.h"

namespace {

// Returns a view into s, so the text behind it must outlive the result. Control characters count
// as blanks along with the space. The casts to unsigned char keep bytes from 0x80 up from
// comparing as negative and being stripped. Text made of blanks alone gives an empty view.
std::string_view trimview(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}


// The key column of a data line: split with the delimiter; a line without the delimiter is
// tried with the other of "," and ";", as the record decoders fall back.
std::string keyof(const std::string& line, char delimiter, int column) {
  // One delimiter anywhere in the line is enough to keep it. With a comma set, "A1;52" is cut at
  // the semicolon and gives A1 for column 0, while "A1;52,B" stays with the comma and gives
  // "A1;52".
  if (line.find(delimiter) == std::string::npos) {
    if (delimiter == ',') delimiter = ';';
    else if (delimiter == ';') delimiter = ',';
  }
  return catalogfield(line, delimiter, column);
}

}  // namespace

// Collects the lines whose key is acode, in the order the index gives them. The index only
// proposes row numbers: each is checked against the bounds of the list and its key column is read
// again, so an index out of step with the list cannot return another product's line. For the same
// reason keycolumn has to be the column the index was built on.
void tdataobj::keyedrows(const thashedlist& index, const StringList& lines,
                         const std::string& acode, int keycolumn, char delimiter,
                         StringList& result) const {
  result.Clear();
  const std::string_view code = trimview(acode);
  for (const int row : index.rowsof(code)) {
    // Row 0 is the header and never a product.
    if (row <= 0 || row >= lines.Count()) continue;
    const std::string& line = lines.Strings(row);
    if (sameascii(trimview(keyof(line, delimiter, keycolumn)), code)) result.Add(line);
  }
}

// Applies the same test as keyedrows but stops at the first hit and copies nothing. The pointer
// leads into the list itself, so the row must be decoded before the list is loaded again or
// changed. A null pointer means that no row has the code.
const std::string* tdataobj::firstkeyedrow(const thashedlist& index, const StringList& lines,
                                           const std::string& acode, int keycolumn,
                                           char delimiter) const {
  const std::string_view code = trimview(acode);
  for (const int row : index.rowsof(code)) {
    if (row <= 0 || row >= lines.Count()) continue;
    const std::string& line = lines.Strings(row);
    if (sameascii(trimview(keyof(line, delimiter, keycolumn)), code)) return &line;
  }
  return nullptr;
}

// The current right and left records are tried before the list, so their values win over the
// file's line for the same code, and simplemethod has no effect on such a hit. A code missing from
// the list returns false and leaves lensdetail as the caller passed it, unlike an empty code.
bool tdataobj::Readlensdata(const std::string& acode, lens_detaildefn& lensdetail,
                            bool simplemethod) {
  // An empty code is no lens: the cleared record and False.
  if (acode.empty()) {
    lensdetail.clear();
    return false;
  }
  // The empty test above has to come first, since an empty code would equal the incode of a
  // current record that has none. The comparison is exact; a code with blanks around it goes on to
  // the index lookup, which trims it.
  if (acode == RLensData->incode) {
    lensdetail.Copyfrom(*RLensData);
    return true;
  }
  if (acode == LLensdata->incode) {
    lensdetail.Copyfrom(*LLensdata);
    return true;
  }
  // An empty file name marks a list that is not loaded yet, so the first lookup loads it. The
  // result can be dropped because a list without rows simply yields no row below.
  if (CurrentLensDatafilename.empty()) (void)Loadlenslist();
  const std::string* row = firstkeyedrow(LensHashedlist, Lensdatalist, acode, 0, lensdelimiter);
  if (!row) return false;
  if (simplemethod)
    lensdetail.simplelensdecode(*row);
  else
    lensdetail.lensdecode(*row);
  return true;
}

// The code for "not wanted" is handled like an empty one. Another code that has no row also
// returns false but leaves treatdetail unchanged, so a caller that reuses a record must look at
// the result.
bool tdataobj::Readtreatdata(const std::string& acode, treatdetaildefn& treatdetail) {
  if (acode.empty() || platform::sametext(acode, datanotwantedcode)) {
    treatdetail.clear();
    return false;
  }
  if (CurrentTreatDatafilename.empty()) (void)LoadTreatlist();
  const std::string* row = firstkeyedrow(TreatHashedlist, TreatDatalist, acode, 0, treatdelimiter);
  if (!row) return false;
  treatdetail.treatdecode(*row);
  return true;
}

bool tdataobj::Readtintfamilydata(const std::string& acode, tintfamilydefn& tintfamilydetail) {
  if (CurrentTintFamilyDatafilename.empty() || !TintFamilyDatalist) (void)LoadTintFamilylist();
  StringList rows;
  keyedrows(*TintFamilyHashedlist, *TintFamilyDatalist, acode, 0, tintfamilydelimiter, rows);
  if (rows.Empty()) return false;
  tintfamilydetail.tintfamilydecode(rows.Strings(0));
  return true;
}

bool tdataobj::Readframedata(const std::string& acode, framedetaildefn& framedetail) {
  if (CurrentFramesDatafilename.empty()) (void)LoadFramelist();
  const std::string* row = firstkeyedrow(framehashedlist, Framedatalist, acode, 0, framedelimiter);
  if (!row) return false;
  framedetail.framedecode(*row);
  return true;
}

// Several rows can share a frame code, so each row of the code is compared. Eye and dbl are
// compared as text, so "52" does not match "52.0"; only the colour code ignores letter case.
// Without a full match framedetail stays as it was.
bool tdataobj::ReadFramedataExact(const std::string& acode, const std::string& aeye,
                                  const std::string& adbl, const std::string& acolcode,
                                  framedetaildefn& framedetail) {
  if (CurrentFramesDatafilename.empty()) (void)LoadFramelist();
  StringList rows;
  keyedrows(framehashedlist, Framedatalist, acode, 0, framedelimiter, rows);
  framedetaildefn work;
  for (const std::string& row : rows) {
    // The basic decode into a work record serves the comparison alone. Only the matching row gets
    // the full decode, so rejected rows never reach the caller's record.
    work.basicframedecode(row);
    if (work.ineye == aeye && work.indbl == adbl && platform::sametext(work.incolourcode, acolcode)) {
      framedetail.framedecode(row);
      return true;
    }
  }
  return false;
}

bool tdataobj::ReadframedataviaOPC(const std::string& acode, framedetaildefn& framedetail) {
  if (CurrentFramesDatafilename.empty()) (void)LoadFramelist();
  for (int row = 1; row < Framedatalist.Count(); ++row) {
    if (platform::sametext(Framedatalist.Strings(row), acode)) {
      framedetail.framedecode(Framedatalist.Strings(row));
      return true;
    }
  }
  return false;
}

bool tdataobj::ReadShapedata(const std::string& acode, const std::string& aeye,
                             const std::string& adbl, frameshapedetaildefn& shapedetail) {
  if (CurrentFrameShapeDatafilename.empty()) (void)Loadframeshapelist();
  StringList rows;
  keyedrows(shapehashedlist, Frameshapedatalist, acode, 0, frameshapedelimiter, rows);
  if (rows.Empty()) return false;
  // Without a positive eye size there is nothing to choose by, so the first row of the code is
  // taken and adbl is not looked at. With a positive size both values must match, and a miss
  // returns false instead of falling back to that first row.
  if (texttoint(aeye) <= 0) {
    shapedetail.frameshapedecode(rows.Strings(0));
    return true;
  }
  frameshapedetaildefn work;
  work.simpledecode = true;
  for (const std::string& row : rows) {
    work.frameshapedecode(row);
    if (work.ineye == aeye && work.indbl == adbl) {
      shapedetail.frameshapedecode(row);
      return true;
    }
  }
  return false;
}

// Hands out the raw lines, not decoded records. The caller's list is emptied first, so its earlier
// content is lost even when no range is found.
bool tdataobj::ReadRangedata(const std::string& acode, StringList& rangeresultlist) {
  if (CurrentRangeDatafilename.empty()) (void)LoadRangelist();
  keyedrows(rangehashedlist, rangedatalist, acode, 0, rangesdelimiter, rangeresultlist);
  return !rangeresultlist.Empty();
}

// For a contact lens acoat carries the base curve and auv the diameter. Lines are decoded straight
// into the caller's record to be compared, so after false it can hold a line that did not match.
bool tdataobj::ReadContactLensdata(const std::string& acode, const std::string& acoat,
                                   const std::string& atint, const std::string& auv,
                                   contactlensdefn& ContactLensdetail) {
  if (acode.empty()) {
    ContactLensdetail.clear();
    return false;
  }
  if (CurrentContactLensDatafilename.empty()) (void)LoadContactLenslist();
  StringList rows;
  keyedrows(ContactLensHashedlist, Contactlensdatalist, acode, 18, contactlensdelimiter, rows);
  // A code with a single row is accepted as it is, without comparing curve, diameter or tint. Only
  // a code with several rows, or none, goes through the comparisons below.
  if (rows.Count() == 1) {
    ContactLensdetail.contactlensdecode(rows.Strings(0));
    return true;
  }
  const int coat = texttohundredths(acoat);
  const int uv = texttohundredths(auv);
  for (const std::string& row : rows) {
    ContactLensdetail.contactlensdecode(row);
    // The base curve must agree, while an empty auv or atint accepts any diameter or colour. The
    // tint needs only to occur within the colour text.
    if (texttohundredths(ContactLensdetail.BaseCurve) == coat &&
        (auv.empty() || texttohundredths(ContactLensdetail.Diameter) == uv) &&
        (atint.empty() || posnocase(atint, ContactLensdetail.Colour) > 0))
      return true;
  }
  // Fallback: the retail code, with an exact diameter and a colour that names the tint.
  for (const std::string& line : Contactlensdatalist) {
    ContactLensdetail.contactlensdecode(line);
    if (platform::sametext(ContactLensdetail.RetailCode, acode) &&
        texttohundredths(ContactLensdetail.BaseCurve) == coat &&
        texttohundredths(ContactLensdetail.Diameter) == uv && !atint.empty() &&
        (posnocase(atint, ContactLensdetail.Colour) > 0 ||
         posnocase(atint, ContactLensdetail.Colourcode) > 0 ||
         posnocase(atint, ContactLensdetail.ColourDescrip) > 0))
      return true;
  }
  return false;
}

bool tdataobj::ReadTechnicaldata(const std::string& acode, lens_techdefn& Technicaldata) {
  if (CurrentTechnicalDatafilename.empty()) {
    (void)LoadTechnicallist();
    // Row 0 is the header, so fewer than two lines means that there is no product to look up.
    if (Technicaldatalist.Count() < 2) return false;
  }
  // A record that already holds this code is taken as current and is not decoded again. The caller
  // must therefore not pass a record whose other fields it has altered.
  if (!acode.empty() && Technicaldata.d.incode == acode) return true;
  StringList rows;
  keyedrows(TechnicalHashedlist, Technicaldatalist, acode, 0, techdelimiter, rows);
  if (rows.Empty()) {
    Technicaldata.clear();
    return false;
  }
  Technicaldata.techdecode(rows.Strings(0));
  return true;
}

bool tdataobj::ReadGlazesettingdata(const std::string& acode, glazesettingdefn& Glazesettingdata) {
  if (CurrentGlazeSettingDatafilename.empty()) {
    (void)LoadGlazesettinglist("");
    if (GlazeSettingDatalist.Count() < 2) return false;
  }
  StringList rows;
  keyedrows(GlazesettingHashedlist, GlazeSettingDatalist, acode, 0, glazesettingdelimiter, rows);
  if (rows.Empty()) {
    Glazesettingdata.clear();
    return false;
  }
  Glazesettingdata.glazesettingdecode(rows.Strings(0));
  return true;
}

bool tdataobj::ReadRestrictdata(const std::string& acode, restrictdatadefn& Restrictdata) {
  if (CurrentRestrictDatafilename.empty()) {
    (void)LoadRestrictlist(false);
    if (RestrictDatalist.Count() < 2) return false;
  }
  StringList rows;
  keyedrows(RestrictHashedlist, RestrictDatalist, acode, 0, restrictdelimiter, rows);
  if (rows.Empty()) {
    Restrictdata.clear();
    return false;
  }
  restrictdefn work;
  work.restrictdecode(rows.Strings(0));
  Restrictdata = work.d;
  return true;
}

// Chooses among the rows of one code by lens code, material and form. True means only that the
// code has rows: when nothing fits, or material or form is not given, the first row is returned.
bool tdataobj::ReadRestrictdata(const std::string& acode, const std::string& alensmat,
                                const std::string& alensform, const std::string& alenscode,
                                restrictdatadefn& Restrictdata) {
  if (CurrentRestrictDatafilename.empty()) {
    (void)LoadRestrictlist(false);
    if (RestrictDatalist.Count() < 2) {
      Restrictdata.clear();
      return false;
    }
  }
  StringList rows;
  keyedrows(RestrictHashedlist, RestrictDatalist, acode, 0, restrictdelimiter, rows);
  if (rows.Empty()) {
    Restrictdata.clear();
    return false;
  }
  restrictdefn work;
  int taken = -1;
  const auto matches = [&](const std::string& mat) {
    // An empty material or form in the row fits every lens.
    return (work.d.inlensmat.empty() || platform::sametext(work.d.inlensmat, mat)) &&
           (work.d.inlensform.empty() || platform::sametext(work.d.inlensform, alensform));
  };
  if (!alensform.empty() && !alensmat.empty()) {
    int lastmatch = -1;
    for (int i = 0; i < rows.Count() && taken < 0; ++i) {
      work.restrictdecode(rows.Strings(i));
      // With Restrictbylenscode set, a row naming the lens code wins at once, even after rows that
      // fit by material and form; of those the last is kept in reserve. Without it the first
      // fitting row wins. If rows 0 and 2 fit and row 3 names the lens code, the choice is 3 with
      // the setting and 0 without.
      if (Restrictbylenscode && platform::sametext(work.d.inlenscode, alenscode)) {
        taken = i;
      } else if (matches(alensmat)) {
        if (!Restrictbylenscode) taken = i;
        else lastmatch = i;
      }
    }
    if (taken < 0) taken = lastmatch;
    // A material with a "+" suffix is tried again by its base.
    const auto plus = alensmat.find('+');
    if (taken < 0 && plus != std::string::npos) {
      // For example, "M1+X" is tried again as "M1". Here the first fitting row is taken whatever
      // the setting.
      const std::string base = alensmat.substr(0, plus);
      for (int i = 0; i < rows.Count() && taken < 0; ++i) {
        work.restrictdecode(rows.Strings(i));
        if (matches(base)) taken = i;
      }
    }
  }
  if (taken < 0) taken = 0;
  work.restrictdecode(rows.Strings(taken));
  Restrictdata = work.d;
  return true;
}

// The result is true in every case, so callers have to look at ExcludeList itself. Codes gathered
// before a line that fails stay in it. Each row is decoded into the shared ExcludeCombodata, which
// is left holding the last one.
bool tdataobj::ReadExcludeCombodata(const std::string& acode, StringList& ExcludeList) {
  ExcludeList.Clear();
  try {
    StringList rows;
    keyedrows(ExcludeComboHashedlist, ExcludeComboDatalist, acode, 0,
              indexdelimiter(ExcludeComboDatalist), rows);
    for (const std::string& row : rows) {
      ExcludeCombodata->decode(row);
      StringList pieces;
      splitline(ExcludeCombodata->code2, pieces, ':');
      ExcludeList.AddStrings(pieces);
    }
  } catch (const std::exception&) {
    // A line that cannot be read ends the scan.
  }
  return true;
}

// Columns 0 to 3 are conditions on lens, coat, tint and UV, column 4 is the action code and
// columns 5 to 8 are the replacements. The row "A1,,T2,,X,B1,,T9," turns lens A1 with tint T2 into
// B1 with T9, returns X and leaves alt.coat and alt.uv alone. The first matching row decides.
std::string tdataobj::ReadPretintdata(const std::string& aLens, const std::string& aCoat,
                                      const std::string& aTint, const std::string& aUV,
                                      const std::string& Notwantedcode, rxproductdefn& alt) {
  try {
    if (!Pretintloaded) (void)LoadPretintlist();
    if (!Pretintexists || !Pretintdatalist) return {};
    const auto wanted = [&](const std::string& s) {
      // An option that is not wanted becomes empty, so it fits only rows that set no condition on
      // it.
      return platform::sametext(s, Notwantedcode) ? std::string() : s;
    };
    const std::string args[4] = {aLens, wanted(aCoat), wanted(aTint), wanted(aUV)};
    StringList f;
    for (int row = 1; row < Pretintdatalist->Count(); ++row) {
      splitline(Pretintdatalist->Strings(row), f, pretintdelimiter);
      bool match = true;
      for (int c = 0; c < 4 && match; ++c) {
        const std::string col = listitem(f, c);
        match = col.empty() || platform::sametext(col, args[c]);
      }
      if (!match) continue;
      alt.actioncode = listitem(f, 4);
      if (!listitem(f, 0).empty()) alt.lens = listitem(f, 5);
      if (!listitem(f, 1).empty()) alt.coat = listitem(f, 6);
      if (!listitem(f, 2).empty()) alt.tint = listitem(f, 7);
      if (!listitem(f, 3).empty()) alt.uv = listitem(f, 8);
      return alt.actioncode;
    }
  } catch (const std::exception&) {
  }
  return {};
}

bool tdataobj::ReadSimplePriceData(const std::string& aCode, pricedetaildefn& PriceDetail) {
  if (CurrentPriceDatafilename.empty()) (void)LoadPriceDatalist();
  for (const std::string& line : Pricedatalist) {
    PriceDetail.pricedecode(line);
    const std::string& product = PriceDetail.inproductid;
    // The first character of the product id is left out of the comparison: "LA12" is found by
    // "A12". The empty test must stay in front, because substr(1) on an empty view throws.
    if (!product.empty() && platform::sametext(std::string_view(product).substr(1), aCode))
      return true;
  }
  return false;
}

// Works in two steps through one name and value list: the frame code gives groups separated by
// colons, and each group starting with L gives lens codes. With "L1:X2" only L1 is followed.
bool tdataobj::ReadSunglassCheck(const std::string& aFrameCode, StringList& aAllowedLensList) {
  aAllowedLensList.Clear();
  if (!platform::trimmed(aFrameCode).empty()) {
    if (!Sunglassloaded) (void)LoadSunglasslist();
    if (Sunglassloaded && Sunglassnv) {
      StringList groups;
      splitline(Sunglassnv->getvalue(aFrameCode), groups, ':');
      for (const std::string& g : groups) {
        if (g.empty() || (g[0] != 'L' && g[0] != 'l')) continue;
        StringList lenses;
        splitline(Sunglassnv->getvalue(g), lenses, ':');
        aAllowedLensList.AddStrings(lenses);
      }
    }
  }
  return !aAllowedLensList.Empty();
}

std::string tdataobj::FindExtended(const std::string& aLens) {
  if (!Extendednv) return {};
  const auto it = Extendednv->dict.find(aLens);
  return it == Extendednv->dict.end() ? std::string() : it->second;
}
