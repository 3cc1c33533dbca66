/*
 * Answers OAuth-style token requests with a signed access token and refresh token. Token checks
 * the content type, parses the form, checks optional client credentials and the response type, and
 * then handles one of three grants: API key, password or refresh token. The grant decides where
 * the claims come from; afterwards all three share the code that sets the times and issues both
 * tokens. Each refusal goes through Refuse and ends the request at once.
 */
#include "emulator/identity.h"

#include <nlohmann/json.hpp>

#include "emulator/crypto.h"

namespace emulator {
namespace {

using json = nlohmann::ordered_json;

constexpr char kApiKeyGrant[] = "urn:zephra:params:oauth:grant-type:apikey";

// Returns void, so a handler can write the error and leave in one statement, "return Refuse(...)".
void Refuse(httplib::Response& res, int status, const std::string& code,
            const std::string& message) {
  res.status = status;
  res.set_content(json{{"errorCode", code}, {"errorMessage", message}}.dump(), "application/json");
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> FormUnescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // Both hex digits must lie inside the text, so "a%4" is refused: i is 1 and i + 2 reaches
      // the size 3.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%2B" gives 2 * 16 + 11 = 43, a literal plus sign, whereas a bare "+" has already become a
      // space.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body) {
  std::map<std::string, std::string> fields;
  while (!body.empty()) {
    size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    // Without a further "&" the rest becomes empty and ends the loop. Empty pairs, as in
    // "a=1&&b=2", are skipped.
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    auto name = FormUnescape(pair.substr(0, eq));
    // A pair without "=" counts as a name with an empty value. Splitting happens before
    // unescaping, so an encoded "&" or "=" stays part of its field.
    auto value = FormUnescape(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    // emplace keeps an existing entry, so the first of several fields with the same name wins.
    fields.emplace(*name, *value);
  }
  return fields;
}

Identity::Identity(IdentitySettings settings, const TokenSigner& signer, const Clock& clock)
    : settings_(std::move(settings)), signer_(signer), clock_(clock) {}

void Identity::Token(const httplib::Request& req, httplib::Response& res) const {
  // Compares only the beginning, so a parameter such as "; charset=UTF-8" may follow.
  if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0) {
    return Refuse(res, 400, "MXNIM0109E",
                  "The request must be a form (application/x-www-form-urlencoded).");
  }
  auto form = ParseForm(req.body);
  if (!form) return Refuse(res, 400, "MXNIM0109E", "The form is not correctly encoded.");
  // A missing field reads as an empty string, so the checks below treat absent and empty alike.
  auto field = [&](const char* name) {
    auto it = form->find(name);
    return it == form->end() ? std::string() : it->second;
  };

  // The service library's own API-key exchange sends no client credentials;
  // when a client does send them they must be well formed and, if this
  // stand-in was given a client ID, match it.
  if (req.has_header("Authorization")) {
    std::string auth = req.get_header_value("Authorization");
    std::optional<std::string> pair;
    if (auth.rfind("Basic ", 0) == 0) pair = Base64Decode(auth.substr(6));
    // A different scheme or undecodable base64 leaves pair empty and ends up as npos too, so the
    // next test covers every malformed case. The first colon separates the two parts: the secret
    // may contain colons, the client ID may not.
    size_t colon = pair ? pair->find(':') : std::string::npos;
    if (colon == std::string::npos || colon == 0) {
      return Refuse(res, 400, "MXNIM0153E", "The client credentials are not Basic credentials.");
    }
    if (!settings_.client_id.empty() &&
        !(ConstantTimeEquals(pair->substr(0, colon), settings_.client_id) &&
          ConstantTimeEquals(pair->substr(colon + 1), settings_.client_secret))) {
      return Refuse(res, 401, "MXNIM0153E", "The client credentials are not valid.");
    }
  }
  std::string response_type = field("response_type");
  if (!response_type.empty() && response_type != "cloud_iam") {
    return Refuse(
        res, 400, "MXNIM0111E",
        "Only the response type cloud_iam is served; this stand-in issues no UAA tokens.");
  }

  Claims claims;
  std::string grant = field("grant_type");
  if (grant == kApiKeyGrant) {
    if (field("apikey").empty())
      return Refuse(res, 400, "MXNIM0109E", "Property apikey is missing.");
    if (!ConstantTimeEquals(field("apikey"), settings_.api_key)) {
      return Refuse(res, 400, "MXNIM0415E", "Provided API key could not be found.");
    }
  } else if (grant == "password") {
    // An empty configured password switches this grant off. Without the check, a request with no
    // password field would match it.
    if (settings_.password.empty()) {
      return Refuse(res, 400, "MXNIM0602E", "Password login is not enabled on this stand-in.");
    }
    if (!(ConstantTimeEquals(field("username"), settings_.username) &&
          ConstantTimeEquals(field("password"), settings_.password))) {
      return Refuse(res, 400, "MXNIM0602E", "The credentials you provided are incorrect.");
    }
  } else if (grant == "refresh_token") {
    auto refreshed = signer_.Verify(field("refresh_token"), "refresh");
    if (!refreshed) {
      return Refuse(res, 400, "MXNIM0407E", "Provided refresh token is not valid or has expired.");
    }
    // The new tokens keep the identity held in the refresh token; its use and times are
    // overwritten below.
    claims = *refreshed;
  } else if (grant.empty()) {
    return Refuse(res, 400, "MXNIM0109E", "Property grant_type is missing.");
  } else {
    return Refuse(res, 400, "MXNIM0111E", "Unsupported grant type: " + grant);
  }
  // The other two grants have proved knowledge of a configured secret, so their claims are filled
  // from the settings.
  if (grant != "refresh_token") {
    claims.iam_id = "iam-" + settings_.username;
    claims.email = settings_.username;
    claims.subject = settings_.username;
    claims.subject_type = "user";
    claims.account_id = settings_.account_id;
  }

  // Read once, so that both tokens and the "expiration" in the answer are based on the same
  // moment.
  Time now = clock_.Now();
  claims.issued = now;
  claims.use = "access";
  claims.expires = now + settings_.access_ttl;
  std::string access = signer_.Issue(claims);
  // The same claims object is issued twice, so use and expires must both be changed before the
  // second Issue. The use "refresh" is the value the refresh_token grant passes to Verify.
  claims.use = "refresh";
  claims.expires = now + settings_.refresh_ttl;
  std::string refresh = signer_.Issue(claims);
  // The lifetime appears twice: expires_in is relative and expiration absolute. With a lifetime of
  // 3600 seconds at Unix time 1700000000 they are 3600 and 1700003600.
  json answer = {{"access_token", access},
                 {"refresh_token", refresh},
                 {"token_type", "Bearer"},
                 {"expires_in", settings_.access_ttl.count()},
                 {"expiration", UnixSeconds(now + settings_.access_ttl)},
                 {"scope", "zephra openid"}};
  res.status = 200;
  res.set_content(answer.dump(), "application/json");
}

}  // namespace emulator
