// The glazing defaults object: edging defaults, folders and switches of the glazing output,
// the customer corrections, and default values by lens power from a table of power bands.
// One global instance exists while the program runs. Also the VCA lab settings record.
//
// Power bands: powertitle and every line of powervals are split at powerdelim; in a band
// line, fields 2 and 3 (counting from 1) are the lowest and highest power of the band
// (dioptres), and fields 4 onward are values named by the same fields of powertitle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "base/tnamevaluelist.h"

class tGlazingcorrection;

struct zyglazedefaults {
  std::string pinb, fpinb, pinbrim, fpinbrim, pinbsup, fpinbsup, pinbglass, fpinbglass,
      groovebevelmethod, gdepth, gwidth, ndgdepth, ndgwidth, defbevel, bevmmm, bevmpc;
  bool polishrim = false, polishsupra = false, polishpoly = false, polishtrivex = false,
       polishhiindex = false;
  std::int32_t ColdGlazeCorr = 0;
  bool bespokemfram = false, bespokemframloaded = false;
  std::string bespokemframname;
  std::unique_ptr<StringList> bespokemframaccounts, bespokemframlist;
  std::unique_ptr<tnamevaluelist> bespokemframnv;
  std::int32_t rimadjustmetal = 0, rimadjustplastic = 0;
};

class zyglazedatadefn {
 public:
  zyglazedatadefn();
  zyglazedatadefn(const zyglazedatadefn&) = delete;
  zyglazedatadefn& operator=(const zyglazedatadefn&) = delete;

  zyglazedefaults df;
  bool monitoringnewjobs = false;
  std::int32_t minjoblength = 0;
  bool evenformat = false, dropleadingzeros = false, RemoveFramfromglazingfile = false,
       AddFramtoglazingfile = false, usejobnumberforfiles = false, Testmode = false;
  std::string vcaext, testfolder, vcafolder, externalfolder, hotelvcafolder;
  tGlazingcorrection* customercorr = nullptr;  // not owned
  bool UseLnamConversion = false;
  std::int32_t smartcurvelimit = 0, smartapplyabove = 0, smartapplybelow = 0, smartcyllimit = 0;
  bool externaltrayonly = false, ochtequalseght = false, ochtequalseght2 = false,
       adddecbyprism = false, sendframcode = false;
  std::string unwantedtagstr;
  char powerdelim = ',';
  std::string powertitle;
  std::unique_ptr<StringList> powervals;
  bool bcocisfcoc = true;

  // alist (emptied first) receives name=value for each value of the first band that holds the
  // power (hundredths of a dioptre, limits included); false when no band holds it.
  bool finddefaultsforpower(int power, StringList& alist) const;
};

// The glazing defaults of the program.
zyglazedatadefn& zyglazedata();

struct VCALabsettingsdefn {
  char LensProbecode = '\0';
  std::string IQRingHt, IQRingdia;
  bool IQMatchfront = false;
  std::string MaxPrism;

  // The lab defaults of the first four values; MaxPrism is left as it is.
  void init();
};

// The VCA lab settings of the program.
VCALabsettingsdefn& VCALabsettings();
