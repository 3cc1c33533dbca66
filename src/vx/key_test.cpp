/*
 * Checks the JSON form of the key and policy records in both directions. Writing goes through
 * ToJSON and Compact and is compared as exact text, so names, order and left-out fields all count.
 * Reading goes through DecodeJSON, at times repeatedly into the same object, because what an
 * earlier answer left there is part of what is tested.
 */
#include "vx/key.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "vx/decode.h"
#include "vx/policy.h"

namespace vx {
namespace {

std::string Compact(const platform::json::Record& record) {
  auto [text, err] = platform::json::Marshal(record);
  EXPECT_FALSE(err) << err.Error();
  return text;
}

TEST(RecordJSONTest, KeyWritesEveryFieldInOrderUnderItsWireName) {
  platform::Time created = platform::ParseRFC3339("2019-03-04T10:20:30.5Z").first;
  platform::Time expires = platform::ParseRFC3339("2030-01-02T00:00:00+01:00").first;
  // The values fill Key's fields by position, so they must follow the order of its declaration; a
  // field added in the middle shifts the rest. The +01:00 offset and the half second must survive
  // writing unchanged.
  Key key{"id", "n",     "d", "t", {"x"}, "AES", "me", created,
          true, expires, "p", 1,   "alg", "lk",  "it", "crn:1"};
  EXPECT_EQ(Compact(key.ToJSON()),
            R"({"id":"id","name":"n","description":"d","type":"t","Tags":["x"],)"
            R"("algorithmType":"AES","createdBy":"me","creationDate":"2019-03-04T10:20:30.5Z",)"
            R"("extractable":true,"expirationDate":"2030-01-02T00:00:00+01:00","payload":"p",)"
            R"("state":1,"encryptionAlgorithm":"alg","lockerKeyId":"lk","importToken":"it",)"
            R"("crn":"crn:1"})");
  // For extractable, false is written out, while empty texts, unset times and a state of 0 are
  // left out.
  EXPECT_EQ(Compact(Key{}.ToJSON()), R"({"extractable":false})");
}

TEST(RecordJSONTest, CollectionsWriteAnUnsetListAsNull) {
  EXPECT_EQ(Compact(Keys{}.ToJSON()),
            R"({"metadata":{"collectionType":"","collectionTotal":0},"resources":null})");
  Keys empty;
  // Sets the list without adding elements: set but empty writes as [], unset as null.
  empty.Keys.emplace();
  EXPECT_EQ(Compact(empty.ToJSON()),
            R"({"metadata":{"collectionType":"","collectionTotal":0},"resources":[]})");
  EXPECT_EQ(Compact(Policies{}.ToJSON()),
            R"({"metadata":{"collectionType":"","collectionTotal":0},"resources":null})");
}

// A list the answer sets to null is unset again (written as null), not an
// empty list; an array, even an empty one, is a list.
TEST(RecordJSONTest, CollectionsReadNullAsAnUnsetList) {
  Keys keys;
  ASSERT_FALSE(DecodeJSON(R"({"resources":[{"id":"a"}]})", "Keys", &keys));
  // Decodes into the object that already holds key "a"; a fresh one would be unset anyway and
  // prove nothing.
  ASSERT_FALSE(DecodeJSON(R"({"resources":null})", "Keys", &keys));
  EXPECT_FALSE(keys.Keys.has_value());
  ASSERT_FALSE(DecodeJSON(R"({"resources":[]})", "Keys", &keys));
  ASSERT_TRUE(keys.Keys.has_value());
  EXPECT_TRUE(keys.Keys->empty());
  Policies policies;
  ASSERT_FALSE(DecodeJSON(R"({"resources":[{}],"metadata":{}})", "Policies", &policies));
  ASSERT_FALSE(DecodeJSON(R"({"resources":null})", "Policies", &policies));
  EXPECT_FALSE(policies.Policies.has_value());
}

// Every signed integer of the records takes and writes back any int64;
// beyond it the mismatch names the record's field.
TEST(RecordJSONTest, SignedIntegersHold64Bits) {
  Keys keys;
  // 3000000000 is above the 32-bit maximum of 2147483647, so a narrower field could not hold it;
  // the state is the lowest int64.
  ASSERT_FALSE(DecodeJSON(R"({"metadata":{"collectionTotal":3000000000},)"
                          R"("resources":[{"state":-9223372036854775808}]})",
                          "Keys", &keys));
  EXPECT_EQ(keys.Metadata.NumberOfKeys, 3000000000);
  ASSERT_TRUE(keys.Keys && keys.Keys->size() == 1);
  EXPECT_EQ(keys.Keys->front().State, INT64_MIN);
  EXPECT_EQ(Compact(keys.ToJSON()),
            R"({"metadata":{"collectionType":"","collectionTotal":3000000000},)"
            R"("resources":[{"extractable":false,"state":-9223372036854775808}]})");

  Policies policies;
  ASSERT_FALSE(DecodeJSON(R"({"metadata":{"collectionTotal":9223372036854775807},)"
                          R"("resources":[{"rotation":{"interval_month":2147483648}}]})",
                          "Policies", &policies));
  EXPECT_EQ(policies.Metadata.NumberOfPolicies, INT64_MAX);
  ASSERT_TRUE(policies.Policies && policies.Policies->size() == 1);
  EXPECT_EQ(policies.Policies->front().Rotation.Interval, 2147483648);

  // One more than INT64_MAX, the total that the policies above still accepted.
  EXPECT_EQ(
      DecodeJSON(R"({"metadata":{"collectionTotal":9223372036854775808}})", "Keys", &keys).Error(),
      "json: cannot unmarshal number 9223372036854775808 into Go struct field "
      "KeysMetadata.metadata.collectionTotal of type int");
}

TEST(RecordJSONTest, PolicyWritesLowerCaseKeysAndAlwaysTheRotation) {
  Policy policy;
  EXPECT_EQ(Compact(policy.ToJSON()), R"({"rotation":{"interval_month":0}})");
  // Type and LastUpdateDate stay unset, so "type" and "updatedat" are missing from the text below,
  // while the rotation was written even at 0.
  policy.CreatedBy = "me";
  policy.CreationDate = platform::ParseRFC3339("2020-01-01T00:00:00Z").first;
  policy.CRN = "crn";
  policy.UpdatedBy = "you";
  policy.Rotation.Interval = 2;
  EXPECT_EQ(Compact(policy.ToJSON()),
            R"({"createdby":"me","createdat":"2020-01-01T00:00:00Z","crn":"crn",)"
            R"("updatedby":"you","rotation":{"interval_month":2}})");
}

}  // namespace
}  // namespace vx
