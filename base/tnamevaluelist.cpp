/*
 * Keeps name and value pairs in a hash map and moves them to and from lists and files. The setters
 * share one private routine that applies the update policy and leaves its outcome in updstatus,
 * while the counter operation does its own arithmetic on the stored text. Loading a file goes
 * through the list import, and both save operations go through the list export, so sorting and
 * upper-casing behave the same on each route.
 */
#include "base/tnamevaluelist.h"

#include <cstdint>
#include <limits>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "platform/textcodec.h"

namespace {

// Restores namevaluesep when an import with another separator ends, also by an exception.
class SeparatorScope {
 public:
  // The separator is a global, so it stays changed for other code that reads it until this object
  // is destroyed; keep the scope short.
  explicit SeparatorScope(char separator) : saved_(namevaluesep) { namevaluesep = separator; }
  ~SeparatorScope() { namevaluesep = saved_; }
  SeparatorScope(const SeparatorScope&) = delete;
  SeparatorScope& operator=(const SeparatorScope&) = delete;

 private:
  char saved_;
};

}  // namespace

tnamevaluelist::tnamevaluelist(const StringList* alist) {
  if (alist) importlist(alist);
}

std::string tnamevaluelist::normalname(const std::string& aname) const {
  return upcasename ? uppertext(aname) : aname;
}

std::string tnamevaluelist::getvalue(const std::string& aname) const {
  // Trimming goes together with upper-casing here; without upcasename the name must match the
  // stored one exactly, blanks included.
  const std::string name = upcasename ? uppertext(platform::trimmed(aname)) : aname;
  const auto it = dict.find(name);
  return it == dict.end() ? Notpresentcode : it->second;
}

int tnamevaluelist::getvaluelist(const std::string& aname, StringList& alist) {
  listdelim = ';';
  alist.Clear();
  splitline(getvalue(aname), alist, ';');
  return alist.Count();
}

bool tnamevaluelist::update(const std::string& aname, const std::string& avalue, bool mayupdate) {
  listdelim = ';';
  updstatus = 0;
  const std::string name = normalname(aname);
  const auto it = dict.find(name);
  if (it == dict.end()) {
    dict.emplace(name, avalue);
    updstatus = 1;
    return true;
  }
  std::string& held = it->second;
  // An equal value counts as no change under each policy, so saveaslist does not append a value
  // identical to the whole held text.
  if (!mayupdate || held == avalue) return false;
  // saveaslist is asked first, so allowlater has no effect while both are set.
  if (saveaslist) {
    addfield(held, avalue, listdelim);
    updstatus = 2;
  } else if (allowlater) {
    // This compares text, not numbers: "9" replaces "10", but "10" does not replace "9". Dates or
    // numbers need a fixed width with the highest unit first.
    if (avalue > held) {
      held = avalue;
      updstatus = 2;
    }
  } else {
    held = avalue;
    updstatus = 2;
  }
  // False means the name was already held, not that the update was refused; updstatus tells the
  // two apart.
  return false;
}

bool tnamevaluelist::setnamevalue(const std::string& aname, const std::string& avalue) {
  return update(aname, avalue, allowupdate);
}

bool tnamevaluelist::updatenamevalue(const std::string& aname, const std::string& avalue) {
  return update(aname, avalue, true);
}

bool tnamevaluelist::addnamevalue(const std::string& aname, int toadd) {
  listdelim = ';';
  updstatus = 0;
  const std::string name = normalname(aname);
  const auto it = dict.find(name);
  if (it == dict.end()) {
    dict.emplace(name, inttotext(toadd));
    updstatus = 1;
    return true;
  }
  // Added in 64 bits so the limits can be tested after the sum: 2147483647 plus 1 gives
  // 2147483648, which is then stored as 2147483647.
  std::int64_t sum = static_cast<std::int64_t>(texttoint(it->second)) + toadd;
  if (sum > std::numeric_limits<int>::max()) sum = std::numeric_limits<int>::max();
  if (sum < std::numeric_limits<int>::min()) sum = std::numeric_limits<int>::min();
  it->second = inttotext(static_cast<int>(sum));
  updstatus = 2;
  return false;
}

bool tnamevaluelist::removename(const std::string& aname) {
  dict.erase(normalname(aname));
  return true;
}

bool tnamevaluelist::namepresent(const std::string& aname) const {
  return dict.find(normalname(aname)) != dict.end();
}

void tnamevaluelist::exportlist(StringList* alist) const {
  if (!alist) return;
  alist->Clear();
  for (const auto& [name, value] : dict) alist->Add(name + "=" + value);
  if (sortexport) alist->Sort();
}

void tnamevaluelist::importlist(const StringList* alist) {
  if (!alist) return;
  dict.clear();
  for (const std::string& line : *alist) {
    std::string name = namepart(line);
    if (upcasename) name = uppertext(name);
    if (dict.find(name) != dict.end()) continue;
    dict.emplace(std::move(name), upcasevalues ? uppervaluepart(line) : valuepart(line));
  }
}

void tnamevaluelist::importcsvlist(const StringList* alist) {
  if (!alist) return;
  char delimiter = '\0';
  detectdelimiter(*alist, delimiter);
  // Must stay alive until importlist returns, because the lines are split at the global separator.
  SeparatorScope scope(delimiter);
  importlist(alist);
}

void tnamevaluelist::exportnames(StringList& alist, bool aClear) const {
  if (aClear) alist.Clear();
  for (const auto& entry : dict) alist.Add(entry.first);
  if (sortexport) alist.Sort();
}

void tnamevaluelist::exportvalues(StringList& alist, bool aClear) const {
  if (aClear) alist.Clear();
  for (const auto& entry : dict) alist.Add(entry.second);
  // Values are sorted on their own, so with sortexport set, position n here need not belong to
  // name n of exportnames.
  if (sortexport) alist.Sort();
}

void tnamevaluelist::savetofile(const std::string& aname) const {
  StringList lines;
  exportlist(lines);
  savelist(lines, aname);
}

void tnamevaluelist::savetocsv(const std::string& aname) const {
  StringList lines;
  exportlist(lines);
  StringList csv;
  for (const std::string& line : lines) csv.Add(namepart(line) + localelistsep + valuepart(line));
  savelist(csv, aname);
}

void tnamevaluelist::loadfromfile(const std::string& aname) {
  // To read a changed file again under the same name, call clear first, which forgets the name.
  if (aname == fileloaded) return;
  fileloaded = aname;
  StringList lines;
  loadlist(lines, aname);
  importlist(lines);
}

void tnamevaluelist::clear() {
  dict.clear();
  fileloaded.clear();
}
