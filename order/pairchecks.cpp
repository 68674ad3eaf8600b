/*
 * Checks an order's two lenses against each other, its free-form answers and its job reference,
 * and reports by putting message texts into the error labels of q.inp. Some checks also complete
 * or correct the order itself, for example a missing corridor, an extended colour or a reference
 * that is too long. The colour check loads the lens records of both eyes into the catalogue object
 * and reuses them while the codes stay the same. The reference check looks for an earlier order
 * through replaceable hooks, by default in the database.
 */
#include "order/pairchecks.h"

#include <exception>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "catalogue/treatdetail.h"
#include "db/mysqljardatabase.h"
#include "order/qzrdatadefn.h"
#include "platform/inifile.h"
#include "platform/sqlconnection.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "traces/macrodefn.h"
#include "traces/omafile.h"

using platform::sametext;
using platform::trimmed;

namespace {

bool bothclear(const tInputdefn& inp) { return inp.rlenserrlab.empty() && inp.llenserrlab.empty(); }

// White and clear count as one colour; other names come back unchanged and are later compared with
// their exact case.
std::string whiteorclear(const std::string& colour) {
  return sametext(colour, "White") || sametext(colour, "Clear") ? "Wh" : colour;
}

// The corridor a lens description names: a two-digit number of 8 to 30 directly before the
// first "mm" (at the fourth character or later).
std::string corridorfromdescription(const std::string& descrip) {
  // With "Lens 14mm" the position is 8, so the two characters from index 5 are taken, "14". No
  // "mm" gives 0, which the next test also turns away.
  const int at = posnocase("mm", descrip);  // 1-based
  if (at < 4) return {};
  const std::string digits = descrip.substr(static_cast<std::size_t>(at - 3), 2);
  if (digits.size() != 2 || !std::isdigit(static_cast<unsigned char>(digits[0])) ||
      !std::isdigit(static_cast<unsigned char>(digits[1])))
    return {};
  const int n = texttoint(digits);
  // Going through the number drops a leading zero, so "08mm" gives "8", while "07mm" is below the
  // range and gives nothing.
  return n >= 8 && n <= 30 ? inttotext(n) : std::string();
}

bool hasword(const StringList& words, const std::string& w) {
  for (const std::string& x : words)
    if (sametext(x, w)) return true;
  return false;
}

// Loads the eye's lens record for its code unless it already holds it.
void ensurelens(tQZRDatadefn& q, std::unique_ptr<lens_detaildefn>& rec, const std::string& code,
                const lens_detaildefn* copyof) {
  if (!rec) rec = std::make_unique<lens_detaildefn>();
  // An empty code never counts as held, so an empty record is not mistaken for a loaded one.
  if (rec->incode == code && !code.empty()) return;
  // When both eyes have the same lens the other eye's record is copied, which saves a second read.
  if (copyof && copyof->incode == code) {
    *rec = *copyof;
    return;
  }
  // A failed read still stores the code, so the next call for it returns early and doesn't repeat
  // the read.
  if (!q.dataobj->Readlensdata(code, *rec, false)) rec->incode = code;
}

// The entry for a lens has three parts split by "|": permitted colours, permitted corridors and a
// map of other corridor names, each a ":" list. An empty part means no check. Messages are only
// set here, never cleared, and colourcode, colour and corridor may be filled in or changed.
void extendedcheck(tQZRDatadefn& q, const std::string& lenscode, std::string& colourcode, std::string& colour,
                   std::string& corrlab, std::string& colourlab, std::string& corridor) {
  const std::string value = q.dataobj->FindExtended(lenscode);
  if (value.empty()) return;
  StringList parts;
  splitline(value, parts, '|');
  const std::string colours = listitem(parts, 0), corridors = listitem(parts, 1), map = listitem(parts, 2);
  if (!colours.empty()) {
    // A single permitted colour leaves no choice, so it is filled in when its treatment record can
    // be read; otherwise the code stays empty and the message follows.
    if (colourcode.empty() && colours.find(':') == std::string::npos) {
      treatdetaildefn t;
      if (q.dataobj->Readtreatdata(colours, t)) {
        colourcode = colours;
        colour = t.indescrip;
      }
    }
    // The added colons make only whole entries match: "12" is not found in "112:13".
    if (colourcode.empty() || posnocase(":" + colourcode + ":", ":" + colours + ":") == 0)
      colourlab = q.getmess("Colour is not specified");
  }
  if (!corridors.empty()) {
    const auto listed = [&corridors](const std::string& c) {
      return (":" + corridors + ":").find(":" + c + ":") != std::string::npos;
    };
    if (corridor.empty()) {
      corrlab = q.getmess("Corridor is not specified");
    } else if (!listed(corridor)) {
      if (!map.empty()) {
        StringList c, m;
        splitline(corridors, c, ':');
        splitline(map, m, ':');
        // The map runs parallel to the corridors: with corridors "11:14" and map "S:L", an entered
        // "L" becomes "14". The count test covers a map longer than the corridor list.
        for (int i = 0; i < m.Count(); ++i)
          if (sametext(m[i], corridor) && i < c.Count()) {
            corridor = c[i];
            break;
          }
        if (!listed(corridor)) corrlab = q.getmess("Corridor is not specified");
      } else {
        corrlab = q.getmess("Corridor is not specified");
      }
    }
  }
}

// The part after the last "/", or the whole code when it has none, so two codes without a slash
// must be equal to pass.
std::string treatmentpart(const std::string& code) {
  const auto p = code.rfind('/');
  return p == std::string::npos ? code : code.substr(p + 1);
}

}  // namespace

// ---- Pair checks -------------------------------------------------------------------------------

void InpCheckColours(tQZRDatadefn& q, const userconstdefn& amess, bool inclusivecoat) {
  tInputdefn& inp = q.inp;
  tdataobj& d = *q.dataobj;
  // Evaluated afresh before each stage, because an earlier stage may have set a lens label; once
  // one is set, the later stages are skipped.
  const auto both = [&] { return q.rightentered() && q.leftentered() && bothclear(inp); };
  if (!both()) return;
  if (inp.rmanuf == inp.lmanuf) {
    ensurelens(q, d.RLensData, inp.rlenscode, nullptr);
    // The right record must be loaded first, since the left one may be copied from it.
    ensurelens(q, d.LLensdata, inp.llenscode, d.RLensData.get());
    const lens_detaildefn& r = *d.RLensData;
    const lens_detaildefn& l = *d.LLensdata;
    // The base material only matters when at least one eye is tinted. This message goes to the
    // tint label, which bothclear doesn't look at, so the later stages still run.
    if ((!q.nullcode(inp.rtintcode) || !q.nullcode(inp.ltintcode)) && r.basematerialrounded() != l.basematerialrounded())
      inp.tinterrlab = amess.Oddcoloursmess;
    if (r.incolour != l.incolour && whiteorclear(r.incolour) != whiteorclear(l.incolour))
      inp.llenserrlab = amess.Oddcoloursmess;
    if (!q.Usersessiondata->AllowDifferentDesigns && r.inmanuf == l.inmanuf && r.instyle == l.instyle &&
        !samestart(r.indesign, l.indesign) && !inp.finright && !inp.finleft)
      inp.rlenserrlab = amess.Odddesignsmess;
  }
  if (both()) {
    // The manufacturers may differ here, in which case the stage above loaded nothing; if it did,
    // these calls find the records held.
    ensurelens(q, d.RLensData, inp.rlenscode, nullptr);
    ensurelens(q, d.LLensdata, inp.llenscode, d.RLensData.get());
    const lens_detaildefn& r = *d.RLensData;
    const lens_detaildefn& l = *d.LLensdata;
    const auto progressive = [](int form) { return form == 4 || form == 5; };
    if (progressive(inp.rlensform) && progressive(inp.llensform)) {
      if (!q.Usersessiondata->AllowDifferentDesigns && r.indesign != l.indesign) {
        inp.rlenserrlab = amess.Odddesignsmess;
      } else {
        // A corridor that reads as zero is taken from the lens description and stays in the order.
        // If neither description names one, two empty values count as equal and the size words
        // decide.
        if (texttoroundint(inp.rcorridor) == 0) inp.rcorridor = corridorfromdescription(r.indescrip);
        if (texttoroundint(inp.lcorridor) == 0) inp.lcorridor = corridorfromdescription(l.indescrip);
        if (inp.rcorridor != inp.lcorridor) {
          inp.rlenserrlab = amess.Oddcorridorsmess;
        } else {
          StringList rw, lw, sizes;
          splitnonempty(r.indescrip, ' ', rw);
          splitnonempty(l.indescrip, ' ', lw);
          splitline("L,M,S,XS,Short,Long,CD", sizes, ',');
          // A size word in one description must also be in the other. With "Short" on the right
          // and "Long" on the left, the first marks the left lens and the second the right, so
          // both get the message.
          for (const std::string& w : sizes) {
            const bool inr = hasword(rw, w), inl = hasword(lw, w);
            if (inr && !inl) inp.llenserrlab = amess.Oddcorridorsmess;
            if (inl && !inr) inp.rlenserrlab = amess.Oddcorridorsmess;
          }
        }
      }
    }
  }
  if (inclusivecoat && both() && treatmentpart(inp.rlenscode) != treatmentpart(inp.llenscode))
    inp.rlenserrlab = amess.Oddtreatmess;
  if (d.Extendedexists && both()) {
    (void)d.LoadExtendedlist();
    if (!inp.rlenscode.empty())
      extendedcheck(q, inp.rlenscode, inp.RExtendedColourcode, inp.RExtendedColour, inp.rcorrerrlab,
                    inp.rcolourerrlab, inp.rcorridor);
    // The same lens on both sides is checked once: the left eye takes over the right eye's
    // messages and colour, replacing a different left colour.
    if (inp.llenscode == inp.rlenscode) {
      inp.lcolourerrlab = inp.rcolourerrlab;
      inp.lcorrerrlab = inp.rcorrerrlab;
      if (inp.LExtendedColourcode != inp.RExtendedColourcode) {
        inp.LExtendedColourcode = inp.RExtendedColourcode;
        inp.LExtendedColour = inp.RExtendedColour;
      }
    } else {
      extendedcheck(q, inp.llenscode, inp.LExtendedColourcode, inp.LExtendedColour, inp.lcorrerrlab,
                    inp.lcolourerrlab, inp.lcorridor);
    }
  }
}

// ---- Free-form check ---------------------------------------------------------------------------

void InpCheckFreeform(tQZRDatadefn& q, tmacrodefn& macrodata, const userconstdefn& amess) {
  tInputdefn& inp = q.inp;
  platform::IniFile* ini = q.dataobj->Macroini.get();
  if (macrodata.QZRMacroIni() != ini) macrodata.SetQZRMacroIni(ini);
  // The right lens leads; the left one is used when there is no right lens or, below, when the
  // right one has no macro.
  const std::string code = inp.rlenscode.empty() ? inp.llenscode : inp.rlenscode;
  const auto macroof = [ini](const std::string& c) {
    return ini && !c.empty() ? ini->ReadString("Lenses", c, "") : std::string();
  };
  inp.freeformcode = macroof(code);
  if (inp.freeformcode.empty() && code == inp.rlenscode && code != inp.llenscode)
    inp.freeformcode = macroof(inp.llenscode);
  if (inp.freeformcode.empty()) {
    // Without a macro the answers don't apply, but the old text is kept in OriginalAnswer before
    // the order's copy is emptied.
    macrodata.OriginalAnswer = inp.freeformanswerstr;
    inp.freeformanswerstr.clear();
    inp.freeformerror.clear();
    return;
  }
  macrodata.loadmacroquestion(inp.freeformcode);
  if (!inp.rlenscode.empty() && !inp.llenscode.empty() && inp.rlenscode != inp.llenscode) {
    const std::string other = macroof(inp.llenscode);
    // Two lenses with different macros need the questions of both, so the left one's are added to
    // those already loaded.
    if (!other.empty() && !sametext(other, inp.freeformcode)) macrodata.addmacroquestion(other, false, false);
  }
  const int source = texttoint(inp.shapesource);
  // One PD is enough when there is a shape source; with source 0 the message appears even if PDs
  // were entered.
  if (macrodata.needspd() && inp.Freeformerrlab.empty() && ((inp.rpd.empty() && inp.lpd.empty()) || source == 0))
    inp.Freeformerrlab = amess.NeedsPDmess;
  if (source == 0 && macrodata.needsshape(true, !inp.freeformanswerstr.empty()) && inp.Freeformerrlab.empty())
    inp.Freeformerrlab = amess.NeedsShapemess;
  // Unlike the two tests above, this one doesn't look at the label first, so its message replaces
  // theirs.
  if (macrodata.NeedsBothRX() && (inp.rsph.empty() || inp.lsph.empty())) inp.Freeformerrlab = amess.NeedsBothRXMess;
  // A message left from before the call also stops here, as this function doesn't empty the label
  // at its start; the answers are then neither loaded nor checked.
  if (!inp.Freeformerrlab.empty()) return;
  macrodata.loadmacroanswers(inp.freeformanswerstr, inpdatadefn{inp.rpd, inp.lpd, inp.rcorridor, inp.lcorridor});
  if (macrodata.defaultspresent) {
    macrodata.Applydefaults();
    // Defaults are written back to the order, so that its answer text agrees with what checkmacro
    // looks at.
    macrodata.savemacroanswers(inp.freeformanswerstr);
  }
  // Stricter than rightentered() of the order, which accepts a code or a power: here the eye needs
  // both.
  macrodata.rightentered = q.rightpowerspecified() && !inp.rlenscode.empty();
  macrodata.leftentered = q.leftpowerspecified() && !inp.llenscode.empty();
  inp.Freeformerrlab = macrodata.checkmacro();
}

// ---- Reference check ---------------------------------------------------------------------------

std::string makeorderkey(const std::string& account, const std::string& reference) {
  // Fixed widths of 10 and 30 keep the two parts apart: without them account "AB" with "C" and
  // account "A" with "BC" would give the same key.
  return upperfixed(account, 10, ' ') + upperfixed(reference, 30, ' ');
}

treferencehooks& referencehooks() {
  static treferencehooks hooks;
  return hooks;
}

namespace {

// The first orders row whose key begins with key (ignoring case), over the installed database.
bool lookupreference(const std::string& key, int& rows, bool& found, treferencerow& row) {
  treferencehooks& h = referencehooks();
  // A lookup hook replaces the database search completely, including its error handling.
  if (h.lookup) return h.lookup(key, rows, found, row);
  tMysqlJardatabase* db = h.database ? h.database() : nullptr;
  rows = 0;
  found = false;
  if (!db || !db->opened()) return false;
  try {
    platform::SqlConnection* c = db->connectioninuse();
    if (!c || !c->Connected()) return false;
    platform::SqlConnection& conn = *c;
    const platform::SqlResult count = conn.Library().Query("SELECT COUNT(*) FROM orders");
    rows = count.RowCount() ? texttoint(count.Text(0, 0)) : 0;
    // An empty table is a successful lookup with nothing found, unlike the false returned without
    // a connection.
    if (rows == 0) return true;
    // The prefix may also match a longer reference. The sort puts the shortest of those that
    // continue one another first, and the caller still has to compare the full key.
    const platform::SqlResult r = conn.Library().Query(
        "SELECT OrderID, EnteredDate FROM orders WHERE UPPER(OrderID) LIKE " +
        platform::sql::likeprefix(conn, uppertext(key)) + " ORDER BY OrderID LIMIT 1");
    if (r.RowCount() == 0) return true;
    found = true;
    row.OrderId = r.Text(0, 0);
    row.EnteredDate = r.Text(0, 1);
    return true;
  } catch (const std::exception& e) {
    addcurrentsessionlog("Reference check: " + std::string(e.what()));
    return false;
  }
}

}  // namespace

void inpcheckreference(tQZRDatadefn& q, bool viewmode, bool creditmode, const std::string& Referlab,
                       const std::string& OTLab, const std::string& Sourcelab, const std::string& Allowedref,
                       const userconstdefn& mess) {
  tInputdefn& inp = q.inp;
  usersessiondefn& u = *q.Usersessiondata;
  inp.refererrlab.clear();
  inp.oterrlab.clear();
  if (trimmed(inp.jobreference).empty()) inp.refererrlab = Referlab + " " + mess.Blankjobreferencemess;
  // Raising an error takes precedence over shortening; with neither setting on, a long reference
  // is left as it is.
  if (u.LabMaxReferLength > 0 && static_cast<int>(inp.jobreference.size()) > u.LabMaxReferLength) {
    if (u.LabErrorOnReferenceLength)
      inp.refererrlab = Referlab + " " + mess.JobReferenceLengthMess;
    else if (u.LabShortenReference)
      inp.jobreference.resize(static_cast<std::size_t>(u.LabMaxReferLength));
  }
  // With any character allowed, only the double quote and the backslash are still refused. This
  // message replaces a blank or length message set above.
  const std::string refused = u.LabAllowanycharinreference ? "\"\\" : "\"%&*,./?\\";
  if (inp.jobreference.find_first_of(refused) != std::string::npos) inp.refererrlab = mess.Invalidcharinreferencemess;
  // One trailing slash is removed, so "12/" becomes "12" but "12//" becomes "12/".
  if (!inp.jobreference.empty() && (inp.jobreference.back() == '\\' || inp.jobreference.back() == '/'))
    inp.jobreference.pop_back();
  const int ot = texttoint(inp.ordertypecode);
  if (ot != 0 && ot != 1 && ot != 11 && ot != 21 && ot != 31 && ot != 41 && ot != 51 && ot != 61)
    inp.oterrlab = OTLab + " " + mess.InvalidOrdertypemess;
  const bool omaloaded = q.omafile && q.omafile->omalist.Count() > 10;
  // Compatibility is only tested for a valid order type, so the message about an invalid type is
  // not overwritten.
  if (inp.oterrlab.empty() && !inp.CheckOTandShapeSource(u.Edgedmusthaveashape, omaloaded))
    inp.oterrlab = OTLab + " + " + Sourcelab + " " + mess.notcompatiblemess;

  // The search for an earlier order is skipped when the reference already has a message, and for
  // test orders and viewing.
  if (!inp.refererrlab.empty() || inp.IsaTestOrder || viewmode) return;
  const std::string id = makeorderkey(u.UserAccount, inp.jobreference);
  int rows = 0;
  bool found = false;
  treferencerow row;
  // Trimmed so that keys stored without trailing blanks match as well. A failed lookup ends here
  // just like no match, without a message.
  if (!lookupreference(trimmed(id), rows, found, row) || rows == 0 || !found) return;
  // Padded back to full width for an exact comparison: a search for "12" that found "123" is
  // dropped here.
  if (upperfixed(row.OrderId, static_cast<int>(id.size()), ' ') != id) return;
  // The order with the allowed reference may keep it, except in credit mode, where it is reported
  // like others.
  if (trimmed(row.OrderId) == trimmed(Allowedref) && !creditmode) return;
  // The first six characters of the entry date are compared with today as yymmdd to choose between
  // the two messages.
  inp.refererrlab = row.EnteredDate.substr(0, 6) == todayyymmdd() ? mess.orderenteredtodaymess : mess.orderonfilemess;
}
