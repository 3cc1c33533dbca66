#include "meridex/authentication/token.h"

#include "platform/trim.h"

namespace authentication {

std::string Token::Text() const {
  // Unicode white space too: a no-break space must not reach a header.
  return platform::TrimSpace(TokenType + " " + AccessToken);
}

}  // namespace authentication
