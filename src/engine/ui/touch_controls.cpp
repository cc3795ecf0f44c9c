// On-screen touch controls: they write virtual buttons and axes into Input, so the game reads
// them exactly like keys and sticks.
#include <algorithm>

#include "engine/ui/ui.h"

namespace engine {

namespace {
// Turns pointer events into virtual buttons, axes and motion on the world's Input. Each widget
// writes under a holder key made from its own address, and passes the same key to releaseHolder
// when it lets go. The button keeps a list of fingers, while the stick and the look area follow
// one finger from press to release and ignore others.
InputHolder holderOf(const Component& c) { return reinterpret_cast<InputHolder>(&c); }
}  // namespace

// ---- button -------------------------------------------------------------------------------------

void TouchButton::setFinger(int id, bool on) {
  const bool has = std::find(fingers_.begin(), fingers_.end(), id) != fingers_.end();
  // pointerHeld repeats every frame, so Input is written only when this finger's state changes.
  if (on == has) return;
  if (on)
    fingers_.push_back(id);
  else
    std::erase(fingers_, id);
  // With two fingers down, lifting one keeps the button held; the last one clears it.
  Input::of(world()).setVirtualButton(buttonName, !fingers_.empty(), holderOf(*this));
}

void TouchButton::pointerDown(const PointerEventData& e) { setFinger(e.pointerId, true); }
// Sliding off the button lets go, and sliding back on presses it again.
void TouchButton::pointerHeld(const PointerEventData& e) { setFinger(e.pointerId, e.over); }
void TouchButton::pointerUp(const PointerEventData& e) { setFinger(e.pointerId, false); }

void TouchButton::onDisable() {
  fingers_.clear();
  Input::of(world()).releaseHolder(holderOf(*this));
}

// ---- joystick -----------------------------------------------------------------------------------

void TouchJoystick::follow(Vec2 screenPosition) {
  const RectTransform* rt = getComponent<RectTransform>();
  if (!rt) return;
  const float scale = rt->scaleFactor();
  // Pointer positions are pixels, so the radius is scaled: 60 units at scale 2 is 120 pixels, and
  // a finger 60 pixels right gives x = 0.5. The floor avoids dividing by zero.
  const float r = std::max(radius, 1e-3f) * scale;
  Vec2 v = (screenPosition - rt->screenRect().center()) / r;
  const float len = glm::length(v);
  if (len > 1) v /= len;
  value_ = v;
  Input& in = Input::of(world());
  in.setVirtualAxis(horizontalAxis, v.x, holderOf(*this));
  in.setVirtualAxis(verticalAxis, v.y, holderOf(*this));
  // Canvas units here, so the radius is unscaled.
  if (RectTransform* knob = handle.get()) knob->anchoredPosition = v * radius;
}

void TouchJoystick::release() {
  finger_ = kNoFinger;
  value_ = {0, 0};
  Input::of(world()).releaseHolder(holderOf(*this));
  if (RectTransform* knob = handle.get()) knob->anchoredPosition = {0, 0};
}

void TouchJoystick::pointerDown(const PointerEventData& e) {
  // kNoFinger differs from the mouse's id of -1, so the mouse can hold the stick too.
  if (finger_ != kNoFinger) return;  // another finger has the stick
  finger_ = e.pointerId;
  follow(e.position);
}

void TouchJoystick::pointerHeld(const PointerEventData& e) {
  if (e.pointerId == finger_) follow(e.position);
}

void TouchJoystick::pointerUp(const PointerEventData& e) {
  if (e.pointerId == finger_) release();
}

void TouchJoystick::onDisable() { release(); }

// ---- look area ----------------------------------------------------------------------------------

void TouchLookArea::write(Vec2 delta) {
  const RectTransform* rt = getComponent<RectTransform>();
  // Canvas units keep the look speed the same on every screen size.
  const Vec2 v = delta / (rt ? rt->scaleFactor() : 1.0f) * sensitivity;
  Input& in = Input::of(world());
  in.setVirtualMotion(axisX, v.x, holderOf(*this));
  in.setVirtualMotion(axisY, v.y, holderOf(*this));
}

void TouchLookArea::pointerDown(const PointerEventData& e) {
  if (finger_ != kNoFinger) return;
  finger_ = e.pointerId;
  // Motion starts from the next held frame.
  write({0, 0});
}

void TouchLookArea::pointerHeld(const PointerEventData& e) {
  if (e.pointerId == finger_) write(e.delta);
}

void TouchLookArea::pointerUp(const PointerEventData& e) {
  if (e.pointerId != finger_) return;
  finger_ = kNoFinger;
  Input::of(world()).releaseHolder(holderOf(*this));
}

void TouchLookArea::onDisable() {
  finger_ = kNoFinger;
  Input::of(world()).releaseHolder(holderOf(*this));
}

}  // namespace engine
