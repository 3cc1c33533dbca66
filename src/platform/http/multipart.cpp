/*
 * Builds a multipart body by appending to one string, where each part opens with the boundary made
 * in the constructor. Close ends the body and hands it over, so it comes last and once.
 */
#include "platform/http/multipart.h"

#include <random>

namespace platform::http {

MultipartWriter::MultipartWriter() {
  // 30 random bytes, as hex, cannot plausibly occur in a part.
  static const char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 30; ++i) {
    int b = byte(random);
    boundary_ += kHex[b >> 4];
    boundary_ += kHex[b & 15];
  }
}

std::string MultipartWriter::FormDataContentType() const {
  return "multipart/form-data; boundary=" + boundary_;
}

void MultipartWriter::CreatePart(const Header& header) {
  // The line break before a boundary belongs to the boundary, not to the content before it; the
  // first part has nothing to break from.
  body_ += body_.empty() ? "--" : "\r\n--";
  body_ += boundary_ + "\r\n";
  for (const auto& [name, values] : header) {
    for (const std::string& value : values) body_ += name + ": " + value + "\r\n";
  }
  body_ += "\r\n";
}

void MultipartWriter::WriteField(std::string_view name, std::string_view value) {
  Header header;
  header.Set("Content-Disposition", "form-data; name=\"" + EscapeQuotes(name) + "\"");
  CreatePart(header);
  Write(value);
}

std::string MultipartWriter::Close() {
  body_ += "\r\n--" + boundary_ + "--\r\n";
  return std::move(body_);
}

std::string EscapeQuotes(std::string_view s) {
  std::string out;
  for (char c : s) {
    // For example, a"b becomes a\"b.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace platform::http
