// The small loaders and lookups of the common lab settings record: reason lists, manual
// glazing entries, frame-complete prices, product message codes, post-by-value codes, test
// customers, the tray-number rule, the run's test folder, the report route, the login-day
// test, the process id, the additional glazing codes and the clean-up of a tray's previous
// glazing files. Each loader fills its list once per run, guarded by its own flag in the
// record. The shipping and payment-terms lists are in tables/zycustomersettings.h.
//
// Files are read from the lab's data folder (zyfilesfolder) unless said otherwise; settings
// from the data application object's settings table (none: the defaults).
#pragma once

#include <cstdint>
#include <string>

#include "base/zycommon.h"

class tQZRDatadefn;

// "Redo_Reasons.txt": a first line starting with "!" is dropped, otherwise an empty first
// entry is put in; "Draft_Reasons.txt": an empty first entry when it has lines.
void LoadReasons(zycommondatadefn& c = zycommondata);
// "ManualGlazing.txt", sorted.
void LoadManualGlazing(zycommondatadefn& c = zycommondata);
// "Frame_Complete_Pricing.txt"; Save writes the list back through a temporary file.
void LoadFrameCompletePrices(zycommondatadefn& c = zycommondata);
[[nodiscard]] bool SaveFrameCompletePrices(zycommondatadefn& c = zycommondata);
// The product message lists are filled by the host: the loaders do nothing.
void LoadFrameProdMess(zycommondatadefn& c = zycommondata);
void LoadLensProdMess(zycommondatadefn& c = zycommondata);
void LoadLensOEMess(zycommondatadefn& c = zycommondata);
// Replace the settings families "_FPC", "_LPC", "_LOC" by the code and message lists.
[[nodiscard]] bool SaveFrameProdMess(zycommondatadefn& c = zycommondata);
[[nodiscard]] bool SaveLensProdMess(zycommondatadefn& c = zycommondata);
[[nodiscard]] bool SaveLensOEMess(zycommondatadefn& c = zycommondata);
// The message of a code (the code when none) and the code of a message (the message when none).
std::string readframeprodmess(const std::string& acode, zycommondatadefn& c = zycommondata);
std::string readlensprodmess(const std::string& acode, zycommondatadefn& c = zycommondata);
std::string readlensOEmess(const std::string& acode, zycommondatadefn& c = zycommondata);
std::string readframeprodcode(const std::string& amess, zycommondatadefn& c = zycommondata);
std::string readlensprodcode(const std::string& amess, zycommondatadefn& c = zycommondata);
std::string readlensOEcode(const std::string& amess, zycommondatadefn& c = zycommondata);
// Only while PostbyValuelist is empty: the "PSR-" codes whose value is "V" and an empty item;
// then the first three characters of the "PST-" + "PostprefixWholesale" codes, sorted, once
// each.
void LoadPostbyValue(zycommondatadefn& c = zycommondata);
// Once: "testcustomer.txt" of the program's data folder, and the accounts the customer table
// marks as test customers when it is open.
void loadtestcustomers(zycommondatadefn& c = zycommondata);
bool testcustomer(const std::string& account, zycommondatadefn& c = zycommondata);
// A length between Mintraylength and Maxtraylength (characters) and only digits and letters
// (any alphabet).
bool goodtraynumber(const std::string& atray, zycommondatadefn& c = zycommondata);
// zyfilesfolder + "Testing/" + yymmddhhnnss + "/", made with its parents; one per run.
void MakeTestWorkfolder(zycommondatadefn& c = zycommondata);
std::string GetTestWorkfolder(zycommondatadefn& c = zycommondata);
// Records the route and button; for the route "Reports" the button is added to
// "Reportschosen.txt" of the local folder, which keeps the last 250.
void saveroute(const std::string& proutename, const std::string& pbuttonname,
               zycommondatadefn& c = zycommondata);
// Logged in today, or less than 6 hours ago.
bool Loggedintoday(zycommondatadefn& c = zycommondata);
std::string thisprocess(zycommondatadefn& c = zycommondata);
// The additional frame types whose "EXT2" + code setting starts with "G" become the catalogue
// object's additional glazing codes and descriptions (once per catalogue object).
void LoadAdditionalGlazing(tQZRDatadefn& qzrdata);
// Stores the message type, job number, message data and user in the record's external message
// object and sends it (services/web/externalmess.h); nothing without that object.
void ApplyExternalMessage(int pExternalMessagecode, std::int64_t pJobnum,
                          const std::string& pmessagestr, const std::string& puserid,
                          zycommondatadefn& c = zycommondata);
// Deletes the tray's glazing files (tray + "Tracefileext", default ".oma") in the folders of
// the settings "vcaglazerfolder", "vcaexternalfolder", "hotelvcafolder" and "VCASurffolder"
// ("{files}" is the lab's data folder). Only a tray number that goodtraynumber accepts is
// used, and only a file directly inside a configured folder is deleted.
void removeprevioustrayfiles(const std::string& atray, zycommondatadefn& c = zycommondata);
