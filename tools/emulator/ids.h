#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace emulator {

// True for the canonical UUID text: 8-4-4-4-12 hexadecimal digits, either case.
bool IsUuid(std::string_view text);

// The text with ASCII letters in lower case: the form in which instance,
// key and locker IDs are kept, so that either spelling finds them.
std::string LowerCase(std::string_view text);

// Hands out the IDs of new instances, keys and lockers: random version-4
// UUIDs, or, when deterministic, the same sequence on every run (derived
// from a counter that the state file keeps, so a restart never reuses one).
class IdSource {
 public:
  explicit IdSource(bool deterministic) : deterministic_(deterministic) {}

  std::string Next();

  bool deterministic() const { return deterministic_; }
  uint64_t counter() const { return counter_; }
  void set_counter(uint64_t counter) { counter_ = counter; }

 private:
  bool deterministic_;
  uint64_t counter_ = 0;
};

}  // namespace emulator
