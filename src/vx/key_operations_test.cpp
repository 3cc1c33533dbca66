/*
 * Runs the client's key operations against a loopback server and checks both the request as it
 * arrived and the values or error handed back. A test sets the canned answer with Reply, makes the
 * call, then looks at server.requests(), where the newest request is last. One Reply also serves
 * later calls until the next Reply replaces it. Where a body is compared as whole text, a changed
 * field order fails as much as a changed value.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vx/api.h"
#include "vx/test_server.h"

namespace vx {
namespace {

namespace http = platform::http;
using loopback::RecordedRequest;
using loopback::TestServer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Ends right after the comma that follows the metadata object, so a test must append "resources"
// and the final closing brace to get a whole body.
const std::string kMeta =
    R"({"metadata":{"collectionType":"application/vnd.zephra.kms.key+json","collectionTotal":1},)";

class KeyOperationsTest : public ::testing::Test {
 protected:
  // Fits tests that have made exactly one call so far; after a second one the count check fails.
  // With no request it hands back an empty record, because back() on an empty vector is undefined
  // and EXPECT_EQ does not stop the function.
  RecordedRequest Only() {
    auto requests = server.requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? RecordedRequest{} : requests.back();
  }

  // Must stay above api, whose initializer uses it: members are built in declaration order and
  // destroyed in reverse, so the server also outlives the client.
  TestServer server;
  std::unique_ptr<API> api =
      loopback::NewTestClient(server, {.Authorization = "Bearer svc", .InstanceID = "i-1"});
  http::Context ctx;
};

TEST_F(KeyOperationsTest, GetKeysSendsLimitThenOffsetAndReturnsTheWholeCollection) {
  server.Reply(200, R"({"metadata":{"collectionType":"t","collectionTotal":2},)"
                    R"("resources":[{"id":"a"},{"id":"b"}]})");
  struct Case {
    int limit, offset;
    std::string target;
  };
  // A limit of 0 goes out as 2000, while 200 and 5 are kept; the offset is passed on as it is,
  // even -3.
  for (const Case& c : std::vector<Case>{{0, 0, "/api/v2/keys?limit=2000&offset=0"},
                                         {200, 0, "/api/v2/keys?limit=200&offset=0"},
                                         {5, -3, "/api/v2/keys?limit=5&offset=-3"}}) {
    auto [keys, err] = api->GetKeys(ctx, c.limit, c.offset);
    ASSERT_FALSE(err) << err.Error();
    EXPECT_EQ(server.requests().back().target, c.target);
    EXPECT_EQ(server.requests().back().method, "GET");
    EXPECT_EQ(keys.Metadata.NumberOfKeys, 2);
    ASSERT_TRUE(keys.Keys);
    ASSERT_EQ(keys.Keys->size(), 2u);
    EXPECT_EQ((*keys.Keys)[1].ID, "b");
  }
}

TEST_F(KeyOperationsTest, GetKeyReturnsTheFirstResource) {
  // The upper-case "NAME" still fills key.Name, so the match ignores case here. The second
  // resource, k2, must not show up in the result.
  server.Reply(200, R"({"resources":[{"id":"k1","NAME":"first","tags":["x","y"],)"
                    R"("creationDate":"2019-03-04T10:20:30.5Z","extractable":true,"state":1},)"
                    R"({"id":"k2"}]})");
  auto [key, err] = api->GetKey(ctx, "k1");
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(Only().target, "/api/v2/keys/k1");
  EXPECT_EQ(key.ID, "k1");
  EXPECT_EQ(key.Name, "first");
  EXPECT_THAT(key.Tags, ElementsAre("x", "y"));
  ASSERT_TRUE(key.CreationDate);
  EXPECT_EQ(platform::FormatRFC3339(*key.CreationDate), "2019-03-04T10:20:30.5Z");
  EXPECT_FALSE(key.Expiration);
  EXPECT_TRUE(key.Extractable);
  EXPECT_EQ(key.State, 1);
}

TEST_F(KeyOperationsTest, AnswersWithoutAKeyAreErrors) {
  // A missing list and an empty one must give the same error, although the status reports success.
  for (const char* body : {"{}", R"({"resources":[]})"}) {
    server.Reply(200, body);
    EXPECT_EQ(api->GetKey(ctx, "k").second.Error(), "the service answered without a key");
    server.Reply(201, body);
    EXPECT_EQ(api->CreateRootKey(ctx, "n", std::nullopt).second.Error(),
              "the service answered without a key");
  }
}

TEST_F(KeyOperationsTest, CreationPostsOneKeyInFieldOrder) {
  server.Reply(201, R"({"resources":[{"id":"new","name":"n"}]})");
  platform::Time expiry = platform::ParseRFC3339("2030-01-02T03:04:05Z").first;
  // Shared start of each expected resource. It ends in a comma because "extractable" follows in
  // every case, false included.
  const std::string r = R"("name":"n","type":"application/vnd.zephra.kms.key+json",)";
  struct Case {
    std::function<platform::Result<Key>()> create;
    std::string resource;
  };
  // Optional fields appear only when given. Importing with "lk" and "tok" adds the encryption
  // algorithm, the locker key and the token; the last case passes an empty text and "tok", and its
  // body holds importToken but neither of the other two.
  const std::vector<Case> cases = {
      {[&] { return api->CreateRootKey(ctx, "n", std::nullopt); }, r + R"("extractable":false)"},
      {[&] { return api->CreateStandardKey(ctx, "n", expiry); },
       r + R"("extractable":true,"expirationDate":"2030-01-02T03:04:05Z")"},
      {[&] { return api->CreateImportedRootKey(ctx, "n", std::nullopt, "UEFZ", "lk", "tok"); },
       r + R"("extractable":false,"payload":"UEFZ","encryptionAlgorithm":"RSAES_OAEP_SHA_256",)"
           R"("lockerKeyId":"lk","importToken":"tok")"},
      {[&] { return api->CreateImportedStandardKey(ctx, "n", std::nullopt, "UEFZ"); },
       r + R"("extractable":true,"payload":"UEFZ")"},
      {[&] { return api->CreateImportedKey(ctx, "n", std::nullopt, "UEFZ", false, "", "tok"); },
       r + R"("extractable":false,"payload":"UEFZ","importToken":"tok")"},
  };
  for (const Case& c : cases) {
    auto [key, err] = c.create();
    ASSERT_FALSE(err) << err.Error();
    EXPECT_EQ(key.ID, "new");
    RecordedRequest sent = server.requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/v2/keys");
    EXPECT_EQ(sent.body, kMeta + R"("resources":[{)" + c.resource + "}]}");
  }
}

// A year the JSON form of a time cannot hold fails before anything is sent.
TEST_F(KeyOperationsTest, ExpirationYearsOutsideFourDigitsAreRefused) {
  const std::string refused =
      "json: error calling MarshalJSON for type time.Time: Time.MarshalJSON: year outside of "
      "range [0,9999]";
  struct Case {
    int year;
    std::string want;  // the error, or "" when sent
  } cases[] = {{10000, refused}, {-1, refused}, {123456, refused}, {9999, ""}, {0, ""}};
  server.Reply(201, R"({"resources":[{"id":"new"}]})");
  for (const Case& c : cases) {
    platform::Time expiry;
    expiry.year = c.year;
    expiry.zone = "UTC";
    // Taken before the call so the difference is this case's own: no new request for 10000, -1 and
    // 123456, one for 9999 and for 0.
    const size_t sent = server.requests().size();
    platform::error err = api->CreateImportedRootKey(ctx, "n", expiry, "UEFZ", "lk", "tok").second;
    EXPECT_EQ(err ? err.Error() : "", c.want) << c.year;
    EXPECT_EQ(server.requests().size(), sent + (c.want.empty() ? 1 : 0)) << c.year;
  }
  // Relies on year 0 being the last case, since back() is then its request; the year is padded to
  // four digits.
  EXPECT_NE(server.requests().back().body.find(R"("expirationDate":"0000-01-01T00:00:00Z")"),
            std::string::npos);
}

TEST_F(KeyOperationsTest, DeleteReturnsTheKeyOnlyWhenTheServiceSendsOne) {
  server.Reply(204, "");
  auto [none, err] = api->DeleteKey(ctx, "k/1", PreferMinimal);
  EXPECT_FALSE(err);
  EXPECT_FALSE(none.has_value());
  // Only() has to run before the second deletion below. The slash in "k/1" arrives as %2F, which
  // keeps the ID in one path segment.
  RecordedRequest sent = Only();
  EXPECT_EQ(sent.method, "DELETE");
  EXPECT_EQ(sent.target, "/api/v2/keys/k%2F1");
  EXPECT_THAT(sent.Values("Prefer"), ElementsAre("return=minimal"));

  server.Reply(200, R"({"resources":[{"id":"k/1","name":"gone"}]})");
  auto [key, rep_err] = api->DeleteKey(ctx, "k/1", PreferRepresentation);
  EXPECT_FALSE(rep_err);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->Name, "gone");
  EXPECT_THAT(server.requests().back().Values("Prefer"), ElementsAre("return=representation"));

  // The value 7 is refused before anything is sent, so the count stays at the 2 earlier deletions.
  auto [bad, bad_err] = api->DeleteKey(ctx, "k", static_cast<PreferReturn>(7));
  EXPECT_EQ(bad_err.Error(), "invalid PreferReturn value 7");
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(KeyOperationsTest, WrapChecksThePlaintextAndSendsItAsGiven) {
  // Counting from 0, the asterisk in "QU*D" is byte 2. The check happens in the client, so the
  // server sees no request.
  auto [nothing, err] = api->Wrap(ctx, "k", "QU*D", {});
  EXPECT_EQ(err.Error(), "illegal base64 data at input byte 2");
  EXPECT_THAT(server.requests(), IsEmpty());

  server.Reply(200, R"({"ciphertext":"Y2lwaGVy"})");
  auto [ciphertext, wrap_err] = api->Wrap(ctx, "k", "QUJD", {"a", "b"});
  ASSERT_FALSE(wrap_err) << wrap_err.Error();
  EXPECT_EQ(ciphertext, "Y2lwaGVy");
  RecordedRequest sent = Only();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/api/v2/keys/k?action=wrap");
  EXPECT_EQ(sent.body, R"({"plaintext":"QUJD","aad":["a","b"]})");

  ASSERT_FALSE(api->Wrap(ctx, "k", "", {}).second);
  EXPECT_EQ(server.requests().back().body, "{}");
}

TEST_F(KeyOperationsTest, DataKeysComeBackAsPlaintextAndCiphertext) {
  server.Reply(200, R"({"plaintext":"cGxhaW4=","ciphertext":"Y2lwaGVy"})");
  // Without a plaintext of its own the request still uses action=wrap; the answer then carries
  // both the plaintext and its ciphertext.
  auto [plain, cipher, err] = api->WrapCreateDEK(ctx, "k", {"ctx"});
  ASSERT_FALSE(err);
  EXPECT_EQ(plain, "cGxhaW4=");
  EXPECT_EQ(cipher, "Y2lwaGVy");
  EXPECT_EQ(server.requests().back().target, "/api/v2/keys/k?action=wrap");
  EXPECT_EQ(server.requests().back().body, R"({"aad":["ctx"]})");

  auto [plain2, rewrapped, unwrap_err] = api->UnwrapV2(ctx, "k", "Y2lwaGVy", {});
  ASSERT_FALSE(unwrap_err);
  EXPECT_EQ(plain2, "cGxhaW4=");
  EXPECT_EQ(rewrapped, "Y2lwaGVy");
  EXPECT_EQ(server.requests().back().target, "/api/v2/keys/k?action=unwrap");
  EXPECT_EQ(server.requests().back().body, R"({"ciphertext":"Y2lwaGVy"})");

  // The same answer still holds a ciphertext, but Unwrap returns the plaintext alone. In the body
  // aad comes before ciphertext, whatever the argument order.
  auto [plain3, unwrap3_err] = api->Unwrap(ctx, "k", "Y2lwaGVy", {"a"});
  ASSERT_FALSE(unwrap3_err);
  EXPECT_EQ(plain3, "cGxhaW4=");
  EXPECT_EQ(server.requests().back().body, R"({"aad":["a"],"ciphertext":"Y2lwaGVy"})");
}

TEST_F(KeyOperationsTest, RotateSendsOnlyAGivenPayload) {
  server.Reply(200, R"({"unexpected":true})");
  EXPECT_FALSE(api->Rotate(ctx, "k", ""));
  EXPECT_EQ(server.requests().back().target, "/api/v2/keys/k?action=rotate");
  EXPECT_EQ(server.requests().back().body, "{}");
  EXPECT_FALSE(api->Rotate(ctx, "k", "TkVX"));
  EXPECT_EQ(server.requests().back().body, R"({"payload":"TkVX"})");

  server.Reply(404, R"({"resources":[{"errorMsg":"Key not found"}]})");
  EXPECT_EQ(api->Rotate(ctx, "k", "").Error(), "Key not found");
}

}  // namespace
}  // namespace vx
