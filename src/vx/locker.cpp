/*
 * Writes the locker creation body and fills the two locker answer types from a FieldReader, one
 * key per field.
 */
#include "vx/locker.h"

#include "vx/json_fields.h"

namespace vx {

using platform::json::FieldReader;
using platform::json::Record;

// With 3 retrievals and 600 seconds the result is {"maxAllowedRetrievals":3,"expiration":600};
// with both at 0 it is an empty object, not null.
Record LockerCreateRequest::ToJSON() const {
  Record out = Record::object();
  PutNotEmpty(out, "maxAllowedRetrievals", MaxAllowedRetrievals);
  PutNotEmpty(out, "expiration", ExpiresInSeconds);
  return out;
}

void LockerMetadata::ReadJSON(FieldReader& r) {
  r.Read("id", &ID);
  r.Read("creationDate", &CreationDate);
  r.Read("expirationDate", &ExpirationDate);
  r.ReadInt("maxAllowedRetrievals", &MaxAllowedRetrievals);
  r.ReadInt("remainingRetrievals", &RemainingRetrievals);
}

void LockerKeyResponse::ReadJSON(FieldReader& r) {
  r.Read("id", &ID);
  r.Read("creationDate", &CreationDate);
  r.Read("expirationDate", &ExpirationDate);
  r.Read("payload", &Payload);
  r.Read("importToken", &ImportToken);
}

}  // namespace vx
