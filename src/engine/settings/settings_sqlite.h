// Internal to the settings store: the SQLite file format and the files kept beside it.
// settings_sqlite.cpp talks to SQLite; settings_files.cpp handles the companion files.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/settings/settings_store.h"

namespace engine::settings_detail {

using Cache = std::map<std::string, SettingValue, std::less<>>;

// Type tags stored next to each value; never renumber them, files on disk use them.
enum class ValueType : int { Int = 1, Float = 2, Text = 3 };
using KeySet = std::set<std::string, std::less<>>;

/// Joins text pieces; also sidesteps a false -Wrestrict in g++ 12 on `"literal" + std::string`.
template <typename... Parts>
std::string concat(const Parts&... parts) {
  std::string text;
  (text.append(std::string_view(parts)), ...);
  return text;
}

/// Bytes an entry counts against SettingsLimits::maxTotalBytes.
size_t entryBytes(std::string_view key, const SettingValue& value);
/// Why `value` under `key` may not be added to `values` (which hold `totalBytes`), or nothing.
/// `blockNewKeys` refuses keys not in `values` (the file holds rows that were not read).
[[nodiscard]] std::optional<std::string> refusal(const Cache& values, size_t totalBytes,
                                                 const SettingsLimits& limits, std::string_view key,
                                                 const SettingValue& value, size_t otherRows,
                                                 bool blockNewKeys);

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

/// Why a database could not be used: `damaged` means the file itself is at fault (SQLite finds
/// it corrupt or not a database, or it is not a settings database) and may be moved aside;
/// otherwise the cause is outside the file (disk, lock, permissions) and the file is kept.
struct OpenError {
  bool damaged = false;
  std::string reason;
  int code = 0;  ///< SQLite's result code, when SQLite gave one
};

/// SQLite result codes that say the file's contents are at fault.
bool isDamageCode(int code);

/// How to open a database file.
enum class OpenMode {
  Write,        ///< read and write, creating the file if needed
  Read,         ///< read only, through the write-ahead log
  MainFileOnly  ///< read only the main file, ignoring any write-ahead log and every lock
};

/// Opens `path` and applies the store's connection settings (limits, timeouts, safety).
[[nodiscard]] std::variant<DbPtr, OpenError> openDatabase(const std::filesystem::path& path,
                                                          OpenMode mode,
                                                          const SettingsOpenOptions& options);

/// A database's own checks, in order; none of them writes.
[[nodiscard]] std::optional<OpenError> checkIntegrity(sqlite3* db);
enum class SchemaState {
  Empty,       ///< a new file
  NoIdentity,  ///< the settings table without the store's identity (files of older builds)
  Complete
};
[[nodiscard]] std::variant<SchemaState, OpenError> checkSchema(sqlite3* db);

/// Creates what `state` lacks (tables, identity) in one rollback-journal transaction, so the
/// identity is in the main file before any write-ahead log exists; returns the identity.
[[nodiscard]] std::variant<std::string, OpenError> completeSchema(sqlite3* db, SchemaState state);
/// The identity stored in the database ("" if none).
[[nodiscard]] std::variant<std::string, OpenError> readIdentity(sqlite3* db);
/// The identity in the main file of `path` alone ("" if none or if the file is empty).
[[nodiscard]] std::variant<std::string, OpenError> readMainFileIdentity(
    const std::filesystem::path& path, const SettingsOpenOptions& options);

/// Switches to the write-ahead log with synchronous=NORMAL (warns if the file system lacks it).
[[nodiscard]] std::optional<OpenError> enableWal(sqlite3* db, Log& log);

/// What a load found besides the values.
struct LoadReport {
  KeySet damagedKeys;                    ///< rows whose value could not be read
  std::vector<std::string> damageNotes;  ///< "\"key\" (why)" for the first few
  size_t damagedRows = 0;                ///< including rows whose key could not be read either
  size_t totalBytes = 0;                 ///< of the values loaded
  std::string truncated;                 ///< why rows were left unread (a cap), or empty
};

/// Loads the values within `limits`; never reads a key or value larger than the caps.
[[nodiscard]] std::optional<OpenError> loadValues(sqlite3* db, const SettingsLimits& limits,
                                                  Cache& values, LoadReport& report);

/// An open database with its reusable statements.
struct Connection {
  DbPtr db;
  StatementPtr upsert;
  StatementPtr erase;
  StatementPtr eraseAll;
};
[[nodiscard]] std::optional<OpenError> prepareStatements(Connection& connection);

/// Copies the live database (write-ahead log included) to the new file `target`.
[[nodiscard]] std::optional<std::string> copyDatabase(sqlite3* db,
                                                      const std::filesystem::path& target,
                                                      const SettingsOpenOptions& options);

// ---------------------------------------------------------------------------------------------
// Files beside the database (settings_files.cpp)

std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix);
/// `<path><stem>-YYYYMMDD-HHMMSS`, with `-N` added until no file (or companion) has the name.
std::filesystem::path unusedName(const std::filesystem::path& path, std::string_view stem);
/// Renames the database and its companion files to `<name>.damaged-<time>[-N]`.
[[nodiscard]] std::variant<std::filesystem::path, std::string> moveAside(
    const std::filesystem::path& path);

/// The write-ahead log holds frames (more than its header).
bool walHasFrames(const std::filesystem::path& path);
/// The identity recorded as the owner of the write-ahead log ("" if none).
[[nodiscard]] std::variant<std::string, OpenError> readWalOwner(const std::filesystem::path& path);
/// Records `identity` as the owner of the write-ahead log (atomically: written, synced, renamed).
[[nodiscard]] std::optional<std::string> writeWalOwner(const std::filesystem::path& path,
                                                       std::string_view identity);
/// Renames the write-ahead log to `<name>.foreign-wal-<time>[-N]`; returns the new name.
[[nodiscard]] std::variant<std::filesystem::path, std::string> setWalAside(
    const std::filesystem::path& path);

}  // namespace engine::settings_detail
