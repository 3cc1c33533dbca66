#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace vx {

struct VXErrorMsg {
  std::string Message;  // "errorMsg"

  void ReadJSON(platform::json::FieldReader& r);
};

// The service's own error collection. Only decoded.
struct VXError {
  std::vector<VXErrorMsg> Resources;  // "resources"

  void ReadJSON(platform::json::FieldReader& r);
};

// The identity service's error shape. Only decoded.
struct IAMError {
  std::string Code;     // "errorCode"
  std::string Message;  // "errorMessage"

  void ReadJSON(platform::json::FieldReader& r);
};

// The error text of an unsuccessful answer: the first resource's "errorMsg"
// of a service error, else "code:message" of an identity error, else the
// whole body.
std::string serviceErrorText(std::string_view body);

}  // namespace vx
