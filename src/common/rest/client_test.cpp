#include "common/rest/client.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "platform/http/loopback_server.h"

namespace rest {
namespace {

using platform::http::LoopbackServer;
using platform::http::SilentSocket;

// A record decoded by the tests' JSON destinations.
struct Answer {
  std::string name;
};

// The decoder keeps the pointer, so the Answer must outlive the call to Do. The two names given to
// the reader turn up in its messages, as "Answer.name" for a field and "rest.Answer" for the whole
// value.
JSONDecoder Into(Answer* answer) {
  return [answer](const platform::json::Value& document) {
    platform::json::FieldReader reader(document, "Answer", "rest.Answer");
    reader.Read("name", &answer->name);
    return reader.err();
  };
}

class RestClientTest : public testing::Test {
 protected:
  void SetUp() override {
    // The request is stored before the answer goes out, so a test may read seen_ once Do has
    // returned.
    server_.server().Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      seen_ = req;
      res.set_content("{\"name\":\"echoed\"}", "application/json");
    });
    // The test dictates the answer through the URL: /status/400?body=x answers 400 with "x".
    // Without a body parameter, or with an empty one, no content is set.
    server_.server().Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      std::string body = req.get_param_value("body");
      if (!body.empty()) res.set_content(body, "application/json");
    });
    base_ = server_.Start();
  }

  std::string Header(const std::string& name) const { return seen_.get_header_value(name); }

  LoopbackServer server_;
  std::string base_;
  // The last request that reached /echo; its method stays empty when none did.
  httplib::Request seen_;
  Client client_;
};

TEST_F(RestClientTest, FormPostDefaultsToJSONAnswers) {
  Request request("POST", base_ + "/echo");
  // The fields are added as b, then a, yet the encoded body is expected in name order, with the
  // space written as a plus sign.
  request.Field("b", "2").Field("a", "1 2");
  Answer answer;
  auto [response, err] = client_.Do(request, Into(&answer));
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(response.status_code, 200);
  EXPECT_EQ(answer.name, "echoed");
  EXPECT_EQ(seen_.body, "a=1+2&b=2");
  // Build sets the form type itself, so Do's application/json default applies to Accept alone.
  EXPECT_EQ(Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(Header("Accept"), "application/json");
}

// With neither fields, files nor a body, Build sets no Content-Type, and Do then fills in JSON
// even though the body is empty. The byte string receives the answer undecoded.
TEST_F(RestClientTest, RequestWithoutBodyStillNamesJSON) {
  Request request("POST", base_ + "/echo");
  std::string bytes;
  auto [response, err] = client_.Do(request, &bytes);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(bytes, "{\"name\":\"echoed\"}");
  EXPECT_EQ(seen_.body, "");
  EXPECT_EQ(Header("Content-Type"), "application/json");
  EXPECT_EQ(Header("Accept"), "application/json");
}

TEST_F(RestClientTest, DefaultHeadersFillOnlyMissingNames) {
  Client client;
  client.DefaultHeader.Set("Accept", "text/plain");
  // Two values under one default name must both arrive: Do checks once whether the request has the
  // name, then adds the whole list.
  client.DefaultHeader.Add("X-Default", "1");
  client.DefaultHeader.Add("X-Default", "2");
  client.DefaultHeader.Set("X-Mine", "default");
  Request request("POST", base_ + "/echo");
  request.Set("X-Mine", "own").Set("Accept", "application/vnd.own+json");
  auto [response, err] = client.Do(request);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(Header("Accept"), "application/vnd.own+json");
  // The count shows that the request's own value replaced the default and was not merely sent
  // ahead of it.
  EXPECT_EQ(seen_.get_header_value_count("Accept"), 1u);
  EXPECT_EQ(Header("X-Mine"), "own");
  EXPECT_EQ(seen_.get_header_value_count("X-Mine"), 1u);
  ASSERT_EQ(seen_.get_header_value_count("X-Default"), 2u);
  EXPECT_EQ(seen_.get_header_value("X-Default", 1), "2");
}

TEST_F(RestClientTest, MultipartBodyIsParsedBackByTheServer) {
  Request request("POST", base_ + "/echo");
  request.Field("note", "hello")
      .File("upload", {"a\"b.txt", std::make_shared<std::istringstream>("file content"), ""})
      .File("upload", {"c.json", std::make_shared<std::istringstream>("{}"), "application/json"});
  auto [response, err] = client_.Do(request);
  ASSERT_FALSE(err) << err.Error();
  ASSERT_TRUE(seen_.is_multipart_form_data());
  auto note = seen_.files.find("note");
  ASSERT_NE(note, seen_.files.end());
  EXPECT_EQ(note->second.content, "hello");
  ASSERT_EQ(seen_.files.count("upload"), 2u);
  // Both uploads share one key, so lower_bound gives the first sent and the increment gives the
  // second.
  auto upload = seen_.files.lower_bound("upload");
  EXPECT_EQ(upload->second.content, "file content");
  EXPECT_EQ(upload->second.content_type, "application/octet-stream");
  ++upload;
  EXPECT_EQ(upload->second.filename, "c.json");
  EXPECT_EQ(upload->second.content, "{}");
  EXPECT_EQ(upload->second.content_type, "application/json");
}

// Each row sends a status outside 2xx. The failure disappears only if an error destination is
// given and the whole body decodes into it; otherwise the ErrorResponse must carry the status and
// the body unchanged.
TEST_F(RestClientTest, UnsuccessfulStatuses) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    bool error_destination;
    std::string want_error;
    std::string want_decoded;
  };
  for (const Case& c : std::vector<Case>{
           {"empty 401", 401, "", false,
            "Error response from server. Status code: 401; message: ", ""},
           {"text 500", 500, "not json", true,
            "Error response from server. Status code: 500; message: not json", ""},
           {"decoded 400", 400, "{\"name\":\"bad\"}", true, "", "bad"},
           {"undecoded 400", 400, "{\"name\":\"bad\"}", false,
            "Error response from server. Status code: 400; message: {\"name\":\"bad\"}", ""},
           {"decoded beside a huge number", 400, "{\"name\":\"bad\",\"n\":1e400}", true, "", "bad"},
           // The error destination takes the whole body as one value.
           {"value and more", 400, "{\"name\":\"bad\"} x", true,
            "Error response from server. Status code: 400; message: {\"name\":\"bad\"} x", ""},
       }) {
    Request request("GET", base_ + "/status/" + std::to_string(c.status));
    request.Query("body", c.body);
    Answer result, failure;
    Destination error_destination;
    // Left unset, the destination holds monostate, and DeliverError reports false without parsing
    // the body.
    if (c.error_destination) error_destination = Into(&failure);
    auto [response, err] = client_.Do(request, Into(&result), error_destination);
    EXPECT_EQ(err.Error(), c.want_error) << c.name;
    EXPECT_EQ(response.status_code, c.status) << c.name;
    EXPECT_EQ(failure.name, c.want_decoded) << c.name;
    // The success destination must stay untouched, even when the same JSON would have decoded into
    // it.
    EXPECT_EQ(result.name, "") << c.name;
    // Rows that decoded have a null error, so these checks apply only to those that kept the
    // failure.
    if (const auto* kind = err.As<ErrorResponse>()) {
      EXPECT_EQ(kind->StatusCode, c.status);
      EXPECT_EQ(kind->Message, c.body);
    }
  }
}

// A byte string takes no JSON: as an error destination it never turns an
// unsuccessful answer into a success.
TEST_F(RestClientTest, ByteStringErrorDestinationKeepsTheFailure) {
  // The bodies cover a JSON object, a JSON string and plain text, since a JSON string is the one
  // that might be mistaken for a fit.
  for (const std::string body : {"{\"name\":\"bad\"}", "\"text\"", "not json"}) {
    Request request("GET", base_ + "/status/500");
    request.Query("body", body);
    std::string bytes = "untouched";
    auto [response, err] = client_.Do(request, {}, &bytes);
    EXPECT_EQ(err.Error(), "Error response from server. Status code: 500; message: " + body);
    EXPECT_EQ(bytes, "untouched");
  }
}

// Covers how a 2xx body is read as a stream: the first value counts, a blank body is an error only
// when a destination wants a value, and a value that breaks off differs from one with a wrong
// character.
TEST_F(RestClientTest, SuccessfulBodies) {
  struct Case {
    std::string name, body;
    bool destination;
    std::string want_error;
    // The default lets rows that decode nothing leave out the name.
    std::string want_name = "";
  };
  for (const Case& c : std::vector<Case>{
           // One value is read; what follows it is not looked at.
           {"data after the value", "{\"name\":\"a\"} trailing", true, "", "a"},
           {"two values", "{\"name\":\"a\"}{\"name\":\"b\"}", true, "", "a"},
           {"empty with destination", "", true, "empty response body"},
           {"blank with destination", " \n", true, "empty response body"},
           {"empty without destination", "", false, ""},
           {"cut off", "{\"name\":", true, "unexpected EOF"},
           {"cut off in a literal", "tru", true, "unexpected EOF"},
           {"syntax error before the end", "{\"name\":x", true,
            "invalid character 'x' looking for beginning of value"},
           // A bare value ends at the first byte that cannot continue it.
           {"literal then bytes", "nullx", true, ""},
           {"number then comma", "1,", true,
            "json: cannot unmarshal number into Go value of type rest.Answer"},
           {"huge number beside", "{\"n\":1e400,\"name\":\"a\",\"m\":-1e999}", true, "", "a"},
           {"not json", "<html>", true, "invalid character '<' looking for beginning of value"},
           {"wrong type", "{\"name\":1}", true,
            "json: cannot unmarshal number into Go struct field Answer.name of type string"},
       }) {
    Request request("GET", base_ + "/status/200");
    request.Query("body", c.body);
    Answer answer;
    Destination destination;
    if (c.destination) destination = Into(&answer);
    auto [response, err] = client_.Do(request, destination);
    EXPECT_EQ(err.Error(), c.want_error) << c.name;
    EXPECT_EQ(answer.name, c.want_name) << c.name;
  }
}

TEST_F(RestClientTest, BuildFailureSendsNothing) {
  Request request("POST", base_ + "/echo");
  request.Method("NOT VALID");
  // The invalid method is caught while the request is built, so Do returns before it reaches the
  // HTTP client.
  EXPECT_EQ(client_.Do(request).second.Error(), "net/http: invalid method \"NOT VALID\"");
  EXPECT_EQ(seen_.method, "");
}

// The answer promises ten bytes more than it sends.
TEST(RestClientFailureTest, BodyCutOffAfterTheHeaders) {
  struct Case {
    std::string status, body;
    bool destination;
    std::string want;
    std::string want_name = "";
  };
  for (const Case& c : std::vector<Case>{
           {"500 Internal Server Error", "abc", false, "Error reading response: @unexpected EOF"},
           {"200 OK", "abc", true, "invalid character 'a' looking for beginning of value"},
           {"200 OK", "{\"name\":\"a", true, "@unexpected EOF"},
           // A value complete before the cut decodes.
           {"200 OK", "{\"name\":\"a\"}", true, "", "a"},
           {"200 OK", " {\"name\":\"a\"} ", true, "", "a"},
           // A bare value needs the byte after it, which never came.
           {"200 OK", "null", true, "@unexpected EOF"},
           {"200 OK", "", true, "@unexpected EOF"},
           // Nobody reads the body, so nobody sees it fail.
           {"200 OK", "abc", false, ""},
       }) {
    platform::http::OneShotServer server("HTTP/1.1 " + c.status + "\r\nContent-Length: " +
                                         std::to_string(c.body.size() + 10) + "\r\n\r\n" + c.body);
    Request request("GET", server.url() + "/");
    Answer answer;
    Destination destination;
    if (c.destination) destination = Into(&answer);
    auto [response, err] = Client().Do(request, destination);
    // "@" stands for the exchange's name, which a read failure carries.
    std::string want = c.want;
    if (size_t at = want.find('@'); at != std::string::npos) {
      want.replace(at, 1, "Get \"" + server.url() + "/\": ");
    }
    EXPECT_EQ(err.Error(), want) << c.status << " " << c.body;
    EXPECT_EQ(answer.name, c.want_name) << c.body;
    EXPECT_EQ(response.status, c.status);
  }
}

TEST(RestClientFailureTest, TransportFailureAndCancelledContext) {
  // Nothing accepts connections at this address, so the dial fails and Do passes the transport
  // error on unchanged, with a response that has no status.
  SilentSocket closed(false);
  Request refused("POST", closed.url() + "/token");
  auto [response, err] = Client().Do(refused);
  EXPECT_EQ(err.Error(), "Post \"" + closed.url() + "/token\": dial tcp 127.0.0.1:" +
                             std::to_string(closed.port()) + ": connect: connection refused");
  EXPECT_EQ(response.status_code, 0);

  SilentSocket silent(true);
  auto [ctx, cancel] = platform::http::Context::WithCancel(platform::http::Context::Background());
  Request waiting("POST", silent.url() + "/token");
  waiting.Context(ctx);
  // Do blocks this thread, so the cancel has to come from another one. The init-capture copies
  // `cancel`, because C++17 lambdas cannot capture a structured binding by name.
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel();
  });
  EXPECT_EQ(Client().Do(waiting).second.Error(),
            "Post \"" + silent.url() + "/token\": context canceled");
  // Destroying a thread that is still joinable would end the program.
  canceller.join();
}

}  // namespace
}  // namespace rest
