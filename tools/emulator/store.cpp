/*
 * Keeps keys, their versions and lockers in a SQLite database and does the wrapping, unwrapping,
 * rotation and import on top of it. Changes go through Write, which runs a function in a
 * transaction on the single writer connection, one at a time. Reads borrow a connection from a
 * bounded pool through Read, and those that need several statements to agree open a read
 * transaction. The constructor opens or seeds the database; if that fails, `status_` keeps the
 * error and both paths return it from then on. Refusals come back as errors with 4xx statuses.
 */
#include "emulator/store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "emulator/crypto.h"
#include "emulator/envelope.h"
#include "emulator/state_rows.h"
#include "emulator/transport_key.h"

namespace emulator {
namespace {

constexpr size_t kMaxNameLength = 90;
constexpr size_t kMaxPlaintextBytes = 7168;
constexpr size_t kMaxStandardKeyBytes = 7168;
constexpr int64_t kDefaultLockerSeconds = 600;
constexpr int64_t kDefaultLockerRetrievals = 1;
// 365 days make 31,536,000 seconds. CreateLocker's error text spells out this limit and the next,
// so they change together.
constexpr int64_t kMaxLockerSeconds = 365 * 24 * 3600;
constexpr int64_t kMaxLockerRetrievals = 1000000;
constexpr int kTransportKeyBits = 2048;
// Caps the reading connections, lent and idle together. When all are lent, a read waits up to
// `kReaderWait` for one and then fails with a 503.
constexpr size_t kMaxReaders = 16;
constexpr auto kReaderWait = std::chrono::seconds(10);

Error KeyNotFound() { return Fail(404, "Not Found: The key could not be found in this instance."); }
Error LockerNotFound() {
  return Fail(404, "Not Found: The locker could not be found in this instance.");
}
Error NotARootKey() {
  return Fail(400,
              "Bad Request: This action applies to root keys only; the key is a standard key.");
}
Error BadRootMaterial() {
  return Fail(400, "Bad Request: Root key material must be a base64 encoded 256-bit key.");
}
Error BadCiphertext() {
  return Fail(422,
              "Unprocessable Entity: The ciphertext could not be unwrapped with this key and "
              "additional authentication data.");
}

// An empty list passes, and so does an empty entry. Wrap and Unwrap call this before any sealing
// or opening, so the envelope code gets only lists within its limits.
Error CheckAad(const std::vector<std::string>& aad) {
  if (aad.size() > kMaxAadEntries) {
    return Fail(400, "Bad Request: At most 126 AAD entries are accepted.");
  }
  for (const auto& entry : aad) {
    if (entry.size() > kMaxAadEntryBytes) {
      return Fail(400, "Bad Request: An AAD entry may hold at most 255 bytes.");
    }
  }
  return {};
}

// The 256-bit material a base64 text holds, or an error.
Result<std::string> RootMaterial(const std::string& payload) {
  auto material = Base64Decode(payload);
  // The length is checked after decoding: 32 bytes arrive as 44 base64 characters with padding.
  // Bad base64 and a wrong length give the same error.
  if (!material || material->size() != kAesKeySize) return {"", BadRootMaterial()};
  return {*material, {}};
}

// The key, or 404 when the instance has none with that ID.
Result<KeyRow> FindKey(Connection& db, const std::string& instance, const std::string& id,
                       bool with_versions) {
  auto [row, err] = SelectKey(db, instance, id, with_versions);
  if (err) return {{}, err};
  if (!row) return {{}, KeyNotFound()};
  return {std::move(*row), {}};
}

// Looks only for existence. Whether the locker has expired or been used up is left to the callers,
// which apply different rules.
Result<LockerRow> FindLocker(Connection& db, const std::string& instance, const std::string& id) {
  auto [row, err] = SelectLocker(db, instance, id);
  if (err) return {{}, err};
  if (!row) return {{}, LockerNotFound()};
  return {std::move(*row), {}};
}

// Only server failures are printed. A 404 or a 400 is an ordinary answer to the caller.
void Log(const Error& err) {
  if (err.status >= 500) std::cerr << "vornix-emulator: " << err.text << "\n";
}

}  // namespace

// A reading connection out of the pool, returned to it when done.
class Store::Reader {
 public:
  Reader(const Store& store, std::unique_ptr<Connection> conn, Error err)
      : store_(store), conn_(std::move(conn)), err_(std::move(err)) {}
  // Moving empties the source's `conn_`, so its destructor returns early and the connection goes
  // back to the pool just once.
  Reader(Reader&&) = default;
  ~Reader() {
    if (!conn_) return;
    // Done before the connection is put back, while no other thread can reach it.
    conn_->ResetAll();
    std::lock_guard lock(store_.pool_mu_);
    store_.idle_readers_.push_back(std::move(conn_));
    store_.reader_free_.notify_one();
  }
  // The failure to get a connection, if any.
  const Error& error() const { return err_; }
  // Valid only when error() reports nothing, since a failed Read holds no connection. Callers
  // therefore test the error first.
  Connection& operator*() const { return *conn_; }

 private:
  const Store& store_;
  std::unique_ptr<Connection> conn_;
  Error err_;
};

// Hands out an idle connection if there is one, else opens a new one while fewer than
// `kMaxReaders` exist, else waits.
Store::Reader Store::Read() const {
  if (status_) return Reader(*this, nullptr, status_);
  std::unique_lock lock(pool_mu_);
  // Reads take microseconds, so a few connections serve every thread.
  bool free = reader_free_.wait_for(
      lock, kReaderWait, [this] { return !idle_readers_.empty() || readers_ < kMaxReaders; });
  if (!free) return Reader(*this, nullptr, Fail(503, "Service Unavailable: The store is busy."));
  if (!idle_readers_.empty()) {
    auto conn = std::move(idle_readers_.back());
    idle_readers_.pop_back();
    return Reader(*this, std::move(conn), {});
  }
  // Counted before the lock is released, so that threads opening at the same moment cannot exceed
  // the cap: with 15 open, one thread takes the last slot and the next waits. The count does not
  // drop when a connection returns to the pool, as it is still open.
  ++readers_;
  lock.unlock();
  auto [conn, err] = Connection::Open(path_, false, temp_dir_.empty());
  if (err) {
    Log(err);
    // Gives the reserved slot back and wakes a waiter, which may now open a connection itself.
    // Without this, each failed open would shrink the pool for good.
    std::lock_guard relock(pool_mu_);
    --readers_;
    reader_free_.notify_one();
  }
  return Reader(*this, std::move(conn), err);
}

// A constructor has no result to return, so the outcome is kept in `status_`. It is still unset
// while OpenDatabase runs, which is what lets Write work from inside it.
Store::Store(const Clock& clock, IdSource ids, const StoreData& seed, std::string path)
    : clock_(clock), ids_(std::move(ids)), path_(std::move(path)) {
  status_ = OpenDatabase(seed);
}

// Connections close before their directory is removed. Only a temporary directory made here is
// deleted; a database at a path the caller gave stays. No Reader may outlive the store, because
// its destructor uses the pool.
Store::~Store() {
  idle_readers_.clear();
  writer_.reset();
  if (!temp_dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(temp_dir_, ignored);
  }
}

Error Store::OpenDatabase(const StoreData& seed) {
  if (path_.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the XXXXXX in place, so `dir` holds the real name afterwards. A TMPDIR that
    // is set but empty counts as unset.
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vornix-emulator.XXXXXX";
    if (!mkdtemp(dir.data())) {
      return Fail(500, "cannot make a temporary directory: " + std::string(std::strerror(errno)));
    }
    // Recorded at once, so that the destructor removes the directory even if a later step fails.
    temp_dir_ = dir;
    path_ = dir + "/state.db";
  }
  // Made here, so that the database and its log files (which take its
  // permissions) are private.
  int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(500, "cannot open " + path_ + ": " + std::strerror(errno));
  ::close(fd);
  auto [conn, err] = Connection::Open(path_, true, temp_dir_.empty());
  if (err) return err;
  writer_ = std::move(conn);
  // A database is new until the transaction that seeds it commits.
  Error result = Write([&](Connection& db) -> Error {
    if (Error err = CreateSchema(db)) return err;
    auto [schema, err] = GetNumberSetting(db, "schema");
    if (err) return err;
    // An existing database of this layout keeps its contents, and the seed is ignored. For another
    // layout the error makes Write roll back, which also undoes tables CreateSchema has just
    // added.
    if (schema) {
      if (*schema == kSchemaVersion) return {};
      return Fail(500, path_ + " holds state in a layout this emulator does not know");
    }
    if (Error seed_err = InsertAll(db, seed)) return seed_err;
    // Later IDs continue from this stored count, not from the one in memory; see NextId.
    if (Error counter_err = SetSetting(db, "idCounter", static_cast<int64_t>(ids_.counter()))) {
      return counter_err;
    }
    return SetSetting(db, "schema", kSchemaVersion);
  });
  // The returned error becomes `status_`, so Write stops there and does not reach the missing
  // writer.
  if (result) writer_.reset();
  return result;
}

// Runs `change` so that all of its statements take effect or none do. It must not call Write
// again, as the lock is held and a transaction is open. What it stores in captured variables is
// not undone, so callers use those only on success.
Error Store::Write(const std::function<Error(Connection&)>& change) {
  if (status_) return status_;
  std::lock_guard lock(write_mu_);
  uint64_t counter = ids_.counter();
  // IMMEDIATE takes SQLite's write lock at the start, so what `change` reads cannot be altered by
  // another connection before it writes.
  Error err = writer_->Exec("BEGIN IMMEDIATE");
  if (!err) {
    err = change(*writer_);
    if (!err) err = writer_->Exec("COMMIT");
    // A failed COMMIT comes here as well. The rollback's own result is dropped so that the first
    // error is the one reported.
    if (err) writer_->Exec("ROLLBACK");
  }
  // The rows and the stored count were rolled back, so the count in memory returns to match them.
  if (err) ids_.set_counter(counter);
  Log(err);
  return err;
}

Result<std::string> Store::NextId(Connection& db) {
  // Counted within the write, so that the count and the rows it names agree.
  auto [counter, err] = GetNumberSetting(db, "idCounter");
  if (err) return {"", err};
  // The stored count wins over the one in memory, so a reopened database carries on where it
  // stopped instead of repeating IDs.
  if (counter) ids_.set_counter(static_cast<uint64_t>(*counter));
  std::string id = ids_.Next();
  return {id, SetSetting(db, "idCounter", static_cast<int64_t>(ids_.counter()))};
}

// Picks the wanted instance, else the stored one, else a fresh ID, and stores the choice. A wanted
// instance thus replaces an earlier default, and later calls with an empty one return it.
Result<std::string> Store::DefaultInstance(const std::string& wanted) {
  std::string instance = wanted;
  Error err = Write([&](Connection& db) -> Error {
    if (instance.empty()) {
      auto [stored, err] = GetTextSetting(db, "defaultInstance");
      if (err) return err;
      instance = stored;
    }
    if (instance.empty()) {
      auto [id, err] = NextId(db);
      if (err) return err;
      instance = id;
    }
    return SetSetting(db, "defaultInstance", instance);
  });
  return {instance, err};
}

// Returns the raw key bytes by one of two routes: straight from the payload, or decrypted with a
// locker's private key. It takes the write's connection so that the locker is read in the same
// transaction that inserts the key.
Result<std::string> Store::ImportedMaterial(Connection& db, const std::string& instance,
                                            const NewKey& key) {
  if (key.locker_id.empty()) {
    // Locker fields without a locker are refused, not ignored, so that a caller who forgot the ID
    // does not have an encrypted payload taken as plain material.
    if (!key.import_token.empty()) {
      return {"", Fail(400, "Bad Request: An import token needs the lockerKeyId of its locker.")};
    }
    if (!key.encryption_algorithm.empty()) {
      return {"", Fail(400, "Bad Request: An encryption algorithm needs a lockerKeyId.")};
    }
    // An extractable key is a standard key and may have any length in range. Root keys need
    // exactly 256 bits because they serve as AES keys.
    if (key.extractable) {
      auto material = Base64Decode(key.payload);
      if (!material || material->empty() || material->size() > kMaxStandardKeyBytes) {
        return {"",
                Fail(400, "Bad Request: Key material must be base64 encoded, 1 to 7168 bytes.")};
      }
      return {*material, {}};
    }
    return RootMaterial(key.payload);
  }
  if (key.extractable) {
    return {"", Fail(400, "Bad Request: Standard keys cannot be imported through a locker.")};
  }
  if (key.encryption_algorithm != kEncryptionAlgorithm) {
    return {"", Fail(400, std::string("Bad Request: Material encrypted under a transport key must "
                                      "name the encryption algorithm ") +
                              kEncryptionAlgorithm + ".")};
  }
  if (key.import_token.empty()) {
    return {"", Fail(400, "Bad Request: An import through a locker needs its import token.")};
  }
  auto [row, lerr] = FindLocker(db, instance, key.locker_id);
  if (lerr) return {"", lerr};
  const Locker& locker = row.locker;
  // The moment of expiry already counts as expired: a locker made at 12:00:00 for 600 seconds
  // refuses from 12:10:00. Imports do not look at the remaining retrievals, so a locker whose key
  // was fetched for the last time still accepts them.
  if (clock_.Now() >= locker.expires) {
    return {"", Fail(400, "Bad Request: The locker's transport key has expired.")};
  }
  // The comparison's time does not depend on where the tokens differ, so it gives no hint of how
  // much of a guess was right.
  if (!ConstantTimeEquals(key.import_token, locker.import_token)) {
    return {"", Fail(400, "Bad Request: The import token does not belong to this locker.")};
  }
  auto encrypted = Base64Decode(key.payload);
  auto transport = TransportKey::FromPrivatePem(locker.private_key_pem);
  std::optional<std::string> material;
  // Bad base64, an unreadable private key and a failed decryption all leave `material` empty and
  // share one error.
  if (encrypted && transport) material = transport->Decrypt(*encrypted);
  if (!material) {
    return {"", Fail(400,
                     "Bad Request: The key material could not be decrypted with the locker's "
                     "transport key (RSA-OAEP with SHA-256).")};
  }
  if (material->size() != kAesKeySize) return {"", BadRootMaterial()};
  return {*material, {}};
}

Result<KeyRecord> Store::CreateKey(const std::string& instance, const NewKey& key,
                                   const std::string& actor) {
  if (key.name.empty() || key.name.size() > kMaxNameLength) {
    return {{}, Fail(400, "Bad Request: A key name of 1 to 90 characters is required.")};
  }
  // Read once, so that the expiration check, the key's creation time and its first version's time
  // agree.
  Time now = clock_.Now();
  if (key.expiration && *key.expiration <= now) {
    return {{}, Fail(400, "Bad Request: The expiration date must lie in the future.")};
  }
  // An empty payload asks for generated material, so import fields beside it contradict the
  // request.
  if (key.payload.empty() &&
      (!key.locker_id.empty() || !key.import_token.empty() || !key.encryption_algorithm.empty())) {
    return {{}, Fail(400, "Bad Request: An import through a locker needs a payload.")};
  }
  KeyRecord record;
  Error err = Write([&](Connection& db) -> Error {
    std::string material;
    if (key.payload.empty()) {
      // Generated material is 32 bytes for standard keys and root keys alike.
      material = RandomBytes(kAesKeySize);
    } else {
      auto [imported, err] = ImportedMaterial(db, instance, key);
      if (err) return err;
      material = std::move(imported);
    }
    auto [id, err] = NextId(db);
    if (err) return err;
    record.id = id;
    record.name = key.name;
    record.description = key.description;
    record.extractable = key.extractable;
    record.imported = !key.payload.empty();
    record.created = now;
    record.created_by = actor;
    record.expiration = key.expiration;
    // Becomes version 0, since InsertKey numbers versions by their place.
    record.versions.push_back({material, now});
    return InsertKey(db, instance, record);
  });
  if (err) return {{}, err};
  return {record, {}};
}

// The return type has no room for an error: no connection gives an empty list, and a failure
// partway gives the keys read until then. A single SELECT sees one state of the database, so no
// transaction is opened.
std::vector<KeyRecord> Store::ListKeys(const std::string& instance, size_t limit,
                                       size_t offset) const {
  Reader db = Read();
  if (db.error()) return {};
  auto [keys, err] = SelectKeys(*db, instance, limit, offset);
  Log(err);
  return keys;
}

Result<KeyRecord> Store::GetKey(const std::string& instance, const std::string& id) const {
  Reader db = Read();
  if (db.error()) return {{}, db.error()};
  // One read transaction, so that the key and its versions agree.
  if (Error err = (*db).Exec("BEGIN")) return {{}, err};
  // The error is looked at only after the COMMIT below, so that a missing key does not leave the
  // transaction open on a pooled connection.
  auto [row, err] = FindKey(*db, instance, id, true);
  (*db).Exec("COMMIT");
  Log(err);
  return {std::move(row.key), err};
}

Result<KeyRecord> Store::DeleteKey(const std::string& instance, const std::string& id) {
  KeyRecord deleted;
  Error err = Write([&](Connection& db) -> Error {
    // Versions are loaded although the delete does not need them, because the caller gets the
    // complete record back.
    auto [row, err] = FindKey(db, instance, id, true);
    if (err) return err;
    deleted = std::move(row.key);
    return DeleteKeyRow(db, row.seq);
  });
  if (err) return {{}, err};
  return {deleted, {}};
}

// Encrypts the plaintext under the key's newest version. The key and that version are read in one
// transaction, so a rotation in between cannot mix them, and the sealing runs after it has ended.
Result<Wrapped> Store::Wrap(const std::string& instance, const std::string& id,
                            const std::string& plaintext, const std::vector<std::string>& aad) {
  Reader db = Read();
  if (db.error()) return {{}, db.error()};
  if (Error err = (*db).Exec("BEGIN")) return {{}, err};
  auto [row, err] = FindKey(*db, instance, id, false);
  VersionRow newest;
  // `row.seq` means something only when the key was found, hence the check. The second lookup's
  // error goes into the same `err`.
  if (!err) std::tie(newest, err) = SelectNewestVersion(*db, row.seq);
  (*db).Exec("COMMIT");
  Log(err);
  if (err) return {{}, err};
  const KeyRecord& key = row.key;
  if (key.extractable) return {{}, NotARootKey()};
  // Only wrapping stops at expiration. Unwrap has no such check, so data wrapped earlier can still
  // be opened.
  if (key.expiration && clock_.Now() >= *key.expiration) {
    return {{}, Fail(400, "Bad Request: The key has expired and can no longer wrap.")};
  }
  if (Error aad_err = CheckAad(aad)) return {{}, aad_err};
  Wrapped out;
  std::string data;
  // Without a plaintext the call makes a 32-byte data key and returns it both in base64 and
  // wrapped. When the caller supplies the plaintext, `out.plaintext` stays empty.
  if (plaintext.empty()) {
    data = RandomBytes(kAesKeySize);
    out.plaintext = Base64Encode(data);
  } else {
    auto decoded = Base64Decode(plaintext);
    if (!decoded || decoded->size() > kMaxPlaintextBytes) {
      return {{},
              Fail(400, "Bad Request: The plaintext must be base64 encoded, at most 7168 bytes.")};
    }
    data = std::move(*decoded);
  }
  // The version number goes in with the data, so that Unwrap can tell which material to open it
  // with.
  out.ciphertext = Base64Encode(Seal(newest.material, newest.number, aad, data));
  return {out, {}};
}

Result<Unwrapped> Store::Unwrap(const std::string& instance, const std::string& id,
                                const std::string& ciphertext,
                                const std::vector<std::string>& aad) {
  Reader db = Read();
  if (db.error()) return {{}, db.error()};
  if (Error err = (*db).Exec("BEGIN")) return {{}, err};
  // The work sits in a lambda so that each early return still passes the one COMMIT below before
  // the connection goes back to the pool.
  auto result = [&]() -> Result<Unwrapped> {
    auto [row, err] = FindKey(*db, instance, id, false);
    if (err) return {{}, err};
    if (row.key.extractable) return {{}, NotARootKey()};
    if (ciphertext.empty()) {
      return {{}, Fail(400, "Bad Request: A ciphertext is required to unwrap.")};
    }
    if (Error aad_err = CheckAad(aad)) return {{}, aad_err};
    auto sealed = Base64Decode(ciphertext);
    std::optional<uint32_t> version;
    if (sealed) version = SealedVersion(*sealed);
    if (!version) return {{}, BadCiphertext()};
    // The version is the one named by the ciphertext, not the newest. A version the key lacks gets
    // the same 422 as a failed opening.
    auto [material, verr] = SelectVersion(*db, row.seq, *version);
    if (verr) return {{}, verr};
    if (!material) return {{}, BadCiphertext()};
    auto data = Open(*material, aad, *sealed);
    if (!data) return {{}, BadCiphertext()};
    // The data is also sealed again under the newest version, so callers can move off old ones.
    // After two rotations, a ciphertext of version 0 is opened with version 0 and comes back
    // sealed with version 2.
    auto [newest, nerr] = SelectNewestVersion(*db, row.seq);
    if (nerr) return {{}, nerr};
    return {{Base64Encode(*data), Base64Encode(Seal(newest.material, newest.number, aad, *data))},
            {}};
  }();
  (*db).Exec("COMMIT");
  Log(result.second);
  return result;
}

// Adds a version and keeps the old ones, so earlier ciphertexts still open. A key keeps its
// origin: an imported one needs new material from the caller, and a generated one refuses it.
// Expiration is not checked.
Error Store::Rotate(const std::string& instance, const std::string& id,
                    const std::string& payload) {
  return Write([&](Connection& db) -> Error {
    auto [row, err] = FindKey(db, instance, id, false);
    if (err) return err;
    if (row.key.extractable) return NotARootKey();
    std::string material;
    if (row.key.imported) {
      if (payload.empty()) {
        return Fail(400, "Bad Request: An imported root key needs new key material to rotate.");
      }
      auto [m, merr] = RootMaterial(payload);
      if (merr) return merr;
      material = std::move(m);
    } else {
      if (!payload.empty()) {
        return Fail(
            400, "Bad Request: Key material can only be supplied to rotate an imported root key.");
      }
      material = RandomBytes(kAesKeySize);
    }
    return AppendVersion(db, row.seq, {material, clock_.Now()});
  });
}

// A key without a policy gives nullopt and no error, while a missing key gives a 404. Standard
// keys are not refused here, unlike in SetPolicy.
Result<std::optional<RotationPolicy>> Store::GetPolicy(const std::string& instance,
                                                       const std::string& id) const {
  Reader db = Read();
  if (db.error()) return {std::nullopt, db.error()};
  auto [row, err] = FindKey(*db, instance, id, false);
  Log(err);
  if (err) return {std::nullopt, err};
  return {row.key.policy, {}};
}

Result<RotationPolicy> Store::SetPolicy(const std::string& instance, const std::string& id,
                                        int interval_month, const std::string& actor) {
  RotationPolicy policy;
  Error err = Write([&](Connection& db) -> Error {
    auto [row, err] = FindKey(db, instance, id, false);
    if (err) return err;
    if (row.key.extractable) return NotARootKey();
    if (interval_month < 1 || interval_month > 12) {
      return Fail(400, "Bad Request: The rotation interval must be from 1 to 12 months.");
    }
    Time now = clock_.Now();
    // A first policy takes its creation time and creator from this call; a later change keeps the
    // original ones. The interval of 0 is a filler that the next line replaces.
    policy = row.key.policy.value_or(RotationPolicy{0, now, now, actor, actor});
    policy.interval_month = interval_month;
    policy.updated = now;
    policy.updated_by = actor;
    return UpdatePolicy(db, row.seq, policy);
  });
  if (err) return {{}, err};
  return {policy, {}};
}

// Zero for either number asks for its default, 600 seconds or one retrieval, while negative values
// are refused.
Result<Locker> Store::CreateLocker(const std::string& instance, int64_t expiration_seconds,
                                   int64_t max_retrievals) {
  if (expiration_seconds < 0 || expiration_seconds > kMaxLockerSeconds || max_retrievals < 0 ||
      max_retrievals > kMaxLockerRetrievals) {
    return {{},
            Fail(400,
                 "Bad Request: The expiration must be 0 to 31536000 seconds and the number of "
                 "retrievals 0 to 1000000.")};
  }
  // Made outside the write: key generation is the slow part.
  auto transport = TransportKey::Generate(kTransportKeyBits);
  if (!transport) return {{}, Fail(500, "Internal Server Error: No transport key could be made.")};
  Locker locker;
  Error err = Write([&](Connection& db) -> Error {
    auto [id, err] = NextId(db);
    if (err) return err;
    locker.id = id;
    // Read after the key pair exists, so slow key generation does not eat into the locker's
    // lifetime.
    locker.created = clock_.Now();
    locker.expires =
        locker.created +
        std::chrono::seconds(expiration_seconds ? expiration_seconds : kDefaultLockerSeconds);
    locker.max_retrievals = max_retrievals ? max_retrievals : kDefaultLockerRetrievals;
    locker.remaining_retrievals = locker.max_retrievals;
    locker.import_token = Base64Encode(RandomBytes(32));
    locker.private_key_pem = transport->PrivatePem();
    locker.public_key_pem = transport->PublicPem();
    return InsertLocker(db, instance, locker);
  });
  if (err) return {{}, err};
  return {locker, {}};
}

// Goes through Write although it fetches, because each retrieval uses up one of a limited number.
// Check and countdown share the transaction, so two callers cannot both take the last one.
Result<Locker> Store::RetrieveLocker(const std::string& instance, const std::string& id) {
  Locker out;
  Error err = Write([&](Connection& db) -> Error {
    auto [row, err] = FindLocker(db, instance, id);
    if (err) return err;
    if (clock_.Now() >= row.locker.expires) {
      return Fail(400, "Bad Request: The locker's transport key has expired.");
    }
    if (row.locker.remaining_retrievals <= 0) {
      return Fail(400,
                  "Bad Request: The locker's transport key has been retrieved the maximum "
                  "number of times.");
    }
    out = std::move(row.locker);
    // With a maximum of one, the first call returns a count of 0 and the second is refused. The
    // caller sees the count after its own retrieval, and gets no locker if the new count cannot be
    // committed.
    --out.remaining_retrievals;
    return UpdateRemaining(db, row.seq, out.remaining_retrievals);
  });
  if (err) return {{}, err};
  return {out, {}};
}

// Expired and used-up lockers are listed too, as nothing here filters or removes them.
std::vector<Locker> Store::Lockers(const std::string& instance) const {
  Reader db = Read();
  if (db.error()) return {};
  auto [lockers, err] = SelectLockers(*db, instance);
  Log(err);
  return lockers;
}

Result<StoreData> Store::Export(uint64_t* id_counter) const {
  Reader db = Read();
  if (db.error()) return {{}, db.error()};
  // The records and the ID counter come from one state of the database. Read apart, a key created
  // in between could carry an ID that the exported counter has yet to reach.
  if (Error err = (*db).Exec("BEGIN")) return {{}, err};
  auto [data, err] = SelectAll(*db);
  auto [counter, cerr] = GetNumberSetting(*db, "idCounter");
  (*db).Exec("COMMIT");
  if (err) return {{}, err};
  if (cerr) return {{}, cerr};
  // The caller may pass null when it does not want the counter. One that was never stored is
  // reported as 0.
  if (id_counter) *id_counter = static_cast<uint64_t>(counter.value_or(0));
  return {std::move(data), {}};
}

}  // namespace emulator
