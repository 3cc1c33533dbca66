#pragma once

#include <string>

#include "meridex/configuration/persistor.h"

namespace configuration {

// Keeps a document in one file. Load creates the missing directories (0700);
// files are written whole (0600) by file_helpers::ReplaceContents, so a failed
// write never leaves a half-written file, links stay links and owners stay.
// Every write holds the file's FileLock (bounded wait). Errors read
// "<op> <path>: <reason>".
class DiskPersistor : public Persistor {
 public:
  explicit DiskPersistor(std::string filePath) : filePath_(std::move(filePath)) {}

  // Whether the file's status can be read.
  bool Exists() override;
  // Reads the file into `data`. A denied permission is returned and nothing
  // is written; any other failure (missing, unreadable, unparsable) is
  // answered by saving `data` as it then stands, and the save's result is
  // returned. The bytes of a file that does not parse are first kept
  // beside it (file_helpers::KeepAside) with one line on standard error;
  // when they cannot be kept, that error is returned and nothing written.
  platform::error Load(DataInterface& data) override;
  // Writes `data` over the file. Does not create directories.
  platform::error Save(DataInterface& data) override;
  platform::error Locked(const std::function<platform::error()>& body) override;
  platform::error Reread(DataInterface& data) override;

 private:
  platform::error read(DataInterface& data, std::string* bytes);
  platform::error write(DataInterface& data);

  std::string filePath_;
  bool lockHeld_ = false;
};

}  // namespace configuration
