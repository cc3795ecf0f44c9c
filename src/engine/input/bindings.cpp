// The bindings table: reading bindings files, overriding defaults with the player's copy.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/log.h"
#include "engine/input/input.h"

namespace engine {

namespace {

using nlohmann::json;

constexpr const char* kControlKeys[] = {"key", "mouseButton", "mouseAxis", "controllerButton",
                                        "controllerAxis"};

// Reads the one control member of a binding entry; returns an error text on failure.
std::string readControl(const json& entry, Control& out) {
  const char* found = nullptr;
  for (const char* k : kControlKeys) {
    if (!entry.contains(k)) continue;
    if (found)
      return fmt::format("has both \"{}\" and \"{}\"; a binding names one control", found, k);
    found = k;
  }
  if (!found)
    return "names no control (key, mouseButton, mouseAxis, controllerButton or controllerAxis)";
  const json& v = entry.at(found);
  const std::string what = found;
  if (what == "mouseButton") {
    if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() < kMouseButtonCount) {
      out = {Control::Kind::MouseButton, static_cast<int>(v.get<int64_t>())};
      return {};
    }
    return fmt::format("mouseButton {} is not a button number 0 to {}", v.dump(),
                       kMouseButtonCount - 1);
  }
  if (!v.is_string()) return fmt::format("{} must be a name, not {}", what, v.dump());
  const std::string name = v.get<std::string>();
  if (what == "key") {
    if (auto k = keyFromName(name)) {
      out = {Control::Kind::Key, static_cast<int>(*k)};
      return {};
    }
    return fmt::format("unknown key \"{}\"", name);
  }
  if (what == "mouseAxis") {
    if (name == "X" || name == "Y") {
      out = {Control::Kind::MouseAxis, static_cast<int>(name == "X" ? MouseAxis::X : MouseAxis::Y)};
      return {};
    }
    return fmt::format("unknown mouse axis \"{}\" (X or Y)", name);
  }
  if (what == "controllerButton") {
    if (auto b = controllerButtonFromName(name)) {
      out = {Control::Kind::ControllerButton, static_cast<int>(*b)};
      return {};
    }
    return fmt::format("unknown controller button \"{}\"", name);
  }
  if (auto a = controllerAxisFromName(name)) {
    out = {Control::Kind::ControllerAxis, static_cast<int>(*a)};
    return {};
  }
  return fmt::format("unknown controller axis \"{}\"", name);
}

std::string readBinding(const json& entry, Binding& out) {
  if (!entry.is_object()) return fmt::format("a binding must be an object, not {}", entry.dump());
  for (const auto& [key, value] : entry.items()) {
    const bool known = key == "name" || key == "scale" || key == "deadZone" ||
                       std::any_of(std::begin(kControlKeys), std::end(kControlKeys),
                                   [&name = key](const char* k) { return name == k; });
    if (!known) return fmt::format("unknown member \"{}\"", key);
  }
  if (!entry.contains("name") || !entry["name"].is_string() ||
      entry["name"].get<std::string>().empty())
    return "needs a \"name\" text (the virtual button or axis)";
  out.name = entry["name"].get<std::string>();
  if (std::string why = readControl(entry, out.control); !why.empty()) return why;
  if (entry.contains("scale")) {
    const json& s = entry["scale"];
    if (!s.is_number() || !std::isfinite(s.get<double>()))
      return fmt::format("scale must be a number, not {}", s.dump());
    out.scale = s.get<float>();
  }
  if (entry.contains("deadZone")) {
    const json& d = entry["deadZone"];
    if (!d.is_number() || d.get<double>() < 0 || d.get<double>() >= 1)
      return fmt::format("deadZone must be a number from 0 up to (not including) 1, not {}",
                         d.dump());
    if (out.control.kind != Control::Kind::ControllerAxis)
      return "deadZone applies to controller axes only";
    out.deadZone = d.get<float>();
  }
  return {};
}

std::string readAxis(const json& entry, AxisSettings& out) {
  if (!entry.is_object())
    return fmt::format("axis settings must be an object, not {}", entry.dump());
  for (const auto& [key, value] : entry.items()) {
    if (key == "smoothing") {
      if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0)
        return fmt::format("smoothing must be a number of at least 0, not {}", value.dump());
      out.smoothing = value.get<float>();
    } else if (key == "snap") {
      if (!value.is_boolean())
        return fmt::format("snap must be true or false, not {}", value.dump());
      out.snap = value.get<bool>();
    } else {
      return fmt::format("unknown member \"{}\"", key);
    }
  }
  return {};
}

}  // namespace

std::string InputFileError::text() const {
  if (entry.empty()) return fmt::format("{}: {}", file, message);
  return fmt::format("{}: {}: {}", file, entry, message);
}

bool BindingTable::parse(std::string_view text, std::string_view file,
                         std::vector<InputFileError>& errors) {
  const json doc = json::parse(text, nullptr, false);
  const std::string f(file);
  if (doc.is_discarded()) {
    errors.push_back({f, "", "is not valid JSON"});
    return false;
  }
  if (!doc.is_object()) {
    errors.push_back({f, "", "must be an object with \"bindings\" and \"axes\""});
    return false;
  }
  for (const auto& [key, value] : doc.items()) {
    if (key != "bindings" && key != "axes")
      errors.push_back({f, key, "unknown member (expected \"bindings\" or \"axes\")"});
  }
  if (doc.contains("axes")) {
    const json& axes = doc["axes"];
    if (!axes.is_object()) {
      errors.push_back({f, "axes", "must be an object of axis names"});
    } else {
      for (const auto& [name, entry] : axes.items()) {
        AxisSettings s;
        if (std::string why = readAxis(entry, s); !why.empty())
          errors.push_back({f, "axes." + name, why});
        else
          axes_[name] = s;
      }
    }
  }
  if (doc.contains("bindings")) {
    const json& list = doc["bindings"];
    if (!list.is_array()) {
      errors.push_back({f, "bindings", "must be a list"});
      return true;
    }
    for (size_t i = 0; i < list.size(); ++i) {
      Binding b;
      if (std::string why = readBinding(list[i], b); !why.empty())
        errors.push_back({f, fmt::format("bindings[{}]", i), why});
      else
        bindings_.push_back(std::move(b));
    }
  }
  return true;
}

void BindingTable::overrideWith(const BindingTable& other) {
  std::vector<std::string> replaced;
  for (const Binding& b : other.bindings_)
    if (std::find(replaced.begin(), replaced.end(), b.name) == replaced.end())
      replaced.push_back(b.name);
  std::erase_if(bindings_, [&](const Binding& b) {
    return std::find(replaced.begin(), replaced.end(), b.name) != replaced.end();
  });
  bindings_.insert(bindings_.end(), other.bindings_.begin(), other.bindings_.end());
  for (const auto& [name, s] : other.axes_) axes_[name] = s;
}

AxisSettings BindingTable::axisSettings(std::string_view name) const {
  auto it = axes_.find(std::string(name));
  return it == axes_.end() ? AxisSettings{} : it->second;
}

std::vector<std::string> BindingTable::namesBoundTo(const Control& control) const {
  std::vector<std::string> out;
  for (const Binding& b : bindings_)
    if (b.control == control) out.push_back(b.name);
  return out;
}

namespace {
std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

bool loadBindingFiles(const std::filesystem::path& defaults,
                      const std::optional<std::filesystem::path>& userFile, BindingTable& out,
                      Log& log, std::vector<InputFileError>* errorsOut) {
  std::vector<InputFileError> errors;
  bool ok = true;
  BindingTable table;
  if (auto text = readFile(defaults)) {
    ok = table.parse(*text, defaults.generic_string(), errors);
  } else {
    errors.push_back({defaults.generic_string(), "", "cannot be read"});
    ok = false;
  }
  std::error_code ec;
  if (userFile && std::filesystem::exists(*userFile, ec)) {
    BindingTable user;
    if (auto text = readFile(*userFile)) {
      if (user.parse(*text, userFile->generic_string(), errors)) table.overrideWith(user);
    } else {
      errors.push_back({userFile->generic_string(), "", "cannot be read"});
    }
  }
  for (const InputFileError& e : errors) log.error("input bindings: " + e.text());
  out = std::move(table);
  if (errorsOut) errorsOut->insert(errorsOut->end(), errors.begin(), errors.end());
  return ok;
}

}  // namespace engine
