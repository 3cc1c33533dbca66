#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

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

namespace core_config {

// The document a load writes back after a member of the wrong type: the
// file's own members, those the record does not know included, with each
// member that fails to decode on its own (`decodesAlone` of its one-member
// object text) replaced by the record's form of that field. So a
// wrong-typed member costs that member only.
template <class DecodesAlone>
platform::json::Document SalvageMembers(std::string_view data, const platform::json::Record& record,
                                        DecodesAlone&& decodesAlone);

}  // namespace core_config

#include "meridex/configuration/core_config/case_fold.h"

namespace core_config {

template <class DecodesAlone>
platform::json::Document SalvageMembers(std::string_view data, const platform::json::Record& record,
                                        DecodesAlone&& decodesAlone) {
  auto [value, err] = platform::json::ParseValue(data);
  if (err || !value.is_object()) return platform::json::Document(record);
  platform::json::Document document = value.ToDocument();
  // Of repeated keys the document holds the last, so that one is judged.
  std::map<std::string, const platform::json::Value*> members;
  for (const auto& member : value.members()) members[member.key] = &member.value;
  for (const auto& [key, member] : members) {
    // A member is judged by its literal as written: an integer field refuses
    // 1e2, although the value written again would read as 100.
    platform::json::Document alone = platform::json::Document::object();
    alone[key] = member->ToLiteralDocument();
    auto [text, marshalErr] = platform::json::Marshal(alone);
    if (!marshalErr && decodesAlone(text)) continue;
    for (const auto& field : record.items()) {
      if (EqualFold(field.key(), key)) {
        document[key] = platform::json::Document(field.value());
        break;
      }
    }
  }
  return document;
}

}  // namespace core_config
