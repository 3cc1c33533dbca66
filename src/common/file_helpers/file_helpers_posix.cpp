#include "common/file_helpers/file_helpers.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace file_helpers {

bool FileExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

std::string PathError::Error() const {
  std::string reason = std::error_code(code_, std::generic_category()).message();
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  return op_ + " " + path_ + ": " + reason;
}

bool PathError::IsPermission() const { return code_ == EACCES || code_ == EPERM; }
bool PathError::IsNotExist() const { return code_ == ENOENT; }

platform::error NewPathError(std::string op, std::string path, int code) {
  return platform::error::Make<PathError>(std::move(op), std::move(path), code);
}

bool IsPermission(const platform::error& err) {
  const PathError* path_error = err.As<PathError>();
  return path_error && path_error->IsPermission();
}

bool IsNotExist(const platform::error& err) {
  const PathError* path_error = err.As<PathError>();
  return path_error && path_error->IsNotExist();
}

std::string EscapeControls(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else if (c == 0xc2 && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80) {
      unsigned char low = static_cast<unsigned char>(text[i + 1]);
      out += "\\u00";
      out += kHex[low >> 4];
      out += kHex[low & 0xf];
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace file_helpers
