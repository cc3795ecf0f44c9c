// Scripted input: a timeline of input events by frame or game time, from code or JSON.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/file_text.h"
#include "engine/core/json_text.h"
#include "engine/input/input.h"

namespace engine {

// Only moves the point on the timeline that later add() calls use, so several events can share one
// frame. Frame 0 is the first pump, not the world's own frame count.
ScriptedInput& ScriptedInput::atFrame(uint64_t frame) {
  nextByTime_ = false;
  nextFrame_ = frame;
  return *this;
}

// Times count from the first pump. Negative or non-finite seconds become 0, which makes the step
// due on that first pump.
ScriptedInput& ScriptedInput::atTime(double seconds) {
  nextByTime_ = true;
  nextTime_ = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
  return *this;
}

// Steps are only appended and never reordered, so an index into steps_ is also the written order
// that pump() restores. Adding during playback is fine: the dirty flag makes the next pump rebuild
// its lists.
ScriptedInput& ScriptedInput::add(InputEvent event) {
  steps_.push_back({nextByTime_, nextFrame_, nextTime_, std::move(event)});
  dirty_ = true;
  return *this;
}

// Sorts indices rather than the steps themselves. Fired steps are left out, which is why both
// cursors can go back to 0 without replaying anything.
void ScriptedInput::sortPending() {
  byFrame_.clear();
  byTime_.clear();
  for (size_t i = 0; i < steps_.size(); ++i) {
    if (steps_[i].fired) continue;
    (steps_[i].byTime ? byTime_ : byFrame_).push_back(i);
  }
  std::stable_sort(byFrame_.begin(), byFrame_.end(),
                   [&](size_t a, size_t b) { return steps_[a].frame < steps_[b].frame; });
  std::stable_sort(byTime_.begin(), byTime_.end(),
                   [&](size_t a, size_t b) { return steps_[a].time < steps_[b].time; });
  frameCursor_ = timeCursor_ = 0;
  dirty_ = false;
}

void ScriptedInput::pump(Input& input) {
  World* w = input.world();
  const double now = w ? w->time().timePrecise() : 0.0;
  // The first pump fixes the origin of both clocks. If it happens at game time 12 s, a step at 0.5
  // s becomes due once game time reaches 12.5 s.
  if (!started_) {
    started_ = true;
    frame_ = 0;
    startTime_ = now;
  } else {
    ++frame_;
  }
  // Must come before the cursors are used, since they index the lists rebuilt here.
  if (dirty_) sortPending();
  // Float sums of frame times land a hair under round numbers; a step at 0.5 s is due at 0.5.
  const double elapsed = now - startTime_ + 1e-9;
  // A step whose moment has passed is still due: one added for frame 3 while frame 10 is current
  // goes out on the next pump, frame 11.
  std::vector<size_t> due;
  while (frameCursor_ < byFrame_.size() && steps_[byFrame_[frameCursor_]].frame <= frame_)
    due.push_back(byFrame_[frameCursor_++]);
  while (timeCursor_ < byTime_.size() && steps_[byTime_[timeCursor_]].time <= elapsed)
    due.push_back(byTime_[timeCursor_++]);
  // Merges the two lists by index: frame steps 0 and 2 with time step 1 go out as 0, 1, 2. Within
  // one pump the written order also beats the scheduled one, so a step at 0.52 s written before
  // one at 0.51 s goes first when both fall due together.
  std::sort(due.begin(), due.end());  // the order they were written
  for (size_t i : due) {
    // Keeps the step out of the lists if a later add() causes a rebuild.
    steps_[i].fired = true;
    ++done_;
    input.queue(steps_[i].event);
  }
}

// ---- JSON ---------------------------------------------------------------------------------------

namespace {

using nlohmann::json;

// A value inside a message: short, whatever the file holds.
std::string shown(const json& v) { return describeJsonValue(v); }

// A number that fits a float (a larger one would not convert).
bool isFloat(const json& v) {
  // The type test must come first, because get<double>() throws on a non-number. A value such as
  // 1e39 is finite as a double but beyond the float range, so it is refused.
  return v.is_number() && std::isfinite(v.get<double>()) &&
         std::fabs(v.get<double>()) <= std::numeric_limits<float>::max();
}

std::string readPosition(const json& v, Vec2& out) {
  if (!v.is_array() || v.size() != 2 || !isFloat(v[0]) || !isFloat(v[1]))
    return fmt::format("a position must be [x, y], not {}", shown(v));
  out = {v[0].get<float>(), v[1].get<float>()};
  return {};
}

std::string readIndex(const json& step, const char* key, int& out, int max) {
  // An absent key counts as success and leaves the caller's default in `out`.
  if (!step.contains(key)) return {};
  const json& v = step[key];
  // A number written as 1.0 is refused, as it is not stored as an integer. The upper bound is an
  // int, so the narrowing cast below cannot overflow.
  if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > max)
    return fmt::format("{} must be a whole number from 0 to {}, not {}", key, max, shown(v));
  out = static_cast<int>(v.get<int64_t>());
  return {};
}

constexpr const char* kActions[] = {"press",      "release",     "axis",        "keyDown",
                                    "keyUp",      "pointerDown", "pointerMove", "pointerUp",
                                    "touchBegin", "touchMove",   "touchEnd",    "touchCancel"};

// Reads the action of one step into `event`; returns an error text on failure.
std::string readAction(const json& step, const std::string& action, InputEvent& event) {
  // Requires `action` to be a member of `step`, since the const operator[] does not insert a
  // missing key. readStep() guarantees it by taking the name from the step's own keys.
  const json& v = step[action];
  if (action == "press" || action == "release" || action == "axis") {
    if (!v.is_string() || v.get<std::string>().empty())
      return fmt::format("{} needs a virtual name, not {}", action, shown(v));
    if (action != "axis") {
      event = VirtualButtonEvent{v.get<std::string>(), action == "press"};
      return {};
    }
    if (!step.contains("value") || !isFloat(step["value"])) return "axis needs a number \"value\"";
    event = VirtualAxisEvent{v.get<std::string>(), step["value"].get<float>()};
    return {};
  }
  if (action == "keyDown" || action == "keyUp") {
    auto key = v.is_string() ? keyFromName(v.get<std::string>()) : std::nullopt;
    if (!key) return fmt::format("unknown key {}", shown(v));
    event = KeyEvent{*key, action == "keyDown"};
    return {};
  }
  // All the remaining actions, pointer and touch alike, carry a position as their value.
  Vec2 p{0, 0};
  if (std::string why = readPosition(v, p); !why.empty()) return why;
  if (action.starts_with("pointer")) {
    int button = 0;
    // Checked for pointerMove too, so a bad button fails the step even though the move event does
    // not use it.
    if (std::string why = readIndex(step, "button", button, kMouseButtonCount - 1); !why.empty())
      return why;
    if (action == "pointerMove")
      event = PointerMoveEvent{p};
    else
      event = PointerButtonEvent{button, action == "pointerDown", p};
    return {};
  }
  int finger = 0;
  if (std::string why = readIndex(step, "finger", finger, 1 << 20); !why.empty()) return why;
  // The final branch stands for touchCancel only because the other names were handled above. A new
  // name in kActions needs its own case, or it would end up here as a cancelled touch.
  const TouchPhase phase = action == "touchBegin"  ? TouchPhase::Began
                           : action == "touchMove" ? TouchPhase::Moved
                           : action == "touchEnd"  ? TouchPhase::Ended
                                                   : TouchPhase::Canceled;
  event = TouchEvent{finger, phase, p};
  return {};
}

std::string readStep(const json& step, bool& byTime, uint64_t& frame, double& time,
                     InputEvent& event) {
  if (!step.is_object()) return fmt::format("a step must be an object, not {}", shown(step));
  std::string action;
  // Rejects misspelt members instead of ignoring them. Known members the action has no use for,
  // such as "value" beside "press", pass without an error.
  for (const auto& [key, value] : step.items()) {
    const bool isAction = std::any_of(std::begin(kActions), std::end(kActions),
                                      [&name = key](const char* a) { return name == a; });
    if (isAction) {
      if (!action.empty()) return fmt::format("has two actions, \"{}\" and \"{}\"", action, key);
      action = key;
    } else if (key != "frame" && key != "time" && key != "value" && key != "button" &&
               key != "finger") {
      return fmt::format("unknown member {}", shown(key));
    }
  }
  if (action.empty()) return "has no action (press, release, axis, keyDown, pointerDown, ...)";
  // Equality catches both mistakes at once: neither member present, or both.
  if (step.contains("frame") == step.contains("time"))
    return "needs exactly one of \"frame\" and \"time\"";
  byTime = step.contains("time");
  if (byTime) {
    const json& t = step["time"];
    if (!t.is_number() || !std::isfinite(t.get<double>()) || t.get<double>() < 0)
      return fmt::format("time must be seconds of at least 0, not {}", shown(t));
    time = t.get<double>();
  } else {
    const json& f = step["frame"];
    if (!f.is_number_integer() || f.get<int64_t>() < 0)
      return fmt::format("frame must be a whole number of at least 0, not {}", shown(f));
    frame = static_cast<uint64_t>(f.get<int64_t>());
  }
  return readAction(step, action, event);
}

}  // namespace

// Returns nullopt only when the document as a whole is unusable. Bad steps are reported and
// skipped while the rest still form a script, so callers must look at `errors` even when they get
// a result.
std::optional<ScriptedInput> ScriptedInput::fromJson(std::string_view text, std::string_view file,
                                                     std::vector<InputFileError>& errors) {
  const std::string f(file);
  std::string why;
  const std::optional<json> parsed =
      parseJsonText(text, {kMaxScriptFileBytes, kMaxScriptJsonDepth}, why);
  if (!parsed) {
    errors.push_back({f, "", "is " + why});
    return std::nullopt;
  }
  const json& doc = *parsed;
  if (!doc.is_object() || !doc.contains("steps") || !doc["steps"].is_array()) {
    errors.push_back({f, "", "must be an object with a \"steps\" list"});
    return std::nullopt;
  }
  // Unknown members are reported but do not stop the steps from being read. A name over 60
  // characters is cut to 57 plus "...", 60 in all.
  for (const auto& [key, value] : doc.items())
    if (key != "steps")
      errors.push_back({f, key.size() > 60 ? key.substr(0, 57) + "..." : key,
                        "unknown member (expected \"steps\")"});
  ScriptedInput script;
  const json& steps = doc["steps"];
  for (size_t i = 0; i < steps.size(); ++i) {
    bool byTime = false;
    uint64_t frame = 0;
    double time = 0;
    InputEvent event;
    if (std::string why = readStep(steps[i], byTime, frame, time, event); !why.empty()) {
      errors.push_back({f, fmt::format("steps[{}]", i), why});
      continue;
    }
    // Every accepted step sets its own moment before add(), so nothing carries over from the step
    // before.
    if (byTime)
      script.atTime(time);
    else
      script.atFrame(frame);
    script.add(std::move(event));
  }
  return script;
}

std::optional<ScriptedInput> ScriptedInput::fromFile(const std::filesystem::path& path,
                                                     std::vector<InputFileError>& errors) {
  std::string why;
  const std::optional<std::string> text = readFileText(path, kMaxScriptFileBytes, why);
  if (!text) {
    // Relies on the exact text "not found" from readFileText; other reasons are appended to the
    // message.
    errors.push_back({path.generic_string(), "",
                      why == "not found" ? "cannot be read" : "cannot be read: " + why});
    return std::nullopt;
  }
  return fromJson(*text, path.generic_string(), errors);
}

}  // namespace engine
