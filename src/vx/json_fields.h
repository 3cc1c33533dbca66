#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/timetext.h"

namespace vx {

// Writers for request bodies whose keys are left out when the value is
// empty: "", 0, an empty list, an absent timestamp.
inline void PutNotEmpty(platform::json::Record& out, const char* key, const std::string& value) {
  if (!value.empty()) out[key] = value;
}
inline void PutNotEmpty(platform::json::Record& out, const char* key, int64_t value) {
  if (value != 0) out[key] = value;
}
inline void PutNotEmpty(platform::json::Record& out, const char* key,
                        const std::vector<std::string>& value) {
  if (!value.empty()) out[key] = value;
}
inline void PutNotEmpty(platform::json::Record& out, const char* key,
                        const std::optional<platform::Time>& value) {
  if (value) out[key] = platform::FormatRFC3339(*value);
}

// The platform's JSON writer takes only the years 0 to 9999, which the
// RFC 3339 text holds in four digits; a time beyond them fails with its
// text rather than reaching the service as "10000-01-01T...".
inline platform::error CheckTimeJSON(const std::optional<platform::Time>& value) {
  if (!value || (value->year >= 0 && value->year <= 9999)) return nullptr;
  return platform::error::New(
      "json: error calling MarshalJSON for type time.Time: Time.MarshalJSON: year outside of "
      "range [0,9999]");
}

// A list of records written always: null when unset, else an array.
template <class T>
platform::json::Record ListJSON(const std::optional<std::vector<T>>& list) {
  if (!list) return nullptr;
  platform::json::Record out = platform::json::Record::array();
  for (const T& item : *list) out.push_back(item.ToJSON());
  return out;
}

}  // namespace vx
