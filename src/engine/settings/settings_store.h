// Key-value settings store: 32-bit integers, 32-bit floats and texts under text keys.
// Reads are served from memory; every write is durable when the call returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class Log;

/// A stored value: exactly one of the three kinds.
using SettingValue = std::variant<int32_t, float, std::string>;

/// What a store may hold. Writes beyond a cap are refused (false, logged); a file holding more
/// is read only up to the caps. The game's own keys are a few dozen short ones.
struct SettingsLimits {
  size_t maxKeyBytes = 256;
  size_t maxTextBytes = 64 * 1024;
  size_t maxKeys = 10000;
  size_t maxTotalBytes = 8 * 1024 * 1024;  ///< keys and values together (numbers count 4 bytes)
};

/// Abstract store; a read of an absent key (or a key stored with another type) yields the default.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  virtual int32_t getInt(std::string_view key, int32_t defaultValue = 0) const = 0;
  virtual float getFloat(std::string_view key, float defaultValue = 0.0f) const = 0;
  virtual std::string getString(std::string_view key, std::string_view defaultValue = {}) const = 0;
  virtual bool hasKey(std::string_view key) const = 0;
  /// The stored value of `key`, if any.
  virtual std::optional<SettingValue> find(std::string_view key) const = 0;
  /// Every stored key with its value, sorted by key.
  virtual std::map<std::string, SettingValue> all() const = 0;

  /// Writes; returns false (and logs) if the value could not be made durable.
  virtual bool setInt(std::string_view key, int32_t value) = 0;
  virtual bool setFloat(std::string_view key, float value) = 0;
  virtual bool setString(std::string_view key, std::string_view value) = 0;
  virtual bool deleteKey(std::string_view key) = 0;
  virtual bool deleteAll() = 0;
};

/// Keeps everything in memory only (tests, tools).
class MemorySettingsStore final : public SettingsStore {
 public:
  explicit MemorySettingsStore(SettingsLimits limits = {}) : limits_(limits) {}
  int32_t getInt(std::string_view key, int32_t defaultValue = 0) const override;
  float getFloat(std::string_view key, float defaultValue = 0.0f) const override;
  std::string getString(std::string_view key, std::string_view defaultValue = {}) const override;
  bool hasKey(std::string_view key) const override;
  std::optional<SettingValue> find(std::string_view key) const override;
  std::map<std::string, SettingValue> all() const override {
    return {values_.begin(), values_.end()};
  }
  bool setInt(std::string_view key, int32_t value) override;
  bool setFloat(std::string_view key, float value) override;
  bool setString(std::string_view key, std::string_view value) override;
  bool deleteKey(std::string_view key) override;
  bool deleteAll() override;

 private:
  bool fits(std::string_view key, const SettingValue& value) const;

  SettingsLimits limits_;
  std::map<std::string, SettingValue, std::less<>> values_;
};

/// How an opened settings database is used.
enum class SettingsStatus {
  Persistent,  ///< values read from the file; every write is saved to it
  ReadOnly,    ///< values read from the file; writes are refused on disk and kept in memory
  MemoryOnly,  ///< nothing could be read: defaults, and writes kept in memory only
};

struct SettingsOpenOptions {
  /// Inspect only: never create, write, move or set aside anything (status ReadOnly at best).
  bool readOnly = false;
  /// How long to wait for a lock held by another connection.
  int busyTimeoutMs = 2000;
  /// SQLite VFS to open the files through; empty for the default (tests inject faults with it).
  std::string vfs;
  SettingsLimits limits;
};

/// Persists to an SQLite database (WAL journal, one transaction per write).
/// Only a file that SQLite finds corrupt, or that is not a settings database, is moved aside
/// (with a logged error; the store starts empty). Any other fault (I/O error, lock, full disk,
/// read-only file or folder) leaves the file as it is: the store keeps what it could read,
/// refuses to write and logs one error. A write-ahead log that belongs to another database is
/// set aside, not replayed. Before a write replaces or deletes a value that could not be read,
/// a copy of the database is kept beside it.
class SqliteSettingsStore final : public SettingsStore {
 public:
  /// Opens (creating if needed) the database at `path`. Never throws; never fails: see status().
  [[nodiscard]] static std::unique_ptr<SqliteSettingsStore> open(
      const std::filesystem::path& path, Log& log, const SettingsOpenOptions& options = {});
  ~SqliteSettingsStore() override;

  int32_t getInt(std::string_view key, int32_t defaultValue = 0) const override;
  float getFloat(std::string_view key, float defaultValue = 0.0f) const override;
  std::string getString(std::string_view key, std::string_view defaultValue = {}) const override;
  bool hasKey(std::string_view key) const override;
  std::optional<SettingValue> find(std::string_view key) const override;
  std::map<std::string, SettingValue> all() const override;
  bool setInt(std::string_view key, int32_t value) override;
  bool setFloat(std::string_view key, float value) override;
  bool setString(std::string_view key, std::string_view value) override;
  bool deleteKey(std::string_view key) override;
  bool deleteAll() override;

  /// True when writes are saved (status() is Persistent).
  bool persistent() const;
  [[nodiscard]] SettingsStatus status() const;
  /// The error logged at open (why the store is not persistent, or why it read only part of
  /// the file); empty when there was none.
  [[nodiscard]] const std::string& problem() const;
  const std::filesystem::path& path() const;

  struct Impl;

 private:
  explicit SqliteSettingsStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// The default folder for saved progress: $XDG_DATA_HOME/lastconvoy or ~/.local/share/lastconvoy.
std::filesystem::path defaultDataDirectory();

}  // namespace engine
