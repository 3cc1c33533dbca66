#pragma once

// Shared pieces of the fuzz harnesses: cutting one input into parts, a
// transport that answers from a queue, and invariant checks that abort so
// libFuzzer records the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http.h"

namespace fuzz {

// Parts of an input are separated by a line holding only "--", so seeds
// stay readable: "a\n--\nb" is {"a", "b"}.
std::vector<std::string> SplitParts(std::string_view data, size_t max_parts = 64);

// The words of a part, one per line (an empty part has none).
std::vector<std::string> Lines(std::string_view part);

// Aborts with a message: an invariant the code promises does not hold.
[[noreturn]] void Fail(const char* what, std::string_view detail = {});

#define FUZZ_CHECK(cond, detail)            \
  do {                                      \
    if (!(cond)) ::fuzz::Fail(#cond, detail); \
  } while (0)

// A transport that answers each exchange with the next queued answer. An
// answer's text is "<status>\n<Name: value>...\n\n<body>"; a missing status
// line reads as 200. With the queue empty, the exchange fails as a refused
// connection would.
class QueueTransport : public platform::http::Transport {
 public:
  explicit QueueTransport(std::vector<std::string> answers);
  platform::Result<platform::http::Response> RoundTrip(const platform::http::Request& request,
                                                       std::chrono::nanoseconds timeout) override;
  std::vector<std::string> paths;           // URL paths asked for, in order
  std::vector<std::string> authorizations;  // their Authorization values

 private:
  std::mutex mutex_;
  std::deque<std::string> answers_;
};

// Parses one queued answer's text.
platform::http::Response ParseAnswer(std::string_view text);

// The answers every transport made by platform::http::NewTransport or
// DefaultTransport serves (harnesses linking transport.cpp replace the
// socket transport with this queue).
void SetTransportAnswers(std::vector<std::string> answers);
// The queue those transports serve now.
std::shared_ptr<QueueTransport>& CurrentTransport();

}  // namespace fuzz
