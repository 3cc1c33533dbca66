/*
 * Checks how many positional arguments a command was given and builds the message when the number
 * is wrong. NoArgs is such a check itself; the other functions return one as a lambda holding its
 * limits. A null error means the arguments are accepted.
 */
#include "platform/cli/args.h"

#include "platform/cli/command.h"
#include "platform/strconv.h"

namespace platform::cli {

error NoArgs(Command& cmd, const std::vector<std::string>& args) {
  if (args.empty()) return nullptr;
  // Only the first argument is named, even when there are more.
  return error::New("unknown command " + Quote(args[0]) + " for " + Quote(cmd.CommandPath()));
}

PositionalArgs ExactArgs(int n) {
  // The limit is captured by value, because the lambda is called after this function and its
  // parameter are gone.
  return [n](Command&, const std::vector<std::string>& args) -> error {
    if (static_cast<int>(args.size()) == n) return nullptr;
    return error::New("accepts " + std::to_string(n) + " arg(s), received " +
                      std::to_string(args.size()));
  };
}

PositionalArgs MinimumNArgs(int n) {
  return [n](Command&, const std::vector<std::string>& args) -> error {
    if (static_cast<int>(args.size()) >= n) return nullptr;
    return error::New("requires at least " + std::to_string(n) + " arg(s), only received " +
                      std::to_string(args.size()));
  };
}

PositionalArgs MaximumNArgs(int n) {
  return [n](Command&, const std::vector<std::string>& args) -> error {
    if (static_cast<int>(args.size()) <= n) return nullptr;
    return error::New("accepts at most " + std::to_string(n) + " arg(s), received " +
                      std::to_string(args.size()));
  };
}

PositionalArgs RangeArgs(int min, int max) {
  return [min, max](Command&, const std::vector<std::string>& args) -> error {
    const int count = static_cast<int>(args.size());
    // Both ends are included: RangeArgs(1, 2) accepts one or two arguments and refuses none or
    // three.
    if (count >= min && count <= max) return nullptr;
    return error::New("accepts between " + std::to_string(min) + " and " + std::to_string(max) +
                      " arg(s), received " + std::to_string(count));
  };
}

}  // namespace platform::cli
