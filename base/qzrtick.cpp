/*
 * Times stretches of code into a shared table of slots: a start call stamps a slot, and the
 * matching stop call reads the same replaceable clock and adds the difference.
 */
#include "base/qzrtick.h"

#include "platform/datetime.h"

std::array<tickslot, tickslotcount + 1> tickslots{};

namespace {

std::function<std::int64_t()>& tickclock() {
  static std::function<std::int64_t()> clock;
  return clock;
}

std::int64_t ticknow() { return tickclock() ? tickclock()() : platform::tickcount(); }

bool validslot(int slot) { return slot >= 1 && slot <= tickslotcount; }

}  // namespace

void settickclock(std::function<std::int64_t()> clock) { tickclock() = std::move(clock); }

void starttick(int slot) {
  if (!validslot(slot)) return;
  tickslots[static_cast<std::size_t>(slot)].start = ticknow();
}

void stoptick(int slot) {
  if (!validslot(slot)) return;
  tickslot& s = tickslots[static_cast<std::size_t>(slot)];
  // 32-bit counters wrap as they would on the original's integers, without overflow.
  s.count = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.count) + 1u);
  // Only the low 32 bits of the difference are kept: a start at 1000 and a stop at 1250 add 250 to
  // total.
  const auto elapsed = static_cast<std::uint32_t>(ticknow() - s.start);
  s.total = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.total) + elapsed);
}
