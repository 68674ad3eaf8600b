// The OPC code files of the stock engine: every lens and blank link of inv_opc as an export
// with catalogue descriptions and as range files of at most a little over 1000 lines, each
// range closed at a change of lens code. Files are written through a temporary name.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "base/zycommon.h"
#include "catalogue/lensdetail.h"
#include "inventory/zyinventory.h"
#include "catalogue/dataobj.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "base/qzrsystem.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zysqltext.h"

namespace {

// A range is closed only when it already holds more lines than this and the lens code changes, so
// the last range is the only one that can have fewer than 1001 lines.
constexpr int opcrangelines = 1000;

// Saves the lines under a temporary name and moves them into place; false when that failed.
bool savereplacing(const StringList& lines, const std::string& name) {
  // The temporary file lies beside its target, so the rename stays within one folder and a reader
  // does not meet a half-written file under the final name.
  const std::string temp = name + ".$tmp";
  savelist(lines, temp);
  std::error_code ec;
  std::filesystem::rename(temp, name, ec);
  if (ec) std::filesystem::remove(temp, ec);
  return !ec && std::filesystem::exists(name);
}

std::string field(const StringList& f, int i) { return i < f.Count() ? f[i] : std::string(); }

std::string hundredths(const std::string& text) {
  return hundredthstotext(texttohundredths(dequote(text)));
}

}  // namespace

// Returns empty when done, and also when there is no OPC table object or nothing to export; a work
// file or export that could not be written gives the message text instead.
std::string tInvenObj::createopccodes() {
  tzyinvOPC* o = opcobj();
  if (!o) return {};
  const std::string masterdata = addslash(datafolder()) + "masterdata/";
  std::error_code ec;
  std::filesystem::create_directories(masterdata, ec);
  const int saved = o->limitcount;
  // The query runs with the limit at -1; the old value goes back right after it because the table
  // object is used elsewhere too.
  o->limitcount = -1;
  const bool ran = zyrunsql(*o, [&](const platform::SqlConnection&) {
    return "select * from " + platform::sql::ident(o->tablename);
  });
  o->limitcount = saved;
  StringList work;
  if (ran) {
    const int total = o->numberofrecords();
    if (progress) progress(0, total, true);
    int done = 0;
    if (o->gotofirst()) {
      do {
        o->readdata();
        const std::string& key = o->d.InvheaderKey;
        std::string line;
        // Both kinds of key give five columns, so later steps can treat them alike: the third is
        // sphere or base, the fourth cylinder or add, the fifth the eye, with "F" for a finished
        // lens. Keys with another prefix leave the line empty and are skipped.
        if (samestart("L-", key)) {
          std::string code, dia, sph, cyl;
          DecodeInvencode(key, code, dia, sph, cyl);
          line = code + "," + dia + "," + sph + "," + cyl + ",F";
        } else if (samestart("S-", key)) {
          std::string code, dia, base, add, eye, lens;
          DecodeInvenSFcode(key, code, dia, base, add, eye);
          SplitSFintoLensManuf(code, lens);
          line = lens + "," + dia + "," + base + "," + add + "," + eye;
        }
        if (!line.empty()) work.Add(o->d.OPCcode + "=" + line);
        if (++done % 100 == 0) {
          if (progress) progress(done, total, true);
          if (commonmessagepump) commonmessagepump();
        }
      } while (o->gotonext());
    }
    if (progress) progress(total, total, false);
  }
  if (!savereplacing(work, masterdata + "00000000000_999999999999.opccodes")) {
    const std::string why = "OPC work file not written in " + masterdata;
    o->updatelogging(why, false);
    return why;
  }

  StringList lenses, index, rows, fields;
  loadlist(lenses, masterdata + "lenses.csv");
  indexlistbyfirstcolumn(lenses, index);
  StringList exportlines;
  std::string lastlens, lastdescrip;
  for (const std::string& line : work) {
    const auto eq = line.find('=');
    if (eq == std::string::npos || eq + 1 >= line.size()) continue;
    const std::string opc = line.substr(0, eq);
    splitstrict(',', line.substr(eq + 1), fields);
    const std::string lens = field(fields, 0);
    std::string descrip;
    // Neighbouring lines of one lens reuse the description, an empty one included, instead of
    // decoding the catalogue line again. The query sets no order, so this saves work only where
    // equal codes happen to follow each other.
    if (lens == lastlens && !lastlens.empty()) {
      descrip = lastdescrip;
    } else {
      rowsforkey(index, lenses, lens, ':', rows);
      if (rows.Count() > 0) {
        lens_detaildefn detail;
        detail.lensdecode(rows[0]);
        descrip = detail.indescrip;
      }
    }
    lastlens = lens;
    lastdescrip = descrip;
    std::string out;
    addfield(out, quote(opc), ',');
    addfield(out, lens, ',');
    addfield(out, descrip, ',');
    addfield(out, field(fields, 1), ',');
    addfield(out, quote(field(fields, 2)), ',');
    addfield(out, quote(field(fields, 3)), ',');
    addfield(out, field(fields, 4), ',');
    exportlines.Add(out);
  }
  const std::string exportname = addslash(localfolder()) + "AllOPCCodes_Export.csv";
  // The range files are made from the export as read back: an old export must not stand in.
  if (!savereplacing(exportlines, exportname)) {
    const std::string why = "OPC export not written " + exportname;
    o->updatelogging(why, false);
    return why;
  }
  StringList back;
  loadlist(back, exportname);
  // Stopping here, before the removal below, keeps the earlier range files when the export is
  // empty. Past this point the work file goes too, as it has the same extension.
  if (back.Count() == 0) return {};

  // Every earlier range file goes, whatever its age.
  for (const auto& f : std::filesystem::directory_iterator(masterdata, ec))
    if (f.is_regular_file(ec) && uppertext(f.path().extension().string()) == ".OPCCODES")
      std::filesystem::remove(f.path(), ec);
  std::vector<std::string> sorted(back.begin(), back.end());
  // Each line begins with its quoted OPC code, so the order is that of the codes as text.
  std::sort(sorted.begin(), sorted.end());
  StringList range;
  std::string first, last, previouslens;
  // Does nothing on an empty range, so the last call needs no check. A range that could not be
  // written is only logged, and the run goes on with the next one.
  auto writerange = [&] {
    if (range.Count() == 0) return;
    if (!savereplacing(range, masterdata + first + "_" + last + ".opccodes"))
      o->updatelogging("OPC range " + first + "_" + last + " not written", false);
    range.Clear();
  };
  for (const std::string& line : sorted) {
    splitstrict(',', line, fields);
    const std::string opc = platform::trimmed(dequote(field(fields, 0)));
    if (opc.empty()) continue;
    const std::string lens = field(fields, 1);
    // Tested before the line is added: with 1001 lines held, a line of another lens writes those
    // and starts the next range, while a line of the same lens still joins them.
    if (range.Count() > opcrangelines && lens != previouslens) writerange();
    const std::string padded = zeropad(opc, 10);
    if (range.Count() == 0) first = padded;
    last = padded;
    range.Add(padded + "=" + lens + "," + field(fields, 3) + "," + hundredths(field(fields, 4)) +
              "," + hundredths(field(fields, 5)) + "," + field(fields, 6));
    previouslens = lens;
  }
  writerange();
  return {};
}

// The age of the list picks the source: over an hour queries the database, over five minutes
// rereads the file, and anything younger returns with both lists untouched. Times are in days, so
// a file 20 minutes old (about 0.014) lies between 5/1440 and 1/24 and is reread.
void tInvenObj::Makeoutofstocklist(opcdatadefn& OPCData, StringList& OPCList) {
  if (outofstockfilename.empty()) {
    std::string folder;
    if (tQZRDatadefn* current = getcurrentdatadefn(); current && current->dataobj)
      folder = current->dataobj->filesfolder;
    if (folder.empty()) folder = datafolder();
    outofstockfilename = addslash(folder) + "outofstock.txt";
    if (outofstockfiletime == 0) outofstockfiletime = filedatetime(outofstockfilename);
  }
  const TDateTime now = platform::now();
  StringList found;
  if (now - outofstockfiletime > 1.0 / 24) {
    tzyinvOPC* o = opcobj();
    if (!o) return;
    const int saved = o->limitcount;
    o->limitcount = -1;
    const bool ran = zyrunsql(*o, [](const platform::SqlConnection&) {
      return std::string(
          "select inv_opc.* from inv_header,inv_opc where inv_opc.Keyval = inv_header.Code "
          "and inv_header.level <= 0 and inv_header.supplier1cost <> 0");
    });
    o->limitcount = saved;
    // Leaving before the time is updated means that the next call tries the query again.
    if (!ran) return;
    if (o->gotofirst()) {
      do {
        o->readdata();
        found.Add(o->d.InvheaderKey + "=0|" + o->d.OPCcode);
      } while (o->gotonext());
    }
    outofstocklist->importlist(found);
    if (!savereplacing(found, outofstockfilename))
      o->updatelogging("Out-of-stock list not written to " + outofstockfilename, false);
    outofstockfiletime = now;
  } else if (now - outofstockfiletime > 5.0 / 1440) {
    loadlist(found, outofstockfilename);
    outofstocklist->importlist(found);
    outofstockfiletime = filedatetime(outofstockfilename);
  } else {
    return;
  }
  OPCList.Clear();
  // Names are compared only with the entries held before this call; new ones are gathered apart
  // and appended at the end.
  const bool wasempty = OPCData.opclist.Count() == 0;
  StringList added;
  for (const std::string& line : found) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string code = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    const auto bar = value.find('|');
    // A line "key=0|12345" gives the code "12345", cut at 50 characters; without a bar the code is
    // empty.
    const std::string opc = bar == std::string::npos ? std::string() : value.substr(bar + 1, 50);
    OPCList.Add(opc);
    // The lens members of OPCData serve as working space for building the name, so after the call
    // they hold the last decoded line.
    DecodeInvencode(code, OPCData.inlenscode, OPCData.india, OPCData.insph, OPCData.incyl);
    OPCData.ineye = "F";
    const std::string name = OPCData.lensdatastr();
    if (!wasempty && OPCData.opclist.IndexOfName(name) >= 0) continue;
    added.Add(name + "=" + opc);
  }
  OPCData.opclist.AddStrings(added);
}
