/*
 * Loads the system zlib at run time and resolves three entry points into one static table.
 * LoadZlib runs Open under call_once and hands every caller the same stored result, so a failed
 * load is remembered too and not tried again.
 */
#include <dlfcn.h>

#include <mutex>
#include <string>
#include <type_traits>

#include "resources/zlib_library.h"

namespace resources {
namespace {

platform::Result<const ZlibLibrary*> Open() {
  void* handle = dlopen("libz.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    return {nullptr, platform::error::New(std::string("zlib could not be loaded: ") + dlerror())};
  }
  static ZlibLibrary library;
  std::string missing;
  auto bind = [&](auto& field, const char* name) {
    void* symbol = dlsym(handle, name);
    // The first missing name is kept for the error; later lookups still run but do not overwrite
    // it.
    if (!symbol && missing.empty()) missing = name;
    field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(symbol);
  };
  bind(library.inflateInit2_, "inflateInit2_");
  bind(library.inflate, "inflate");
  bind(library.inflateEnd, "inflateEnd");
  if (!missing.empty()) {
    dlclose(handle);
    return {nullptr, platform::error::New("zlib could not be loaded: missing function " + missing)};
  }
  // The library stays open for the rest of the process.
  return {&library, nullptr};
}

}  // namespace

platform::Result<const ZlibLibrary*> LoadZlib() {
  static std::once_flag once;
  static platform::Result<const ZlibLibrary*> loaded;
  std::call_once(once, [] { loaded = Open(); });
  return loaded;
}

}  // namespace resources
