/*
 * Opens libcurl at run time and fills a table of function pointers from it. LoadCurl runs Open
 * once and keeps its result, a failure included, so threads that ask at the same time wait for the
 * first and then share one table.
 */
#include "platform/http/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace platform::http {
namespace {

Result<const CurlLibrary*> Open() {
  // RTLD_NOW makes unresolved functions fail here rather than at a later call.
  void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    return {nullptr, error::New(std::string("libcurl could not be loaded: ") + dlerror())};
  static CurlLibrary library;
  std::string missing;
  auto bind = [&](auto& field, const char* name) {
    void* symbol = dlsym(handle, name);
    // Only the first missing name is kept for the error; binding goes on, and the check comes
    // after the last bind.
    if (!symbol && missing.empty()) missing = name;
    field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(symbol);
  };
  bind(library.easy_init, "curl_easy_init");
  bind(library.easy_setopt, "curl_easy_setopt");
  bind(library.easy_getinfo, "curl_easy_getinfo");
  bind(library.easy_cleanup, "curl_easy_cleanup");
  bind(library.easy_strerror, "curl_easy_strerror");
  bind(library.slist_append, "curl_slist_append");
  bind(library.slist_free_all, "curl_slist_free_all");
  bind(library.multi_init, "curl_multi_init");
  bind(library.multi_add_handle, "curl_multi_add_handle");
  bind(library.multi_remove_handle, "curl_multi_remove_handle");
  bind(library.multi_perform, "curl_multi_perform");
  bind(library.multi_poll, "curl_multi_poll");
  bind(library.multi_wakeup, "curl_multi_wakeup");
  bind(library.multi_info_read, "curl_multi_info_read");
  bind(library.multi_cleanup, "curl_multi_cleanup");
  CURLcode (*global_init)(long) = nullptr;
  bind(global_init, "curl_global_init");
  if (!missing.empty()) {
    dlclose(handle);
    return {nullptr, error::New("libcurl could not be loaded: missing function " + missing)};
  }
  // Must succeed before the table is handed out, since libcurl needs its global setup before
  // handles are created.
  if (CURLcode code = global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return {nullptr,
            error::New(std::string("libcurl could not be loaded: ") + library.easy_strerror(code))};
  }
  // The library stays open for the rest of the process.
  return {&library, nullptr};
}

}  // namespace

Result<const CurlLibrary*> LoadCurl() {
  static std::once_flag once;
  static Result<const CurlLibrary*> loaded;
  std::call_once(once, [] { loaded = Open(); });
  return loaded;
}

}  // namespace platform::http
