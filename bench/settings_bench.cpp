// Settings store: cost of a durable write and of a cached read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/log.h"
#include "engine/settings/settings_store.h"

namespace {

namespace fs = std::filesystem;

/// A temporary folder removed when the benchmark ends.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards. On
    // failure path_ stays empty, which callers can test.
    std::string pattern = (fs::temp_directory_path() / "lc-settings-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<std::string> makeKeys(int count) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) keys.push_back("options.key" + std::to_string(i));
  return keys;
}

constexpr int kWritesPerIteration = 10000;

void BM_SettingsWrite(benchmark::State& state) {
  // Declared before the store, so it is destroyed after it: the store goes first, then its folder.
  TempDir dir;
  engine::Log log;
  if (dir.path().empty()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  auto store = engine::SqliteSettingsStore::open(dir.path() / "settings.db", log);
  if (!store->persistent()) {
    state.SkipWithError("cannot open a settings database");
    return;
  }
  const auto keys = makeKeys(100);
  int32_t value = 0;
  for (auto _ : state) {
    for (int i = 0; i < kWritesPerIteration; ++i) {
      // 100 keys and 3 types share no factor, so a key changes type on each pass: key 0 takes an
      // int at i = 0, a float at i = 100 and a string at i = 200.
      const std::string& key = keys[static_cast<size_t>(i) % keys.size()];
      bool saved = false;
      switch (i % 3) {
        // Only this case advances value; the float and string writes that follow reuse it.
        case 0: saved = store->setInt(key, ++value); break;
        case 1: saved = store->setFloat(key, static_cast<float>(value) * 0.5f); break;
        default: saved = store->setString(key, "value " + std::to_string(value)); break;
      }
      if (!saved) {
        state.SkipWithError("write failed");
        return;
      }
    }
  }
  // Counts single writes, so the reported rate is per write, not per batch of 10000.
  state.SetItemsProcessed(state.iterations() * kWritesPerIteration);
}
// Writes wait on the file system, so the wall clock is the honest measure.
BENCHMARK(BM_SettingsWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SettingsRead(benchmark::State& state) {
  TempDir dir;
  engine::Log log;
  auto store = engine::SqliteSettingsStore::open(dir.path() / "settings.db", log);
  const auto keys = makeKeys(100);
  // Filled before the timed loop, so the reads ask for keys already written.
  for (size_t i = 0; i < keys.size(); ++i) store->setInt(keys[i], static_cast<int32_t>(i));
  size_t next = 0;
  for (auto _ : state) {
    // Keeps the compiler from dropping a read whose result is unused.
    benchmark::DoNotOptimize(store->getInt(keys[next], -1));
    next = (next + 1) % keys.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsRead);

}  // namespace
