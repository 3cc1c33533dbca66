/*
 * Drives the emulator over real loopback connections, from the HTTP layer down to an in-memory
 * store. The fixture starts a plain HTTP server on a free port for each test, logs in when a
 * request first needs a token, and sends requests shaped like the plug-in's. Time comes from a
 * clock that moves only when a test moves it, so token expiry can be tested without waiting. The
 * last test builds its own server to check HTTPS.
 */
#include "emulator/server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "emulator/crypto.h"
#include "emulator/fake_clock.h"
#include "emulator/state_file.h"
#include "emulator/transport_key.h"

namespace emulator {
namespace {

using json = nlohmann::json;

// Two instances, so that tests can show that keys do not leak from one to the other. The first is
// in lower case and contains letters, which the test of upper-case spelling relies on.
constexpr char kInstance[] = "8b1a9953-c461-4e3a-9f1e-1d2c3b4a5f6e";
constexpr char kOtherInstance[] = "0f0e0d0c-0b0a-4909-8807-060504030201";
constexpr char kApiKeyGrant[] = "urn:zephra:params:oauth:grant-type:apikey";

// The bodies the plug-in's service client writes, byte for byte.
std::string CreateBody(const std::string& name, bool extractable, const std::string& extra = "") {
  // `extra` is spliced into the resource object right after "extractable", so it must start with a
  // comma, as in ,"payload":"...". The name goes in unescaped and must need no JSON escaping.
  return R"({"metadata":{"collectionType":"application/vnd.zephra.kms.key+json","collectionTotal":1},)"
         R"("resources":[{"name":")" +
         name + R"(","type":"application/vnd.zephra.kms.key+json","extractable":)" +
         (extractable ? "true" : "false") + extra + "}]}";
}

// The metadata names the key collection type although the resource inside is a policy; the service
// has to accept that mix. `months` is not checked here, so tests can send values out of range.
std::string PolicyBody(int months) {
  return R"({"metadata":{"collectionType":"application/vnd.zephra.kms.key+json","collectionTotal":1},)"
         R"("resources":[{"type":"application/vnd.zephra.kms.policy+json","rotation":{"interval_month":)" +
         std::to_string(months) + "}}]}";
}

// Joins the fields with '&' in the order given. Only the values are percent-encoded, so the names
// must be plain; the colons in the API key grant type are why encoding matters.
std::string Form(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += "&";
    out += name + "=" + httplib::detail::encode_query_param(value);
  }
  return out;
}

// Holds one emulator for one test. The store and the signer outlive a restart through StartWith,
// so keys and tokens made before it stay valid after it.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override { StartWith(IdentitySettings{}); }

  // Starts a server with the given settings, overriding the API key, user name and account so that
  // Login works whatever the test passes. A test that needs special settings calls this again and
  // replaces the server made by SetUp.
  void StartWith(IdentitySettings settings) {
    settings.api_key = "test-api-key";
    settings.username = "dev@example.com";
    settings.account_id = "acct";
    // The running server holds a reference to *identity_, so it must stop before the next line
    // destroys that object.
    if (server_) server_->Stop();
    identity_ = std::make_unique<Identity>(settings, signer_, clock_);
    // Plain HTTP on port 0: the system picks a free port, so test runs side by side do not
    // collide. The client below must therefore take its address from url(), after Start has set
    // the port.
    server_ = std::make_unique<Server>(ServerConfig{true, 0, {}}, api_, *identity_);
    Error err = server_->Start();
    ASSERT_FALSE(err) << err.text;
    client_ = std::make_unique<httplib::Client>(server_->url());
  }

  // Sends client credentials by default; with no client ID configured any pair passes. An empty
  // `basic` leaves out the Authorization header altogether.
  httplib::Result TokenRequest(const std::string& form,
                               const std::string& basic = "Basic " + Base64Encode("ab:cd")) {
    httplib::Headers headers = {{"Accept", "application/json"}};
    if (!basic.empty()) headers.emplace("Authorization", basic);
    return client_->Post("/identity/token", headers, form, "application/x-www-form-urlencoded");
  }

  // Takes the API key grant and returns the whole answer, so that callers can pick the access
  // token or the refresh token.
  json Login() {
    auto res = TokenRequest(Form({{"apikey", "test-api-key"},
                                  {"grant_type", kApiKeyGrant},
                                  {"response_type", "cloud_iam"}}));
    EXPECT_EQ(res->status, 200) << res->body;
    return json::parse(res->body);
  }

  httplib::Headers ServiceHeaders(const std::string& instance = kInstance) {
    // Logs in once and keeps the header for the rest of the test. The kept token is not renewed,
    // so after the clock passes its lifetime these headers are refused.
    if (authorization_.empty())
      authorization_ = "Bearer " + Login()["access_token"].get<std::string>();
    return {{"Authorization", authorization_},
            {"meridex-instance", instance},
            {"accept", "application/vnd.zephra.collection+json"}};
  }

  // Sends like the plug-in: no Content-Type on the body.
  httplib::Result Send(const std::string& method, const std::string& path,
                       const std::string& body = "", httplib::Headers headers = {}) {
    // Empty headers mean the usual ones, so a test that wants a header missing must pass at least
    // one other header.
    if (headers.empty()) headers = ServiceHeaders();
    if (method == "GET") return client_->Get(path, headers);
    if (method == "DELETE") return client_->Delete(path, headers);
    if (method == "PUT") return client_->Put(path, headers, body, "");
    // Any method not named above goes out as POST. The body is dropped for GET and DELETE.
    return client_->Post(path, headers, body, "");
  }

  // Reads the text from the service's error shape. The identity endpoint answers in another shape,
  // with errorCode at the top level, so this does not fit its errors.
  static std::string ErrorMsg(const httplib::Result& res) {
    return json::parse(res->body)["resources"][0]["errorMsg"];
  }

  // Creates a root key unless `extractable` is true, which makes a standard key, and returns the
  // new ID. The EXPECT does not stop the test; an answer without a resource fails at the parse
  // line.
  std::string CreateKey(const std::string& name, bool extractable = false) {
    auto res = Send("POST", "/api/v2/keys", CreateBody(name, extractable));
    EXPECT_EQ(res->status, 201) << res->body;
    return json::parse(res->body)["resources"][0]["id"];
  }

  // The order of these members matters: each one refers only to members above it, and destruction
  // runs from the bottom up. The client goes first, then the server, which stops its thread before
  // the identity, API and store it uses are gone.
  FakeClock clock_;
  Store store_{clock_, IdSource(false), StoreData{}};
  TokenSigner signer_{"test-secret", clock_};
  Api api_{store_, signer_, "acct"};
  std::unique_ptr<Identity> identity_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<httplib::Client> client_;
  std::string authorization_;
};

// Checks the answer of the token endpoint for each grant, both the accepted and the refused forms.
TEST_F(ServerTest, IdentityGrantsAndRefusals) {
  IdentitySettings settings;
  // The server from SetUp has no password and so refuses the password grant; the restart enables
  // it.
  settings.password = "pw";
  StartWith(settings);
  json tokens = Login();
  EXPECT_EQ(tokens["token_type"], "Bearer");
  // The default access lifetime of IdentitySettings, in seconds.
  EXPECT_EQ(tokens["expires_in"], 3600);
  std::string refresh = tokens["refresh_token"], access = tokens["access_token"];

  // `why` names the row in a failure message; `code` is compared only when the status is not 200.
  struct Case {
    const char* why;
    std::string form;
    int status;
    std::string code;
  } cases[] = {
      {"refresh", Form({{"grant_type", "refresh_token"}, {"refresh_token", refresh}}), 200, ""},
      {"access token as refresh token",
       Form({{"grant_type", "refresh_token"}, {"refresh_token", access}}), 400, "MXNIM0407E"},
      {"wrong API key", Form({{"apikey", "nope"}, {"grant_type", kApiKeyGrant}}), 400,
       "MXNIM0415E"},
      {"password",
       Form({{"grant_type", "password"}, {"password", "pw"}, {"username", "dev@example.com"}}), 200,
       ""},
      {"wrong password",
       Form({{"grant_type", "password"}, {"password", "no"}, {"username", "dev@example.com"}}), 400,
       "MXNIM0602E"},
      {"unknown grant", Form({{"grant_type", "urn:zephra:params:oauth:grant-type:passcode"}}), 400,
       "MXNIM0111E"},
      {"UAA token asked for",
       Form({{"apikey", "test-api-key"},
             {"grant_type", kApiKeyGrant},
             {"response_type", "cloud_iam,uaa"}}),
       400, "MXNIM0111E"},
      {"no grant", Form({{"apikey", "test-api-key"}}), 400, "MXNIM0109E"},
  };
  for (const auto& c : cases) {
    auto res = TokenRequest(c.form);
    // Without a response, `res` holds nothing to dereference, so stop here if the connection
    // failed.
    ASSERT_TRUE(res) << c.why;
    EXPECT_EQ(res->status, c.status) << c.why << ": " << res->body;
    json body = json::parse(res->body);
    if (c.status == 200) {
      EXPECT_TRUE(body["access_token"].is_string()) << c.why;
      EXPECT_TRUE(body["refresh_token"].is_string()) << c.why;
    } else {
      EXPECT_EQ(body["errorCode"], c.code) << c.why;
      EXPECT_TRUE(body["errorMessage"].is_string()) << c.why;
    }
  }
  // The endpoint takes form bodies only, so JSON is refused.
  auto json_body = client_->Post("/identity/token", "{}", "application/json");
  EXPECT_EQ(json_body->status, 400);
}

// With a client ID set, the credentials are compared: the right pair passes and a wrong secret
// gets 401. A header that is not Basic is a malformed request and gets 400 instead.
TEST_F(ServerTest, ChecksClientCredentialsWhenConfigured) {
  IdentitySettings settings;
  settings.client_id = "xy";
  settings.client_secret = "zw";
  StartWith(settings);
  std::string form = Form({{"apikey", "test-api-key"}, {"grant_type", kApiKeyGrant}});
  EXPECT_EQ(TokenRequest(form, "Basic " + Base64Encode("xy:zw"))->status, 200);
  EXPECT_EQ(TokenRequest(form, "Basic " + Base64Encode("xy:no"))->status, 401);
  EXPECT_EQ(TokenRequest(form, "Bearer abc")->status, 400);
  // The service library's own API-key exchange sends no client credentials.
  EXPECT_EQ(TokenRequest(form, "")->status, 200);
}

TEST_F(ServerTest, ServiceRequestsNeedATokenAnInstanceAndTheMediaType) {
  // The raw tokens are needed to build headers by hand; ServiceHeaders below logs in a second time
  // for its own.
  json tokens = Login();
  std::string bearer = "Bearer " + tokens["access_token"].get<std::string>();
  httplib::Headers good = ServiceHeaders();
  // Each refused row breaks one thing: the rows about the token carry a valid instance, and the
  // rows about the instance or the media type carry a valid token. That way the status can come
  // only from the check under test.
  struct Case {
    const char* why;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"no token", {{"meridex-instance", kInstance}}, 401},
      {"not our token", {{"Authorization", "Bearer a.b.c"}, {"meridex-instance", kInstance}}, 401},
      {"refresh token",
       {{"Authorization", "Bearer " + tokens["refresh_token"].get<std::string>()},
        {"meridex-instance", kInstance}},
       401},
      {"no instance", {{"Authorization", bearer}}, 400},
      {"instance not a UUID", {{"Authorization", bearer}, {"meridex-instance", "abc"}}, 400},
      {"unacceptable media type",
       {{"Authorization", bearer}, {"meridex-instance", kInstance}, {"Accept", "text/html"}},
       406},
      {"all present", good, 200},
  };
  for (const auto& c : cases) {
    auto res = Send("GET", "/api/v2/keys", "", c.headers);
    ASSERT_TRUE(res) << c.why;
    EXPECT_EQ(res->status, c.status) << c.why << ": " << res->body;
    if (c.status != 200) {
      EXPECT_FALSE(ErrorMsg(res).empty()) << c.why;
    }
  }
  // The clock has stood still since the login, so the token is now exactly 3600 seconds old. The
  // 401 shows that a token is already refused at the end of its lifetime, not one second later.
  clock_.Advance(std::chrono::seconds(3600));
  EXPECT_EQ(Send("GET", "/api/v2/keys", "", good)->status, 401);
}

// Follows one root key from creation to deletion, with the ciphertext from the first wrap used
// again after the rotation.
TEST_F(ServerTest, KeyLifecycleWithWrapUnwrapAndRotation) {
  std::string id = CreateKey("payments");
  auto list = Send("GET", "/api/v2/keys?limit=2000&offset=0");
  ASSERT_EQ(list->status, 200);
  json keys = json::parse(list->body);
  EXPECT_EQ(keys["metadata"]["collectionType"], "application/vnd.zephra.kms.key+json");
  EXPECT_EQ(keys["metadata"]["collectionTotal"], 1);
  EXPECT_EQ(keys["resources"][0]["name"], "payments");
  EXPECT_EQ(keys["resources"][0]["extractable"], false);
  // A root key's material must never appear in a listing; only standard keys show a payload.
  EXPECT_FALSE(keys["resources"][0].contains("payload"));
  EXPECT_EQ(Send("GET", "/api/v2/keys?limit=0")->status, 400);

  auto wrap = Send("POST", "/api/v2/keys/" + id + "?action=wrap",
                   R"({"plaintext":"TXlEZWtWYWx1ZTEyMw==","aad":["AAD_1","AAD_2"]})");
  ASSERT_EQ(wrap->status, 200) << wrap->body;
  std::string ciphertext = json::parse(wrap->body)["ciphertext"];

  // `aad` is inserted as raw JSON, so callers pass a whole array, brackets included.
  auto unwrap_body = [&](const std::string& aad) {
    return R"({"ciphertext":")" + ciphertext + R"(","aad":)" + aad + "}";
  };
  auto unwrap =
      Send("POST", "/api/v2/keys/" + id + "?action=unwrap", unwrap_body(R"(["AAD_1","AAD_2"])"));
  ASSERT_EQ(unwrap->status, 200) << unwrap->body;
  EXPECT_EQ(json::parse(unwrap->body)["plaintext"], "TXlEZWtWYWx1ZTEyMw==");

  // One entry that reads like the two joined by a comma and a space. It must fail, because the
  // entries are authenticated one by one with their lengths, not as joined text.
  auto wrong =
      Send("POST", "/api/v2/keys/" + id + "?action=unwrap", unwrap_body(R"(["AAD_1, AAD_2"])"));
  EXPECT_EQ(wrong->status, 422);
  EXPECT_EQ(ErrorMsg(wrong),
            "Unprocessable Entity: The ciphertext could not be unwrapped with this key and "
            "additional authentication data.");

  auto rotate = Send("POST", "/api/v2/keys/" + id + "?action=rotate", "{}");
  EXPECT_EQ(rotate->status, 204) << rotate->body;
  // Sends the ciphertext made before the rotation. Older key versions must still open it, and the
  // answer also carries a new ciphertext for the same plaintext, which the client can store in
  // place of the old one.
  auto after =
      Send("POST", "/api/v2/keys/" + id + "?action=unwrap", unwrap_body(R"(["AAD_1","AAD_2"])"));
  ASSERT_EQ(after->status, 200) << after->body;
  json rewrapped = json::parse(after->body);
  EXPECT_EQ(rewrapped["plaintext"], "TXlEZWtWYWx1ZTEyMw==");
  EXPECT_NE(rewrapped["ciphertext"], ciphertext);

  // Without a plaintext the service makes up a data key itself and returns it, 32 bytes long. The
  // list with one empty string is a valid AAD list, distinct from an empty one.
  auto generated = Send("POST", "/api/v2/keys/" + id + "?action=wrap", R"({"aad":[""]})");
  ASSERT_EQ(generated->status, 200);
  EXPECT_EQ(Base64Decode(json::parse(generated->body)["plaintext"].get<std::string>())->size(),
            32u);

  EXPECT_EQ(Send("POST", "/api/v2/keys/" + id + "?action=explode", "{}")->status, 400);
  // The lambda is called on the spot to add one header to the usual ones. With return=minimal a
  // deletion answers 204 without a body.
  auto minimal = Send("DELETE", "/api/v2/keys/" + id, "", [&] {
    auto h = ServiceHeaders();
    h.emplace("Prefer", "return=minimal");
    return h;
  }());
  EXPECT_EQ(minimal->status, 204);
  EXPECT_TRUE(minimal->body.empty());
  auto gone = Send("GET", "/api/v2/keys/" + id);
  EXPECT_EQ(gone->status, 404);
  EXPECT_EQ(ErrorMsg(gone), "Not Found: The key could not be found in this instance.");
}

// A standard key, unlike a root key, gives its payload back on a read, and a deletion that asks
// for the representation answers 200 with the deleted key.
TEST_F(ServerTest, StandardKeysShowTheirPayloadAndDeleteWithRepresentation) {
  auto res = Send("POST", "/api/v2/keys",
                  CreateBody("config", true, R"(,"payload":"TXlEZWtWYWx1ZTEyMw==")"));
  ASSERT_EQ(res->status, 201) << res->body;
  std::string id = json::parse(res->body)["resources"][0]["id"];
  auto got = Send("GET", "/api/v2/keys/" + id);
  EXPECT_EQ(json::parse(got->body)["resources"][0]["payload"], "TXlEZWtWYWx1ZTEyMw==");
  auto headers = ServiceHeaders();
  headers.emplace("Prefer", "return=representation");
  auto deleted = Send("DELETE", "/api/v2/keys/" + id, "", headers);
  EXPECT_EQ(deleted->status, 200);
  EXPECT_EQ(json::parse(deleted->body)["resources"][0]["id"], id);
}

TEST_F(ServerTest, KeysStayInTheirInstanceAndIdsInTheirSegment) {
  std::string id = CreateKey("mine");
  // The ID exists, but in another instance; the answer is the same 404 as for a key that does not
  // exist.
  EXPECT_EQ(Send("GET", "/api/v2/keys/" + id, "", ServiceHeaders(kOtherInstance))->status, 404);
  auto other = Send("GET", "/api/v2/keys", "", ServiceHeaders(kOtherInstance));
  EXPECT_EQ(json::parse(other->body)["resources"].size(), 0u);
  // Upper-case spelling of the same instance is the same instance.
  std::string upper = kInstance;
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(Send("GET", "/api/v2/keys/" + id, "", ServiceHeaders(upper))->status, 200);

  // The escaped slash must stay inside the ID. Were the path decoded before it is split, this
  // would reach the key's policies and answer 200. The message proves that the ID was looked up as
  // a key, since an unknown path also gives 404.
  auto escaped = Send("GET", "/api/v2/keys/" + id + "%2Fpolicies");
  EXPECT_EQ(escaped->status, 404);
  EXPECT_EQ(ErrorMsg(escaped), "Not Found: The key could not be found in this instance.");
  EXPECT_EQ(Send("GET", "/api/v2/unknown")->status, 404);
  // A known path with a method it does not support is 405, whereas an unknown path is 404.
  EXPECT_EQ(Send("PUT", "/api/v2/keys", "{}")->status, 405);
}

TEST_F(ServerTest, PoliciesAcceptTheClientsBody) {
  std::string id = CreateKey("rotating");
  // A key without a policy answers 200 with an empty collection, not 404.
  auto empty = Send("GET", "/api/v2/keys/" + id + "/policies");
  ASSERT_EQ(empty->status, 200);
  EXPECT_EQ(json::parse(empty->body)["resources"].size(), 0u);

  // Unlike a deletion, setting a policy answers 200 with the policy even when the client asks for
  // a minimal return.
  auto headers = ServiceHeaders();
  headers.emplace("Prefer", "return=minimal");
  auto set = Send("PUT", "/api/v2/keys/" + id + "/policies", PolicyBody(3), headers);
  ASSERT_EQ(set->status, 200) << set->body;
  json policy = json::parse(set->body)["resources"][0];
  EXPECT_EQ(policy["type"], "application/vnd.zephra.kms.policy+json");
  EXPECT_EQ(policy["rotation"]["interval_month"], 3);
  // "iam-" followed by the user name that StartWith sets.
  EXPECT_EQ(policy["updatedby"], "iam-dev@example.com");

  auto got = Send("GET", "/api/v2/keys/" + id + "/policies");
  EXPECT_EQ(json::parse(got->body)["resources"][0]["rotation"]["interval_month"], 3);
  // Zero is just below the allowed range of 1 to 12.
  auto zero = Send("PUT", "/api/v2/keys/" + id + "/policies", PolicyBody(0), headers);
  EXPECT_EQ(zero->status, 400);
  EXPECT_EQ(ErrorMsg(zero), "Bad Request: The rotation interval must be from 1 to 12 months.");
}

// Plays the whole import: create a locker, fetch its public key and import token, encrypt key
// material, and create a root key from it.
TEST_F(ServerTest, LockersHandOutTransportKeysForImports) {
  // An empty object takes the defaults, which allow a single retrieval.
  auto created = Send("POST", "/api/v2/lockers", "{}");
  ASSERT_EQ(created->status, 201) << created->body;
  json meta = json::parse(created->body);
  EXPECT_EQ(meta["maxAllowedRetrievals"], 1);
  EXPECT_EQ(meta["remainingRetrievals"], 1);
  std::string locker = meta["id"];

  auto got = Send("GET", "/api/v2/lockers/" + locker);
  ASSERT_EQ(got->status, 200) << got->body;
  json transport = json::parse(got->body);
  // The payload is the PEM text in Base64, so it is decoded once before OpenSSL can read it.
  std::string pem = *Base64Decode(transport["payload"].get<std::string>());
  EXPECT_EQ(pem.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
  // The first read used up the only retrieval, so the second is refused although the locker still
  // exists.
  EXPECT_EQ(Send("GET", "/api/v2/lockers/" + locker)->status, 400);

  // Encrypt as a user does with the public key alone.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* pub = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_TRUE(pub);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pub, nullptr);
  std::string material = RandomBytes(32);
  // An RSA ciphertext is as long as the modulus, which is the size asked for here. `len` goes in
  // as the room available and comes back as the length written.
  std::string encrypted(EVP_PKEY_get_size(pub), '\0');
  size_t len = encrypted.size();
  ASSERT_EQ(EVP_PKEY_encrypt_init(ctx), 1);
  // Padding and digest can be set only after the init call. They must match the RSAES_OAEP_SHA_256
  // named in the import below; OpenSSL's default OAEP digest is SHA-1, which the service could not
  // decrypt under that name.
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING);
  EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256());
  ASSERT_EQ(
      EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(encrypted.data()), &len,
                       reinterpret_cast<const unsigned char*>(material.data()), material.size()),
      1);
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(pub);

  // Starts with a comma because CreateBody splices it into the resource object. Locker ID and
  // import token must come from the same locker as the public key.
  std::string import = R"(,"payload":")" + Base64Encode(encrypted) +
                       R"(","encryptionAlgorithm":"RSAES_OAEP_SHA_256","lockerKeyId":")" + locker +
                       R"(","importToken":")" + transport["importToken"].get<std::string>() +
                       R"(")";
  auto imported = Send("POST", "/api/v2/keys", CreateBody("imported-root", false, import));
  ASSERT_EQ(imported->status, 201) << imported->body;

  std::string forged = import;
  // "importToken" has 11 characters and the quote, colon and quote after it add 3, so offset 14 is
  // the first character of the token. Four characters are overwritten and the length stays the
  // same; locker and payload are still good, so only the token can cause the refusal.
  forged.replace(forged.find("importToken") + 14, 4, "XXXX");
  auto refused = Send("POST", "/api/v2/keys", CreateBody("forged", false, forged));
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(ErrorMsg(refused), "Bad Request: The import token does not belong to this locker.");

  auto list = Send("GET", "/api/v2/lockers");
  json lockers = json::parse(list->body);
  ASSERT_TRUE(lockers.is_array());
  // Lockers come as a bare array, not wrapped in "resources" as keys are. The count is 0: one
  // retrieval allowed and one made, with the refused read not counted.
  EXPECT_EQ(lockers[0]["remainingRetrievals"], 0);
  auto with_counts =
      Send("POST", "/api/v2/lockers", R"({"maxAllowedRetrievals":3,"expiration":300})");
  EXPECT_EQ(json::parse(with_counts->body)["maxAllowedRetrievals"], 3);
}

// Shows that a client which trusts the generated certificate can connect, and that one which does
// not is turned away.
TEST(HttpsServer, ServesTheGeneratedCertificateToClientsThatTrustIt) {
  FakeClock clock;
  Store store(clock, IdSource(false), StoreData{});
  TokenSigner signer("s", clock);
  Api api(store, signer, "acct");
  IdentitySettings settings;
  settings.api_key = "k";
  Identity identity(settings, signer, clock);
  auto tls = GenerateSelfSigned();
  ASSERT_TRUE(tls);
  // Declared after the objects it refers to, so it is destroyed, and its thread stopped, before
  // them.
  Server server(ServerConfig{false, 0, *tls}, api, identity);
  // An Error converts to true on failure, so ASSERT_FALSE means that the start succeeded.
  ASSERT_FALSE(server.Start());
  ASSERT_EQ(server.url().rfind("https://127.0.0.1:", 0), 0u);

  // The process ID keeps test runs side by side from sharing the directory.
  auto dir = std::filesystem::temp_directory_path() / ("emulator-tls-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string ca = (dir / "cert.pem").string();
  ASSERT_FALSE(WriteFileAtomic(ca, tls->certificate_pem));
  std::string form = "apikey=k&grant_type=" + httplib::detail::encode_query_param(kApiKeyGrant);

  httplib::Client trusting(server.url());
  // The certificate is self-signed, so it serves as its own authority and this one file is enough
  // to verify it.
  trusting.set_ca_cert_path(ca.c_str());
  trusting.enable_server_certificate_verification(true);
  auto res = trusting.Post("/identity/token", form, "application/x-www-form-urlencoded");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);

  httplib::Client untrusting(server.url());
  untrusting.enable_server_certificate_verification(true);
  // The same request without the CA file. The handshake fails, so there is no response at all, and
  // the Result itself is false.
  EXPECT_FALSE(untrusting.Post("/identity/token", form, "application/x-www-form-urlencoded"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace emulator
