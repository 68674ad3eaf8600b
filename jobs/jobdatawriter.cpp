// The job data writer.
#include <string>

#include "base/QZRLib.h"
#include "catalogue/dataobj.h"
#include "jobs/jobdata.h"
#include "jobs/jobdatakeys.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

namespace {

// Each line break (CR, LF or CR LF) becomes one blank.
std::string oneline(const std::string& value) {
  // Callers put each value into one entry of the output list, so a break inside a value must not
  // survive. "a\r\nb" becomes "a b", while "a\n\nb" keeps two blanks.
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\r') {
      out += ' ';
      // Skips the LF of a CR LF pair, so the pair counts once. The bound test covers a CR that is
      // the last character.
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// A value the reader passes through sqlunescape: each backslash doubled, so that it comes back
// as given.
std::string backslashesdoubled(const std::string& value) {
  std::string out = value;
  replaceall(out, "\\", "\\\\");
  return out;
}

// One eye's value of a two-eye line, written so that the reader's split (at ";", a field that
// begins with a double quote running to the next one and losing both) gives it back.
std::string eyeitem(const char* key, const char* eye, const std::string& value) {
  const std::string v = oneline(value);
  // Tested before any quoting, so a ";" is refused here even inside a quoted value. The exception
  // ends the whole write, and makejobdatalist then empties the list.
  if (v.find(';') != std::string::npos)
    throw jobdatarefused("The " + std::string(eye) + " value of " + key + " (" + v +
                         ") is not written: \";\" separates the two eyes' values in job data");
  // The trimmed copy decides only whether quoting is needed. A value that does not begin with a
  // quote is returned with its outer blanks intact.
  const std::string t = platform::trimmed(v);
  if (!t.empty() && t.front() == '"') return jobdataeyeitem(t);
  return v;
}

}  // namespace

// Trims first, then adds quotes only where the reader's split would misread the bare text: 12
// stays 12, and a;b becomes "a;b".
std::string jobdataeyeitem(std::string_view value) {
  const std::string t = platform::trimmed(value);
  if ((!t.empty() && t.front() == '"') || t.find(';') != std::string::npos) return '"' + t + '"';
  return t;
}

namespace {

// Writes one job into one list. It holds references to both, so they must outlive it;
// makejobdatalist uses it as a temporary for a single write.
class jobdatawriter {
 public:
  // The entered state of each eye is read once here, and pair relies on it for every two-eye line.
  jobdatawriter(tQZRDatadefn& q, StringList& t) : q_(q), inp_(q.inp), t_(t) {
    right_ = q.rightentered();
    left_ = q.leftentered();
  }

  // A blank value leaves no line at all, so a missing key stands for "no value".
  void text(const char* key, const std::string& value) {
    if (jobdatablank(value)) return;
    t_.Add(std::string(key) + "=" + oneline(value));
  }
  void flag(const char* key, bool on) {
    if (on) t_.Add(std::string(key) + "=1");
  }
  // Unlike text and flag, this adds a line even for zero. Callers that want zero left out test it
  // first, as for ExternalJobNum.
  void integer(const char* key, int value) { t_.Add(std::string(key) + "=" + inttotext(value)); }
  // An eye that is not entered counts as empty even if its field holds something. The line is
  // dropped only when both sides are empty; with one side filled, makepair still receives the
  // empty one.
  void pair(const char* key, const std::string& r, const std::string& l) {
    const std::string rv = right_ && !jobdatablank(r) ? eyeitem(key, "right-eye", r) : std::string();
    const std::string lv = left_ && !jobdatablank(l) ? eyeitem(key, "left-eye", l) : std::string();
    if (rv.empty() && lv.empty()) return;
    t_.Add(makepair(key, rv, lv));
  }
  // Blankness is judged on the converted text, not on the number. Callers that want no line for
  // two zeros compare the numbers themselves.
  void intpair(const char* key, int r, int l) { pair(key, inttotext(r), inttotext(l)); }
  // An unset '\0' becomes a one-character string, which jobdatablank treats as blank, so such an
  // eye gives no value.
  void charpair(const char* key, char r, char l) { pair(key, std::string(1, r), std::string(1, l)); }

  void write(bool KeepPrivate, int noofpoints);

 private:
  void head();
  void wholesale();
  void frameandlens(int noofpoints);
  void radii(int noofpoints);
  void tracedata();
  void tail(bool KeepPrivate);

  // Not const, because writing also fills in some fields of the job. inp_ is the input record
  // inside this same job.
  tQZRDatadefn& q_;
  tInputdefn& inp_;
  StringList& t_;
  bool right_ = false, left_ = false;
};

// Earlier contents of the list are lost. Order type "31" gets the wholesale lines in place of all
// frame, lens and trace lines; head and tail are common to both kinds.
void jobdatawriter::write(bool KeepPrivate, int noofpoints) {
  t_.Clear();
  head();
  if (inp_.ordertypecode == "31")
    wholesale();
  else
    frameandlens(noofpoints);
  tail(KeepPrivate);
}

void jobdatawriter::head() {
  const usersessiondefn* user = q_.Usersessiondata.get();
  // This changes the job itself, and the value stays after the write. It must come before the USER
  // line and before the comparison with UserLabreference below.
  if (inp_.cusno.empty() && user) inp_.cusno = user->UserAccount;
  text("USER", inp_.cusno);
  text("LAB", user ? user->Labname : std::string());
  // The session's lab reference is used only when it says more than USER does. With cusno "B2" and
  // reference "A7" the line is CustAccount=A7; with both "A7" the job's own CustAccount is used.
  if (user && !user->UserLabreference.empty() && user->UserLabreference != inp_.cusno)
    text("CustAccount", user->UserLabreference);
  else
    text("CustAccount", inp_.CustAccount);
  text("refer", inp_.jobreference);
  text("Custreference", inp_.CustReference);
  text("Contract", inp_.CustContract);
  text("tray", inp_.jobtray);
  text("OT", inp_.ordertypecode);
  text("OP", inp_.EntryOperator);
  if (inp_.ordertypecode != "51") text("VN", inp_.VersionID);
  text("SAL", inp_.Salesman);
  text("Discount", inp_.overdisc);
}

void jobdatawriter::wholesale() {
  text("Con", inp_.Consignmentcode);
  text("Source", inp_.Salessource);
  // The value is "0" when the flag is set, so flag(), which writes 1, does not fit here.
  if (inp_.orderinstock) text("DDS", "0");
  flag("Prs", inp_.pairs);
  if (!q_.wholesalelist) return;
  // The number in the key is the list position, counted from W0. A blank entry leaves a gap and
  // does not shift the rest: with entry 1 blank, W0 is followed by W2.
  for (int i = 0; i < q_.wholesalelist->Count(); ++i)
    text(("W" + inttotext(i)).c_str(), (*q_.wholesalelist)[i]);
}

void jobdatawriter::frameandlens(int noofpoints) {
  tInputdefn& i = inp_;
  text("FrameA", i.framea);
  text("FrameB", i.frameb);
  text("FrameDBL", i.framedbl);
  text("Shapesource", i.shapesource);
  // A shape number of zero is written only for shape source "3"; for other sources it means no
  // line.
  if (i.Shapeselected != 0 || i.shapesource == "3") integer("Shapeno", i.Shapeselected);
  if (i.shapesource == "5") text("ED", i.frameed);
  text("FrameAction", i.frameactioncode);
  text("Frametype", i.frametype);
  integer("Ftypecode", i.frametypecode);
  radii(noofpoints);
  text("Polish", i.polish);
  text("OMA", i.forceoma);
  text("Bevel", i.bevelcode);
  text("BZ", i.QZRbevelcode);
  text("BM", i.bevelmm);
  text("BP", i.bevelpc);
  text("BC", i.bevelcurve);
  // The three bevel options share one value, a digit for each that is set: incline with bevelT
  // gives BI=13. With none set the string is empty and text drops the line.
  std::string bi;
  if (i.bevelincline) bi += '1';
  if (i.bevelstep) bi += '2';
  if (i.bevelT) bi += '3';
  text("BI", bi);
  text("CHF", i.chamferfront);
  text("CHB", i.chamferback);
  text("FPL", i.fittingplace);
  text("MEI", i.advglaze);
  text("SQ", i.squeezein);
  text("GC", i.glazecell);
  text("GWidth", i.gwidth);
  text("GDepth", i.gdepth);
  text("Form", i.labsupplyformcode);
  flag("URG", i.urgentrequest);
  flag("Nothin", i.withoutprismthinning);
  flag("K/E", i.Knifeedge);
  flag("F/B", i.Flatterbase);
  text("CN", i.CourierNo);
  text("P2", i.SecondPair);
  // The flag decides, so a code without it is not written. Express delivery without a code is
  // still marked, as XP=1.
  if (i.ExpressDelivery) text("XP", i.ExpressDeliverycode.empty() ? std::string("1") : i.ExpressDeliverycode);
  text("XW", i.ExtendedWarranty);
  text("PV", i.Promovoucher);
  text("PR", i.Promovalue);
  // A frame name replaces sendinframe in the job too, so this has to precede the Sendinframe line.
  if (!i.framename.empty()) i.sendinframe = i.framename;
  text("Sendinframe", i.sendinframe);
  text("LibFramecode", i.libframecode);
  text("LibFramedescrip", i.libframedescrip);
  text("LibFrameOPC", i.LibFrameOPC);
  text("Eye", i.libframeeye);
  text("Dbl", i.libframedbl);
  // These defaults come after the Eye and Dbl lines, so those lines carry the values as they were
  // given and only the job receives the default. A framea of "52" with no libframeeye leaves "52"
  // in libframeeye.
  if (texttoroundint(i.libframeeye) == 0 && texttoroundint(i.framea) != 0)
    i.libframeeye = inttotext(texttoroundint(i.framea));
  if (texttoroundint(i.libframedbl) == 0 && texttoroundint(i.framedbl) != 0)
    i.libframedbl = inttotext(texttoroundint(i.framedbl));
  text("Colourcode", i.libframecolourcode);
  text("Colourdescrip", i.libframecolourdescrip);
  text("LFR", i.libframeretail);
  flag("FrameWait", i.Waitingforframe);
  flag("GenFrm", i.GenericFrame);
  text("Case", i.fcase[0]);
  text("Cth", i.fcase[1]);
  text("Cln", i.fcase[2]);
  text("Trf", i.Trafficcode);
  pair("PAL", i.rputaway, i.lputaway);
  text("PAF", i.fputaway);
  pair("LQty", i.rlensqty, i.llensqty);
  if (i.rboxes != 0 || i.lboxes != 0) intpair("LBox", i.rboxes, i.lboxes);
  pair("Lens", i.rlenscode, i.llenscode);
  pair("Lensdesc", i.rlensdescrip, i.llensdescrip);
  // This asks the input record, while pair goes by right_ and left_, taken from the job. The
  // number lines guarded by it need both tests to pass.
  const bool rxentered = i.rightentered() || i.leftentered();
  if (rxentered) intpair("Lensform", i.rlensform, i.llensform);
  if (rxentered) intpair("Lensindex", i.rrefindex, i.lrefindex);
  charpair("Lensmat", i.rlensmat, i.llensmat);
  pair("Coat", i.rcoatcode, i.lcoatcode);
  pair("Coatdesc", i.rcoatdescrip, i.lcoatdescrip);
  pair("CF", i.rcoatform, i.lcoatform);
  pair("Tint", i.rtintcode, i.ltintcode);
  pair("Tintdesc", i.rtintdescrip, i.ltintdescrip);
  // One differing eye is enough to write the requested tint for both, so the reader gets the full
  // pair.
  if (i.rtintdescrip != i.rusertintdescrip || i.ltintdescrip != i.lusertintdescrip)
    pair("Reqtintdesc", i.rusertintdescrip, i.lusertintdescrip);
  pair("UV", i.ruvcode, i.luvcode);
  pair("UVDesc", i.ruvdescrip, i.luvdescrip);
  flag("Grad", i.rgradtint || i.lgradtint);
  pair("Dia", i.rphysicaldia, i.lphysicaldia);
  pair("Ver", i.rvertdia, i.lvertdia);
  pair("Opt", i.ropticaldia, i.lopticaldia);
  if (i.rcatdia != 0 || i.lcatdia != 0) intpair("Cat", i.rcatdia, i.lcatdia);
  if (i.rfindia != 0 || i.lfindia != 0) intpair("Fin", i.rfindia, i.lfindia);
  pair("Sph", i.rsph, i.lsph);
  pair("Cyl", i.rcyl, i.lcyl);
  pair("Axis", i.raxis, i.laxis);
  pair("Add", i.radd, i.ladd);
  pair("HPrism", i.rhprism, i.lhprism);
  pair("HPrismdir", i.rhprismdir, i.lhprismdir);
  pair("VPrism", i.rvprism, i.lvprism);
  pair("VPrismdir", i.rvprismdir, i.lvprismdir);
  pair("SPrism", i.rsprism, i.lsprism);
  pair("SPbase", i.rsprismbase, i.lsprismbase);
  // The same two fields go out again under DBP a few lines down.
  pair("decbypsm", i.rdecbyprism, i.ldecbyprism);
  pair("pd", i.rpd, i.lpd);
  pair("Nearpd", i.rnearpd, i.lnearpd);
  pair("OrdPD", i.rorderpd, i.lorderpd);
  pair("DBP", i.rdecbyprism, i.ldecbyprism);
  pair("Height", i.rht, i.lht);
  // The direction codes are numbers and would give a line even without a height, so they are tied
  // to a height being present. OChtdir follows the same rule with the OC heights.
  if (!i.rht.empty() || !i.lht.empty()) intpair("Htdir", i.rhtdircode, i.lhtdircode);
  pair("Boxht", i.rboxht, i.lboxht);
  pair("OCht", i.rocht, i.locht);
  if (!i.rocht.empty() || !i.locht.empty()) intpair("OChtdir", i.rochtdircode, i.lochtdircode);
  pair("Cent", i.rcent, i.lcent);
  pair("Edge", i.redge, i.ledge);
  pair("Base", i.rbase, i.lbase);
  pair("EstCent", i.r_estcentre, i.l_estcentre);
  pair("EstEdge", i.r_estthinedge, i.l_estthinedge);
  pair("Corr", i.rcorridor, i.lcorridor);
  pair("Xcs", i.RExtendedColour, i.LExtendedColour);
  pair("Xcs2", i.RExtendedColourcode, i.LExtendedColourcode);
  flag("CM", i.corridorinput);
  pair("LFS", i.rlifestyle, i.llifestyle);
  pair("Sup", i.Rsupplier, i.Lsupplier);
  if (rxentered) intpair("Form2", i.rlabsupplyformcode, i.llabsupplyformcode);
  text("Room", i.HotelRoom);
  text("PW", i.Putaway);
  text("SPC", i.Suppliercode);
  flag("NORC", i.NoRangecheck);
  flag("FDIA", i.forcedia);
  if (i.ExternalJobnum != 0) integer("ExternalJobNum", i.ExternalJobnum);
  text("Rmk", i.RemakeCode);
  text("Sell", i.reqsell);
  text("Cost", i.reqcost);
  text("Rtl", i.retailsell);
  text("Mark", i.Markingstr);
  text("CC", i.Carecard);
  text("SE", i.SupplierEngraving);
  text("FFData", i.freeformanswerstr);
  text("Iprofilerdata", i.IprofilerDataString);
  text("Kit", i.Kitting);
  pair("Clc", i.RCalcEnginecode, i.LCalcenginecode);
  text("CMP", i.CompStr);
  text("FFError", i.freeformerror);
  text("TrialData", i.trialframeanswerstr);
  text("TrialError", i.trialframeerror);
  text("Auth", i.Authorisation);
  text("CustCD", i.CustCD);
  text("ADL", i.Frontlensorderdata);
  pair("RCS", i.rcatsupp, i.lcatsupp);
  text("XYZ", i.XYZfile);
  flag("OAG", i.OrderasGlazed);
  flag("STA", i.StoreAssembly);
  flag("PRO", i.PriorityOrder);
  flag("AOS", i.AutoOrdering);
  flag("NOS", i.NoSendOrder);
  text("GMS", i.Guidancemessage);
  text("PMS", i.Prodmessage);
  text("IGN", i.ignoreflags);
  tracedata();
}

// Writes the shape as one Radii line, or nothing when there is no shape or it has no readings.
// Conversions work on a copy, so the job's own shape keeps its points.
void jobdatawriter::radii(int noofpoints) {
  const tradiilist* shape = q_.inpshapelist.get();
  if (!shape || shape->readcount() < 1) return;
  // For shape source "1" with numbers 1 to 69 the caller's point count applies, and 0 means 36.
  // The other branches ignore noofpoints.
  if (inp_.shapesource == "1" && inp_.Shapeselected >= 1 && inp_.Shapeselected <= 69) {
    tradiilist copy;
    copy.copyradii(*shape);
    copy.convertshape(noofpoints == 0 ? 36 : noofpoints);
    text("Radii", copy.makeradiistr(true));
  } else if (shape->readcount() > 128) {
    // Larger shapes are brought to 128 points: 400 readings are converted, while exactly 128 go
    // out unchanged.
    tradiilist copy;
    copy.copyradii(*shape);
    copy.convertshape(128);
    text("Radii", copy.makeradiistr(true));
  } else {
    text("Radii", shape->makeradiistr(true));
  }
}

void jobdatawriter::tracedata() {
  const int source = texttoint(inp_.shapesource);
  // A trace is offered for source 2, for source 3 with a file name, or for order type 41 with at
  // least 21 lines in the trace file. The null test must stay ahead of the count.
  const bool offered = source == 2 || (source == 3 && !inp_.tracefilename.empty()) ||
                       (texttoint(inp_.ordertypecode) == 41 && q_.omafile && q_.omafile->omalist.Count() >= 21);
  bool written = false;
  if (offered) {
    // With an external trace flag the data is left out; the file name and the TD line are still
    // written. The encoding is run before its result is read.
    if (inp_.externaltraceflag.empty() && q_.omafile) {
      q_.omafile->encodebase64();
      const std::string& encoded = q_.omafile->omastrasbase64;
      written = !jobdatablank(encoded);
      text("Tracedata", encoded);
    }
    text("Tracefilename", jobdatafilename(inp_.tracefilename));
  }
  text("TD", inp_.externaltraceflag);
  const int dbl = q_.inpshapelist ? q_.inpshapelist->dbl : 0;
  // The distance goes out on its own only when no trace data was written and it is not zero. An
  // offered trace whose encoded text is blank still counts as not written.
  if (!written && dbl != 0) text("ODBL", hundredthstotext(dbl));
}

void jobdatawriter::tail(bool KeepPrivate) {
  const tInputdefn& i = inp_;
  text("Want", i.WantedDate);
  text("Ship", i.Shipto);
  text("SB", i.Shipby);
  text("Comment", i.specins);
  text("Private", i.private_comment);
  text("Sundries", i.sundries);
  text("PassThroughData", i.PassThroughData);
  text("PricesData", i.PricesDataStr);
  text("LoginUser", q_.Usersessiondata ? q_.Usersessiondata->LoginUser : std::string());
  text("Lock", i.LockReason);
  // Both addresses run through the same key table, the prefix telling them apart: DelTown and
  // InvTown.
  for (const auto& [prefix, address] : {std::pair<const char*, const Addressdefn*>{"Del", &q_.DelAddress},
                                        std::pair<const char*, const Addressdefn*>{"Inv", &q_.InvAddress}})
    for (const auto& [name, field] : jobdataaddresskeys()) {
      const std::string& value = address->*field;
      // Only the fields listed in jobdataunescaped are doubled. A backslash in DelTown is written
      // twice, one in DelCounty once.
      text((std::string(prefix) + name).c_str(), jobdataunescaped(field) ? backslashesdoubled(value) : value);
    }

  // Breaks are removed here, not turned into blanks, and the job keeps the result. Doing it before
  // the empty test makes a string of breaks alone count as empty.
  replaceall(inp_.privatedatastr, "\r", "");
  replaceall(inp_.privatedatastr, "\n", "");
  if (inp_.privatedatastr.empty()) return;
  if (KeepPrivate) {
    text("PrivateData", inp_.privatedatastr);
    return;
  }
  // Each entry becomes a line of its own and brings its own key: A=1|B=2 gives the lines A=1 and
  // B=2. Entries bypass text, so no blank test applies.
  StringList entries;
  splitline(inp_.privatedatastr, entries, '|');
  for (const std::string& entry : entries) t_.Add(entry);
}

}  // namespace

// A single '\0' counts as blank because charpair turns an unset character into one. A value of
// spaces is not blank.
bool jobdatablank(const std::string& value) { return value.empty() || (value.size() == 1 && value[0] == '\0'); }

// Accepts both separators, so a/b\c.oma gives c.oma. A path ending in a separator gives an empty
// name, for which text writes no line.
std::string jobdatafilename(const std::string& path) {
  const auto p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Compares which member is meant, not what it holds. The set has to match the fields the reader
// unescapes, or backslashes come back doubled or lost.
bool jobdataunescaped(std::string Addressdefn::*field) {
  for (std::string Addressdefn::*f : {&Addressdefn::FirstName, &Addressdefn::LastName, &Addressdefn::StreetName1,
                                      &Addressdefn::StreetName2, &Addressdefn::Town, &Addressdefn::Company})
    if (f == field) return true;
  return false;
}

// The names are the key endings after Del or Inv, and their order is the order of the lines. Some
// differ from the member, such as Note for DelInstructions. The table is static, so the returned
// reference stays valid.
const std::array<std::pair<const char*, std::string Addressdefn::*>, 13>& jobdataaddresskeys() {
  static const std::array<std::pair<const char*, std::string Addressdefn::*>, 13> keys = {{
      {"Title", &Addressdefn::Title},
      {"FirstName", &Addressdefn::FirstName},
      {"LastName", &Addressdefn::LastName},
      {"Street1", &Addressdefn::StreetName1},
      {"Street2", &Addressdefn::StreetName2},
      {"Town", &Addressdefn::Town},
      {"County", &Addressdefn::County},
      {"Country", &Addressdefn::Country},
      {"Postcode", &Addressdefn::PostCode},
      {"Note", &Addressdefn::DelInstructions},
      {"Tel", &Addressdefn::Telephone},
      {"Company", &Addressdefn::Company},
      {"Email", &Addressdefn::email},
  }};
  return keys;
}

// The entry point. The list is replaced, not extended, and the job may come back with defaults
// filled in.
void makejobdatalist(tQZRDatadefn& q, StringList& t, bool KeepPrivate, int noofpoints) {
  try {
    jobdatawriter(q, t).write(KeepPrivate, noofpoints);
  } catch (const jobdatarefused&) {
    // A refused value leaves an empty list, not half a job, and the caller still gets the
    // exception. Changes already made to the job are not undone.
    t.Clear();
    throw;
  }
}
