// The lab's shared screen words ("zylang"): 47 texts with English defaults, translated through
// the language file of the set "zylang" in the business data folder. The one record, zylangs,
// is empty until loadzylangs fills it.
#pragma once

#include <string>

struct zylangmessdefn {
  std::string fullrimmess, supramess, rimlessmess, gJobSentforCoatingmess,
      gPleaseselectSuppliermess, gNotfoundmess, gJobcompletedmess, gjobdeletedmess,
      gUnpriceditemsmess, gLockedmess, gAreyousuremess1, gLiveJobmess, gNotalivejobmess,
      gOldOrdermess, gNoCoatonOrdermess, gNorecordsfoundmess, grightmess, gleftmess,
      gframemess, gbothmess, gNoOrdersfoundmess, gSentmess, gTotalmess, gGrandmess, gNettmess,
      gPostagemess, gCorrectmess, gConfirmmess, gContinuemess, gLargesearchmess,
      gPasswordmess, gUnknownmess, gWantedmess, gReturngoodsintostock, gPricequerySetmess,
      gPricequeryUnsetmess, gIncompatiblemess, gCompletedmess, gRepairmess,
      gGlazeSendOutmess, gNotsetmess, gCustomerTownmess, gCustomerAddress1mess,
      gCustomerNamemess, gCustomerPostcodemess, gCustomerCountymess, gCurrentmess;

  // Fills every text from its English default through the "zylang" language file of
  // zyfilesfolder (language currentlangcode, write mode langwritemode); nothing once filled.
  void loadzylangs();
};

extern zylangmessdefn zylangs;

// Defaults that other screens use on their own.
inline constexpr const char* pricequerysettext = "Set Price Query";
inline constexpr const char* pricequeryunsettext = "Unset Price Query";
inline constexpr const char* incompatibletext = "Incompatible";
