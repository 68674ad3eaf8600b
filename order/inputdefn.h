// The order input record: every value of a spectacle-lens order while it is entered, as typed
// (numbers are held as text), together with the per-area error texts the entry checks leave
// behind, the extra items, the route decisions and the general value check the entry checks
// rest on.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "catalogue/smallrecords.h"
#include "order/orderrecords.h"
#include "order/userconst.h"

// Finished-lens substitution results.
struct finsubsresultsdefn {
  bool recorded = false;
  bool rfin = false, lfin = false;
  int rdiff = 0, ldiff = 0;
  int rcatsag = 0, rphysag = 0, lcatsag = 0, lphysag = 0;
  int rfincat = 0, lfincat = 0;
  int allowedlimit = 0;
};

// Codes that extracterrors reports for the areas of the error texts.
namespace inperrorcodes {
constexpr int lens = 21201, coating = 21202, colour = 21203, tint = 21203, uv = 21204, freeform = 21205,
              ordertype = 21206, reference = 21207, tray = 21208, rx = 21209, prism = 21210, pd = 21211,
              frame = 21212, diameter = 21213, specins = 21214, trace = 21215, shapesource = 21215,
              corridor = 21225, smallwidth = 21113, smalldepth = 21114, smalldbl = 21115, smallheight = 21116,
              shapepd = 21120;
}

struct tInputdefn {
  std::string cusno, jobreference, ordertypecode, jobnum, overdisc, jobtray, framename, CustReference,
              CustAccount, CustContract;
  std::string framea, frameb, framedbl, shapesource, frameactioncode;
  std::string rlenscode, rlensdescrip, llenscode, llensdescrip, rmanuf;
  std::string rcoatcode, rcoatdescrip, lcoatcode, lcoatdescrip, lmanuf, rcoatform, lcoatform;
  std::string rtintcode, rtintdescrip, ltintcode, ltintdescrip, rusertintdescrip, lusertintdescrip;
  std::string ruvcode, ruvdescrip, luvcode, luvdescrip;
  std::string rphysicaldia, lphysicaldia, ropticaldia, lopticaldia, rmaxpossdia, lmaxpossdia;
  std::string radd, ladd, rvertdia, lvertdia;
  std::string rsph, rcyl, raxis, lsph, lcyl, laxis;
  std::string rhprism, rvprism, rdecbyprism, lhprism, lvprism, ldecbyprism;
  std::string rhprismdir, rvprismdir, lhprismdir, lvprismdir;
  std::string rsprism, lsprism, rsprismbase, lsprismbase;
  std::string rpd, rnearpd, rht, rboxht, rocht, rdecbypd, rorderpd;
  std::string lpd, lnearpd, lht, lboxht, locht, ldecbypd, lorderpd;
  std::string rcent, redge, rbase, rreqedge, lcent, ledge, lbase, lreqedge;
  std::string rtargetdays, ltargetdays, rlensqty, llensqty;
  std::string specins, sundries, autoaddedforpricing, private_comment;
  int rboxhtang = 0, lboxhtang = 0, rboxes = 0, lboxes = 0;
  int raxisint = 0, laxisint = 0;
  int rfindia = 0, lfindia = 0, rcatdia = 0, lcatdia = 0;
  int rhtdircode = 0, lhtdircode = 0, rochtdircode = 0, lochtdircode = 0;
  std::string rcatsupp, lcatsupp;
  int rrefindex = 0, rlensform = 0, lrefindex = 0, llensform = 0;
  std::string rminfittht, lminfittht, rfittfromtop, lfittfromtop, rminframeb, lminframeb;
  std::string rlifestyle, llifestyle, rcorridor, lcorridor;
  bool corridorinput = false;
  char rlensmat = 0, llensmat = 0;
  bool NoRangecheck = false;
  bool rmultiplecorridor = false, lmultiplecorridor = false, rgradtint = false, lgradtint = false,
       rinclusivearcoat = false, linclusivearcoat = false, rhardcoat = false, lhardcoat = false;
  bool shapepdconfirmed = false, smalldepthconfirmed = false, smallwidthconfirmed = false,
       smallheightconfirmed = false, smalldblconfirmed = false;
  bool largepowerdetected = false, differentcyldetected = false, differentsphdetected = false,
       largepowerconfirmed = false, differentaddconfirmed = false, differentsphconfirmed = false,
       differentcylconfirmed = false;
  bool NoValidationOnLoad = false, rdiaentered = false, ldiaentered = false;
  std::string chamferfront, chamferback, fittingplace, forceoma, advglaze, frametype, polish,
              bevelcode, QZRbevelcode, VCABevelPosition, bevelmm, bevelpc, bevelcurve, squeezein,
              glazecell, labsupplyformcode;
  bool bevelincline = false, bevelstep = false, bevelT = false;
  int rlabsupplyformcode = 0, llabsupplyformcode = 0, frametypecode = 0, Shapeselected = 0;
  std::string jobdatatext, trackdatatext, tracefilename, externaltraceflag, sendinframe;
  std::string libframecode, libframeeye, libframedbl, libframedepth, libframefamily,
              libframecolourcode, libframecolourdescrip, libframedescrip, LibFrameOPC, libframebrand,
              libframeretail, libframesupplier;
  bool framestocked = false, frametobeordered = false, orderinstock = false, supplyglazedonly = false;
  std::array<std::string, 3> fcase;
  std::string Trafficcode, rputaway, lputaway, fputaway, Markingstr, Carecard, CompStr, Kitting,
              SupplierEngraving;
  std::string OriginalFFAnswer, freeformanswerstr, PricesDataStr, freeformcode, freeformerror,
              basedefncode, IprofilerDataString, trialframeanswerstr, trialframeerror;
  int rfitth = 0, lfitth = 0, rfittv = 0, lfittv = 0, rdefinset = 0, ldefinset = 0;
  std::string rdefadd, ldefadd;
  bool rplanoonly = false, lplanoonly = false;
  double pdstep = 0;
  double rsphr = 0, rcylr = 0, lsphr = 0, lcylr = 0, raddr = 0, laddr = 0;
  std::string RCalcEnginecode, LCalcenginecode;
  bool AllowOutsideConfirmed = false, Knifeedge = false, Waitingforframe = false, Flatterbase = false,
       withoutprismthinning = false;
  // Error texts: one finding per area, empty when none.
  std::string rcolourerrlab, lcolourerrlab, rcorrerrlab, lcorrerrlab, rlenserrlab, llenserrlab,
              coaterrlab, tinterrlab, uverrlab, oterrlab, refererrlab, trayerrlab, rrxerrlab,
              lrxerrlab, rprismerrlab, lprismerrlab, rpderrlab, lpderrlab, Freeformerrlab,
              Frameerrlab, Smalldepthlab, SmallWidthlab, Smallheightlab, Smalldbllab, Shapepdlab,
              Diaerrlab, Specinserrlab, Traceerrlab, ShapeSourceerrlab;
  std::shared_ptr<StringList> exitemscodelist, exitemsdescriplist;
  bool OpticalisPhysicalonbifo = false;
  bool answertoclipboard = false;
  bool inprxNeedsaSign = false, inpallow0axis = false, inpaddisneeded = false, inprxminuscyl = false,
       inpcheckformatdecpts = false;
  std::string r_estcentre, r_estthinedge, l_estcentre, l_estthinedge;
  std::string rlensfamily, llensfamily;
  std::string Authorisation, CustCD, LoginUser, EntryOperator, PassThroughData, Salesman,
              Frontlensorderdata, LockReason, VersionID;
  bool Keepfinisheddia = false, ravailableonlyinfinished = false, lavailableonlyinfinished = false,
       rrxonly = false, lrxonly = false, rfinishedonly = false, lfinishedonly = false, GenericFrame =
       false;
  std::string WantedDate, Shipto, Shipby, rcommercialtint, lcommercialtint, Rsupplier, Lsupplier, RemakeCode;
  bool rcouldbefinished = false, lcouldbefinished = false;
  std::string ropc, lopc, HotelRoom, Putaway, Suppliercode;
  double Otherframeprice = 0, totallist = 0, totalnett = 0, totalcost = 0;
  std::string Salessource;
  bool forcedia = false, Nontol = false;
  std::array<std::string, 3> casesbin;
  std::string framebin, rbin, lbin;
  int ExternalJobnum = 0;
  std::string Consignmentcode;
  bool VirtualOrder = false, IsaTestOrder = false;
  std::string XYZfile;
  bool OrderasGlazed = false, StoreAssembly = false, PriorityOrder = false, AutoOrdering = false,
       NoSendOrder = false;
  std::string Guidancemessage, Prodmessage;
  bool pairs = false;
  int redidia = 0, ledidia = 0;
  bool finright = false, finleft = false;
  std::string rbasecoatcode, lbasecoatcode, rbasecoatdescrip, lbasecoatdescrip;
  tDefaultsdefn Inpdefaults;
  std::string ExpressDeliverycode;
  bool ExpressDelivery = false;
  std::string ExtendedWarranty, CourierNo, Promovoucher, Promovalue, retailsell, reqsell, reqcost,
              gwidth, gdepth;
  bool urgentrequest = false;
  int inperror = 0;
  std::string privatedatastr, ignoreflags;
  int rorddia = 0, lorddia = 0;
  bool Allow_AddonSV = false;
  tcalcresultsdefn Rcalc, LCalc;
  std::string Metsrecommend, Ordrlens, Ordrcoat, Ordllens, Ordlcoat;
  int Ordrcat = 0, Ordlcat = 0;
  double Rxstep = 0;
  bool Tracehasinsufficientpoints = false, Traceismissing = false, PassUnusualvalues = false;
  std::string SecondPair;
  finsubsresultsdefn Finsubs;
  rxproductdefn RpretintConv, LpretintConv;
  std::string Notwantedcode;
  int MinMinusEdge = 0;
  std::string frameed;
  bool Sampletint = false, SecondSupplier = false, OutsideRanges = false;
  std::string RExtendedColour, RExtendedColourcode, LExtendedColour, LExtendedColourcode;

  // ---- Life cycle ----------------------------------------------------------------------------
  // The standard entry limits; MinMinusEdge -50.
  void setdefaults();
  // Every field back to empty, 0 or false; the extra-item lists are let go.
  void clear();
  // The 29 error texts emptied, inperror 0.
  void clearerrors();

  // Appends the non-empty error texts to t in a fixed order; errorcode, when 0, takes the code
  // of the first. Without visualmode the confirmations become fixed prompts.
  void extracterrors(StringList& t, bool visualmode, int& errorcode) const;

  // ---- Extra items ---------------------------------------------------------------------------
  void initextraitems();
  void doneextraitems();
  void addextraitems(const std::string& acode, const std::string& adescrip);
  [[nodiscard]] int extraitemscount() const;  // -1 when there is no list
  [[nodiscard]] std::string findextraitemscode(int x) const;
  [[nodiscard]] std::string findextraitemsdescrip(int x) const;

  // ---- Checks ----------------------------------------------------------------------------------
  // The general value check: a number within minval..maxval in steps of incval. Limits given
  // in hundredths are scaled to units; a step of 0.12 means eighths with a tolerance of 0.005.
  // Sets errstr only when it is empty on entry, prefixed with the trimmed edname.
  void checkvalue(std::string& errstr, const std::string& tocheck, double minval, double maxval, double incval,
                  const std::string& edname, const userconstdefn& amess) const;
  // The first "," becomes ".".
  static void checkcomma(std::string& s);

  // ---- Queries ---------------------------------------------------------------------------------
  [[nodiscard]] bool rightentered() const;
  [[nodiscard]] bool leftentered() const;
  [[nodiscard]] bool Glazedorder() const;
  [[nodiscard]] bool OrderhasFrame() const;
  [[nodiscard]] bool UncutOrder() const;
  [[nodiscard]] bool RxOrder() const;
  [[nodiscard]] bool FinishedUncut() const;
  [[nodiscard]] bool FCasePresent() const;
  [[nodiscard]] bool Ownframerequested() const;
  // True for an empty code or the code of no treatment (Notwantedcode, "None" when unset).
  [[nodiscard]] bool inpnullcode(const std::string& acode);
  [[nodiscard]] bool dummyframe(const std::string& dummycodes) const;
  [[nodiscard]] bool Boxhtsupplied() const;
  [[nodiscard]] static bool HtIsHCL(int aHtDir);
  // The production route letter of each eye: 'F' finished, 'S' surfaced, 'B' otherwise.
  void DetermineRoute(char& RightRoute, char& LeftRoute, const std::string& SFData, bool simplemeth) const;
  // Whether a lens of manufacturer aLensManuf may be ordered on the lab's lens route; a
  // manufacturer "STOP" is accepted but stops the order from being sent.
  [[nodiscard]] bool CheckLensRoute(const std::string& aLensCode, const std::string& aLensManuf,
                                    const std::string& aLensRoute);
};
