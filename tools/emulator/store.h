#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/clock.h"
#include "emulator/database.h"
#include "emulator/error.h"
#include "emulator/ids.h"

namespace emulator {

// One generation of a key's material. Root keys gain one per rotation and
// keep the older ones so that earlier ciphertexts still unwrap.
struct KeyVersion {
  std::string material;
  Time created;
};

struct RotationPolicy {
  int interval_month = 0;
  Time created;
  Time updated;
  std::string created_by;
  std::string updated_by;
};

struct KeyRecord {
  std::string id;
  std::string name;
  std::string description;
  bool extractable = false;  // true: a standard key, whose material is readable
  bool imported = false;     // the material came from the user
  Time created;
  std::string created_by;
  std::optional<Time> expiration;
  std::vector<KeyVersion> versions;  // oldest first; the last one is current
  std::optional<RotationPolicy> policy;
};

struct Locker {
  std::string id;
  Time created;
  Time expires;
  int64_t max_retrievals = 0;
  int64_t remaining_retrievals = 0;
  std::string import_token;
  std::string private_key_pem;
  std::string public_key_pem;
};

// Keys and lockers of one service instance, in creation order.
struct Instance {
  std::vector<KeyRecord> keys;
  std::vector<Locker> lockers;
};

// Everything the emulator keeps, by instance ID, and the instance it shows
// at start-up.
struct StoreData {
  std::map<std::string, Instance> instances;
  std::string default_instance;
};

// A key as a create request describes it. Texts are as the client sent them.
struct NewKey {
  std::string name;
  std::string description;
  bool extractable = false;
  std::optional<Time> expiration;
  std::string payload;  // base64 material, or material encrypted for a locker
  std::string encryption_algorithm;
  std::string locker_id;
  std::string import_token;
};

// Base64 texts of a wrap: `plaintext` is set only when the key was generated.
struct Wrapped {
  std::string plaintext;
  std::string ciphertext;
};

// Base64 texts of an unwrap: the data key and a ciphertext rewrapped under
// the key's newest version.
struct Unwrapped {
  std::string plaintext;
  std::string ciphertext;
};

inline constexpr char kEncryptionAlgorithm[] = "RSAES_OAEP_SHA_256";
inline constexpr size_t kMaxAadEntries = 126;
inline constexpr size_t kMaxAadEntryBytes = 255;

// The service's keys, lockers and policies with real cryptography, kept in
// a SQLite database. Every operation is safe to call from several threads:
// reads run in parallel on connections of their own, changes one at a time,
// each in one transaction, so a change that cannot be written is undone and
// reported, and an answered change is on disk.
class Store {
 public:
  // Opens the database at `path`, creating it when missing, or a private
  // temporary one removed again with the store when `path` is empty (that
  // one is not synced: nothing of it outlives the process anyway). A new
  // database starts with `seed` and the ID sequence of `ids`; an existing
  // one keeps what it holds and its own sequence. status() says whether the
  // database could be opened; while it could not, every operation fails.
  Store(const Clock& clock, IdSource ids, const StoreData& seed, std::string path = "");
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const Error& status() const { return status_; }

  // The instance shown at start-up: `wanted` when given (and kept from now
  // on), else the one the database keeps, else a new one.
  Result<std::string> DefaultInstance(const std::string& wanted);

  Result<KeyRecord> CreateKey(const std::string& instance, const NewKey& key,
                              const std::string& actor);
  // Keys in creation order, without their material.
  std::vector<KeyRecord> ListKeys(const std::string& instance, size_t limit, size_t offset) const;
  Result<KeyRecord> GetKey(const std::string& instance, const std::string& id) const;
  Result<KeyRecord> DeleteKey(const std::string& instance, const std::string& id);

  // Wraps the base64 `plaintext`, or a fresh 256-bit data key when it is empty.
  Result<Wrapped> Wrap(const std::string& instance, const std::string& id,
                       const std::string& plaintext, const std::vector<std::string>& aad);
  Result<Unwrapped> Unwrap(const std::string& instance, const std::string& id,
                           const std::string& ciphertext, const std::vector<std::string>& aad);
  // Adds a key version: generated, or the base64 `payload` for imported keys.
  Error Rotate(const std::string& instance, const std::string& id, const std::string& payload);

  // The key's rotation policy, or nullopt when none was set.
  Result<std::optional<RotationPolicy>> GetPolicy(const std::string& instance,
                                                  const std::string& id) const;
  Result<RotationPolicy> SetPolicy(const std::string& instance, const std::string& id,
                                   int interval_month, const std::string& actor);

  // A locker with a new transport key; 0 selects the defaults (600 s, 1 retrieval).
  Result<Locker> CreateLocker(const std::string& instance, int64_t expiration_seconds,
                              int64_t max_retrievals);
  // Hands out the locker's transport key and import token, counting one retrieval.
  Result<Locker> RetrieveLocker(const std::string& instance, const std::string& id);
  std::vector<Locker> Lockers(const std::string& instance) const;

  // Everything the database holds, and the ID counter, as a state document has them.
  Result<StoreData> Export(uint64_t* id_counter = nullptr) const;

 private:
  class Reader;
  // Runs `change` in one write transaction; a failure of it or of the
  // commit leaves the database (and the ID sequence) as it was.
  Error Write(const std::function<Error(Connection&)>& change);
  // A connection for reading, handed back when the Reader goes.
  Reader Read() const;
  // The next ID, counted in the database within the running write.
  Result<std::string> NextId(Connection& db);
  Error OpenDatabase(const StoreData& seed);
  Result<std::string> ImportedMaterial(Connection& db, const std::string& instance,
                                       const NewKey& key);

  const Clock& clock_;
  IdSource ids_;  // guarded by write_mu_
  std::string path_;
  std::string temp_dir_;  // set when the database is a temporary one
  Error status_;
  std::mutex write_mu_;
  std::unique_ptr<Connection> writer_;
  mutable std::mutex pool_mu_;
  mutable std::condition_variable reader_free_;
  mutable std::vector<std::unique_ptr<Connection>> idle_readers_;
  mutable size_t readers_ = 0;  // opened, idle or not
};

}  // namespace emulator
