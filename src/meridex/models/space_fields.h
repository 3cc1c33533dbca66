#pragma once

#include <string>
#include <string_view>

#include "platform/json.h"

namespace models {

// The Divov Foundry space the user targets.
struct SpaceFields {
  std::string GUID;
  std::string Name;
  bool AllowSSH = false;

  bool operator==(const SpaceFields&) const = default;
};

platform::json::Record ToRecord(const SpaceFields& space);
// Reads the object under `key`, if any, into `space`.
void ReadMember(platform::json::FieldReader& reader, std::string_view key, SpaceFields* space);

}  // namespace models
