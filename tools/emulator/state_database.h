#pragma once

#include <memory>
#include <string>

#include "emulator/clock.h"
#include "emulator/error.h"
#include "emulator/store.h"

namespace emulator {

// Opens the store the emulator serves from. With a `state_path` that is the
// database there: a missing file becomes a new database seeded from
// `seed_path` (when given), and a JSON state file of earlier versions is
// imported once, the JSON kept aside as <state_path>.json-imported. Without
// one, a temporary database seeded from `seed_path`.
Result<std::unique_ptr<Store>> OpenState(const Clock& clock, const std::string& state_path,
                                         const std::string& seed_path, bool deterministic);

}  // namespace emulator
