#pragma once

#include <string>

#include "meridex/configuration/persistor.h"

namespace configuration {

// Keeps a document in one file. Load creates the missing directories (0700);
// files are written whole by file_helpers::ReplaceContents, so a failed
// write never leaves a half-written file, links stay links, an existing
// file keeps its mode and owner and a new one is 0600.
// Every write holds the file's FileLock (bounded wait), and none is made
// without it. Errors read "<op> <path>: <reason>".
class DiskPersistor : public Persistor {
 public:
  explicit DiskPersistor(std::string filePath) : filePath_(std::move(filePath)) {}

  // Whether the file's status can be read.
  bool Exists() override;
  // Reads the file into `data`. A denied permission is returned and nothing
  // is written; any other failure (missing, unreadable, unparsable) is
  // answered by saving `data` as it then stands, and the save's result is
  // returned. A file that does not parse is read again under the lock (a
  // writer may have been half-way through writing it in place), and only
  // what it then holds is judged. The bytes that still do not parse are
  // first kept beside it (file_helpers::KeepAside) with one line on
  // standard error (and the copy dropped again when the file could not be
  // replaced after all). When they cannot be kept, an error naming the file is returned
  // and nothing written, unless the document read all but its members of
  // the wrong type (DataInterface::PartlyRead): it is then written all the
  // same, with one line on standard error.
  platform::error Load(DataInterface& data) override;
  // Writes `data` over the file. Does not create directories.
  platform::error Save(DataInterface& data) override;
  // Fails, running nothing, when another process holds the lock for the
  // whole wait ("lock <path>: another process holds it (waited 5 s)") or
  // the lock cannot be taken.
  platform::error Locked(const std::function<platform::error()>& body) override;
  platform::error Reread(DataInterface& data) override;

 private:
  platform::error read(DataInterface& data, std::string* bytes);
  platform::error write(DataInterface& data);
  platform::error replaceUnreadable(DataInterface& data, const std::string& bytes,
                                    const platform::error& parseErr);

  std::string filePath_;
  bool lockHeld_ = false;
};

}  // namespace configuration
