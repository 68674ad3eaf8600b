// Country names and codes, EU membership, customs zones and protocols.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "base/qzrlines.h"
#include "db/countries.h"

namespace {

// Entries part at '|' and each reads name, comma, code. Entry 0 is the heading, so 250 entries
// mean 249 countries and the loop starts at 1.
TEST(Countries, ListHoldsTheStandardsCountriesOnceEachAfterTheHeader) {
  StringList entries;
  splitnonempty(countrylisttext, '|', entries);
  ASSERT_EQ(entries.Count(), 250);
  EXPECT_EQ(entries[0], "Name,Code");
  std::set<std::string> codes, names;
  StringList parts;
  for (int i = 1; i < entries.Count(); ++i) {
    splitline(entries[i], parts, ',');
    // Names such as "Korea, Republic of" hold a comma of their own and must still come out as one
    // part. The assertion stops the test here because parts[1] is read next.
    ASSERT_EQ(parts.Count(), 2) << entries[i];
    EXPECT_EQ(parts[1].size(), 2u) << entries[i];
    codes.insert(parts[1]);
    names.insert(parts[0]);
  }
  // A set drops repeats, so 249 codes and 249 names from 249 entries prove that none occurs twice.
  EXPECT_EQ(codes.size(), 249u);
  EXPECT_EQ(names.size(), 249u);
}

TEST(Countries, LookupGoesBothWays) {
  // Starts out null and is handed to every lookup, so the first call builds the list and the later
  // ones work on the same object.
  std::unique_ptr<tnamevaluelist> list;
  struct Case {
    std::string key, expected;
  } cases[] = {
      {"DE", "Germany"},
      {"Germany", "DE"},
      {"LT", "Lithuania"},
      {"KR", "Korea, Republic of"},
      {"Korea, Republic of", "KR"},
      {"Virgin Islands, British", "VG"},
      {"Åland Islands", "AX"},
      {"CI", "Côte d'Ivoire"},
      {"CW", "Curaçao"},
      {"Cape Verde", "CV"},
      {"SZ", "Swaziland"},
      {"Czech Republic", "CZ"},
      {"MK", "Macedonia, the Former Yugoslav Republic of"},
      {"GB", "United Kingdom"},
      {"Name", "Code"},  // the header comes in too
      {"Code", "Name"},
      {"Atlantis", "Atlantis"},  // not in the list: unchanged
      {"de", "de"},              // codes and names match exactly
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lookupcountry(list, c.key), c.expected) << c.key;
  ASSERT_TRUE(list);  // made on first use
  // Each of the 250 entries is held twice, code to name and name to code, which makes 500. More
  // would mean that repeated lookups add to the list.
  EXPECT_EQ(list->count(), 2 * 250);
}

TEST(Countries, EuMembershipIsTheTwentySevenUpperCaseCodes) {
  StringList entries;
  splitnonempty(countrylisttext, '|', entries);
  int members = 0;
  StringList parts;
  for (int i = 1; i < entries.Count(); ++i) {
    splitline(entries[i], parts, ',');
    if (iseucountry(parts[1])) ++members;
  }
  // The count and the 27 codes named below pin the set together: with all of those accepted, no
  // other code in the list can be a member.
  EXPECT_EQ(members, 27);
  for (const char* code :
       {"AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR", "DE", "GR", "HU", "IE",
        "IT", "LV", "LT", "LU", "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE"})
    EXPECT_TRUE(iseucountry(code)) << code;
  // "de" and "Lt" fail on case alone, and "DEU" shows that a member code at the start of a longer
  // text is not enough.
  for (const char* code : {"GB", "LI", "CH", "NO", "de", "Lt", "", "DEU"})
    EXPECT_FALSE(iseucountry(code)) << code;
}

// An empty text and exactly "UK" become "GB". Other texts are cut to two characters with their
// case kept and no check against the country list. Characters are counted, not bytes: "Ål" takes
// three bytes in UTF-8.
TEST(Countries, TidyCountryCode) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"", "GB"},
      {"UK", "GB"},
      {"uk", "uk"},
      {"DE", "DE"},
      {"DEU", "DE"},
      {"Germany", "Ge"},
      {"United Kingdom", "Un"},
      {"Åland", "Ål"},
      {"F", "F"},
  };
  for (const Case& c : cases) EXPECT_EQ(tidycountrycode(c.text), c.expected) << c.text;
}

// The postcode matters for GB only: "BT7 1NN" gives NI with GB but EU with IE. A member code gives
// EU, and others, such as US, stand for themselves.
TEST(Countries, CustomsZones) {
  struct Case {
    std::string postcode, code, expected;
  } cases[] = {
      {"BT7 1NN", "GB", "NI"}, {"bt7 1nn", "GB", "NI"},  // case does not matter
      {"B", "GB", "NI"},  // shorter than "BT" but agreeing with its start
      {"", "GB", "GB"},        {"SW1A 1AA", "GB", "GB"}, {"BT7 1NN", "IE", "EU"},
      {"10115", "DE", "EU"},   {"10001", "US", "US"},    {"", "CH", "CH"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(customszone(c.postcode, c.code), c.expected) << c.postcode << " " << c.code;
  // postcodezone takes the country as typed: "UK" and an empty text count as GB here, so the BT
  // postcode decides.
  EXPECT_EQ(postcodezone("BT1 1AA", "UK"), "NI");
  EXPECT_EQ(postcodezone("BT1 1AA", ""), "NI");
  EXPECT_EQ(postcodezone("EH1 1AA", "GB"), "GB");
  EXPECT_EQ(postcodezone("75001", "FR"), "EU");
  EXPECT_EQ(postcodezone("75001", "France"), "Fr");  // a name only gives its first letters
}

// Equal zones give 0. Between GB, NI and EU each direction has its own number, so GB to NI is 2
// but NI to GB is 4. A pair with an outside zone gives 1 either way.
TEST(Countries, CustomsProtocolsAndTheirNames) {
  struct Case {
    std::string from, to;
    int protocol;
    std::string name;
  } cases[] = {
      {"GB", "GB", 0, ""},         {"EU", "EU", 0, ""},         {"US", "US", 0, ""},
      {"GB", "NI", 2, "GB to NI"}, {"GB", "EU", 3, "GB to EU"}, {"NI", "GB", 4, "NI to GB"},
      {"NI", "EU", 5, "NI to EU"}, {"EU", "GB", 6, "EU to GB"}, {"EU", "NI", 7, "EU to NI"},
      {"GB", "US", 1, "Export"},   {"US", "GB", 1, "Export"},   {"EU", "CH", 1, "Export"},
  };
  for (const Case& c : cases) {
    const int p = customsprotocol(c.from, c.to);
    EXPECT_EQ(p, c.protocol) << c.from << " to " << c.to;
    EXPECT_EQ(customsprotocolname(p), c.name) << c.from << " to " << c.to;
  }
  // Numbers on either side of 0 to 7 get an empty name, the same answer as protocol 0.
  EXPECT_EQ(customsprotocolname(8), "");
  EXPECT_EQ(customsprotocolname(-1), "");
}

}  // namespace
