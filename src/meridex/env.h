#pragma once

#include <string>
#include <vector>

namespace meridex {

// One setting the host hands to plug-ins, under its current name first and
// its former name second.
class Env {
 public:
  explicit Env(std::vector<std::string> names) : names_(std::move(names)) {}
  // The value of the first name set to a non-empty value, or "".
  std::string Get() const;
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

extern const Env EnvTrace;
extern const Env EnvColor;
extern const Env EnvVersionCheck;
extern const Env EnvAnalytics;
extern const Env EnvHTTPTimeout;
extern const Env EnvAPIKey;
extern const Env EnvConfigHome;
extern const Env EnvCLIName;
extern const Env EnvPluginNamespace;

}  // namespace meridex
