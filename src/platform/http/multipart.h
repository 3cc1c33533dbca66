#pragma once

#include <string>
#include <string_view>

#include "platform/http/http.h"

namespace platform::http {

// Builds a multipart body in memory: parts with their headers, separated by
// a fresh random boundary, closed by the final boundary.
class MultipartWriter {
 public:
  MultipartWriter();

  const std::string& Boundary() const { return boundary_; }
  // "multipart/form-data; boundary=<boundary>".
  std::string FormDataContentType() const;

  // Starts a part; its header lines are written sorted by name. The part's
  // content is what Write adds until the next part or Close.
  void CreatePart(const Header& header);
  void Write(std::string_view data) { body_.append(data); }
  // A plain form-data part holding `value`.
  void WriteField(std::string_view name, std::string_view value);
  // Writes the final boundary and returns the whole body.
  std::string Close();

 private:
  std::string boundary_;
  std::string body_;
};

// Puts a backslash before every backslash and double quote, as quoted
// parameters of a part header need.
std::string EscapeQuotes(std::string_view s);

}  // namespace platform::http
