#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "meridex/configuration/persistor.h"
#include "platform/error.h"
#include "platform/json.h"

namespace core_config {

// Hears every failure to load or save a configuration file; the
// repositories themselves return no errors.
using ErrorHandler = std::function<void(platform::error)>;

// One configuration record behind a reader-writer lock, loaded from its
// persistor on first use (once, whatever the outcome) and written whole on
// every change. `Data` is a record with `raw`, `ToRecord()` and
// `PrepareFullWrite()`.
template <class Data>
class ConfigStore {
 public:
  ConfigStore(Data data, std::shared_ptr<configuration::Persistor> persistor, ErrorHandler onError)
      : data_(std::move(data)), persistor_(std::move(persistor)), onError_(std::move(onError)) {}

  // Calls `get(const Data&)` under the shared lock and returns its result.
  template <class Get>
  auto read(Get&& get) {
    std::shared_lock lock(lock_);
    init();
    return get(std::as_const(data_));
  }

  // Full write: applies `change(Data&)`, stamps the record, makes `raw` the
  // record's own form and saves the record.
  template <class Change>
  void write(Change&& change) {
    std::unique_lock lock(lock_);
    init();
    change(data_);
    data_.PrepareFullWrite();
    data_.raw.doc = platform::json::Document(data_.ToRecord());
    if (platform::error err = persistor_->Save(data_)) onError_(err);
  }

  // A copy of one field.
  template <class T>
  T get(T Data::*field) {
    return read([field](const Data& data) { return data.*field; });
  }

  // Full write of one field.
  template <class T>
  void set(T Data::*field, const T& value) {
    write([&](Data& data) { data.*field = value; });
  }

  // Raw write: sets one string member in both the record and `raw` (under
  // `key`) and saves `raw`, so members the record does not know survive.
  void setRaw(std::string Data::*field, const char* key, const std::string& value) {
    std::unique_lock lock(lock_);
    init();
    data_.*field = value;
    data_.raw.Set(key, value);
    if (platform::error err = persistor_->Save(data_.raw)) onError_(err);
  }

 private:
  // The first load; the handler runs outside the once-guard so that a
  // handler ending the run cannot make the load run again.
  void init() {
    platform::error err;
    std::call_once(initOnce_, [&] { err = persistor_->Load(data_); });
    if (err) onError_(err);
  }

  Data data_;
  std::shared_ptr<configuration::Persistor> persistor_;
  std::once_flag initOnce_;
  std::shared_mutex lock_;
  ErrorHandler onError_;
};

}  // namespace core_config
