#include "engine/settings/settings_store.h"

#include <sqlite3.h>

#include <bit>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/log.h"

namespace engine {
namespace {

using Cache = std::map<std::string, SettingValue, std::less<>>;

/// Joins text pieces; also sidesteps a false -Wrestrict in g++ 12 on `"literal" + std::string`.
template <typename... Parts>
std::string concat(const Parts&... parts) {
  std::string text;
  (text.append(std::string_view(parts)), ...);
  return text;
}

template <typename T>
T readAs(const Cache& values, std::string_view key, T defaultValue) {
  auto it = values.find(key);
  if (it == values.end()) return defaultValue;
  if (const T* value = std::get_if<T>(&it->second)) return *value;
  return defaultValue;
}

std::optional<SettingValue> findIn(const Cache& values, std::string_view key) {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

void storeIn(Cache& values, std::string_view key, SettingValue value) {
  auto it = values.find(key);
  if (it == values.end()) {
    values.emplace(std::string(key), std::move(value));
  } else {
    it->second = std::move(value);
  }
}

// ---------------------------------------------------------------------------------------------
// SQLite helpers

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Type tags stored next to each value; never renumber them, files on disk use them.
enum class ValueType : int { Int = 1, Float = 2, Text = 3 };

constexpr int kBusyTimeoutMs = 2000;
// The table and its version are created in one transaction so a crash never leaves half a schema.
constexpr const char* kSchemaVersion = "1";
constexpr const char* kCreateSchema =
    "BEGIN;"
    "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL)"
    " WITHOUT ROWID;"
    "PRAGMA user_version = 1;"
    "COMMIT;";
// What PRAGMA table_info(settings) reports for the table above, as name:type:pk per column.
constexpr std::string_view kExpectedColumns = "key:TEXT:1,type:INTEGER:0,value::0,";

/// Why a database could not be used: `damaged` means the file itself is at fault (move it aside);
/// otherwise the cause is outside the file (folder, lock, disk) and the file is left alone.
struct OpenError {
  bool damaged = false;
  std::string reason;
};

std::string columnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (text == nullptr) return {};
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

int bindText(sqlite3_stmt* statement, int index, std::string_view text) {
  if (text.size() > static_cast<size_t>(INT_MAX)) return SQLITE_TOOBIG;
  // SQLITE_STATIC: every statement is reset and its bindings cleared before `text` goes away.
  return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_STATIC);
}

/// Errors caused by the file's contents; anything else (locks, full disk, read-only media) may
/// pass, so the file is kept.
bool isDamageCode(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT: return false;
    default: return true;
  }
}

OpenError sqliteError(sqlite3* db, int code) {
  return {isDamageCode(code), db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

/// Runs a statement and collects the first column of every row as text.
int query(sqlite3* db, const char* sql, std::vector<std::string>& rows) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  StatementPtr statement(raw);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    rows.push_back(columnText(statement.get(), 0));
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::optional<OpenError> configure(sqlite3* db, Log& log) {
  std::vector<std::string> mode;
  if (int rc = query(db, "PRAGMA journal_mode=WAL", mode); rc != SQLITE_OK) {
    return sqliteError(db, rc);
  }
  if (mode.empty() || mode.front() != "wal") {
    // Some file systems lack the shared memory the write-ahead log needs. The rollback journal
    // still commits each write before it returns, only more slowly, so keep going.
    log.warning(concat("Settings: write-ahead journal unavailable, using \"",
                       mode.empty() ? "" : mode.front(), "\" instead"));
  }
  std::vector<std::string> ignored;
  if (int rc = query(db, "PRAGMA synchronous=NORMAL", ignored); rc != SQLITE_OK) {
    return sqliteError(db, rc);
  }
  return std::nullopt;
}

std::optional<OpenError> checkIntegrity(sqlite3* db) {
  std::vector<std::string> result;
  if (int rc = query(db, "PRAGMA quick_check", result); rc != SQLITE_OK) {
    return sqliteError(db, rc);
  }
  if (result.size() != 1 || result.front() != "ok") {
    return OpenError{true,
                     concat("integrity check failed: ", result.empty() ? "" : result.front())};
  }
  return std::nullopt;
}

/// Checks, without writing, that the database is ours or empty (`empty` tells which).
std::optional<OpenError> checkSchema(sqlite3* db, bool& empty) {
  std::vector<std::string> version;
  std::vector<std::string> objects;
  int rc = query(db, "PRAGMA user_version", version);
  if (rc == SQLITE_OK) rc = query(db, "SELECT count(*) FROM sqlite_schema", objects);
  if (rc != SQLITE_OK) return sqliteError(db, rc);
  empty = version.size() == 1 && version[0] == "0" && objects.size() == 1 && objects[0] == "0";
  if (empty) return std::nullopt;
  if (version.size() != 1 || version[0] != kSchemaVersion) {
    return OpenError{true, concat("unexpected schema version ", version.empty() ? "" : version[0])};
  }
  sqlite3_stmt* raw = nullptr;
  rc = sqlite3_prepare_v2(db, "PRAGMA table_info(settings)", -1, &raw, nullptr);
  StatementPtr statement(raw);
  if (rc != SQLITE_OK) return sqliteError(db, rc);
  std::string columns;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    columns += concat(columnText(statement.get(), 1), ":", columnText(statement.get(), 2), ":",
                      columnText(statement.get(), 5), ",");
  }
  if (rc != SQLITE_DONE) return sqliteError(db, rc);
  if (columns != kExpectedColumns) return OpenError{true, "unexpected table layout"};
  return std::nullopt;
}

std::optional<OpenError> createSchema(sqlite3* db) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, kCreateSchema, nullptr, nullptr, &message);
  const std::string reason = message != nullptr ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  if (rc == SQLITE_OK) return std::nullopt;
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  // Failing to fill an empty file is not a sign of damage: keep the file.
  return OpenError{false, concat("cannot create the settings table: ", reason)};
}

std::optional<SettingValue> decodeValue(sqlite3_stmt* row) {
  const int64_t type = sqlite3_column_int64(row, 1);
  const int storage = sqlite3_column_type(row, 2);
  if (type == static_cast<int>(ValueType::Text) && storage == SQLITE_TEXT) {
    return SettingValue(columnText(row, 2));
  }
  if (storage != SQLITE_INTEGER) return std::nullopt;
  const int64_t number = sqlite3_column_int64(row, 2);
  if (type == static_cast<int>(ValueType::Int) && number >= INT32_MIN && number <= INT32_MAX) {
    return SettingValue(static_cast<int32_t>(number));
  }
  if (type == static_cast<int>(ValueType::Float) && number >= 0 && number <= UINT32_MAX) {
    return SettingValue(std::bit_cast<float>(static_cast<uint32_t>(number)));
  }
  return std::nullopt;
}

/// An open database with its reusable statements.
struct Connection {
  DbPtr db;
  StatementPtr upsert;
  StatementPtr erase;
  StatementPtr eraseAll;
};

std::optional<OpenError> prepareStatements(Connection& connection) {
  const std::pair<StatementPtr*, const char*> statements[] = {
      {&connection.upsert, "INSERT OR REPLACE INTO settings(key, type, value) VALUES(?1, ?2, ?3)"},
      {&connection.erase, "DELETE FROM settings WHERE key = ?1"},
      {&connection.eraseAll, "DELETE FROM settings"},
  };
  for (const auto& [target, sql] : statements) {
    sqlite3_stmt* raw = nullptr;
    const int rc =
        sqlite3_prepare_v3(connection.db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    target->reset(raw);
    if (rc != SQLITE_OK) return sqliteError(connection.db.get(), rc);
  }
  return std::nullopt;
}

/// Loads every row; a row whose value cannot be decoded is skipped with a warning.
std::optional<OpenError> loadValues(sqlite3* db, Cache& values, Log& log) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings", -1, &raw, nullptr);
  StatementPtr statement(raw);
  if (rc != SQLITE_OK) return sqliteError(db, rc);
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    std::string key = columnText(statement.get(), 0);
    if (auto value = decodeValue(statement.get())) {
      values.insert_or_assign(std::move(key), std::move(*value));
    } else {
      log.warning(concat("Settings: ignoring \"", key, "\": its stored value is unreadable"));
    }
  }
  if (rc != SQLITE_DONE) return sqliteError(db, rc);
  return std::nullopt;
}

/// Opens `path` and loads its values; on failure `values` may hold a partial load.
std::variant<Connection, OpenError> tryOpen(const std::filesystem::path& path, Cache& values,
                                            Log& log) {
  std::error_code ec;
  // A failure to open a file that is not there yet says nothing about damage.
  const bool existed = std::filesystem::exists(path, ec);
  Connection connection;
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  connection.db.reset(raw);
  std::optional<OpenError> error;
  if (rc != SQLITE_OK) {
    error = sqliteError(raw, rc);
  } else {
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // Closing would otherwise delete the -wal and -shm files, even those of a damaged file that
    // is about to be moved aside with them; allowed again once the file proves good.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (sqlite3_db_readonly(raw, "main") == 1) error = OpenError{false, "the file is read-only"};
    // Nothing is written before the file is known to be ours: a foreign file is moved aside as
    // it was found.
    bool empty = false;
    if (!error) error = checkIntegrity(raw);
    if (!error) error = checkSchema(raw, empty);
    if (!error) error = configure(raw, log);
    if (!error && empty) error = createSchema(raw);
    if (!error) error = prepareStatements(connection);
    if (!error) error = loadValues(raw, values, log);
  }
  if (!error) {
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return connection;
  }
  error->damaged = error->damaged && existed;
  return *error;
}

std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// A leftover journal next to a fresh database would be replayed into it, so they move together.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix) {
  std::filesystem::path result = path;
  result += suffix;
  return result;
}

bool nameTaken(const std::filesystem::path& candidate) {
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return true;
  for (const char* suffix : kCompanionSuffixes) {
    if (std::filesystem::exists(std::filesystem::symlink_status(withSuffix(candidate, suffix), ec)))
      return true;
  }
  return false;
}

/// Renames the database and its companion files to `<name>.damaged-<time>[-N]`.
std::variant<std::filesystem::path, std::string> moveAside(const std::filesystem::path& path) {
  const std::filesystem::path base = withSuffix(path, concat(".damaged-", timestamp()));
  std::filesystem::path target = base;
  for (int counter = 2; nameTaken(target); ++counter) {
    target = withSuffix(base, concat("-", std::to_string(counter)));
  }
  std::error_code ec;
  std::filesystem::rename(path, target, ec);
  if (ec) return ec.message();
  for (const char* suffix : kCompanionSuffixes) {
    const std::filesystem::path companion = withSuffix(path, suffix);
    if (!std::filesystem::exists(std::filesystem::symlink_status(companion, ec))) continue;
    std::filesystem::rename(companion, withSuffix(target, suffix), ec);
    if (ec) std::filesystem::remove(companion, ec);
    if (ec) return concat("cannot move \"", companion.string(), "\": ", ec.message());
  }
  return target;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MemorySettingsStore

int32_t MemorySettingsStore::getInt(std::string_view key, int32_t defaultValue) const {
  return readAs(values_, key, defaultValue);
}

float MemorySettingsStore::getFloat(std::string_view key, float defaultValue) const {
  return readAs(values_, key, defaultValue);
}

std::string MemorySettingsStore::getString(std::string_view key,
                                           std::string_view defaultValue) const {
  return readAs(values_, key, std::string(defaultValue));
}

bool MemorySettingsStore::hasKey(std::string_view key) const { return values_.contains(key); }

std::optional<SettingValue> MemorySettingsStore::find(std::string_view key) const {
  return findIn(values_, key);
}

bool MemorySettingsStore::setInt(std::string_view key, int32_t value) {
  storeIn(values_, key, value);
  return true;
}

bool MemorySettingsStore::setFloat(std::string_view key, float value) {
  storeIn(values_, key, value);
  return true;
}

bool MemorySettingsStore::setString(std::string_view key, std::string_view value) {
  storeIn(values_, key, std::string(value));
  return true;
}

bool MemorySettingsStore::deleteKey(std::string_view key) {
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  return true;
}

bool MemorySettingsStore::deleteAll() {
  values_.clear();
  return true;
}

// ---------------------------------------------------------------------------------------------
// SqliteSettingsStore

struct SqliteSettingsStore::Impl {
  Impl(std::filesystem::path p, Log& l) : path(std::move(p)), log(l) {}

  /// Steps a bound write statement and leaves it ready for reuse.
  bool run(sqlite3_stmt* statement, int bindResult, std::string_view action, std::string_view key) {
    int rc = bindResult;
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    const std::string reason = rc == SQLITE_DONE ? "" : sqlite3_errmsg(connection.db.get());
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc == SQLITE_DONE) return true;
    log.error(concat("Settings: cannot ", action, " \"", key, "\" in \"", path.string(),
                     "\": ", bindResult != SQLITE_OK ? std::string(sqlite3_errstr(rc)) : reason));
    return false;
  }

  /// The value takes effect for this session either way; the result tells whether it was saved.
  bool write(std::string_view key, SettingValue value) {
    sqlite3_stmt* statement = connection.upsert.get();
    if (statement == nullptr) {
      storeIn(values, key, std::move(value));
      return false;  // memory only: the reason was logged once at open
    }
    int rc = bindText(statement, 1, key);
    if (const auto* number = std::get_if<int32_t>(&value)) {
      if (rc == SQLITE_OK) rc = sqlite3_bind_int(statement, 2, static_cast<int>(ValueType::Int));
      if (rc == SQLITE_OK) rc = sqlite3_bind_int(statement, 3, *number);
    } else if (const auto* real = std::get_if<float>(&value)) {
      // Stored as its bit pattern: a REAL column would turn NaN into NULL and lose -0.0.
      if (rc == SQLITE_OK) rc = sqlite3_bind_int(statement, 2, static_cast<int>(ValueType::Float));
      if (rc == SQLITE_OK) rc = sqlite3_bind_int64(statement, 3, std::bit_cast<uint32_t>(*real));
    } else {
      if (rc == SQLITE_OK) rc = sqlite3_bind_int(statement, 2, static_cast<int>(ValueType::Text));
      if (rc == SQLITE_OK) rc = bindText(statement, 3, std::get<std::string>(value));
    }
    const bool saved = run(statement, rc, "save", key);
    storeIn(values, key, std::move(value));
    return saved;
  }

  bool erase(std::string_view key) {
    if (auto it = values.find(key); it != values.end()) values.erase(it);
    sqlite3_stmt* statement = connection.erase.get();
    if (statement == nullptr) return false;
    return run(statement, bindText(statement, 1, key), "delete", key);
  }

  bool eraseAll() {
    values.clear();
    sqlite3_stmt* statement = connection.eraseAll.get();
    if (statement == nullptr) return false;
    return run(statement, SQLITE_OK, "delete", "all settings");
  }

  std::filesystem::path path;
  Log& log;
  Connection connection;  // empty when working from memory only
  Cache values;
};

namespace {

/// Opens the store's file, moving a damaged one aside; leaves the connection empty on failure.
void openInto(SqliteSettingsStore::Impl& impl) {
  const std::string name = concat("\"", impl.path.string(), "\"");
  // tryOpen closes the file when it fails, so a damaged one can be renamed right away.
  auto attempt = tryOpen(impl.path, impl.values, impl.log);
  if (auto* error = std::get_if<OpenError>(&attempt); error != nullptr && error->damaged) {
    const std::string reason = error->reason;
    impl.values.clear();
    auto moved = moveAside(impl.path);
    if (auto* why = std::get_if<std::string>(&moved)) {
      impl.log.error(concat("Settings database ", name, " is unusable (", reason,
                            ") and could not be moved aside (", *why,
                            "); settings will not be saved this session"));
      return;
    }
    impl.log.error(concat("Settings database ", name, " is damaged (", reason, "); moved it to \"",
                          std::get<std::filesystem::path>(moved).string(),
                          "\" and starting with empty settings"));
    attempt = tryOpen(impl.path, impl.values, impl.log);
  }
  if (auto* connection = std::get_if<Connection>(&attempt)) {
    impl.connection = std::move(*connection);
    return;
  }
  impl.values.clear();
  impl.log.error(concat("Cannot open settings database ", name, " (",
                        std::get<OpenError>(attempt).reason,
                        "); settings will not be saved this session"));
}

}  // namespace

std::unique_ptr<SqliteSettingsStore> SqliteSettingsStore::open(const std::filesystem::path& path,
                                                               Log& log) {
  auto impl = std::make_unique<Impl>(path, log);
  std::error_code ec;
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
  }
  if (ec) {
    log.error(concat("Cannot create settings folder \"", folder.string(), "\" (", ec.message(),
                     "); settings will not be saved this session"));
  } else {
    openInto(*impl);
  }
  return std::unique_ptr<SqliteSettingsStore>(new SqliteSettingsStore(std::move(impl)));
}

SqliteSettingsStore::SqliteSettingsStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SqliteSettingsStore::~SqliteSettingsStore() = default;

int32_t SqliteSettingsStore::getInt(std::string_view key, int32_t defaultValue) const {
  return readAs(impl_->values, key, defaultValue);
}

float SqliteSettingsStore::getFloat(std::string_view key, float defaultValue) const {
  return readAs(impl_->values, key, defaultValue);
}

std::string SqliteSettingsStore::getString(std::string_view key,
                                           std::string_view defaultValue) const {
  return readAs(impl_->values, key, std::string(defaultValue));
}

bool SqliteSettingsStore::hasKey(std::string_view key) const { return impl_->values.contains(key); }

std::optional<SettingValue> SqliteSettingsStore::find(std::string_view key) const {
  return findIn(impl_->values, key);
}

std::map<std::string, SettingValue> SqliteSettingsStore::all() const {
  return {impl_->values.begin(), impl_->values.end()};
}

bool SqliteSettingsStore::setInt(std::string_view key, int32_t value) {
  return impl_->write(key, value);
}

bool SqliteSettingsStore::setFloat(std::string_view key, float value) {
  return impl_->write(key, value);
}

bool SqliteSettingsStore::setString(std::string_view key, std::string_view value) {
  return impl_->write(key, std::string(value));
}

bool SqliteSettingsStore::deleteKey(std::string_view key) { return impl_->erase(key); }

bool SqliteSettingsStore::deleteAll() { return impl_->eraseAll(); }

bool SqliteSettingsStore::persistent() const { return impl_->connection.db != nullptr; }

const std::filesystem::path& SqliteSettingsStore::path() const { return impl_->path; }

std::filesystem::path defaultDataDirectory() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && std::filesystem::path(dataHome).is_absolute()) {
    return std::filesystem::path(dataHome) / "lastconvoy";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / "lastconvoy";
  }
  return "lastconvoy-data";
}

}  // namespace engine
