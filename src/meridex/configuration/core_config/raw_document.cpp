/*
 * Keeps a configuration file as a generic JSON document and renders documents and records with the
 * same two-blank indentation.
 */
#include "meridex/configuration/core_config/raw_document.h"

namespace core_config {

platform::Result<std::string> RawDocument::Marshal() {
  return platform::json::MarshalIndent(doc, "", "  ");
}

platform::error RawDocument::Unmarshal(std::string_view data) {
  auto [parsed, err] = platform::json::Parse(data);
  if (err) return err;
  // JSON null becomes an empty object, so Set has an object to work on.
  doc = parsed.is_null() ? platform::json::Document::object() : std::move(parsed);
  return nullptr;
}

void RawDocument::Set(std::string_view key, const std::string& value) {
  if (!doc.is_object()) doc = platform::json::Document::object();
  for (auto it = doc.begin(); it != doc.end();) {
    if (it.key() != key && platform::json::FieldKeyMatches(key, it.key())) {
      // erase returns the next iterator, so the loop advances only when nothing was removed.
      it = doc.erase(it);
    } else {
      ++it;
    }
  }
  doc[std::string(key)] = value;
}

platform::Result<std::string> FileText(const platform::json::Record& record) {
  return platform::json::MarshalIndent(record, "", "  ");
}

}  // namespace core_config
