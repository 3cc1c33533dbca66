#pragma once

#include <string>
#include <string_view>

#include "platform/json.h"

namespace core_config {

// Reads the JSON object in `data` into a configuration record, calling
// `read(FieldReader&)` to apply its members. Invalid JSON and a top level
// that is not an object fail before any member is applied; JSON null
// applies nothing and succeeds. `applied` tells whether the members were
// read, so that a failure then comes from a member of the wrong type.
template <class Read>
platform::error ReadRecord(std::string_view data, const std::string& record, Read&& read,
                           bool* applied) {
  *applied = false;
  auto [document, err] = platform::json::ParseValue(data);
  if (err) return err;
  if (document.is_null()) return nullptr;
  platform::json::FieldReader reader(document, record, "core_config." + record);
  if (!reader.IsObject()) {
    reader.TopMismatch("core_config." + record);
    return reader.err();
  }
  read(reader);
  *applied = true;
  return reader.err();
}

}  // namespace core_config
