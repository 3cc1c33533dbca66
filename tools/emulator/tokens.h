#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "emulator/clock.h"

namespace emulator {

// Who a token speaks for, and for what and how long.
struct Claims {
  std::string iam_id;
  std::string email;
  std::string account_id;
  std::string subject;
  std::string subject_type;
  std::string use;  // "access" or "refresh"
  Time issued;
  Time expires;
};

// Issues and checks the identity stand-in's tokens: three dot-separated
// parts like a JWT, header and claims as standard base64 (not the URL-safe
// alphabet, and without "=" fill) and an HMAC-SHA-256 signature over the
// first two parts with a secret that only this process knows.
class TokenSigner {
 public:
  TokenSigner(std::string secret, const Clock& clock);

  std::string Issue(const Claims& claims) const;

  // The claims of a token whose signature holds, whose use is `use` and
  // which has not expired; nullopt otherwise.
  std::optional<Claims> Verify(std::string_view token, std::string_view use) const;

 private:
  std::string secret_;
  const Clock& clock_;
};

}  // namespace emulator
