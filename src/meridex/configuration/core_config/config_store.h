#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "common/file_helpers/file_helpers.h"
#include "meridex/configuration/persistor.h"
#include "platform/error.h"
#include "platform/json.h"
#include "platform/once.h"

namespace core_config {

// Hears every failure to load or save a configuration file; the
// repositories themselves return no errors.
using ErrorHandler = std::function<void(platform::error)>;

// What became of the tokens of a refresh when they were to be stored.
enum class TokenStore {
  // Both were written, in one save.
  kStored,
  // The file no longer holds the refresh token that was used (another run
  // refreshed, or someone logged in again): nothing was written, and the
  // record now holds what the file holds.
  kSuperseded,
  // Meanwhile the user logged out (the file holds no access token, or is
  // gone): nothing was written, and the record now shows the logout.
  kLoggedOut,
};

// One configuration record behind a reader-writer lock, loaded from its
// persistor on first use (once, whatever the outcome) and written whole on
// every change. `Data` is a record with `raw`, `ToRecord()` and
// `PrepareFullWrite()`.
template <class Data>
class ConfigStore {
 public:
  ConfigStore(Data data, std::shared_ptr<configuration::Persistor> persistor, ErrorHandler onError)
      : defaults_(data),
        data_(std::move(data)),
        persistor_(std::move(persistor)),
        onError_(std::move(onError)) {}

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
    data_.raw.Reset(platform::json::Document(data_.ToRecord()));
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
    setRawMember(data_, key, value);
    if (platform::error err = persistor_->Save(data_.raw)) onError_(err);
  }

  // Stores both tokens of a refresh made with the refresh token `used`, in
  // one save, unless the file changed under this run: under the file's
  // cross-process lock the file is read again; when it still holds `used`,
  // the two members are set in what it now holds (so changes that other
  // processes made meanwhile stay) and that is saved as a raw write;
  // otherwise nothing is written. Either way the record takes what the
  // file holds. A file that cannot be read again is not written either.
  TokenStore storeTokens(std::string Data::*access, const char* accessKey,
                         std::string Data::*refresh, const char* refreshKey,
                         const std::string& used, const std::string& accessValue,
                         const std::string& refreshValue) {
    std::unique_lock lock(lock_);
    init();
    TokenStore outcome = TokenStore::kSuperseded;
    platform::error err = persistor_->Locked([&]() -> platform::error {
      Data fresh = defaults_;
      if (platform::error readErr = persistor_->Reread(fresh)) {
        if (file_helpers::IsNotExist(readErr)) {
          data_ = std::move(fresh);
          outcome = TokenStore::kLoggedOut;
        }
        return nullptr;
      }
      if (fresh.*refresh != used) {
        outcome = (fresh.*access).empty() ? TokenStore::kLoggedOut : TokenStore::kSuperseded;
        data_ = std::move(fresh);
        return nullptr;
      }
      fresh.*access = accessValue;
      setRawMember(fresh, accessKey, accessValue);
      fresh.*refresh = refreshValue;
      setRawMember(fresh, refreshKey, refreshValue);
      data_ = std::move(fresh);
      outcome = TokenStore::kStored;
      return persistor_->Save(data_.raw);
    });
    if (err) onError_(err);
    return outcome;
  }

 private:
  // The one change a raw write makes to `raw`: the member `key` set (and
  // any case variant of it dropped, so none can shadow it on the next read).
  static void setRawMember(Data& data, const char* key, const std::string& value) {
    data.raw.Set(key, value);
  }

  // The first load; the handler runs outside the once-guard so that a
  // handler ending the run cannot make the load run again.
  void init() {
    platform::error err;
    platform::CallOnce(initOnce_, [&] { err = persistor_->Load(data_); });
    if (err) onError_(err);
  }

  const Data defaults_;  // the record before any load, for reading the file again
  Data data_;
  std::shared_ptr<configuration::Persistor> persistor_;
  std::once_flag initOnce_;
  std::shared_mutex lock_;
  ErrorHandler onError_;
};

}  // namespace core_config
