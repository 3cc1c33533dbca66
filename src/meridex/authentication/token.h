#pragma once

#include <string>

namespace authentication {

// Tokens from a token service.
struct Token {
  std::string AccessToken;
  std::string RefreshToken;
  std::string TokenType;

  // The text form stored and sent as the authorization value: the type, a
  // blank and the access token, trimmed, so an empty type gives the bare
  // access token. (The system calls this operation `Token`, a name C++
  // reserves for the constructor.)
  std::string Text() const;

  bool operator==(const Token&) const = default;
};

}  // namespace authentication
