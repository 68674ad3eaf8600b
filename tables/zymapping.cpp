/*
 * Translates product codes between the lab and an outside party and stores new pairs. Lookups and
 * recorders share the row d: it is cleared, the wanted code is put in, and the search runs on the
 * column chosen at opening. Both recorders check for an existing external code before they fill
 * the rest and finish in store.
 */
#include "tables/zymapping.h"

#include "platform/textcodec.h"

bool tzymapping::createmappingtable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzymapping::openprimary(const std::string& dbname) {
  limitcount = -1;
  opencolumn(dbname, 0);
  primaryopened = true;
  return true;
}

bool tzymapping::opensecondary(const std::string& dbname) {
  limitcount = -1;
  opencolumn(dbname, 1);
  primaryopened = false;
  return true;
}

// The row found is compared with the code asked for before it is used, so landing on a different
// code gives an empty text.
std::string tzymapping::findinternalmapping(std::string aexternal) {
  cleardata();
  setkeys(aexternal);
  if (!searchkey(indexnum)) return {};
  readdata();
  return platform::sametext(d.externalcode, aexternal) ? d.internalcode : std::string();
}

// When several external codes share the internal code, the one returned is that of the row the
// search lands on.
std::string tzymapping::findexternalmapping(std::string ainternal) {
  cleardata();
  setkeys(ainternal);
  if (!searchkey(indexnum)) return {};
  readdata();
  return platform::sametext(d.internalcode, ainternal) ? d.externalcode : std::string();
}

int tzymapping::loadall() {
  tzytableprotocol::loadall();
  return numberofrecords();
}

bool tzymapping::store() {
  const bool stored = adddata() && forceflush();
  // A refused row is dropped, so that no later flush tries it again.
  if (!stored) cancelupdates();
  return stored;
}

bool tzymapping::recordmapping(std::string externallens, std::string externalcoat,
                               std::string internallens, std::string internalcoat,
                               std::string alensdescrip, std::string acoatdescrip) {
  if (externallens.empty() || internallens.empty()) return false;
  if (externallens == internallens && externalcoat == internalcoat) return false;
  auto joined = [](const std::string& lens, const std::string& coat) {
    return coat.empty() ? lens : lens + "+" + coat;
  };
  cleardata();
  d.externalcode = joined(externallens, externalcoat);
  // getself searches by the key, so externalcode must be set before this; for lens A1 with coat HC
  // it is A1+HC.
  if (getself()) return false;
  d.internalcode = joined(internallens, internalcoat);
  d.mappingtype = u'P';
  d.notes = joined(alensdescrip, acoatdescrip);
  return store();
}

// The internal code comes first here, the reverse of recordmapping; swapped arguments would
// compile and store the pair backwards.
bool tzymapping::recordopcmapping(std::string internallens, std::string externallens,
                                  std::string pnotes) {
  if (internallens.empty() || externallens.empty() || internallens == externallens) return false;
  cleardata();
  d.externalcode = externallens;
  if (getself()) return false;
  d = {internallens, externallens, u'O', pnotes};
  return store();
}

// The openers pass column numbers counted from 0, so internalcode and externalcode must stay first
// and second.
const zytabledesc<zymappingdefn> tzymapping::description{
    "mappings",
    {{"internalcode", sqlvarcharnull(50), &zymappingdefn::internalcode},
     {"externalcode", sqltype("VARCHAR(50) NOT NULL DEFAULT ''"),
      &zymappingdefn::externalcode, zykey},
     {"mappingtype", sqlcharnull(1), &zymappingdefn::mappingtype},
     {"notes", sqlvarcharnull(255), &zymappingdefn::notes}},
    {zyindex("Index 2", {"internalcode"})}};
