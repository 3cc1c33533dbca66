/*
 * Runs OpenState against real files in a scratch directory: a JSON state to import, a seeded
 * database to reopen, and text that is neither. Stores are compared through their serialized
 * export, which includes the ID counter, so equal texts also mean equal positions in the ID
 * sequence. Where a test reopens a path, the first store lives in an inner block so that it is
 * closed before the second one opens.
 */
#include "emulator/state_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "emulator/crypto.h"
#include "emulator/fake_clock.h"
#include "emulator/state_file.h"
#include "emulator/test_dir.h"

namespace emulator {
namespace {

constexpr char kInstance[] = "0d5e1c3a-7f0b-4c1e-9a2b-3c4d5e6f7a8b";
constexpr char kKey[] = "6f1d2c3b-4a59-4867-8d7e-6f5a4b3c2d1e";

// A state file as the JSON-writing emulator left it: a rotated root key with
// a policy, a standard key and a locker that was retrieved once.
std::string JsonState() {
  FakeClock clock;
  IdSource ids(true);
  // Root key material must be 32 bytes, or ParseState refuses the document.
  std::string v1 = std::string(32, '1'), v2 = std::string(32, '2');
  auto [data, err] =
      ParseState(R"({"defaultInstance": ")" + std::string(kInstance) +
                     R"(", "instances": [{"id": ")" + kInstance + R"(", "keys": [{"id": ")" + kKey +
                     R"(", "name": "payments-root", "versions": [{"material": ")" +
                     Base64Encode(v1) + R"("}, {"material": ")" + Base64Encode(v2) +
                     R"("}], "policy": {"interval_month": 3}},
                                    {"name": "config", "extractable": true,
                                     "versions": [{"material": "TXlEZWs="}]}]}]})",
                 ids, clock);
  EXPECT_FALSE(err) << err.text;
  Store scratch(clock, ids, data);
  // Two retrievals are allowed and one is used below, so the document carries a count of 1, which
  // an import that reset lockers would get wrong.
  auto [locker, lerr] = scratch.CreateLocker(kInstance, 3600, 2);
  EXPECT_FALSE(lerr) << lerr.text;
  scratch.RetrieveLocker(kInstance, locker.id);
  uint64_t counter = 0;
  auto [all, xerr] = scratch.Export(&counter);
  EXPECT_FALSE(xerr) << xerr.text;
  return SerializeState(all, counter);
}

// The counter goes into the text along with the data, so a store that lost its place in the ID
// sequence dumps differently even when its keys and lockers match.
std::string Dump(const Store& store) {
  uint64_t counter = 0;
  auto [data, err] = store.Export(&counter);
  EXPECT_FALSE(err) << err.text;
  return SerializeState(data, counter);
}

NewKey Named(const std::string& name) {
  NewKey key;
  key.name = name;
  return key;
}

std::string Head(const std::string& path, size_t n) { return ReadFile(path).first.substr(0, n); }

TEST(StateDatabase, ImportsAJsonStateFileOnceAndKeepsItAside) {
  FakeClock clock;
  TestDir dir;
  std::string path = dir.File("state.json"), json = JsonState();
  ASSERT_FALSE(WriteFileAtomic(path, json));

  std::string imported;
  {
    auto [store, err] = OpenState(clock, path, "", true);
    ASSERT_FALSE(err) << err.text;
    // Everything the JSON held, down to the locker's count and the ID sequence.
    imported = Dump(*store);
    // The import starts from a new IdSource, so the texts match only if the counter was restored
    // from the document.
    EXPECT_EQ(imported, json);
    EXPECT_EQ(store->DefaultInstance("").first, kInstance);
    // Created after the dump, so it exists in the database alone and not in the JSON set aside.
    // The reopening below relies on that.
    EXPECT_EQ(store->CreateKey(kInstance, Named("after"), "t").second.status, 0);
  }
  EXPECT_EQ(ReadFile(path + ".json-imported").first, json);
  // 15 characters leave out the NUL that ends the 16-byte header; with it the string would not
  // equal the literal.
  EXPECT_EQ(Head(path, 15), "SQLite format 3");
  for (const char* leftover : {".importing", ".importing-wal"}) {
    EXPECT_FALSE(std::filesystem::exists(path + leftover)) << leftover;
  }

  // The next start opens the database: nothing is imported twice, and a
  // seed does not override it.
  std::string seed = dir.File("seed.json");
  ASSERT_FALSE(WriteFileAtomic(seed, R"({"instances": [{"keys": [{"name": "seeded"}]}]})"));
  auto [again, err] = OpenState(clock, path, seed, true);
  ASSERT_FALSE(err) << err.text;
  auto keys = again->ListKeys(kInstance, 100, 0);
  // Two keys from the JSON plus "after". A second import would bring back just the first two, and
  // the seed would show "seeded".
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[2].name, "after");
}

TEST(StateDatabase, RestartKeepsEverythingAndGoesOnWithTheIdSequence) {
  FakeClock clock;
  TestDir dir;
  std::string path = dir.File("state.db"), seed = dir.File("seed.json");
  ASSERT_FALSE(WriteFileAtomic(seed, R"({"instances": [{"keys": [{"name": "seeded"}]}]})"));
  std::string before, instance, key_id, ciphertext;
  {
    auto [store, err] = OpenState(clock, path, seed, true);
    ASSERT_FALSE(err) << err.text;
    instance = store->DefaultInstance("").first;
    auto [key, kerr] = store->CreateKey(instance, Named("root"), "t");
    ASSERT_FALSE(kerr);
    key_id = key.id;
    // Wrapped before the rotation, so unwrapping it after the restart needs the older key version
    // to have been kept.
    ciphertext = store->Wrap(instance, key_id, Base64Encode("dek"), {"a"}).first.ciphertext;
    ASSERT_FALSE(store->Rotate(instance, key_id, ""));
    ASSERT_FALSE(store->SetPolicy(instance, key_id, 6, "t").second);
    auto [locker, lerr] = store->CreateLocker(instance, 600, 3);
    ASSERT_FALSE(lerr);
    ASSERT_FALSE(store->RetrieveLocker(instance, locker.id).second);
    before = Dump(*store);
    struct stat st {};
    // Checked while the store is open, because closing it folds the "-wal" file into the database
    // and removes it.
    for (const std::string& file : {path, path + "-wal"}) {
      ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
      EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
  }
  auto [store, err] = OpenState(clock, path, seed, true);
  ASSERT_FALSE(err) << err.text;
  // The same seed is passed again; applying it a second time would change the dump.
  EXPECT_EQ(Dump(*store), before);
  EXPECT_EQ(store->DefaultInstance("").first, instance);
  auto [unwrapped, uerr] = store->Unwrap(instance, key_id, ciphertext, {"a"});
  ASSERT_FALSE(uerr) << uerr.text;
  EXPECT_EQ(unwrapped.plaintext, Base64Encode("dek"));
  // Deterministic IDs go on where the last run stopped.
  uint64_t counter = 0;
  // Called for the counter alone, and before CreateKey moves it on.
  store->Export(&counter);
  IdSource expected(true);
  expected.set_counter(counter);
  // A separate source set to the same counter predicts the ID, which holds because the key's ID is
  // the first one CreateKey draws.
  EXPECT_EQ(store->CreateKey(instance, Named("next"), "t").first.id, expected.Next());
}

TEST(StateDatabase, RefusesWhatIsNeitherStateNorDatabase) {
  FakeClock clock;
  TestDir dir;
  std::string path = dir.File("state");
  // Not empty and without SQLite's header, so it is taken for JSON and fails in the parser. That
  // happens before the import writes anything, which is why the file stays as it was and no copy
  // appears beside it.
  ASSERT_FALSE(WriteFileAtomic(path, "not json"));
  auto [store, err] = OpenState(clock, path, "", false);
  EXPECT_EQ(err.status, 500);
  EXPECT_NE(err.text.find(path + ": "), std::string::npos) << err.text;
  EXPECT_EQ(ReadFile(path).first, "not json");
  EXPECT_FALSE(std::filesystem::exists(path + ".json-imported"));
}

}  // namespace
}  // namespace emulator
