// Key-value settings store: 32-bit integers, 32-bit floats and texts under text keys.
// Reads are served from memory; every write is durable when the call returns.
#pragma once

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
  std::map<std::string, SettingValue, std::less<>> values_;
};

/// Persists to an SQLite database (WAL journal, one transaction per write).
/// A damaged or unreadable database is moved aside with a logged error and the store starts empty.
class SqliteSettingsStore final : public SettingsStore {
 public:
  /// Opens (creating if needed) the database at `path`. Never throws; on total failure
  /// (for example an unwritable folder) it logs and works from memory only.
  static std::unique_ptr<SqliteSettingsStore> open(const std::filesystem::path& path, Log& log);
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

  /// False when the store fell back to memory only.
  bool persistent() const;
  const std::filesystem::path& path() const;

  struct Impl;

 private:
  explicit SqliteSettingsStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// The default folder for saved progress: $XDG_DATA_HOME/lastconvoy or ~/.local/share/lastconvoy.
std::filesystem::path defaultDataDirectory();

}  // namespace engine
