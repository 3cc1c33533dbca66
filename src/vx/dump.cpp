#include "vx/dump.h"

#include "platform/redact.h"
#include "vx/auth_token.h"
#include "vx/decode.h"

namespace vx {

namespace {

// Other 2xx statuses, such as 202, do not count as success here, so dumpFailOnly passes them on.
bool IsSuccess(int status) { return status == 200 || status == 201 || status == 204; }

}  // namespace

void dumpNone(const platform::http::Request&, const platform::http::Response&, std::string_view,
              std::string_view, Logger&, const std::vector<std::string>&) {}

void dumpBodyOnly(const platform::http::Request&, const platform::http::Response&,
                  std::string_view request_body, std::string_view response_body, Logger& logger,
                  const std::vector<std::string>& redactions) {
  dumpBody(request_body, response_body, logger, redactions, redact);
}

void dumpAll(const platform::http::Request&, const platform::http::Response&,
             std::string_view request_body, std::string_view response_body, Logger& logger,
             const std::vector<std::string>& redactions) {
  dumpBody(request_body, response_body, logger, redactions, redact);
}

void dumpFailOnly(const platform::http::Request& request, const platform::http::Response& response,
                  std::string_view request_body, std::string_view response_body, Logger& logger,
                  const std::vector<std::string>& redactions) {
  if (IsSuccess(response.status_code)) return;
  dumpAll(request, response, request_body, response_body, logger, redactions);
}

void dumpAllNoRedact(const platform::http::Request&, const platform::http::Response&,
                     std::string_view request_body, std::string_view response_body, Logger& logger,
                     const std::vector<std::string>& redactions) {
  dumpBody(request_body, response_body, logger, redactions, noredact);
}

// The position is the level, so inserting or reordering entries changes what a configured level
// does.
const std::vector<Dump> kDumpLevels = {dumpNone, dumpBodyOnly, dumpAll, dumpFailOnly,
                                       dumpAllNoRedact};

// Nothing of the exchange is written, so the token answer is only decoded:
// its tokens would join the redaction list of anything a dump showed.
void dumpBody(std::string_view, std::string_view response_body, Logger& logger,
              const std::vector<std::string>&, Redact) {
  // This is a plain substring test, so it also matches inside a value. A body without the text is
  // not parsed, and malformed JSON in it goes unreported.
  if (response_body.find("access_token") == std::string_view::npos) return;
  AuthToken token;
  if (platform::error err = DecodeJSON(response_body, "AuthToken", &token)) logger.Info({err});
}

std::string redact(std::string_view text, const std::vector<std::string>& secrets) {
  return platform::Redact(text, secrets);
}

std::string noredact(std::string_view text, const std::vector<std::string>&) {
  return std::string(text);
}

}  // namespace vx
