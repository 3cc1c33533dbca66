#pragma once

#include <string>

namespace models {

// A region of the cloud as the host targets it.
struct Region {
  std::string ID;
  std::string Name;
  std::string Type;

  bool operator==(const Region&) const = default;
};

}  // namespace models
