/*
 * Fills a shared set of user-visible texts for the current language. A table pairs each text
 * member with its English wording, and one pass hands every pair to the message reader after the
 * language file has been read. Code that shows these texts needs the load to have run first.
 */
#include "tables/zylangmess.h"

#include <utility>

#include "base/langfile.h"
#include "base/zycommon.h"

zylangmessdefn zylangs;

void zylangmessdefn::loadzylangs() {
  // A filled fullrimmess marks the set as loaded, so repeated calls cost nothing. It also means
  // that a later change of currentlangcode does not reload an object already filled.
  if (!fullrimmess.empty()) return;
  using M = zylangmessdefn;
  // Pointers to members name a field without naming an object, so this one static table serves
  // whichever instance is being loaded. A new text needs its row here to be filled.
  static const std::pair<std::string M::*, const char*> texts[] = {
      {&M::fullrimmess, "Fullrim"},
      {&M::supramess, "Supra"},
      {&M::rimlessmess, "Rimless"},
      {&M::gJobSentforCoatingmess, "Sent for coating"},
      {&M::gPleaseselectSuppliermess, "Please select supplier"},
      {&M::gNotfoundmess, " not found"},
      {&M::gJobcompletedmess, "Job Completed"},
      {&M::gjobdeletedmess, "Job Deleted"},
      {&M::gUnpriceditemsmess, "There are unpriced items"},
      {&M::gLockedmess, "Locked"},
      {&M::gAreyousuremess1, "Are you sure?"},
      {&M::gLiveJobmess, "Live Job"},
      {&M::gNotalivejobmess, "Not a live job"},
      {&M::gOldOrdermess, "Old Order"},
      {&M::gNoCoatonOrdermess, "The job is without a coating"},
      {&M::gNorecordsfoundmess, "No Records found"},
      {&M::grightmess, "Right"},
      {&M::gleftmess, "Left"},
      {&M::gframemess, "Frame"},
      {&M::gbothmess, "Both"},
      {&M::gNoOrdersfoundmess, "No Orders found"},
      {&M::gSentmess, "Sent"},
      {&M::gTotalmess, "Total"},
      {&M::gGrandmess, "Grand"},
      {&M::gNettmess, "Nett"},
      {&M::gPostagemess, "Postage"},
      {&M::gCorrectmess, "Correct"},
      {&M::gConfirmmess, "Confirm"},
      {&M::gContinuemess, "Continue?"},
      {&M::gLargesearchmess, "Large Search"},
      {&M::gPasswordmess, "Password"},
      {&M::gUnknownmess, "Unknown"},
      {&M::gWantedmess, "Wanted"},
      {&M::gReturngoodsintostock, "Return goods into stock"},
      {&M::gPricequerySetmess, pricequerysettext},
      {&M::gPricequeryUnsetmess, pricequeryunsettext},
      {&M::gIncompatiblemess, incompatibletext},
      {&M::gCompletedmess, "Completed"},
      {&M::gRepairmess, "Repair"},
      {&M::gGlazeSendOutmess, "Glaze send out"},
      {&M::gNotsetmess, "Not set"},
      {&M::gCustomerTownmess, "Town"},
      {&M::gCustomerAddress1mess, "Address 1"},
      {&M::gCustomerNamemess, "Name"},
      {&M::gCustomerPostcodemess, "Post code"},
      {&M::gCustomerCountymess, "County"},
      {&M::gCurrentmess, "Current"},
  };
  langmessdefn mess("", zyfilesfolder, "zylang", currentlangcode, langwritemode);
  // The file has to be read before the loop, which looks up its messages through the same object.
  mess.langrec->readlangfile("zylang", mess.alangcode);
  for (const auto& [field, text] : texts) mess.readmessage(this->*field, text);
}
