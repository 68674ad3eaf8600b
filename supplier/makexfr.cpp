/*
 * Turns the order being entered into one XFR record and has it written as a file. fillxfrrecord
 * sets the header, the frame PD and the mapped codes, calls buildeye for an eye that has a lens
 * code and a sphere, and last fills the frame and edging fields; makexfr then passes the record to
 * writexfrfile. The order of steps counts: buildeye reads the frame PD and may add to the special
 * instructions, so both must be in the record first. A step marker passed by reference tells
 * makexfr how far the work got when something throws.
 */
#include "supplier/makexfr.h"

#include <cmath>
#include <exception>
#include <filesystem>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "jobs/jobdata.h"
#include "order/codevocab.h"
#include "order/frametypes.h"
#include "order/qzrdatadefn.h"
#include "platform/stringlist.h"
#include "platform/textcodec.h"
#include "supplier/qzrxfr.h"
#include "supplier/xfrmapping.h"
#include "traces/lensoptics.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"
#include "base/caughtexception.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
  return uppertext(text).find(uppertext(part)) != std::string::npos;
}
bool isset(const std::string& s) { return !platform::trimmed(s).empty(); }
// Rounds to the nearest whole number, halves away from zero; intmm cuts the fraction off instead.
// 52.6 gives 53 here and 52 there, so the two are not interchangeable.
int roundmm(const std::string& s) { return static_cast<int>(std::lround(texttofloat(s))); }
int intmm(const std::string& s) { return static_cast<int>(texttofloat(s)); }

std::string frmtypecode(int n) {
  static const char* const codes[] = {"PL", "MT", "NS", "RL", "ND", "PC", "PL", "MT", "AT"};
  return n >= 0 && n <= 8 ? codes[n] : "??";
}

char prismdir(const std::string& dir) {
  if (dir == "IN") return 'I';
  if (dir == "OUT") return 'O';
  if (dir == "UP") return 'U';
  if (dir == "DOWN") return 'D';
  return ' ';
}

// The fields of one eye of the order.
struct eyefields {
  // References into the order, bound by position in righteye and lefteye. A field added or moved
  // here has to move in both lists too: most are strings, so a swapped pair would still compile.
  std::string &lenscode, &lensdescrip, &coatcode, &coatdescrip, &tintcode, &tintdescrip, &usertintdescrip,
      &uvcode, &uvdescrip, &physicaldia, &sph, &cyl, &add, &hprism, &vprism, &hprismdir, &vprismdir, &pd,
      &nearpd, &ht, &boxht, &ocht, &cent, &edge, &base, &estcentre;
  int &catdia, &axisint, &lensform, &htdircode, &refindex;
  char& lensmat;
};

eyefields righteye(tInputdefn& i) {
  return {i.rlenscode, i.rlensdescrip, i.rcoatcode, i.rcoatdescrip, i.rtintcode, i.rtintdescrip,
          i.rusertintdescrip, i.ruvcode, i.ruvdescrip, i.rphysicaldia, i.rsph, i.rcyl, i.radd, i.rhprism,
          i.rvprism, i.rhprismdir, i.rvprismdir, i.rpd, i.rnearpd, i.rht, i.rboxht, i.rocht, i.rcent,
          i.redge, i.rbase, i.r_estcentre, i.rcatdia, i.raxisint, i.rlensform, i.rhtdircode, i.rrefindex,
          i.rlensmat};
}
eyefields lefteye(tInputdefn& i) {
  return {i.llenscode, i.llensdescrip, i.lcoatcode, i.lcoatdescrip, i.ltintcode, i.ltintdescrip,
          i.lusertintdescrip, i.luvcode, i.luvdescrip, i.lphysicaldia, i.lsph, i.lcyl, i.ladd, i.lhprism,
          i.lvprism, i.lhprismdir, i.lvprismdir, i.lpd, i.lnearpd, i.lht, i.lboxht, i.locht, i.lcent,
          i.ledge, i.lbase, i.l_estcentre, i.lcatdia, i.laxisint, i.llensform, i.lhtdircode, i.lrefindex,
          i.llensmat};
}

struct buildflags {
  bool seikostock = false, gkbasda = false, asda = false, polished = false, allstock = false;
};

// Fills one eye and expects rec freshly cleared, since some fields are set in one branch only. rec
// is passed besides e because the frame PD is read from it and the special instructions may grow.
void buildeye(edidefn& rec, edirxdefn& e, eyefields f, const xfreyemapdefn& m, tQZRDatadefn& O,
              const buildflags& fl) {
  const auto& U = *O.Usersessiondata;
  const auto& inp = O.inp;
  // Becomes true once the lens code carries the coating, so that the order's coating is not also
  // listed as an extra further down.
  bool coatincluded = m.coatincluded;
  e.lenscode = m.mapped ? m.lenscode : f.lenscode;
  // The coating is the fourth character of the lens code, built from the order's codes even when a
  // mapping exists. Lens ABC with coating ABC5 gives ABC5, without a coating ABC0, and with
  // coating XYZ5 again ABC5. Combinations that fit none of the branches leave the code chosen
  // above.
  if (U.LabIntegratedcoating) {
    const std::string& lc = f.lenscode;
    const std::string& cc = f.coatcode;
    if (cc.size() == 4 && lc.size() >= 3 && cc.compare(0, 3, lc, 0, 3) == 0) {
      e.lenscode = cc;
      coatincluded = true;
    } else if (lc.size() == 3 && (cc == "None" || cc.empty())) {
      e.lenscode = lc + "0";
    } else if (lc.size() == 3 && cc.size() == 4) {
      e.lenscode = lc + cc[3];
      coatincluded = true;
    }
  }
  // A matched combination names the lens: its description (the order's when it has none) is
  // written as both descriptions.
  const bool combination = m.mapped && m.hasdescrip;
  const std::string& descrip = combination && !m.descrip.empty() ? m.descrip : f.lensdescrip;
  e.lensdescrip = descrip;
  // The order's own code goes in front of the order's description, filled with blanks to six
  // columns, so a five-letter code gets one blank. Longer codes are kept whole. A mapped
  // description is replaced in this field.
  if (U.LabEDIFileFormat == 6 && f.lenscode.size() > 4) {
    std::string code = f.lenscode;
    code.resize(std::max<size_t>(code.size(), 6), ' ');
    e.lensdescrip = code + f.lensdescrip;
  }
  if (fl.seikostock)
    e.orddia = f.catdia;
  else if (U.LabAllowReduceddia && fl.allstock && f.catdia > 0)
    e.orddia = f.catdia;
  else
    e.orddia = roundmm(f.physicaldia);
  e.sph = texttohundredths(f.sph);
  e.cyl = texttohundredths(f.cyl);
  e.add = texttohundredths(f.add);
  e.prism1 = texttohundredths(f.hprism);
  e.prism2 = texttohundredths(f.vprism);
  e.axis = f.axisint;
  e.psmdir1 = prismdir(f.hprismdir);
  e.psmdir2 = prismdir(f.vprismdir);
  e.distpd = texttohundredths(f.pd);
  if (e.distpd == 0) e.distpd = texttohundredths(f.nearpd);
  const std::string httext = U.UserPDhtmethod && isset(f.boxht) ? f.boxht : f.ht;
  const int ht = texttohundredths(httext);
  const int ownht = texttohundredths(f.ht);
  const int frameb = texttohundredths(inp.frameb);
  // Form 1 uses ordvdec, the other forms seght with the opposite sign: 3 mm below the centre line
  // is -300 in the first and 300 in the second. Heights from the rim are converted with the frame
  // depth, except when the asda flag keeps the order's own height.
  if (f.lensform == 1) {
    if (f.htdircode == htaboverim)
      e.ordvdec = fl.asda ? ownht : htabovehcl(htaboverim, ht, frameb);
    else if (f.htdircode == htbelowhcl)
      e.ordvdec = -ownht;
    else
      e.ordvdec = ownht;
  } else {
    if (f.htdircode == htaboverim)
      e.seght = fl.asda ? ownht : -htabovehcl(htaboverim, ht, frameb);
    else if (f.htdircode == htbelowhcl)
      e.seght = ownht;
    else
      e.seght = -ownht;
  }
  // Without a near PD, form 2 gets an inset of 200, that is 2 mm. With one, the inset is the near
  // decentration less the distance decentration, but that needs a frame PD; when this is 0 the
  // near PD itself is sent. The frame PD counts as whole mm here, hence the times 100.
  if (f.lensform == 2) {
    if (!isset(f.nearpd)) {
      e.segins = 200;
    } else {
      const int near = texttohundredths(f.nearpd);
      e.segins = near;
      if (rec.framepd != 0)
        e.segins = pdtodecentration(near, rec.framepd * 100) - pdtodecentration(e.distpd, rec.framepd * 100);
    }
  }
  e.seghtdir = inttotext(f.htdircode)[0];
  e.centresmode = 'E';
  e.basecurve = texttohundredths(f.base);
  e.edgesubs = texttohundredths(f.edge);
  e.centsubs = texttohundredths(f.cent);
  e.ocht = texttohundredths(f.ocht);
  // The estimate is used only when no centre value was ordered and the sphere or its sum with the
  // cylinder is plus: -50 with 125 adds up to 75 and qualifies, 0 with -100 does not. The search
  // keeps CalcCent from being added twice when both eyes qualify.
  if (!isset(f.cent) && isset(f.estcentre) && U.AutoCalcCentSubs &&
      (e.sph >= 1 || e.sph + e.cyl >= 1)) {
    e.centsubs = texttohundredths(f.estcentre);
    if (rec.specins.find("CalcCent") == std::string::npos) rec.specins += " CalcCent";
  }
  if (combination || !m.mapped) e.LongerDesc = descrip;
  e.MaterialCode = f.lensmat;
  e.LensForm = lensformstr(f.lensform).empty() ? 0 : lensformstr(f.lensform)[0];
  e.RefIndex = f.refindex;
  // Bifocal, exec and varifocal heights above the centre line, others below it, are negative.
  const bool multifocal = f.lensform == 2 || f.lensform == 3 || f.lensform == 4;
  e.InputHt = ht;
  if ((multifocal && f.htdircode == htabovehclcode) || (!multifocal && f.htdircode == htbelowhcl))
    e.InputHt = -ht;

  int slot = 0;
  auto add = [&](const std::string& code, char type, const std::string& descrip) {
    if (slot > 4) return;
    e.extras[slot] = {code, type, descrip};
    ++slot;
  };
  bool coated = false;
  if (!m.coatcode.empty() && !m.coatincluded) {
    add(m.coatcode, 'C', f.coatdescrip);
    coated = true;
  } else if (isset(f.coatcode) && f.coatcode != "None" && !coatincluded) {
    add(f.coatcode, 'C', f.coatdescrip);
    coated = true;
  }
  // Keeps slot 0 empty so that a tint without a coating still lands in the second place.
  if (!coated && U.LabTintinXFRExtra2) slot = 1;
  if (isset(f.tintcode) && f.tintcode != "None")
    add(mapxfrtreatment(O, f.tintcode), 'T', isset(f.usertintdescrip) ? f.usertintdescrip : f.tintdescrip);
  if (isset(f.uvcode) && f.uvcode != "None") add(mapxfrtreatment(O, f.uvcode), 'T', f.uvdescrip);
  if (fl.polished) {
    // Polishing never goes before the third place: with only a coating, slot 1 stays empty and
    // polishing takes slot 2; after coating, tint and UV it takes slot 3.
    slot = std::max(slot, 2);
    add(O.messdata.inpmess.Polishcodemess, 'G', O.messdata.inpmess.Polishdescripmess);
  }
}

}  // namespace

void fillxfrrecord(const std::string& ordno, tQZRDatadefn& O, const std::string& combifile, edidefn& rec,
                   std::string& step) {
  step = "A";
  {
    auto& inp = O.inp;
    const auto& U = *O.Usersessiondata;
    buildflags fl;
    const bool rent = O.rightentered(), lent = O.leftentered();
    const bool rstock = contains(inp.rlensdescrip, "Stock"), lstock = contains(inp.llensdescrip, "Stock");
    // An eye not entered does not count: right only and stock is true, both entered with one stock
    // is false, and no eye at all is false.
    fl.allstock = (rent || lent) && (!rent || rstock) && (!lent || lstock);
    fl.seikostock = contains(U.Labname, "SEIKO") && fl.allstock;
    fl.gkbasda = contains(U.Labname, "GKB") || contains(U.Labname, "ASDA");
    fl.asda = contains(U.Labname, "Asda");
    fl.polished = inp.polish == "1";

    // Header.
    rec.clear();
    rec.cusno = isset(U.UserLabreference) ? U.UserLabreference : inp.cusno;
    rec.ordno = ordno.size() > 6 && isnumeric(ordno) ? ordno.substr(ordno.size() - 6) : ordno;
    rec.refer = inp.jobreference;
    // These groups get the uncut order number in the reference: J12 with order 1234 becomes
    // J12:1234 for SEIKO_D28 and S000J12;001234 for SIGHTCARE.
    if (uppertext(U.Usergroup) == "SEIKO_D28")
      rec.refer += ":" + ordno;
    else if (uppertext(U.Usergroup) == "SIGHTCARE")
      rec.refer = "S000" + inp.jobreference + ";" + zeropad(ordno, 6);
    const int ordertype = texttoint(inp.ordertypecode);
    rec.ordtype = ordertype == 0 || ordertype == 11 ? 'U' : 'G';
    rec.specins = inp.specins;
    if (O.dataobj && contains(O.dataobj->filesfolder, "asda_")) {
      StringList jd;
      makejobdatalist(O, jd, false, 0);
      const std::string rtl = jd.Values("RTL");
      if (!rtl.empty()) rec.Comment = "asd:RPRC=" + rtl + "|PTNT=" + inp.jobreference;
    }
    rec.polishededges = fl.polished;

    step = "B";
    inp.SetAxisint();
    const int shapesource = texttoint(inp.shapesource);
    // Must run before the eyes are built. For source 3 an eye size of 52 and a bridge of 18 give
    // 70; with a source outside 1 to 3 the frame PD stays 0, which changes the inset buildeye
    // sends.
    if (shapesource == 1 || shapesource == 2)
      rec.framepd = O.calcframepd();
    else if (shapesource == 3)
      rec.framepd = intmm(inp.libframeeye) + intmm(inp.libframedbl);
    // The codes are mapped while both lens codes are still in place. Clearing comes after, for an
    // eye with a blank sphere, and that eye is then not built.
    const xfrmapdefn map = mapxfrcodes(O, combifile);
    if (!isset(inp.rsph)) inp.rlenscode.clear();
    if (!isset(inp.lsph)) inp.llenscode.clear();

    step = "C";
    if (isset(inp.rlenscode) && inp.rlenscode != "None" && isset(inp.rsph))
      buildeye(rec, rec.rightedi, righteye(inp), map.right, O, fl);
    step = "I";
    if (isset(inp.llenscode) && inp.llenscode != "None" && isset(inp.lsph))
      buildeye(rec, rec.leftedi, lefteye(inp), map.left, O, fl);

    step = "N";
    rec.frmtype = frmtypecode(frametypefromstr(inp.frametype));
    if (fl.seikostock && O.inpshapelist) O.inpshapelist->clear();
    const bool framedorder = ordertype == 1 || ordertype == 21 || ordertype == 41;
    switch (shapesource) {
      case 0:
        if (framedorder) {
          if (isset(map.framecode) && isset(inp.libframedescrip)) {
            rec.frame = map.framecode;
            rec.framedescrip = inp.libframedescrip;
          } else {
            rec.frame = "OWN" + rec.frmtype;
            rec.framedescrip = inp.sendinframe;
          }
          rec.eyesize = roundmm(inp.framea);
          rec.dbl = roundmm(inp.framedbl);
          rec.depth = roundmm(inp.frameb);
          rec.shapea = roundmm(inp.framea);
          // Without a frame width the fixed sizes replace the entered depth and bridge too; the
          // type becomes MT only when none was entered.
          if (rec.eyesize == 0 && rec.shapea == 0) {
            if (!isset(inp.frametype)) {
              rec.frame = "OWNMT";
              rec.frmtype = "MT";
            }
            rec.eyesize = 50;
            rec.shapea = 50;
            rec.depth = 20;
            rec.dbl = 20;
          }
        }
        break;
      case 1:
        if (ordertype == 21) {
          rec.frame = map.framecode;
          rec.framedescrip = inp.libframedescrip;
          rec.eyesize = roundmm(inp.libframeeye);
          rec.dbl = roundmm(inp.libframedbl);
        } else {
          rec.frame = "OWN" + rec.frmtype;
          rec.framedescrip = "OWN" + rec.frmtype + " Standard" + inttotext(inp.Shapeselected);
          rec.eyesize = roundmm(inp.framea);
          rec.dbl = roundmm(inp.framedbl);
        }
        rec.depth = roundmm(inp.frameb);
        rec.shapea = intmm(inp.framea);
        break;
      case 2:
        rec.frame = "OWN" + rec.frmtype;
        rec.framedescrip = "TRACED FRAME";
        // Rounds in whole numbers: 52.46 becomes 5246, plus 50 is 5296, and the division gives 52;
        // 52.50 gives 53. The shape width below is cut, not rounded.
        rec.eyesize = (texttohundredths(inp.framea) + 50) / 100;
        rec.dbl = (texttohundredths(inp.framedbl) + 50) / 100;
        rec.depth = (texttohundredths(inp.frameb) + 50) / 100;
        rec.shapea = intmm(inp.framea);
        break;
      case 3:
        rec.frame = map.framecode;
        rec.framedescrip = inp.libframedescrip;
        rec.eyesize = intmm(inp.libframeeye);
        rec.dbl = intmm(inp.libframedbl);
        rec.depth = intmm(inp.frameb);
        rec.shapea = intmm(inp.framea);
        break;
      default:
        break;
    }

    step = "O";
    rec.frame_case = inp.fcase[0];
    rec.shf = ordertype == 1 ? 'F' : ordertype == 21 ? 'S' : 'U';
    if (ordertype == 21) {
      rec.colourid = inp.libframecolourcode.empty() ? 0 : inp.libframecolourcode[0];
      rec.colstr = inp.libframecolourdescrip;
      rec.coldesc = inp.libframecolourdescrip;
    }
    rec.remotebevelstr = inp.bevelcode;
    rec.Sourcecodestr = "QZR";
    // The order matters: the tag is changed in the list, so the text must be split into it first
    // and rebuilt from it before remoteedgestr takes the text.
    if ((ordertype == 1 || ordertype == 11) && O.omafile) {
      O.omafile->omastrtolist();
      O.omafile->setomatag("LTYPE", "");
      O.omafile->listtoomastr();
      // The record set already holds one byte per character.
      rec.remoteedgestr = O.omafile->omastr;
    }

  }
}

bool makexfr(const std::string& ordno, std::string& filename, tQZRDatadefn& O, const std::string& combifile,
             std::string& errormessage, const std::string& version, StringList* warnings) {
  std::string step = "A";
  bool result = false;
  std::string failure;
  edidefn rec;
  // Exceptions from the steps become messages that end in the marker reached. writexfrfile returns
  // nothing, so the file's presence is the test of success.
  try {
    fillxfrrecord(ordno, O, combifile, rec, step);
    step = "P";
    writexfrfile(rec, O, version, step, filename, warnings);
    step = "Q";
    result = std::filesystem::exists(filename);
    if (!result) failure = "xfr file not created " + filename + " " + step;
  } catch (const std::exception& ex) {
    result = false;
    failure = std::string("xfr error ") + ex.what() + " " + step;
  } catch (...) {
    result = false;
    failure = "xfr error " + currentexceptiontext() + " " + step;
  }
  errormessage = failure;
  return result;
}
