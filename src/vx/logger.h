#pragma once

#include <functional>
#include <vector>

#include "platform/fmt.h"

namespace vx {

// Receives the notices of the exchange-dump hooks: Info writes its values as
// one line.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Info(const std::vector<platform::FmtArg>& values) = 0;
};

// The default Logger: hands the values to `writer`, which by default prints
// them in their plain text form to standard output, separated by single
// blanks, and ends the line.
class logger : public Logger {
 public:
  logger();
  void Info(const std::vector<platform::FmtArg>& values) override;

  std::function<void(const std::vector<platform::FmtArg>&)> writer;
};

}  // namespace vx
