#pragma once

#include <memory>
#include <string>
#include <utility>

namespace platform {

// The value behind a non-empty `error`. Error kinds the system names derive
// from it so callers can tell them apart with `error::As`.
class ErrorValue {
 public:
  virtual ~ErrorValue() = default;
  virtual std::string Error() const = 0;
};

// An error is empty on success and otherwise carries the text the user sees.
// It converts to true when an error is present, so `if (err) return err;`
// reads as the check it is.
class error {
 public:
  error() = default;
  error(std::nullptr_t) {}
  explicit error(std::shared_ptr<const ErrorValue> value) : value_(std::move(value)) {}

  // A plain error with the given text.
  static error New(std::string text);

  // An error of kind E built from the arguments.
  template <class E, class... A>
  static error Make(A&&... args) {
    return error(std::make_shared<const E>(std::forward<A>(args)...));
  }

  explicit operator bool() const { return value_ != nullptr; }
  bool operator==(std::nullptr_t) const { return value_ == nullptr; }

  // The error's text; empty when there is no error.
  std::string Error() const { return value_ ? value_->Error() : std::string(); }

  // The error's value when it is of kind E, else nullptr.
  template <class E>
  const E* As() const {
    return dynamic_cast<const E*>(value_.get());
  }

 private:
  std::shared_ptr<const ErrorValue> value_;
};

// A result together with its error, as operations that can fail return them:
//   auto [value, err] = Operation();
template <class T>
using Result = std::pair<T, error>;

}  // namespace platform
