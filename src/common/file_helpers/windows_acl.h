#pragma once

// The access list of the files and directories that hold the configuration
// (Windows builds only).
#include <windows.h>

namespace file_helpers {

// Security attributes that give full control to the user running this
// program, to SYSTEM and to the Administrators, and to no one else, with
// nothing inherited from the parent folder: what modes 0600 and 0700 stand
// for on Windows, so that a folder that admits others does not hand them
// the tokens. `directory` makes what is created inside inherit the same.
// Get() is nullptr when the list cannot be built; the call then takes the
// parent's list, as it would without one.
class PrivateAccess {
 public:
  explicit PrivateAccess(bool directory);
  ~PrivateAccess();
  PrivateAccess(const PrivateAccess&) = delete;
  PrivateAccess& operator=(const PrivateAccess&) = delete;

  SECURITY_ATTRIBUTES* Get() { return attributes_.lpSecurityDescriptor ? &attributes_ : nullptr; }

 private:
  SECURITY_ATTRIBUTES attributes_ = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

}  // namespace file_helpers
