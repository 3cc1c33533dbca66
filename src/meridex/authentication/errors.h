#pragma once

#include <string>

#include "platform/error.h"

namespace authentication {

// The token service refused a token. Texts are translated when shown.
class InvalidTokenError : public platform::ErrorValue {
 public:
  explicit InvalidTokenError(std::string description) : Description(std::move(description)) {}
  std::string Error() const override;  // "Invalid token: <description>"

  std::string Description;
};

// The token service refused the grant.
class InvalidGrantTypeError : public platform::ErrorValue {
 public:
  explicit InvalidGrantTypeError(std::string description) : Description(std::move(description)) {}
  std::string Error() const override;  // "Invalid grant type: <description>"

  std::string Description;
};

// Any other error the token service reported with a code.
class ServerError : public platform::ErrorValue {
 public:
  ServerError(int status_code, std::string error_code, std::string description)
      : StatusCode(status_code),
        ErrorCode(std::move(error_code)),
        Description(std::move(description)) {}
  // "Remote server error. Status code: <status>, error code: <code>, message: <description>"
  std::string Error() const override;

  int StatusCode;
  std::string ErrorCode;
  std::string Description;
};

}  // namespace authentication
