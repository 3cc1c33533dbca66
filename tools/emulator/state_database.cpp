#include "emulator/state_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "emulator/state_file.h"

namespace emulator {
namespace {

constexpr char kSqliteMagic[] = "SQLite format 3";  // with its NUL: the first 16 bytes

// Reads a seed or JSON state document.
Result<StoreData> ReadDocument(const std::string& path, const std::string& text, IdSource& ids,
                               const Clock& clock) {
  auto [data, err] = ParseState(text, ids, clock);
  if (err) return {{}, Fail(err.status, path + ": " + err.text)};
  return {std::move(data), {}};
}

Error SyncDirectory(const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(500, "cannot open " + dir + ": " + std::strerror(errno));
  int failure = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  if (failure) return Fail(500, "cannot sync " + dir + ": " + std::strerror(failure));
  return {};
}

enum class FileKind { kEmpty, kDatabase, kJson };

// What a state file holds, told by its first bytes: a database begins with
// SQLite's header, anything else not empty is taken for a JSON document.
Result<FileKind> Kind(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return {FileKind::kEmpty, Fail(500, "cannot read " + path + ": " + std::strerror(errno))};
  char head[sizeof kSqliteMagic] = {};
  ssize_t n;
  do {
    n = read(fd, head, sizeof head);
  } while (n < 0 && errno == EINTR);
  int failure = n < 0 ? errno : 0;
  close(fd);
  if (failure)
    return {FileKind::kEmpty, Fail(500, "cannot read " + path + ": " + std::strerror(failure))};
  if (n == 0) return {FileKind::kEmpty, {}};
  bool database =
      n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kSqliteMagic, sizeof head) == 0;
  return {database ? FileKind::kDatabase : FileKind::kJson, {}};
}

Result<std::unique_ptr<Store>> Opened(std::unique_ptr<Store> store) {
  if (Error err = store->status()) return {nullptr, err};
  return {std::move(store), Error{}};
}

// Moves a JSON state file into a new database at the same path: the data
// goes into a database beside it first, the JSON is copied aside, and only
// then does the database replace it, so a crash at any point leaves either
// the JSON (imported again at the next start) or the whole database.
Error ImportJson(const Clock& clock, const std::string& path, const std::string& text,
                 bool deterministic) {
  IdSource ids(deterministic);
  auto [parsed, err] = ReadDocument(path, text, ids, clock);
  if (err) return err;
  const StoreData& data = parsed;  // a plain name, for the lambda below
  std::string fresh = path + ".importing";
  auto remove_fresh = [&] {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::remove((fresh + suffix).c_str());
    }
  };
  remove_fresh();  // what an import that crashed left
  Error result = [&]() -> Error {
    {
      Store store(clock, ids, data, fresh);
      if (store.status()) return store.status();
    }  // closed: the log is folded into the database file and removed
    if (std::filesystem::exists(fresh + "-wal")) {
      return Fail(500, "cannot fold the log of " + fresh + " into the database");
    }
    if (Error copy_err = WriteFileAtomic(path + ".json-imported", text)) return copy_err;
    if (std::rename(fresh.c_str(), path.c_str()) != 0) {
      return Fail(500, "cannot replace " + path + ": " + std::strerror(errno));
    }
    return {};
  }();
  if (result) {
    remove_fresh();
    return result;
  }
  return SyncDirectory(path);
}

}  // namespace

Result<std::unique_ptr<Store>> OpenState(const Clock& clock, const std::string& state_path,
                                         const std::string& seed_path, bool deterministic) {
  if (!state_path.empty()) {
    std::error_code ec;
    bool exists = std::filesystem::exists(state_path, ec);
    if (ec) return {nullptr, Fail(500, "cannot look at " + state_path + ": " + ec.message())};
    if (exists) {
      auto [kind, kind_err] = Kind(state_path);
      if (kind_err) return {nullptr, kind_err};
      if (kind == FileKind::kJson) {
        auto [text, read_err] = ReadFile(state_path);
        if (read_err) return {nullptr, read_err};
        if (Error err = ImportJson(clock, state_path, text, deterministic)) return {nullptr, err};
      }
      // An existing state wins over the seed; an empty file is a new one.
      if (kind != FileKind::kEmpty)
        return Opened(
            std::make_unique<Store>(clock, IdSource(deterministic), StoreData{}, state_path));
    }
  }
  IdSource ids(deterministic);
  StoreData seed;
  if (!seed_path.empty()) {
    auto [text, read_err] = ReadFile(seed_path);
    if (read_err) return {nullptr, read_err};
    auto [data, err] = ReadDocument(seed_path, text, ids, clock);
    if (err) return {nullptr, err};
    seed = std::move(data);
  }
  return Opened(std::make_unique<Store>(clock, ids, seed, state_path));
}

}  // namespace emulator
