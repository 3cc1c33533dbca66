#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace models {

// A repository of installable plug-ins known to the host.
struct PluginRepo {
  std::string Name;
  std::string URL;

  bool operator==(const PluginRepo&) const = default;
};

// A list of repositories, or no list at all (written as null).
using PluginRepoList = std::optional<std::vector<PluginRepo>>;

platform::json::Record ToRecord(const PluginRepoList& repos);
// Reads the array under `key`, if any, into `repos`: null drops the list,
// an array replaces it.
void ReadMember(platform::json::FieldReader& reader, std::string_view key, PluginRepoList* repos);

}  // namespace models
