/*
 * Looks a setting up under several environment names in order and defines the shared table of
 * settings.
 */
#include "meridex/env.h"

#include "platform/os.h"

namespace meridex {

std::string Env::Get() const {
  for (const auto& name : names_) {
    std::string value = platform::Getenv(name);
    // A variable set to "" counts as unset, so the search goes on to the next name.
    if (!value.empty()) return value;
  }
  return "";
}

// The extern declarations in the header give these const objects external linkage.
const Env EnvTrace({"VAROZIDURED_IZEDU", "MERIDEX_TRACE"});
const Env EnvColor({"VIDUDIZIZIR_COLOR", "MERIDEX_COLOR"});
const Env EnvVersionCheck({"VIDUDIZIZIR_VERSION_CHECK", "MERIDEX_VERSION_CHECK"});
const Env EnvAnalytics({"VIDUDIZIZIR_ANALYTICS", "MERIDEX_ANALYTICS"});
const Env EnvHTTPTimeout({"VIDUDIZIZIR_HTTP_TIMEOUT", "MERIDEX_HTTP_TIMEOUT"});
const Env EnvAPIKey({"VIDUDIZIZIR_API_KEY", "MERIDEX_API_KEY"});
const Env EnvConfigHome({"VIDUDIZIZIR_HOME", "MERIDEX_HOME"});
const Env EnvCLIName({"VIDUDIZIZIR_CLI", "MERIDEX_CLI"});
const Env EnvPluginNamespace({"VIDUDIZIZIR_PLUGIN_NAMESPACE", "MERIDEX_PLUGIN_NAMESPACE"});

}  // namespace meridex
