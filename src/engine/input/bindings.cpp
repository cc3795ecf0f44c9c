// The bindings table: reading bindings files, overriding defaults with the player's copy.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/file_text.h"
#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/input/input.h"

namespace engine {

namespace {

using nlohmann::json;

// readControl has a branch for each of these but the last, which it reaches by elimination, so a
// new name here needs its own branch there.
constexpr const char* kControlKeys[] = {"key", "mouseButton", "mouseAxis", "controllerButton",
                                        "controllerAxis"};

// A value inside a message: short, whatever the file holds.
std::string shown(const json& v) { return describeJsonValue(v); }
// A member name inside an entry label, cut when long.
std::string label(const std::string& name) {
  return name.size() > 60 ? name.substr(0, 57) + "..." : name;
}

// A number that fits a float (a larger one would not convert).
bool isFloat(const json& v) {
  // The type is tested first, as get<double>() throws on a string, say. 1e39 is refused: float
  // ends near 3.4e38.
  return v.is_number() && std::isfinite(v.get<double>()) &&
         std::fabs(v.get<double>()) <= std::numeric_limits<float>::max();
}

// Reads the one control member of a binding entry; returns an error text on failure.
std::string readControl(const json& entry, Control& out) {
  // An empty result means success, and `out` is written in that case alone. The loop does not stop
  // at the first name it finds, so an entry with both "key" and "mouseAxis" is refused, not read
  // as a key.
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
  // A std::string makes the comparisons below compare text; on two char pointers == would compare
  // addresses.
  const std::string what = found;
  if (what == "mouseButton") {
    // The range is checked in 64 bits before narrowing to int, so a huge number cannot wrap into a
    // valid button. 1.0 is refused, being stored as a floating-point number.
    if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() < kMouseButtonCount) {
      out = {Control::Kind::MouseButton, static_cast<int>(v.get<int64_t>())};
      return {};
    }
    return fmt::format("mouseButton {} is not a button number 0 to {}", shown(v),
                       kMouseButtonCount - 1);
  }
  if (!v.is_string()) return fmt::format("{} must be a name, not {}", what, shown(v));
  const std::string name = v.get<std::string>();
  if (what == "key") {
    if (auto k = keyFromName(name)) {
      out = {Control::Kind::Key, static_cast<int>(*k)};
      return {};
    }
    return fmt::format("unknown key {}", shown(v));
  }
  if (what == "mouseAxis") {
    if (name == "X" || name == "Y") {
      out = {Control::Kind::MouseAxis, static_cast<int>(name == "X" ? MouseAxis::X : MouseAxis::Y)};
      return {};
    }
    return fmt::format("unknown mouse axis {} (X or Y)", shown(v));
  }
  if (what == "controllerButton") {
    if (auto b = controllerButtonFromName(name)) {
      out = {Control::Kind::ControllerButton, static_cast<int>(*b)};
      return {};
    }
    return fmt::format("unknown controller button {}", shown(v));
  }
  if (auto a = controllerAxisFromName(name)) {
    out = {Control::Kind::ControllerAxis, static_cast<int>(*a)};
    return {};
  }
  return fmt::format("unknown controller axis {}", shown(v));
}

// Stops at the first problem and returns it; `out` may then be half filled, so the caller must
// drop it.
std::string readBinding(const json& entry, Binding& out) {
  if (!entry.is_object()) return fmt::format("a binding must be an object, not {}", shown(entry));
  // Unknown members are refused so that a misspelt "deadzone" is reported instead of silently
  // having no effect.
  for (const auto& [key, value] : entry.items()) {
    const bool known = key == "name" || key == "scale" || key == "deadZone" ||
                       std::any_of(std::begin(kControlKeys), std::end(kControlKeys),
                                   [&name = key](const char* k) { return name == k; });
    if (!known) return fmt::format("unknown member {}", shown(key));
  }
  // contains() has to come first: [] on a const object must not be given a missing member.
  if (!entry.contains("name") || !entry["name"].is_string() ||
      entry["name"].get<std::string>().empty())
    return "needs a \"name\" text (the virtual button or axis)";
  out.name = entry["name"].get<std::string>();
  // The control is read before deadZone, whose check needs its kind.
  if (std::string why = readControl(entry, out.control); !why.empty()) return why;
  if (entry.contains("scale")) {
    const json& s = entry["scale"];
    if (!isFloat(s)) return fmt::format("scale must be a number, not {}", shown(s));
    out.scale = s.get<float>();
  }
  if (entry.contains("deadZone")) {
    const json& d = entry["deadZone"];
    if (!d.is_number() || d.get<double>() < 0 || d.get<double>() >= 1)
      return fmt::format("deadZone must be a number from 0 up to (not including) 1, not {}",
                         shown(d));
    if (out.control.kind != Control::Kind::ControllerAxis)
      return "deadZone applies to controller axes only";
    out.deadZone = d.get<float>();
  }
  return {};
}

std::string readAxis(const json& entry, AxisSettings& out) {
  if (!entry.is_object())
    return fmt::format("axis settings must be an object, not {}", shown(entry));
  for (const auto& [key, value] : entry.items()) {
    if (key == "smoothing") {
      if (!isFloat(value) || value.get<double>() < 0)
        return fmt::format("smoothing must be a number of at least 0, not {}", shown(value));
      out.smoothing = value.get<float>();
    } else if (key == "snap") {
      if (!value.is_boolean())
        return fmt::format("snap must be true or false, not {}", shown(value));
      out.snap = value.get<bool>();
    } else {
      return fmt::format("unknown member {}", shown(key));
    }
  }
  return {};
}

}  // namespace

std::string InputFileError::text() const {
  if (entry.empty()) return fmt::format("{}: {}", file, message);
  return fmt::format("{}: {}: {}", file, entry, message);
}

// False means no part of the text was usable: it did not parse or its root is not an object. A bad
// entry is reported but still returns true, with the good ones kept, so a caller that wants a
// faultless file must look at `errors`. Entries are added to what the table holds; nothing is
// cleared.
bool BindingTable::parse(std::string_view text, std::string_view file,
                         std::vector<InputFileError>& errors) {
  const std::string f(file);
  std::string why;
  const std::optional<json> parsed =
      parseJsonText(text, {kMaxBindingsFileBytes, kMaxBindingsJsonDepth}, why);
  if (!parsed) {
    errors.push_back({f, "", "is " + why});
    return false;
  }
  const json& doc = *parsed;
  if (!doc.is_object()) {
    errors.push_back({f, "", "must be an object with \"bindings\" and \"axes\""});
    return false;
  }
  for (const auto& [key, value] : doc.items()) {
    if (key != "bindings" && key != "axes")
      errors.push_back({f, label(key), "unknown member (expected \"bindings\" or \"axes\")"});
  }
  if (doc.contains("axes")) {
    const json& axes = doc["axes"];
    if (!axes.is_object()) {
      errors.push_back({f, "axes", "must be an object of axis names"});
    } else {
      for (const auto& [name, entry] : axes.items()) {
        AxisSettings s;
        if (std::string why = readAxis(entry, s); !why.empty())
          errors.push_back({f, "axes." + label(name), why});
        else
          axes_[name] = s;
      }
    }
  }
  if (doc.contains("bindings")) {
    const json& list = doc["bindings"];
    if (!list.is_array()) {
      errors.push_back({f, "bindings", "must be a list"});
      // Still true, as axes read above are already in the table.
      return true;
    }
    for (size_t i = 0; i < list.size(); ++i) {
      Binding b;
      // The index reported is the position in the file counted from 0, refused entries included,
      // not the place in the table.
      if (std::string why = readBinding(list[i], b); !why.empty())
        errors.push_back({f, fmt::format("bindings[{}]", i), why});
      else
        bindings_.push_back(std::move(b));
    }
  }
  return true;
}

// Replacement goes by name and takes all bindings of it: if the table binds "Jump" to two controls
// and `other` to one, one is left. A name absent from `other` keeps its bindings, so an override
// cannot leave a name with none.
void BindingTable::overrideWith(const BindingTable& other) {
  std::vector<std::string> replaced;
  for (const Binding& b : other.bindings_)
    if (std::find(replaced.begin(), replaced.end(), b.name) == replaced.end())
      replaced.push_back(b.name);
  // Erasing comes before appending; the other way round the new bindings would go too, as they
  // bear the same names.
  std::erase_if(bindings_, [&](const Binding& b) {
    return std::find(replaced.begin(), replaced.end(), b.name) != replaced.end();
  });
  bindings_.insert(bindings_.end(), other.bindings_.begin(), other.bindings_.end());
  // Settings are replaced whole, not member by member: if `other` gives an axis just snap, its
  // smoothing goes back to the default, not to the value held here.
  for (const auto& [name, s] : other.axes_) axes_[name] = s;
}

AxisSettings BindingTable::axisSettings(std::string_view name) const {
  auto it = axes_.find(std::string(name));
  return it == axes_.end() ? AxisSettings{} : it->second;
}

// Names come in table order, and one bound twice to this control appears twice.
std::vector<std::string> BindingTable::namesBoundTo(const Control& control) const {
  std::vector<std::string> out;
  for (const Binding& b : bindings_)
    if (b.control == control) out.push_back(b.name);
  return out;
}

namespace {
// The file's text, or nullopt after adding why it cannot be read to `errors`.
std::optional<std::string> readBindingsFile(const std::filesystem::path& path,
                                            std::vector<InputFileError>& errors) {
  std::string why;
  std::optional<std::string> text = readFileText(path, kMaxBindingsFileBytes, why);
  if (!text)
    errors.push_back({path.generic_string(), "",
                      why == "not found" ? "cannot be read" : "cannot be read: " + why});
  return text;
}

// A player's file with any problem is set aside as a whole: half of a player's bindings over
// the defaults could leave the game unplayable. One line says so, with the first problem.
InputFileError setAside(const std::filesystem::path& file,
                        const std::vector<InputFileError>& problems) {
  const InputFileError& first = problems.front();
  std::string message = "ignored, the shipped bindings are used instead: ";
  message += first.entry.empty() ? first.message : first.entry + ": " + first.message;
  if (problems.size() > 1) message += fmt::format(" (and {} more problems)", problems.size() - 1);
  return {file.generic_string(), "", message};
}
}  // namespace

// The result tells only whether the default file was read and has a usable root; bad entries in
// it, or a bad player's file, do not change it. `out` is replaced either way, even after false.
bool loadBindingFiles(const std::filesystem::path& defaults,
                      const std::optional<std::filesystem::path>& userFile, BindingTable& out,
                      Log& log, std::vector<InputFileError>* errorsOut) {
  std::vector<InputFileError> errors;
  bool ok = false;
  BindingTable table;
  if (auto text = readBindingsFile(defaults, errors))
    ok = table.parse(*text, defaults.generic_string(), errors);
  std::error_code ec;
  // Having no player's file is normal and adds no error. The error_code form reports a failed
  // lookup without throwing, and that counts as no file.
  if (userFile && std::filesystem::exists(*userFile, ec)) {
    // Kept apart from `errors`, so that problems of the default file do not cause the player's
    // file to be refused.
    std::vector<InputFileError> problems;
    BindingTable user;
    if (auto text = readBindingsFile(*userFile, problems)) {
      if (!user.parse(*text, userFile->generic_string(), problems) && problems.empty())
        problems.push_back({userFile->generic_string(), "", "is not a bindings file"});
    }
    // Tests the list, not the result of parse(), which is true with bad entries too.
    if (problems.empty())
      table.overrideWith(user);
    else
      errors.push_back(setAside(*userFile, problems));
  }
  for (const InputFileError& e : errors) log.error("input bindings: " + e.text());
  out = std::move(table);
  // Appended after whatever the caller's list holds; null means the caller wants the log alone.
  if (errorsOut) errorsOut->insert(errorsOut->end(), errors.begin(), errors.end());
  return ok;
}

}  // namespace engine
