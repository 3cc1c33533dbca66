#pragma once

#include <string>
#include <utility>

namespace emulator {

// A refused operation: the HTTP status to answer with and the text the client
// shows. Status 0 means success, so `if (err) return err;` reads as the check.
struct Error {
  int status = 0;
  std::string text;

  explicit operator bool() const { return status != 0; }
};

inline Error Fail(int status, std::string text) { return Error{status, std::move(text)}; }

// A value together with its error, as operations that can fail return them.
template <class T>
using Result = std::pair<T, Error>;

}  // namespace emulator
