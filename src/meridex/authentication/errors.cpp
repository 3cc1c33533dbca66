/*
 * Builds the display text of the token errors at the moment it is asked for, so one stored error
 * follows whichever language i18n::T holds by then.
 */
#include "meridex/authentication/errors.h"

#include "i18n/i18n.h"

namespace authentication {

std::string InvalidTokenError::Error() const { return i18n::T("Invalid token: ") + Description; }

std::string InvalidGrantTypeError::Error() const {
  return i18n::T("Invalid grant type: ") + Description;
}

std::string ServerError::Error() const {
  return i18n::T(
      "Remote server error. Status code: {{.StatusCode}}, error code: {{.ErrorCode}}, message: "
      "{{.Message}}",
      {{"StatusCode", StatusCode}, {"ErrorCode", ErrorCode}, {"Message", Description}});
}

}  // namespace authentication
