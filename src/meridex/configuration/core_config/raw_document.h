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

  platform::json::Document doc = platform::json::Document::object();
};

// The indented text of a configuration file, with no line break at the end.
platform::Result<std::string> FileText(const platform::json::Record& record);

}  // namespace core_config
