/*
 * Converts policies and their collection to and from JSON. Policies delegates to PoliciesMetadata
 * and, for its elements, to Policy, which handles its rotation itself in both directions.
 */
#include "vx/policy.h"

#include "vx/json_fields.h"

namespace vx {

using platform::json::FieldReader;
using platform::json::Record;

Record Policy::ToJSON() const {
  Record out = Record::object();
  PutNotEmpty(out, "type", Type);
  PutNotEmpty(out, "createdby", CreatedBy);
  PutNotEmpty(out, "createdat", CreationDate);
  PutNotEmpty(out, "crn", CRN);
  PutNotEmpty(out, "updatedat", LastUpdateDate);
  PutNotEmpty(out, "updatedby", UpdatedBy);
  // Assigned directly instead of through PutNotEmpty, so an interval of 0 is still written as
  // {"interval_month":0}.
  Record rotation = Record::object();
  rotation["interval_month"] = Rotation.Interval;
  out["rotation"] = std::move(rotation);
  return out;
}

void Policy::ReadJSON(FieldReader& r) {
  r.Read("type", &Type);
  r.Read("createdby", &CreatedBy);
  r.Read("createdat", &CreationDate);
  r.Read("crn", &CRN);
  r.Read("updatedat", &LastUpdateDate);
  r.Read("updatedby", &UpdatedBy);
  r.Object("rotation", "Rotation", "vx.Rotation",
           [this](FieldReader& rot) { rot.ReadInt("interval_month", &Rotation.Interval); });
}

Record PoliciesMetadata::ToJSON() const {
  Record out = Record::object();
  out["collectionType"] = CollectionType;
  out["collectionTotal"] = NumberOfPolicies;
  return out;
}

void PoliciesMetadata::ReadJSON(FieldReader& r) {
  r.Read("collectionType", &CollectionType);
  r.ReadInt("collectionTotal", &NumberOfPolicies);
}

Record Policies::ToJSON() const {
  Record out = Record::object();
  out["metadata"] = Metadata.ToJSON();
  out["resources"] = ListJSON(Policies);
  return out;
}

void Policies::ReadJSON(FieldReader& r) {
  r.Object("metadata", "PoliciesMetadata", "vx.PoliciesMetadata",
           [this](FieldReader& m) { Metadata.ReadJSON(m); });
  // The three callbacks start a new list, append one policy to it and unset it for null. emplace
  // drops a list left from an earlier decode, so elements do not pile up, and it has to run before
  // the element callback, which dereferences Policies.
  r.Array(
      "resources", "Policy", "vx.Policy", [this] { Policies.emplace(); },
      [this](FieldReader& p, size_t) { Policies->emplace_back().ReadJSON(p); },
      [this] { Policies.reset(); });
}

}  // namespace vx
