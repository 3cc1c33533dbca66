#pragma once

#include <string>
#include <string_view>

#include "meridex/configuration/data_interface.h"
#include "platform/json.h"

namespace core_config {

// A configuration file as a generic document: every member as last read,
// including keys the configuration record does not define. Written with
// keys sorted at every level and two blanks of indentation.
class RawDocument : public configuration::DataInterface {
 public:
  platform::Result<std::string> Marshal() override;
  platform::error Unmarshal(std::string_view data) override;

  // Sets the top-level member `key` to `value` and drops every member the
  // reader would take for that field in its place (a case variant such as
  // "IAMRefreshTokeN" beside "IAMRefreshToken").
  void Set(std::string_view key, const std::string& value);

  // Keeps `data`, a text the JSON reader has already accepted, as the
  // document without reading it again: most runs only read their
  // configuration, so the document is built when a write first needs it.
  void Keep(std::string_view data);
  // The document (built from a kept text on first use).
  platform::json::Document& Doc();
  // Replaces the document, dropping any kept text.
  void Reset(platform::json::Document doc);

 private:
  platform::json::Document doc_ = platform::json::Document::object();
  std::string kept_;
  bool pending_ = false;
};

// The indented text of a configuration file, with no line break at the end.
platform::Result<std::string> FileText(const platform::json::Record& record);

}  // namespace core_config
