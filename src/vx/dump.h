#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http.h"
#include "vx/logger.h"

namespace vx {

// An exchange-dump hook: receives every exchange that produced an answer,
// with both bodies, the logger and the texts to hide.
using Dump = std::function<void(const platform::http::Request& request,
                                const platform::http::Response& response,
                                std::string_view request_body, std::string_view response_body,
                                Logger& logger, const std::vector<std::string>& redactions)>;

// A redaction function: the text with the listed texts hidden.
using Redact = std::string (*)(std::string_view text, const std::vector<std::string>& list);

// The hooks of the dump levels 0 to 4, in level order. None of them writes
// the exchange itself; the body hooks only report an undecodable token answer.
void dumpNone(const platform::http::Request& request, const platform::http::Response& response,
              std::string_view request_body, std::string_view response_body, Logger& logger,
              const std::vector<std::string>& redactions);
void dumpBodyOnly(const platform::http::Request& request, const platform::http::Response& response,
                  std::string_view request_body, std::string_view response_body, Logger& logger,
                  const std::vector<std::string>& redactions);
void dumpAll(const platform::http::Request& request, const platform::http::Response& response,
             std::string_view request_body, std::string_view response_body, Logger& logger,
             const std::vector<std::string>& redactions);
// dumpAll, but only for answers whose status is not 200, 201 or 204.
void dumpFailOnly(const platform::http::Request& request, const platform::http::Response& response,
                  std::string_view request_body, std::string_view response_body, Logger& logger,
                  const std::vector<std::string>& redactions);
void dumpAllNoRedact(const platform::http::Request& request,
                     const platform::http::Response& response, std::string_view request_body,
                     std::string_view response_body, Logger& logger,
                     const std::vector<std::string>& redactions);

// The hooks indexed by dump level; its size bounds the configured level.
extern const std::vector<Dump> kDumpLevels;

// When the answer body holds a token answer, decodes it so its tokens can be
// hidden too; a body that does not decode is reported through `logger`.
void dumpBody(std::string_view request_body, std::string_view response_body, Logger& logger,
              const std::vector<std::string>& redactions, Redact redact_fn);

// Replaces every non-empty listed text, and each of its encodings (form-
// and percent-encoded, base64 for texts of 8 bytes or more), with
// "***Value redacted***" in one left-to-right pass; at each position the
// earliest listed match wins.
std::string redact(std::string_view text, const std::vector<std::string>& list);
// Returns the text unchanged.
std::string noredact(std::string_view text, const std::vector<std::string>& list);

}  // namespace vx
