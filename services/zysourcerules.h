// Supplier source rules: which supplier an order's product goes to, by diameter, days,
// prescription, tint, remote edging and per-rule conditions; a supplier per customer account or
// per tray prefix; and the list of manufacturers whose work is outsourced. The data lives in
// the common lab settings record (base/zycommon.h); each operation works on the record it is
// given (the program's one by default).
//
// The rule file is a delimited text with a header line. Columns: A key (a product code,
// "ACCOUNT:" + account, "TRAY:" + the first two characters of a tray number, or "SplitbyOT"),
// B first supplier, C its largest diameter (0: 99), D its fewest days, E the order-as value,
// F second supplier, G its largest diameter, H its fewest days, I the supplier that edges
// remotely (used when remote edging is possible), J the rule's conditions (for an account rule
// the exclusions it gives), K and L the lowest and highest meridian power and M the largest
// cylinder for the first supplier. The supplier name "remoteedging" stands for remote edging.
#pragma once

#include <string>

#include "base/zycommon.h"

class tQZRDatadefn;

// Loads the rule file once per run; a missing or unreadable file leaves the rules loaded and
// empty.
void loadsourcerules(const std::string& afilename, zycommondatadefn& c = zycommondata);
// The first supplier of the first rule for acode; empty when none.
std::string getsourcefromrules(const std::string& acode, zycommondatadefn& c = zycommondata);
// The supplier for the product acode of the order in qzrdata (diameter adia in mm, adays days,
// tinted or not, remote edging possible or not, the order's exclusions, eye 0 right, else
// left); sets pRxorFin to the rule's order-as value. Empty when no rule gives one.
std::string getsupplierfromsourcerules(const std::string& acode, int adia, int adays,
                                       std::string& pRxorFin, bool tintedorder, bool repossible,
                                       const std::string& exclusions, tQZRDatadefn& qzrdata,
                                       int eyecode, zycommondatadefn& c = zycommondata);
// The supplier by account ("ACCOUNT:" rules, with their exclusions) or by tray prefix.
std::string supplierbyaccount(const std::string& cusno, const std::string& tray,
                              std::string& exclusions, zycommondatadefn& c = zycommondata);
// The outsourced manufacturers from the settings "Outsource" + manufacturer = "1", once per run
// and only with the data application object.
void loadoutsourcelist(zycommondatadefn& c = zycommondata);
bool outsourced(const std::string& amanuf, zycommondatadefn& c = zycommondata);
