/*
 * Translates keys, key versions, lockers and settings to SQLite rows and back. The SQL text sits
 * in constants whose column order the row readers and the bind chains follow by position, so a
 * query and its reader change together. Callers first find a record by instance and ID, then pass
 * its `seq` to the functions that update, delete or extend it. Nothing here begins or commits a
 * transaction, so a function that runs several statements relies on the caller's to make them one
 * change.
 */
#include "emulator/state_rows.h"

#include <chrono>

namespace emulator {
namespace {

// `seq` is SQLite's own row number, given out on insert, so ordering by it yields insertion order.
// Without AUTOINCREMENT the number of a deleted last row can be given out again. No foreign key
// ties `versions` to `keys`, and IF NOT EXISTS leaves a table that is already there as it is, even
// if its columns differ from these.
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

// The key columns, in the order RowKey reads them.
#define VX_KEY_COLUMNS                                                                      \
  "seq, id, name, description, extractable, imported, created, created_by, expiration, "    \
  "policy_interval, policy_created, policy_updated, policy_created_by, policy_updated_by, " \
  "instance"
// RowLocker reads columns 0 to 8 by position. `instance` stands last, at 9, because only SelectAll
// reads it.
#define VX_LOCKER_COLUMNS                                                                         \
  "seq, id, created, expires, max_retrievals, remaining, import_token, private_key, public_key, " \
  "instance"

constexpr char kSelectKey[] = "SELECT " VX_KEY_COLUMNS " FROM keys WHERE instance = ? AND id = ?";
// Only `seq` makes paging stable: with LIMIT 10 OFFSET 10 the second page starts right after the
// tenth key.
constexpr char kSelectKeys[] =
    "SELECT " VX_KEY_COLUMNS " FROM keys WHERE instance = ? ORDER BY seq LIMIT ? OFFSET ?";
constexpr char kSelectAllKeys[] = "SELECT " VX_KEY_COLUMNS " FROM keys ORDER BY seq";
constexpr char kInsertKey[] =
    "INSERT INTO keys(instance, id, name, description, extractable, imported, created, "
    "created_by, expiration, policy_interval, policy_created, policy_updated, policy_created_by, "
    "policy_updated_by) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING seq";
// Ordering by `n` makes a version's place in the resulting list equal to its number, which the
// header promises.
constexpr char kSelectVersions[] =
    "SELECT material, created FROM versions WHERE key_seq = ? ORDER BY n";
constexpr char kSelectVersion[] = "SELECT material FROM versions WHERE key_seq = ? AND n = ?";
constexpr char kNewestVersion[] =
    "SELECT n, material FROM versions WHERE key_seq = ? ORDER BY n DESC LIMIT 1";
constexpr char kInsertVersion[] =
    "INSERT INTO versions(key_seq, n, material, created) VALUES(?, ?, ?, ?)";
constexpr char kSelectLocker[] =
    "SELECT " VX_LOCKER_COLUMNS " FROM lockers WHERE instance = ? AND id = ?";
constexpr char kSelectLockers[] =
    "SELECT " VX_LOCKER_COLUMNS " FROM lockers WHERE instance = ? ORDER BY seq";
constexpr char kSelectAllLockers[] = "SELECT " VX_LOCKER_COLUMNS " FROM lockers ORDER BY seq";
constexpr char kInsertLocker[] =
    "INSERT INTO lockers(instance, id, created, expires, max_retrievals, remaining, "
    "import_token, private_key, public_key) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr char kGetSetting[] = "SELECT v FROM meta WHERE k = ?";
constexpr char kSetSetting[] = "INSERT OR REPLACE INTO meta(k, v) VALUES(?, ?)";

#undef VX_KEY_COLUMNS
#undef VX_LOCKER_COLUMNS

// Times are kept whole, as nanoseconds since the epoch.
int64_t Nanos(Time t) {
  // A signed 64-bit count of nanoseconds reaches about 292 years either side of the epoch, so
  // times beyond that do not fit.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
Time FromNanos(int64_t n) {
  // Where the clock ticks more coarsely than nanoseconds, the cast drops the remainder. Values
  // written by Nanos from such a clock are whole ticks and come back unchanged.
  return Time(std::chrono::duration_cast<Time::duration>(std::chrono::nanoseconds(n)));
}

// Reads the statement's current row without stepping it. `versions` stays empty for SelectVersions
// to fill, and column 14, the instance, is left to SelectAll.
KeyRow RowKey(const Statement& row) {
  KeyRow r;
  r.seq = row.Int(0);
  KeyRecord& k = r.key;
  k.id = row.Text(1);
  k.name = row.Text(2);
  k.description = row.Text(3);
  k.extractable = row.Int(4) != 0;
  k.imported = row.Int(5) != 0;
  k.created = FromNanos(row.Int(6));
  k.created_by = row.Text(7);
  // NULL means the key does not expire. Zero would be a real time, the epoch, so the two must stay
  // apart.
  if (!row.IsNull(8)) k.expiration = FromNanos(row.Int(8));
  // `policy_interval` alone decides whether there is a policy. That works because InsertKey and
  // UpdatePolicy write the five policy columns together, so the other four are filled whenever
  // this one is.
  if (!row.IsNull(9)) {
    k.policy = RotationPolicy{static_cast<int>(row.Int(9)), FromNanos(row.Int(10)),
                              FromNanos(row.Int(11)), row.Text(12), row.Text(13)};
  }
  return r;
}

LockerRow RowLocker(const Statement& row) {
  LockerRow r;
  r.seq = row.Int(0);
  Locker& l = r.locker;
  l.id = row.Text(1);
  l.created = FromNanos(row.Int(2));
  l.expires = FromNanos(row.Int(3));
  l.max_retrievals = row.Int(4);
  l.remaining_retrievals = row.Int(5);
  l.import_token = row.Text(6);
  l.private_key_pem = row.Text(7);
  l.public_key_pem = row.Text(8);
  return r;
}

// Appends to `key.versions`, so the list must be empty on entry for places and numbers to agree.
// Step returns false both at the end and on failure, which is why the error is read after the
// loop.
Error SelectVersions(Connection& db, int64_t seq, KeyRecord& key) {
  Statement& st = db.Prepare(kSelectVersions);
  st.Bind(seq);
  while (st.Step()) key.versions.push_back({st.Text(0), FromNanos(st.Int(1))});
  return st.error();
}

// The caller picks the number. The primary key over `key_seq` and `n` turns a number used twice
// into a database error instead of an overwrite.
Error InsertVersion(Connection& db, int64_t seq, int64_t number, const KeyVersion& v) {
  return db.Prepare(kInsertVersion)
      .Bind(seq)
      .Bind(number)
      .BindBlob(v.material)
      .Bind(Nanos(v.created))
      .Run();
}

}  // namespace

Error CreateSchema(Connection& db) { return db.Exec(kSchema); }

// An empty value without an error means the setting was never stored. OpenDatabase uses that
// difference to tell a new database from a failed read.
Result<std::optional<int64_t>> GetNumberSetting(Connection& db, std::string_view name) {
  Statement& st = db.Prepare(kGetSetting);
  st.Bind(name);
  std::optional<int64_t> value;
  if (st.Step()) value = st.Int(0);
  return {value, st.error()};
}

Result<std::string> GetTextSetting(Connection& db, std::string_view name) {
  Statement& st = db.Prepare(kGetSetting);
  st.Bind(name);
  std::string value;
  if (st.Step()) value = st.Text(0);
  return {value, st.error()};
}

// The name is the primary key of `meta`, so OR REPLACE overwrites an earlier value. Column `v` has
// no declared type and holds a number or a text as it was bound.
Error SetSetting(Connection& db, std::string_view name, int64_t value) {
  return db.Prepare(kSetSetting).Bind(name).Bind(value).Run();
}

Error SetSetting(Connection& db, std::string_view name, std::string_view text) {
  return db.Prepare(kSetSetting).Bind(name).Bind(text).Run();
}

Result<std::optional<KeyRow>> SelectKey(Connection& db, const std::string& instance,
                                        const std::string& id, bool with_versions) {
  Statement& st = db.Prepare(kSelectKey);
  st.Bind(instance).Bind(id);
  // A missing key is not an error at this level: the result is nullopt with whatever error the
  // statement reports, and the caller decides whether absence is a 404.
  if (!st.Step()) return {std::nullopt, st.error()};
  KeyRow row = RowKey(st);
  if (with_versions) {
    // A failure here drops the key that was already read, so no caller gets a key with only part
    // of its versions.
    if (Error err = SelectVersions(db, row.seq, row.key)) return {std::nullopt, err};
  }
  return {std::move(row), {}};
}

Result<std::vector<KeyRecord>> SelectKeys(Connection& db, const std::string& instance, size_t limit,
                                          size_t offset) {
  Statement& st = db.Prepare(kSelectKeys);
  // A size_t above the signed range turns negative in the cast, and SQLite takes a negative LIMIT
  // as no limit. The largest size_t, for example, becomes -1 and lists all of the instance's keys.
  st.Bind(instance).Bind(static_cast<int64_t>(limit)).Bind(static_cast<int64_t>(offset));
  std::vector<KeyRecord> keys;
  while (st.Step()) keys.push_back(RowKey(st).key);
  // On a failure partway, the keys read so far are returned along with the error.
  return {std::move(keys), st.error()};
}

// Inserts the key row first, since the versions need the `seq` that SQLite assigns to it.
// RETURNING hands that number back from the same statement. A second key with the same instance
// and ID breaks the UNIQUE rule and fails.
Error InsertKey(Connection& db, const std::string& instance, const KeyRecord& k) {
  Statement& st = db.Prepare(kInsertKey);
  st.Bind(instance).Bind(k.id).Bind(k.name).Bind(k.description).Bind(int64_t{k.extractable});
  st.Bind(int64_t{k.imported}).Bind(Nanos(k.created)).Bind(k.created_by);
  st.Bind(k.expiration ? std::optional<int64_t>(Nanos(*k.expiration)) : std::nullopt);
  if (k.policy) {
    // Either branch binds exactly five values, parameters 10 to 14. A policy field added to one
    // branch has to be added to the other and to the column list.
    st.Bind(int64_t{k.policy->interval_month}).Bind(Nanos(k.policy->created));
    st.Bind(Nanos(k.policy->updated)).Bind(k.policy->created_by).Bind(k.policy->updated_by);
  } else {
    st.BindNull().BindNull().BindNull().BindNull().BindNull();
  }
  // The insert should yield one row. No row and no error still counts as a failure, because there
  // would be no `seq` to attach versions to.
  if (!st.Step()) return st.error() ? st.error() : Fail(500, "the state database kept no key");
  int64_t seq = st.Int(0);
  if (Error err = st.Run()) return err;
  // The place in the list becomes the number: a key created with one version stores it as 0, and a
  // seeded key with three stores 0, 1 and 2.
  for (size_t n = 0; n < k.versions.size(); ++n) {
    if (Error err = InsertVersion(db, seq, static_cast<int64_t>(n), k.versions[n])) return err;
  }
  return {};
}

// Both deletes belong together. Versions left behind would belong to no key, and if SQLite gave
// the same `seq` to a later key, they would collide with its version 0.
Error DeleteKeyRow(Connection& db, int64_t seq) {
  if (Error err = db.Prepare("DELETE FROM versions WHERE key_seq = ?").Bind(seq).Run()) {
    return err;
  }
  return db.Prepare("DELETE FROM keys WHERE seq = ?").Bind(seq).Run();
}

// Overwrites the whole policy, creation fields included, so the caller passes the old values of
// what should stay. An UPDATE that matches no row is no SQL error, so `seq` must come from a
// lookup in the same transaction.
Error UpdatePolicy(Connection& db, int64_t seq, const RotationPolicy& policy) {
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
}

// Takes the highest number from the primary key's order without reading the older versions. A key
// with none is reported as a 500, because it could neither wrap nor be rotated.
Result<VersionRow> SelectNewestVersion(Connection& db, int64_t seq) {
  Statement& st = db.Prepare(kNewestVersion);
  st.Bind(seq);
  if (!st.Step()) {
    return {{},
            st.error() ? st.error() : Fail(500, "the state database holds a key without material")};
  }
  return {{static_cast<uint32_t>(st.Int(0)), st.Text(1)}, {}};
}

Result<std::optional<std::string>> SelectVersion(Connection& db, int64_t seq, uint32_t number) {
  Statement& st = db.Prepare(kSelectVersion);
  // Widened before binding, so that a large unsigned number stays positive and simply finds no
  // row.
  st.Bind(seq).Bind(int64_t{number});
  if (!st.Step()) return {std::nullopt, st.error()};
  return {st.Text(0), {}};
}

// With 0 as the newest version the new one becomes 1. The sum is made in 64 bits so that it cannot
// wrap back to 0. The lookup and the insert need one write transaction, or two rotations could
// pick the same number.
Error AppendVersion(Connection& db, int64_t seq, const KeyVersion& version) {
  auto [newest, err] = SelectNewestVersion(db, seq);
  if (err) return err;
  return InsertVersion(db, seq, int64_t{newest.number} + 1, version);
}

Result<std::optional<LockerRow>> SelectLocker(Connection& db, const std::string& instance,
                                              const std::string& id) {
  Statement& st = db.Prepare(kSelectLocker);
  st.Bind(instance).Bind(id);
  if (!st.Step()) return {std::nullopt, st.error()};
  return {RowLocker(st), {}};
}

Result<std::vector<Locker>> SelectLockers(Connection& db, const std::string& instance) {
  Statement& st = db.Prepare(kSelectLockers);
  st.Bind(instance);
  std::vector<Locker> lockers;
  while (st.Step()) lockers.push_back(RowLocker(st).locker);
  return {std::move(lockers), st.error()};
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

// Stores the given count instead of subtracting one in SQL, so the caller must have read the old
// count in the same write transaction.
Error UpdateRemaining(Connection& db, int64_t seq, int64_t remaining_retrievals) {
  return db.Prepare("UPDATE lockers SET remaining = ? WHERE seq = ?")
      .Bind(remaining_retrievals)
      .Bind(seq)
      .Run();
}

Result<StoreData> SelectAll(Connection& db) {
  StoreData data;
  auto [shown, err] = GetTextSetting(db, "defaultInstance");
  if (err) return {{}, err};
  data.default_instance = shown;
  // Indexing the map creates the entry, which is what lists a default instance that has no
  // records.
  if (!shown.empty()) data.instances[shown];
  // Notes where each key landed. An index is kept and not a pointer, since the list moves its
  // elements as it grows.
  struct Place {
    int64_t seq;
    std::string instance;
    size_t index;
  };
  std::vector<Place> places;
  Statement& st = db.Prepare(kSelectAllKeys);
  while (st.Step()) {
    KeyRow row = RowKey(st);
    std::string instance = st.Text(14);
    auto& list = data.instances[instance].keys;
    list.push_back(std::move(row.key));
    // Rows of different instances may alternate: for keys in A, B, A the places are A 0, B 0 and A
    // 1.
    places.push_back({row.seq, instance, list.size() - 1});
  }
  if (st.error()) return {{}, st.error()};
  // Versions are read once the key scan is done, as their statement is another.
  for (const auto& p : places) {
    if (Error verr = SelectVersions(db, p.seq, data.instances[p.instance].keys[p.index])) {
      return {{}, verr};
    }
  }
  Statement& lockers = db.Prepare(kSelectAllLockers);
  while (lockers.Step()) {
    data.instances[lockers.Text(9)].lockers.push_back(RowLocker(lockers).locker);
  }
  if (lockers.error()) return {{}, lockers.error()};
  return {std::move(data), {}};
}

// Rows are numbered instance by instance. Order within an instance survives an export and reload,
// but the order of keys across instances does not.
Error InsertAll(Connection& db, const StoreData& data) {
  for (const auto& [id, instance] : data.instances) {
    for (const auto& key : instance.keys) {
      if (Error err = InsertKey(db, id, key)) return err;
    }
    for (const auto& locker : instance.lockers) {
      if (Error err = InsertLocker(db, id, locker)) return err;
    }
  }
  // An empty default is left unstored, and GetTextSetting reads it back as "" all the same.
  if (data.default_instance.empty()) return {};
  return SetSetting(db, "defaultInstance", data.default_instance);
}

}  // namespace emulator
