#include "engine/settings/settings_sqlite.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <random>
#include <system_error>

#include "engine/core/log.h"

namespace engine::settings_detail {
namespace {

constexpr const char* kSchemaVersion = "1";
constexpr const char* kCreateSettings =
    "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL)"
    " WITHOUT ROWID;"
    "PRAGMA user_version = 1;";
// Holds the database's identity. Older builds look at nothing but the settings table, so they
// still open files that have it.
constexpr const char* kCreateStoreInfo =
    "CREATE TABLE IF NOT EXISTS store_info(name TEXT PRIMARY KEY NOT NULL, value NOT NULL)"
    " WITHOUT ROWID;";
// What PRAGMA table_info reports for the tables above, as name:type:pk per column.
constexpr std::string_view kSettingsColumns = "key:TEXT:1,type:INTEGER:0,value::0,";
constexpr std::string_view kStoreInfoColumns = "name:TEXT:1,value::0,";
constexpr size_t kIdentityLength = 32;  // hexadecimal digits of 128 random bits
constexpr size_t kNotesShown = 5;
// SQLite refuses to read any key or value longer than this, so a huge row is never loaded; the
// floor keeps the schema's own text readable whatever the caps.
constexpr size_t kSqliteLengthFloor = 4096;
constexpr size_t kRowOverhead = 64;  // a row's header and type tag

std::string columnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (text == nullptr) return {};
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

OpenError sqliteError(sqlite3* db, int code) {
  return {isDamageCode(code), db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code), code};
}

StatementPtr prepare(sqlite3* db, const char* sql, int& rc) {
  sqlite3_stmt* raw = nullptr;
  rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  return StatementPtr(raw);
}

/// Runs a statement and collects the first column of every row as text.
int query(sqlite3* db, const char* sql, std::vector<std::string>& rows) {
  int rc = SQLITE_OK;
  StatementPtr statement = prepare(db, sql, rc);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    rows.push_back(columnText(statement.get(), 0));
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::optional<OpenError> exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  const std::string reason = message != nullptr ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  if (rc == SQLITE_OK) return std::nullopt;
  return OpenError{isDamageCode(rc), reason};
}

/// A URI naming `path` for SQLite, with every byte outside the unreserved set escaped.
std::string mainFileUri(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  std::string uri = "file:";
  for (const char c : absolute.lexically_normal().string()) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || std::string_view("-._~/").find(c) != std::string_view::npos) {
      uri += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      uri += escaped;
    }
  }
  // immutable: no locks and no write-ahead log, only what the main file holds.
  return uri + "?immutable=1";
}

/// An integrity finding that is really a page the check could not read (a disk fault).
bool isUnreadablePage(std::string_view line) {
  if (line.find("failed to get page") != std::string_view::npos) return true;
  constexpr std::string_view marker = "error code=";
  const size_t at = line.find(marker);
  if (at == std::string_view::npos) return false;
  int code = 0;
  const char* begin = line.data() + at + marker.size();
  const auto [end, error] = std::from_chars(begin, line.data() + line.size(), code);
  return error == std::errc() && end != begin && !isDamageCode(code);
}

std::string columnsOf(sqlite3* db, const char* pragma, int& rc) {
  StatementPtr statement = prepare(db, pragma, rc);
  if (rc != SQLITE_OK) return {};
  std::string columns;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    columns += concat(columnText(statement.get(), 1), ":", columnText(statement.get(), 2), ":",
                      columnText(statement.get(), 5), ",");
  }
  if (rc == SQLITE_DONE) rc = SQLITE_OK;
  return columns;
}

bool hasStoreInfo(sqlite3* db, int& rc) {
  std::vector<std::string> found;
  rc = query(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'store_info'", found);
  return !found.empty();
}

std::string newIdentity() {
  uint64_t high = 0;
  uint64_t low = 0;
  try {
    std::random_device device;
    high = (uint64_t{device()} << 32) ^ device();
    low = (uint64_t{device()} << 32) ^ device();
  } catch (const std::exception&) {
    // No entropy source: the clock and an address still tell files apart.
    const auto now =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto where = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&high));
    std::seed_seq seed{static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32),
                       static_cast<uint32_t>(where), static_cast<uint32_t>(where >> 32)};
    std::mt19937_64 fallback(seed);
    high = fallback();
    low = fallback();
  }
  char text[kIdentityLength + 1];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(high),
                static_cast<unsigned long long>(low));
  return text;
}

bool validIdentity(std::string_view text) {
  return text.size() == kIdentityLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

const char* storageName(int storage) {
  switch (storage) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real number";
    case SQLITE_TEXT: return "a text";
    case SQLITE_BLOB: return "a blob";
    default: return "nothing";
  }
}

/// Why a stored value cannot be read.
struct Unreadable {
  std::string why;
};

/// The value of a row, or why it cannot be read.
std::variant<SettingValue, Unreadable> decodeValue(sqlite3_stmt* row,
                                                   const SettingsLimits& limits) {
  if (sqlite3_column_type(row, 1) != SQLITE_INTEGER)
    return Unreadable{"its type tag is not a number"};
  const int64_t type = sqlite3_column_int64(row, 1);
  const int storage = sqlite3_column_type(row, 2);
  if (type == static_cast<int>(ValueType::Text)) {
    if (storage != SQLITE_TEXT)
      return Unreadable{concat("a text stored as ", storageName(storage))};
    std::string text = columnText(row, 2);
    if (text.size() > limits.maxTextBytes) {
      return Unreadable{
          concat("a text longer than ", std::to_string(limits.maxTextBytes), " bytes")};
    }
    return SettingValue(std::move(text));
  }
  if (type != static_cast<int>(ValueType::Int) && type != static_cast<int>(ValueType::Float)) {
    return Unreadable{concat("unknown type tag ", std::to_string(type))};
  }
  const bool isInt = type == static_cast<int>(ValueType::Int);
  if (storage != SQLITE_INTEGER) {
    return Unreadable{
        concat(isInt ? "an integer" : "a float", " stored as ", storageName(storage))};
  }
  const int64_t number = sqlite3_column_int64(row, 2);
  if (isInt && number >= INT32_MIN && number <= INT32_MAX) {
    return SettingValue(static_cast<int32_t>(number));
  }
  if (!isInt && number >= 0 && number <= UINT32_MAX) {
    return SettingValue(std::bit_cast<float>(static_cast<uint32_t>(number)));
  }
  return Unreadable{
      concat(std::to_string(number), " is out of range for ", isInt ? "an integer" : "a float")};
}

void noteDamage(LoadReport& report, std::string key, std::string_view why, bool keyKnown) {
  ++report.damagedRows;
  if (report.damageNotes.size() < kNotesShown) {
    report.damageNotes.push_back(
        keyKnown ? concat("\"", key.substr(0, 64), key.size() > 64 ? "...\"" : "\"", " (", why, ")")
                 : std::string(why));
  }
  if (keyKnown) report.damagedKeys.insert(std::move(key));
}

/// Looks at one row; false when the caps say to stop reading.
bool takeRow(sqlite3_stmt* row, const SettingsLimits& limits, Cache& values, LoadReport& report) {
  std::string key = columnText(row, 0);
  if (sqlite3_column_type(row, 0) != SQLITE_TEXT) {
    noteDamage(report, std::move(key), "its key is not a text", true);
    return true;
  }
  if (key.size() > limits.maxKeyBytes) {
    noteDamage(report, std::move(key),
               concat("a key longer than ", std::to_string(limits.maxKeyBytes), " bytes"), true);
    return true;
  }
  auto decoded = decodeValue(row, limits);
  if (auto* unreadable = std::get_if<Unreadable>(&decoded)) {
    noteDamage(report, std::move(key), unreadable->why, true);
    return true;
  }
  auto& value = std::get<SettingValue>(decoded);
  if (values.contains(key)) {
    noteDamage(report, std::move(key), "stored twice", false);
    return true;
  }
  const size_t bytes = entryBytes(key, value);
  if (report.totalBytes + bytes > limits.maxTotalBytes) {
    report.truncated = concat("holds more than ", std::to_string(limits.maxTotalBytes),
                              " bytes of keys and values");
    return false;
  }
  report.totalBytes += bytes;
  values.emplace(std::move(key), std::move(value));
  return true;
}

/// A row SQLite refused to read because a key or value is beyond its length limit.
void noteOversizedRow(sqlite3* db, int64_t offset, const SettingsLimits& limits,
                      LoadReport& report) {
  int rc = SQLITE_OK;
  StatementPtr keyOnly = prepare(db, "SELECT key FROM settings LIMIT 1 OFFSET ?1", rc);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int64(keyOnly.get(), 1, offset);
  if (rc == SQLITE_OK) rc = sqlite3_step(keyOnly.get());
  const std::string tooLong =
      concat("a value longer than ", std::to_string(limits.maxTextBytes), " bytes");
  if (rc == SQLITE_ROW && sqlite3_column_type(keyOnly.get(), 0) == SQLITE_TEXT &&
      static_cast<size_t>(sqlite3_column_bytes(keyOnly.get(), 0)) <= limits.maxKeyBytes) {
    noteDamage(report, columnText(keyOnly.get(), 0), tooLong, true);
  } else {
    noteDamage(report, {}, "a row whose key is too long to read", false);
  }
}

}  // namespace

bool isDamageCode(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::variant<DbPtr, OpenError> openDatabase(const std::filesystem::path& path, OpenMode mode,
                                            const SettingsOpenOptions& options) {
  std::string name = path.string();
  int flags = SQLITE_OPEN_READONLY;
  if (mode == OpenMode::Write) flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (mode == OpenMode::MainFileOnly) {
    flags |= SQLITE_OPEN_URI;
    name = mainFileUri(path);
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags,
                                 options.vfs.empty() ? nullptr : options.vfs.c_str());
  DbPtr db(raw);
  if (rc != SQLITE_OK) return sqliteError(raw, rc);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, options.busyTimeoutMs);
  // Closing would otherwise checkpoint and delete the -wal and -shm files, even those of a
  // damaged file that is about to be moved aside with them; allowed again once the file proves
  // good.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // The file may come from anywhere: no schema-defined code runs, and no SQL can corrupt it.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // The limit also bounds a whole row, so it leaves room for the longest key and value together.
  const size_t longest = std::max(
      options.limits.maxKeyBytes + options.limits.maxTextBytes + kRowOverhead, kSqliteLengthFloor);
  sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, static_cast<int>(std::min<size_t>(longest, INT_MAX)));
  return db;
}

std::optional<OpenError> checkIntegrity(sqlite3* db) {
  std::vector<std::string> result;
  if (int rc = query(db, "PRAGMA quick_check", result); rc != SQLITE_OK) {
    return sqliteError(db, rc);
  }
  if (result.size() == 1 && result.front() == "ok") return std::nullopt;
  // The check lists a page it could not read among its findings; that is the disk's fault.
  for (const std::string& line : result) {
    if (isUnreadablePage(line)) return OpenError{false, concat("cannot read the file: ", line)};
  }
  return OpenError{true, concat("integrity check failed: ", result.empty() ? "" : result.front())};
}

std::variant<SchemaState, OpenError> checkSchema(sqlite3* db) {
  std::vector<std::string> version;
  std::vector<std::string> objects;
  int rc = query(db, "PRAGMA user_version", version);
  if (rc == SQLITE_OK) {
    rc = query(db, "SELECT type || ' ' || name FROM sqlite_schema ORDER BY name LIMIT 8", objects);
  }
  if (rc != SQLITE_OK) return sqliteError(db, rc);
  if (version.size() == 1 && version[0] == "0" && objects.empty()) return SchemaState::Empty;
  if (version.size() != 1 || version[0] != kSchemaVersion) {
    return OpenError{true, concat("unexpected schema version ", version.empty() ? "" : version[0])};
  }
  // Only the store's own tables: nothing else (a trigger, an index) may run on its writes.
  for (const std::string& object : objects) {
    if (object != "table settings" && object != "table store_info") {
      return OpenError{true, concat("unexpected schema object \"", object, "\"")};
    }
  }
  if (columnsOf(db, "PRAGMA table_info(settings)", rc) != kSettingsColumns) {
    if (rc != SQLITE_OK) return sqliteError(db, rc);
    return OpenError{true, "unexpected table layout"};
  }
  if (!hasStoreInfo(db, rc)) {
    if (rc != SQLITE_OK) return sqliteError(db, rc);
    return SchemaState::NoIdentity;
  }
  if (columnsOf(db, "PRAGMA table_info(store_info)", rc) != kStoreInfoColumns) {
    if (rc != SQLITE_OK) return sqliteError(db, rc);
    return OpenError{true, "unexpected layout of the store_info table"};
  }
  auto identity = readIdentity(db);
  if (auto* error = std::get_if<OpenError>(&identity)) return *error;
  return std::get<std::string>(identity).empty() ? SchemaState::NoIdentity : SchemaState::Complete;
}

std::variant<std::string, OpenError> completeSchema(sqlite3* db, SchemaState state) {
  if (state == SchemaState::Complete) return readIdentity(db);
  std::vector<std::string> mode;
  if (int rc = query(db, "PRAGMA journal_mode=DELETE", mode); rc != SQLITE_OK) {
    return sqliteError(db, rc);
  }
  if (mode.size() != 1 || mode[0] != "delete") {
    return OpenError{false, "cannot leave the write-ahead log: the file is in use"};
  }
  const std::string identity = newIdentity();
  std::optional<OpenError> error = exec(db, "BEGIN IMMEDIATE");
  if (!error && state == SchemaState::Empty) error = exec(db, kCreateSettings);
  if (!error) error = exec(db, kCreateStoreInfo);
  if (!error) {
    int rc = SQLITE_OK;
    StatementPtr insert =
        prepare(db, "INSERT OR REPLACE INTO store_info(name, value) VALUES('identity', ?1)", rc);
    if (rc == SQLITE_OK) {
      rc = sqlite3_bind_text(insert.get(), 1, identity.c_str(), -1, SQLITE_TRANSIENT);
    }
    if (rc == SQLITE_OK) rc = sqlite3_step(insert.get());
    if (rc != SQLITE_DONE) error = sqliteError(db, rc);
  }
  if (!error) error = exec(db, "COMMIT");
  if (!error) return identity;
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  // Failing to fill a file is a fault of the disk (or of a lock), not a sign of damage.
  return OpenError{false, concat("cannot create the store's tables: ", error->reason)};
}

std::variant<std::string, OpenError> readIdentity(sqlite3* db) {
  int rc = SQLITE_OK;
  if (!hasStoreInfo(db, rc)) {
    if (rc != SQLITE_OK) return sqliteError(db, rc);
    return std::string();
  }
  std::vector<std::string> found;
  rc = query(db, "SELECT value FROM store_info WHERE name = 'identity' AND typeof(value) = 'text'",
             found);
  if (rc != SQLITE_OK) return sqliteError(db, rc);
  if (found.size() != 1 || !validIdentity(found[0])) return std::string();
  return found[0];
}

std::variant<std::string, OpenError> readMainFileIdentity(const std::filesystem::path& path,
                                                          const SettingsOpenOptions& options) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0) return std::string();
  auto opened = openDatabase(path, OpenMode::MainFileOnly, options);
  if (auto* error = std::get_if<OpenError>(&opened)) return *error;
  return readIdentity(std::get<DbPtr>(opened).get());
}

std::optional<OpenError> enableWal(sqlite3* db, Log& log) {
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

std::optional<OpenError> loadValues(sqlite3* db, const SettingsLimits& limits, Cache& values,
                                    LoadReport& report) {
  int rc = SQLITE_OK;
  // OFFSET skips rows without reading their columns, so a scan can resume after a row that
  // SQLite refused to read.
  StatementPtr rows = prepare(db, "SELECT key, type, value FROM settings LIMIT -1 OFFSET ?1", rc);
  if (rc != SQLITE_OK) return sqliteError(db, rc);
  int64_t examined = 0;
  const auto full = [&] {
    if (static_cast<size_t>(examined) < limits.maxKeys) return false;
    report.truncated = concat("holds more than ", std::to_string(limits.maxKeys), " keys");
    return true;
  };
  for (;;) {
    sqlite3_reset(rows.get());
    rc = sqlite3_bind_int64(rows.get(), 1, examined);
    if (rc != SQLITE_OK) break;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
      if (full()) return std::nullopt;
      ++examined;
      if (!takeRow(rows.get(), limits, values, report)) return std::nullopt;
    }
    if (rc == SQLITE_DONE) return std::nullopt;
    if ((rc & 0xff) != SQLITE_TOOBIG) break;
    if (full()) return std::nullopt;
    noteOversizedRow(db, examined, limits, report);
    ++examined;
  }
  values.clear();
  return sqliteError(db, rc);
}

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

std::optional<std::string> copyDatabase(sqlite3* db, const std::filesystem::path& target,
                                        const SettingsOpenOptions& options) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(target.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           options.vfs.empty() ? nullptr : options.vfs.c_str());
  DbPtr copy(raw);
  std::string reason;
  if (rc == SQLITE_OK) {
    // Page by page: no value is read, so rows beyond the caps are copied as they are.
    sqlite3_backup* backup = sqlite3_backup_init(raw, "main", db, "main");
    if (backup != nullptr) {
      rc = sqlite3_backup_step(backup, -1);
      const int finished = sqlite3_backup_finish(backup);
      if (rc == SQLITE_DONE) rc = finished;
    } else {
      rc = sqlite3_errcode(raw);
    }
  }
  // The copy takes the source's write-ahead mode; one self-contained file is easier to keep.
  std::vector<std::string> mode;
  if (rc == SQLITE_OK) rc = query(raw, "PRAGMA journal_mode=DELETE", mode);
  if (rc == SQLITE_OK) return std::nullopt;
  reason = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
  copy.reset();
  std::error_code ec;
  std::filesystem::remove(target, ec);  // a partial copy of our own making
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::filesystem::remove(withSuffix(target, suffix), ec);
  }
  return reason;
}

}  // namespace engine::settings_detail
