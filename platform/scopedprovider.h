// A provider replaced for one scope: the clock, a sleeper, a random source, or an entry of the
// start-up wiring. The slot holds the replacement until the scope ends and then the value it
// held before, also when the scope is left by an exception.
#pragma once

#include <type_traits>
#include <utility>

namespace platform {

template <class T>
class scopedprovider {
 public:
  // The type comes from the slot; the replacement converts to it (a lambda, nullptr).
  scopedprovider(T& slot, std::type_identity_t<T> replacement) : slotref(slot), saved(std::move(slot)) {
    slotref = std::move(replacement);
  }
  ~scopedprovider() { slotref = std::move(saved); }
  scopedprovider(const scopedprovider&) = delete;
  scopedprovider& operator=(const scopedprovider&) = delete;

  // Replaces the slot again for the rest of the scope.
  void set(T replacement) { slotref = std::move(replacement); }

 private:
  T& slotref;
  T saved;
};

}  // namespace platform
