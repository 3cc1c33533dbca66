#pragma once

#include <cstddef>
#include <string>

#include "platform/error.h"

namespace cmd {

// Values that must stay out of the process list and the shell history (key
// material, data keys, import tokens, ciphertexts) may name where they are
// instead of being given: "@PATH" is the content of the file PATH, "-" all of
// standard input. Neither can be base64, so no valid value changes meaning.
// One object serves one run: standard input is read at most once.
class SecretInput {
 public:
  // More than this is no key, token or ciphertext; reading stops there.
  static constexpr size_t kMaxBytes = 1 << 20;

  // Replaces `value` by what it names, with every line end (CR, LF) removed,
  // and leaves any other value as it is. The error is the text of a usage
  // error: an unreadable, empty or oversized source, or a second "-".
  platform::error Resolve(std::string& value);

 private:
  bool stdin_read_ = false;
};

}  // namespace cmd
