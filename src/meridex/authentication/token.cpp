#include "meridex/authentication/token.h"

namespace authentication {

std::string Token::Text() const {
  std::string text = TokenType + " " + AccessToken;
  const char* blanks = " \t\n\v\f\r";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace authentication
