// The user and lab session record: what the library knows about the lab it serves (identity,
// mail and supplier-file settings, folders, order-entry rules, limits, screen options) and the
// user who is logged in (identity, rights, preferences). Filled from the lab configuration and
// the user store; the order-and-session object owns one.
#pragma once

#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "platform/formatsettings.h"

// A record of public fields that callers set directly, so whoever fills it keeps the values
// consistent. Numbers and flags have initialisers and strings start empty, so a fresh record can
// be read before loading. The two methods change no field: they answer from LabEDIFileFormat,
// LabEDIFolder, LabFTPExt and the user fields as they stand at the moment of the call, so load
// both lab and user first.
class usersessiondefn {
 public:
  // Creates the owned lists (LabAltEDIFolders, LabThemeExceptlist, SubUserlist,
  // SubUsernamelist); LabCutOffDays 62, LabMaxOverDiaLimit 5, Metslimit 80, Sphmeanslens true.
  usersessiondefn();
  // The lists are owned through unique_ptr, so a copy could not share them. Declaring the copy
  // operations also stops the compiler from generating moves: the record stays where it was made
  // and is passed by reference or pointer.
  usersessiondefn(const usersessiondefn&) = delete;
  usersessiondefn& operator=(const usersessiondefn&) = delete;

  // Adminuser and MaintenanceUser also shape the FTP mask. With a format other than 2 or 5, either
  // one makes FindLabEdiFtpExt leave the account out, so *.edi is not narrowed to A12*.edi.
  bool LabDataread = false, GuestUser = false, Adminuser = false, ViewUser = false, MaintenanceUser =
       false;
  // UserAccount and UserName are not interchangeable: findlabedifolder builds a folder name from
  // UserAccount, while FindLabEdiFtpExt searches UserName for T12. LabEDIFolder gets its closing
  // slash from addslash when an account is added to it; returned alone, it comes back exactly as
  // stored.
  std::string Labname, Labtele, Labsmtp, Labemail, LabCCEmail, LabFromMail, Labregmessage,
              LabEDIFolder, LabLocalEdiFolder, Labtracefolder, LabInboxfolder, LabInboxCSVCConfig,
              Labordersemail, LabDisplayEmail, LabLanguage, LabNotregisteredlnk, LabREMinDepth,
              Labhomepage, LabCountryCode, LabFTPsite, Labftpuser, Labftppassword, Labftpfolder,
              LabWebservice, LabWebserviceTest, Labftptestfolder, LabFTPExt, Labnum, LabLensRoute,
              Labftptrackfolder, Labftptrackext, LabCourierFile, LabTandCURL, LabTandCText,
              LabCopyrighttext, LabFAQURL, LabPrivacyURL, LabHowToURL, LabDispensingURL,
              LabDispensingText, LabDelayText, LabCookiePolicyURL, LabBrochuresURL, LabXtrklnk,
              LabXtrktext, LabSLO_ID, LabExtUser, LabExtSite, LabExtReturn, LabExtBreakout,
              LabExtBaseFolder, LabExtSharedFolder, Commonfolder, UniqueWorkfileid, UserAccount,
              UserLabreference, UserPassword, UserName, UserAddress1, UserAddress2, UserAddress3,
              UserAddress4, UserCountrycode, UserTelephone, UserEmail, UserTandCAccepted,
              UserSecondSupplierAccount, UserPMSId;
  // False may mean switched off or not loaded yet. The record keeps no difference between the two,
  // so test these after loading.
  bool UserAllowUploadFromInbox = false, AllowZeroDiaonSendinframe = false, AllowAutomaticOrdering =
       false, Framecodematching = false, DirectShip = false, Activeuser = false, WarnifUncut = false,
       AllowAnyDiaonStk = false, MemOnly = false, ShowStats = false, AllowUrgent = false, AllowOutside
       = false, AllowNoTreatment = false, AllowAccountUpdate = false, AutoAccount = false, LiveUser =
       false;
  // LabEDIFileFormat steers both methods. 5 gives each account its own folder; 2 and 5 give a mask
  // without an account. Other values, the initial 0 included, keep the common folder and put the
  // account in the mask unless Adminuser or MaintenanceUser is set. Neither method reads
  // LabEDIFileFormat2.
  int LabDefaultOrderType = 0, DefaultOrdertype = 0, LabCutOffDays = 62, LabMaxOverDiaLimit = 5,
      LabEDIFileFormat = 0, LabEDIFileFormat2 = 0, LabGlazingFile = 0;
  bool LabEDIholdorders = false, LabShowConflictingSpecIns = false, LabEDIUseUTF8 = false,
       LabEDIUseRefAsOrdNo = false;
  std::string LabEDIFileName, LabShortDate, LabVendorID;
  bool LabEdiOrderToo = false, LabWholesaleEDI = false, LabIntegratedcoating = false,
       LabTrackingDisabled = false, LabReferenceUppercase = false, LabShowSoldEnteredby = false,
       LabMakeFakeTrace = false, LabTracerCorr = false, ShowExternalTracelib = false, RemoveNearPD =
       false, SinglePrismEntry = false, ExpressDeliveryConfigured = false, ExtendedWarrantyConfigured
       = false, ReformatRxconfigured = false, SecondPairconfigured = false, LabSimplePrices = false,
       LabBevel = false, LabFramePrePopulate = false, LabDisableOrdering = false, LabLibraryFrameOnly
       = false, LabWontAcceptFullPD = false, LABUseFTP = false, LabuseWS = false;
  std::string UserSupplierPrefix, UserWSUsername, UserWSPass;
  // Null until somebody assigns it: the constructor makes four other lists but not this one, so
  // test the pointer before use. Once assigned, the list belongs to the record and is freed with
  // it.
  std::unique_ptr<StringList> UserParams;
  platform::FormatSettings Localformatsettings;
  bool Edgedmusthaveashape = false, LabSendSummaryMessage = false, LabUpdateTrackinginViewOrders =
       false, LabErrorOnReferenceLength = false, LabShortenReference = false,
       LabAllowanycharinreference = false;
  int LabCorridorAllowance = 0, LabLowZCount = 0, LabTrackingFormat = 0, LabPOFormat = 0,
      LabMaxReferLength = 0;
  bool LabHasConfirmation = false, LabCareCard = false, LabPatientinCustRef = false,
       LabShowStandardEngrave = false, LabRotatesSeg = false, Labhasremoteedge = false,
       Labsupportstraces = false, LabAsciitracesonly = false, LabEvenTracesonly = false, LabABEDOption
       = false, LabLockMemory = false, LabhasCEF = false, LabusesMinEdge = false, LabHasUncut = false,
       LabHasSendIn = false, Labwithoutglazing = false, Labcalcdia = false, CheckRangeAvailability =
       false, LabSafetySite = false;
  std::string Userlangcode, UserOrderFolder, Usergroup, UserFrameGroup, UserSalesman, UserShapePage,
              UserShipto, UserInvoiceto, UserSendAs, UserCourier;
  bool ConfirmOrQuote = false, ViewAllDraftsUser = false, UserPDhtmethod = false, BottomRimOnly =
       false, ControlAccount = false, UserByUserTandC = false;
  std::string ExtendedWarrantyCodes, ExpressDeliveryCodes, UserAcceptedTandCrecord;
  bool Userhidetracereference = false, UserFullTraceReference = false;
  std::string LabDefaultFakeTracer, LabDefaultFakeVen, LoginTrackingFile, LabCalcWebService,
              LabCopyEmail;
  bool UncutAllowed = false, SupplyGlazedAllowed = false, SendinGlazedAllowed = false,
       RemoteEdgeAllowed = false, RimlessRemoteAllowed = false, RequireOPCForWHorder = false,
       HoldWholesaleconfigured = false, WholesaleinRx = false, WholeSaleAnyDia = false,
       WholesaleTreeView = false, WholesaleGridDefault = false, WholesaleMinusDefault = false,
       WholeSaleHideGrid = false, UsesPackages = false, PatientRefRequired = false, CleanPatientRef =
       false, AllowLocalLogin = false, LabMake2Orderswheredifferent = false, LabHidePassword = false,
       LabNoInbox = false, LabSilentInbox = false, LabAllow0Axis = false, LabAllowprinting = false,
       LabAllowReduceddia = false, LabShowPackageChk = false, LabAllowConsiderRx = false, LabRx2decpts
       = false, Labentersign = false, LabMinuscyl = false, LabIsUsingOPCAsCodes = false,
       LabTreatREAsSendIn = false, LabAllowframeswithoutshape = false, LabTintinXFRExtra2 = false,
       LabAllowSendinFrameWithDia = false, LabAllowSupplyFrameWithDia = false,
       LabAllowSupplyFrameWithStandard = false, LabMainformframesel = false, LabStandardShape = false,
       LabDiameter = false, LabAllowFrameBrands = false, labmakevirtualshape = false,
       LabAdditionalFrametypes = false, LabShowNoTreat = false, LabShowDownloadDesc = false,
       LabOfferUV = false, LabUsesCustAccount = false, LabPMSIdRequired = false, LabHideThicknessCalcs
       = false, labftppassive = false, labftprenamemethod = false, labftprenameviasub = false,
       LabFTPForceBinary = false, Emailattop = false, ExeconRemote = false;
  int LabDefInset = 0;
  bool LabPDintenths = false, Lensdescripsort = false, FixedInsetonBifos = false, SendNearonBifos =
       false, SurfBoth = false, Allowdifferentmaterialcoat = false, AllowTintOverwrite = false,
       AllowDifferentlenses = false, AllowDifferentTints = false, AllowDifferentDesigns = false,
       AllowOutsiderange = false, SubmitOutsideRange = false;
  // Whole numbers, all starting at 0. Assigning a fractional value cuts it towards zero, 2.75
  // becoming 2, so a fraction has to be scaled before it is stored here.
  int MaxPrismAllowedinMeridian = 0, LabSupraLimitMin = 0, LabSupraLimitMax = 0, MSStdEdge = 0,
      PSStdEdge = 0, MTStdEdge = 0, MTHighEdge = 0, PLStdEdge = 0, PLHighEdge = 0, NSStdEdge = 0,
      NSHighEdge = 0, RLStdEdge = 0, RLHighEdge = 0, ATStdedge = 0, ATHighEdge = 0, NDStdEdge = 0,
      NDHighEdge = 0, OpsysPLMTEdge = 0;
  bool ShowPrismfordec = false, ShowSuggestion = false, ShowComments = false, ShowBase = false,
       ShowKnife = false, ShowPrismThin = false, Showlabform = false, ShowVoucher = false,
       DiscardSpecIns = false, ShowThickness = false, AutoCalcCentSubs = false,
       AllowCentreSubstanceRequest = false, AllowEdgeSubstanceRequest = false;
  int CommentLength = 0;
  std::string FixedComment, LensSelectLayout;
  int Fullrimallowance = 0, LabSafetyAllowance = 0, LabTracedAllowance = 0, PlusLabSafetyAllowance =
      0, MinusLabSafetyAllowance = 0, Materiallbwidth = 0, Colourlbwidth = 0, Stylelbwidth = 0,
      Designlbwidth = 0, Manuflbwidth = 0;
  // Starts at 0, and until it is loaded it must not serve as a divisor or a loop increment: the
  // first gives infinity or NaN, the second never advances.
  double RxStep = 0;
  int DraftRowsperpage = 0, RowsPerPage = 0;
  std::string makerwebsite;
  bool LabCloseFromInbox = false, Closerequested = false;
  int MinCodeLength = 0;
  std::string Labcode, Pellavorname;
  int UserKbdWanted = 0, UserKbdcylform = 0, UserGlazeAllow = 0, UserPlasticCorr = 0, UserMetalCorr =
      0, UserSupraCorr = 0, UserRimlessCorr = 0;
  // Some of these have a counterpart for the lab, such as UserLockMemory beside LabLockMemory and
  // UserAllowMultipleSessions beside LabAllowMultipleSessions. The record stores the two apart and
  // does not combine them, so code that needs the joint answer reads both.
  bool UserMappedTints = false, BudgetUser = false, UserCoatIncludedinLens = false, UserBevel = false,
       UserAllowMultipleSessions = false, UserCheckOpticalDia = false, UserShowPandA = false,
       UserManualOnly = false, LabOneSourceBtn = false, UserLockMemory = false;
  std::string UserShapeSources, UserHasHistory;
  bool UserRemoveDuplicates = false, LabPDHtmethod = false, LabPolishonAll = false, PolishonAll =
       false, DefPolishMetal = false, DefPolishPlastic = false, DefPolishRimless = false,
       DefPolishSupra = false, ForcePolishOnPoly = false, CheckVoucher = false, Vouchername = false;
  std::string LabAddress1, LabAddress2, LabAddress3, LabAddress4;
  // Null after construction, like UserParams, and owned by the record once assigned; a reader has
  // to allow for the null case.
  std::unique_ptr<StringList> labstepbeveloptions;
  // Independent flags, not a choice of one: the record lets several bevel flags be true together.
  bool Labbevelfrontmm = false, Labbevelfrontpc = false, Labbevelcurve = false, Labbevel5050 = false,
       Labbevelbackmm = false, LabbevelInclined = false, LabBevelStep = false, LabBevelT = false,
       LabBevelAuto = false, LabSupplyGlazedOnly = false, LabGlazedSendInOnly = false,
       LabSupplyAnyframe = false, Labsingleadd = false, Recordentered = false, Consultmode = false,
       Laballowsprism = false, Laballowsheight = false, Labmusthaveadd = false, Labconfirmaccept =
       false, Autosplitpd = false;
  // Many of these are bounds in pairs, such as LabMinSph with LabMaxSph. Both ends start at 0, so
  // a direct range comparison on a fresh record lets through 0 alone. Set both ends together: a
  // lower end of 5 with the upper still at 0 admits nothing.
  int LabLargesphdiff = 0, LabLargeCyldiff = 0, LabMinAboveRim = 0, LabMinPower = 0, LabMaxPower = 0,
      LabMaxPrism = 0, LabMinSph = 0, LabMaxSph = 0, LabMaxCyl = 0, LabMinAdd = 0, LabMaxAdd = 0,
      LabMinFrameWidth = 0, LabMaxFrameWidth = 0, LabMaxDBL = 0, LabMinFrameDepth = 0,
      LabMaxFrameDepth = 0, LabMinMonoPd = 0, LabMaxMonopd = 0, LabMinFullpd = 0, LabMaxFullpd = 0,
      LabMinOvalDiff = 0, LabMaxOvalDiff = 0, LabMinOvalDepth = 0, LabPrecalPoints = 0;
  bool LabRespectMaxCyl = false, LabForceMono = false, LabPDisMono = false, Labcheckreqcatdia = false,
       LabCheckInternalAccount = false, LabPrivateShapesOnly = false, LabSendPandANotification =
       false, LabAdminAccountLookup = false, LabThemeSwitch = false;
  std::string LabTheme;
  // Made empty by the constructor, so they need no null test as long as nobody resets or moves the
  // pointers. A raw pointer or reference to either list is good only while the record lives.
  std::unique_ptr<StringList> LabAltEDIFolders, LabThemeExceptlist;
  bool LabVCATracerviaWeb = false, LabAllowUploadFromInbox = false, LabAllowMultipleSessions = false;
  std::string LabHashHistorySite, OrderEmailformatstr;
  // Two separate lists, both empty at the start. The record does not tie an index in one to the
  // same index in the other, so code that pairs them has to add and remove in both.
  std::unique_ptr<StringList> SubUserlist, SubUsernamelist;
  bool LabusesSamecodeforFinandRx = false, LabTraceBothFullRim = false, LabRimlessHolesRequired =
       false;
  std::string LabRemoteRimlessstr, Rimlessbanstr, Suprabanstr;
  bool LabOfficeShift = false, LabWholesaleBrowse = false, Labhasdatabase = false;
  std::string LabLibframetracefolder, LabResendDelay, LabJpegsfolder;
  std::string LabTracerfolder;  // where a tracer program leaves its traces; empty: none
  int LabJpegsheight = 0, LabJpegswidth = 0;
  bool LabJpegsHaveBorders = false, LabJpegsShowEdges = false;
  std::string B2BSoftwareName, LabEndOrderMess, LabEndOrderLink, AltMessagefile;
  int B2BBinariesAction = 0;
  std::string B2BBinaryRestrictions;
  bool LabForgotPass = false, PrivateLab = false, LocalEDIfile = false;
  std::string LabOwnURL, LabNewsURL, LabSecondSupplier, SessionID;
  bool WSSetEdges = false, WSCheckDia = false, SuppressErrorTag = false, LabpicksSmallestdia = false;
  int DataLogSize = 0;
  bool PassDBP = false, keep8888 = false, Privatecodes = false;
  int FinishedWigglelimit = 0;
  std::string OpsysChamferBack, OpsysChamferFront, OpsysGrooveWidth, OpsysGrooveDepth;
  bool ETonDiaOrders = false, SpaceasCoating = false;
  int Metslimit = 80;
  // Sphmeanslens is the one flag in the record that starts true, so loading code has to write
  // false when it is off; leaving it alone is not the same.
  bool Sphmeanslens = true, OrderinMinuscyl = false, LabAcceptsDecbyPrism = false;
  std::string FormMessage;
  bool LabRequiresExtended = false, ConfirmDefaults = false, MakeB2BAlso = false,
       RemoteEdgedefaultstotrace = false, HideStandardShapes = false, AllowPasswordReset = false;
  std::string DataLoadedUser, LoginUser;
  bool Strictfamilycheck = false;
  std::string BrandName;
  // Starts as the NUL character, not the digit 0. Test for it before adding it to text: a
  // std::string keeps it as a real character, while C functions end the text there.
  char LabCSVDelimiter = 0;
  int LabHoursOffset = 0;
  std::string SecondPairMarker;
  int SecondPairDays = 0;

  // The folder the user's supplier order files go to: with EDI file format 5 the user's own
  // folder under LabEDIFolder, else LabEDIFolder. The account becomes one safe folder name; an
  // account that leaves nothing usable gives LabEDIFolder alone.
  [[nodiscard]] std::string findlabedifolder() const;
  // The mask of the user's supplier order files on the lab's FTP server.
  [[nodiscard]] std::string FindLabEdiFtpExt(const std::string& aUser) const;
};
