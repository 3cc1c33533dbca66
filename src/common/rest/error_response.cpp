/*
 * Formats the error for unsuccessful answers, body included, and defines the shared error for
 * successful answers without a value.
 */
#include "common/rest/error_response.h"

#include "platform/fmt.h"

namespace rest {

std::string ErrorResponse::Error() const {
  return platform::Sprintf("Error response from server. Status code: %v; message: %v", StatusCode,
                           Message);
}

const platform::error ErrEmptyResponseBody = platform::error::New("empty response body");

}  // namespace rest
