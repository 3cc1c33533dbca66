/*
 * Drives the client's public calls end to end and checks both sides of an exchange: what leaves
 * (target, headers, body) and what the caller gets back (decoded record or error text). Most tests
 * set an answer on a loopback server, make a call and then read the recorded requests; others plug
 * in a transport that records, throws or finishes late, or a raw socket that cuts its answer short
 * or stays silent. The call runs its round trip on a second thread and joins it before returning,
 * so what that thread left in a transport or logger can be read right after the call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "vx/api.h"
#include "vx/test_server.h"

namespace vx {
namespace {

namespace http = platform::http;
using loopback::Answer;
using loopback::RecordedRequest;
using loopback::TestServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Gives every test a new server and client, which the header tests rely on: a call without extra
// headers leaves its authorization value in the client, and a shared client would carry it into
// the next test. The server must stay declared before the client, whose initializer reads the
// server's address.
class PipelineTest : public ::testing::Test {
 protected:
  TestServer server;
  std::unique_ptr<API> api =
      loopback::NewTestClient(server, {.Authorization = "Bearer svc", .InstanceID = "instance-1"});
  http::Context ctx;
};

// Every identifier makes two requests, one with the identifier as the last segment and one with
// "/policies" after it, because the two paths are built by different functions that both have to
// escape. The recorded target is the raw text as sent, so an escape that was undone or applied
// twice would show.
TEST_F(PipelineTest, IdentifiersStayOneEscapedSegment) {
  server.Reply(200, R"({"resources":[{"id":"k"}]})");
  struct Case {
    std::string id;
    std::string segment;
  };
  // "." and ".." need their dots escaped, or resolving the reference would drop or climb a
  // segment. "..." is an ordinary name and stays as it is, and "a/.." is harmless once its slash
  // is "%2F", since the whole is then one segment.
  const std::vector<Case> cases = {
      {"a/b", "a%2Fb"},   {"a?b=1", "a%3Fb=1"}, {"a#b", "a%23b"},       {"50%", "50%25"},
      {"a b", "a%20b"},   {".", "%2E"},         {"..", "%2E%2E"},       {"...", "..."},
      {"a/..", "a%2F.."}, {"k:1@x", "k:1@x"},   {"x;y,z", "x%3By%2Cz"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(api->GetKey(ctx, c.id).second) << c.id;
    ASSERT_FALSE(api->GetPolicy(ctx, c.id).second) << c.id;
  }
  std::vector<std::string> targets;
  for (const RecordedRequest& r : server.requests()) targets.push_back(r.target);
  std::vector<std::string> want;
  for (const Case& c : cases) {
    want.push_back("/api/v2/keys/" + c.segment);
    want.push_back("/api/v2/keys/" + c.segment + "/policies");
  }
  EXPECT_EQ(targets, want);
}

// An empty identifier would address the whole collection; it is refused
// before anything leaves, the token exchange included.
TEST(EmptyIdentifierTest, IsRefusedAndNothingIsSent) {
  TestServer server;
  // This one answer would satisfy both the token exchange and a key request, so a call that
  // skipped the check would get through and show up in the recorded requests.
  server.Reply(200, R"({"access_token":"t","resources":[{"id":"k"}]})");
  auto api = loopback::NewTestClient(
      server, {.APIKey = "key", .TokenURL = server.url() + "/identity/token", .InstanceID = "i"});
  http::Context ctx;
  const std::string aad = "a";
  // The calls return their error in different places (a pair, a tuple or alone), so each is
  // wrapped in a function that yields just the error and runs in the loop below.
  struct Case {
    const char* name;
    std::function<platform::error()> call;
    const char* want;
  } cases[] = {
      {"GetKey", [&] { return api->GetKey(ctx, "").second; }, "key ID must not be empty"},
      {"DeleteKey", [&] { return api->DeleteKey(ctx, "", PreferMinimal).second; },
       "key ID must not be empty"},
      {"Wrap", [&] { return api->Wrap(ctx, "", "AAAA", {aad}).second; },
       "key ID must not be empty"},
      {"WrapCreateDEK", [&] { return std::get<2>(api->WrapCreateDEK(ctx, "", {aad})); },
       "key ID must not be empty"},
      {"Unwrap", [&] { return api->Unwrap(ctx, "", "AAAA", {aad}).second; },
       "key ID must not be empty"},
      {"Rotate", [&] { return api->Rotate(ctx, "", ""); }, "key ID must not be empty"},
      {"GetPolicy", [&] { return api->GetPolicy(ctx, "").second; }, "key ID must not be empty"},
      {"SetPolicy", [&] { return api->SetPolicy(ctx, "", PreferMinimal, 1).second; },
       "key ID must not be empty"},
      {"GetLockerTransportKey", [&] { return api->GetLockerTransportKey(ctx, "i", "").second; },
       "locker ID must not be empty"},
  };
  for (const Case& c : cases) {
    platform::error err = c.call();
    // A null error is compared as "", so a call that was not refused fails with its name instead
    // of reading text from a null error.
    EXPECT_EQ(err ? err.Error() : "", c.want) << c.name;
  }
  EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(PipelineTest, SendsTheDefaultHeadersAndKeepsTheAuthorizationValue) {
  server.Reply(200, R"({"resources":[{"id":"k"}]})");
  ASSERT_FALSE(api->GetKey(ctx, "k").second);
  RecordedRequest r = server.requests().at(0);
  EXPECT_EQ(r.method, "GET");
  EXPECT_THAT(r.Values("Meridex-Instance"), ElementsAre("instance-1"));
  EXPECT_THAT(r.Values("Accept"), ElementsAre("application/vnd.zephra.collection+json"));
  EXPECT_THAT(r.Values("Authorization"), ElementsAre("Bearer svc"));
  EXPECT_THAT(r.Values("Prefer"), IsEmpty());
  EXPECT_EQ(r.body, "");
  // Without extra headers the value stays in the client's default set.
  EXPECT_EQ(api->Headers.Get("Authorization"), "Bearer svc");
  // The three are the instance, Accept and the Authorization value that the call has just stored.
  EXPECT_EQ(api->Headers.size(), 3u);
}

TEST_F(PipelineTest, ExtraHeadersLeaveTheDefaultSetUntouched) {
  // A 204 returns success without calling the decoder, so the empty body is no error here.
  server.Reply(204, "");
  ASSERT_FALSE(api->DeleteKey(ctx, "k", PreferMinimal).second);
  RecordedRequest r = server.requests().at(0);
  EXPECT_THAT(r.Values("Prefer"), ElementsAre("return=minimal"));
  EXPECT_THAT(r.Values("Authorization"), ElementsAre("Bearer svc"));
  EXPECT_THAT(r.Values("Meridex-Instance"), ElementsAre("instance-1"));
  // Just the instance and Accept: the preference makes the request build its headers in a copy,
  // and both Prefer and Authorization go there.
  EXPECT_EQ(api->Headers.size(), 2u);
  EXPECT_EQ(api->Headers.Get("Authorization"), "");
}

// The loopback server drops empty header values, so this looks at the
// request as the transport receives it.
class RecordingTransport : public http::Transport {
 public:
  platform::Result<http::Response> RoundTrip(const http::Request& request,
                                             std::chrono::nanoseconds timeout) override {
    // Copied before it is passed on, so a request is kept even when the round trip fails.
    requests.push_back(request);
    return inner_->RoundTrip(request, timeout);
  }
  std::vector<http::Request> requests;

 private:
  std::shared_ptr<http::Transport> inner_ = http::NewTransport({.disable_keep_alives = true});
};

// An exception in the exchange's own thread becomes the exchange's error
// instead of ending the process unannounced.
TEST(ExchangeThreadTest, AnExceptionBecomesTheError) {
  // Stands in for code that fails inside the exchange's thread. bad_alloc is also a
  // std::exception, so the two cases tell the handlers apart: the first must give the error made
  // before the thread started, the second the exception's own text with its escape character
  // spelled out as \x1b.
  class Throwing : public http::Transport {
   public:
    explicit Throwing(bool alloc) : alloc_(alloc) {}
    platform::Result<http::Response> RoundTrip(const http::Request&,
                                               std::chrono::nanoseconds) override {
      if (alloc_) throw std::bad_alloc();
      throw std::runtime_error("decoder gave up \x1b[2J");
    }

   private:
    bool alloc_;
  };
  for (bool alloc : {true, false}) {
    // The address is never contacted, because this transport throws before it would connect.
    auto [client, err] = New({.BaseURL = "http://127.0.0.1:9", .Authorization = "Bearer svc"},
                             std::make_shared<Throwing>(alloc));
    ASSERT_FALSE(err);
    EXPECT_EQ(client->GetKeys(http::Context::Background(), 0, 0).second.Error(),
              alloc ? "out of memory" : "decoder gave up \\x1b[2J");
  }
}

TEST_F(PipelineTest, AnEmptyInstanceIsStillSent) {
  auto transport = std::make_shared<RecordingTransport>();
  auto [client, err] = New({.BaseURL = server.url(), .Authorization = "Bearer svc"}, transport);
  ASSERT_FALSE(err);
  ASSERT_FALSE(client->GetKeys(ctx, 0, 0).second);
  ASSERT_EQ(transport->requests.size(), 1u);
  // One empty value is expected, which differs from no value at all: a missing header would give
  // an empty list here.
  EXPECT_THAT(transport->requests[0].header["meridex-instance"], ElementsAre(""));
}

// Walks the order in which an error text is chosen: the first resource's message, then
// "code:message", then the whole body. An empty part counts as missing, so an empty "errorMsg"
// falls through to "C1:M1" and an empty "errorMessage" to the body itself. Numbers too large for a
// double, such as 1e400, in members that are not read must not spoil the decoding. 202 and 302 are
// here because any status but 200, 201 and 204 is an error.
TEST_F(PipelineTest, UnsuccessfulAnswersBecomeTheServiceErrorText) {
  struct Case {
    int status;
    std::string body;
    std::string want;
  };
  // Its "errorMsg" sits beside the resources instead of inside one, so it is not picked up and the
  // body is shown whole.
  const std::string no_message = R"({"errorMsg":"x","resources":[]})";
  const std::string truncated = R"({"resources":[{"errorMsg":"cut)";
  for (const Case& c : std::vector<Case>{
           {404, R"({"metadata":{},"resources":[{"errorMsg":"Key not found: k"}]})",
            "Key not found: k"},
           {404, R"({"resources":[{"errorMsg":"Key not found: k","code":1e400}],"n":-1e999})",
            "Key not found: k"},
           {400,
            R"({"errorCode":"BXNIM0415E","errorMessage":"Provided API key could not be found"})",
            "BXNIM0415E:Provided API key could not be found"},
           {500, no_message, no_message},
           {400, R"({"resources":[{"errorMsg":""}],"errorCode":"C1","errorMessage":"M1"})",
            "C1:M1"},
           {400, R"({"errorCode":"C1","errorMessage":""})",
            R"({"errorCode":"C1","errorMessage":""})"},
           {400, truncated, truncated},
           {500, "internal trouble", "internal trouble"},
           {503, "", ""},
           {202, "accepted", "accepted"},
           {302, "moved", "moved"},
           // The credential of the exchange never reaches the user's screen,
           // with or without its "Bearer" word, and neither do control characters.
           {401, R"({"resources":[{"errorMsg":"token Bearer svc has expired"}]})",
            "token ***Value redacted*** has expired"},
           {401, R"({"errorCode":"C2","errorMessage":"svc rejected"})",
            "C2:***Value redacted*** rejected"},
           {400, R"({"resources":[{"errorMsg":"bad \u001b]0;x\u0007 name\r\u009b"}]})",
            "bad \\x1b]0;x\\x07 name\\x0d\\u009b"},
       }) {
    server.Reply(c.status, c.body);
    auto [key, err] = api->GetKey(ctx, "k");
    // Checked apart from the text, since the 503 case has an empty body: its error reads "" but
    // must still be an error.
    ASSERT_TRUE(err) << c.status << " " << c.body;
    EXPECT_EQ(err.Error(), c.want) << c.status << " " << c.body;
  }
}

// A service that quotes the request in its error shows none of the key
// material the request carried.
TEST_F(PipelineTest, AnErrorQuotingTheRequestShowsNoKeyMaterial) {
  const std::string material = "S2V5TWF0ZXJpYWxPZjMyQnl0ZXNMb25nLi4uLi4uLi4=";
  const std::string token = "aW1wb3J0LXRva2VuLXRleHQ=";
  // The same answer quotes both secrets to every call, whether or not that call sent them.
  server.Reply(400,
               R"({"resources":[{"errorMsg":"refused )" + material + " with " + token + R"("}]})");
  struct Case {
    std::string name;
    // The calls run while this array is being filled; the loop below just looks at their errors.
    platform::error err;
  } cases[] = {
      {"wrap", api->Wrap(ctx, "k", material, {"a"}).second},
      {"unwrap", api->Unwrap(ctx, "k", material, {}).second},
      {"rotate", api->Rotate(ctx, "k", material)},
      {"import", api->CreateImportedRootKey(ctx, "n", std::nullopt, material, "l", token).second},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.err) << c.name;
    // Only the material is checked for every call. Redaction covers what the request itself
    // carried, so the token is hidden just for the import, which the exact comparison after the
    // loop covers.
    EXPECT_EQ(c.err.Error().find(material), std::string::npos) << c.name << ": " << c.err.Error();
    EXPECT_NE(c.err.Error().find("refused ***Value redacted***"), std::string::npos)
        << c.name << ": " << c.err.Error();
  }
  EXPECT_EQ(cases[3].err.Error(), "refused ***Value redacted*** with ***Value redacted***");
}

// An empty 200 is an error while an empty 204 is not: 200 and 201 hand their body to the decoder,
// and 204 returns before it.
TEST_F(PipelineTest, SuccessBodiesMustDecode) {
  struct Case {
    int status;
    std::string body;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {200, "", "unexpected end of JSON input"},
           {201, "not json", "invalid character 'o' in literal null (expecting 'u')"},
           {200, "[1]", "json: cannot unmarshal array into Go value of type vx.Keys"},
           {200, R"({"resources":[{"name":5}]})",
            "json: cannot unmarshal number into Go struct field Key.resources.name of type string"},
       }) {
    server.Reply(c.status, c.body);
    EXPECT_EQ(api->GetKeys(ctx, 0, 0).second.Error(), c.want) << c.body;
  }
  // A member no record has may hold any number.
  server.Reply(200, R"({"metadata":{"collectionTotal":1,"extra":1e400},)"
                    R"("resources":[{"name":"k","extra":-1e400}]})");
  auto [found, found_err] = api->GetKeys(ctx, 0, 0);
  ASSERT_FALSE(found_err) << found_err.Error();
  ASSERT_TRUE(found.Keys.has_value());
  EXPECT_EQ(found.Keys->at(0).Name, "k");

  // 204 has no body and leaves the destination as it was.
  server.Reply(204, "");
  auto [keys, err] = api->GetKeys(ctx, 0, 0);
  EXPECT_FALSE(err);
  EXPECT_FALSE(keys.Keys.has_value());
}

class RecordingLogger : public Logger {
 public:
  // Stores one line per value, not per call, so an expected list counts the values logged.
  void Info(const std::vector<platform::FmtArg>& values) override {
    for (const auto& value : values) lines.push_back(platform::FormatValue(value));
  }
  std::vector<std::string> lines;
};

TEST(BodyReadTest, AnAnswerCutShortIsDumpedBeforeItsReadErrorIsReturned) {
  // Announces 100 bytes but sends 20, so the read ends early although the status line and headers
  // arrived whole.
  http::OneShotServer server(
      "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"access_token\":\"cut");
  auto logger = std::make_shared<RecordingLogger>();
  auto [api, err] = NewWithLogger(
      {.BaseURL = server.url(), .Authorization = "Bearer svc", .Verbose = 1}, nullptr, logger);
  ASSERT_FALSE(err);
  EXPECT_EQ(api->GetKeys(http::Context::Background(), 0, 0).second.Error(), "unexpected EOF");
  // The dump ran, since it logged that the partial body does not parse, and that is all it logged:
  // the piece of the token value in the body does not appear.
  EXPECT_THAT(logger->lines, ElementsAre("unexpected end of JSON input"));
}

TEST_F(PipelineTest, ContextAuthorizationWinsAndMustBeText) {
  server.Reply(200, "{}");
  http::Context with_value =
      http::Context::WithValue(ctx, ContextKeyAuthorization, std::string("Bearer from-ctx"));
  ASSERT_FALSE(api->GetKeys(with_value, 0, 0).second);
  EXPECT_THAT(server.requests().at(0).Values("Authorization"), ElementsAre("Bearer from-ctx"));

  // The wrong type is found while the authorization value is fetched, before the exchange starts,
  // so the request count below stays at one.
  http::Context not_text = http::Context::WithValue(ctx, ContextKeyAuthorization, 42);
  EXPECT_EQ(api->GetKeys(not_text, 0, 0).second.Error(),
            "the authorization value in the request context is not a string");
  EXPECT_EQ(server.requests().size(), 1u);
}

// Holds each request until released (or a generous limit passes), so a
// test can end the caller's context while the exchange runs. Declare it
// before the server: a server thread may still be in the handler while the
// server stops, so this must outlive it.
class SlowServer {
 public:
  void Serve(TestServer& server) {
    server.Respond([this](const RecordedRequest&) {
      std::unique_lock<std::mutex> lock(mu_);
      arrived_ = true;
      cv_.notify_all();
      // Waiting gives up the mutex, which lets WaitForRequest and Release in. The flag stays set
      // once released, so a request that comes later is not held.
      cv_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
      return Answer{200, "{}"};
    });
  }
  // With this object declared before the server, the destructor runs after the server has stopped,
  // too late to free a handler the server waits for. A test therefore calls Release itself.
  ~SlowServer() { Release(); }
  void WaitForRequest() {
    std::unique_lock<std::mutex> lock(mu_);
    // Also returns when the limit passes without a request, so the cancelling thread cannot hang
    // the test.
    cv_.wait_for(lock, std::chrono::seconds(20), [this] { return arrived_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool arrived_ = false;
  bool released_ = false;
};

// Notes when the exchange task's round trip has really finished.
class FinishFlagTransport : public http::Transport {
 public:
  platform::Result<http::Response> RoundTrip(const http::Request& request,
                                             std::chrono::nanoseconds timeout) override {
    auto result = inner_->RoundTrip(request, timeout);
    // Finishing late shows whether the caller waited for the task.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    finished = true;
    return result;
  }
  // Atomic because the exchange's thread sets it and the test's thread reads it.
  std::atomic<bool> finished{false};

 private:
  std::shared_ptr<http::Transport> inner_ = http::NewTransport({.disable_keep_alives = true});
};

TEST(CancellationTest, ReturnsContextCanceledOnlyAfterTheTaskEnded) {
  SlowServer slow;
  TestServer server;
  slow.Serve(server);
  auto transport = std::make_shared<FinishFlagTransport>();
  auto [api, err] =
      New({.BaseURL = server.url(), .Authorization = "Bearer svc", .InstanceID = "i"}, transport);
  ASSERT_FALSE(err);
  auto [ctx, cancel] = http::Context::WithCancel(http::Context::Background());
  std::thread canceller([&slow, cancel = cancel] {
    // Cancelling before the request has arrived would test a context that ended early, not one
    // that ends in the middle of an exchange.
    slow.WaitForRequest();
    cancel();
  });
  auto [keys, op_err] = api->GetKeys(ctx, 0, 0);
  // Let the server answer in case the transport did not abandon the exchange.
  canceller.join();
  // Frees the held handler now, so stopping the server does not wait for the limit.
  slow.Release();
  EXPECT_EQ(op_err.Error(), "context canceled");
  // The transport sets this 200 ms after its inner round trip ends, so a call that returned on
  // cancellation without joining its thread would find it still false.
  EXPECT_TRUE(transport->finished);
}

TEST(TimeoutTest, GivesUpOnAServerThatNeverAnswers) {
  http::SilentSocket silent(/*listening=*/true);
  std::string base = silent.url();

  auto [api, err] = New({.BaseURL = base, .Authorization = "Bearer svc", .Timeout = 0.25}, nullptr);
  ASSERT_FALSE(err);
  auto start = std::chrono::steady_clock::now();
  // The background context never ends, so the error can only come from the client's own time
  // limit.
  auto [keys, op_err] = api->GetKeys(http::Context::Background(), 0, 0);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_THAT(op_err.Error(), HasSubstr("Client.Timeout exceeded"));
  // A limit of 0 in the call goes out as 2000, which is why the quoted address shows that number.
  EXPECT_THAT(op_err.Error(), HasSubstr("Get \"" + base + "/api/v2/keys?limit=2000&offset=0\""));
  // Far above the configured limit on purpose: it catches a call that hangs without failing on a
  // slow machine.
  EXPECT_LT(elapsed, std::chrono::seconds(15));
}

}  // namespace
}  // namespace vx
