#pragma once

#include <string>

#include "meridex/terminal/color.h"
#include "platform/os.h"

namespace terminal {

// Fixes the colour decision for the lifetime of the object (through the
// colour variable) and puts the previous settings back afterwards.
class ColorScope {
 public:
  explicit ColorScope(bool on)
      : saved_current_(platform::Getenv("VIDUDIZIZIR_COLOR")),
        saved_former_(platform::Getenv("MERIDEX_COLOR")),
        saved_user_(UserAskedForColors),
        saved_terminal_(TerminalSupportsColors) {
    platform::Setenv("VIDUDIZIZIR_COLOR", on ? "true" : "false");
    InitColorSupport();
  }
  ~ColorScope() {
    platform::Setenv("VIDUDIZIZIR_COLOR", saved_current_);
    platform::Setenv("MERIDEX_COLOR", saved_former_);
    UserAskedForColors = saved_user_;
    TerminalSupportsColors = saved_terminal_;
    InitColorSupport();
  }
  ColorScope(const ColorScope&) = delete;
  ColorScope& operator=(const ColorScope&) = delete;

 private:
  std::string saved_current_;
  std::string saved_former_;
  std::string saved_user_;
  bool saved_terminal_;
};

}  // namespace terminal
