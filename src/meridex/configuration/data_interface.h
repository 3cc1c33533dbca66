#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace configuration {

// A document that a Persistor stores: it turns itself into bytes and back.
// The persistence layer never looks inside the bytes.
class DataInterface {
 public:
  virtual ~DataInterface() = default;
  virtual platform::Result<std::string> Marshal() = 0;
  // Fills the document from `data`; on failure the document may be partly
  // filled.
  virtual platform::error Unmarshal(std::string_view data) = 0;
  // After a failed Unmarshal: whether it read everything but members of the
  // wrong type, so that storing the document costs only those members.
  virtual bool PartlyRead() const { return false; }
};

}  // namespace configuration
