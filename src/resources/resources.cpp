/*
 * Finds built-in files by name in the embedded table and decompresses them on request. Nothing is
 * cached, so each successful Asset call inflates the file afresh.
 */
#include "resources/resources.h"

#include <algorithm>
#include <string_view>

#include "platform/fmt.h"
#include "resources/embedded_assets.h"
#include "resources/gunzip.h"

namespace resources {

platform::Result<std::string> Asset(std::string name) {
  // The name was passed by value, so the caller's string stays as it was, while the error texts
  // below show the form with slashes.
  std::replace(name.begin(), name.end(), '\\', '/');
  for (const EmbeddedAsset& asset : EmbeddedAssets()) {
    // The comparison is exact, including upper and lower case.
    if (name != asset.name) continue;
    auto [bytes, err] =
        Gunzip(std::string_view(reinterpret_cast<const char*>(asset.gzip), asset.size));
    if (err) {
      auto read_err = platform::Errorf("Read %q: %v", name, err);
      return {"", platform::Errorf("Asset %s can't read by error: %v", name, read_err)};
    }
    return {std::move(bytes), nullptr};
  }
  return {"", platform::Errorf("Asset %s not found", name)};
}

std::vector<std::string> AssetNames() {
  std::vector<std::string> names;
  for (const EmbeddedAsset& asset : EmbeddedAssets()) names.push_back(asset.name);
  return names;
}

}  // namespace resources
