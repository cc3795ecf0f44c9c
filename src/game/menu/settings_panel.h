// The settings panel's rows: SettingStepper steps one of the player's stored settings down and
// up (volumes, look sensitivity) or switches it (invert look, graphics quality), shows it and
// applies it at once; KeyBindingsView lists the controls bound to each action.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace engine {
class BindingTable;
class Image;
class Text;
}  // namespace engine

namespace game {

class SettingStepper final : public engine::Component {
  LC_COMPONENT(SettingStepper)

 public:
  enum class Setting : int32_t {
    MusicVolume = 0,
    EffectsVolume = 1,
    LookSensitivity = 2,
    InvertLook = 3,
    GraphicsQuality = 4
  };
  /// The look sensitivities offered, from slow to fast.
  static constexpr float kSensitivities[] = {0.1f, 0.25f, 0.5f, 0.75f, 1, 1.25f,
                                             1.5f, 2,     2.5f, 3,     4, 5};

  static void describe(engine::ClassBuilder<SettingStepper>& b);
  void onEnable() override { refresh(); }

  /// One step up (a switch: on or high); Decrease one step down (off or low); Toggle switches.
  void Increase() { change(+1); }
  void Decrease() { change(-1); }
  void Toggle() { change(0); }
  /// Shows the stored value.
  void refresh();
  /// The stored value as shown ("80 %", "1.25x", "On", "High").
  std::string valueLabel() const;

  Setting setting = Setting::MusicVolume;
  engine::Ref<engine::Text> valueText;
  engine::Ref<engine::Image> fillImage;  // a horizontal fill showing the value's share

 private:
  void change(int direction);
  float share() const;
};

class KeyBindingsView final : public engine::Component {
  LC_COMPONENT(KeyBindingsView)

 public:
  static void describe(engine::ClassBuilder<KeyBindingsView>& b);
  void onEnable() override;

  struct Line {
    std::string action, keyboard, controller;
  };
  /// One line per bound action, in the table's order: its keyboard and mouse controls, its
  /// controller controls.
  static std::vector<Line> linesOf(const engine::BindingTable& table);

  engine::Ref<engine::Text> actionsText, keyboardText, controllerText;
};

}  // namespace game
