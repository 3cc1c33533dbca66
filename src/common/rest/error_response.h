#pragma once

#include <string>

#include "platform/error.h"

namespace rest {

// The error for an answer whose status is outside 200 to 299; Message is
// the whole answer body.
class ErrorResponse : public platform::ErrorValue {
 public:
  ErrorResponse(int status_code, std::string message)
      : StatusCode(status_code), Message(std::move(message)) {}
  std::string Error() const override;

  int StatusCode;
  std::string Message;
};

// "empty response body": a successful answer without a value to decode.
extern const platform::error ErrEmptyResponseBody;

}  // namespace rest
