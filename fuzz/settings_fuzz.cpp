// Fuzzes saved progress: the input is the bytes of a settings.db. It is opened as the game opens
// it (engine::SqliteSettingsStore, moving a damaged file aside), every stored value is read
// through the store and the game's prefs facade, progress is written back into it, and the
// `prefs` command then dumps, reads and sets values in the same folder, so the texts found in
// the file also go through the command's value parsing.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "app/commands.h"
#include "app/paths.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/settings/settings_store.h"
#include "game/state/daily_time_reward.h"
#include "game/state/known_keys.h"
#include "game/state/player_prefs.h"

namespace fs = std::filesystem;

namespace {

// Keys and texts taken through the `prefs` command per run: each call opens the database again,
// which is most of a run's time.
constexpr int kCommandKeys = 2;

// One folder per fuzzing process (under TMPDIR), emptied before every run.
const fs::path& dataDir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "lc-fuzz-settings-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("settings_fuzz: mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(dataDir(), ec);
    });
    return fs::path(pattern);
  }();
  return dir;
}

std::string textOf(const engine::SettingValue& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
  if (const auto* f = std::get_if<float>(&v)) return std::to_string(*f);
  return std::get<std::string>(v);
}

// Reads every value the way the game and its tools do.
void readEverything(engine::SettingsStore& store) {
  for (const auto& [key, value] : store.all()) {
    (void)store.getInt(key);
    (void)store.getFloat(key);
    (void)store.getString(key);
    (void)store.hasKey(key);
    (void)store.find(key);
  }
  engine::FixedClock clock;
  game::PrefsSession session;
  game::PlayerPrefsHandler prefs(store, clock, session);
  for (const game::KnownKey& k : game::knownKeys()) (void)prefs.GetBool(k.name, true);
  (void)prefs.LastCollectedTime();
  // The time reward's accrual reads the last collection from both of its keys, at a few dates.
  auto storedText = [&store](const char* key) -> std::optional<std::string> {
    const std::optional<engine::SettingValue> v = store.find(key);
    if (!v) return std::nullopt;
    const auto* s = std::get_if<std::string>(&*v);
    return s ? *s : std::string();
  };
  const std::optional<std::string> seconds = storedText(game::DailyTimeReward::kSecondsKey);
  const std::optional<std::string> stamp = storedText(game::PlayerPrefsHandler::TimeString);
  for (const engine::LocalDateTime& now :
       {engine::LocalDateTime{}, engine::LocalDateTime{2026, 3, 1, 0, 0, 1, 0},
        engine::LocalDateTime{9999, 12, 31, 23, 59, 59, 999}})
    if (const auto elapsed = game::DailyTimeReward::SecondsSinceCollection(now, seconds, stamp))
      (void)game::DailyTimeReward::AmountFor(*elapsed,
                                             store.getInt(game::DailyTimeReward::kRateKey, 3));
  // Progress is written back as the game does at the end of a level.
  prefs.SetCoins(prefs.Coins());
  prefs.SetCurrentLevel(prefs.CurrentLevel());
  prefs.SetCurrentSelectedGun(prefs.CurrentSelectedGun());
  prefs.SetLastCollectedTime(prefs.CurrentTime());
}

// `lastconvoy prefs ...` on the same folder, with keys and texts found in the file.
void runCommands(const std::map<std::string, engine::SettingValue>& found) {
  std::ostringstream out, err;
  (void)app::prefsCommand(dataDir(), "dump", "", "", "", out, err);
  int taken = 0;
  for (const auto& [key, value] : found) {
    if (++taken > kCommandKeys) break;
    (void)app::prefsCommand(dataDir(), "get", key, "", "", out, err);
    (void)app::prefsCommand(dataDir(), "set", key, textOf(value), "", out, err);
  }
  // A stored text as the value of each type, and of a key with a known type.
  for (const auto& [key, value] : found) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text) continue;
    for (const char* type : {"int", "float"})
      (void)app::prefsCommand(dataDir(), "set", "fuzz.value", *text, type, out, err);
    (void)app::prefsCommand(dataDir(), "set", game::PlayerPrefsHandler::coins, *text, "", out, err);
    break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)dataDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dataDir(), ec))
    fs::remove_all(e.path(), ec);
  const fs::path file = app::settingsDatabase(dataDir());
  if (size > 0) {  // no bytes: no file, a first start
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::map<std::string, engine::SettingValue> found;
  {
    engine::Log log;
    log.clearSinks();
    auto store = engine::SqliteSettingsStore::open(file, log);
    found = store->all();
    readEverything(*store);
  }
  runCommands(found);
  return 0;
}
