/*
 * Translates frame type numbers to descriptions and codes and back. A number below 100 is looked
 * up as an index into a fixed table; from 100 on, the number less 100 indexes two outside lists,
 * reached through global pointers that are read afresh on each call.
 */
#include "order/frametypes.h"

#include <array>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "platform/textcodec.h"

const StringList* additionalglazecodes = nullptr;
const StringList* additionalglazedescrips = nullptr;

namespace {

struct frametype {
  const char* description;
  const char* code;
};

// A row's position is its frame type number, so moving a row changes what existing numbers mean.
// Fewer than nine rows would leave null pointers, which cannot become a std::string.
constexpr std::array<frametype, 9> frametypes = {{{"Plastic", "PL"},
                                                  {"Metal", "MT"},
                                                  {"Supra", "NS"},
                                                  {"Rimless", "RL"},
                                                  {"Thick Supra", "ND"},
                                                  {"Plastic Cold", "PC"},
                                                  {"Plastic Safety", "PS"},
                                                  {"Metal Safety", "MS"},
                                                  {"Thick Rimless", "AT"}}};

constexpr int firstadditional = 100;

bool builtin(int n) { return n >= 0 && n < static_cast<int>(frametypes.size()); }

// Both lists are needed to speak of an additional type.
bool additionalset() { return additionalglazecodes && additionalglazedescrips; }

}  // namespace

std::string frametypestr(int n, const std::string& /*text*/) {
  if (builtin(n)) return frametypes[n].description;
  if (n >= firstadditional && additionalset())
    return listitem(*additionalglazedescrips, n - firstadditional);
  return {};
}

std::string frametypetocode(int n, const std::string& /*text*/) {
  if (builtin(n)) return frametypes[n].code;
  if (n >= firstadditional && additionalset())
    return listitem(*additionalglazecodes, n - firstadditional);
  return inttotext(n);
}

int frametypefromstr(const std::string& text) {
  for (std::size_t i = 0; i < frametypes.size(); ++i)
    if (platform::sametext(text, frametypes[i].description)) return static_cast<int>(i);
  // The table goes first, so a description found in both places gives the built-in number. A match
  // at entry 2 of the list gives 102.
  if (additionalset()) {
    const int i = indexoftext(*additionalglazedescrips, text);
    if (i >= 0) return firstadditional + i;
  }
  return -1;
}

// Searches the table alone: a code found just in the additional list gives -1.
int frametypefromcode(const std::string& code) {
  for (std::size_t i = 0; i < frametypes.size(); ++i)
    if (code == frametypes[i].code) return static_cast<int>(i);
  return -1;
}
