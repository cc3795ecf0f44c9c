#include "engine/settings/settings_store.h"

#include <bit>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/settings/settings_sqlite.h"

namespace engine {

namespace sd = settings_detail;
using sd::concat;

namespace {

using Cache = sd::Cache;

template <typename T>
T valueOr(const SettingValue* stored, T defaultValue) {
  if (stored == nullptr) return defaultValue;
  if (const T* value = std::get_if<T>(stored)) return *value;
  return defaultValue;
}

template <typename T>
T readAs(const Cache& values, std::string_view key, T defaultValue) {
  auto it = values.find(key);
  return valueOr(it == values.end() ? nullptr : &it->second, std::move(defaultValue));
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

}  // namespace

size_t sd::entryBytes(std::string_view key, const SettingValue& value) {
  const auto* text = std::get_if<std::string>(&value);
  return key.size() + (text != nullptr ? text->size() : sizeof(int32_t));
}

std::optional<std::string> sd::refusal(const Cache& values, size_t totalBytes,
                                       const SettingsLimits& limits, std::string_view key,
                                       const SettingValue& value, size_t otherRows,
                                       bool blockNewKeys) {
  if (key.size() > limits.maxKeyBytes) {
    return concat("the key is longer than ", std::to_string(limits.maxKeyBytes), " bytes");
  }
  const auto* text = std::get_if<std::string>(&value);
  if (text != nullptr && text->size() > limits.maxTextBytes) {
    return concat("the text is longer than ", std::to_string(limits.maxTextBytes), " bytes");
  }
  const auto it = values.find(key);
  const size_t replaced = it == values.end() ? 0 : entryBytes(it->first, it->second);
  if (it == values.end()) {
    if (blockNewKeys) return std::string("the store holds keys that were not read");
    if (values.size() + otherRows >= limits.maxKeys) {
      return concat("the store already holds ", std::to_string(limits.maxKeys), " keys");
    }
  }
  if (totalBytes - replaced + entryBytes(key, value) > limits.maxTotalBytes) {
    return concat("the store would hold more than ", std::to_string(limits.maxTotalBytes),
                  " bytes");
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// MemorySettingsStore

bool MemorySettingsStore::fits(std::string_view key, const SettingValue& value) const {
  size_t total = 0;
  for (const auto& [k, v] : values_) total += sd::entryBytes(k, v);
  return !sd::refusal(values_, total, limits_, key, value, 0, false);
}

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
  if (!fits(key, value)) return false;
  storeIn(values_, key, value);
  return true;
}

bool MemorySettingsStore::setFloat(std::string_view key, float value) {
  if (!fits(key, value)) return false;
  storeIn(values_, key, value);
  return true;
}

bool MemorySettingsStore::setString(std::string_view key, std::string_view value) {
  SettingValue text{std::string(value)};
  if (!fits(key, text)) return false;
  storeIn(values_, key, std::move(text));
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
  Impl(std::filesystem::path p, Log& l, SettingsOpenOptions o)
      : path(std::move(p)), log(l), options(std::move(o)) {}

  std::string name() const { return concat("\"", path.string(), "\""); }

  void remember(std::string_view key, SettingValue value) {
    if (auto it = values.find(key); it != values.end()) {
      totalBytes -= sd::entryBytes(it->first, it->second);
      it->second = std::move(value);  // in place: what the read index points at
      totalBytes += sd::entryBytes(it->first, it->second);
      return;
    }
    totalBytes += sd::entryBytes(key, value);
    values.emplace(std::string(key), std::move(value));
    keysChanged();  // the index may hold the key as absent
  }

  void forget(std::string_view key) {
    if (auto it = values.find(key); it != values.end()) {
      totalBytes -= sd::entryBytes(it->first, it->second);
      keysChanged();  // before the value the index may point at goes
      values.erase(it);
    }
  }

  /// The stored value of `key`, or nullptr: through the read index, which keeps for each key
  /// asked for where its value is in `values` (or that it is absent).
  const SettingValue* lookup(std::string_view key) const {
    if (auto hit = readIndex.find(key); hit != readIndex.end()) return hit->second;
    auto it = values.find(key);
    const SettingValue* value = it == values.end() ? nullptr : &it->second;
    // Bounded: a caller asking for ever new absent keys must not make it grow for good.
    if (readIndex.size() >= kMaxIndexedKeys) readIndex.clear();
    readIndex.emplace(std::string(key), value);
    return value;
  }

  /// A key was added or removed (or all of them): what the index says may be wrong now. A
  /// value changed in place needs nothing, the index points at it.
  void keysChanged() { readIndex.clear(); }

  bool refuse(std::string_view action, std::string_view key, std::string_view why) {
    log.error(concat("Settings: cannot ", action, " \"", key, "\" in ", name(), ": ", why));
    return false;
  }

  /// Why writes do not reach the file this session.
  std::string offDisk() const {
    if (options.readOnly) return "the database is open for reading only";
    return concat("the database could not be opened for writing (", fault, ")");
  }

  /// Copies the database aside, once, before a write replaces or deletes what could not be read.
  bool keepCopyBeforeOverwrite(std::string_view key) {
    if (keptCopy) return true;
    const std::filesystem::path target = sd::unusedName(path, ".damaged-rows");
    if (auto error = sd::copyDatabase(connection.db.get(), target, options)) {
      return refuse("save", key,
                    concat("cannot first keep a copy of its unreadable values (", *error, ")"));
    }
    keptCopy = true;
    log.warning(concat("Settings: kept a copy of ", name(), " as \"", target.string(),
                       "\" before writing over its unreadable values"));
    return true;
  }

  bool overwritesDamage(std::string_view key) const { return damagedKeys.contains(key); }

  /// Steps a bound write statement and leaves it ready for reuse.
  bool run(sqlite3_stmt* statement, int bindResult, std::string_view action, std::string_view key) {
    int rc = bindResult;
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    const std::string reason = rc == SQLITE_DONE ? "" : sqlite3_errmsg(connection.db.get());
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc == SQLITE_DONE) return true;
    return refuse(action, key, bindResult != SQLITE_OK ? std::string(sqlite3_errstr(rc)) : reason);
  }

  /// Within the caps, the value takes effect for this session either way; the result tells
  /// whether it was saved.
  bool write(std::string_view key, SettingValue value) {
    const size_t others = damagedRows - (overwritesDamage(key) ? 1 : 0);
    if (auto why = sd::refusal(values, totalBytes, options.limits, key, value, others, truncated)) {
      return refuse("save", key, *why);
    }
    sqlite3_stmt* statement = connection.upsert.get();
    if (statement == nullptr) {
      remember(key, std::move(value));
      return refuse("save", key, offDisk());
    }
    if (overwritesDamage(key) && !keepCopyBeforeOverwrite(key)) {
      remember(key, std::move(value));
      return false;
    }
    using sd::ValueType;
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
    if (saved) settle(key);
    remember(key, std::move(value));
    return saved;
  }

  bool erase(std::string_view key) {
    forget(key);
    sqlite3_stmt* statement = connection.erase.get();
    if (statement == nullptr) return refuse("delete", key, offDisk());
    if (overwritesDamage(key) && !keepCopyBeforeOverwrite(key)) return false;
    const bool deleted = run(statement, bindText(statement, 1, key), "delete", key);
    if (deleted) settle(key);
    return deleted;
  }

  bool eraseAll() {
    keysChanged();
    values.clear();
    totalBytes = 0;
    constexpr std::string_view all = "all settings";
    sqlite3_stmt* statement = connection.eraseAll.get();
    if (statement == nullptr) return refuse("delete", all, offDisk());
    if ((damagedRows > 0 || truncated) && !keepCopyBeforeOverwrite(all)) return false;
    if (!run(statement, SQLITE_OK, "delete", all)) return false;
    damagedKeys.clear();
    damagedRows = 0;
    truncated = false;
    return true;
  }

  /// A damaged row under `key` was replaced or deleted.
  void settle(std::string_view key) {
    if (auto it = damagedKeys.find(key); it != damagedKeys.end()) {
      damagedKeys.erase(it);
      --damagedRows;
    }
  }

  static int bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    if (text.size() > static_cast<size_t>(INT_MAX)) return SQLITE_TOOBIG;
    // SQLITE_STATIC: every statement is reset and its bindings cleared before `text` goes away.
    return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_STATIC);
  }

  std::filesystem::path path;
  Log& log;
  SettingsOpenOptions options;
  sd::Connection connection;  // empty unless persistent
  Cache values;
  static constexpr size_t kMaxIndexedKeys = 4096;
  // Reads every frame (the menu's panel, the level's state) hash the key once instead of
  // comparing it with a dozen keys of the sorted map. Filled by reads, so even reads are for
  // one thread at a time (the world's).
  mutable std::unordered_map<std::string, const SettingValue*, TextKeyHash, std::equal_to<>>
      readIndex;
  size_t totalBytes = 0;
  SettingsStatus status = SettingsStatus::MemoryOnly;
  std::string problem;  // the error logged at open
  std::string fault;    // why the file cannot be written, when it cannot
  sd::KeySet damagedKeys;
  size_t damagedRows = 0;  // rows on disk that were not loaded (their keys may be unknown)
  bool truncated = false;  // the file holds more than the caps let us read
  bool keptCopy = false;
};

namespace {

using Impl = SqliteSettingsStore::Impl;

void reportError(Impl& impl, std::string message) {
  impl.log.error(message);
  if (impl.problem.empty()) impl.problem = std::move(message);
}

/// Takes in what a load found besides the values, and says so once.
void takeReport(Impl& impl, sd::LoadReport& report) {
  impl.totalBytes = report.totalBytes;
  impl.damagedKeys = std::move(report.damagedKeys);
  impl.damagedRows = report.damagedRows;
  impl.truncated = !report.truncated.empty();
  if (report.damagedRows > 0) {
    std::string notes;
    for (const std::string& note : report.damageNotes) {
      notes += concat(notes.empty() ? "" : ", ", note);
    }
    const size_t unlisted = report.damagedRows - report.damageNotes.size();
    if (unlisted > 0) notes += concat(" and ", std::to_string(unlisted), " more");
    impl.log.warning(concat("Settings: ignoring ", std::to_string(report.damagedRows),
                            " unreadable value(s) in ", impl.name(), ": ", notes));
  }
  if (impl.truncated) {
    reportError(
        impl, concat("Settings database ", impl.name(), " ", report.truncated, "; read the first ",
                     std::to_string(impl.values.size()), " and left the rest unread"));
  }
}

enum class WalVerdict { Ours, Foreign, Unknown };

/// Whether the write-ahead log beside the database belongs to it. Its owner is recorded beside
/// it; the main file's identity is read without the log. Files of older builds have neither and
/// are trusted as before.
WalVerdict checkWalOwner(Impl& impl, std::string& reason) {
  if (!sd::walHasFrames(impl.path)) return WalVerdict::Ours;
  auto identity = sd::readMainFileIdentity(impl.path, impl.options);
  if (auto* error = std::get_if<sd::OpenError>(&identity)) {
    reason = error->reason;
    // A damaged main file is moved aside together with its log.
    return error->damaged ? WalVerdict::Ours : WalVerdict::Unknown;
  }
  auto owner = sd::readWalOwner(impl.path);
  if (auto* error = std::get_if<sd::OpenError>(&owner)) {
    reason = error->reason;
    return WalVerdict::Unknown;
  }
  return std::get<std::string>(identity) == std::get<std::string>(owner) ? WalVerdict::Ours
                                                                         : WalVerdict::Foreign;
}

std::optional<sd::OpenError> makeWritable(Impl& impl, sd::Connection& connection,
                                          sd::LoadReport& report) {
  sqlite3* db = connection.db.get();
  if (sqlite3_db_readonly(db, "main") == 1) return sd::OpenError{false, "the file is read-only"};
  // Nothing is written before the file is known to be ours: a foreign file is moved aside as
  // it was found.
  if (auto error = sd::checkIntegrity(db)) return error;
  auto schema = sd::checkSchema(db);
  if (auto* error = std::get_if<sd::OpenError>(&schema)) return *error;
  auto identity = sd::completeSchema(db, std::get<sd::SchemaState>(schema));
  if (auto* error = std::get_if<sd::OpenError>(&identity)) return *error;
  if (auto error = sd::enableWal(db, impl.log)) return error;
  // The log may receive writes only once it is recorded as this database's.
  auto owner = sd::readWalOwner(impl.path);
  if (auto* error = std::get_if<sd::OpenError>(&owner)) return *error;
  if (std::get<std::string>(owner) != std::get<std::string>(identity)) {
    if (auto why = sd::writeWalOwner(impl.path, std::get<std::string>(identity))) {
      return sd::OpenError{false, *why};
    }
  }
  if (auto error = sd::prepareStatements(connection)) return error;
  std::optional<sd::OpenError> error = sd::loadValues(db, impl.options.limits, impl.values, report);
  impl.keysChanged();
  return error;
}

/// Opens the file for writing and loads its values; on failure `values` is left empty.
std::variant<sd::Connection, sd::OpenError> tryOpenForWriting(Impl& impl, sd::LoadReport& report) {
  std::error_code ec;
  // A failure to open a file that is not there yet says nothing about damage.
  const bool existed = std::filesystem::exists(impl.path, ec);
  auto opened = sd::openDatabase(impl.path, sd::OpenMode::Write, impl.options);
  std::optional<sd::OpenError> error;
  sd::Connection connection;
  if (auto* failure = std::get_if<sd::OpenError>(&opened)) {
    error = *failure;
  } else {
    connection.db = std::move(std::get<sd::DbPtr>(opened));
    error = makeWritable(impl, connection, report);
  }
  if (!error) {
    sqlite3_db_config(connection.db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return connection;
  }
  impl.keysChanged();
  impl.values.clear();
  report = {};
  error->damaged = error->damaged && existed;
  return *error;
}

/// Reads the values without writing anything; on failure `values` is left empty.
std::optional<sd::OpenError> readValues(Impl& impl, sd::OpenMode mode, sd::LoadReport& report) {
  auto opened = sd::openDatabase(impl.path, mode, impl.options);
  if (auto* error = std::get_if<sd::OpenError>(&opened)) return *error;
  sqlite3* db = std::get<sd::DbPtr>(opened).get();
  std::optional<sd::OpenError> error = sd::checkIntegrity(db);
  if (!error) {
    auto schema = sd::checkSchema(db);
    if (auto* failure = std::get_if<sd::OpenError>(&schema)) {
      error = *failure;
    } else if (std::get<sd::SchemaState>(schema) != sd::SchemaState::Empty) {
      error = sd::loadValues(db, impl.options.limits, impl.values, report);
      impl.keysChanged();
    }
  }
  if (error) {
    impl.keysChanged();
    impl.values.clear();
    report = {};
  }
  return error;
}

/// Reads what it can, for a session that will not write: through the log if it is the
/// database's own, else (or if the log cannot be read in place) the main file alone when that
/// is complete.
std::optional<sd::OpenError> readOnly(Impl& impl, bool withLog, sd::LoadReport& report) {
  auto error = readValues(impl, withLog ? sd::OpenMode::Read : sd::OpenMode::MainFileOnly, report);
  // When the log cannot be read in place (a read-only folder without its shared-memory file, a
  // full disk) but holds nothing, the main file alone is complete. Never used to get past a
  // lock: a reader that ignores locks could see a file being written.
  const int primary = error ? error->code & 0xff : SQLITE_OK;
  const bool locked =
      primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_PROTOCOL;
  if (error && !error->damaged && !locked && withLog && !sd::walHasFrames(impl.path)) {
    error = readValues(impl, sd::OpenMode::MainFileOnly, report);
  }
  return error;
}

/// After a fault that is not the file's: keep the file as it is and play on what can be read.
void fallBackToReading(Impl& impl, bool withLog) {
  std::error_code ec;
  sd::LoadReport report;
  std::optional<sd::OpenError> error;
  if (std::filesystem::exists(impl.path, ec)) error = readOnly(impl, withLog, report);
  if (!error && std::filesystem::exists(impl.path, ec)) {
    impl.status = SettingsStatus::ReadOnly;
    reportError(impl, concat("Settings database ", impl.name(), " cannot be written (", impl.fault,
                             "); using the values read from it, changes will not be ",
                             "saved this session"));
    takeReport(impl, report);
    return;
  }
  impl.status = SettingsStatus::MemoryOnly;
  reportError(impl, concat("Cannot open settings database ", impl.name(), " (", impl.fault,
                           "); using default settings, changes will not be saved this session"));
}

void openForWriting(Impl& impl) {
  std::error_code ec;
  const std::filesystem::path folder = impl.path.parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
  }
  if (ec) {
    impl.fault = ec.message();
    reportError(impl, concat("Cannot create settings folder \"", folder.string(), "\" (",
                             ec.message(), "); settings will not be saved this session"));
    return;
  }
  std::string reason;
  switch (checkWalOwner(impl, reason)) {
    case WalVerdict::Ours: break;
    case WalVerdict::Unknown:
      impl.fault = concat("cannot tell whose write-ahead log it holds: ", reason);
      return fallBackToReading(impl, true);
    case WalVerdict::Foreign: {
      auto moved = sd::setWalAside(impl.path);
      if (auto* why = std::get_if<std::string>(&moved)) {
        impl.fault = concat("cannot set aside the write-ahead log of another database: ", *why);
        return fallBackToReading(impl, false);
      }
      impl.log.warning(concat("Settings: the write-ahead log beside ", impl.name(),
                              " belongs to another database; set it aside as \"",
                              std::get<std::filesystem::path>(moved).string(),
                              "\" without replaying it"));
    }
  }
  sd::LoadReport report;
  // tryOpenForWriting closes the file when it fails, so a damaged one can be renamed right away.
  auto attempt = tryOpenForWriting(impl, report);
  if (auto* error = std::get_if<sd::OpenError>(&attempt); error != nullptr && error->damaged) {
    const std::string why = error->reason;
    auto moved = sd::moveAside(impl.path);
    if (auto* failure = std::get_if<std::string>(&moved)) {
      impl.fault = why;
      reportError(impl, concat("Settings database ", impl.name(), " is unusable (", why,
                               ") and could not be moved aside (", *failure,
                               "); settings will not be saved this session"));
      return;
    }
    reportError(impl, concat("Settings database ", impl.name(), " is damaged (", why,
                             "); moved it to \"", std::get<std::filesystem::path>(moved).string(),
                             "\" and starting with empty settings"));
    attempt = tryOpenForWriting(impl, report);
  }
  if (auto* connection = std::get_if<sd::Connection>(&attempt)) {
    impl.connection = std::move(*connection);
    impl.status = SettingsStatus::Persistent;
    takeReport(impl, report);
    return;
  }
  impl.fault = std::get<sd::OpenError>(attempt).reason;
  if (!impl.problem.empty()) {
    // Already reported: a fresh file in place of a damaged one cannot be made either.
    impl.log.error(concat("Cannot open settings database ", impl.name(), " (", impl.fault,
                          "); settings will not be saved this session"));
    return;
  }
  fallBackToReading(impl, true);
}

/// For inspection: reads without creating, writing, moving or setting aside anything.
void openForReading(Impl& impl) {
  std::error_code ec;
  impl.status = SettingsStatus::ReadOnly;
  if (!std::filesystem::exists(impl.path, ec)) return;  // nothing saved yet
  std::string reason;
  const WalVerdict verdict = checkWalOwner(impl, reason);
  if (verdict == WalVerdict::Foreign) {
    impl.log.warning(concat("Settings: ignoring the write-ahead log beside ", impl.name(),
                            ": it belongs to another database"));
  }
  sd::LoadReport report;
  std::optional<sd::OpenError> error;
  if (verdict == WalVerdict::Unknown) {
    error = sd::OpenError{false, concat("cannot tell whose write-ahead log it holds: ", reason)};
  } else {
    error = readOnly(impl, verdict == WalVerdict::Ours, report);
  }
  if (!error) return takeReport(impl, report);
  impl.status = SettingsStatus::MemoryOnly;
  impl.fault = error->reason;
  reportError(impl, error->damaged ? concat("Settings database ", impl.name(), " is damaged (",
                                            error->reason, "); left it as it is")
                                   : concat("Cannot read settings database ", impl.name(), " (",
                                            error->reason, ")"));
}

}  // namespace

std::unique_ptr<SqliteSettingsStore> SqliteSettingsStore::open(const std::filesystem::path& path,
                                                               Log& log,
                                                               const SettingsOpenOptions& options) {
  auto impl = std::make_unique<Impl>(path, log, options);
  if (options.readOnly) {
    openForReading(*impl);
  } else {
    openForWriting(*impl);
  }
  return std::unique_ptr<SqliteSettingsStore>(new SqliteSettingsStore(std::move(impl)));
}

SqliteSettingsStore::SqliteSettingsStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SqliteSettingsStore::~SqliteSettingsStore() = default;

int32_t SqliteSettingsStore::getInt(std::string_view key, int32_t defaultValue) const {
  return valueOr(impl_->lookup(key), defaultValue);
}

float SqliteSettingsStore::getFloat(std::string_view key, float defaultValue) const {
  return valueOr(impl_->lookup(key), defaultValue);
}

std::string SqliteSettingsStore::getString(std::string_view key,
                                           std::string_view defaultValue) const {
  return valueOr(impl_->lookup(key), std::string(defaultValue));
}

bool SqliteSettingsStore::hasKey(std::string_view key) const {
  return impl_->lookup(key) != nullptr;
}

std::optional<SettingValue> SqliteSettingsStore::find(std::string_view key) const {
  if (const SettingValue* value = impl_->lookup(key)) return *value;
  return std::nullopt;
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

bool SqliteSettingsStore::persistent() const { return impl_->status == SettingsStatus::Persistent; }

SettingsStatus SqliteSettingsStore::status() const { return impl_->status; }

const std::string& SqliteSettingsStore::problem() const { return impl_->problem; }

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
