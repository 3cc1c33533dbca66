#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/timetext.h"

namespace vx {

// The media type of a rotation policy.
inline constexpr char kPolicyMediaType[] = "application/vnd.zephra.kms.policy+json";

// A rotation interval; "interval_month" is always written, 0 included.
struct Rotation {
  int64_t Interval = 0;  // "interval_month"
};

// One rotation policy. ToJSON writes the keys in field order, texts only when
// not empty, timestamps when present, "rotation" always. Unlike a key's, its
// timestamp and author keys are all lower case.
struct Policy {
  std::string Type;                              // "type"
  std::string CreatedBy;                         // "createdby"
  std::optional<platform::Time> CreationDate;    // "createdat"
  std::string CRN;                               // "crn"
  std::optional<platform::Time> LastUpdateDate;  // "updatedat"
  std::string UpdatedBy;                         // "updatedby"
  vx::Rotation Rotation;                         // "rotation"

  platform::json::Record ToJSON() const;
  void ReadJSON(platform::json::FieldReader& r);
};

struct PoliciesMetadata {
  std::string CollectionType;    // "collectionType"
  int64_t NumberOfPolicies = 0;  // "collectionTotal"

  platform::json::Record ToJSON() const;
  void ReadJSON(platform::json::FieldReader& r);
};

// A collection of policies. An answer without "resources" leaves Policies
// unset, which writes as null.
struct Policies {
  PoliciesMetadata Metadata;                    // "metadata"
  std::optional<std::vector<Policy>> Policies;  // "resources"

  platform::json::Record ToJSON() const;
  void ReadJSON(platform::json::FieldReader& r);
};

}  // namespace vx
