#include "vx/dump.h"

#include <algorithm>
#include <cctype>

#include "platform/base64.h"
#include "platform/url.h"
#include "vx/auth_token.h"
#include "vx/decode.h"

namespace vx {

namespace {

const char kRedacted[] = "***Value redacted***";

bool IsSuccess(int status) { return status == 200 || status == 201 || status == 204; }

// A secret in each form it travels in: as is, form- and percent-encoded
// (with either case of hex digits), and in base64 (unpadded, so it is found
// anywhere; only for secrets long enough that their base64 is no common
// text).
std::vector<std::string> encodings(const std::string& secret) {
  std::vector<std::string> out = {secret};
  auto add = [&out](std::string form) {
    if (std::find(out.begin(), out.end(), form) == out.end()) out.push_back(std::move(form));
  };
  for (std::string form : {platform::QueryEscape(secret), platform::PathEscape(secret)}) {
    add(form);
    for (size_t i = form.find('%'); i != std::string::npos; i = form.find('%', i + 1)) {
      for (size_t j = i + 1; j < i + 3 && j < form.size(); ++j) {
        form[j] = static_cast<char>(std::tolower(static_cast<unsigned char>(form[j])));
      }
    }
    add(form);
  }
  if (secret.size() >= 8) {
    std::string base64 = platform::base64::StdEncode(secret);
    while (!base64.empty() && base64.back() == '=') base64.pop_back();
    add(base64);
  }
  return out;
}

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

const std::vector<Dump> kDumpLevels = {dumpNone, dumpBodyOnly, dumpAll, dumpFailOnly,
                                       dumpAllNoRedact};

// Nothing of the exchange is written, so the token answer is only decoded:
// its tokens would join the redaction list of anything a dump showed.
void dumpBody(std::string_view, std::string_view response_body, Logger& logger,
              const std::vector<std::string>&, Redact) {
  if (response_body.find("access_token") == std::string_view::npos) return;
  AuthToken token;
  if (platform::error err = DecodeJSON(response_body, "AuthToken", &token)) logger.Info({err});
}

std::string redact(std::string_view text, const std::vector<std::string>& secrets) {
  std::vector<std::string> list;
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (std::string& form : encodings(secret)) list.push_back(std::move(form));
  }
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const std::string* match = nullptr;
    for (const std::string& entry : list) {
      if (!entry.empty() && text.compare(pos, entry.size(), entry) == 0) {
        match = &entry;
        break;
      }
    }
    if (match) {
      out += kRedacted;
      pos += match->size();
    } else {
      out += text[pos++];
    }
  }
  return out;
}

std::string noredact(std::string_view text, const std::vector<std::string>&) {
  return std::string(text);
}

}  // namespace vx
