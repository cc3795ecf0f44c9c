// Device translators: keyboard and mouse, game controller, touch screen.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/core/screen.h"
#include "engine/input/input.h"

namespace engine {

namespace {

// Without a world there is no Screen service to ask, so a height of 720 stands in.
float screenHeight(Input& input) {
  World* w = input.world();
  return w ? static_cast<float>(w->service<Screen>().height) : 720.0f;
}

// Windows and touch devices count y from the top; Input counts it from the bottom.
Vec2 flipY(Vec2 p, float height) { return {p.x, height - p.y}; }

}  // namespace

// ---- keyboard and mouse ------------------------------------------------------------------------

void KeyboardMouseSource::buttonDown(int button, Vec2 windowPosition) {
  // Kept in window coordinates until pump(), where an Input is at hand to give the screen height
  // for the flip.
  pending_.push_back(PointerButtonEvent{button, true, windowPosition});
}

void KeyboardMouseSource::buttonUp(int button, Vec2 windowPosition) {
  pending_.push_back(PointerButtonEvent{button, false, windowPosition});
}

void KeyboardMouseSource::moved(Vec2 windowPosition) {
  pending_.push_back(PointerMoveEvent{windowPosition});
}

void KeyboardMouseSource::pump(Input& input) {
  // Read once per pump, so all events of the batch are flipped against the same height, even those
  // that arrived before a resize.
  const float h = screenHeight(input);
  for (auto& pending : pending_) {
    // The visitor takes each event by value and converts the copy. With a height of 720, a window
    // y of 700 becomes 20.
    std::visit(
        [&](auto e) {
          using E = decltype(e);
          if constexpr (std::is_same_v<E, PointerButtonEvent>) e.position = flipY(e.position, h);
          if constexpr (std::is_same_v<E, PointerMoveEvent>) e.position = flipY(e.position, h);
          // A motion is a difference between positions, so only its sign changes and the height
          // plays no part.
          if constexpr (std::is_same_v<E, MouseMotionEvent>) e.delta.y = -e.delta.y;
          input.queue(e);
        },
        pending);
  }
  pending_.clear();
}

// ---- game controller ---------------------------------------------------------------------------

void ControllerSource::buttonDown(ControllerButton b) {
  // Count is one past the last button, so this also keeps the index into held_ in range.
  if (b >= ControllerButton::Count) return;
  held_[static_cast<int>(b)] = true;
  pending_.push_back(ControllerButtonEvent{b, true});
}

void ControllerSource::buttonUp(ControllerButton b) {
  if (b >= ControllerButton::Count) return;
  held_[static_cast<int>(b)] = false;
  pending_.push_back(ControllerButtonEvent{b, false});
}

void ControllerSource::axisMoved(ControllerAxis axis, float value) {
  if (axis >= ControllerAxis::Count) return;
  const bool trigger = axis == ControllerAxis::LeftTrigger || axis == ControllerAxis::RightTrigger;
  // Must precede the clamp: a NaN would pass through it and never equal the last value, so every
  // such report would be queued.
  if (!std::isfinite(value)) value = 0;
  value = std::clamp(value, trigger ? 0.0f : -1.0f, 1.0f);
  // Sticks report y downwards; the game's axes count up as positive.
  if (axis == ControllerAxis::LeftY || axis == ControllerAxis::RightY) value = -value;
  // Compared after clamping and flipping, so reports of 1.3 and then 1.2 queue a single event of
  // 1. A flipped zero is -0, which still equals 0.
  float& last = last_[static_cast<int>(axis)];
  if (value == last) return;
  last = value;
  pending_.push_back(ControllerAxisEvent{axis, value});
}

// Releases whatever was held and centres each axis that was off zero, so nothing stays stuck after
// the controller goes. These events also wait for the next pump.
void ControllerSource::disconnected() {
  for (int i = 0; i < static_cast<int>(ControllerButton::Count); ++i)
    if (held_[i]) buttonUp(static_cast<ControllerButton>(i));
  for (int i = 0; i < static_cast<int>(ControllerAxis::Count); ++i) {
    if (last_[i] == 0) continue;
    last_[i] = 0;
    pending_.push_back(ControllerAxisEvent{static_cast<ControllerAxis>(i), 0});
  }
}

// Nothing to convert here, since axisMoved() has already clamped and flipped the values.
void ControllerSource::pump(Input& input) {
  for (auto& pending : pending_) std::visit([&](auto e) { input.queue(e); }, pending);
  pending_.clear();
}

// ---- touch screen ------------------------------------------------------------------------------

void TouchScreenSource::fingerDown(int fingerId, Vec2 p) {
  pending_.push_back({fingerId, TouchPhase::Began, p});
}
void TouchScreenSource::fingerMoved(int fingerId, Vec2 p) {
  pending_.push_back({fingerId, TouchPhase::Moved, p});
}
void TouchScreenSource::fingerUp(int fingerId, Vec2 p) {
  pending_.push_back({fingerId, TouchPhase::Ended, p});
}
void TouchScreenSource::fingerCanceled(int fingerId, Vec2 p) {
  pending_.push_back({fingerId, TouchPhase::Canceled, p});
}

// Positions are flipped in place, so the list has to be cleared in the same call; an event left in
// it would be flipped back on the next pump.
void TouchScreenSource::pump(Input& input) {
  const float h = screenHeight(input);
  for (TouchEvent& e : pending_) {
    e.position = flipY(e.position, h);
    input.queue(e);
  }
  pending_.clear();
}

}  // namespace engine
