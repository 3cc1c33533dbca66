#include "meridex/configuration/core_config/raw_document.h"

namespace core_config {

platform::Result<std::string> RawDocument::Marshal() {
  return platform::json::MarshalIndent(Doc(), "", "  ");
}

platform::error RawDocument::Unmarshal(std::string_view data) {
  auto [parsed, err] = platform::json::Parse(data);
  if (err) return err;
  Reset(parsed.is_null() ? platform::json::Document::object() : std::move(parsed));
  return nullptr;
}

void RawDocument::Keep(std::string_view data) {
  kept_.assign(data);
  pending_ = true;
}

platform::json::Document& RawDocument::Doc() {
  if (pending_) {
    pending_ = false;
    // The text was accepted before, so this read cannot fail; should it
    // all the same, the document stays empty rather than half-built.
    if (platform::error err = Unmarshal(kept_)) doc_ = platform::json::Document::object();
    std::string().swap(kept_);
  }
  return doc_;
}

void RawDocument::Reset(platform::json::Document doc) {
  doc_ = std::move(doc);
  std::string().swap(kept_);
  pending_ = false;
}

void RawDocument::Set(std::string_view key, const std::string& value) {
  platform::json::Document& doc = Doc();
  if (!doc.is_object()) doc = platform::json::Document::object();
  for (auto it = doc.begin(); it != doc.end();) {
    if (it.key() != key && platform::json::FieldKeyMatches(key, it.key())) {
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
