#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace models {

// The quota of a Divov Foundry organisation, stored under lower-case keys.
struct QuotaFields {
  std::string GUID;
  std::string Name;
  int64_t MemoryLimitInMB = 0;
  int64_t InstanceMemoryLimitInMB = 0;
  int64_t RoutesLimit = 0;
  int64_t ServicesLimit = 0;
  bool NonBasicServicesAllowed = false;
  int64_t AppInstanceLimit = 0;

  bool operator==(const QuotaFields&) const = default;
};

// The object form; "guid" is left out when empty.
platform::json::Record ToRecord(const QuotaFields& quota);
// Reads the object under `key`, if any, into `quota`.
void ReadMember(platform::json::FieldReader& reader, std::string_view key, QuotaFields* quota);

}  // namespace models
