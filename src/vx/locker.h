#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json.h"
#include "platform/timetext.h"

namespace vx {

// The body of a locker creation; each key is written only when not 0.
struct LockerCreateRequest {
  int64_t MaxAllowedRetrievals = 0;  // "maxAllowedRetrievals"
  int64_t ExpiresInSeconds = 0;      // "expiration"

  platform::json::Record ToJSON() const;
};

// A locker as the service describes it. Only decoded.
struct LockerMetadata {
  std::string ID;                                // "id"
  std::optional<platform::Time> CreationDate;    // "creationDate"
  std::optional<platform::Time> ExpirationDate;  // "expirationDate"
  int64_t MaxAllowedRetrievals = 0;              // "maxAllowedRetrievals"
  int64_t RemainingRetrievals = 0;               // "remainingRetrievals"

  void ReadJSON(platform::json::FieldReader& r);
};

// A locker's transport key with its import token. Only decoded.
struct LockerKeyResponse {
  std::string ID;                                // "id"
  std::optional<platform::Time> CreationDate;    // "creationDate"
  std::optional<platform::Time> ExpirationDate;  // "expirationDate"
  std::string Payload;                           // "payload": the transport key
  std::string ImportToken;                       // "importToken"

  void ReadJSON(platform::json::FieldReader& r);
};

}  // namespace vx
