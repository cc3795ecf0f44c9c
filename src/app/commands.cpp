#include "app/commands.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/paths.h"
#include "engine/content/content_library.h"
#include "engine/core/log.h"
#include "engine/reflect/class_info.h"
#include "engine/scene/world.h"
#include "engine/settings/folder_lock.h"
#include "engine/settings/settings_store.h"
#include "game/register.h"
#include "game/state/known_keys.h"
#include "game/state/player_prefs.h"

namespace app {

namespace {

// Whole text only: no sign but '-', no spaces, nothing after the number.
std::optional<int32_t> parseInt(const std::string& s) {
  int32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// Finite 32-bit floats only: "nan", "inf" and values beyond the range are refused.
std::optional<float> parseFloat(const std::string& s) {
  float v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::string formatValue(const engine::SettingValue& v) {
  if (auto* i = std::get_if<int32_t>(&v)) return fmt::format("{}", *i);
  if (auto* f = std::get_if<float>(&v)) return fmt::format("{}", *f);
  return std::get<std::string>(v);
}

nlohmann::json toJson(const engine::SettingValue& v) {
  if (auto* i = std::get_if<int32_t>(&v)) return *i;
  if (auto* f = std::get_if<float>(&v)) return *f;
  return std::get<std::string>(v);
}

// The value a read of `key` gives: the stored one, else the game's default.
std::optional<std::string> readKey(engine::SettingsStore& store, const std::string& key) {
  if (auto v = store.find(key)) return formatValue(*v);
  if (key == game::PlayerPrefsHandler::TimeString) {
    engine::SystemClock clock;
    return game::PlayerPrefsHandler::TimeStamp(clock.now());
  }
  if (const game::KnownKey* k = game::findKnownKey(key); k && k->defaultText)
    return *k->defaultText;
  return std::nullopt;
}

const char* typeName(const engine::SettingValue& v) {
  return std::holds_alternative<int32_t>(v) ? "int"
         : std::holds_alternative<float>(v) ? "float"
                                            : "text";
}

const char* typeName(game::KeyType type) {
  // Yes/no values are stored as integers.
  return type == game::KeyType::Float ? "float" : type == game::KeyType::Text ? "text" : "int";
}

// Whether every text in `j` is valid UTF-8 (the JSON writer refuses anything else).
bool isValidUtf8(const nlohmann::json& j) {
  try {
    (void)j.dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

int setKey(engine::SettingsStore& store, const std::string& key, const std::string& value,
           std::string type, std::ostream& err) {
  if (!isValidUtf8(nlohmann::json(key))) {
    err << "prefs set: the key is not valid UTF-8\n";
    return 2;
  }
  // The key's type: the one the game reads it as, else the one it is stored with. A value of
  // another type would be ignored by the game, so it is refused.
  std::optional<std::string> keyType;
  const char* source = "";
  if (const game::KnownKey* k = game::findKnownKey(key)) {
    keyType = typeName(k->type);
    source = "known to the game";
  } else if (auto stored = store.find(key)) {
    keyType = typeName(*stored);
    source = "as stored";
  }
  if (type.empty()) {
    type = keyType ? *keyType : parseInt(value) ? "int" : parseFloat(value) ? "float" : "text";
  } else if (keyType && type != *keyType) {
    err << fmt::format("prefs set: \"{}\" is {} {} key ({}); refusing --type {}\n", key,
                       *keyType == "int" ? "an" : "a", *keyType, source, type);
    return 2;
  }
  bool ok;
  if (type == "int") {
    auto v = parseInt(value);
    if (!v) {
      err << fmt::format("prefs set: \"{}\" is not a 32-bit integer\n", value);
      return 2;
    }
    ok = store.setInt(key, *v);
  } else if (type == "float") {
    auto v = parseFloat(value);
    if (!v) {
      err << fmt::format("prefs set: \"{}\" is not a finite 32-bit number\n", value);
      return 2;
    }
    ok = store.setFloat(key, *v);
  } else if (type == "text") {
    if (!isValidUtf8(nlohmann::json(value))) {
      err << "prefs set: the text is not valid UTF-8\n";
      return 2;
    }
    ok = store.setString(key, value);
  } else {
    err << fmt::format("prefs set: --type must be int, float or text, not \"{}\"\n", type);
    return 2;
  }
  if (!ok) {
    err << fmt::format("prefs set: could not save \"{}\"\n", key);
    return 1;
  }
  return 0;
}

}  // namespace

int prefsCommand(const std::filesystem::path& dataDir, const std::string& action,
                 const std::string& key, const std::string& value, const std::string& type,
                 std::ostream& out, std::ostream& err) {
  engine::Log log;
  log.clearSinks();  // the store's lines go to `err`, each once
  log.addSink(
      [&err](engine::LogLevel, std::string_view line) { err << "prefs: " << line << "\n"; });
  std::error_code ec;
  if (std::filesystem::exists(dataDir, ec) && !std::filesystem::is_directory(dataDir, ec)) {
    err << fmt::format("prefs: the data folder \"{}\" is not a folder\n", dataDir.string());
    return 1;
  }
  const std::filesystem::path database = settingsDatabase(dataDir);
  if (action == "dump" || action == "get") {
    // Reading needs no lock: the game may be running.
    auto store = engine::SqliteSettingsStore::open(database, log, {.readOnly = true});
    if (!store->problem().empty()) return 1;  // the reason is printed above
    if (action == "dump") {
      nlohmann::json j = nlohmann::json::object();
      for (const auto& [k, v] : store->all()) j[k] = toJson(v);
      if (!isValidUtf8(j)) {
        // A file edited by hand or damaged: shown with replacement characters, stored as is.
        err << "prefs dump: some keys or texts are not valid UTF-8; they are shown with "
               "U+FFFD in their place\n";
      }
      out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
      return 0;
    }
    if (auto v = readKey(*store, key)) {
      out << *v << "\n";
      return 0;
    }
    err << fmt::format("prefs get: \"{}\" is not stored and has no default\n", key);
    return 1;
  }
  if (action != "set" && action != "reset") {
    err << fmt::format("prefs: unknown action \"{}\" (dump, get, set, reset)\n", action);
    return 2;
  }
  engine::FolderLockResult locked = engine::FolderLock::acquire(dataDir);
  if (locked.status != engine::FolderLockStatus::Acquired) {
    err << fmt::format("prefs {}: {}\n", action, locked.message);
    return 1;
  }
  auto store = engine::SqliteSettingsStore::open(database, log);
  if (!store->persistent()) return 1;  // the reason is printed above
  if (action == "set") return setKey(*store, key, value, type, err);
  return store->deleteAll() ? 0 : 1;
}

int contentCheckCommand(const std::filesystem::path& contentDir, std::ostream& out) {
  engine::Log log;
  log.clearSinks();  // every problem is printed below, once
  engine::World world(engine::WorldServices{&log, nullptr, nullptr, 1});
  engine::ClassRegistry registry;
  game::registerClasses(registry);
  auto library = std::make_shared<engine::ContentLibrary>(world, registry, contentDir);
  world.setService(library);
  engine::ContentLibrary& content = *library;
  game::addContentChecks(content);
  const std::vector<engine::ContentError> errors = content.checkAll();
  for (const engine::ContentError& e : errors) out << e.text() << "\n";
  out << fmt::format("content check: {} scene(s), {} template(s), {} asset(s), {} problem(s)\n",
                     world.scenes().buildList().size(), content.loadedTemplates().size(),
                     content.loadedAssets().size(), errors.size());
  return errors.empty() ? 0 : 1;
}

}  // namespace app
