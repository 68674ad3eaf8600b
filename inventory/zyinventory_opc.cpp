// The OPC code records of the stock engine: the links of suppliers' ordering codes to
// inventory codes, their repair, lookups and bulk loads and deletes. Every value reaches the
// server through the connection's quoting; LIKE patterns keep only the wildcards the engine
// puts in them.
#include <string>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "inventory/zyinventory.h"
#include "platform/sqlhelpers.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

namespace {

// The largest number of codes one delete statement names.
constexpr int opcdeletechunk = 2001;

// A LIKE pattern of a code in which "@@" stands for any text: every other character is taken
// as it stands; anyend adds a wildcard at the end.
std::string wildcardpattern(const std::string& code, bool anyend) {
  // A code is cut at each "@@" and its pieces are escaped one by one, so that a "%" or "_" inside
  // a code is not taken as a wildcard. "A@@B" becomes "A%B". A code ending in "@@" leaves an empty
  // last piece and so ends in the wildcard.
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = code.find("@@", from);
    const std::string piece = code.substr(from, at == std::string::npos ? std::string::npos
                                                                        : at - from);
    std::string escaped = sql::likeprefixpattern(piece);
    // Only the "@@" marks and anyend may put a wildcard in the result; left in place, this one
    // would let text slip in after each piece.
    escaped.pop_back();  // the "%" likeprefixpattern adds
    out += escaped;
    if (at == std::string::npos) break;
    out += "%";
    // Both signs are skipped, so "@@@" gives a wildcard followed by a plain "@".
    from = at + 2;
  }
  if (anyend) out += "%";
  return out;
}

// The rows stay in opctable for the caller. True says that the selection ran, not that it found a
// row.
bool readopcbykeyval(tzyinvOPC& opctable, const std::string& pattern) {
  return zyrunsql(opctable, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(opctable.tablename) + " where `keyval` like " +
           sql::likepattern(c, pattern);
  });
}

}  // namespace

// Links one ordering code to one inventory code in whichever OPC table is in use, changing the row
// found or adding a new one. Nothing is returned: a link that could not be written becomes a line
// in Addopcfaillist, which HandleAddOPCfails works through later. prodcode and proddescrip serve
// only the header read.
void tInvenObj::AddOPCRecord(const std::string& invencode, const std::string& aopcCode,
                             char aform, const std::string& prodcode,
                             const std::string& proddescrip, const std::string& psource) {
  // The detour through unsigned char keeps a character above 127 from being sign-extended: byte
  // 0xFF becomes 0x00FF, not 0xFFFF, and so compares equal to the stored form.
  const char16_t form = static_cast<unsigned char>(aform);
  auto fail = [&] {
    std::string line;
    // HandleAddOPCfails takes these fields by position: 0 inventory code, 1 ordering code, 2 form,
    // 3 source. Both places must change together.
    addfield(line, invencode, ':');
    addfield(line, aopcCode, ':');
    addfield(line, std::string(1, aform), ':');
    addfield(line, psource, ':');
    Addopcfaillist->Add(line);
  };
  tzyinvheader* h = headerobj();
  // The header is read only when the current row is for another code, which spares a read when
  // several ordering codes are added to one item.
  if (h && h->d.code != invencode)
    (void)readinvenheader(prodcode, "", invencode, proddescrip, 5);

  // In this table the row is looked up by inventory code, so a new ordering code replaces the one
  // the item had. The other table, further down, is looked up by ordering code.
  if (InvOPC2obj && InvOPC2 && useOPC2) {
    tzyinvOPC& o = *InvOPC2obj;
    o.cleardata();
    o.d.InvheaderKey = invencode;
    if (o.getself2()) {
      o.readdata();
      bool changed = false;
      // Each field is compared before it is set, so adding a link that is already stored as given
      // writes nothing.
      if (o.d.OPCForm != form) o.d.OPCForm = form, changed = true;
      if (o.d.OPCcode != aopcCode) o.d.OPCcode = aopcCode, changed = true;
      if (o.d.OPCSource != psource) o.d.OPCSource = psource, changed = true;
      if (changed && !o.updatedata()) fail();
    } else {
      o.cleardata();
      o.d.OPCcode = aopcCode;
      o.d.OPCForm = form;
      o.d.InvheaderKey = invencode;
      o.d.OPCSource = psource;
      if (!o.adddata()) fail();
    }
    // With the second table in use the first one is not touched.
    return;
  }
  tzyinvOPC* p = opcobj();
  // With no table to write to, the link is still noted as failed.
  if (!p || !InvOPC) {
    fail();
    return;
  }
  tzyinvOPC& o = *p;
  o.cleardata();
  o.d.OPCcode = aopcCode;
  if (o.getself()) {
    o.readdata();
    bool changed = false;
    if (o.d.OPCForm != form) o.d.OPCForm = form, changed = true;
    // A known ordering code is moved to the new item and gets no second row: a code linked to
    // "L-A" and now added for "L-B" ends up linked to "L-B" alone.
    if (o.d.InvheaderKey != invencode) o.d.InvheaderKey = invencode, changed = true;
    if (o.d.OPCSource != psource) o.d.OPCSource = psource, changed = true;
    // A refused update waits for HandleAddOPCfails like any other failed link.
    if (changed && !o.updatedata()) fail();
  } else {
    o.cleardata();
    o.d.OPCcode = aopcCode;
    o.d.OPCForm = form;
    o.d.InvheaderKey = invencode;
    o.d.OPCSource = psource;
    if (!o.adddata()) fail();
  }
}

// The empty source is written like any other value, so a source already stored for this code is
// blanked.
void tInvenObj::AddLensOPC(const std::string& invencode, const std::string& aopcCode) {
  AddOPCRecord(invencode, aopcCode, 'L', "", "", "");
}

void tInvenObj::AddLensOPC2(const std::string& invencode, const std::string& aopcCode,
                            const std::string& prodcode, const std::string& proddescrip,
                            const std::string& pSource) {
  AddOPCRecord(invencode, aopcCode, 'L', prodcode, proddescrip, pSource);
}

void tInvenObj::AddCLOPC(const std::string& invencode, const std::string& aopcCode,
                         const std::string& prodcode, const std::string& proddescrip,
                         const std::string& Psource) {
  AddOPCRecord(invencode, aopcCode, 'C', prodcode, proddescrip, Psource);
}

// The result is always true; a link that could not be written shows only in Addopcfaillist.
bool tInvenObj::putopcforsemifin(const std::string& aopc, const std::string& acode,
                                 const std::string& adia, const std::string& abase,
                                 const std::string& aadd, const std::string& aeye,
                                 const std::string& adescrip) {
  std::string subdescrip;
  // The code must be built first, because the same call supplies the subdescrip that the header
  // read needs.
  const std::string code = MakeInvenSFcode(acode, adia, abase, aadd, aeye, subdescrip);
  (void)readinvenheader("", subdescrip, code, adescrip, 5);
  AddOPCRecord(code, aopc, 'S', "", "", "");
  return true;
}

// Gives the noted links a second try: their records are loaded together, then each one that
// differs is updated. The list is empty afterwards whatever the outcome, and updates that fail
// again are only logged.
void tInvenObj::HandleAddOPCfails() {
  tzyinvOPC* p = opcobj();
  if (!p || Addopcfaillist->Count() == 0) {
    // The list is emptied here too, so without a table the noted links are dropped and do not wait
    // for a later call.
    Addopcfaillist->Clear();
    return;
  }
  tzyinvOPC& o = *p;
  StringList codes, fields;
  for (const std::string& line : *Addopcfaillist) {
    splitstrict(':', line, fields);
    if (fields.Count() > 1) codes.Add(fields[1]);
  }
  loadopcrecordsfromlist(codes);
  o.flushcount = 25;
  platform::SqlWhereMode saved = platform::SqlWhereMode::KeyOnly;
  if (o.cds) {
    // The mode belongs to the shared table object, so the old one is kept and put back at the end;
    // cds may be null, hence the test in both places.
    saved = o.cds->UpdateMode;
    o.cds->UpdateMode = platform::SqlWhereMode::All;
  }
  for (const std::string& line : *Addopcfaillist) {
    splitstrict(':', line, fields);
    if (fields.Count() < 2) continue;
    // A short line yields empty text for its missing fields, and an empty form becomes 0 below.
    auto field = [&](int i) { return i < fields.Count() ? fields[i] : std::string(); };
    o.cleardata();
    o.d.OPCcode = field(1);
    // This pass only changes rows that exist; a code that is not found is passed over, not added.
    if (!o.getself()) continue;
    o.readdata();
    const std::string f = field(2);
    const char16_t form = f.empty() ? 0 : static_cast<unsigned char>(f[0]);
    bool changed = false;
    if (o.d.OPCForm != form) o.d.OPCForm = form, changed = true;
    if (o.d.InvheaderKey != field(0)) o.d.InvheaderKey = field(0), changed = true;
    if (o.d.OPCSource != field(3)) o.d.OPCSource = field(3), changed = true;
    if (changed && !o.updatedata())
      o.updatelogging("Update " + o.d.OPCcode + " " + o.lasterrmess(), false);
  }
  // Updates may still be held back at this point, so the flush has to come before the old update
  // mode returns and before the list is cleared.
  if (!o.forceflush()) o.updatelogging("Flush " + o.lasterrmess(), false);
  if (o.cds) o.cds->UpdateMode = saved;
  Addopcfaillist->Clear();
}

// Returns the inventory code linked to aopc. Empty text stands alike for no table, a failed
// selection and an unknown code.
std::string tInvenObj::opcexists(const std::string& aopc) {
  tzyinvOPC* p = opcobj();
  if (!p) return {};
  tzyinvOPC& o = *p;
  const bool ran = zyrunsql(o, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(o.tablename) + " where `OPC` like " + sql::str(c, aopc);
  });
  if (!ran) return {};
  o.cleardata();
  o.d.OPCcode = aopc;
  if (!o.getself()) return {};
  o.readdata();
  return o.d.InvheaderKey;
}

// Loads the records whose ordering code begins with aopc; they stay in the table, and a failed
// selection is not reported.
void tInvenObj::loadmatchopc(const std::string& aopc) {
  tzyinvOPC* p = opcobj();
  if (!p) return;
  (void)zyrunsql(*p, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(p->tablename) + " where `OPC` like " +
           sql::likeprefix(c, aopc);
  });
}

void tInvenObj::loadopcrecordsfromlist(const StringList& opclist) {
  if (tzyinvOPC* p = opcobj()) (void)p->loadfromlist("OPC", opclist, Operatorid);
}

// One statement is sent for each group of codes: 5000 codes go as 2001, 2001 and 998. A failed
// group makes the result false but does not stop the groups after it. An empty list sends nothing
// and returns true.
bool tInvenObj::deleteopcrecordsinlist(const StringList& opclist) {
  lastopcdeletestatements = 0;
  tzyinvOPC* p = opcobj();
  if (!p) return false;
  bool ok = true;
  for (int from = 0; from < opclist.Count(); from += opcdeletechunk) {
    const int to = std::min(opclist.Count(), from + opcdeletechunk);
    std::string text;
    const bool built = zybuildsql(*p, text, [&](const platform::SqlConnection& c) {
      std::string in;
      for (int i = from; i < to; ++i) {
        if (i > from) in += ",";
        in += sql::str(c, opclist[i]);
      }
      return "delete from " + sql::ident(p->tablename) + " where `opc` IN (" + in + ")";
    });
    if (!built || !p->ExecSQL(text, false)) ok = false;
    // Groups are counted whether or not their statement succeeded.
    ++lastopcdeletestatements;
  }
  return ok;
}

// With a sphere or cylinder given, the full lens code is built with "@@" as its diameter, so
// records of every diameter match. With neither, "ABC" selects by "L-ABC%", which also takes in
// longer codes that begin the same.
bool tInvenObj::readopcforlensandpower(tzyinvOPC& opctable, const std::string& acode,
                                       const std::string& asph, const std::string& acyl) {
  std::string pattern;
  if (!asph.empty() || !acyl.empty()) {
    std::string subdescrip;
    pattern = wildcardpattern(MakeInvencode(acode, "@@", asph, acyl, subdescrip), false);
  } else {
    pattern = wildcardpattern("L-" + acode, true);
  }
  return readopcbykeyval(opctable, pattern);
}

bool tInvenObj::readopcforsemifin(tzyinvOPC& opctable, const std::string& acode,
                                  const std::string& adia, const std::string& abase,
                                  const std::string& aadd, const std::string& aeye) {
  std::string subdescrip;
  // An "@@" that a caller passes in an argument and that is still in the built code matches any
  // text there.
  return readopcbykeyval(
      opctable,
      wildcardpattern(MakeInvenSFcode(acode, adia, abase, aadd, aeye, subdescrip), false));
}

bool tInvenObj::readopcforcl(tzyinvOPC& opctable, const std::string& acode,
                             const std::string& abase, const std::string& apower,
                             const std::string& aadd, const std::string& acyl,
                             const std::string& aaxis) {
  std::string subdescrip;
  // Base, power, addition and cylinder go in as whole hundredths, so a power of -2.25 is passed as
  // -225; the axis is rounded to a whole number. Being numbers, these arguments cannot carry the
  // "@@" wildcard.
  const std::string code =
      MakeinvenCLcode(acode, texttohundredths(abase), texttohundredths(apower),
                      texttohundredths(aadd), texttohundredths(acyl), texttoroundint(aaxis),
                      subdescrip);
  return readopcbykeyval(opctable, wildcardpattern(code, false));
}
