#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/error.h"

namespace emulator {

// One prepared statement, reset and cleared each time it is handed out.
// Values only ever enter through Bind, never through the SQL text.
class Statement {
 public:
  Statement(sqlite3_stmt* stmt, Error prepare_error)
      : stmt_(stmt), prepare_error_(std::move(prepare_error)), error_(prepare_error_) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  // Binds the next parameter, left to right from the first.
  Statement& Bind(std::string_view text);
  Statement& Bind(int64_t value);
  Statement& BindBlob(std::string_view bytes);
  Statement& BindNull();
  Statement& Bind(const std::optional<int64_t>& value) { return value ? Bind(*value) : BindNull(); }

  // Runs one step: true while a row is there; a failure is kept in error().
  bool Step();
  // Steps to completion and returns the failure, if any.
  Error Run();

  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::string Text(int column) const;
  const Error& error() const { return error_; }

  void Reset();

 private:
  sqlite3_stmt* stmt_;
  int next_ = 1;
  Error prepare_error_;
  Error error_;
};

// One SQLite connection, used by one thread at a time, with its statements
// prepared once and kept.
class Connection {
 public:
  // Opens `path` read-write, creating it when `create`.
  static Result<std::unique_ptr<Connection>> Open(const std::string& path, bool create,
                                                  bool durable);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // The statement for a fixed SQL text, reset for new bindings.
  Statement& Prepare(const char* sql);
  // Ends every statement's run, so that none holds a read snapshot open.
  void ResetAll();
  // Runs fixed SQL without parameters (schema, pragmas, transaction
  // control), after ending every statement's run.
  Error Exec(const char* sql);

 private:
  explicit Connection(sqlite3* db) : db_(db) {}

  sqlite3* db_;
  std::map<const char*, std::unique_ptr<Statement>> statements_;
};

}  // namespace emulator
