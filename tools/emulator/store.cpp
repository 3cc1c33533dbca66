/*
 * Keeps the instances with their keys and lockers in memory and carries out the key operations on
 * them, one at a time under a single mutex. Methods check the request first and then make their
 * change through Commit, which saves the new state or puts the old one back. Wrap seals under a
 * key's newest version and records that version's index in the ciphertext; Unwrap reads the index
 * to pick the version to open with. Lockers hold transport keys, with which root key material can
 * be imported encrypted.
 */
#include "emulator/store.h"

#include <algorithm>

#include "emulator/crypto.h"
#include "emulator/envelope.h"
#include "emulator/transport_key.h"

namespace emulator {
namespace {

constexpr size_t kMaxNameLength = 90;
// Applies to the decoded bytes: 7168 of them arrive as 9560 base64 characters. The error texts
// below spell this and the other limits out, so they have to change together.
constexpr size_t kMaxPlaintextBytes = 7168;
constexpr size_t kMaxStandardKeyBytes = 7168;
// The two defaults stand in when a request gives 0, so 0 never means "no limit".
constexpr int64_t kDefaultLockerSeconds = 600;
constexpr int64_t kDefaultLockerRetrievals = 1;
// 31536000 seconds, the figure quoted in CreateLocker's error.
constexpr int64_t kMaxLockerSeconds = 365 * 24 * 3600;
constexpr int64_t kMaxLockerRetrievals = 1000000;
constexpr int kTransportKeyBits = 2048;

Error KeyNotFound() { return Fail(404, "Not Found: The key could not be found in this instance."); }
Error NotARootKey() {
  return Fail(400,
              "Bad Request: This action applies to root keys only; the key is a standard key.");
}
Error BadRootMaterial() {
  return Fail(400, "Bad Request: Root key material must be a base64 encoded 256-bit key.");
}
// One answer for bad base64, an unknown version and a failed decryption, so the caller does not
// learn which it was.
Error BadCiphertext() {
  return Fail(422,
              "Unprocessable Entity: The ciphertext could not be unwrapped with this key and "
              "additional authentication data.");
}

// An entry of exactly 255 bytes and a list of exactly 126 pass. Shared by Wrap and Unwrap, so that
// whatever AAD can seal a text is also accepted to open it.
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
  if (!material || material->size() != kAesKeySize) return {"", BadRootMaterial()};
  return {*material, {}};
}

// The key or locker with the ID in an instance, or nullptr; const or not as the data is.
template <class Data>
auto FindKey(Data& data, const std::string& instance, const std::string& id)
    -> decltype(&data.instances.begin()->second.keys.front()) {
  auto it = data.instances.find(instance);
  if (it == data.instances.end()) return nullptr;
  for (auto& key : it->second.keys) {
    if (key.id == id) return &key;
  }
  return nullptr;
}

// Like FindKey, returns a pointer into the store's own data. It must not be kept past the lock,
// nor used after a Commit, which may have replaced that data.
template <class Data>
auto FindLocker(Data& data, const std::string& instance, const std::string& id)
    -> decltype(&data.instances.begin()->second.lockers.front()) {
  auto it = data.instances.find(instance);
  if (it == data.instances.end()) return nullptr;
  for (auto& locker : it->second.lockers) {
    if (locker.id == id) return &locker;
  }
  return nullptr;
}

}  // namespace

// An empty saver is allowed; changes then live in memory only.
Store::Store(const Clock& clock, IdSource ids, StoreData data, Saver saver)
    : clock_(clock), ids_(std::move(ids)), data_(std::move(data)), saver_(std::move(saver)) {}

// Runs `change` and saves the outcome as one step: if either fails, data and ID counter both
// return to where they were. The caller must hold mu_, since nothing is locked here, and the save
// runs under that lock too. The whole store is copied on each call, so the cost grows with its
// size.
Error Store::Commit(const std::function<Error()>& change) {
  StoreData before = data_;
  uint64_t counter = ids_.counter();
  Error err = change();
  // The saver gets the counter as it stands after the change, so the saved state already accounts
  // for IDs just drawn.
  if (!err && saver_) err = saver_(data_, ids_.counter());
  if (err) {
    data_ = std::move(before);
    // Without this a failed creation would use up an ID, and a deterministic run would continue
    // with a different sequence.
    ids_.set_counter(counter);
  }
  return err;
}

// Gives the plain material for a non-empty payload. Without a locker the payload is the material
// itself in base64; with one it is encrypted under the locker's transport key. The caller holds
// mu_, as the locker is read from data_. Nothing is changed here: an import does not use up one of
// the locker's retrievals.
Result<std::string> Store::ImportedMaterial(const std::string& instance, const NewKey& key) {
  // Fields that only make sense with a locker are refused rather than ignored, so a forgotten
  // lockerKeyId does not lead to encrypted bytes being stored as if they were the key.
  if (key.locker_id.empty()) {
    if (!key.import_token.empty()) {
      return {"", Fail(400, "Bad Request: An import token needs the lockerKeyId of its locker.")};
    }
    if (!key.encryption_algorithm.empty()) {
      return {"", Fail(400, "Bad Request: An encryption algorithm needs a lockerKeyId.")};
    }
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
  const Locker* locker = FindLocker(data_, instance, key.locker_id);
  if (!locker) return {"", Fail(404, "Not Found: The locker could not be found in this instance.")};
  // The expiry instant itself is already too late: a locker that expires at 12:10:00 is refused
  // from 12:10:00 on.
  if (clock_.Now() >= locker->expires) {
    return {"", Fail(400, "Bad Request: The locker's transport key has expired.")};
  }
  // Compared in constant time, so the duration does not tell how much of a wrong token matched.
  if (!ConstantTimeEquals(key.import_token, locker->import_token)) {
    return {"", Fail(400, "Bad Request: The import token does not belong to this locker.")};
  }
  auto encrypted = Base64Decode(key.payload);
  auto transport = TransportKey::FromPrivatePem(locker->private_key_pem);
  std::optional<std::string> material;
  // Bad base64, an unreadable private key and a failed decryption all leave `material` empty and
  // share one answer.
  if (encrypted && transport) material = transport->Decrypt(*encrypted);
  if (!material) {
    return {"", Fail(400,
                     "Bad Request: The key material could not be decrypted with the locker's "
                     "transport key (RSA-OAEP with SHA-256).")};
  }
  // Decryption succeeding says nothing about the length, so the root key size is checked here as
  // well.
  if (material->size() != kAesKeySize) return {"", BadRootMaterial()};
  return {*material, {}};
}

// Checks the request and obtains the material before Commit, so a refused request neither copies
// the store nor draws an ID. As in the other methods that return a pair, the record counts only
// when the error is empty.
Result<KeyRecord> Store::CreateKey(const std::string& instance, const NewKey& key,
                                   const std::string& actor) {
  std::lock_guard lock(mu_);
  if (key.name.empty() || key.name.size() > kMaxNameLength) {
    return {{}, Fail(400, "Bad Request: A key name of 1 to 90 characters is required.")};
  }
  Time now = clock_.Now();
  // An expiration equal to the current time is refused too, as such a key could not wrap even
  // once.
  if (key.expiration && *key.expiration <= now) {
    return {{}, Fail(400, "Bad Request: The expiration date must lie in the future.")};
  }
  std::string material;
  // No payload means the store makes the material. The locker fields must be empty then, or the
  // caller would get a random key while expecting an imported one.
  if (key.payload.empty()) {
    if (!key.locker_id.empty() || !key.import_token.empty() || !key.encryption_algorithm.empty()) {
      return {{}, Fail(400, "Bad Request: An import through a locker needs a payload.")};
    }
    material = RandomBytes(kAesKeySize);
  } else {
    auto [imported, err] = ImportedMaterial(instance, key);
    if (err) return {{}, err};
    material = std::move(imported);
  }
  KeyRecord record;
  Error err = Commit([&]() -> Error {
    record.id = ids_.Next();
    record.name = key.name;
    record.description = key.description;
    record.extractable = key.extractable;
    // Decides later how the key may be rotated: Rotate demands new material for imported keys and
    // refuses it for the others.
    record.imported = !key.payload.empty();
    record.created = now;
    record.created_by = actor;
    record.expiration = key.expiration;
    record.versions.push_back({material, now});
    // Creates the instance if this is its first key. A failed save takes it away again along with
    // the key.
    data_.instances[instance].keys.push_back(record);
    return {};
  });
  return {record, err};
}

std::vector<KeyRecord> Store::ListKeys(const std::string& instance, size_t limit,
                                       size_t offset) const {
  std::lock_guard lock(mu_);
  auto it = data_.instances.find(instance);
  // An unknown instance gives an empty list, not an error. The offset test also keeps the
  // iterators below within the vector.
  if (it == data_.instances.end() || offset >= it->second.keys.size()) return {};
  const auto& keys = it->second.keys;
  // The limit is cut to the number of keys before adding, so a huge one cannot overflow the sum.
  // With 5 keys, offset 2 and the largest size_t as limit, 2 + 5 = 7 is cut to 5, which yields the
  // keys at 2, 3 and 4.
  size_t end = std::min(keys.size(), offset + std::min(limit, keys.size()));
  return std::vector<KeyRecord>(keys.begin() + static_cast<std::ptrdiff_t>(offset),
                                keys.begin() + static_cast<std::ptrdiff_t>(end));
}

Result<KeyRecord> Store::GetKey(const std::string& instance, const std::string& id) const {
  std::lock_guard lock(mu_);
  const KeyRecord* key = FindKey(data_, instance, id);
  if (!key) return {{}, KeyNotFound()};
  // Copied while the lock is held, so later changes to the store do not reach the caller's record.
  return {*key, {}};
}

Result<KeyRecord> Store::DeleteKey(const std::string& instance, const std::string& id) {
  std::lock_guard lock(mu_);
  KeyRecord* key = FindKey(data_, instance, id);
  if (!key) return {{}, KeyNotFound()};
  // Copied first, because `key` points into the vector that the change erases from.
  KeyRecord deleted = *key;
  Error err = Commit([&]() -> Error {
    auto& keys = data_.instances[instance].keys;
    keys.erase(
        std::remove_if(keys.begin(), keys.end(), [&](const KeyRecord& k) { return k.id == id; }),
        keys.end());
    return {};
  });
  return {deleted, err};
}

// Seals a plaintext under the newest version of a root key. An empty plaintext asks for a fresh
// data key, which is returned next to its ciphertext; a plaintext that was supplied is not sent
// back.
Result<Wrapped> Store::Wrap(const std::string& instance, const std::string& id,
                            const std::string& plaintext, const std::vector<std::string>& aad) {
  std::lock_guard lock(mu_);
  const KeyRecord* key = FindKey(data_, instance, id);
  if (!key) return {{}, KeyNotFound()};
  if (key->extractable) return {{}, NotARootKey()};
  // Expiry stops wrapping only. Unwrap has no such check, so data wrapped earlier can still be
  // opened.
  if (key->expiration && clock_.Now() >= *key->expiration) {
    return {{}, Fail(400, "Bad Request: The key has expired and can no longer wrap.")};
  }
  if (Error err = CheckAad(aad)) return {{}, err};
  Wrapped out;
  std::string data;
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
  // The index goes into the ciphertext, so versions must not be removed or reordered: a key with 3
  // versions seals under 2, and that text later needs the entry at 2. A key has at least one
  // version, so the subtraction does not wrap around.
  auto version = static_cast<uint32_t>(key->versions.size() - 1);
  out.ciphertext = Base64Encode(Seal(key->versions.back().material, version, aad, data));
  return {out, {}};
}

// Opens a ciphertext with the version it names and seals the plaintext again under the newest one.
// Callers can store the returned ciphertext to move their data on after a rotation.
Result<Unwrapped> Store::Unwrap(const std::string& instance, const std::string& id,
                                const std::string& ciphertext,
                                const std::vector<std::string>& aad) {
  std::lock_guard lock(mu_);
  const KeyRecord* key = FindKey(data_, instance, id);
  if (!key) return {{}, KeyNotFound()};
  if (key->extractable) return {{}, NotARootKey()};
  if (ciphertext.empty())
    return {{}, Fail(400, "Bad Request: A ciphertext is required to unwrap.")};
  if (Error err = CheckAad(aad)) return {{}, err};
  auto sealed = Base64Decode(ciphertext);
  std::optional<uint32_t> version;
  if (sealed) version = SealedVersion(*sealed);
  // The index comes from the caller's data, so it is checked before it is used: with 2 versions, 0
  // and 1 are valid and 2 is refused. A set version also implies that `sealed` holds a value.
  if (!version || *version >= key->versions.size()) return {{}, BadCiphertext()};
  auto data = Open(key->versions[*version].material, aad, *sealed);
  // Open yields nothing when the AAD differs from the one used to seal, or the text was changed.
  if (!data) return {{}, BadCiphertext()};
  auto newest = static_cast<uint32_t>(key->versions.size() - 1);
  return {
      {Base64Encode(*data), Base64Encode(Seal(key->versions.back().material, newest, aad, *data))},
      {}};
}

// Adds a version and keeps the older ones, so existing ciphertexts still unwrap while new ones use
// the added material.
Error Store::Rotate(const std::string& instance, const std::string& id,
                    const std::string& payload) {
  std::lock_guard lock(mu_);
  KeyRecord* key = FindKey(data_, instance, id);
  if (!key) return KeyNotFound();
  if (key->extractable) return NotARootKey();
  std::string material;
  // Imported keys stay under the caller's material and generated ones under the store's; rotation
  // cannot turn one kind into the other.
  if (key->imported) {
    if (payload.empty()) {
      return Fail(400, "Bad Request: An imported root key needs new key material to rotate.");
    }
    auto [m, err] = RootMaterial(payload);
    if (err) return err;
    material = std::move(m);
  } else {
    if (!payload.empty()) {
      return Fail(400,
                  "Bad Request: Key material can only be supplied to rotate an imported root key.");
    }
    material = RandomBytes(kAesKeySize);
  }
  return Commit([&]() -> Error {
    FindKey(data_, instance, id)->versions.push_back({material, clock_.Now()});
    return {};
  });
}

// Two kinds of absence: an unknown key is an error, while a key without a policy gives nullopt and
// no error.
Result<std::optional<RotationPolicy>> Store::GetPolicy(const std::string& instance,
                                                       const std::string& id) const {
  std::lock_guard lock(mu_);
  const KeyRecord* key = FindKey(data_, instance, id);
  if (!key) return {std::nullopt, KeyNotFound()};
  return {key->policy, {}};
}

// Records the interval but rotates nothing itself.
Result<RotationPolicy> Store::SetPolicy(const std::string& instance, const std::string& id,
                                        int interval_month, const std::string& actor) {
  std::lock_guard lock(mu_);
  KeyRecord* key = FindKey(data_, instance, id);
  if (!key) return {{}, KeyNotFound()};
  if (key->extractable) return {{}, NotARootKey()};
  if (interval_month < 1 || interval_month > 12) {
    return {{}, Fail(400, "Bad Request: The rotation interval must be from 1 to 12 months.")};
  }
  RotationPolicy policy;
  Error err = Commit([&]() -> Error {
    KeyRecord* k = FindKey(data_, instance, id);
    Time now = clock_.Now();
    // The first call sets creator and creation date; later ones keep both and change only the
    // interval and the update fields. The 0 is overwritten on the next line.
    if (!k->policy) k->policy = RotationPolicy{0, now, now, actor, actor};
    k->policy->interval_month = interval_month;
    k->policy->updated = now;
    k->policy->updated_by = actor;
    policy = *k->policy;
    return {};
  });
  return {policy, err};
}

// Makes a locker with a new transport key pair and import token, creating the instance if needed.
// The ranges are checked first, so a bad request does not pay for generating a key.
Result<Locker> Store::CreateLocker(const std::string& instance, int64_t expiration_seconds,
                                   int64_t max_retrievals) {
  if (expiration_seconds < 0 || expiration_seconds > kMaxLockerSeconds || max_retrievals < 0 ||
      max_retrievals > kMaxLockerRetrievals) {
    return {{},
            Fail(400,
                 "Bad Request: The expiration must be 0 to 31536000 seconds and the number of "
                 "retrievals 0 to 1000000.")};
  }
  // Made outside the lock: key generation is the slow part.
  auto transport = TransportKey::Generate(kTransportKeyBits);
  if (!transport) return {{}, Fail(500, "Internal Server Error: No transport key could be made.")};
  std::lock_guard lock(mu_);
  Locker locker;
  Error err = Commit([&]() -> Error {
    locker.id = ids_.Next();
    locker.created = clock_.Now();
    // Counted from the moment the locker is stored, so time spent on key generation or waiting for
    // the lock does not shorten its life.
    locker.expires =
        locker.created +
        std::chrono::seconds(expiration_seconds ? expiration_seconds : kDefaultLockerSeconds);
    locker.max_retrievals = max_retrievals ? max_retrievals : kDefaultLockerRetrievals;
    locker.remaining_retrievals = locker.max_retrievals;
    // 32 random bytes, 44 characters in base64.
    locker.import_token = Base64Encode(RandomBytes(32));
    locker.private_key_pem = transport->PrivatePem();
    locker.public_key_pem = transport->PublicPem();
    data_.instances[instance].lockers.push_back(locker);
    return {};
  });
  return {locker, err};
}

// Hands out the locker and uses up one retrieval. With a maximum of 3, three calls succeed and
// leave 2, 1 and 0; the fourth is refused.
Result<Locker> Store::RetrieveLocker(const std::string& instance, const std::string& id) {
  std::lock_guard lock(mu_);
  const Locker* locker = FindLocker(data_, instance, id);
  if (!locker) return {{}, Fail(404, "Not Found: The locker could not be found in this instance.")};
  if (clock_.Now() >= locker->expires) {
    return {{}, Fail(400, "Bad Request: The locker's transport key has expired.")};
  }
  if (locker->remaining_retrievals <= 0) {
    return {{},
            Fail(400,
                 "Bad Request: The locker's transport key has been retrieved the maximum "
                 "number of times.")};
  }
  Locker out;
  Error err = Commit([&]() -> Error {
    Locker* l = FindLocker(data_, instance, id);
    // Done within Commit, so a retrieval whose save fails is not counted.
    --l->remaining_retrievals;
    // Taken after the decrement, so the caller sees how many retrievals are left.
    out = *l;
    return {};
  });
  return {out, err};
}

// Returns copies, with expired and used-up lockers included; an unknown instance gives an empty
// list.
std::vector<Locker> Store::Lockers(const std::string& instance) const {
  std::lock_guard lock(mu_);
  auto it = data_.instances.find(instance);
  return it == data_.instances.end() ? std::vector<Locker>{} : it->second.lockers;
}

}  // namespace emulator
