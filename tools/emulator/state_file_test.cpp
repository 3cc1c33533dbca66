/*
 * Checks the JSON state document in both directions and the helpers that read and write whole
 * files. A seed is parsed into StoreData, loaded into a Store, changed there, exported, serialized
 * and parsed again, so the document is tested together with the store that uses it. The remaining
 * tests pin the exact error texts for faulty documents and the mode and atomic replacement of
 * written files.
 */
#include "emulator/state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "emulator/crypto.h"
#include "emulator/envelope.h"
#include "emulator/fake_clock.h"

namespace emulator {
namespace {

constexpr char kInstance[] = "0d5e1c3a-7f0b-4c1e-9a2b-3c4d5e6f7a8b";
constexpr char kKey[] = "6f1d2c3b-4a59-4867-8d7e-6f5a4b3c2d1e";

// 32 bytes each: "version one ...", "version two ...".
const std::string kV1 = std::string(16, '1') + std::string(16, 'a');
const std::string kV2 = std::string(16, '2') + std::string(16, 'b');

// Leaves out "defaultInstance" and the second key's "id" on purpose, so that parsing has to fill
// them in. The first key has two versions, oldest first, which makes kV2 the current one.
std::string Seed() {
  return R"({
    "instances": [{
      "id": ")" +
         std::string(kInstance) + R"(",
      "keys": [
        {"id": ")" +
         std::string(kKey) + R"(", "name": "payments-root",
         "versions": [{"material": ")" +
         Base64Encode(kV1) + R"("},
                      {"material": ")" +
         Base64Encode(kV2) + R"("}],
         "policy": {"interval_month": 3}},
        {"name": "config-standard", "extractable": true,
         "versions": [{"material": "TXlEZWtWYWx1ZTEyMw=="}]}
      ]
    }]
  })";
}

TEST(StateFile, SeedsFixedKeysWithRotatedVersions) {
  FakeClock clock;
  IdSource ids(true);
  auto [data, err] = ParseState(Seed(), ids, clock);
  ASSERT_FALSE(err) << err.text;
  // With no "defaultInstance" in the seed, the first instance listed is taken.
  EXPECT_EQ(data.default_instance, kInstance);
  const auto& keys = data.instances.at(kInstance).keys;
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].id, kKey);
  EXPECT_EQ(keys[0].policy->interval_month, 3);
  EXPECT_TRUE(IsUuid(keys[1].id));
  // StoreData holds the decoded bytes, not the base64 text of the document.
  EXPECT_EQ(keys[1].versions[0].material, "MyDekValue123");

  // A ciphertext made under the first seeded version still unwraps, rewrapped
  // under the second.
  Store store(clock, ids, data);
  // Sealed directly with the first version's material, without the store, so it stands for a
  // ciphertext made before the rotation.
  std::string old = Base64Encode(Seal(kV1, 0, {"a"}, "dek"));
  auto [unwrapped, uerr] = store.Unwrap(kInstance, kKey, old, {"a"});
  ASSERT_FALSE(uerr) << uerr.text;
  EXPECT_EQ(*Base64Decode(unwrapped.plaintext), "dek");
  // Opening the returned ciphertext with kV2 shows that Unwrap sealed the key again under the
  // newest version.
  EXPECT_EQ(Open(kV2, {"a"}, *Base64Decode(unwrapped.ciphertext)), "dek");
}

TEST(StateFile, RoundTripsEverythingItKeeps) {
  FakeClock clock;
  IdSource ids(true);
  auto [seeded, err] = ParseState(Seed(), ids, clock);
  ASSERT_FALSE(err);
  Store store(clock, ids, seeded);
  auto [locker, lerr] = store.CreateLocker(kInstance, 60, 3);
  ASSERT_FALSE(lerr);
  store.RetrieveLocker(kInstance, locker.id);
  uint64_t counter = 0;
  auto [exported, xerr] = store.Export(&counter);
  ASSERT_FALSE(xerr) << xerr.text;
  std::string saved = SerializeState(exported, counter);

  // Starts afresh, so its counter can match the saved one only if ParseState takes it from the
  // document.
  IdSource again(true);
  auto [loaded, perr] = ParseState(saved, again, clock);
  ASSERT_FALSE(perr) << perr.text;
  EXPECT_EQ(SerializeState(loaded, again.counter()), saved);
  // Comparing the two texts would not notice a field that SerializeState leaves out, since it
  // would be absent from both. The locker is therefore checked by itself: 3 retrievals allowed, 1
  // used, 2 left.
  const Locker& l = loaded.instances.at(kInstance).lockers.at(0);
  EXPECT_EQ(l.remaining_retrievals, 2);
  EXPECT_EQ(l.public_key_pem, locker.public_key_pem);
  // The ID sequence goes on where it stopped rather than repeating.
  EXPECT_NE(again.Next(), locker.id);
}

TEST(StateFile, NamesTheFaultyEntry) {
  FakeClock clock;
  struct Case {
    std::string doc;
    // Compared whole, so rewording a message in the parser means changing it here too. Positions
    // in the messages count from 1: the first key of the first instance is "instance 1 key 1".
    std::string text;
  } cases[] = {
      {"[1]", "the document is not a JSON object"},
      {R"({"instances": [{"id": "not-a-uuid"}]})", "instance 1: \"id\" must be a UUID"},
      {R"({"instances": [{"keys": [{"name": "k", "versions": [{"material": "TXlEZWs="}]}]}]})",
       "instance 1 key 1 version 1: root key material must be 256 bits (32 bytes)"},
      {R"({"instances": [{"keys": [{"versions": []}]}]})",
       "instance 1 key 1: \"name\" is required"},
      {R"({"instances": [{"keys": [{"name": "k", "policy": {"interval_month": 13}}]}]})",
       "instance 1 key 1 policy: \"interval_month\" must be from 1 to 12"},
      {R"({"instances": [{"keys": [{"id": ")" + std::string(kKey) + R"(", "name": "a"},
                                   {"id": ")" +
           std::string(kKey) + R"(", "name": "b"}]}]})",
       "instance 1: key " + std::string(kKey) + " appears twice"},
  };
  for (const auto& c : cases) {
    // A new source for each case, so no case depends on IDs drawn by the one before.
    IdSource ids(false);
    auto [_, err] = ParseState(c.doc, ids, clock);
    EXPECT_EQ(err.text, c.text) << c.doc;
  }
}

TEST(StateFile, WritesWholeFilesPrivately) {
  // Hex, not base64: the name must not hold "/".
  std::string tag;
  // Each random byte picks one of 16 digits by its remainder: 171 % 16 is 11, which gives "b". Six
  // bytes make a six-digit tag that keeps separate runs out of each other's directory.
  for (unsigned char ch : RandomBytes(6)) tag += "0123456789abcdef"[ch % 16];
  auto dir = std::filesystem::temp_directory_path() / ("emulator-state-" + tag);
  std::filesystem::create_directories(dir);
  std::string path = (dir / "state.json").string();
  ASSERT_FALSE(WriteFileAtomic(path, "first"));
  // The second write goes over an existing file, so the checks below cover replacement as well as
  // creation.
  ASSERT_FALSE(WriteFileAtomic(path, "second"));
  EXPECT_EQ(ReadFile(path).first, "second");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // One entry means the temporary file was renamed into place and not left beside the result.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  // The parent directory does not exist and is not created for the caller; the write reports
  // status 500.
  EXPECT_EQ(WriteFileAtomic((dir / "missing" / "state.json").string(), "x").status, 500);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace emulator
