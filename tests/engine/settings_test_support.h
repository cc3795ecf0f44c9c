// Shared by the settings tests: temporary folders, raw file and SQL access, exact comparisons.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/settings/settings_store.h"
#include "support/temp_folder.h"

namespace engine {

namespace fs = std::filesystem;

inline void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

using testing_support::readFile;

/// Compares file contents without printing them (they are mostly binary).
inline ::testing::AssertionResult sameBytes(const std::string& actual,
                                            const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "contents differ (" << actual.size() << " bytes, expected " << expected.size() << ")";
}

inline std::string garbage(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return bytes;
}

/// Runs SQL on a database file directly, to build files the store did not write.
inline void execSql(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

/// Compares values exactly: floats by bit pattern, so -0.0 and NaN count.
inline ::testing::AssertionResult sameValue(const std::optional<SettingValue>& actual,
                                            const SettingValue& expected) {
  if (!actual) return ::testing::AssertionFailure() << "key is missing";
  if (actual->index() != expected.index()) return ::testing::AssertionFailure() << "wrong type";
  if (const float* f = std::get_if<float>(&expected)) {
    if (std::bit_cast<uint32_t>(*f) == std::bit_cast<uint32_t>(std::get<float>(*actual))) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "float bits differ";
  }
  if (*actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "value differs";
}

/// True for "settings.db.damaged-YYYYMMDD-HHMMSS", optionally followed by "-N".
inline bool isDamagedName(std::string_view name) {
  constexpr std::string_view prefix = "settings.db.damaged-";
  constexpr std::string_view stamp = "00000000-000000";  // '0' stands for any digit
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  if (name.size() < stamp.size()) return false;
  for (size_t i = 0; i < stamp.size(); ++i) {
    if (stamp[i] == '-' ? name[i] != '-' : !std::isdigit(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  name.remove_prefix(stamp.size());
  if (name.empty()) return true;
  return name.size() >= 2 && name[0] == '-' &&
         std::all_of(name.begin() + 1, name.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

class TempDirTest : public ::testing::Test {
 protected:
  TempDirTest() { log_.clearSinks(); }

  std::unique_ptr<SqliteSettingsStore> open() { return SqliteSettingsStore::open(dbPath(), log_); }
  fs::path dbPath() const { return dir_ / "settings.db"; }

  /// Files in the folder named like a moved-aside database (companion files excluded).
  std::vector<fs::path> damagedFiles() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (isDamagedName(entry.path().filename().string())) found.push_back(entry.path());
    }
    return found;
  }

  /// Files in the folder whose name contains `fragment`.
  std::vector<fs::path> filesNamed(std::string_view fragment) const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename().string().find(fragment) != std::string::npos) {
        found.push_back(entry.path());
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  testing_support::TempFolder folder_{"settings"};
  const fs::path dir_ = folder_.path();
  Log log_;
};

/// Writes a healthy database spanning many pages.
inline void fillSettings(const fs::path& db, int count) {
  Log quiet;
  quiet.clearSinks();
  auto store = SqliteSettingsStore::open(db, quiet);
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(store->setString("key" + std::to_string(i), std::string(150, 'v')));
  }
}

}  // namespace engine
