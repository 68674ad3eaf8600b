/*
 * Holds the shared settings record and the program-wide globals beside it, and controls when their
 * objects are created and freed. initcommon fills the record with empty lists, a mail object and
 * whatever the installed makers supply, then makes the local settings. shutdowncommon frees the
 * record's objects before the local settings and clears the folder and user texts last. The makers
 * in commonmakers and the message pump are optional hooks, tested before each call because calling
 * an empty std::function throws.
 */
#include "base/zycommon.h"

#include "platform/textcodec.h"

zycommondatadefn zycommondata;
std::string zyfilesfolder;
std::string masterdatafolder;
std::string zyusercode;
bool trackingsettingsloaded = false;

const std::array<std::string, 3> eyewords = {"BOTH", "RIGHT", "LEFT"};
const std::array<std::string, 4> onstopactionnames = {"Prevent Job Entry", "Copy to Draft",
                                                      "Prevent Despatch", "Move to Wait"};

std::function<void()> commonmessagepump;
commonmakersdefn commonmakers;
heldobject<zylocalconfigdefn> zylocalconfig = noobject<zylocalconfigdefn>();

void previoustraydefn::clear() {
  hotelvcafolder = notread;
  externalvcafolder = notread;
  surfacefolder = notread;
  vcafolder = notread;
  fileext = notread;
}

void financelinkdefn::clear() {
  calidore = quickbooks = xero = visma = QBInd = FinancePO = false;
}

bool financelinkdefn::active() const { return calidore || quickbooks || xero || QBInd; }

namespace {

stringlistptr newlist() { return std::make_unique<StringList>(); }

// Used for the two lists of certain lenses, which are kept sorted and without repeats.
stringlistptr newsortedlist() {
  auto list = std::make_unique<StringList>();
  list->SetDuplicates(platform::Duplicates::Ignore);
  list->SetSorted(true);
  return list;
}

}  // namespace

// Assigning a fresh record first also resets Emailsettings, so this must come before the mail
// object is built from it. OPClenslist and the two payment terms lists stay empty here, so code
// that uses them must test for null.
void zycommondatadefn::init() {
  *this = zycommondatadefn();
  DiscountGroups = newlist();
  Sourceruleslist = newlist();
  Sourceruleshashlist = newlist();
  SourceNoTintlist = newlist();
  Outsourcelist = newlist();
  EmailData = std::make_unique<QZREmaildatadefn>();
  EmailObj = std::make_unique<tzyEmailData>(Emailsettings, *EmailData, zyusercode);
  Couriercodelist = newlist();
  shippingcodelist = newlist();
  shippingdescriplist = newlist();
  Testcustomerlist = newlist();
  // Without a maker the field keeps the empty object of the fresh record.
  if (commonmakers.chaseobj) ChaseObj = commonmakers.chaseobj();
  DraftReasons = newlist();
  RedoReasons = newlist();
  CreditReasons = newlist();
  Discountreasons = newlist();
  Certainlenseslist = newsortedlist();
  certainlensestrayRQlist = newsortedlist();
  Manualglazinglist = newlist();
  FrameCompletePriceslist = newlist();
  tintindexlist = newlist();
  tintsuffixlist = newlist();
  PostbyValuelist = newlist();
  PostWholesalecodelist = newlist();
  FrameProdcodelist = newlist();
  FrameProdmesslist = newlist();
  LensProdcodelist = newlist();
  LensProdmesslist = newlist();
  lensOEcodelist = newlist();
  lensOEMesslist = newlist();
  if (commonmakers.externalmess) Externalmess = commonmakers.externalmess();
  if (commonmakers.commontokens) commontokens = commonmakers.commontokens();
  if (commonmakers.hearttimer) HeartTimer = commonmakers.hearttimer();
  // A fresh record has empty texts here; clear() puts in the not-read mark, so that an empty
  // folder can be told from one that was not read yet.
  Previoustray.clear();
  Financelink.clear();
}

// The message pump runs while the objects still exist, so pending handlers can use them. Flags and
// texts keep their values: DiscountGroupsloaded, for one, can still be true after its list is
// gone, until init() resets it.
void zycommondatadefn::done() {
  if (commonmessagepump) commonmessagepump();
  DiscountGroups.reset();
  DraftReasons.reset();
  RedoReasons.reset();
  CreditReasons.reset();
  Discountreasons.reset();
  Certainlenseslist.reset();
  certainlensestrayRQlist.reset();
  Sourceruleslist.reset();
  SourceNoTintlist.reset();
  Sourceruleshashlist.reset();
  Outsourcelist.reset();
  Manualglazinglist.reset();
  FrameCompletePriceslist.reset();
  // Freed before EmailData, from which it was built.
  EmailObj.reset();
  EmailData.reset();
  Couriercodelist.reset();
  shippingcodelist.reset();
  shippingdescriplist.reset();
  Testcustomerlist.reset();
  OPClenslist.reset();
  AltLensObj.reset();
  DVIObj.reset();
  Externalmess.reset();
  ChaseObj.reset();
  Framelock.reset();
  Shapelock.reset();
  Kittingsdata.reset();
  tintindexlist.reset();
  tintsuffixlist.reset();
  PostbyValuelist.reset();
  PostWholesalecodelist.reset();
  FrameProdcodelist.reset();
  FrameProdmesslist.reset();
  LensProdcodelist.reset();
  LensProdmesslist.reset();
  lensOEcodelist.reset();
  lensOEMesslist.reset();
  commontokens.reset();
  GlazingCells.reset();
  Featuredisc.reset();
  Engravingcodes.reset();
  EORIData.reset();
  paymenttermscodelist.reset();
  paymenttermsdescriplist.reset();
  HeldQueue.reset();
  HeartTimer.reset();
}

// The settings are read before the route flags are tested. The web-service route decides alone:
// with an incomplete account the answer is false, even if an SMTP server is set.
bool zycommondatadefn::emailconfigured() {
  if (EmailObj) EmailObj->FindEmailSettings();
  if (Emailsettings.emailviaws) return EmailData && EmailData->OKtoemail();
  if (Emailsettings.emailviamapi) return true;
  return !Emailsettings.smtpserver.empty();
}

// The code is upper-cased first, so "gbp" gives the pound sign.
std::string currencysymbol(const std::string& code) {
  const std::string upper = platform::toupperutf8(code);
  if (upper == "USD") return "$";
  if (upper == "GBP") return "£";
  if (upper == "EUR") return "€";
  return std::string();
}

void initcommon() {
  zycommondata.init();
  // Assigned on each call, so without a maker any earlier local settings are dropped.
  zylocalconfig = commonmakers.localconfig ? commonmakers.localconfig() : noobject<zylocalconfigdefn>();
}

// zyusercode was handed to the mail object, which is gone by the time the text is cleared.
void shutdowncommon() {
  zycommondata.done();
  zylocalconfig.reset();
  zyfilesfolder.clear();
  masterdatafolder.clear();
  zyusercode.clear();
}
