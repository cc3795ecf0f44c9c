// The Input service: folding queued events into the frame's state, virtual names.
#include "engine/input/input.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"

namespace engine {

namespace {

enum Category : uint64_t { kCatKey = 1, kCatMouse, kCatPad, kCatFinger, kCatVirtual };

uint64_t controlId(Category c, int64_t code) {
  // The category fills the upper 32 bits and the code the lower 32, so key 1 and finger 1 get
  // different ids. The cast to uint32_t keeps the sign bits of a negative code out of the
  // category.
  return (static_cast<uint64_t>(c) << 32) | static_cast<uint32_t>(code);
}

float moveTowards(float from, float to, float maxStep) {
  // Returns `to` itself on the last step, not a sum close to it. compose relies on this to find
  // the smoothed value equal to the raw one and put the name at rest.
  if (std::fabs(to - from) <= maxStep) return to;
  return from + (to > from ? maxStep : -maxStep);
}

// std::clamp lets NaN through, and a single NaN would spoil each sum it enters, so such values
// become 0 before they are stored.
float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// Controls changed by the current fold: a second change waits for the next frame.
struct Input::Fold {
  std::vector<uint64_t> changed;
  bool seen(uint64_t id) const {
    return std::find(changed.begin(), changed.end(), id) != changed.end();
  }
  void mark(uint64_t id) { changed.push_back(id); }
};

Input& Input::of(World& world) {
  Input& in = world.service<Input>();
  // A null world_ marks the first use. Only then is the service registered as a subsystem, so
  // repeated calls do not register it twice.
  if (!in.world_) {
    in.world_ = &world;
    world.addSubsystem(in);
  }
  return in;
}

Input::~Input() {
  // The world destroys its services last; its subsystem list is still there.
  if (world_) world_->removeSubsystem(*this);
}

InputSource& Input::addSource(std::unique_ptr<InputSource> source) {
  sources_.push_back(std::move(source));
  return *sources_.back();
}

void Input::removeSource(const InputSource& source) {
  // Matches by address and destroys the source, so references handed out by addSource end here. A
  // source that is not in the list changes nothing.
  std::erase_if(sources_,
                [&](const std::unique_ptr<InputSource>& s) { return s.get() == &source; });
}

void Input::queue(InputEvent event) { queue_.push_back(std::move(event)); }

// ---- names --------------------------------------------------------------------------------------

Input::NameState& Input::nameState(std::string_view name) {
  if (auto it = nameIndex_.find(name); it != nameIndex_.end()) return names_[it->second];
  // Names are never removed, so an index stays valid for good; bindingNames_ and the ids of
  // virtual buttons in a fold depend on that. A reference into names_ does not last as long:
  // adding another name may move the vector.
  const auto index = static_cast<uint32_t>(names_.size());
  NameState s;
  s.name = std::string(name);
  s.settings = table_.axisSettings(name);
  names_.push_back(std::move(s));
  nameIndex_.emplace(std::string(name), index);
  return names_.back();
}

const Input::NameState* Input::findName(std::string_view name) const {
  if (auto it = nameIndex_.find(name); it != nameIndex_.end()) return &names_[it->second];
  // Scripts may ask for a name every frame, so each unknown name is remembered and warned about
  // once.
  if (std::find(warned_.begin(), warned_.end(), name) == warned_.end()) {
    warned_.emplace_back(name);
    if (world_)
      world_->log().warning(
          fmt::format("input: nothing is bound to \"{}\" and no control has set it", name));
  }
  return nullptr;
}

void Input::setBindings(BindingTable table) {
  table_ = std::move(table);
  bindingNames_.clear();
  // bindingNames_ runs parallel to the table's bindings, which saves computeNames a text lookup
  // per binding. Names of the former table stay in names_ with their holders and shares.
  for (const Binding& b : table_.bindings()) {
    nameState(b.name);
    bindingNames_.push_back(nameIndex_.find(b.name)->second);
  }
  // Names that existed before still carry the old table's settings, including those the new table
  // does not bind.
  for (NameState& s : names_) s.settings = table_.axisSettings(s.name);
  readingValid_ = false;  // the same controls may mean something else now
  computeNames();
}

// Rebuilds the results from the stored parts and adds nothing to earlier results, so it can run
// several times in a frame.
void Input::compose(NameState& s) const {
  float v = s.deviceRaw, motion = s.mouseRaw;
  for (const auto& share : s.shares) (share.motion ? motion : v) += share.value;
  // Holders count as 1 together, however many there are.
  if (!s.holders.empty()) v += 1;
  // Only the stick-like part is clamped. With 1 from a key, 0.5 from a share and 12 pixels of
  // motion, raw is 1 + 12 = 13.
  s.raw = std::clamp(v, -1.0f, 1.0f) + motion;
  // Two held keys with scales 1 and -1 give a raw value of 0, yet the name still counts as held
  // through deviceHeld.
  s.held = s.deviceHeld || !s.holders.empty() || std::fabs(s.raw) > kPressThreshold;
  if (s.settings.smoothing <= 0) {
    s.smoothed = s.raw;
    s.atRest = true;
    return;
  }
  // Starts from the value at the beginning of the frame, not from `smoothed`, so composing twice
  // in a frame does not advance the smoothing twice. With smoothing 3, dt 0.02 and snap, going
  // from 0.5 towards -1 first drops to 0 and then gives -0.06.
  float from = s.smoothedBefore;
  if (s.settings.snap && s.raw * from < 0) from = 0;
  s.smoothed = moveTowards(from, s.raw, s.settings.smoothing * dt_);
  s.atRest = sameBits(s.smoothed, s.raw);
}

bool Input::controlsChanged() {
  ControlReading& r = reading_;
  // mouseDelta_ is part of the comparison, so the frame after a mouse movement counts as a change
  // too and clears the old mouseRaw.
  if (readingValid_ && sameBits(r.keys, keys_) && sameBits(r.mouse, mouse_) &&
      r.touchPointer == touchPointer_ && sameBits(r.pad, pad_) && sameBits(r.padAxes, padAxes_) &&
      sameBits(r.mouseDelta, mouseDelta_))
    return false;
  std::memcpy(r.keys, keys_, sizeof keys_);
  std::memcpy(r.mouse, mouse_, sizeof mouse_);
  r.touchPointer = touchPointer_;
  std::memcpy(r.pad, pad_, sizeof pad_);
  std::memcpy(r.padAxes, padAxes_, sizeof padAxes_);
  r.mouseDelta = mouseDelta_;
  readingValid_ = true;
  return true;
}

void Input::computeNames() {
  // The bindings are read again only when a control changed. Holders and shares compose their
  // name when they change; what else moves is smoothing by this frame's time, which stays at
  // rest at its raw value for any time that is not negative.
  if (!controlsChanged()) {
    // With a negative dt, moveTowards pushes even a value that has arrived away from its target,
    // so names at rest are composed as well.
    const bool still = dt_ >= 0;
    for (NameState& s : names_)
      if (!(s.atRest && still)) compose(s);
    return;
  }
  // The loop below adds to these parts, so they must start from zero. Holders and shares are not
  // device parts and stay.
  for (NameState& s : names_) {
    s.deviceRaw = 0;
    s.mouseRaw = 0;
    s.deviceHeld = false;
  }
  const auto& bindings = table_.bindings();
  for (size_t i = 0; i < bindings.size(); ++i) {
    const Binding& b = bindings[i];
    NameState& s = names_[bindingNames_[i]];
    const int code = b.control.code;
    bool held = false;
    switch (b.control.kind) {
      // Code 0 is Key::None, which is never held.
      case Control::Kind::Key: held = code > 0 && code < kKeys && keys_[code]; break;
      // Goes through mouseHeld, so a binding to button 0 also answers to the finger that acts as
      // the pointer.
      case Control::Kind::MouseButton: held = mouseHeld(code); break;
      case Control::Kind::ControllerButton:
        held = code >= 0 && code < kButtons && pad_[code];
        break;
      case Control::Kind::MouseAxis:
        if (code >= 0 && code < 2) s.mouseRaw += mouseDelta_[code] * b.scale;
        break;
      case Control::Kind::ControllerAxis:
        if (code >= 0 && code < kAxes) {
          const float v = padAxes_[code], mag = std::fabs(v);
          // Rescaling makes the value grow from 0 at the edge of the dead zone: with deadZone 0.2
          // and an axis at -0.6, (0.6 - 0.2) / 0.8 gives -0.5 before the scale. A deadZone of 1
          // never reaches the division, since the stored axes are clamped to a magnitude of 1.
          if (mag > b.deadZone)
            s.deviceRaw += std::copysign((mag - b.deadZone) / (1 - b.deadZone), v) * b.scale;
        }
        break;
    }
    if (held) {
      s.deviceRaw += b.scale;
      s.deviceHeld = true;
    }
  }
  for (NameState& s : names_) compose(s);
}

void Input::setVirtualButton(std::string_view name, bool pressed, InputHolder holder) {
  // Creates the name if needed, so an on-screen control can set a name that no binding mentions.
  NameState& s = nameState(name);
  const bool has = std::find(s.holders.begin(), s.holders.end(), holder) != s.holders.end();
  // Keeps each holder in the list at most once, so repeated presses need only one release.
  if (pressed == has) return;
  if (pressed)
    s.holders.push_back(holder);
  else
    std::erase(s.holders, holder);
  compose(s);
}

void Input::setVirtualAxis(std::string_view name, float value, InputHolder holder) {
  setShare(name, value, holder, false);
}

void Input::setVirtualMotion(std::string_view name, float value, InputHolder holder) {
  setShare(name, value, holder, true);
}

void Input::setShare(std::string_view name, float value, InputHolder holder, bool motion) {
  NameState& s = nameState(name);
  // A value that is not finite becomes 0 and so removes the share below.
  value = finiteOr0(value);
  auto it = std::find_if(s.shares.begin(), s.shares.end(), [&](const NameState::Share& p) {
    // A holder can have both a clamped share and a motion share on one name; each is replaced or
    // removed separately.
    return p.holder == holder && p.motion == motion;
  });
  if (value == 0) {
    if (it == s.shares.end()) return;
    s.shares.erase(it);
  } else if (it != s.shares.end()) {
    it->value = value;
  } else {
    s.shares.push_back({holder, value, motion});
  }
  compose(s);
}

void Input::releaseHolder(InputHolder holder) {
  for (NameState& s : names_) {
    const size_t before = s.holders.size() + s.shares.size();
    std::erase(s.holders, holder);
    std::erase_if(s.shares, [&](const NameState::Share& p) { return p.holder == holder; });
    // Only names that lost a holder or share are composed again.
    if (s.holders.size() + s.shares.size() != before) compose(s);
  }
}

bool Input::getButton(std::string_view name) const {
  const NameState* s = findName(name);
  return s && s->held;
}
bool Input::getButtonDown(std::string_view name) const {
  const NameState* s = findName(name);
  // wasHeld is taken once, in beginFrame, so the answer stays true for the rest of the frame in
  // which the press appeared.
  return s && s->held && !s->wasHeld;
}
bool Input::getButtonUp(std::string_view name) const {
  const NameState* s = findName(name);
  return s && !s->held && s->wasHeld;
}
float Input::getAxis(std::string_view name) const {
  const NameState* s = findName(name);
  return s ? s->smoothed : 0.0f;
}
float Input::getAxisRaw(std::string_view name) const {
  const NameState* s = findName(name);
  return s ? s->raw : 0.0f;
}

// ---- raw state ----------------------------------------------------------------------------------

namespace {
bool keyIndexOk(Key k) { return k != Key::None && k < Key::Count; }
}  // namespace

bool Input::getKey(Key k) const { return keyIndexOk(k) && keys_[static_cast<int>(k)]; }
bool Input::getKeyDown(Key k) const {
  return keyIndexOk(k) && keys_[static_cast<int>(k)] && !prevKeys_[static_cast<int>(k)];
}
bool Input::getKeyUp(Key k) const {
  return keyIndexOk(k) && !keys_[static_cast<int>(k)] && prevKeys_[static_cast<int>(k)];
}

bool Input::mouseHeld(int b) const {
  // A bad index reads as not held, which the callers use as their range check.
  if (b < 0 || b >= kMouseButtonCount) return false;
  return mouse_[b] || (b == 0 && touchPointer_);
}
bool Input::getMouseButton(int b) const { return mouseHeld(b); }
// mouseHeld must come first: it is false for a bad index, and && then stops before prevMouse_ is
// read.
bool Input::getMouseButtonDown(int b) const {
  return mouseHeld(b) && !prevMouse_[b];  // prevMouse_ is false out of range via mouseHeld
}
bool Input::getMouseButtonUp(int b) const {
  // Needs its own range check, because !mouseHeld is true for a bad index.
  return b >= 0 && b < kMouseButtonCount && !mouseHeld(b) && prevMouse_[b];
}

Touch Input::getTouch(int index) const {
  if (index < 0 || index >= touchCount()) {
    if (world_)
      world_->log().error(fmt::format("input: getTouch({}) with {} touches", index, touchCount()));
    return Touch{};
  }
  return touches_[static_cast<size_t>(index)].touch;
}

std::optional<Touch> Input::touchByFinger(int fingerId) const {
  for (const TouchRecord& r : touches_)
    if (r.touch.fingerId == fingerId) return r.touch;
  return std::nullopt;
}

bool Input::getControllerButton(ControllerButton b) const {
  const int i = static_cast<int>(b);
  return i >= 0 && i < kButtons && pad_[i];
}
float Input::getControllerAxis(ControllerAxis a) const {
  const int i = static_cast<int>(a);
  return i >= 0 && i < kAxes ? padAxes_[i] : 0.0f;
}

// ---- the frame ----------------------------------------------------------------------------------

void Input::beginFrame(World& world) {
  // Read before anything composes, since smoothing steps by this time.
  dt_ = world.time().unscaledDeltaTime();
  std::copy(std::begin(keys_), std::end(keys_), std::begin(prevKeys_));
  // The previous state must be saved before the fold changes it. It goes through mouseHeld so that
  // a finger acting as button 0 yields down and up answers too.
  for (int b = 0; b < kMouseButtonCount; ++b) prevMouse_[b] = mouseHeld(b);
  for (NameState& s : names_) {
    s.wasHeld = s.held;
    s.smoothedBefore = s.smoothed;
  }
  // A touch that ended in the last fold stayed visible for that whole frame; it goes now, before
  // new events are applied.
  std::erase_if(touches_, [](const TouchRecord& r) {
    return r.touch.phase == TouchPhase::Ended || r.touch.phase == TouchPhase::Canceled;
  });
  for (TouchRecord& r : touches_) {
    r.touch.phase = TouchPhase::Stationary;
    r.frameStart = r.touch.position;
  }
  mouseDelta_ = {0, 0};
  // Indexing keeps the loop valid when a pump adds a source and the vector grows; the new source
  // is then pumped in this same frame.
  for (size_t i = 0; i < sources_.size(); ++i) sources_[i]->pump(*this);
  fold();
  // Covers all moves of the fold at once: a finger going from x 100 to 110 and then 130 gets 30. A
  // touch that began in this fold measures from where it landed.
  for (TouchRecord& r : touches_) r.touch.deltaPosition = r.touch.position - r.frameStart;
  computeNames();
}

void Input::appEvent(World&, AppEvent event) {
  // The releases are queued rather than written into the state, so the game sees ordinary up
  // answers when the next frame folds them.
  if (event != AppEvent::WillEnterBackground) return;
  // Built in place: g++ 12 misreads a temporary variant with a text alternative here.
  for (int k = 1; k < kKeys; ++k)
    if (keys_[k])
      queue_.emplace_back(std::in_place_type<KeyEvent>, KeyEvent{static_cast<Key>(k), false});
  // Reads mouse_ and not mouseHeld: a button held by a finger is let go by that finger's Canceled
  // event below.
  for (int b = 0; b < kMouseButtonCount; ++b)
    if (mouse_[b])
      queue_.emplace_back(std::in_place_type<PointerButtonEvent>,
                          PointerButtonEvent{b, false, mousePosition_});
  for (const TouchRecord& r : touches_)
    if (r.touch.phase != TouchPhase::Ended && r.touch.phase != TouchPhase::Canceled)
      queue_.emplace_back(std::in_place_type<TouchEvent>,
                          TouchEvent{r.touch.fingerId, TouchPhase::Canceled, r.touch.position});
}

void Input::fold() {
  // Stopping at the first refused event, instead of skipping it, keeps the order of events. Down
  // and up of one key queued together leave the key down this frame; the up stays at the front of
  // the queue for the next fold.
  Fold f;
  size_t i = 0;
  while (i < queue_.size() && apply(queue_[i], f)) ++i;
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(i));
}

// Applies one event; false (and no change) when it would change a control a second time.
bool Input::apply(const InputEvent& event, Fold& f) {
  auto flip = [&f](Category c, int code, bool& state, bool down) {
    // Returns before marking, so a repeat neither uses up the control's one change nor stops the
    // fold.
    if (state == down) return true;  // repeats change nothing
    const uint64_t id = controlId(c, code);
    if (f.seen(id)) return false;
    f.mark(id);
    state = down;
    return true;
  };
  Log* log = world_ ? &world_->log() : nullptr;
  if (auto* k = std::get_if<KeyEvent>(&event)) {
    if (!keyIndexOk(k->key)) {
      if (log) log->warning("input: key event without a valid key dropped");
      // Returning true drops the event. False would leave it at the front of the queue and hold up
      // everything behind it.
      return true;
    }
    return flip(kCatKey, static_cast<int>(k->key), keys_[static_cast<int>(k->key)], k->down);
  }
  if (auto* p = std::get_if<PointerButtonEvent>(&event)) {
    if (p->button < 0 || p->button >= kMouseButtonCount) {
      if (log) log->warning(fmt::format("input: mouse button {} dropped", p->button));
      return true;
    }
    // Asked before the position is written, because flip would refuse only after mousePosition_
    // and pointerFromTouch_ had changed.
    if (mouse_[p->button] != p->down && f.seen(controlId(kCatMouse, p->button))) return false;
    mousePosition_ = p->position;
    pointerFromTouch_ = false;
    return flip(kCatMouse, p->button, mouse_[p->button], p->down);
  }
  if (auto* m = std::get_if<PointerMoveEvent>(&event)) {
    // Moves within one fold add up: from x 10 to 15 and then 12 gives 5 - 3 = 2. Movement marks no
    // control, so it never stops the fold.
    mouseDelta_ += m->position - mousePosition_;
    mousePosition_ = m->position;
    pointerFromTouch_ = false;
    return true;
  }
  if (auto* m = std::get_if<MouseMotionEvent>(&event)) {
    mouseDelta_ += m->delta;
    return true;
  }
  if (auto* t = std::get_if<TouchEvent>(&event)) return applyTouch(*t, f);
  if (auto* b = std::get_if<ControllerButtonEvent>(&event)) {
    const int i = static_cast<int>(b->button);
    if (i < 0 || i >= kButtons) return true;
    return flip(kCatPad, i, pad_[i], b->down);
  }
  if (auto* a = std::get_if<ControllerAxisEvent>(&event)) {
    const int i = static_cast<int>(a->axis);
    if (i < 0 || i >= kAxes) return true;
    const bool trigger =
        a->axis == ControllerAxis::LeftTrigger || a->axis == ControllerAxis::RightTrigger;
    // Axes are not limited to one change per fold; the last value queued wins.
    padAxes_[i] = std::clamp(finiteOr0(a->value), trigger ? 0.0f : -1.0f, 1.0f);
    return true;
  }
  if (auto* v = std::get_if<VirtualButtonEvent>(&event)) {
    NameState& s = nameState(v->name);
    // Queued virtual buttons use holder 0, the default of setVirtualButton, so both work on the
    // same hold. `has` is a copy: flip changes it, and the lines below carry the result over to
    // the holders.
    bool has = std::find(s.holders.begin(), s.holders.end(), InputHolder{0}) != s.holders.end();
    const auto index = nameIndex_.find(v->name)->second;
    if (!flip(kCatVirtual, static_cast<int>(index), has, v->down)) return false;
    if (has) {
      // After a repeated press the holder is already there and must not be added twice.
      if (std::find(s.holders.begin(), s.holders.end(), InputHolder{0}) == s.holders.end())
        s.holders.push_back(0);
    } else {
      std::erase(s.holders, InputHolder{0});
    }
    // Without this, computeNames would skip a resting name in a frame where no raw control
    // changed.
    s.atRest = false;  // composed when the frame's names are
    return true;
  }
  if (auto* v = std::get_if<VirtualAxisEvent>(&event)) {
    setVirtualAxis(v->name, v->value, 0);
    return true;
  }
  return true;
}

bool Input::applyTouch(const TouchEvent& e, Fold& f) {
  auto it = std::find_if(touches_.begin(), touches_.end(),
                         [&](const TouchRecord& r) { return r.touch.fingerId == e.fingerId; });
  const uint64_t finger = controlId(kCatFinger, e.fingerId);
  // The same id as the left mouse button, so a finger and the mouse cannot both change button 0 in
  // one fold.
  const uint64_t pointer = controlId(kCatMouse, 0);
  const bool ended = it != touches_.end() && (it->touch.phase == TouchPhase::Ended ||
                                              it->touch.phase == TouchPhase::Canceled);
  if (e.phase == TouchPhase::Began && (it == touches_.end() || ended)) {
    // An ended record is still here only if the finger lifted in this fold, so its new touch waits
    // until beginFrame has removed the old one. That keeps one record per finger.
    if (f.seen(finger)) return false;
    const bool becomesPointer = pointerFinger_ < 0;
    // Both checks come before any mark or write, so a refused touch leaves nothing half done.
    if (becomesPointer && f.seen(pointer)) return false;
    f.mark(finger);
    touches_.push_back({Touch{e.fingerId, e.position, {0, 0}, TouchPhase::Began}, e.position});
    if (becomesPointer) {
      f.mark(pointer);
      pointerFinger_ = e.fingerId;
      touchPointer_ = true;
      pointerFromTouch_ = true;
      mousePosition_ = e.position;
    }
    return true;
  }
  if (it == touches_.end() || ended) return true;  // a finger that is not down: dropped
  Touch& t = it->touch;
  // A second Began for a finger that is already down counts as a move.
  if (e.phase == TouchPhase::Began || e.phase == TouchPhase::Moved) {
    t.position = e.position;
    // A touch that began in this fold keeps Began even if it also moved, so the game does not miss
    // its start.
    if (t.phase == TouchPhase::Stationary) t.phase = TouchPhase::Moved;
    if (pointerFinger_ == e.fingerId) mousePosition_ = e.position;
    return true;
  }
  if (e.phase != TouchPhase::Ended && e.phase != TouchPhase::Canceled) return true;
  const bool isPointer = pointerFinger_ == e.fingerId;
  // For a quick tap, the Began of this fold has marked the finger, so the end waits and the touch
  // is down for one frame.
  if (f.seen(finger) || (isPointer && f.seen(pointer))) return false;
  f.mark(finger);
  t.position = e.position;
  t.phase = e.phase;
  if (isPointer) {
    f.mark(pointer);
    // Other fingers still on the screen do not take over as the pointer; the next one to land
    // does.
    pointerFinger_ = -1;
    touchPointer_ = false;
    mousePosition_ = e.position;
  }
  return true;
}

}  // namespace engine
