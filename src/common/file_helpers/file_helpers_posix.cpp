/*
 * Answers FileExists through stat, so a dangling symbolic link counts as absent.
 */
#include <sys/stat.h>

#include "common/file_helpers/file_helpers.h"

namespace file_helpers {

bool FileExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace file_helpers
