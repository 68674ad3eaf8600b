// The lens calculation of an order, right eye then left.
#include "calc/orderlenses.h"

#include <exception>
#include <filesystem>

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "calc/calcmessages.h"
#include "calc/frontcurvefile.h"
#include "calc/safetyallowance.h"
#include "catalogue/dataobj.h"
#include "catalogue/framedetail.h"
#include "catalogue/lensdetail.h"
#include "catalogue/techdetail.h"
#include "order/calcchecks.h"
#include "order/inputdefn.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/textcodec.h"
#include "traces/lensoptics.h"
#include "traces/radiilist.h"
#include "traces/traceround.h"
#include "base/caughtexception.h"

using platform::trimmed;

namespace {

// The order input fields of one eye.
struct eyefields {
  // The members are references into the order input, so an assignment such as the one to htdircode
  // changes the order itself, and the struct must not outlive that record.
  std::string &lenscode, &lensdescrip, &sph, &cyl, &axis, &add, &physicaldia, &maxpossdia, &hprism, &hprismdir,
      &vprism, &vprismdir, &decbyprism, &pd, &nearpd, &ht, &boxht, &ocht, &corridor, &base, &cent, &edge;
  int &refindex, &lensform, &catdia, &htdircode, &ochtdircode, &boxhtang;
};

// The initialisers are matched by position to the members of eyefields. Most neighbours share a
// type, so a swapped pair would still compile and silently exchange two fields. Code 0 is the
// right eye, and any other value gives the left.
eyefields fieldsof(tInputdefn& i, int eyecode) {
  if (eyecode == 0)
    return {i.rlenscode, i.rlensdescrip, i.rsph,      i.rcyl,      i.raxis,      i.radd,         i.rphysicaldia,
            i.rmaxpossdia, i.rhprism,   i.rhprismdir, i.rvprism,   i.rvprismdir, i.rdecbyprism, i.rpd,
            i.rnearpd,   i.rht,         i.rboxht,   i.rocht,     i.rcorridor,  i.rbase,        i.rcent,
            i.redge,     i.rrefindex,   i.rlensform, i.rcatdia,  i.rhtdircode, i.rochtdircode, i.rboxhtang};
  return {i.llenscode, i.llensdescrip, i.lsph,      i.lcyl,      i.laxis,      i.ladd,         i.lphysicaldia,
          i.lmaxpossdia, i.lhprism,   i.lhprismdir, i.lvprism,   i.lvprismdir, i.ldecbyprism, i.lpd,
          i.lnearpd,   i.lht,         i.lboxht,   i.locht,     i.lcorridor,  i.lbase,        i.lcent,
          i.ledge,     i.lrefindex,   i.llensform, i.lcatdia,  i.lhtdircode, i.lochtdircode, i.lboxhtang};
}

std::string programname() {
  const std::filesystem::path p(exename());
  return p.stem().string();
}

// Only the first character of the number is kept: 3 gives '3', 12 would give '1' and -1 gives '-',
// so callers must pass a single digit or deal with the rest themselves.
char digitchar(int code) { return std::to_string(code)[0]; }

// Frame type names of the calculation by the order's frame type code.
std::string calcframetype(int code) {
  switch (code) {
    case 0:
    case 5: return "Plastic";
    case 1: return "Metal";
    case 2: return "Supra";
    case 3: return "Rimless";
    case 4: return "Thick Supra";
    case 6: return "Plastic Safety";
    case 7: return "Metal Safety";
    case 8: return "Thick Rimless";
    default: return "Metal";
  }
}

// Draws one picture of the eye and saves it as JPEG; a picture that cannot be drawn or saved
// loses its file name.
void drawandsave(tpicture* picture, std::string& filename, Tcalcsi& calc,
                 void (Tcalcsi::*draw)(tcanvas&, int, int, int), const char* what) {
  // A missing picture means that none is wanted, so the file name is left as it is.
  if (!picture) return;
  try {
    (calc.*draw)(picture->canvas(), picture->width(), picture->height(), calc.rxrec.eyecode);
    // Drawing has already happened here; an empty file name only prevents the saving, and is
    // logged like a failed save.
    if (filename.empty() || !picture->savejpeg(filename)) {
      calc.addlog(std::string("Picture not saved: ") + what);
      filename.clear();
    }
  } catch (const std::exception& e) {
    calc.addlog(std::string("Picture not drawn: ") + what + " " + e.what());
    filename.clear();
  }
}

}  // namespace

// Runs calculateeye for the right eye and then the left with one driver, so both share the range
// list and the order input. An index or lens form of 0 is filled in from the catalogue and stays
// in the order, while the height direction codes are put back at the end. Exceptions from the eye
// calculations are caught and become the error text of the eye being worked on.
void tordercalcdriver::calculateorderlenses(tInputdefn& inp, tradiilist& shape, StringList& rangedata,
                                            tQZRDatadefn& datadefn, tcalcresults& results, bool msuonly) {
  initcalclanguage(&datadefn);
  if (!sharedfrontcurvefile) {
    sharedfrontcurvefile = std::make_unique<tfrontcurvefiledefn>();
    (void)sharedfrontcurvefile->loadfromfile(datafolder() + "basesel.ini");
  }
  // calculateeye may set a direction code to 0 for a round shape; these copies let finish restore
  // what was entered.
  const int rhtdir = inp.rhtdircode, lhtdir = inp.lhtdircode;
  lens_detaildefn rlens, llens;
  lens_techdefn rtech, ltech;
  framedetaildefn frame;
  rlens.clear();
  llens.clear();
  rtech.clear();
  ltech.clear();
  if (datadefn.dataobj) {
    (void)datadefn.dataobj->Readlensdata(inp.rlenscode, rlens, false);
    (void)datadefn.dataobj->ReadTechnicaldata(inp.rlenscode, rtech);
  }
  // A value given in the order wins; the catalogue is used only where the order has 0.
  if (inp.rrefindex == 0) inp.rrefindex = texttoint(rlens.inrefindex);
  if (inp.rlensform == 0) inp.rlensform = texttoint(rlens.inlensform);

  tordercalcdriver driver(datadefn, results, rangedata);
  // Called once after the try block. The handlers there do not rethrow, so the codes are restored
  // and the records handed over after a failed calculation too.
  const auto finish = [&] {
    inp.rhtdircode = rhtdir;
    inp.lhtdircode = lhtdir;
    if (datadefn.dataobj) datadefn.dataobj->savedata(rlens, llens, rtech, ltech, frame);
  };
  try {
    driver.eye = &results.righteye;
    driver.calculateeye(0, inp, shape, msuonly, rlens, rtech);
    // Set before the left lens is read, so that an error in the catalogue read is reported on the
    // left eye and not on the right.
    driver.eye = &results.lefteye;
    // Equal codes reuse the records already read for the right eye, which saves a second catalogue
    // read.
    if (inp.llenscode == inp.rlenscode) {
      llens = rlens;
      ltech = rtech;
    } else if (datadefn.dataobj) {
      (void)datadefn.dataobj->Readlensdata(inp.llenscode, llens, false);
      (void)datadefn.dataobj->ReadTechnicaldata(inp.llenscode, ltech);
    }
    if (inp.lrefindex == 0) inp.lrefindex = texttoint(llens.inrefindex);
    if (inp.llensform == 0) inp.llensform = texttoint(llens.inlensform);
    driver.calculateeye(1, inp, shape, msuonly, llens, ltech);
  } catch (const std::exception& e) {
    // An error inside a calculation ends the call; the eye it happened on reports it.
    if (driver.eye && driver.eye->errorstr.empty()) driver.eye->errorstr = e.what();
    if (datadefn.Usersessiondata) datadefn.addsessionlog(std::string("Lens calculation stopped: ") + e.what());
  } catch (...) {
    const std::string line = logcaughtexception("Lens calculation");
    if (driver.eye && driver.eye->errorstr.empty()) driver.eye->errorstr = line;
  }
  finish();
}

// Stores the address of the static entry point in the hook, so callers can reach the calculation
// without including this unit.
void installcalculateorderlenses() {
  installcalcmessagelink();
  calculateorderlenseshook() = &tordercalcdriver::calculateorderlenses;
}


// Works through one eye in a fixed order: wishes and allowance, prescription, blank position,
// frame shape, prism, PD and heights, then validation, calculation and copying of the results.
// Later steps overwrite values set by earlier ones, the safety allowance above all, so moving a
// step can change the outcome. The input record is also written to, and what the right eye changes
// there is seen by the left.
void tordercalcdriver::calculateeye(int eyecode, tInputdefn& inp, tradiilist& shape, bool msuonly,
                                    lens_detaildefn& lens, lens_techdefn& tech) {
  eyefields f = fieldsof(inp, eyecode);
  teyeCalcresults& er = eyecode == 0 ? results.righteye : results.lefteye;
  eye = &er;
  std::shared_ptr<Tcalcsi>& held = eyecode == 0 ? results.rightcalc : results.leftcalc;
  std::unique_ptr<Tcalcsi> own;
  Tcalcsi* c = held.get();
  // A calculation already held in the results is used and outlives this call; otherwise a
  // temporary one is made, which own frees at the end.
  if (!c) {
    own = std::make_unique<Tcalcsi>();
    c = own.get();
    if (!datadefn.Makedebugfolder.empty()) c->debugfolder = datadefn.Makedebugfolder;
  }
  calc = c;
  auto& r = c->rxrec;
  usersessiondefn* u = datadefn.Usersessiondata.get();
  // 1. The calculation and its wishes.
  if (inp.Rxstep > 0 && inp.Rxstep < 1) c->rxstep = inp.Rxstep;
  c->Msucalc = msuonly;
  r.eyecode = eyecode;
  if (results.configsettings) c->loadconfig(*results.configsettings);
  // 3. Safety allowance.
  const bool squeezed = inp.squeezein == "1";
  // This is only the starting value. A round shape sets it to 0, a traced frame takes the lab's
  // traced allowance, a positive user allowance replaces either, and service data can then raise
  // it.
  r.CalcSafetyAllowance = findsafetyallowance(datadefn, tech, squeezed);
  // 4. The shape's box, measured when the order has none.
  if (eyecode == 0 && shape.readcount() > 10 && shape.a == 0) {
    // Done for the right eye only, as both eyes share the shape and the order's box fields. The
    // sizes are rounded to the nearest 10 hundredths: 5237 becomes 5240.
    shape.findabed();
    if (shape.a != 0) inp.framea = hundredthstotext(roundint(shape.a / 10.0L) * 10);
    if (shape.b != 0) inp.frameb = hundredthstotext(roundint(shape.b / 10.0L) * 10);
  }
  // 5. Drawing options.
  c->DrawMSUSettings.ShowDims = true;
  c->DrawMSUSettings.ConventionalEdge = false;
  if (shape.readcount() > 5) {
    c->DrawMSUSettings.DrawShapeCent = false;
    c->DrawMSUSettings.DrawPD = true;
  }
  // 6. Prescription and diameters.
  r.sph = texttohundredths(f.sph);
  r.cyl = texttohundredths(f.cyl);
  r.add = texttohundredths(f.add);
  r.axis = texttoroundint(f.axis);
  r.nomdia = texttoint(f.physicaldia);
  r.catdia = f.catdia;
  r.effdia = r.nomdia;
  int source = texttoint(inp.shapesource);
  r.worktodia = source == 0;
  if (eyecode == 0) results.WorkedtoDia = r.worktodia;
  if (!trimmed(f.maxpossdia).empty()) {
    c->DrawMSUSettings.DrawKnife = true;
    const int d = texttohundredths(f.maxpossdia);
    // The same limit is set for each degree from 1 to 360; element 0 is not used here.
    for (int a = 1; a <= 360; ++a) r.blankknifedia[static_cast<std::size_t>(a)] = d;
  }
  // With fewer than 10 radii there is no shape to work to, so the lens is worked to its diameter.
  // The source is changed in the order as well, so the left eye also starts from "0".
  if (shape.readcount() < 10) {
    r.worktodia = true;
    inp.shapesource = "0";
    source = 0;
  }
  // 7.
  r.Segsize = 0;
  c->CribShape_NotWanted = false;
  // The driver serves both eyes, so the flags found for the right eye must not carry over to the
  // left.
  designdecentre = false;
  rangefound = false;
  const int lensform = f.lensform;
  // 8. Calculation-service data, or the range lines of a multifocal lens.
  const std::shared_ptr<Vezquarocalcdefn>& service = eyecode == 0 ? results.rightVezquarodata : results.leftVezquarodata;
  if (service) {
    Vezquarocalcdefn& v = *service;
    // A plain pointer: the shared pointer in the results keeps the data alive while the
    // calculation uses it.
    c->Vezquarodata = &v;
    r.Segsize = v.SegmentWidth;
    if (v.effdia != 0) r.effdia = v.effdia;
    r.Mindiasag = v.MinSurfaceDia;
    c->CheckRing(v.ForceRingdia);
    c->CheckChart();
    if (eyecode == 0 && results.configsettings) c->loadconfig(*results.configsettings);
    if (v.ForceNoCribShape) c->CribShape_NotWanted = true;
  } else if (lensform >= 2 && lensform <= 5) {
    // Lines already in the list, from the caller or the right eye, are used as they are; the
    // catalogue is asked only when it is empty.
    if (rangelist.Empty()) getlensranges(f.lenscode, rangelist, datadefn);
    if (!rangelist.Empty()) {
      rangeblankposition(lensform, f.lenscode, f.lensdescrip);
      // Keeps the design decentration step below from handling the same range lines a second time.
      rangefound = true;
    }
    if (rangelist.Empty() && (lensform == 2 || lensform == 3) && r.blankh == 0 && r.blankv == 0) {
      r.blankpositionspecified = true;
      // The || is evaluated before the ?:, so a round segment or lens form 3 gives 0, and form 2
      // with another segment gives 500. The vertical position is -500 in both cases.
      r.blankh = isroundsegment(f.lensdescrip) || lensform == 3 ? 0 : 500;
      r.blankv = -500;
    }
  }
  // 9.
  if (!rangelist.Empty() && !rangefound) rangedesigndecentre(f.lenscode);
  // 10. The frame shape.
  if (source != 0) {
    // The frame now sets the size, so the nominal diameter is dropped; effdia was set earlier and
    // keeps its value.
    r.nomdia = 0;
    // The calculation gets its own radii, because amending or mirroring them must not alter the
    // shape that the other eye still needs.
    c->Radiilist.copyradii(shape);
    // Source 3 takes the measured box and the others start from the box in the order. The integer
    // division cuts down to a multiple of 10, so 5237 becomes 5230, unlike the rounding used when
    // the order's box was filled in.
    if (source == 3 && shape.a != 0) {
      r.shapea = shape.a / 10 * 10;
      r.shapeb = shape.b / 10 * 10;
    } else {
      r.shapea = texttohundredths(inp.framea) / 10 * 10;
      r.shapeb = texttohundredths(inp.frameb) / 10 * 10;
    }
    if (source == 1) {
      if (inp.Shapeselected == 99 && shape.a == shape.b) {
        r.CalcSafetyAllowance = 0;
        r.shapea = shape.a;
        r.shapeb = shape.b;
        // A height of 0 has no direction. This writes to the order input, which is why the driver
        // restores the code afterwards.
        if (texttohundredths(f.ht) == 0) f.htdircode = 0;
        r.ht = texttohundredths(f.ht);
        r.htdir = digitchar(f.htdircode);
        inp.framedbl = "20";
      } else {
        c->Radiilist.amendshape(r.shapea, r.shapeb);
        c->Radiilist.dbl = texttohundredths(inp.framedbl);
      }
    } else if (source == 2) {
      // A traced frame replaces the order's box with the measured one, without cutting it to a
      // multiple of 10; a side that was not measured keeps the order's value.
      if (shape.a != 0) r.shapea = shape.a;
      if (shape.b != 0) r.shapeb = shape.b;
      r.CalcSafetyAllowance = u ? u->LabTracedAllowance : 0;
      // The left trace is used only when it has as many radii as the main shape.
      if (eyecode == 1 && results.leftradiilist && results.leftradiilist->readcount() == shape.readcount())
        c->Radiilist.mirrorshape(*results.leftradiilist);
    }
    if (u && u->UserGlazeAllow > 0) r.CalcSafetyAllowance = u->UserGlazeAllow;
    r.TracedFrame = source == 2;
    c->Radiilist.findabed();
    // The shape's own bridge width comes first and the order's is the fallback. The result is
    // written back to the radii below, so that both places hold the same figure.
    r.shapedbl = (c->Radiilist.dbl != 0 ? c->Radiilist.dbl : texttohundredths(inp.framedbl)) / 10 * 10;
    r.shapeed = c->Radiilist.ed / 10 * 10;
    c->Radiilist.dbl = r.shapedbl;
    r.frametype = calcframetype(inp.frametypecode);
    // Cut down to a multiple of 50: a width of 5230 and a bridge of 1800 make 7030, which becomes
    // 7000.
    r.framepd = (r.shapea + r.shapedbl) / 50 * 50;
    // Service data can only raise the allowance, and only when the order leaves the squeeze-in
    // field blank.
    if (service && service->SafetyAllowance > r.CalcSafetyAllowance && trimmed(inp.squeezein).empty())
      r.CalcSafetyAllowance = service->SafetyAllowance;
  } else {
    r.framepd = 0;  // no frame: the calculation works it out, not an earlier order's kept
  }
  // 11.
  r.FlexibleMaterial = lens.flexiblematerial();
  // Run once, before either eye's prism is read from the order, so that both eyes see the record
  // as this check leaves it.
  if (eyecode == 0) inp.checksingleprism();
  // 12. Prism, index and lens form.
  r.hprism = texttohundredths(f.hprism);
  r.hpdir = f.hprismdir;
  r.vprism = texttohundredths(f.vprism);
  r.vpdir = f.vprismdir;
  // Reached with 0 only when neither the order nor the catalogue gave an index.
  r.refindex = f.refindex == 0 ? 1498 : f.refindex;
  r.lensform = digitchar(lensform);
  // 13. Decentration by prism: both eyes take the far PD as near PD when none is given.
  int d = texttohundredths(f.decbyprism);
  // The order of these two tests matters: a forced value replaces the order's, but when
  // decentration is not allowed the result is 0 even if a value was forced.
  if (service) {
    if (service->ForceDecentrationbyPrism != 0) d = service->ForceDecentrationbyPrism;
    if (!service->AllowDecentrationbyPrism) d = 0;
  }
  r.farpd = texttohundredths(f.pd);
  r.nearpd = texttohundredths(f.nearpd);
  if (d != 0) {
    r.farpd = binoculartomonopd(r.farpd) + d;
    // A near PD of 0 takes the far PD, which already includes d, so the shift is not added twice.
    r.nearpd = r.nearpd == 0 ? r.farpd : binoculartomonopd(r.nearpd) + d;
  }
  r.decentrationbyprism = d;
  // 14.
  r.BlockOffcent = r.lensform == '4' || r.lensform == '5' ? texttohundredths(f.decbyprism) : 0;
  // 15. Heights.
  const int boxht = texttohundredths(f.boxht);
  // With direction code 3 the box height becomes the working height, and the height entered in the
  // order is kept apart as the PD height.
  if (boxht != 0 && f.htdircode == 3) {
    r.ht = boxht;
    r.Boxht = r.ht;
    r.PDht = texttohundredths(f.ht);
    if (c->DrawMSUSettings.DrawPD) c->DrawMSUSettings.DrawPDht = true;
  } else {
    r.ht = texttohundredths(f.ht);
  }
  // Code -1 without a height must be caught here, because digitchar would turn it into '-'.
  r.htdir = f.htdircode == -1 && trimmed(f.ht).empty() ? '0' : digitchar(f.htdircode);
  r.ocht = texttohundredths(f.ocht);
  r.ochtdir = f.ochtdircode;
  r.PDHtAng = f.boxhtang;
  if (eyecode == 1 && f.boxhtang != 0) c->DrawMSUSettings.DrawPDht = true;
  r.corridor = f.corridor;
  c->DrawMSUSettings.corridor = texttoint(f.corridor);
  // 16. Requests.
  r.requestfront = trimmed(f.base).empty() ? -9999 : texttohundredths(f.base);
  r.requestedge = texttohundredths(f.edge);
  r.requestcent = texttohundredths(f.cent);
  r.pdstep = inp.pdstep;
  // 17. An eye is calculated when it has a sphere, a cylinder or an addition.
  const bool hasrx = !trimmed(f.sph).empty() || !trimmed(f.cyl).empty() || !trimmed(f.add).empty();
  const bool ok = hasrx && (!service || service->dataloaded);
  // NoRangecheck or an order already validated skips validateinputs. The checks are not run either
  // for an eye that has no prescription or whose service data is not loaded, since ok is tested
  // first.
  const bool valid = inp.NoRangecheck || (ok && (datadefn.Validated || c->validateinputs()));
  // 18.
  if (ok && valid && c->Calculationwanted()) {
    const eyefields o = fieldsof(inp, 1 - eyecode);
    c->othereyerec.lensform = o.lensform;
    c->othereyerec.sph = texttohundredths(o.sph);
    c->othereyerec.cyl = texttohundredths(o.cyl);
    c->othereyerec.axis = texttoroundint(o.axis);
    c->othereyerec.add = texttohundredths(o.add);
    er.errorstr.clear();
    (void)c->SimpleCalculate(false);
    // Complete external results exclude the other two; otherwise external curves and external
    // prism are taken over independently, so both may apply.
    if (c->ExternalResultsProvided) {
      c->LoadExternalResults(eyecode);
    } else {
      if (c->ExternalCurvesProvided) c->LoadCurvesprovided(eyecode);
      if (c->ExternalPrismProvided) c->LoadPrismprovided(eyecode);
    }
    if (!c->errorlist.Empty()) {
      // Only the first message reaches the order, and none of the figures below are copied; the
      // whole list goes to the debug log at the end.
      er.errorstr = c->errorlist[0];
    } else {
      // Kept before the design fit, which can lower msu: DesignMSU then holds the size as
      // designed, while msustr, written after the fit, holds the reduced one.
      r.calcmsu = r.msu;
      er.Decentredinthedesign = designdecentre;
      er.DesignMSU = r.calcmsu;
      if (designdecentre) fitdesigndecentration();
      er.centstr = hundredthstotext(r.centsub);
      er.thinstr = hundredthstotext(r.thinedge);
      er.thickstr = hundredthstotext(r.thickedge);
      er.msustr = hundredthstotext(r.msu);
      er.thinanglestr = inttotext(r.thinedgeangle);
      er.thickanglestr = inttotext(r.thickedgeangle);
      er.actual = r.front;
      er.effactual = r.efffront;
      if (c->Vezquarodatapresent()) {
        serviceeyeresults();
      } else {
        er.nominal = er.actual;
        // For a lens worked to a frame shape this is 0, because the nominal diameter was cleared
        // in the shape step.
        er.blankdia = r.nomdia;
      }
      er.curve1 = r.CurveA;
      er.curve2 = r.CurveB;
      er.BlankHpos = r.blankh;
      er.BlankVpos = r.blankv;
      er.Vmove = r.vmove;
      er.Hmove = r.hmove;
      er.sgocin = r.SGOCIN;
      er.sgocup = r.SGOCUP;
      er.HCLOC = r.OCpos;
      er.CalcAllowance = r.CalcAllowance;
      er.LongShapeRadius = r.LongShapeRadius;
      er.LongShapeAngle = roundint(r.msuangle);
      // Adds the decentration by prism to the horizontal move: 150 and 200 give 350.
      er.HMovecent = er.Hmove + r.decentrationbyprism;
      er.Reqx = r.Reqx;
      er.Reqy = r.Reqy;
      er.ProductionAxis = r.ProdAxis;
      er.stdcyldiff = r.Stdcyl;
      er.WorkedInset = r.inset;
      er.PD = r.farpd;
      er.WorkPrism = r.calcprism;
      er.WorkPrismAngle = r.calcprismbase;
      er.PrismThin = r.prismthin;
      er.PrismThinAng = 270;
      er.knifesat = r.minknifedia;
      er.zerosat = r.zeroknifedia;
      // Height of the optical centre over the segment top: 200 and -300 give 500, and a negative
      // result means the centre lies below it.
      er.OCAboveseg = r.OCpos - r.segtoppos;
      er.CatResults = r.Catsubs;
      er.MSUResults = r.CalculatedMSU;
      er.Results_MinCribRadius = c->MinCribRadius;
      if (er.msuimage) {
        if (results.MSUShow) c->DrawMSUSettings.ConventionalEdge = !results.MSUShowEdges;
        // Tested after the MSUShow setting, so a chart from the service data forces the
        // conventional edge whatever that setting asked for.
        if (c->Vezquarodatapresent() && !c->Vezquarodata->Chartfilename.empty())
          c->DrawMSUSettings.ConventionalEdge = true;
        drawandsave(er.msuimage.get(), er.msuimagefilename, *c, &Tcalcsi::drawmsu, "blank size");
      }
      if (er.xsectimage) {
        // drawxsection takes no eye code, so it does not fit the method pointer of drawandsave and
        // repeats its handling here. A failed picture loses its file name, but the results copied
        // above stay.
        try {
          c->drawxsection(er.xsectimage->canvas(), er.xsectimage->width(), er.xsectimage->height());
          if (er.xsectimagefilename.empty() || !er.xsectimage->savejpeg(er.xsectimagefilename)) {
            c->addlog("Picture not saved: cross-section");
            er.xsectimagefilename.clear();
          }
        } catch (const std::exception& e) {
          c->addlog(std::string("Picture not drawn: cross-section ") + e.what());
          er.xsectimagefilename.clear();
        }
      }
    }
  } else {
    // 19.
    if (!c->errorlist.Empty()) {
      er.errorstr = c->errorlist[0];
    } else if (ok && c->Calculationwanted()) {
      // Used when validation failed without leaving a message. An eye with no sphere, cylinder or
      // addition is not an error and gets no text from here.
      er.errorstr = "Validation failed";
    }
  }
  // 20.
  c->debuglog.AddStrings(c->errorlist);
  // Marks the debug output with the eye and the program: order.exe gives R_order for the right
  // eye.
  c->debugsource = (eyecode == 0 ? "R_" : "L_") + programname();
  // Cleared before the temporary calculation is freed, so the driver does not keep a pointer to a
  // deleted object.
  calc = nullptr;
  if (own) own.reset();
}
