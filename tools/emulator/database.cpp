/*
 * Runs SQL on one SQLite connection through statements that are compiled once and then reused. A
 * caller takes a statement from Prepare, binds its values in order, steps through the rows or runs
 * it to the end, and then reads any failure from the statement. Preparing the same SQL again
 * resets that same statement, so its earlier rows must be read out first.
 */
#include "emulator/database.h"

namespace emulator {
namespace {

// How long a connection waits for a lock another process holds.
constexpr int kBusyTimeoutMs = 5000;

Error SqlFailure(sqlite3* db, const std::string& what) {
  return Fail(500, "the state database failed (" + what + "): " + sqlite3_errmsg(db));
}

}  // namespace

Statement& Statement::Bind(std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive this call.
  sqlite3_bind_text(stmt_, next_++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::Bind(int64_t value) {
  sqlite3_bind_int64(stmt_, next_++, value);
  return *this;
}

Statement& Statement::BindBlob(std::string_view bytes) {
  sqlite3_bind_blob(stmt_, next_++, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindNull() {
  sqlite3_bind_null(stmt_, next_++);
  return *this;
}

bool Statement::Step() {
  if (!stmt_) return false;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  // Only the first failure is kept; SQLITE_DONE is the normal end, not an error.
  if (rc != SQLITE_DONE && !error_) {
    error_ = SqlFailure(sqlite3_db_handle(stmt_), sqlite3_sql(stmt_));
  }
  return false;
}

Error Statement::Run() {
  while (Step()) {
  }
  return error_;
}

std::string Statement::Text(int column) const {
  const void* p = sqlite3_column_blob(stmt_, column);
  int n = sqlite3_column_bytes(stmt_, column);
  // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both read as an
  // empty string.
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

void Statement::Reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  next_ = 1;
  // A statement that failed to compile keeps that error through every reset, so Run still reports
  // it although Step does nothing.
  error_ = prepare_error_;
}

Result<std::unique_ptr<Connection>> Connection::Open(const std::string& path, bool create,
                                                     bool durable) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    Error err =
        Fail(500, "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
    // A failed open can still leave a handle, which holds the message; close it only after the
    // text is copied.
    sqlite3_close(db);
    return {nullptr, err};
  }
  std::unique_ptr<Connection> conn(new Connection(db));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  // WAL lets readers go on while one writer commits; FULL syncs the log at
  // every commit, so an answered change survives a crash or a power cut.
  if (Error err = conn->Exec("PRAGMA journal_mode=WAL")) return {nullptr, err};
  Error err = conn->Exec(durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
  if (err) return {nullptr, err};
  return {std::move(conn), Error{}};
}

Connection::~Connection() {
  // Finalize the statements first: sqlite3_close refuses to close a connection that still has
  // some.
  statements_.clear();
  sqlite3_close(db_);
}

Statement& Connection::Prepare(const char* sql) {
  // The key is the pointer, not the text, so pass string literals.
  auto& slot = statements_[sql];
  if (!slot) {
    sqlite3_stmt* stmt = nullptr;
    Error err;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      err = SqlFailure(db_, sql);
      sqlite3_finalize(stmt);
      stmt = nullptr;
    }
    slot = std::make_unique<Statement>(stmt, err);
  }
  slot->Reset();
  return *slot;
}

void Connection::ResetAll() {
  for (auto& [sql, statement] : statements_) statement->Reset();
}

Error Connection::Exec(const char* sql) {
  ResetAll();
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
  std::string text = message ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return Fail(500, std::string("the state database failed (") + sql + "): " + text);
}

}  // namespace emulator
