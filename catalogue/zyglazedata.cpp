/*
 * Holds the program-wide glazing defaults and lab settings, each built on first use, and looks up
 * default values for a lens power in a table of power bands.
 */
#include "catalogue/zyglazedata.h"

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "catalogue/glazingcorrection.h"

zyglazedatadefn::zyglazedatadefn() : powervals(std::make_unique<StringList>()) {}

bool zyglazedatadefn::finddefaultsforpower(int power, StringList& alist) const {
  alist.Clear();
  if (!powervals) return false;
  StringList titles, fields;
  splitline(powertitle, titles, powerdelim);
  for (const std::string& band : *powervals) {
    splitline(band, fields, powerdelim);
    const int low = texttohundredths(listitem(fields, 1));
    const int high = texttohundredths(listitem(fields, 2));
    if (power < low || power > high) continue;
    // Values start at index 3 and take the title at the same index; overlapping bands are settled
    // by line order, because the search ends with this band.
    for (int i = 3; i < fields.Count(); ++i)
      alist.Add(listitem(titles, i) + "=" + fields.Strings(i));
    return true;
  }
  return false;
}

zyglazedatadefn& zyglazedata() {
  static zyglazedatadefn instance;
  return instance;
}

void VCALabsettingsdefn::init() {
  LensProbecode = '0';
  IQRingHt = "11.80";
  IQRingdia = "60";
  IQMatchfront = false;
}

VCALabsettingsdefn& VCALabsettings() {
  static VCALabsettingsdefn instance;
  return instance;
}
