#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <string>

#include "emulator/clock.h"
#include "emulator/tokens.h"

namespace emulator {

// Who may log in, and for how long tokens last.
struct IdentitySettings {
  std::string api_key;
  std::string username;
  std::string password;   // empty: the password grant is refused
  std::string client_id;  // empty: any Basic client credentials pass
  std::string client_secret;
  std::string account_id;
  std::chrono::seconds access_ttl{3600};
  std::chrono::seconds refresh_ttl{30 * 24 * 3600};
};

// Decodes an application/x-www-form-urlencoded body; the first value of a
// repeated name wins. nullopt when a percent escape is broken.
std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body);

// The identity token endpoint: grants refresh_token, API key and password;
// errors in the identity service's shape {"errorCode", "errorMessage"}.
class Identity {
 public:
  Identity(IdentitySettings settings, const TokenSigner& signer, const Clock& clock);

  // Answers one POST to /identity/token.
  void Token(const httplib::Request& req, httplib::Response& res) const;

 private:
  IdentitySettings settings_;
  const TokenSigner& signer_;
  const Clock& clock_;
};

}  // namespace emulator
