/*
 * Converts a space to and from a JSON object with three keys, which both functions must spell
 * alike.
 */
#include "meridex/models/space_fields.h"

namespace models {

platform::json::Record ToRecord(const SpaceFields& space) {
  platform::json::Record record = platform::json::Record::object();
  record["GUID"] = space.GUID;
  record["Name"] = space.Name;
  // Stored as a JSON boolean, and written when false too.
  record["AllowSSH"] = space.AllowSSH;
  return record;
}

void ReadMember(platform::json::FieldReader& reader, std::string_view key, SpaceFields* space) {
  reader.Object(key, "SpaceFields", "models.SpaceFields", [space](platform::json::FieldReader& r) {
    r.Read("GUID", &space->GUID);
    r.Read("Name", &space->Name);
    r.Read("AllowSSH", &space->AllowSSH);
  });
}

}  // namespace models
