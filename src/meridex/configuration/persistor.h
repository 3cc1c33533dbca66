#pragma once

#include "meridex/configuration/data_interface.h"
#include "platform/error.h"

namespace configuration {

// The storage of one document. Abstract so tests can hand in their own; the
// real one is DiskPersistor.
class Persistor {
 public:
  virtual ~Persistor() = default;
  virtual bool Exists() = 0;
  // Fills `data` from storage; when that fails for any reason but a denied
  // permission, stores `data` as it then stands and returns that result.
  virtual platform::error Load(DataInterface& data) = 0;
  virtual platform::error Save(DataInterface& data) = 0;
};

}  // namespace configuration
