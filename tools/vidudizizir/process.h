#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/error.h"

namespace vidudizizir {

// Runs the executable `path` with `args` (after the program name) on the
// host's own standard streams, its environment being the host's with `env`
// set on top, and waits for it. Returns its exit status (128 plus the
// signal number when a signal ended it). While it runs the host ignores the
// keyboard's interrupt and quit signals, which reach the child directly.
platform::Result<int> RunAttached(const std::string& path, const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& env);

// How much a captured run may write, and for how long it may run.
struct CaptureLimits {
  size_t bytes = size_t{1} << 20;
  std::chrono::milliseconds time{10000};
};

// Runs `path` with `args`, standard input empty and standard error shared,
// and returns what it wrote on standard output. Fails unless it exits with
// status 0; a run past either limit is killed and fails.
platform::Result<std::string> RunCapturing(const std::string& path,
                                           const std::vector<std::string>& args,
                                           CaptureLimits limits = {});

}  // namespace vidudizizir
