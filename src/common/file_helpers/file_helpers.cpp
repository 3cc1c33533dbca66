/*
 * Words file-system errors and sorts them by kind. PathError carries the failed operation, the
 * path and the errno value; the free functions look for one inside a general error and answer
 * false when there is none.
 */
#include "common/file_helpers/file_helpers.h"

#include <cerrno>
#include <system_error>

#include "platform/printable.h"

namespace file_helpers {

std::string PathError::Error() const {
  return op_ + " " + platform::EscapeControls(path_) + ": " + Reason();
}

std::string PathError::Reason() const {
  std::string reason =
      reason_.empty() ? std::error_code(code_, std::generic_category()).message() : reason_;
  // Lowers an ASCII capital without regard to locale: "No such file" becomes "no such file".
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  return reason;
}

bool PathError::IsPermission() const { return code_ == EACCES || code_ == EPERM; }
bool PathError::IsNotExist() const { return code_ == ENOENT; }

// Leaves the reason empty, so the text is derived from code.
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

}  // namespace file_helpers
