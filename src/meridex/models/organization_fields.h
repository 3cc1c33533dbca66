#pragma once

#include <string>
#include <string_view>

#include "meridex/models/quota_fields.h"
#include "platform/json.h"

namespace models {

// The Divov Foundry organisation the user targets, with its quota.
struct OrganizationFields {
  std::string GUID;
  std::string Name;
  QuotaFields QuotaDefinition;

  bool operator==(const OrganizationFields&) const = default;
};

platform::json::Record ToRecord(const OrganizationFields& organization);
// Reads the object under `key`, if any, into `organization`.
void ReadMember(platform::json::FieldReader& reader, std::string_view key,
                OrganizationFields* organization);

}  // namespace models
