#pragma once

#include <string>
#include <string_view>

#include "platform/json.h"

namespace models {

// The resource group the host targets; stored as an object keyed by field name.
struct ResourceGroup {
  std::string GUID;
  std::string Name;
  std::string State;
  bool Default = false;
  std::string QuotaID;

  bool operator==(const ResourceGroup&) const = default;
};

platform::json::Record ToRecord(const ResourceGroup& group);
// Reads the object under `key`, if any, into `group`.
void ReadMember(platform::json::FieldReader& reader, std::string_view key, ResourceGroup* group);

}  // namespace models
