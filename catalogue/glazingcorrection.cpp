/*
 * Keeps the glazing corrections as the raw lines of their file plus an index from key to line
 * number. load fills both, read finds a line through the index and decodes it into d, update
 * changes the lines in memory, and only save writes them to disk. Line numbers serve as positions
 * in gdatalist, so inserting or deleting a line without a new index would break the lookups.
 */
#include "catalogue/glazingcorrection.h"

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrfiles.h"
#include "base/qzrlines.h"
#include "base/qzrsystem.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "base/sessionhook.h"

namespace {

// A missing kind and a blank one share the key "*", so both find the same line.
std::string correctionkey(const std::string& idtype, const std::string& id) {
  return (idtype.empty() || idtype == " " ? std::string("*") : idtype) + id;
}

}  // namespace

void Glazingcorrectionline::clear() {
  idtype.clear();
  id.clear();
  plastic = metal = rimless = supra = 0;
}

std::string Glazingcorrectionline::key() const { return correctionkey(idtype, id); }

std::string Glazingcorrectionline::encode() const {
  StringList fields;
  fields.Add(key());
  for (int v : {plastic, metal, rimless, supra}) fields.Add(hundredthstotext(v));
  std::string line;
  joinline(fields, line, ':');
  return line;
}

void Glazingcorrectionline::decode(const std::string& s) {
  clear();
  StringList fields;
  splitline(s, fields, ':');
  const std::string k = listitem(fields, 0);
  // The key "*123" gives the kind "*", not an empty one; key builds "*123" from either.
  idtype = k.substr(0, 1);
  id = k.size() > 1 ? k.substr(1) : std::string();
  plastic = texttohundredths(listitem(fields, 1));
  metal = texttohundredths(listitem(fields, 2));
  rimless = texttohundredths(listitem(fields, 3));
  supra = texttohundredths(listitem(fields, 4));
}

int Glazingcorrectionline::findcorrection(const std::string& ftypstr,
                                          const std::string& etypstr) const {
  switch (texttoint(ftypstr)) {
    case 1:
      return plastic;
    case 2:
      return metal;
    case 3:
      return texttoint(etypstr) == 2 ? rimless : supra;
    default:
      return 0;
  }
}

const char* const tGlazingcorrection::headerline = "Id:Plastic:Metal:Rimless:Supra";

std::string tGlazingcorrection::glazingcorrectionfilename() {
  return addslash(runningindebugger() ? localfolder() : datafolder()) + "Glazing_corrections.txt";
}

void tGlazingcorrection::load(const std::string& filename) {
  loadlist(gdatalist, filename);
  ghashlist.Clear();
  // Starts after the header. Keys are compared without regard to ASCII letter case, so "*ab" after
  // "*AB" counts as a repeat.
  for (int row = 1; row < gdatalist.Count(); ++row) {
    StringList fields;
    splitline(gdatalist.Strings(row), fields, ':');
    const std::string k = platform::trimmed(listitem(fields, 0));
    if (k.empty() || ghashlist.IndexOfName(k) >= 0) continue;  // the first line of a key counts
    ghashlist.Add(k, std::to_string(row));
  }
}

bool tGlazingcorrection::read(const std::string& aidtype, const std::string& aid,
                              std::string& res) {
  // Reset before the lookup, so a failed read can't leave the number of an earlier line behind.
  readnum = -1;
  res = ghashlist.Values(correctionkey(aidtype, aid));
  const int row = res.empty() ? -1 : texttoint(res);
  // Line 0 is the header and never a correction.
  if (row < 1 || row >= gdatalist.Count()) {
    d.clear();
    return false;
  }
  readnum = row;
  d.decode(gdatalist.Strings(readnum));
  return true;
}

// read refills d on the way, so g has to be an object other than d. Afterwards d holds the line as
// it was before, or is cleared when g was appended.
void tGlazingcorrection::update(const Glazingcorrectionline& g) {
  std::string res;
  if (read(g.idtype, g.id, res)) {
    // The key is the same, so the index entry stays valid.
    gdatalist.Put(readnum, g.encode());
    return;
  }
  // A new file starts with its header, so that its first correction is not taken for one.
  if (gdatalist.Empty()) gdatalist.Add(headerline);
  gdatalist.Add(g.encode());
  ghashlist.Add(g.key(), std::to_string(gdatalist.Count() - 1));
}

bool tGlazingcorrection::save(const std::string& filename) {
  const auto backup = [&](int n) { return filename + "." + std::to_string(n); };
  // The oldest backup goes first: a rename would replace it, and the others must move up.
  if (platform::fileexists(backup(10))) (void)deletefile(backup(10));
  // Runs from 9 down so that each target name is already free: 9 becomes 10 before 8 becomes 9. A
  // move that fails is logged and doesn't stop the save.
  for (int n = 9; n >= 1; --n)
    if (platform::fileexists(backup(n)) && renamefile(backup(n), backup(n + 1)) != 0)
      zysessionlog("Glazing correction backup not moved up " + backup(n));
  // Still there only if its move failed; it makes way for the copy.
  if (platform::fileexists(backup(1))) (void)deletefile(backup(1));
  // The current file is copied, not moved, so that it stays in place until the new one is
  // complete.
  if (platform::fileexists(filename) && copyfilebyblock(filename, backup(1)) != 0) return false;
  std::string text;
  for (const std::string& line : gdatalist) text += line + "\r\n";
  return platform::writefileatomic(filename, text);
}
