/*
 * Checks the key store through its public operations, with real cryptography and a real SQLite
 * database behind them. Most tests share a fixture that gives them a fresh temporary store and a
 * clock they move by hand, so expiry and timestamps can be checked without waiting. Keys are made
 * through small helpers that take an edit function, and table-driven cases compare the status of
 * each refusal. The failed-write test opens a database file of its own instead, because it needs a
 * second connection to the same data. The last test covers the ID source alone.
 */
#include "emulator/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "emulator/crypto.h"
#include "emulator/envelope.h"
#include "emulator/fake_clock.h"
#include "emulator/test_dir.h"
#include "emulator/transport_key.h"

namespace emulator {
namespace {

// Two instances with valid UUIDs. What is made under kA must stay out of reach under kB.
constexpr char kA[] = "11111111-1111-4111-8111-111111111111";
constexpr char kB[] = "22222222-2222-4222-8222-222222222222";

// A create request; `edit` sets what a case needs beyond the name.
NewKey Key(const std::string& name, const std::function<void(NewKey&)>& edit = nullptr) {
  NewKey key;
  key.name = name;
  if (edit) edit(key);
  return key;
}

// GoogleTest builds a new fixture for each test, so no keys or lockers carry over. The empty path
// selects a temporary database, and IdSource(false) gives random IDs, so tests compare IDs with
// those they got back, not with fixed texts.
class StoreTest : public ::testing::Test {
 protected:
  Store store_{clock_, IdSource(false), StoreData{}};
  FakeClock clock_;

  // Creates a key that the test expects to succeed. EXPECT_FALSE does not stop the test, so after
  // a failure the caller goes on with whatever record came back, and the printed error text
  // explains the later mismatches.
  KeyRecord Create(const NewKey& key, const std::string& instance = kA) {
    auto [record, err] = store_.CreateKey(instance, key, "tester");
    EXPECT_FALSE(err) << err.text;
    return record;
  }
  KeyRecord Root() { return Create(Key("root")); }
};

// A key asked for under another instance gives the same 404 as an ID that does not exist, for
// reading and for wrapping alike.
TEST_F(StoreTest, KeepsKeysPerInstance) {
  KeyRecord key = Root();
  EXPECT_EQ(store_.GetKey(kA, key.id).first.name, "root");
  EXPECT_EQ(store_.GetKey(kB, key.id).second.status, 404);
  EXPECT_TRUE(store_.ListKeys(kB, 200, 0).empty());
  EXPECT_EQ(store_.Wrap(kB, key.id, "", {}).second.status, 404);
}

// A ciphertext opens only with the key and the exact AAD list it was wrapped with. Any other
// combination tried here gives 422.
TEST_F(StoreTest, WrapsAndUnwrapsBoundToTheAad) {
  KeyRecord key = Root();
  std::string dek = Base64Encode("a data encryption key");
  auto [wrapped, err] = store_.Wrap(kA, key.id, dek, {"ab", "c"});
  ASSERT_FALSE(err) << err.text;
  EXPECT_EQ(wrapped.plaintext, "");  // the caller's key is not echoed

  auto [unwrapped, uerr] = store_.Unwrap(kA, key.id, wrapped.ciphertext, {"ab", "c"});
  ASSERT_FALSE(uerr) << uerr.text;
  EXPECT_EQ(unwrapped.plaintext, dek);

  // {"a", "bc"} joins to the same bytes as {"ab", "c"}, so this case fails if entries are merely
  // concatenated before they are authenticated. The other two cases are no entry at all and one
  // empty entry.
  for (std::vector<std::string> aad : {std::vector<std::string>{"a", "bc"}, {}, {""}}) {
    auto [_, bad] = store_.Unwrap(kA, key.id, wrapped.ciphertext, aad);
    EXPECT_EQ(bad.status, 422);
    EXPECT_EQ(bad.text,
              "Unprocessable Entity: The ciphertext could not be unwrapped with this key and "
              "additional authentication data.");
  }
  // A second root key and a text that is not base64 get the same 422 as a wrong AAD.
  EXPECT_EQ(store_.Unwrap(kA, Root().id, wrapped.ciphertext, {"ab", "c"}).second.status, 422);
  EXPECT_EQ(store_.Unwrap(kA, key.id, "not base64!", {}).second.status, 422);
}

// 32 bytes are 256 bits. Here the plaintext is returned, since the caller has no other copy of the
// generated key. A single empty AAD entry is valid as well.
TEST_F(StoreTest, WrapWithoutPlaintextGeneratesA256BitKey) {
  KeyRecord key = Root();
  auto [wrapped, err] = store_.Wrap(kA, key.id, "", {""});
  ASSERT_FALSE(err);
  EXPECT_EQ(Base64Decode(wrapped.plaintext)->size(), 32u);
  EXPECT_EQ(store_.Unwrap(kA, key.id, wrapped.ciphertext, {""}).first.plaintext, wrapped.plaintext);
}

// Versions count from 0. The ciphertext is made under version 0 and two rotations make version 2
// current, so unwrapping has to find the old material by the version stored in the ciphertext and
// then seal the result again under version 2.
TEST_F(StoreTest, RotationKeepsOlderVersionsAndRewrapsUnderTheNewest) {
  KeyRecord key = Root();
  std::string dek = Base64Encode("dek");
  std::string old_ciphertext = store_.Wrap(kA, key.id, dek, {"x"}).first.ciphertext;
  ASSERT_FALSE(store_.Rotate(kA, key.id, ""));
  ASSERT_FALSE(store_.Rotate(kA, key.id, ""));

  auto [unwrapped, err] = store_.Unwrap(kA, key.id, old_ciphertext, {"x"});
  ASSERT_FALSE(err) << err.text;
  EXPECT_EQ(unwrapped.plaintext, dek);
  EXPECT_EQ(SealedVersion(*Base64Decode(old_ciphertext)), 0u);
  EXPECT_EQ(SealedVersion(*Base64Decode(unwrapped.ciphertext)), 2u);
  EXPECT_EQ(store_.Unwrap(kA, key.id, unwrapped.ciphertext, {"x"}).first.plaintext, dek);
  EXPECT_EQ(SealedVersion(*Base64Decode(store_.Wrap(kA, key.id, dek, {}).first.ciphertext)), 2u);
}

// A generated root key rotates without a payload, an imported one needs 32 new bytes, and a
// standard key does not rotate. Status 0 is the empty Error of a success.
TEST_F(StoreTest, RotationMaterialFollowsHowTheKeyWasMade) {
  std::string material = Base64Encode(RandomBytes(32));
  KeyRecord generated = Root();
  KeyRecord imported = Create(Key("imported", [&](NewKey& k) { k.payload = material; }));
  KeyRecord standard = Create(Key("std", [](NewKey& k) { k.extractable = true; }));
  struct Case {
    const char* why;
    std::string id;
    std::string payload;
    int status;
  } cases[] = {
      {"generated, no material", generated.id, "", 0},
      {"generated, with material", generated.id, material, 400},
      {"imported, no material", imported.id, "", 400},
      {"imported, with material", imported.id, Base64Encode(RandomBytes(32)), 0},
      {"imported, short material", imported.id, Base64Encode(RandomBytes(16)), 400},
      {"standard key", standard.id, "", 400},
      {"unknown key", "nope", "", 404},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store_.Rotate(kA, c.id, c.payload).status, c.status) << c.why;
  }
}

// Extractable keys accept material of other lengths: the 13 bytes given here come back unchanged,
// while the same payload is refused for a root key in the next test.
TEST_F(StoreTest, StandardKeysHoldReadableMaterialAndDoNotWrap) {
  KeyRecord generated = Create(Key("gen", [](NewKey& k) { k.extractable = true; }));
  EXPECT_EQ(generated.versions.back().material.size(), 32u);
  KeyRecord given = Create(Key("given", [](NewKey& k) {
    k.extractable = true;
    k.payload = "TXlEZWtWYWx1ZTEyMw==";
  }));
  EXPECT_EQ(store_.GetKey(kA, given.id).first.versions.back().material, "MyDekValue123");
  EXPECT_EQ(store_.Wrap(kA, given.id, "", {}).second.status, 400);
}

TEST_F(StoreTest, RefusesBadCreateRequests) {
  struct Case {
    const char* why;
    NewKey key;
  } cases[] = {
      {"no name", Key("")},
      {"long name", Key(std::string(91, 'n'))},
      {"expired", Key("k", [](NewKey& k) { k.expiration = Time(std::chrono::seconds(1)); })},
      {"root material not 256 bits",
       Key("k", [](NewKey& k) { k.payload = "TXlEZWtWYWx1ZTEyMw=="; })},
      {"material not base64", Key("k",
                                  [](NewKey& k) {
                                    k.extractable = true;
                                    k.payload = "%%%";
                                  })},
      {"token without locker", Key("k",
                                   [](NewKey& k) {
                                     k.payload = Base64Encode(RandomBytes(32));
                                     k.import_token = "t";
                                   })},
      {"locker without payload", Key("k", [](NewKey& k) { k.locker_id = "l"; })},
  };
  // The cases run against one store, so the empty list after the loop proves that no refused
  // request left a key behind.
  for (const auto& c : cases) {
    EXPECT_EQ(store_.CreateKey(kA, c.key, "t").second.status, 400) << c.why;
  }
  EXPECT_TRUE(store_.ListKeys(kA, 200, 0).empty());
}

TEST_F(StoreTest, ListsPagesInCreationOrderAndDeletes) {
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(Create(Key("k" + std::to_string(i))).id);
  // Limit 2 at offset 1 skips k0 and gives k1 and k2. Offset 5 equals the number of keys and gives
  // an empty page, not an error.
  auto page = store_.ListKeys(kA, 2, 1);
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].id, ids[1]);
  EXPECT_EQ(page[1].id, ids[2]);
  EXPECT_TRUE(store_.ListKeys(kA, 2, 5).empty());
  EXPECT_EQ(store_.DeleteKey(kA, ids[0]).first.name, "k0");
  EXPECT_EQ(store_.DeleteKey(kA, ids[0]).second.status, 404);
  EXPECT_EQ(store_.ListKeys(kA, 200, 0).size(), 4u);
}

// A key without a policy is a success holding nullopt, unlike an unknown key. Setting a policy
// again updates it in place: creator and creation time stay, while the interval, updater and
// update time change.
TEST_F(StoreTest, SetsAndReadsRotationPolicies) {
  KeyRecord key = Root();
  EXPECT_EQ(store_.GetPolicy(kA, key.id).first, std::nullopt);
  for (int bad : {0, -1, 13}) EXPECT_EQ(store_.SetPolicy(kA, key.id, bad, "u").second.status, 400);
  ASSERT_FALSE(store_.SetPolicy(kA, key.id, 3, "first").second);
  clock_.Advance(std::chrono::seconds(60));
  auto [policy, err] = store_.SetPolicy(kA, key.id, 6, "second");
  ASSERT_FALSE(err);
  EXPECT_EQ(policy.interval_month, 6);
  EXPECT_EQ(policy.created_by, "first");
  EXPECT_EQ(policy.updated_by, "second");
  EXPECT_EQ(policy.updated - policy.created, std::chrono::seconds(60));
  EXPECT_EQ(store_.GetPolicy(kA, key.id).first->interval_month, 6);
}

TEST_F(StoreTest, LockersCountRetrievalsAndExpire) {
  // 0 seconds selects the default of 600. The two retrievals count down 2, 1, 0 and the third is
  // refused. The attempt through kB in between must not use one up.
  auto [locker, err] = store_.CreateLocker(kA, 0, 2);
  ASSERT_FALSE(err);
  EXPECT_EQ(locker.expires - locker.created, std::chrono::seconds(600));
  EXPECT_EQ(store_.RetrieveLocker(kA, locker.id).first.remaining_retrievals, 1);
  EXPECT_EQ(store_.RetrieveLocker(kB, locker.id).second.status, 404);
  EXPECT_EQ(store_.RetrieveLocker(kA, locker.id).first.remaining_retrievals, 0);
  EXPECT_EQ(store_.RetrieveLocker(kA, locker.id).second.status, 400);
  EXPECT_EQ(store_.Lockers(kA).at(0).remaining_retrievals, 0);

  Locker other = store_.CreateLocker(kA, 30, 0).first;
  EXPECT_EQ(other.max_retrievals, 1);
  // The clock stands exactly at the expiry time, 30 seconds after creation, and the locker is
  // already refused: the last moment does not count as valid.
  clock_.Advance(std::chrono::seconds(30));
  EXPECT_EQ(store_.RetrieveLocker(kA, other.id).second.status, 400);
  // Negative values are refused, and so are huge ones: INT64_MAX seconds could not be added to the
  // current time without overflow.
  for (auto [seconds, retrievals] :
       {std::pair<int64_t, int64_t>{-1, 1}, {1, -1}, {INT64_MAX, 1}, {1, INT64_MAX}}) {
    EXPECT_EQ(store_.CreateLocker(kA, seconds, retrievals).second.status, 400) << seconds;
  }
}

TEST_F(StoreTest, ImportsRootKeysEncryptedUnderATransportKey) {
  Locker locker = store_.CreateLocker(kA, 600, 1).first;
  auto transport = TransportKey::FromPrivatePem(locker.private_key_pem);
  std::string material = RandomBytes(32);
  std::string payload = Base64Encode(*transport->Encrypt(material));
  // A complete, valid import request. The cases below copy it and spoil one property each, so a
  // refusal can be traced to that property.
  NewKey good = Key("imported", [&](NewKey& k) {
    k.payload = payload;
    k.encryption_algorithm = kEncryptionAlgorithm;
    k.locker_id = locker.id;
    k.import_token = locker.import_token;
  });

  struct Case {
    const char* why;
    NewKey key;
    int status;
  } cases[] = {
      {"wrong import token",
       [&] {
         auto k = good;
         k.import_token = "other";
         return k;
       }(),
       400},
      {"unknown locker",
       [&] {
         auto k = good;
         k.locker_id = "nope";
         return k;
       }(),
       404},
      {"no algorithm",
       [&] {
         auto k = good;
         k.encryption_algorithm = "";
         return k;
       }(),
       400},
      {"standard key",
       [&] {
         auto k = good;
         k.extractable = true;
         return k;
       }(),
       400},
      {"plain material",
       [&] {
         auto k = good;
         k.payload = Base64Encode(material);
         return k;
       }(),
       400},
      {"short material",
       [&] {
         auto k = good;
         k.payload = Base64Encode(*transport->Encrypt("short"));
         return k;
       }(),
       400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store_.CreateKey(kA, c.key, "t").second.status, c.status) << c.why;
  }

  // The untouched request still works after six refusals, so a failed import does not use up the
  // locker.
  KeyRecord key = Create(good);
  // The key wraps under exactly the material the user encrypted.
  std::string ciphertext = store_.Wrap(kA, key.id, Base64Encode("dek"), {}).first.ciphertext;
  EXPECT_EQ(Open(material, {}, *Base64Decode(ciphertext)), "dek");

  clock_.Advance(std::chrono::seconds(600));
  EXPECT_EQ(store_.CreateKey(kA, good, "t").second.status, 400);
}

TEST_F(StoreTest, AFailedWriteUndoesTheChange) {
  // Declared before the store, so it is destroyed after it: the database is closed before its
  // directory is removed.
  TestDir dir;
  std::string path = dir.File("state.db");
  Store store(clock_, IdSource(true), StoreData{}, path);
  ASSERT_FALSE(store.status()) << store.status().text;
  std::string id = store.CreateKey(kA, Key("kept"), "t").first.id;

  // Another connection makes these writes fail inside their transaction,
  // as a full disk would.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // The first trigger fires once the version row is in and looks the name up in keys, so the key
  // row already exists when the insert aborts. Only a rollback of the whole transaction can remove
  // it again.
  ASSERT_EQ(sqlite3_exec(other,
                         "CREATE TRIGGER no_lost AFTER INSERT ON versions "
                         "WHEN (SELECT name FROM keys WHERE seq = NEW.key_seq) = 'lost' "
                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
                         "CREATE TRIGGER no_delete BEFORE DELETE ON keys "
                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);

  auto [lost, err] = store.CreateKey(kA, Key("lost"), "t");
  EXPECT_EQ(err.status, 500);
  EXPECT_NE(err.text.find("disk full"), std::string::npos) << err.text;
  EXPECT_EQ(store.DeleteKey(kA, id).second.status, 500);
  auto keys = store.ListKeys(kA, 10, 0);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].name, "kept");
  // Not even the ID the failed write took is used up.
  IdSource expected(true);
  // Skips the ID that "kept" received. "next" must get the second ID of the sequence; had the
  // failed write used one up, it would get the third.
  expected.Next();
  EXPECT_EQ(store.CreateKey(kA, Key("next"), "t").first.id, expected.Next());
}

TEST(IdSource, DeterministicSequencesRepeat) {
  IdSource a(true), b(true), random(false);
  std::string first = a.Next();
  EXPECT_EQ(first, b.Next());
  EXPECT_NE(a.Next(), first);
  EXPECT_TRUE(IsUuid(first));
  EXPECT_NE(random.Next(), IdSource(false).Next());
  // A counter of 1 means one ID has been handed out, so the resumed source continues with the
  // second, which is also what b gives next.
  IdSource resumed(true);
  resumed.set_counter(1);
  EXPECT_EQ(resumed.Next(), b.Next());
}

}  // namespace
}  // namespace emulator
