#pragma once

#include <string>

#include "meridex/configuration/persistor.h"

namespace configuration {

// Keeps a document in one file. Load creates the missing directories (0700);
// files are written whole (0600) through a temporary file in the same
// directory renamed over the old one, so a failed write never leaves a
// half-written file. Errors read "<op> <path>: <reason>".
class DiskPersistor : public Persistor {
 public:
  explicit DiskPersistor(std::string filePath) : filePath_(std::move(filePath)) {}

  // Whether the file's status can be read.
  bool Exists() override;
  // Reads the file into `data`. A denied permission is returned and nothing
  // is written; any other failure (missing, unreadable, unparsable) is
  // answered by saving `data` as it then stands, and the save's result is
  // returned.
  platform::error Load(DataInterface& data) override;
  // Writes `data` over the file. Does not create directories.
  platform::error Save(DataInterface& data) override;

 private:
  platform::error read(DataInterface& data);
  platform::error write(DataInterface& data);

  std::string filePath_;
};

}  // namespace configuration
