/*
 * Turns button presses into changes of the stored player settings, and the input binding table
 * into three columns of text. Increase, Decrease and Toggle end in change(), which reads the
 * stored value, writes the next one, applies it, plays the click and calls refresh().
 * SettingStepper keeps no copy of the value: the label and the fill are read from the store again
 * each time. KeyBindingsView builds its texts in onEnable, so bindings changed while it is shown
 * appear the next time it is enabled.
 */
#include "game/menu/settings_panel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>

#include "engine/input/input.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/level/sound_manager.h"
#include "game/state/player_settings.h"

// The numbers repeat the enum's values in the header. A new setting needs an entry here and a case
// in change(), share() and valueLabel().
LC_ENUM_NAMES(game::SettingStepper::Setting, {"MusicVolume", 0}, {"EffectsVolume", 1},
              {"LookSensitivity", 2}, {"InvertLook", 3}, {"GraphicsQuality", 4})

namespace game {

LC_DEFINE_CLASS(SettingStepper)
LC_DEFINE_CLASS(KeyBindingsView)

namespace {

constexpr float kVolumeStep = 0.1f;

// The offered sensitivity nearest to `v`.
size_t nearestSensitivity(float v) {
  const auto& all = SettingStepper::kSensitivities;
  size_t best = 0;
  // The comparison is strict, so a tie keeps the slower entry: 3.5 gives index 9 (3), not index 10
  // (4).
  for (size_t i = 1; i < std::size(all); ++i)
    if (std::fabs(all[i] - v) < std::fabs(all[best] - v)) best = i;
  return best;
}

// Short names that fit the panel's columns: "Up" for UpArrow, "1" for Alpha1, "L-Shift".
std::string keyLabel(engine::Key key) {
  std::string name(engine::keyName(key));
  if (name.starts_with("Alpha")) return name.substr(5);
  if (name.ends_with("Arrow")) return name.substr(0, name.size() - 5);
  // The arrows have returned by now, so LeftArrow is "Left" and not "L-Arrow". The size check
  // keeps a name that is only "Left" or "Right" whole.
  for (const char* side : {"Left", "Right"})
    if (name.starts_with(side) && name.size() > std::string_view(side).size())
      return std::string(1, side[0]) + "-" + name.substr(std::string_view(side).size());
  return name;
}

std::string controlName(const engine::Control& c) {
  using K = engine::Control::Kind;
  // The kind decides how the code is read: as a key, a mouse button number, a controller button or
  // an axis. Each cast holds only inside its own case.
  switch (c.kind) {
    case K::Key: return keyLabel(static_cast<engine::Key>(c.code));
    case K::MouseButton: {
      static const char* const names[] = {"Left click", "Right click", "Middle click"};
      return c.code >= 0 && c.code < 3 ? names[c.code] : fmt::format("Mouse button {}", c.code);
    }
    case K::MouseAxis: return "Mouse";
    case K::ControllerButton: {
      const auto b = static_cast<engine::ControllerButton>(c.code);
      if (b == engine::ControllerButton::LeftShoulder) return "LB";
      if (b == engine::ControllerButton::RightShoulder) return "RB";
      if (b == engine::ControllerButton::LeftStick) return "L-stick press";
      if (b == engine::ControllerButton::RightStick) return "R-stick press";
      return std::string(engine::controllerButtonName(b));
    }
    case K::ControllerAxis: {
      const auto a = static_cast<engine::ControllerAxis>(c.code);
      if (a == engine::ControllerAxis::LeftTrigger) return "LT";
      if (a == engine::ControllerAxis::RightTrigger) return "RT";
      // Both axes of a stick share one label, so an action bound to both lists the stick once:
      // join() drops the repeat.
      return a == engine::ControllerAxis::LeftX || a == engine::ControllerAxis::LeftY ? "L-stick"
                                                                                      : "R-stick";
    }
  }
  return "?";
}

// The action's name for players: the movement and look axes by what they do, the others spaced
// ("ThrowGrenade" -> "Throw Grenade").
std::string spaced(const std::string& name) {
  static const std::pair<const char*, const char*> known[] = {{"Vertical", "Move forward/back"},
                                                              {"Horizontal", "Move sideways"},
                                                              {"Mouse X", "Look sideways"},
                                                              {"Mouse Y", "Look up/down"},
                                                              {"Fire1", "Fire"}};
  for (const auto& [from, to] : known)
    if (name == from) return to;
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // The character functions are defined for unsigned char values; a plain char may be negative,
    // which would be undefined behaviour.
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const unsigned char before = i ? static_cast<unsigned char>(name[i - 1]) : ' ';
    // A space goes before a capital that follows a small letter and before a digit that follows a
    // letter: "Slot2" becomes "Slot 2", while a run of capitals stays together.
    if (i &&
        ((std::isupper(c) && std::islower(before)) || (std::isdigit(c) && std::isalpha(before))))
      out += ' ';
    out += name[i];
  }
  return out;
}

void join(std::string& list, const std::string& item) {
  if (list.find(item) != std::string::npos) return;
  if (!list.empty()) list += ", ";
  list += item;
}

}  // namespace

// ---- SettingStepper -----------------------------------------------------------------------------

void SettingStepper::describe(engine::ClassBuilder<SettingStepper>& b) {
  b.field("setting", &SettingStepper::setting)
      .field("valueText", &SettingStepper::valueText)
      .field("fillImage", &SettingStepper::fillImage)
      .method("Increase", &SettingStepper::Increase)
      .method("Decrease", &SettingStepper::Decrease)
      .method("Toggle", &SettingStepper::Toggle);
}

// The direction is +1, -1 or 0. Zero flips the two switches; a volume or the sensitivity takes no
// step with it and is only set to the nearest offered value.
void SettingStepper::change(int direction) {
  const PlayerSettings s(world());
  switch (setting) {
    case Setting::MusicVolume:
    case Setting::EffectsVolume: {
      const bool music = setting == Setting::MusicVolume;
      const float now = music ? s.musicVolume() : s.effectsVolume();
      // Whole tenths, so ten steps always reach both ends.
      const float next =
          std::round(now / kVolumeStep + static_cast<float>(direction)) * kVolumeStep;
      // From a stored 0.34, one step up gives round(3.4 + 1) = 4 tenths, so 0.4 and not 0.44.
      music ? s.setMusicVolume(next) : s.setEffectsVolume(next);
      break;
    }
    case Setting::LookSensitivity: {
      const size_t i = nearestSensitivity(s.lookSensitivity());
      const size_t last = std::size(kSensitivities) - 1;
      // The index stops at both ends. Zero is tested before the subtraction because size_t cannot
      // go below it. A stored 0.6 is nearest to 0.5 (index 2), so one step up gives 0.75.
      const size_t next = direction < 0 ? (i ? i - 1 : 0) : std::min(i + (direction > 0), last);
      s.setLookSensitivity(kSensitivities[next]);
      break;
    }
    case Setting::InvertLook:
      s.setInvertLook(direction == 0 ? !s.invertLook() : direction > 0);
      break;
    case Setting::GraphicsQuality: {
      const bool high =
          direction == 0 ? s.graphicsQuality() == PlayerSettings::kLowGraphics : direction > 0;
      s.setGraphicsQuality(high ? PlayerSettings::kHighGraphics : PlayerSettings::kLowGraphics);
      break;
    }
  }
  // The new setting is applied before the click is played, and refresh() comes last so that the
  // row shows what the store gives back.
  s.apply();
  SoundManager::WithInstance(world(), [](SoundManager& m) { m.PlayerSound(m.buttonClickSound); });
  refresh();
}

// The sensitivity's share is its place in the list, not its size: 1 is index 4 of 0 to 11, so the
// fill is 4/11, about 0.36.
float SettingStepper::share() const {
  const PlayerSettings s(world());
  switch (setting) {
    case Setting::MusicVolume: return s.musicVolume();
    case Setting::EffectsVolume: return s.effectsVolume();
    case Setting::LookSensitivity:
      return static_cast<float>(nearestSensitivity(s.lookSensitivity())) /
             static_cast<float>(std::size(kSensitivities) - 1);
    case Setting::InvertLook: return s.invertLook() ? 1.0f : 0.0f;
    case Setting::GraphicsQuality:
      return s.graphicsQuality() == PlayerSettings::kHighGraphics ? 1.0f : 0.0f;
  }
  return 0;
}

std::string SettingStepper::valueLabel() const {
  const PlayerSettings s(world());
  switch (setting) {
    case Setting::MusicVolume: return fmt::format("{:.0f} %", s.musicVolume() * 100);
    case Setting::EffectsVolume: return fmt::format("{:.0f} %", s.effectsVolume() * 100);
    // The stored number itself, not the nearest offered one as in share(); the format drops
    // trailing zeros, so 2 shows as "2x".
    case Setting::LookSensitivity: return fmt::format("{:g}x", s.lookSensitivity());
    case Setting::InvertLook: return s.invertLook() ? "On" : "Off";
    case Setting::GraphicsQuality:
      return s.graphicsQuality() == PlayerSettings::kHighGraphics ? "High" : "Low";
  }
  return {};
}

void SettingStepper::refresh() {
  if (engine::Text* t = valueText.get()) t->text = valueLabel();
  if (engine::Image* fill = fillImage.get()) fill->setFillAmount(share());
}

// ---- KeyBindingsView ----------------------------------------------------------------------------

void KeyBindingsView::describe(engine::ClassBuilder<KeyBindingsView>& b) {
  b.field("actionsText", &KeyBindingsView::actionsText)
      .field("keyboardText", &KeyBindingsView::keyboardText)
      .field("controllerText", &KeyBindingsView::controllerText);
}

std::vector<KeyBindingsView::Line> KeyBindingsView::linesOf(const engine::BindingTable& table) {
  std::vector<Line> lines;
  // Bindings are grouped by the name shown to players, so those with the same spaced name share
  // one line, at the place of the first.
  for (const engine::Binding& b : table.bindings()) {
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const Line& l) { return l.action == spaced(b.name); });
    // Adding a line may move the vector's storage, so the iterator is taken from insert() and not
    // kept from the search.
    if (it == lines.end()) it = lines.insert(lines.end(), Line{spaced(b.name), {}, {}});
    // Whatever is not a controller button or axis goes to the keyboard column, the mouse included.
    const bool pad = b.control.kind == engine::Control::Kind::ControllerButton ||
                     b.control.kind == engine::Control::Kind::ControllerAxis;
    join(pad ? it->controller : it->keyboard, controlName(b.control));
  }
  return lines;
}

void KeyBindingsView::onEnable() {
  std::string actions, keyboard, controller;
  // Each line adds one newline to all three texts, and "-" stands for an empty cell; without it
  // the rows of the three columns would be harder to match.
  for (const Line& l : linesOf(engine::Input::of(world()).bindings())) {
    actions += l.action + "\n";
    keyboard += (l.keyboard.empty() ? "-" : l.keyboard) + "\n";
    controller += (l.controller.empty() ? "-" : l.controller) + "\n";
  }
  if (engine::Text* t = actionsText.get()) t->text = actions;
  if (engine::Text* t = keyboardText.get()) t->text = keyboard;
  if (engine::Text* t = controllerText.get()) t->text = controller;
}

}  // namespace game
