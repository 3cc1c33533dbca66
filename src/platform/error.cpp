#include "platform/error.h"

namespace platform {
namespace {

class textError : public ErrorValue {
 public:
  explicit textError(std::string text) : text_(std::move(text)) {}
  std::string Error() const override { return text_; }

 private:
  std::string text_;
};

}  // namespace

error error::New(std::string text) { return Make<textError>(std::move(text)); }

}  // namespace platform
