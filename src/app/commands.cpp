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
#include "engine/settings/settings_store.h"
#include "game/register.h"
#include "game/state/known_keys.h"
#include "game/state/player_prefs.h"

namespace app {

namespace {

std::optional<int32_t> parseInt(const std::string& s) {
  int32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::optional<float> parseFloat(const std::string& s) {
  if (s.empty()) return std::nullopt;
  try {
    size_t used = 0;
    const float v = std::stof(s, &used);
    if (used != s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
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

int setKey(engine::SettingsStore& store, const std::string& key, const std::string& value,
           std::string type, std::ostream& err) {
  if (type.empty()) {
    if (const game::KnownKey* k = game::findKnownKey(key)) {
      type = k->type == game::KeyType::Float  ? "float"
             : k->type == game::KeyType::Text ? "text"
                                              : "int";
    } else if (auto stored = store.find(key)) {
      type = std::holds_alternative<int32_t>(*stored) ? "int"
             : std::holds_alternative<float>(*stored) ? "float"
                                                      : "text";
    } else {
      type = parseInt(value) ? "int" : parseFloat(value) ? "float" : "text";
    }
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
      err << fmt::format("prefs set: \"{}\" is not a number\n", value);
      return 2;
    }
    ok = store.setFloat(key, *v);
  } else if (type == "text") {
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
  auto store = engine::SqliteSettingsStore::open(settingsDatabase(dataDir), log);
  if (action == "dump") {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, v] : store->all()) j[k] = toJson(v);
    out << j.dump(2) << "\n";
    return 0;
  }
  if (action == "get") {
    if (auto v = readKey(*store, key)) {
      out << *v << "\n";
      return 0;
    }
    err << fmt::format("prefs get: \"{}\" is not stored and has no default\n", key);
    return 1;
  }
  if (action == "set") return setKey(*store, key, value, type, err);
  if (action == "reset") return store->deleteAll() ? 0 : 1;
  err << fmt::format("prefs: unknown action \"{}\" (dump, get, set, reset)\n", action);
  return 2;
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
