#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/json.h"

namespace vx {

// Where a successful answer goes: decodes the answer body, returning the
// JSON reader's error.
using Decoder = std::function<platform::error(std::string_view body)>;

// Decodes a JSON object into `out` (a record with ReadJSON), matching keys
// exactly first and then ignoring case; `record` is its type name for the
// reader's mismatch texts. Fields whose keys are absent stay as they were.
template <class T>
platform::error DecodeJSON(std::string_view body, const std::string& record, T* out) {
  auto [doc, err] = platform::json::ParseValue(body);
  if (err) return err;
  if (doc.is_null()) return nullptr;
  platform::json::FieldReader reader(doc, record, "vx." + record);
  if (!reader.IsObject()) {
    reader.TopMismatch("vx." + record);
    return reader.err();
  }
  out->ReadJSON(reader);
  return reader.err();
}

// A Decoder that fills `out`, which must outlive the exchange.
template <class T>
Decoder Into(const std::string& record, T* out) {
  return [record, out](std::string_view body) { return DecodeJSON(body, record, out); };
}

// A success answer that holds no resource: "the service answered without a
// <what>". A caller for whom none is a valid answer (a key without a rotation
// policy) tells it apart by its kind.
class NoResourceError : public platform::ErrorValue {
 public:
  explicit NoResourceError(std::string what) : what_(std::move(what)) {}
  std::string Error() const override { return "the service answered without a " + what_; }

 private:
  std::string what_;
};

// The first resource of a collection answer. A success answer without one is
// a NoResourceError naming `what`, so callers never take an empty record for
// the one they asked for.
template <class T>
platform::Result<T> firstResource(const std::optional<std::vector<T>>& resources,
                                  const char* what) {
  if (!resources || resources->empty()) {
    return {T{}, platform::error::Make<NoResourceError>(what)};
  }
  return {resources->front(), nullptr};
}

// An operation on one key or locker refuses an empty identifier before
// anything is sent: as a path it would address the whole collection.
// "<what> must not be empty".
platform::error checkID(const std::string& id, const char* what);

}  // namespace vx
