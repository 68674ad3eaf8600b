// Timing slots: a table of 100 slots (numbered 1 to 100) that add up how often and for how
// long a stretch of code ran. starttick marks the start, stoptick adds the milliseconds since.
// Slots start at zero and are only ever added to; numbers outside 1 to 100 are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

struct tickslot {
  std::int32_t count = 0;  // number of stoptick calls
  std::int64_t start = 0;  // tick count at the last starttick
  std::int32_t total = 0;  // milliseconds added up
};

constexpr int tickslotcount = 100;

// Slot n is tickslots[n]; element 0 is not used.
extern std::array<tickslot, tickslotcount + 1> tickslots;

void starttick(int slot);
void stoptick(int slot);

// The tick count in milliseconds the slots read: platform::tickcount() unless a test sets
// another (an empty function restores it).
void settickclock(std::function<std::int64_t()> clock);
