#pragma once

#include <functional>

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

  // Runs `body` while holding the lock that other processes writing the
  // same storage take, for a read-modify-write; Save called from `body`
  // does not wait for it again. Returns what `body` returns, or, without
  // running it, the error of a lock that could not be had.
  virtual platform::error Locked(const std::function<platform::error()>& body) = 0;
  // Reads the storage as it is now into `data` and writes nothing, whatever
  // the outcome.
  virtual platform::error Reread(DataInterface& data) = 0;
};

}  // namespace configuration
