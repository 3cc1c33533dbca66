#pragma once

#include <cstdint>
#include <string>

#include "emulator/clock.h"
#include "emulator/error.h"
#include "emulator/ids.h"
#include "emulator/store.h"

namespace emulator {

// The JSON document of a seed or state file (the README shows it): instances
// with their keys (every version of their material, oldest first), policies
// and lockers, and the instance to show at start-up (the first one listed
// unless "defaultInstance" names another). A state file is a valid seed. Entries a seed leaves out
// are filled in: IDs from `ids`, material from the random source, dates from `clock`. Errors carry
// status 500 and a text naming the faulty entry.
Result<StoreData> ParseState(const std::string& text, IdSource& ids, const Clock& clock);

// The document for `data`; `id_counter` lets a deterministic run continue
// its ID sequence after a restart.
std::string SerializeState(const StoreData& data, uint64_t id_counter);

// Reads a whole file.
Result<std::string> ReadFile(const std::string& path);

// Writes a whole file with permissions 0600 through a temporary file in the
// same directory and a rename, so a crash never leaves half a file.
Error WriteFileAtomic(const std::string& path, const std::string& content);

}  // namespace emulator
