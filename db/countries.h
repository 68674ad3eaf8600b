// Countries: the lookup between country names and their two-letter codes, membership of the
// European Union, and the customs zones and protocols of a shipment since the United Kingdom
// left the EU.
//
// Customs zones: "GB" (Great Britain), "NI" (Northern Ireland: a GB address whose postcode
// begins with "BT"), "EU" (any member state), or the country's own code for any other
// country. A protocol tells which formalities apply from the sender's zone to the receiver's:
// 0 none (same zone), 1 "Export" (any other pair), 2 "GB to NI", 3 "GB to EU", 4 "NI to GB",
// 5 "NI to EU", 6 "EU to GB", 7 "EU to NI".
#pragma once

#include <array>
#include <memory>
#include <string>

#include "base/tnamevaluelist.h"

// The country list of ISO 3166-1 (249 countries, the edition that still names "Cape Verde",
// "Swaziland", "Czech Republic" and "Macedonia, the Former Yugoslav Republic of"), as one
// text: entries separated by "|", each a name and a code separated by ",", a name holding a
// comma in double quotes; the first entry is the header "Name,Code". Alphabetical by name.
extern const char* const countrylisttext;

// The names of the eight customs protocols, by number.
extern const std::array<std::string, 8> customsprotocolnames;

// The code of a country name or the name of a code (the header too: "Name" gives "Code").
// The list is created when missing and filled on first use; a key that is not in it comes
// back unchanged. Names and codes are matched as the list matches them (exactly).
std::string lookupcountry(std::unique_ptr<tnamevaluelist>& list, const std::string& key);
std::string lookupcountry(tnamevaluelist& list, const std::string& key);
// Fills the list with a code=name entry for every country followed by a name=code entry.
void loadcountrylist(std::unique_ptr<tnamevaluelist>& list);
void loadcountrylist(tnamevaluelist& list);

// One of the 27 member codes, exactly (upper case).
bool iseucountry(const std::string& code);
// The first two characters of the text; "GB" for an empty text and for exactly "UK".
std::string tidycountrycode(const std::string& text);
// The customs zone of an address: for "GB" "NI" when the postcode and "BT" agree at the start
// (ignoring case, over the shorter length), else "GB"; "EU" for a member; else the code.
std::string customszone(const std::string& postcode, const std::string& code);
// customszone of the postcode and the tidied country.
std::string postcodezone(const std::string& postcode, const std::string& country);
// The protocol number from one zone to another (see above).
int customsprotocol(const std::string& fromzone, const std::string& tozone);
// The protocol's name; empty outside 0 to 7.
std::string customsprotocolname(int protocol);
