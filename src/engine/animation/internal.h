// Internals of the animation module: property bindings, sampling, event crossing, the resolved
// form of controllers and the per-component playback state. Not for use outside the module.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/scene/handle.h"
#include "engine/scene/transform.h"

namespace engine::anim {

/// What a track animates, which also fixes the shape of its values.
enum class Prop : uint8_t { Invalid, Position, Euler, Scale, Active, Float, Vec3, Color, Bool };

/// The built-in transform/object property named `name`, or Invalid.
Prop builtinProp(std::string_view name);
/// The property kind of a reflected field of this type, or Invalid.
Prop fieldProp(const TypeOps* type);
/// Whether a key value has the shape `prop` needs.
bool valueFits(Prop prop, const AnimationValue& value);
/// The values `prop` needs, for messages ("3 numbers").
std::string_view propValueText(Prop prop);
/// Splits "Class.field"; false when there is no dot or a side is empty.
bool splitFieldProperty(std::string_view property, std::string_view& cls, std::string_view& field);

struct Sample {
  float v[4] = {0, 0, 0, 0};
};

/// The value of a track at `time` seconds (held before the first and after the last key).
Sample sampleTrack(const AnimationTrack& track, float time, Prop prop);
/// Linear blend from `a` (w = 0) to `b` (w = 1); yes/no values switch at the halfway point.
Sample blend(const Sample& a, const Sample& b, float w, Prop prop);

/// A clip's length for playback (never negative) and whether it wraps.
inline float clipLength(const AnimationClip& c) { return c.length > 0 ? c.length : 0; }
inline bool clipLoops(const AnimationClip& c) { return c.loop && c.length > 0; }
/// The clip time shown at playback position `pos` seconds.
double clipTimeAt(const AnimationClip& c, double pos);

/// Appends, in time order, the events crossed when playback moves from `t0` to `t1` seconds:
/// those in (t0, t1], or [t0, t1] when `fromStart` (nothing has been played yet). Loops repeat
/// their events every cycle (at most kMaxEventCycles cycles per call, the latest ones).
constexpr int kMaxEventCycles = 64;
void collectEvents(const AnimationClip& clip, double t0, double t1, bool fromStart,
                   std::vector<const AnimationEvent*>& out);
/// Sends the events as named messages to the owner's object; stops once the owner is no longer
/// active and enabled (a handler may disable or destroy it).
void fireEvents(Component& owner, std::span<const AnimationEvent* const> events);
/// fireEvents over a copy of `events`, which a handler may change (by playing another state):
/// the copy is on the stack when the events are few, as they are in a frame.
void fireEventsCopy(Component& owner, const std::vector<const AnimationEvent*>& events);

/// One animated property of one object of the hierarchy, shared by every clip that animates it.
struct Slot {
  Prop prop = Prop::Invalid;
  Ref<Transform> transform;  // built-in properties
  Ref<Component> component;  // reflected fields
  const FieldInfo* field = nullptr;
  size_t keyBegin = 0, keyLength = 0;  // its key, path + '\n' + property, in the rig's key text
  Sample last;                         // the last value written
  Quat lastRotation{1, 0, 0, 0};       // of an Euler slot: the rotation `last` describes
  Quat storedRotation{1, 0, 0, 0};     // what the transform kept of `lastRotation` (normalised)
  bool stored = false;                 // storedRotation is known for this lastRotation
  bool written = false;
};

/// Slot of each track of a clip (-1: the track could not be bound).
struct ClipBinding {
  const AnimationClip* clip = nullptr;
  std::vector<int> slotOfTrack;
};

/// The bindings of an animated object: the properties its clips animate.
class Rig {
 public:
  /// The binding of `clip` to the hierarchy of `owner`, made on first use (problems are warned
  /// once per world).
  const ClipBinding& bind(AnimationClip& clip, Component& owner);
  size_t size() const { return slots_.size(); }
  Prop prop(size_t i) const { return slots_[i].prop; }
  /// The property's present value; false when its object is gone.
  bool current(size_t i, Sample& out) const;
  /// Writes a value (skipped when unchanged or when the object is gone).
  void write(size_t i, const Sample& s);
  void clear();
  /// Room for `clips` bindings of at most `tracks` tracks each, `slots` slots and `keyChars`
  /// characters of their keys, so that binding later makes no record and grows no list.
  void reserve(size_t clips, size_t tracks, size_t slots, size_t keyChars);

 private:
  int slotFor(const AnimationTrack& track, const AnimationClip& clip, Component& owner);
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<ClipBinding>> bindings_;
  std::vector<std::unique_ptr<ClipBinding>> spare_;  // made by reserve, taken by bind
  std::string keyText_;                              // the slots' keys, one after another
};

/// Sampled values by slot, with a flag per slot.
struct Pose {
  std::vector<Sample> values;
  std::vector<uint8_t> has;
  void reset(size_t n) {
    values.resize(n);
    has.assign(n, 0);
  }
  void reserve(size_t n) {
    values.reserve(n);
    has.reserve(n);
  }
};
/// Samples every bound track of `binding` at clip time `time` into `pose`.
void samplePose(const ClipBinding& binding, const Rig& rig, double time, Pose& pose);

// ---- controllers --------------------------------------------------------------------------------

struct CompiledCondition {
  int parameter = -1;
  AnimatorParameterType type = AnimatorParameterType::Trigger;
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0;
};

struct CompiledTransition {
  int to = -1;
  std::vector<CompiledCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 0;
  float duration = 0;
};

struct CompiledState {
  std::string name;
  AnimationClip* clip = nullptr;
  float speed = 1;
  std::vector<CompiledTransition> transitions;  // from this state, in list order
};

struct CompiledParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Trigger;
  AnimationValue defaultValue;
};

struct CompiledController {
  std::vector<CompiledParameter> parameters;
  std::vector<CompiledState> states;
  std::vector<CompiledTransition> any;  // "Any" transitions, in list order
  int defaultState = -1;
  uint64_t revision = 0;
  int parameterIndex(std::string_view name) const;
  int stateIndex(std::string_view name) const;
};

/// "Trigger", "Int", "Bool", "Float", or "?" for a value outside the enumeration.
std::string_view parameterTypeName(AnimatorParameterType type);

/// Resolves `c`'s names into `out`, listing the problems found.
void compileController(const AnimatorController& c, CompiledController& out,
                       std::vector<std::string>& problems);

// ---- playback state of the components -----------------------------------------------------------

struct ParamValue {
  float f = 0;
  int32_t i = 0;
  bool b = false;
  float velocity = 0;  // of damped SetFloat
};

struct Playback {
  int state = -1;
  double pos = 0;      // seconds played
  bool begun = false;  // events at the very start were considered
};

class AnimatorRuntime {
 public:
  AnimatorController* bound = nullptr;
  const CompiledController* cc = nullptr;
  uint64_t revision = 0;
  std::vector<ParamValue> params;
  Playback cur, prev;
  bool prevLive = false;  // the fade is from a playing state (else from the captured pose)
  bool fading = false;
  float fadeElapsed = 0, fadeDuration = 0;
  Pose from, a, b;
  Rig rig;
  std::vector<const AnimationEvent*> events;
};

class PlayerRuntime {
 public:
  std::vector<AnimationClip*> source;  // the clips the states were made from
  std::vector<AnimationState> states;
  std::vector<uint8_t> begun, finishing;
  AnimationState scratch;
  Rig rig;
  Pose pose;
  std::vector<const AnimationEvent*> events;
};

}  // namespace engine::anim
