#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"

namespace plugin {

// A list the plug-in may leave unset: the host reads an unset list as JSON
// null and an explicitly empty one as [].
template <class T>
using OptionalList = std::optional<std::vector<T>>;

// Major.Minor.Build of a plug-in or of the host CLI.
struct VersionType {
  int64_t Major = 0;
  int64_t Minor = 0;
  int64_t Build = 0;

  // "%d.%d.%d", also for 0.0.0.
  std::string String() const;
};

// One option of a command.
struct Flag {
  std::string Name;
  std::string Description;
  bool HasValue = false;
  bool Hidden = false;
};

// One command namespace.
struct Namespace {
  std::string ParentName;
  std::string Name;
  OptionalList<std::string> Aliases;
  std::string Description;

  // Name followed by every alias, duplicates and empty words kept.
  std::vector<std::string> NameAndAliases() const;
};

// One command the plug-in contributes.
struct Command {
  std::string Namespace;
  std::string Name;
  // A single further word, the older form of Aliases.
  std::string Alias;
  OptionalList<std::string> Aliases;
  std::string Description;
  std::string Usage;
  OptionalList<plugin::Flag> Flags;
  bool Hidden = false;

  // Name followed by Aliases; when Aliases is empty, Name followed by Alias
  // (if set).
  std::vector<std::string> NameAndAliases() const;
};

// What the plug-in tells the host about itself.
struct PluginMetadata {
  std::string Name;
  OptionalList<std::string> Aliases;
  VersionType Version;
  VersionType MinCliVersion;
  OptionalList<plugin::Namespace> Namespaces;
  OptionalList<plugin::Command> Commands;
  // The runtime's version; start-up overwrites whatever the plug-in put here.
  VersionType SDKVersion;

  // Name followed by every alias.
  std::vector<std::string> NameAndAliases() const;
};

// The metadata as the document the host reads: keys are the field names in
// field order, nested records are objects, unset lists are null.
platform::json::Record ToRecord(const PluginMetadata& metadata);

}  // namespace plugin
