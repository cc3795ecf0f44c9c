// Animation: keyframe clips, animator state machines (zombies, guns, cameras, dead bodies, the
// player rig, interface panels) and the simple clip player of hand-held weapons.
//
// Clips animate child transforms ("localPosition", "localEulerAngles", "localScale", "active")
// and reflected fields of components ("Image.color", "CanvasGroup.alpha"), and call named
// messages on the animated object at their event times. The AnimationSystem of a world
// evaluates every enabled Animator and Animation once per frame, after onUpdate and the
// routines, with the frame's scaled time. The content format and the transition rules are in
// docs/services/animation.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/reflect/class_info.h"
#include "engine/scene/component.h"
#include "engine/scene/world.h"

namespace engine {

class ClassRegistry;
class ContentLibrary;

namespace anim {
struct CompiledController;
struct ParamValue;
class AnimatorRuntime;
class PlayerRuntime;
}  // namespace anim

// ---- clips --------------------------------------------------------------------------------------

/// A keyframe value: a number, 3 or 4 numbers, or a yes/no.
struct AnimationValue {
  enum class Kind : uint8_t { None, Number, Vec3, Vec4, Bool };
  Kind kind = Kind::None;
  float v[4] = {0, 0, 0, 0};

  static AnimationValue number(float x);
  static AnimationValue vec3(const Vec3& x);
  static AnimationValue vec4(const Vec4& x);
  static AnimationValue color(const Color& c);
  static AnimationValue boolean(bool b);
  bool asBool() const { return v[0] != 0; }
  friend bool operator==(const AnimationValue&, const AnimationValue&) = default;
};

/// One key of a track: the value at `time` seconds of the clip.
struct AnimationKey {
  float time = 0;
  AnimationValue value;
};

/// The keys of one property of one object of the animated hierarchy.
struct AnimationTrack {
  /// "/"-separated child path from the animated object; "" is the object itself.
  std::string path;
  /// "localPosition", "localEulerAngles", "localScale", "active" or "<ComponentClass>.<field>".
  std::string property;
  /// In time order (loading sorts them). Linear between keys; a yes/no steps.
  std::vector<AnimationKey> keys;
};

/// A named message sent to the animated object when playback crosses `time`.
struct AnimationEvent {
  float time = 0;
  std::string function;
  CallArg arg;
};

/// A clip of keyframe tracks and events (content: assets/<path>.json, class AnimationClip).
class AnimationClip final : public Asset {
  LC_ASSET(AnimationClip)

 public:
  static void describe(ClassBuilder<AnimationClip>& b);
  /// The clip's name for Animation::Play(name): the last segment of its asset path.
  std::string_view clipName() const;
  /// Sorts keys and events by time (stable); loading does it, clips built in code may need it.
  void sortByTime();

  float length = 1;  // seconds
  bool loop = false;
  std::vector<AnimationTrack> tracks;
  std::vector<AnimationEvent> events;
};

// ---- animator controllers -----------------------------------------------------------------------

enum class AnimatorParameterType : int32_t { Trigger = 0, Int = 1, Bool = 2, Float = 3 };
enum class AnimatorConditionMode : int32_t {
  If = 0,
  IfNot = 1,
  Greater = 2,
  Less = 3,
  Equals = 4,
  NotEqual = 5
};

struct AnimatorParameter {
  LC_RECORD(AnimatorParameter)
  static void describe(ClassBuilder<AnimatorParameter>& b);
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Trigger;
  AnimationValue defaultValue;  // content key "default"; absent means 0 / false
};

struct AnimatorState {
  LC_RECORD(AnimatorState)
  static void describe(ClassBuilder<AnimatorState>& b);
  std::string name;
  AnimationClip* clip = nullptr;  // null: an empty state (1 second long, animates nothing)
  float speed = 1;
};

struct AnimatorCondition {
  LC_RECORD(AnimatorCondition)
  static void describe(ClassBuilder<AnimatorCondition>& b);
  std::string parameter;
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0;
};

struct AnimatorTransition {
  LC_RECORD(AnimatorTransition)
  static void describe(ClassBuilder<AnimatorTransition>& b);
  std::string from;  // a state name or "Any"
  std::string to;
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 0;  // normalised time of the `from` state
  float duration = 0;  // cross-fade seconds; 0 switches at once
};

/// A state machine: parameters, states with clips, and transitions between them
/// (content: assets/<path>.json, class AnimatorController).
class AnimatorController final : public Asset {
  LC_ASSET(AnimatorController)

 public:
  AnimatorController();
  ~AnimatorController() override;
  static void describe(ClassBuilder<AnimatorController>& b);

  /// Resolves state and parameter names if not done yet and returns the problems found by this
  /// call (empty when it was already resolved). Invalid transitions are left out.
  [[nodiscard]] std::vector<std::string> resolve();
  /// Forgets the resolved form; call after changing a resolved controller in code.
  void invalidate();
  bool resolved() const { return compiled_ != nullptr; }
  /// Counts resolutions, so players notice a controller resolved again.
  uint64_t revision() const { return revision_; }
  /// The resolved form (resolving first if needed; problems are then dropped).
  const anim::CompiledController& compiled();

  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorState> states;
  std::string defaultState;  // empty: the first state
  std::vector<AnimatorTransition> transitions;

 private:
  std::unique_ptr<anim::CompiledController> compiled_;
  uint64_t revision_ = 0;
};

// ---- animator -----------------------------------------------------------------------------------

/// Plays an AnimatorController on its object. Parameters are set by game code; the animation
/// system advances the machine once per frame while the component is enabled.
class Animator final : public Component {
  LC_COMPONENT(Animator)

 public:
  Animator();
  ~Animator() override;
  static void describe(ClassBuilder<Animator>& b);
  void onEnable() override;
  void onDisable() override;

  /// Sets a trigger; it stays set until a firing transition uses it or ResetTrigger.
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  void SetInteger(const std::string& name, int32_t value);
  int32_t GetInteger(const std::string& name);
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name);
  void SetFloat(const std::string& name, float value);
  /// Moves the parameter toward `value` by one step of `deltaTime` seconds of critically damped
  /// smoothing that takes about `dampTime` seconds (0 or less sets it at once).
  void SetFloat(const std::string& name, float value, float dampTime, float deltaTime);
  float GetFloat(const std::string& name);
  /// Jumps to a state at its start, ending any cross-fade.
  void Play(const std::string& stateName);

  /// The state being played (the destination during a cross-fade); empty without a controller.
  const std::string& currentStateName();
  bool isInState(std::string_view name);
  /// Seconds of the current state over its length; grows past 1 (loops count up).
  float normalizedTime();
  bool isInTransition();

  AnimatorController* controller = nullptr;
  float speed = 1;  // playback speed multiplier (0 holds the pose; negative counts as 0)
  /// Follows real time instead of game time, so it plays while the game stands still
  /// (interface panels shown at time scale 0, such as a countdown).
  bool unscaledTime = false;

  // Engine internals: called by the animation system.
  void evaluate(float deltaSeconds);

 private:
  anim::AnimatorRuntime& runtime();
  void bindController();
  /// The named parameter if it exists with that type; otherwise warns once and returns null.
  anim::ParamValue* parameter(const std::string& name, AnimatorParameterType type);
  void warnOnce(const std::string& key, std::string_view message);
  std::unique_ptr<anim::AnimatorRuntime> runtime_;
  size_t systemSlot_ = SIZE_MAX;
  bool restartOnEnable_ = false;  // the object was deactivated
};

// ---- the clip player of hand-held weapons -------------------------------------------------------

/// Playback state of one clip of an Animation component.
struct AnimationState {
  std::string name;
  const AnimationClip* clip = nullptr;
  float length = 0;      // seconds
  float speed = 1;       // settable (reload clip speed)
  float time = 0;        // seconds since the start; settable
  bool enabled = false;  // playing
};

/// Plays whole clips on its object, one at a time. Clips are named by their asset path's last
/// segment (AnimationClip::clipName).
class Animation final : public Component {
  LC_COMPONENT(Animation)

 public:
  Animation();
  ~Animation() override;
  static void describe(ClassBuilder<Animation>& b);
  void onEnable() override;
  void onDisable() override;

  /// Plays the default clip from its start (stopping the others).
  void Play();
  /// Plays the named clip from its start, stopping the others; an unknown name is logged.
  void Play(const std::string& name);
  /// Stops every clip and rewinds it; the pose stays as it is.
  void Stop();
  void Stop(const std::string& name);
  bool IsPlaying(const std::string& name);
  bool isPlaying();
  /// The named clip's state; an unknown name is logged and yields a detached scratch state.
  /// References stay valid until `clip` or `clips` change.
  AnimationState& state(const std::string& name);
  /// The named clip's state, or nullptr.
  AnimationState* findState(std::string_view name);

  AnimationClip* clip = nullptr;      // the default clip
  std::vector<AnimationClip*> clips;  // the clips Play(name) may name
  bool playAutomatically = true;      // plays the default clip when enabled

  // Engine internals: called by the animation system.
  void evaluate(float deltaSeconds);

 private:
  anim::PlayerRuntime& runtime();
  void rebuildStates();
  void playIndex(size_t i);
  void warnUnknown(std::string_view name);
  std::unique_ptr<anim::PlayerRuntime> runtime_;
  size_t systemSlot_ = SIZE_MAX;
};

// ---- the service --------------------------------------------------------------------------------

/// Per-world animation service: evaluates every enabled Animator and Animation in afterUpdate
/// with the frame's scaled delta time (nothing moves at time scale 0).
class AnimationSystem final : public Subsystem {
 public:
  /// The world's animation system, registered as a subsystem on first use.
  static AnimationSystem& of(World& world);
  ~AnimationSystem() override;

  void afterUpdate(World& world) override;
  const char* profileName() const override { return "animation"; }
  /// Logs `message` as a warning the first time `key` is seen in this world.
  void warnOnce(const std::string& key, std::string_view message);
  /// Animators and clip players currently evaluated each frame.
  size_t activeCount() const;

  // Engine internals: the components register while enabled; `slot` follows compaction.
  void add(Component& c, void (*evaluate)(Component&, float), size_t& slot);
  void remove(size_t& slot);

 private:
  struct Entry {
    Component* component;
    void (*evaluate)(Component&, float);
    size_t* slot;
  };
  void compact();
  World* world_ = nullptr;
  std::vector<Entry> entries_;
  std::vector<std::string> warned_;  // sorted keys
  size_t holes_ = 0;
  bool evaluating_ = false;
};

/// Registers the animation components and assets for content files.
void registerAnimationClasses(ClassRegistry& registry);

/// Adds a content check that reports the problems of every loaded animator controller that no
/// loaded content has reported yet (for `lastconvoy content check`).
void addAnimationContentChecks(ContentLibrary& library);

// Codecs of the module's own value types (defined in the module).
template <class T>
const TypeOps& typeOps();
template <>
const TypeOps& typeOps<AnimationValue>();
template <>
const TypeOps& typeOps<AnimationTrack>();
template <>
const TypeOps& typeOps<AnimationEvent>();
/// Loads the controller and reports its problems at the referring field, once per controller.
template <>
const TypeOps& typeOps<AnimatorController*>();

}  // namespace engine
