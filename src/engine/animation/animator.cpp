// Animator: parameters, the state machine's transitions, cross-fades and pose writing.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/animation/internal.h"
#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"

namespace engine {

namespace {

using anim::AnimatorRuntime;
using anim::CompiledCondition;
using anim::CompiledState;
using anim::CompiledTransition;
using Mode = AnimatorConditionMode;

void evaluateAnimator(Component& c, float dt) { static_cast<Animator&>(c).evaluate(dt); }

double stateLength(const CompiledState& s) { return s.clip ? anim::clipLength(*s.clip) : 1.0; }

double normalizedOf(const CompiledState& s, const anim::Playback& p) {
  const double len = stateLength(s);
  return len > 0 ? p.pos / len : 1.0;
}

bool holds(const CompiledCondition& c, const anim::ParamValue& v) {
  const bool isInt = c.type == AnimatorParameterType::Int;
  switch (c.mode) {
    case Mode::If: return v.b;
    case Mode::IfNot: return !v.b;
    case Mode::Greater: return isInt ? v.i > c.threshold : v.f > c.threshold;
    case Mode::Less: return isInt ? v.i < c.threshold : v.f < c.threshold;
    case Mode::Equals: return v.i == std::lround(c.threshold);
    case Mode::NotEqual: return v.i != std::lround(c.threshold);
  }
  return false;
}

/// A looping state passes an exit time below 1 once per cycle: from that point of the cycle on,
/// or when this evaluation stepped over it. Other states pass it once the time is reached.
bool exitTimePassed(const CompiledTransition& t, const CompiledState& s, double prevNt, double nt) {
  if (!t.hasExitTime) return true;
  const bool loops = s.clip && anim::clipLoops(*s.clip);
  if (!loops || t.exitTime >= 1) return nt >= t.exitTime;
  return nt - std::floor(nt) >= t.exitTime ||
         std::floor(nt - t.exitTime) > std::floor(prevNt - t.exitTime);
}

bool fires(const CompiledTransition& t, const AnimatorRuntime& rt, double prevNt) {
  // The conditions first: most transitions wait on a parameter, which is quicker to read.
  for (const CompiledCondition& c : t.conditions)
    if (!holds(c, rt.params[c.parameter])) return false;
  const CompiledState& s = rt.cc->states[rt.cur.state];
  return exitTimePassed(t, s, prevNt, normalizedOf(s, rt.cur));
}

/// Makes room for binding every clip of the controller's states: clips are bound when first
/// played, and without this the rig's lists and the poses grow then, in the middle of play.
void reserveForClips(AnimatorRuntime& rt) {
  size_t clips = 0, tracks = 0, most = 0, keyChars = 0;
  for (const CompiledState& s : rt.cc->states)
    if (s.clip) {
      ++clips;
      tracks += s.clip->tracks.size();  // a bound on the slots: clips share theirs
      most = std::max(most, s.clip->tracks.size());
      for (const AnimationTrack& t : s.clip->tracks)
        keyChars += t.path.size() + 1 + t.property.size();
    }
  rt.rig.reserve(clips, most, tracks, keyChars);
  rt.from.reserve(tracks);
  rt.a.reserve(tracks);
  rt.b.reserve(tracks);
}

void advance(AnimatorRuntime& rt, anim::Playback& p, double delta, Component& owner) {
  const CompiledState& s = rt.cc->states[p.state];
  const double step = delta * s.speed;
  if (s.clip) {
    rt.rig.bind(*s.clip, owner);  // binding puts the events in time order
    anim::collectEvents(*s.clip, p.pos, p.pos + step, !p.begun, rt.events);
  }
  p.pos += step;
  p.begun = true;
}

}  // namespace

LC_DEFINE_CLASS(Animator)

Animator::Animator() = default;
Animator::~Animator() = default;

void Animator::describe(ClassBuilder<Animator>& b) {
  b.field("controller", &Animator::controller)
      .field("speed", &Animator::speed)
      .range(0, 100)
      .field("unscaledTime", &Animator::unscaledTime)
      .method("SetTrigger", &Animator::SetTrigger)
      .method("ResetTrigger", &Animator::ResetTrigger)
      .method("Play", &Animator::Play);
}

void Animator::onEnable() {
  // An object shown again starts its animator over (a panel's countdown runs from the top each
  // time); re-enabling only the component resumes where it was.
  if (restartOnEnable_) runtime_.reset();
  restartOnEnable_ = false;
  AnimationSystem::of(world()).add(*this, &evaluateAnimator, systemSlot_);
}
void Animator::onDisable() {
  restartOnEnable_ = !gameObject().activeInHierarchy();
  AnimationSystem::of(world()).remove(systemSlot_);
}

void Animator::warnOnce(const std::string& key, std::string_view message) {
  AnimationSystem::of(world()).warnOnce(
      key, fmt::format("Animator on \"{}\": {}", gameObject().path(), message));
}

anim::AnimatorRuntime& Animator::runtime() {
  if (!runtime_) runtime_ = std::make_unique<AnimatorRuntime>();
  const AnimatorRuntime& rt = *runtime_;
  if (controller != rt.bound ||
      (controller && (!controller->resolved() || controller->revision() != rt.revision)))
    bindController();
  return *runtime_;
}

void Animator::bindController() {
  // A new (or re-resolved) controller starts over: default parameters, default state.
  *runtime_ = AnimatorRuntime{};
  AnimatorRuntime& rt = *runtime_;
  rt.bound = controller;
  if (!controller) return;
  for (const std::string& p : controller->resolve())
    world().log().error(fmt::format("animator controller \"{}\": {}", controller->assetPath(), p));
  rt.cc = &controller->compiled();
  rt.revision = controller->revision();
  for (const anim::CompiledParameter& p : rt.cc->parameters) {
    anim::ParamValue v;
    v.b = p.defaultValue.kind == AnimationValue::Kind::Bool && p.defaultValue.asBool();
    if (p.defaultValue.kind == AnimationValue::Kind::Number) {
      v.f = p.defaultValue.v[0];
      v.i = saturatingCast<int32_t>(std::round(p.defaultValue.v[0]));
    }
    rt.params.push_back(v);
  }
  rt.cur.state = rt.cc->defaultState;
  reserveForClips(rt);
}

anim::ParamValue* Animator::parameter(const std::string& name, AnimatorParameterType type) {
  AnimatorRuntime& rt = runtime();
  if (!rt.cc) {
    warnOnce(fmt::format("param|{}|{}", static_cast<const void*>(this), name),
             fmt::format("no controller, so no parameter \"{}\"", name));
    return nullptr;
  }
  const int i = rt.cc->parameterIndex(name);
  const void* key = controller;
  if (i < 0) {
    warnOnce(
        fmt::format("param|{}|{}", key, name),
        fmt::format("controller \"{}\" has no parameter \"{}\"", controller->assetPath(), name));
    return nullptr;
  }
  if (rt.cc->parameters[i].type != type) {
    warnOnce(fmt::format("param|{}|{}|{}", key, name, static_cast<int>(type)),
             fmt::format("parameter \"{}\" is of type {}, not {}", name,
                         anim::parameterTypeName(rt.cc->parameters[i].type),
                         anim::parameterTypeName(type)));
    return nullptr;
  }
  return &rt.params[i];
}

void Animator::SetTrigger(const std::string& name) {
  if (anim::ParamValue* p = parameter(name, AnimatorParameterType::Trigger)) p->b = true;
}
void Animator::ResetTrigger(const std::string& name) {
  if (anim::ParamValue* p = parameter(name, AnimatorParameterType::Trigger)) p->b = false;
}
void Animator::SetInteger(const std::string& name, int32_t value) {
  if (anim::ParamValue* p = parameter(name, AnimatorParameterType::Int)) p->i = value;
}
int32_t Animator::GetInteger(const std::string& name) {
  const anim::ParamValue* p = parameter(name, AnimatorParameterType::Int);
  return p ? p->i : 0;
}
void Animator::SetBool(const std::string& name, bool value) {
  if (anim::ParamValue* p = parameter(name, AnimatorParameterType::Bool)) p->b = value;
}
bool Animator::GetBool(const std::string& name) {
  const anim::ParamValue* p = parameter(name, AnimatorParameterType::Bool);
  return p && p->b;
}
void Animator::SetFloat(const std::string& name, float value) {
  if (anim::ParamValue* p = parameter(name, AnimatorParameterType::Float)) {
    p->f = value;
    p->velocity = 0;
  }
}
float Animator::GetFloat(const std::string& name) {
  const anim::ParamValue* p = parameter(name, AnimatorParameterType::Float);
  return p ? p->f : 0.0f;
}

void Animator::SetFloat(const std::string& name, float value, float dampTime, float deltaTime) {
  anim::ParamValue* p = parameter(name, AnimatorParameterType::Float);
  if (!p) return;
  if (!(dampTime > 0)) {
    p->f = value;
    p->velocity = 0;
    return;
  }
  if (!(deltaTime > 0)) return;
  // One step of a critically damped spring (omega = 2 / dampTime), with the usual rational
  // approximation of exp(-omega * dt); it never overshoots the target.
  const float omega = 2.0f / dampTime;
  const float x = omega * deltaTime;
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = p->f - value;
  const float temp = (p->velocity + omega * change) * deltaTime;
  p->velocity = (p->velocity - omega * temp) * decay;
  float next = value + (change + temp) * decay;
  if ((value - p->f > 0) == (next > value)) {
    next = value;
    p->velocity = 0;
  }
  p->f = next;
}

void Animator::Play(const std::string& stateName) {
  AnimatorRuntime& rt = runtime();
  const int s = rt.cc ? rt.cc->stateIndex(stateName) : -1;
  if (s < 0) {
    warnOnce(fmt::format("state|{}|{}", static_cast<const void*>(controller), stateName),
             fmt::format("no state \"{}\" to play", stateName));
    return;
  }
  rt.cur = {s, 0, false};
  rt.fading = false;
  rt.prevLive = false;
}

const std::string& Animator::currentStateName() {
  static const std::string kNone;
  const AnimatorRuntime& rt = runtime();
  return rt.cc && rt.cur.state >= 0 ? rt.cc->states[rt.cur.state].name : kNone;
}

bool Animator::isInState(std::string_view name) {
  const AnimatorRuntime& rt = runtime();
  return rt.cc && rt.cur.state >= 0 && rt.cc->states[rt.cur.state].name == name;
}

float Animator::normalizedTime() {
  const AnimatorRuntime& rt = runtime();
  if (!rt.cc || rt.cur.state < 0) return 0;
  return static_cast<float>(normalizedOf(rt.cc->states[rt.cur.state], rt.cur));
}

bool Animator::isInTransition() { return runtime().fading; }

// ---- evaluation ---------------------------------------------------------------------------------

namespace {

/// Starts `t`: at once, or as a cross-fade from the present pose and the playing state.
void startTransition(AnimatorRuntime& rt, const CompiledTransition& t, Component& owner) {
  if (t.duration <= 0) {
    rt.cur = {t.to, 0, false};
    rt.fading = false;
    rt.prevLive = false;
    return;
  }
  // Binding the destination first gives every property it animates a captured start value.
  if (AnimationClip* clip = rt.cc->states[t.to].clip) rt.rig.bind(*clip, owner);
  rt.from.reset(rt.rig.size());
  for (size_t i = 0; i < rt.rig.size(); ++i) rt.from.has[i] = rt.rig.current(i, rt.from.values[i]);
  // Interrupting a fade fades from the blended pose just written; otherwise from the old state,
  // which keeps playing until the fade ends.
  rt.prevLive = !rt.fading;
  if (rt.prevLive) rt.prev = rt.cur;
  rt.cur = {t.to, 0, false};
  rt.fading = true;
  rt.fadeElapsed = 0;
  rt.fadeDuration = t.duration;
}

/// Checks the transitions once, "Any" first; an "Any" transition never restarts its own state.
void checkTransitions(AnimatorRuntime& rt, double prevNt, Component& owner) {
  const CompiledTransition* pick = nullptr;
  for (const CompiledTransition& t : rt.cc->any)
    if (t.to != rt.cur.state && fires(t, rt, prevNt)) {
      pick = &t;
      break;
    }
  if (!pick)
    for (const CompiledTransition& t : rt.cc->states[rt.cur.state].transitions)
      if (fires(t, rt, prevNt)) {
        pick = &t;
        break;
      }
  if (!pick) return;
  for (const CompiledCondition& c : pick->conditions)
    if (c.type == AnimatorParameterType::Trigger) rt.params[c.parameter].b = false;
  startTransition(rt, *pick, owner);
}

/// writePose without a cross-fade, the usual case: the playing state's pose as sampled.
void writeStatePose(AnimatorRuntime& rt, Component& owner) {
  const CompiledState& cs = rt.cc->states[rt.cur.state];
  if (!cs.clip) return;
  const anim::ClipBinding& nb = rt.rig.bind(*cs.clip, owner);
  const size_t n = rt.rig.size();
  rt.a.reset(n);
  anim::samplePose(nb, rt.rig, anim::clipTimeAt(*nb.clip, rt.cur.pos), rt.a);
  for (size_t i = 0; i < n; ++i) {
    if (!rt.a.has[i]) continue;
    rt.rig.write(i, rt.a.values[i]);
    // Writing "active" runs callbacks; one that rebinds this animator ends the pass.
    if (rt.a.has.size() != n) return;
  }
}

void writePose(AnimatorRuntime& rt, Component& owner) {
  if (!rt.fading) return writeStatePose(rt, owner);
  const CompiledState& cs = rt.cc->states[rt.cur.state];
  const bool fromState = rt.fading && rt.prevLive && rt.cc->states[rt.prev.state].clip;
  const anim::ClipBinding* nb = cs.clip ? &rt.rig.bind(*cs.clip, owner) : nullptr;
  const anim::ClipBinding* ob =
      fromState ? &rt.rig.bind(*rt.cc->states[rt.prev.state].clip, owner) : nullptr;
  const size_t n = rt.rig.size();
  rt.a.reset(n);
  rt.b.reset(n);
  if (nb) anim::samplePose(*nb, rt.rig, anim::clipTimeAt(*nb->clip, rt.cur.pos), rt.a);
  if (ob) anim::samplePose(*ob, rt.rig, anim::clipTimeAt(*ob->clip, rt.prev.pos), rt.b);
  const float w = rt.fading ? std::clamp(rt.fadeElapsed / rt.fadeDuration, 0.0f, 1.0f) : 1.0f;
  for (size_t i = 0; i < n; ++i) {
    anim::Sample v;
    if (rt.a.has[i]) {
      v = rt.a.values[i];
      if (rt.fading) {
        const bool captured = i < rt.from.has.size() && rt.from.has[i];
        const anim::Sample& start = rt.b.has[i] ? rt.b.values[i] : captured ? rt.from.values[i] : v;
        v = anim::blend(start, v, w, rt.rig.prop(i));
      }
    } else if (rt.b.has[i]) {
      v = rt.b.values[i];  // animated by the old state only: it keeps playing during the fade
    } else {
      continue;
    }
    rt.rig.write(i, v);
    // Writing "active" runs callbacks; one that rebinds this animator ends the pass.
    if (rt.a.has.size() != n) return;
  }
}

}  // namespace

void Animator::evaluate(float deltaSeconds) {
  AnimatorRuntime& rt = runtime();
  if (!rt.cc || rt.cur.state < 0) return;
  const double delta = speed > 0 && std::isfinite(speed) ? double(deltaSeconds) * speed : 0.0;
  const int entered = rt.cur.state;
  const double prevNt = normalizedOf(rt.cc->states[rt.cur.state], rt.cur);
  rt.events.clear();
  if (rt.fading && rt.prevLive) advance(rt, rt.prev, delta, *this);
  advance(rt, rt.cur, delta, *this);
  if (rt.fading) {
    rt.fadeElapsed += static_cast<float>(delta);
    if (rt.fadeElapsed >= rt.fadeDuration) {
      rt.fading = false;
      rt.prevLive = false;
    }
  }
  const bool fired = !rt.events.empty();
  if (fired) {
    // A handler may call back into this animator (Play, a new controller) or destroy it.
    anim::fireEventsCopy(*this, rt.events);
    if (!isActiveAndEnabled()) return;
  }
  // Without a handler run, the controller and the state are the ones checked above.
  AnimatorRuntime& now = fired ? runtime() : rt;
  if (!now.cc || now.cur.state < 0) return;
  // Play() from a handler restarts the state: its exit time counts from the start again.
  const bool same = now.cur.state == entered && now.cur.begun;
  checkTransitions(now, same ? prevNt : 0.0, *this);
  writePose(now, *this);
}

}  // namespace engine
