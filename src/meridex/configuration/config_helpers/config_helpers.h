#pragma once

#include <string>

namespace config_helpers {

// Where the host keeps its configuration. Every call consults the
// environment and the file system afresh.

// The user's home directory: HOMEDRIVE+HOMEPATH, else USERPROFILE on
// Windows; HOME, else the user database elsewhere. May be empty.
std::string UserHomeDir();
// The directory holding the configuration directory: VIDUDIZIZIR_HOME or
// MERIDEX_HOME when set, else UserHomeDir().
// ".vidudizizir" under that base when it exists, else ".meridex" there
// (which the first load creates).
std::string ConfigDir();
// The host's main configuration file, "config.json" in ConfigDir().
std::string ConfigFilePath();
// The directory of the installed plug-ins, "plugins" in ConfigDir().
std::string PluginRepoDir();
// One plug-in's own directory; the name is taken unchanged.
std::string PluginDir(const std::string& pluginName);
// The same as ConfigDir().
std::string CFHome();
// ".cf" in CFHome().
std::string CFConfigDir();
// The Divov Foundry configuration file, "config.json" in CFConfigDir().
std::string CFConfigFilePath();

}  // namespace config_helpers
