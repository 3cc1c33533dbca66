#include "emulator/store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "emulator/crypto.h"
#include "emulator/envelope.h"
#include "emulator/transport_key.h"

namespace emulator {
namespace {

constexpr size_t kMaxNameLength = 90;
constexpr size_t kMaxPlaintextBytes = 7168;
constexpr size_t kMaxStandardKeyBytes = 7168;
constexpr int64_t kDefaultLockerSeconds = 600;
constexpr int64_t kDefaultLockerRetrievals = 1;
constexpr int64_t kMaxLockerSeconds = 365 * 24 * 3600;
constexpr int64_t kMaxLockerRetrievals = 1000000;
constexpr int kTransportKeyBits = 2048;
constexpr size_t kMaxReaders = 16;
constexpr auto kReaderWait = std::chrono::seconds(10);

Error KeyNotFound() { return Fail(404, "Not Found: The key could not be found in this instance."); }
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


Error LockerNotFound() {
  return Fail(404, "Not Found: The locker could not be found in this instance.");
}

int64_t Nanos(Time t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
Time FromNanos(int64_t n) {
  return Time(std::chrono::duration_cast<Time::duration>(std::chrono::nanoseconds(n)));
}

// Versions are numbered from 0 within their key, contiguously, so a
// version's number is its place in the list and the one a ciphertext names.
constexpr char kSchema[] = R"(
CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS keys(
  seq INTEGER PRIMARY KEY,
  instance TEXT NOT NULL, id TEXT NOT NULL, name TEXT NOT NULL, description TEXT NOT NULL,
  extractable INTEGER NOT NULL, imported INTEGER NOT NULL,
  created INTEGER NOT NULL, created_by TEXT NOT NULL, expiration INTEGER,
  policy_interval INTEGER, policy_created INTEGER, policy_updated INTEGER,
  policy_created_by TEXT, policy_updated_by TEXT,
  UNIQUE(instance, id));
CREATE INDEX IF NOT EXISTS keys_in_order ON keys(instance, seq);
CREATE TABLE IF NOT EXISTS versions(
  key_seq INTEGER NOT NULL, n INTEGER NOT NULL, material BLOB NOT NULL, created INTEGER NOT NULL,
  PRIMARY KEY(key_seq, n)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS lockers(
  seq INTEGER PRIMARY KEY,
  instance TEXT NOT NULL, id TEXT NOT NULL, created INTEGER NOT NULL, expires INTEGER NOT NULL,
  max_retrievals INTEGER NOT NULL, remaining INTEGER NOT NULL, import_token TEXT NOT NULL,
  private_key TEXT NOT NULL, public_key TEXT NOT NULL,
  UNIQUE(instance, id));
)";
constexpr int64_t kSchemaVersion = 1;

constexpr char kSelectKey[] =
    "SELECT seq, id, name, description, extractable, imported, created, created_by, expiration, "
    "policy_interval, policy_created, policy_updated, policy_created_by, policy_updated_by "
    "FROM keys WHERE instance = ? AND id = ?";
constexpr char kListKeys[] =
    "SELECT seq, id, name, description, extractable, imported, created, created_by, expiration, "
    "policy_interval, policy_created, policy_updated, policy_created_by, policy_updated_by "
    "FROM keys WHERE instance = ? ORDER BY seq LIMIT ? OFFSET ?";
constexpr char kAllKeys[] =
    "SELECT seq, id, name, description, extractable, imported, created, created_by, expiration, "
    "policy_interval, policy_created, policy_updated, policy_created_by, policy_updated_by, "
    "instance FROM keys ORDER BY seq";
constexpr char kSelectVersions[] =
    "SELECT material, created FROM versions WHERE key_seq = ? ORDER BY n";
constexpr char kSelectVersion[] = "SELECT material FROM versions WHERE key_seq = ? AND n = ?";
constexpr char kNewestVersion[] =
    "SELECT n, material FROM versions WHERE key_seq = ? ORDER BY n DESC LIMIT 1";
constexpr char kInsertKey[] =
    "INSERT INTO keys(instance, id, name, description, extractable, imported, created, "
    "created_by, expiration, policy_interval, policy_created, policy_updated, policy_created_by, "
    "policy_updated_by) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING seq";
constexpr char kInsertVersion[] =
    "INSERT INTO versions(key_seq, n, material, created) VALUES(?, ?, ?, ?)";
constexpr char kSelectLocker[] =
    "SELECT seq, id, created, expires, max_retrievals, remaining, import_token, private_key, "
    "public_key, instance FROM lockers WHERE instance = ? AND id = ?";
constexpr char kListLockers[] =
    "SELECT seq, id, created, expires, max_retrievals, remaining, import_token, private_key, "
    "public_key, instance FROM lockers WHERE instance = ? ORDER BY seq";
constexpr char kAllLockers[] =
    "SELECT seq, id, created, expires, max_retrievals, remaining, import_token, private_key, "
    "public_key, instance FROM lockers ORDER BY seq";
constexpr char kInsertLocker[] =
    "INSERT INTO lockers(instance, id, created, expires, max_retrievals, remaining, "
    "import_token, private_key, public_key) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr char kGetMeta[] = "SELECT v FROM meta WHERE k = ?";
constexpr char kSetMeta[] = "INSERT OR REPLACE INTO meta(k, v) VALUES(?, ?)";

// A key row as the SELECTs above list its columns; `seq` is its place in creation order.
KeyRecord RowKey(const Statement& row, int64_t* seq) {
  KeyRecord k;
  if (seq) *seq = row.Int(0);
  k.id = row.Text(1);
  k.name = row.Text(2);
  k.description = row.Text(3);
  k.extractable = row.Int(4) != 0;
  k.imported = row.Int(5) != 0;
  k.created = FromNanos(row.Int(6));
  k.created_by = row.Text(7);
  if (!row.IsNull(8)) k.expiration = FromNanos(row.Int(8));
  if (!row.IsNull(9)) {
    k.policy = RotationPolicy{static_cast<int>(row.Int(9)), FromNanos(row.Int(10)),
                              FromNanos(row.Int(11)), row.Text(12), row.Text(13)};
  }
  return k;
}

Locker RowLocker(const Statement& row) {
  Locker l;
  l.id = row.Text(1);
  l.created = FromNanos(row.Int(2));
  l.expires = FromNanos(row.Int(3));
  l.max_retrievals = row.Int(4);
  l.remaining_retrievals = row.Int(5);
  l.import_token = row.Text(6);
  l.private_key_pem = row.Text(7);
  l.public_key_pem = row.Text(8);
  return l;
}

Error LoadVersions(Connection& db, int64_t seq, KeyRecord& key) {
  Statement& st = db.Prepare(kSelectVersions);
  st.Bind(seq);
  while (st.Step()) key.versions.push_back({st.Text(0), FromNanos(st.Int(1))});
  return st.error();
}

// The key with its versions, its row number in `seq`; 404 when there is none.
Result<KeyRecord> LoadKey(Connection& db, const std::string& instance, const std::string& id,
                          int64_t* seq, bool with_versions) {
  Statement& st = db.Prepare(kSelectKey);
  st.Bind(instance).Bind(id);
  if (!st.Step()) return {{}, st.error() ? st.error() : KeyNotFound()};
  int64_t row = 0;
  KeyRecord key = RowKey(st, &row);
  if (seq) *seq = row;
  if (with_versions) {
    if (Error err = LoadVersions(db, row, key)) return {{}, err};
  }
  return {key, {}};
}

Result<Locker> LoadLocker(Connection& db, const std::string& instance, const std::string& id,
                          int64_t* seq) {
  Statement& st = db.Prepare(kSelectLocker);
  st.Bind(instance).Bind(id);
  if (!st.Step()) return {{}, st.error() ? st.error() : LockerNotFound()};
  if (seq) *seq = st.Int(0);
  return {RowLocker(st), {}};
}

Error InsertVersion(Connection& db, int64_t seq, int64_t n, const KeyVersion& v) {
  return db.Prepare(kInsertVersion).Bind(seq).Bind(n).BindBlob(v.material).Bind(Nanos(v.created)).Run();
}

Error InsertKey(Connection& db, const std::string& instance, const KeyRecord& k) {
  Statement& st = db.Prepare(kInsertKey);
  st.Bind(instance).Bind(k.id).Bind(k.name).Bind(k.description).Bind(int64_t{k.extractable});
  st.Bind(int64_t{k.imported}).Bind(Nanos(k.created)).Bind(k.created_by);
  st.Bind(k.expiration ? std::optional<int64_t>(Nanos(*k.expiration)) : std::nullopt);
  if (k.policy) {
    st.Bind(int64_t{k.policy->interval_month}).Bind(Nanos(k.policy->created));
    st.Bind(Nanos(k.policy->updated)).Bind(k.policy->created_by).Bind(k.policy->updated_by);
  } else {
    st.BindNull().BindNull().BindNull().BindNull().BindNull();
  }
  if (!st.Step()) return st.error() ? st.error() : Fail(500, "the state database kept no key");
  int64_t seq = st.Int(0);
  if (Error err = st.Run()) return err;
  for (size_t n = 0; n < k.versions.size(); ++n) {
    if (Error err = InsertVersion(db, seq, static_cast<int64_t>(n), k.versions[n])) return err;
  }
  return {};
}

Error InsertLocker(Connection& db, const std::string& instance, const Locker& l) {
  return db.Prepare(kInsertLocker)
      .Bind(instance)
      .Bind(l.id)
      .Bind(Nanos(l.created))
      .Bind(Nanos(l.expires))
      .Bind(l.max_retrievals)
      .Bind(l.remaining_retrievals)
      .Bind(l.import_token)
      .Bind(l.private_key_pem)
      .Bind(l.public_key_pem)
      .Run();
}

Error SetMeta(Connection& db, std::string_view name, std::string_view text) {
  return db.Prepare(kSetMeta).Bind(name).Bind(text).Run();
}
Error SetMeta(Connection& db, std::string_view name, int64_t value) {
  return db.Prepare(kSetMeta).Bind(name).Bind(value).Run();
}

void Log(const Error& err) {
  if (err.status >= 500) std::cerr << "vornix-emulator: " << err.text << "\n";
}

}  // namespace

// A reading connection out of the pool, returned to it when done.
class Store::Reader {
 public:
  Reader(const Store& store, std::unique_ptr<Connection> conn, Error err)
      : store_(store), conn_(std::move(conn)), err_(std::move(err)) {}
  Reader(Reader&&) = default;
  ~Reader() {
    if (!conn_) return;
    conn_->ResetAll();
    std::lock_guard lock(store_.pool_mu_);
    store_.idle_readers_.push_back(std::move(conn_));
    store_.reader_free_.notify_one();
  }
  // The failure to get a connection, if any.
  const Error& error() const { return err_; }
  Connection& operator*() const { return *conn_; }

 private:
  const Store& store_;
  std::unique_ptr<Connection> conn_;
  Error err_;
};

Store::Reader Store::Read() const {
  if (status_) return Reader(*this, nullptr, status_);
  std::unique_lock lock(pool_mu_);
  // Reads take microseconds, so a few connections serve every thread.
  bool free = reader_free_.wait_for(lock, kReaderWait, [this] {
    return !idle_readers_.empty() || readers_ < kMaxReaders;
  });
  if (!free) return Reader(*this, nullptr, Fail(503, "Service Unavailable: The store is busy."));
  if (!idle_readers_.empty()) {
    auto conn = std::move(idle_readers_.back());
    idle_readers_.pop_back();
    return Reader(*this, std::move(conn), {});
  }
  ++readers_;
  lock.unlock();
  auto [conn, err] = Connection::Open(path_, false, temp_dir_.empty());
  if (err) {
    Log(err);
    std::lock_guard relock(pool_mu_);
    --readers_;
    reader_free_.notify_one();
  }
  return Reader(*this, std::move(conn), err);
}

Store::Store(const Clock& clock, IdSource ids, const StoreData& seed, std::string path)
    : clock_(clock), ids_(std::move(ids)), path_(std::move(path)) {
  status_ = OpenDatabase(seed);
}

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
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vornix-emulator.XXXXXX";
    if (!mkdtemp(dir.data())) {
      return Fail(500, "cannot make a temporary directory: " + std::string(std::strerror(errno)));
    }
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
  if (Error err = writer_->Exec("BEGIN IMMEDIATE")) return err;
  Error result = [&]() -> Error {
    if (Error err = writer_->Exec(kSchema)) return err;
    Statement& st = writer_->Prepare(kGetMeta);
    st.Bind("schema");
    if (st.Step()) {
      if (st.Int(0) != kSchemaVersion) {
        return Fail(500, path_ + " holds state in a layout this emulator does not know");
      }
      return {};
    }
    if (st.error()) return st.error();
    for (const auto& [id, instance] : seed.instances) {
      for (const auto& key : instance.keys) {
        if (Error err = InsertKey(*writer_, id, key)) return err;
      }
      for (const auto& locker : instance.lockers) {
        if (Error err = InsertLocker(*writer_, id, locker)) return err;
      }
    }
    if (!seed.default_instance.empty()) {
      if (Error err = SetMeta(*writer_, "defaultInstance", seed.default_instance)) return err;
    }
    if (Error err = SetMeta(*writer_, "idCounter", static_cast<int64_t>(ids_.counter()))) {
      return err;
    }
    return SetMeta(*writer_, "schema", kSchemaVersion);
  }();
  if (!result) result = writer_->Exec("COMMIT");
  if (result) {
    writer_->Exec("ROLLBACK");
    writer_.reset();
  }
  return result;
}

Error Store::Write(const std::function<Error(Connection&)>& change) {
  if (status_) return status_;
  std::lock_guard lock(write_mu_);
  uint64_t counter = ids_.counter();
  Error err = writer_->Exec("BEGIN IMMEDIATE");
  if (!err) {
    err = change(*writer_);
    if (!err) err = writer_->Exec("COMMIT");
    if (err) writer_->Exec("ROLLBACK");
  }
  if (err) ids_.set_counter(counter);
  Log(err);
  return err;
}

Result<std::string> Store::NextId(Connection& db) {
  Statement& st = db.Prepare(kGetMeta);
  st.Bind("idCounter");
  // Read within the write, so that the count and the rows it names agree.
  if (st.Step()) ids_.set_counter(static_cast<uint64_t>(st.Int(0)));
  if (st.error()) return {"", st.error()};
  std::string id = ids_.Next();
  Error err = SetMeta(db, "idCounter", static_cast<int64_t>(ids_.counter()));
  return {id, err};
}

Result<std::string> Store::DefaultInstance(const std::string& wanted) {
  std::string instance = wanted;
  Error err = Write([&](Connection& db) -> Error {
    if (instance.empty()) {
      Statement& st = db.Prepare(kGetMeta);
      st.Bind("defaultInstance");
      if (st.Step()) instance = st.Text(0);
      if (st.error()) return st.error();
    }
    if (instance.empty()) {
      auto [id, err] = NextId(db);
      if (err) return err;
      instance = id;
    }
    return SetMeta(db, "defaultInstance", instance);
  });
  return {instance, err};
}

Result<std::string> Store::ImportedMaterial(Connection& db, const std::string& instance,
                                            const NewKey& key) {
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
  auto [locker, lerr] = LoadLocker(db, instance, key.locker_id, nullptr);
  if (lerr) return {"", lerr};
  if (clock_.Now() >= locker.expires) {
    return {"", Fail(400, "Bad Request: The locker's transport key has expired.")};
  }
  if (!ConstantTimeEquals(key.import_token, locker.import_token)) {
    return {"", Fail(400, "Bad Request: The import token does not belong to this locker.")};
  }
  auto encrypted = Base64Decode(key.payload);
  auto transport = TransportKey::FromPrivatePem(locker.private_key_pem);
  std::optional<std::string> material;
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
  Time now = clock_.Now();
  if (key.expiration && *key.expiration <= now) {
    return {{}, Fail(400, "Bad Request: The expiration date must lie in the future.")};
  }
  if (key.payload.empty() &&
      (!key.locker_id.empty() || !key.import_token.empty() || !key.encryption_algorithm.empty())) {
    return {{}, Fail(400, "Bad Request: An import through a locker needs a payload.")};
  }
  KeyRecord record;
  Error err = Write([&](Connection& db) -> Error {
    std::string material;
    if (key.payload.empty()) {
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
    record.versions.push_back({material, now});
    return InsertKey(db, instance, record);
  });
  if (err) return {{}, err};
  return {record, {}};
}

std::vector<KeyRecord> Store::ListKeys(const std::string& instance, size_t limit,
                                       size_t offset) const {
  Reader db = Read();
  if (db.error()) return {};
  Statement& st = (*db).Prepare(kListKeys);
  st.Bind(instance).Bind(static_cast<int64_t>(limit)).Bind(static_cast<int64_t>(offset));
  std::vector<KeyRecord> keys;
  while (st.Step()) keys.push_back(RowKey(st, nullptr));
  Log(st.error());
  return keys;
}

Result<KeyRecord> Store::GetKey(const std::string& instance, const std::string& id) const {
  Reader db = Read();
  if (db.error()) return {{}, db.error()};
  // One read transaction, so that the key and its versions agree.
  if (Error err = (*db).Exec("BEGIN")) return {{}, err};
  auto result = LoadKey(*db, instance, id, nullptr, true);
  (*db).Exec("COMMIT");
  Log(result.second);
  return result;
}

Result<KeyRecord> Store::DeleteKey(const std::string& instance, const std::string& id) {
  KeyRecord deleted;
  Error err = Write([&](Connection& db) -> Error {
    int64_t seq = 0;
    auto [key, err] = LoadKey(db, instance, id, &seq, true);
    if (err) return err;
    deleted = std::move(key);
    if (Error e = db.Prepare("DELETE FROM versions WHERE key_seq = ?").Bind(seq).Run()) return e;
    return db.Prepare("DELETE FROM keys WHERE seq = ?").Bind(seq).Run();
  });
  if (err) return {{}, err};
  return {deleted, {}};
}

Result<Wrapped> Store::Wrap(const std::string& instance, const std::string& id,
                            const std::string& plaintext, const std::vector<std::string>& aad) {
  Reader db = Read();
  if (db.error()) return {{}, db.error()};
  if (Error err = (*db).Exec("BEGIN")) return {{}, err};
  struct Newest {
    KeyRecord key;
    int64_t n = 0;
    std::string material;
  };
  auto [newest, lerr] = [&]() -> Result<Newest> {
    Newest out;
    int64_t seq = 0;
    auto [key, err] = LoadKey(*db, instance, id, &seq, false);
    if (err) return {out, err};
    out.key = std::move(key);
    Statement& st = (*db).Prepare(kNewestVersion);
    st.Bind(seq);
    if (!st.Step()) return {out, st.error() ? st.error() : Fail(500, "a key without material")};
    out.n = st.Int(0);
    out.material = st.Text(1);
    return {out, {}};
  }();
  (*db).Exec("COMMIT");
  Log(lerr);
  if (lerr) return {{}, lerr};
  const KeyRecord* key = &newest.key;
  if (key->extractable) return {{}, NotARootKey()};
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
  out.ciphertext =
      Base64Encode(Seal(newest.material, static_cast<uint32_t>(newest.n), aad, data));
  return {out, {}};
}

Result<Unwrapped> Store::Unwrap(const std::string& instance, const std::string& id,
                                const std::string& ciphertext,
                                const std::vector<std::string>& aad) {
  Reader db = Read();
  if (db.error()) return {{}, db.error()};
  if (Error err = (*db).Exec("BEGIN")) return {{}, err};
  auto result = [&]() -> Result<Unwrapped> {
    int64_t seq = 0;
    auto [key, err] = LoadKey(*db, instance, id, &seq, false);
    if (err) return {{}, err};
    if (key.extractable) return {{}, NotARootKey()};
    if (ciphertext.empty()) {
      return {{}, Fail(400, "Bad Request: A ciphertext is required to unwrap.")};
    }
    if (Error aad_err = CheckAad(aad)) return {{}, aad_err};
    auto sealed = Base64Decode(ciphertext);
    std::optional<uint32_t> version;
    if (sealed) version = SealedVersion(*sealed);
    if (!version) return {{}, BadCiphertext()};
    Statement& old = (*db).Prepare(kSelectVersion);
    old.Bind(seq).Bind(int64_t{*version});
    if (!old.Step()) return {{}, old.error() ? old.error() : BadCiphertext()};
    auto data = Open(old.Text(0), aad, *sealed);
    if (!data) return {{}, BadCiphertext()};
    Statement& st = (*db).Prepare(kNewestVersion);
    st.Bind(seq);
    if (!st.Step()) return {{}, st.error() ? st.error() : Fail(500, "a key without material")};
    auto newest = static_cast<uint32_t>(st.Int(0));
    return {{Base64Encode(*data), Base64Encode(Seal(st.Text(1), newest, aad, *data))}, {}};
  }();
  (*db).Exec("COMMIT");
  Log(result.second);
  return result;
}

Error Store::Rotate(const std::string& instance, const std::string& id,
                    const std::string& payload) {
  return Write([&](Connection& db) -> Error {
    int64_t seq = 0;
    auto [key, err] = LoadKey(db, instance, id, &seq, false);
    if (err) return err;
    if (key.extractable) return NotARootKey();
    std::string material;
    if (key.imported) {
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
    Statement& st = db.Prepare(kNewestVersion);
    st.Bind(seq);
    int64_t next = st.Step() ? st.Int(0) + 1 : 0;
    if (st.error()) return st.error();
    return InsertVersion(db, seq, next, {material, clock_.Now()});
  });
}

Result<std::optional<RotationPolicy>> Store::GetPolicy(const std::string& instance,
                                                       const std::string& id) const {
  Reader db = Read();
  if (db.error()) return {std::nullopt, db.error()};
  auto [key, err] = LoadKey(*db, instance, id, nullptr, false);
  Log(err);
  if (err) return {std::nullopt, err};
  return {key.policy, {}};
}

Result<RotationPolicy> Store::SetPolicy(const std::string& instance, const std::string& id,
                                        int interval_month, const std::string& actor) {
  RotationPolicy policy;
  Error err = Write([&](Connection& db) -> Error {
    int64_t seq = 0;
    auto [key, err] = LoadKey(db, instance, id, &seq, false);
    if (err) return err;
    if (key.extractable) return NotARootKey();
    if (interval_month < 1 || interval_month > 12) {
      return Fail(400, "Bad Request: The rotation interval must be from 1 to 12 months.");
    }
    Time now = clock_.Now();
    policy = key.policy.value_or(RotationPolicy{0, now, now, actor, actor});
    policy.interval_month = interval_month;
    policy.updated = now;
    policy.updated_by = actor;
    return db
        .Prepare(
            "UPDATE keys SET policy_interval = ?, policy_created = ?, policy_updated = ?, "
            "policy_created_by = ?, policy_updated_by = ? WHERE seq = ?")
        .Bind(int64_t{policy.interval_month})
        .Bind(Nanos(policy.created))
        .Bind(Nanos(policy.updated))
        .Bind(policy.created_by)
        .Bind(policy.updated_by)
        .Bind(seq)
        .Run();
  });
  if (err) return {{}, err};
  return {policy, {}};
}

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

Result<Locker> Store::RetrieveLocker(const std::string& instance, const std::string& id) {
  Locker out;
  Error err = Write([&](Connection& db) -> Error {
    int64_t seq = 0;
    auto [locker, err] = LoadLocker(db, instance, id, &seq);
    if (err) return err;
    if (clock_.Now() >= locker.expires) {
      return Fail(400, "Bad Request: The locker's transport key has expired.");
    }
    if (locker.remaining_retrievals <= 0) {
      return Fail(400,
                  "Bad Request: The locker's transport key has been retrieved the maximum "
                  "number of times.");
    }
    --locker.remaining_retrievals;
    out = std::move(locker);
    return db.Prepare("UPDATE lockers SET remaining = ? WHERE seq = ?")
        .Bind(out.remaining_retrievals)
        .Bind(seq)
        .Run();
  });
  if (err) return {{}, err};
  return {out, {}};
}

std::vector<Locker> Store::Lockers(const std::string& instance) const {
  Reader db = Read();
  if (db.error()) return {};
  Statement& st = (*db).Prepare(kListLockers);
  st.Bind(instance);
  std::vector<Locker> lockers;
  while (st.Step()) lockers.push_back(RowLocker(st));
  Log(st.error());
  return lockers;
}

Result<StoreData> Store::Export(uint64_t* id_counter) const {
  Reader db = Read();
  if (db.error()) return {{}, db.error()};
  if (Error err = (*db).Exec("BEGIN")) return {{}, err};
  auto result = [&]() -> Result<StoreData> {
    StoreData data;
    Statement& meta = (*db).Prepare(kGetMeta);
    meta.Bind("defaultInstance");
    if (meta.Step()) data.default_instance = meta.Text(0);
    if (!data.default_instance.empty()) data.instances[data.default_instance];
    Statement& counter = (*db).Prepare(kGetMeta);
    counter.Bind("idCounter");
    if (counter.Step() && id_counter) *id_counter = static_cast<uint64_t>(counter.Int(0));
    std::vector<std::pair<int64_t, std::string>> rows;
    Statement& keys = (*db).Prepare(kAllKeys);
    while (keys.Step()) {
      int64_t seq = 0;
      auto& list = data.instances[keys.Text(14)].keys;
      list.push_back(RowKey(keys, &seq));
      rows.emplace_back(seq, keys.Text(14));
    }
    if (keys.error()) return {{}, keys.error()};
    // Versions are read after the key scan, as their statement is shared.
    std::map<std::string, size_t> next;
    for (const auto& [seq, instance] : rows) {
      KeyRecord& key = data.instances[instance].keys[next[instance]++];
      if (Error err = LoadVersions(*db, seq, key)) return {{}, err};
    }
    Statement& lockers = (*db).Prepare(kAllLockers);
    while (lockers.Step()) data.instances[lockers.Text(9)].lockers.push_back(RowLocker(lockers));
    if (lockers.error()) return {{}, lockers.error()};
    return {data, {}};
  }();
  (*db).Exec("COMMIT");
  return result;
}

}  // namespace emulator
