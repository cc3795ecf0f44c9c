// Animation: the clip player of hand-held weapons (whole clips, one at a time, no state machine).
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/animation/internal.h"
#include "engine/reflect/class_builder.h"

namespace engine {

namespace {
// Plays whole clips on an object, with one state per distinct clip. AnimationSystem calls
// evaluate() through this function while the component is enabled. Each evaluation advances the
// enabled states and gathers the events they cross, fires those events, and only then samples and
// writes poses, so handlers may start or stop clips in between. The lists of clips, states and
// flags in PlayerRuntime run in parallel by index, and access goes through runtime(), which
// rebuilds them when the clip fields have changed.
void evaluatePlayer(Component& c, float dt) { static_cast<Animation&>(c).evaluate(dt); }
}  // namespace

LC_DEFINE_CLASS(Animation)

Animation::Animation() = default;
// Defined here because PlayerRuntime is complete only with the internal header.
Animation::~Animation() = default;

void Animation::describe(ClassBuilder<Animation>& b) {
  // The casts pick one overload each: Play by name and Stop without arguments.
  b.field("clip", &Animation::clip)
      .field("clips", &Animation::clips)
      .field("playAutomatically", &Animation::playAutomatically)
      .method("Play", static_cast<void (Animation::*)(const std::string&)>(&Animation::Play))
      .method("Stop", static_cast<void (Animation::*)()>(&Animation::Stop));
}

void Animation::onEnable() {
  AnimationSystem::of(world()).add(*this, &evaluatePlayer, systemSlot_);
  // Testing clip first avoids the warning Play() gives when there is no default clip.
  if (playAutomatically && clip) Play();
}

// Only the registration ends. The states keep their time and enabled flag, so playback resumes on
// enabling unless automatic play restarts it.
void Animation::onDisable() { AnimationSystem::of(world()).remove(systemSlot_); }

anim::PlayerRuntime& Animation::runtime() {
  if (!runtime_) runtime_ = std::make_unique<anim::PlayerRuntime>();
  // The states follow `clip` and `clips` (without nulls and repeats); compared in place, as
  // this runs every frame.
  const std::vector<AnimationClip*>& src = runtime_->source;
  // k counts the distinct clips matched so far. With clip A, clips {A, null, B} and source {A, B},
  // A gives 1, the repeat and the null are skipped, and B gives 2, so nothing is rebuilt.
  size_t k = 0;
  bool same = true;
  const auto consider = [&](AnimationClip* c) {
    if (!c || !same || std::find(src.begin(), src.begin() + k, c) != src.begin() + k) return;
    same = k < src.size() && src[k] == c;
    k += same ? 1 : 0;
  };
  consider(clip);
  for (AnimationClip* c : clips) consider(c);
  // The size test catches clips removed from the end, where everything compared still matched.
  if (!same || k != src.size()) rebuildStates();
  return *runtime_;
}

// Builds the new lists beside the old ones, as the old states are read until the end. Pointers and
// references to states are invalid afterwards.
void Animation::rebuildStates() {
  anim::PlayerRuntime& rt = *runtime_;
  std::vector<AnimationClip*> want;
  const auto add = [&](AnimationClip* c) {
    if (c && std::find(want.begin(), want.end(), c) == want.end()) want.push_back(c);
  };
  add(clip);
  for (AnimationClip* c : clips) add(c);
  std::vector<AnimationState> states;
  std::vector<uint8_t> begun, finishing;
  for (AnimationClip* c : want) {
    // A clip that stays keeps its playback (speed set by the weapon, time, playing).
    auto old = std::find_if(rt.states.begin(), rt.states.end(),
                            [&](const AnimationState& s) { return s.clip == c; });
    if (old != rt.states.end()) {
      const size_t i = static_cast<size_t>(old - rt.states.begin());
      states.push_back(*old);
      begun.push_back(rt.begun[i]);
      finishing.push_back(rt.finishing[i]);
    } else {
      states.push_back({std::string(c->clipName()), c, anim::clipLength(*c), 1, 0, false});
      begun.push_back(0);
      finishing.push_back(0);
    }
  }
  rt.source = std::move(want);
  rt.states = std::move(states);
  rt.begun = std::move(begun);
  rt.finishing = std::move(finishing);
}

void Animation::warnUnknown(std::string_view name) {
  AnimationSystem::of(world()).warnOnce(
      fmt::format("clip|{}|{}", gameObject().name(), name),
      fmt::format("Animation on \"{}\": no clip named \"{}\"", gameObject().path(), name));
}

AnimationState* Animation::findState(std::string_view name) {
  // The first match wins when clips share a name. The pointer holds until the states are rebuilt.
  for (AnimationState& s : runtime().states)
    if (s.name == name) return &s;
  return nullptr;
}

AnimationState& Animation::state(const std::string& name) {
  if (AnimationState* s = findState(name)) return *s;
  warnUnknown(name);
  anim::PlayerRuntime& rt = runtime();
  // Unknown names share one scratch state, reset on each such call, so the caller can set its
  // fields without affecting playback.
  rt.scratch = AnimationState{};
  rt.scratch.name = name;
  return rt.scratch;
}

// Enables state i and stops the others. Every state rewinds, so playing the current clip again
// restarts it, and clearing begun lets events at time 0 fire again.
void Animation::playIndex(size_t i) {
  anim::PlayerRuntime& rt = runtime();
  for (size_t j = 0; j < rt.states.size(); ++j) {
    rt.states[j].enabled = j == i;
    rt.states[j].time = 0;
    rt.begun[j] = 0;
    rt.finishing[j] = 0;
  }
}

void Animation::Play() {
  anim::PlayerRuntime& rt = runtime();
  // Compares the clip itself, not its name, so another clip of the same name is not chosen. A null
  // clip skips the loop and leads to the warning.
  for (size_t i = 0; clip && i < rt.states.size(); ++i)
    if (rt.states[i].clip == clip) return playIndex(i);
  AnimationSystem::of(world()).warnOnce(
      fmt::format("noclip|{}", gameObject().name()),
      fmt::format("Animation on \"{}\": no default clip to play", gameObject().path()));
}

void Animation::Play(const std::string& name) {
  anim::PlayerRuntime& rt = runtime();
  for (size_t i = 0; i < rt.states.size(); ++i)
    if (rt.states[i].name == name) return playIndex(i);
  warnUnknown(name);
}

void Animation::Stop() {
  anim::PlayerRuntime& rt = runtime();
  for (size_t i = 0; i < rt.states.size(); ++i) {
    rt.states[i].enabled = false;
    rt.states[i].time = 0;
    // Also cancels a final pose still waiting to be written.
    rt.finishing[i] = 0;
  }
}

void Animation::Stop(const std::string& name) {
  anim::PlayerRuntime& rt = runtime();
  for (size_t i = 0; i < rt.states.size(); ++i)
    if (rt.states[i].name == name) {
      rt.states[i].enabled = false;
      rt.states[i].time = 0;
      rt.finishing[i] = 0;
      return;
    }
  warnUnknown(name);
}

bool Animation::IsPlaying(const std::string& name) {
  if (AnimationState* s = findState(name)) return s->enabled;
  warnUnknown(name);
  return false;
}

bool Animation::isPlaying() {
  const anim::PlayerRuntime& rt = runtime();
  return std::any_of(rt.states.begin(), rt.states.end(),
                     [](const AnimationState& s) { return s.enabled; });
}

void Animation::evaluate(float deltaSeconds) {
  anim::PlayerRuntime& rt = runtime();
  rt.events.clear();
  for (size_t i = 0; i < rt.states.size(); ++i) {
    AnimationState& s = rt.states[i];
    if (!s.enabled) continue;
    s.length = anim::clipLength(*s.clip);
    // A speed that is zero, negative or not finite holds the clip in place.
    const float step = s.speed > 0 && std::isfinite(s.speed) ? deltaSeconds * s.speed : 0.0f;
    const float t1 = s.time + step;
    rt.rig.bind(*rt.source[i], *this);  // binding puts the events in time order
    anim::collectEvents(*s.clip, s.time, t1, !rt.begun[i], rt.events);
    rt.begun[i] = 1;
    // With time 0.9, speed 2 and a step of 0.1 s, t1 is 1.1; a clip of length 1 stops at 1. A clip
    // of length 0 ends on its first evaluation.
    if (!anim::clipLoops(*s.clip) && t1 >= s.length) {
      // A clip that does not loop stops at its end, holding its last pose.
      s.time = s.length;
      s.enabled = false;
      // Keeps the disabled state in the second loop once, so its end pose is still written.
      rt.finishing[i] = 1;
    } else {
      // A looping clip's time keeps growing here; clipTimeAt maps it into the clip when sampling.
      s.time = t1;
    }
  }
  if (!rt.events.empty()) {
    anim::fireEventsCopy(*this, rt.events);
    // A handler may have disabled the object, in which case no pose is written.
    if (!isActiveAndEnabled()) return;
  }
  anim::PlayerRuntime& now = runtime();  // a handler may have changed the clips
  for (size_t i = 0; i < now.states.size(); ++i) {
    // A clip started by a handler is posed at time 0 in this same call; its events are considered
    // in the next one.
    if (!now.states[i].enabled && !now.finishing[i]) continue;
    now.finishing[i] = 0;
    const anim::ClipBinding& binding = now.rig.bind(*now.source[i], *this);  // same order
    // Sized after bind, which may have added slots.
    now.pose.reset(now.rig.size());
    anim::samplePose(binding, now.rig, anim::clipTimeAt(*binding.clip, now.states[i].time),
                     now.pose);
    // Slots without a sampled value keep what they had. If several states are enabled, the later
    // one wins on a shared slot.
    for (size_t slot = 0; slot < now.rig.size() && slot < now.pose.has.size(); ++slot)
      if (now.pose.has[slot]) now.rig.write(slot, now.pose.values[slot]);
  }
}

}  // namespace engine
