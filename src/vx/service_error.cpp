/*
 * Turns the body of an unsuccessful answer into an error text by trying two JSON shapes in turn.
 */
#include "vx/service_error.h"

#include "platform/fmt.h"
#include "vx/decode.h"

namespace vx {

using platform::json::FieldReader;

void VXErrorMsg::ReadJSON(FieldReader& r) { r.Read("errorMsg", &Message); }

void VXError::ReadJSON(FieldReader& r) {
  // Clearing first keeps entries of an earlier decode out of the new list.
  r.Array(
      "resources", "VXErrorMsg", "vx.VXErrorMsg", [this] { Resources.clear(); },
      [this](FieldReader& m, size_t) { Resources.emplace_back().ReadJSON(m); });
}

void IAMError::ReadJSON(FieldReader& r) {
  r.Read("errorCode", &Code);
  r.Read("errorMessage", &Message);
}

// Decode failures are ignored: whatever decoded still names the error, and
// the raw body is the last resort.
std::string serviceErrorText(std::string_view body) {
  // Finding the word is only a cheap filter. A match outside "resources" leaves the list empty and
  // falls through to the next shape.
  if (body.find("errorMsg") != std::string_view::npos) {
    VXError vx_error;
    DecodeJSON(body, "VXError", &vx_error);
    if (!vx_error.Resources.empty() && !vx_error.Resources[0].Message.empty()) {
      return vx_error.Resources[0].Message;
    }
  }
  if (body.find("errorCode") != std::string_view::npos) {
    IAMError iam_error;
    DecodeJSON(body, "IAMError", &iam_error);
    if (!iam_error.Message.empty()) {
      // An empty Code still leaves the colon, as in ":M1".
      return platform::Sprintf("%s:%s", iam_error.Code, iam_error.Message);
    }
  }
  return std::string(body);
}

}  // namespace vx
