/*
 * Builds every configuration path by joining fixed names onto one base directory, so the choice
 * made in ConfigDir decides where all the others point. Nothing is cached or created here: if the
 * newer directory appears between two calls, the second call already answers with it.
 */
#include "meridex/configuration/config_helpers/config_helpers.h"

#include "common/file_helpers/file_helpers.h"
#include "meridex/configuration/config_helpers/path.h"
#include "meridex/env.h"

namespace config_helpers {
namespace {

std::string homeDir() {
  std::string home = meridex::EnvConfigHome.Get();
  // An override that comes back empty counts as unset.
  return home.empty() ? UserHomeDir() : home;
}

std::string newConfigDir() { return JoinPath(homeDir(), ".vidudizizir"); }

std::string oldConfigDir() { return JoinPath(homeDir(), ".meridex"); }

}  // namespace

std::string ConfigDir() {
  std::string current = newConfigDir();
  if (file_helpers::FileExists(current)) return current;
  return oldConfigDir();
}

std::string ConfigFilePath() { return JoinPath(ConfigDir(), "config.json"); }

std::string PluginRepoDir() { return JoinPath(ConfigDir(), "plugins"); }

std::string PluginDir(const std::string& pluginName) {
  return JoinPath(PluginRepoDir(), pluginName);
}

std::string CFHome() { return ConfigDir(); }

std::string CFConfigDir() { return JoinPath(CFHome(), ".cf"); }

std::string CFConfigFilePath() { return JoinPath(CFConfigDir(), "config.json"); }

}  // namespace config_helpers
