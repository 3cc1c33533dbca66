#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace platform::cli {

class Command;

// Checks a command's positional arguments before its handlers run; the
// error is reported like a flag error, with the command's usage.
using PositionalArgs = std::function<error(Command& cmd, const std::vector<std::string>& args)>;

// "unknown command %q for %q" for the first argument.
error NoArgs(Command& cmd, const std::vector<std::string>& args);
// "accepts %d arg(s), received %d" unless exactly n.
PositionalArgs ExactArgs(int n);
// "requires at least %d arg(s), only received %d".
PositionalArgs MinimumNArgs(int n);
// "accepts at most %d arg(s), received %d".
PositionalArgs MaximumNArgs(int n);
// "accepts between %d and %d arg(s), received %d".
PositionalArgs RangeArgs(int min, int max);

}  // namespace platform::cli
