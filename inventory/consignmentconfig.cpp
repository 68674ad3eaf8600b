/*
 * Keeps two pairs of parallel lists, code with name and code with account text, and moves them to
 * and from the settings under two prefixes. The lookups read only these lists, so finddata or the
 * add methods have to fill them first. An account text stays whole in its list and is cut into
 * accounts at each lookup.
 */
#include "inventory/consignmentconfig.h"

#include "base/qzrlines.h"
#include "platform/textcodec.h"
#include "tables/zydataapp.h"

namespace {

bool accountdelimiter(char c) {
  // The cast keeps bytes above 127, negative where char is signed, from passing as blanks; tabs
  // and line ends do split.
  return c == ';' || c == ',' || c == ':' || c == '|' || c == '/' ||
         static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

void tconsignmentconfig::finddata() {
  if (dataloaded) return;
  dataloaded = true;
  tzysettings* settings = zydataappassigned() ? getsettingsobj() : nullptr;
  if (!settings) return;
  settings->findmatchingid(nameprefix, &codematch, &valuematch);
  settings->findmatchingid(accountprefix, &acccodematch, &accvaluematch);
}

bool tconsignmentconfig::savedata() {
  tzysettings* settings = zydataappassigned() ? getsettingsobj() : nullptr;
  bool result = settings != nullptr;
  if (settings) {
    result = settings->setmatchingid(nameprefix, &codematch, &valuematch) && result;
    // The call stands before "&& result", so the accounts are written even when the names failed.
    result = settings->setmatchingid(accountprefix, &acccodematch, &accvaluematch) && result;
  }
  // The next finddata reads the settings again.
  dataloaded = false;
  return result;
}

void tconsignmentconfig::clear() {
  codematch.Clear();
  valuematch.Clear();
  acccodematch.Clear();
  accvaluematch.Clear();
  dataloaded = false;
}

void tconsignmentconfig::addconsignment(const std::string& acode, const std::string& adescrip) {
  codematch.Add(acode);
  valuematch.Add(adescrip);
}

void tconsignmentconfig::addcustomer(const std::string& acode, const std::string& aaccount) {
  acccodematch.Add(acode);
  accvaluematch.Add(aaccount);
}

StringList tconsignmentconfig::splitaccounts(const std::string& accounttext) {
  StringList out;
  std::string current;
  for (char c : accounttext) {
    if (accountdelimiter(c)) {
      // Delimiters in a row give no empty account: "12; 34" yields "12" and "34".
      if (!current.empty()) out.Add(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.Add(current);
  return out;
}

std::string tconsignmentconfig::hasconsignment(const std::string& acusno) const {
  const std::string account = platform::trimmed(acusno);
  std::string result;
  if (account.empty()) return result;
  for (int i = 0; i < accvaluematch.Count() && i < acccodematch.Count(); ++i) {
    // Splitting first keeps account "200" from matching a text such as "2001;100".
    if (splitaccounts(accvaluematch[i]).IndexOf(account) < 0) continue;
    if (acccodematch[i].empty()) continue;
    addfield(result, acccodematch[i], ':');
  }
  return result;
}

std::string tconsignmentconfig::findconsignmentname(const std::string& acode) const {
  if (acode.empty()) return "Head Office";
  const int at = codematch.IndexOf(acode);
  if (at >= 0 && at < valuematch.Count()) return valuematch[at];
  return acode;
}
