/*
 * Translates between country names and codes and works out the customs protocol between two zones.
 * The embedded text is turned into a name and value list that answers in both directions and is
 * filled on the first lookup. For customs, a country text is cut to a two-letter code, the code
 * and postcode give a zone, and a pair of zones gives an index into customsprotocolnames. The zone
 * spellings, the entries of that array and their order therefore depend on each other.
 */
#include "db/countries.h"

#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "platform/textcodec.h"

// clang-format off
const char* const countrylisttext =
    "Name,Code"
    "|Afghanistan,AF"
    "|Åland Islands,AX"
    "|Albania,AL"
    "|Algeria,DZ"
    "|American Samoa,AS"
    "|Andorra,AD"
    "|Angola,AO"
    "|Anguilla,AI"
    "|Antarctica,AQ"
    "|Antigua and Barbuda,AG"
    "|Argentina,AR"
    "|Armenia,AM"
    "|Aruba,AW"
    "|Australia,AU"
    "|Austria,AT"
    "|Azerbaijan,AZ"
    "|Bahamas,BS"
    "|Bahrain,BH"
    "|Bangladesh,BD"
    "|Barbados,BB"
    "|Belarus,BY"
    "|Belgium,BE"
    "|Belize,BZ"
    "|Benin,BJ"
    "|Bermuda,BM"
    "|Bhutan,BT"
    "|\"Bolivia, Plurinational State of\",BO"
    "|\"Bonaire, Sint Eustatius and Saba\",BQ"
    "|Bosnia and Herzegovina,BA"
    "|Botswana,BW"
    "|Bouvet Island,BV"
    "|Brazil,BR"
    "|British Indian Ocean Territory,IO"
    "|Brunei Darussalam,BN"
    "|Bulgaria,BG"
    "|Burkina Faso,BF"
    "|Burundi,BI"
    "|Cambodia,KH"
    "|Cameroon,CM"
    "|Canada,CA"
    "|Cape Verde,CV"
    "|Cayman Islands,KY"
    "|Central African Republic,CF"
    "|Chad,TD"
    "|Chile,CL"
    "|China,CN"
    "|Christmas Island,CX"
    "|Cocos (Keeling) Islands,CC"
    "|Colombia,CO"
    "|Comoros,KM"
    "|Congo,CG"
    "|\"Congo, the Democratic Republic of the\",CD"
    "|Cook Islands,CK"
    "|Costa Rica,CR"
    "|Côte d'Ivoire,CI"
    "|Croatia,HR"
    "|Cuba,CU"
    "|Curaçao,CW"
    "|Cyprus,CY"
    "|Czech Republic,CZ"
    "|Denmark,DK"
    "|Djibouti,DJ"
    "|Dominica,DM"
    "|Dominican Republic,DO"
    "|Ecuador,EC"
    "|Egypt,EG"
    "|El Salvador,SV"
    "|Equatorial Guinea,GQ"
    "|Eritrea,ER"
    "|Estonia,EE"
    "|Ethiopia,ET"
    "|Falkland Islands (Malvinas),FK"
    "|Faroe Islands,FO"
    "|Fiji,FJ"
    "|Finland,FI"
    "|France,FR"
    "|French Guiana,GF"
    "|French Polynesia,PF"
    "|French Southern Territories,TF"
    "|Gabon,GA"
    "|Gambia,GM"
    "|Georgia,GE"
    "|Germany,DE"
    "|Ghana,GH"
    "|Gibraltar,GI"
    "|Greece,GR"
    "|Greenland,GL"
    "|Grenada,GD"
    "|Guadeloupe,GP"
    "|Guam,GU"
    "|Guatemala,GT"
    "|Guernsey,GG"
    "|Guinea,GN"
    "|Guinea-Bissau,GW"
    "|Guyana,GY"
    "|Haiti,HT"
    "|Heard Island and McDonald Islands,HM"
    "|Holy See (Vatican City State),VA"
    "|Honduras,HN"
    "|Hong Kong,HK"
    "|Hungary,HU"
    "|Iceland,IS"
    "|India,IN"
    "|Indonesia,ID"
    "|\"Iran, Islamic Republic of\",IR"
    "|Iraq,IQ"
    "|Ireland,IE"
    "|Isle of Man,IM"
    "|Israel,IL"
    "|Italy,IT"
    "|Jamaica,JM"
    "|Japan,JP"
    "|Jersey,JE"
    "|Jordan,JO"
    "|Kazakhstan,KZ"
    "|Kenya,KE"
    "|Kiribati,KI"
    "|\"Korea, Democratic People's Republic of\",KP"
    "|\"Korea, Republic of\",KR"
    "|Kuwait,KW"
    "|Kyrgyzstan,KG"
    "|Lao People's Democratic Republic,LA"
    "|Latvia,LV"
    "|Lebanon,LB"
    "|Lesotho,LS"
    "|Liberia,LR"
    "|Libya,LY"
    "|Liechtenstein,LI"
    "|Lithuania,LT"
    "|Luxembourg,LU"
    "|Macao,MO"
    "|\"Macedonia, the Former Yugoslav Republic of\",MK"
    "|Madagascar,MG"
    "|Malawi,MW"
    "|Malaysia,MY"
    "|Maldives,MV"
    "|Mali,ML"
    "|Malta,MT"
    "|Marshall Islands,MH"
    "|Martinique,MQ"
    "|Mauritania,MR"
    "|Mauritius,MU"
    "|Mayotte,YT"
    "|Mexico,MX"
    "|\"Micronesia, Federated States of\",FM"
    "|\"Moldova, Republic of\",MD"
    "|Monaco,MC"
    "|Mongolia,MN"
    "|Montenegro,ME"
    "|Montserrat,MS"
    "|Morocco,MA"
    "|Mozambique,MZ"
    "|Myanmar,MM"
    "|Namibia,NA"
    "|Nauru,NR"
    "|Nepal,NP"
    "|Netherlands,NL"
    "|New Caledonia,NC"
    "|New Zealand,NZ"
    "|Nicaragua,NI"
    "|Niger,NE"
    "|Nigeria,NG"
    "|Niue,NU"
    "|Norfolk Island,NF"
    "|Northern Mariana Islands,MP"
    "|Norway,NO"
    "|Oman,OM"
    "|Pakistan,PK"
    "|Palau,PW"
    "|\"Palestine, State of\",PS"
    "|Panama,PA"
    "|Papua New Guinea,PG"
    "|Paraguay,PY"
    "|Peru,PE"
    "|Philippines,PH"
    "|Pitcairn,PN"
    "|Poland,PL"
    "|Portugal,PT"
    "|Puerto Rico,PR"
    "|Qatar,QA"
    "|Réunion,RE"
    "|Romania,RO"
    "|Russian Federation,RU"
    "|Rwanda,RW"
    "|Saint Barthélemy,BL"
    "|\"Saint Helena, Ascension and Tristan da Cunha\",SH"
    "|Saint Kitts and Nevis,KN"
    "|Saint Lucia,LC"
    "|Saint Martin (French part),MF"
    "|Saint Pierre and Miquelon,PM"
    "|Saint Vincent and the Grenadines,VC"
    "|Samoa,WS"
    "|San Marino,SM"
    "|Sao Tome and Principe,ST"
    "|Saudi Arabia,SA"
    "|Senegal,SN"
    "|Serbia,RS"
    "|Seychelles,SC"
    "|Sierra Leone,SL"
    "|Singapore,SG"
    "|Sint Maarten (Dutch part),SX"
    "|Slovakia,SK"
    "|Slovenia,SI"
    "|Solomon Islands,SB"
    "|Somalia,SO"
    "|South Africa,ZA"
    "|South Georgia and the South Sandwich Islands,GS"
    "|South Sudan,SS"
    "|Spain,ES"
    "|Sri Lanka,LK"
    "|Sudan,SD"
    "|Suriname,SR"
    "|Svalbard and Jan Mayen,SJ"
    "|Swaziland,SZ"
    "|Sweden,SE"
    "|Switzerland,CH"
    "|Syrian Arab Republic,SY"
    "|\"Taiwan, Province of China\",TW"
    "|Tajikistan,TJ"
    "|\"Tanzania, United Republic of\",TZ"
    "|Thailand,TH"
    "|Timor-Leste,TL"
    "|Togo,TG"
    "|Tokelau,TK"
    "|Tonga,TO"
    "|Trinidad and Tobago,TT"
    "|Tunisia,TN"
    "|Turkey,TR"
    "|Turkmenistan,TM"
    "|Turks and Caicos Islands,TC"
    "|Tuvalu,TV"
    "|Uganda,UG"
    "|Ukraine,UA"
    "|United Arab Emirates,AE"
    "|United Kingdom,GB"
    "|United States,US"
    "|United States Minor Outlying Islands,UM"
    "|Uruguay,UY"
    "|Uzbekistan,UZ"
    "|Vanuatu,VU"
    "|\"Venezuela, Bolivarian Republic of\",VE"
    "|Viet Nam,VN"
    "|\"Virgin Islands, British\",VG"
    "|\"Virgin Islands, U.S.\",VI"
    "|Wallis and Futuna,WF"
    "|Western Sahara,EH"
    "|Yemen,YE"
    "|Zambia,ZM"
    "|Zimbabwe,ZW";
// clang-format on

const std::array<std::string, 8> customsprotocolnames = {
    "", "Export", "GB to NI", "GB to EU", "NI to GB", "NI to EU", "EU to GB", "EU to NI"};

namespace {

// Codes are matched exactly, in upper case, and Greece is "GR". Removing a member means lowering
// the stated size too, since a spare slot would hold a null pointer for iseucountry to compare
// with.
constexpr std::array<const char*, 27> eumembers = {
    "AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR", "DE", "GR", "HU", "IE",
    "IT", "LV", "LT", "LU", "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE"};

}  // namespace

void loadcountrylist(tnamevaluelist& list) {
  StringList entries;
  // Entries are parted by "|" because names may hold commas; those names stand in quotes, so the
  // split at "," must keep a quoted name such as "Bolivia, Plurinational State of" in one piece.
  splitnonempty(countrylisttext, '|', entries);
  StringList namecodes;
  StringList parts;
  for (const std::string& entry : entries) {
    splitline(entry, parts, ',');
    namecodes.Add(listitem(parts, 0) + "=" + listitem(parts, 1));
  }
  StringList codenames;
  // The list gets each pair twice, first as "FR=France" and then as "France=FR", so one getvalue
  // call serves either direction.
  swapnamesvalues(namecodes, codenames);
  codenames.AddStrings(namecodes);
  list.importlist(codenames);
}

void loadcountrylist(std::unique_ptr<tnamevaluelist>& list) {
  // A missing list is created, but an existing one is loaded again even when it already has
  // entries.
  if (!list) list = std::make_unique<tnamevaluelist>();
  loadcountrylist(*list);
}

std::string lookupcountry(tnamevaluelist& list, const std::string& key) {
  // An empty list is filled here, which is why it is taken by non-const reference; a list holding
  // any entry is used as it stands. A key that is not found comes back unchanged, so "XX" gives
  // "XX".
  if (list.count() == 0) loadcountrylist(list);
  return list.namepresent(key) ? list.getvalue(key) : key;
}

std::string lookupcountry(std::unique_ptr<tnamevaluelist>& list, const std::string& key) {
  // Creating the list empty is enough, because the other overload loads it when the count is 0.
  if (!list) list = std::make_unique<tnamevaluelist>();
  return lookupcountry(*list, key);
}

bool iseucountry(const std::string& code) {
  for (const char* member : eumembers)
    if (code == member) return true;
  return false;
}

std::string tidycountrycode(const std::string& text) {
  // Cut by characters, not bytes: the "Å" of "Åland" takes two bytes in UTF-8, so a cut at two
  // bytes would keep one letter.
  const std::u32string chars = platform::utf8to32(text);
  const std::string code = platform::utf32to8(chars.substr(0, 2));
  // A missing country counts as "GB", and so does "UK"; "GBR" has already been cut to "GB". Case
  // is left alone, so "uk" stays "uk".
  if (code.empty() || code == "UK") return "GB";
  return code;
}

std::string customszone(const std::string& postcode, const std::string& code) {
  if (code == "GB") return samestart(postcode, "BT") ? "NI" : "GB";
  // Members share the zone "EU", so "FR" and "DE" fall together; a code outside it, such as "US",
  // is its own zone. The postcode plays no part here.
  return iseucountry(code) ? "EU" : code;
}

// Takes the country as entered: "UK" with a postcode starting "BT" becomes "GB" and then "NI".
// customszone itself expects a tidied code.
std::string postcodezone(const std::string& postcode, const std::string& country) {
  return customszone(postcode, tidycountrycode(country));
}

int customsprotocol(const std::string& fromzone, const std::string& tozone) {
  // Equal zones need no protocol: "FR" to "DE" is "EU" to "EU" and gives 0, whose name is empty.
  if (fromzone == tozone) return 0;
  // The search starts at 2 because 0 and 1 are the results for equal zones and for no match. "GB"
  // to "EU" builds "GB to EU" and returns 3; "GB" to "US" has no entry and returns 1, "Export".
  // Rewording or reordering the names changes these results.
  for (int p = 2; p < static_cast<int>(customsprotocolnames.size()); ++p)
    if (customsprotocolnames[p] == fromzone + " to " + tozone) return p;
  return 1;
}

std::string customsprotocolname(int protocol) {
  // An index outside the array gives an empty name, the same as protocol 0.
  if (protocol < 0 || protocol >= static_cast<int>(customsprotocolnames.size())) return {};
  return customsprotocolnames[protocol];
}
