#pragma once

// A loopback HTTP server for the client's tests: it records every request
// and answers through a handler the test sets.

#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/loopback_server.h"
#include "vx/api.h"

namespace vx::loopback {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  httplib::Headers headers;
  std::string body;

  // Every value sent under `name` (any case), in order.
  std::vector<std::string> Values(const std::string& name) const {
    std::vector<std::string> values;
    auto [begin, end] = headers.equal_range(name);
    for (auto it = begin; it != end; ++it) values.push_back(it->second);
    return values;
  }
};

struct Answer {
  int status = 200;
  std::string body = "{}";
};

class TestServer {
 public:
  TestServer() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      std::function<Answer(const RecordedRequest&)> respond;
      RecordedRequest recorded{req.method, req.target, req.headers, req.body};
      {
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(recorded);
        respond = respond_;
      }
      Answer answer = respond ? respond(recorded) : Answer{};
      res.status = answer.status;
      if (!answer.body.empty()) res.set_content(answer.body, "application/json");
    };
    httplib::Server& server = loopback_.server();
    server.Get(".*", handle);
    server.Post(".*", handle);
    server.Put(".*", handle);
    server.Delete(".*", handle);
    loopback_.Start();
  }

  std::string url() const { return loopback_.url(); }

  // Answers every request with `status` and `body`.
  void Reply(int status, std::string body) {
    Respond([answer = Answer{status, std::move(body)}](const RecordedRequest&) { return answer; });
  }
  void Respond(std::function<Answer(const RecordedRequest&)> respond) {
    std::lock_guard<std::mutex> lock(mu_);
    respond_ = std::move(respond);
  }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<RecordedRequest> requests_;
  std::function<Answer(const RecordedRequest&)> respond_;
  // Last, so the server stops before the state its handler uses goes away.
  platform::http::LoopbackServer loopback_;
};

// Makes a client of `server` with the default transport.
inline std::unique_ptr<API> NewTestClient(const TestServer& server, ClientConfig config) {
  config.BaseURL = server.url();
  auto [api, err] = New(config, nullptr);
  if (err) throw std::runtime_error(err.Error());
  return std::move(api);
}

}  // namespace vx::loopback
