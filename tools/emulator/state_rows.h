#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/database.h"
#include "emulator/error.h"
#include "emulator/store.h"

namespace emulator {

// How the store's records sit in the state database: one row per key (with
// its policy), per key version and per locker, and a few settings. Every
// operation runs on the connection it is given, inside the caller's
// transaction; a database failure comes back as a status 500 error.

// The layout's version; a database of another one is refused.
inline constexpr int64_t kSchemaVersion = 1;

// Creates what of the layout is missing: safe on every open.
Error CreateSchema(Connection& db);

// Settings beside the records: "schema", "idCounter", "defaultInstance".
Result<std::optional<int64_t>> GetNumberSetting(Connection& db, std::string_view name);
Result<std::string> GetTextSetting(Connection& db, std::string_view name);  // "" when unset
Error SetSetting(Connection& db, std::string_view name, int64_t value);
Error SetSetting(Connection& db, std::string_view name, std::string_view text);

// A key as stored, and `seq`, its row: its place in creation order.
struct KeyRow {
  int64_t seq = 0;
  KeyRecord key;
};
// The instance's key with that ID, with its versions when asked; nullopt when there is none.
Result<std::optional<KeyRow>> SelectKey(Connection& db, const std::string& instance,
                                        const std::string& id, bool with_versions);
// The instance's keys in creation order, without their versions.
Result<std::vector<KeyRecord>> SelectKeys(Connection& db, const std::string& instance, size_t limit,
                                          size_t offset);
Error InsertKey(Connection& db, const std::string& instance, const KeyRecord& key);
Error DeleteKeyRow(Connection& db, int64_t seq);
Error UpdatePolicy(Connection& db, int64_t seq, const RotationPolicy& policy);

// Versions are numbered from 0 within their key without gaps: a version's
// number is its place in the list and the one its ciphertexts name.
struct VersionRow {
  uint32_t number = 0;
  std::string material;
};
// The key's newest version (every key has one).
Result<VersionRow> SelectNewestVersion(Connection& db, int64_t seq);
// The material of one version; nullopt when the key has no such version.
Result<std::optional<std::string>> SelectVersion(Connection& db, int64_t seq, uint32_t number);
// Adds the version after the newest.
Error AppendVersion(Connection& db, int64_t seq, const KeyVersion& version);

struct LockerRow {
  int64_t seq = 0;
  Locker locker;
};
Result<std::optional<LockerRow>> SelectLocker(Connection& db, const std::string& instance,
                                              const std::string& id);
// The instance's lockers in creation order.
Result<std::vector<Locker>> SelectLockers(Connection& db, const std::string& instance);
Error InsertLocker(Connection& db, const std::string& instance, const Locker& locker);
Error UpdateRemaining(Connection& db, int64_t seq, int64_t remaining_retrievals);

// Every record, grouped by instance in creation order, and the default
// instance (which is listed even when it holds nothing).
Result<StoreData> SelectAll(Connection& db);
// Writes every record of `data` (into a new database).
Error InsertAll(Connection& db, const StoreData& data);

}  // namespace emulator
