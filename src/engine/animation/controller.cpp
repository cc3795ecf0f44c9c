// Animator controllers: content description and the resolution of state and parameter names.
#include <fmt/format.h>

#include <cmath>

#include "engine/animation/internal.h"
#include "engine/content/content_library.h"
#include "engine/reflect/class_builder.h"

// Describes animator controllers to reflection and turns the names in their content into indices.
// Reading a field that refers to a controller resolves it, and a library check does the same for
// loaded controllers not yet resolved. Compilation handles parameters, then states, then
// transitions, because a transition looks its names up in the two lists built before it. Entries
// that cannot be used are dropped or replaced and listed as problems, so a compiled form exists
// whatever the content holds. That form is cached until it is invalidated.
LC_ENUM_NAMES(engine::AnimatorParameterType, {"Trigger", 0}, {"Int", 1}, {"Bool", 2}, {"Float", 3})
LC_ENUM_NAMES(engine::AnimatorConditionMode, {"If", 0}, {"IfNot", 1}, {"Greater", 2}, {"Less", 3},
              {"Equals", 4}, {"NotEqual", 5})

namespace engine {

void AnimatorParameter::describe(ClassBuilder<AnimatorParameter>& b) {
  b.field("name", &AnimatorParameter::name)
      .field("type", &AnimatorParameter::type)
      .field("default", &AnimatorParameter::defaultValue);
}

void AnimatorState::describe(ClassBuilder<AnimatorState>& b) {
  b.field("name", &AnimatorState::name)
      .field("clip", &AnimatorState::clip)
      .field("speed", &AnimatorState::speed)
      .range(0, 100);
}

void AnimatorCondition::describe(ClassBuilder<AnimatorCondition>& b) {
  b.field("parameter", &AnimatorCondition::parameter)
      .field("mode", &AnimatorCondition::mode)
      .field("threshold", &AnimatorCondition::threshold);
}

void AnimatorTransition::describe(ClassBuilder<AnimatorTransition>& b) {
  // The limits follow the field they apply to: exitTime is at least 0 and duration lies in 0 to
  // 60. compileTransition tests the lower bounds again, along with non-finite values.
  b.field("from", &AnimatorTransition::from)
      .field("to", &AnimatorTransition::to)
      .field("conditions", &AnimatorTransition::conditions)
      .field("hasExitTime", &AnimatorTransition::hasExitTime)
      .field("exitTime", &AnimatorTransition::exitTime)
      .atLeast(0)
      .field("duration", &AnimatorTransition::duration)
      .range(0, 60);
}

LC_DEFINE_CLASS(AnimatorController)

AnimatorController::AnimatorController() = default;
// Defined here, where CompiledController is a complete type, because destroying compiled_ needs
// its definition.
AnimatorController::~AnimatorController() = default;

void AnimatorController::describe(ClassBuilder<AnimatorController>& b) {
  b.field("parameters", &AnimatorController::parameters)
      .field("states", &AnimatorController::states)
      .field("defaultState", &AnimatorController::defaultState)
      .field("transitions", &AnimatorController::transitions);
}

// Problems are returned only by the call that compiles. While a compiled form exists the result is
// empty, even if that form was built with problems, so a caller that wants to report them must be
// the first to resolve.
std::vector<std::string> AnimatorController::resolve() {
  std::vector<std::string> problems;
  if (compiled_) return problems;
  auto c = std::make_unique<anim::CompiledController>();
  anim::compileController(*this, *c, problems);
  // The number grows with each compilation, so a holder can tell a rebuilt form from the old one
  // even if both had the same address.
  c->revision = ++revision_;
  compiled_ = std::move(c);
  return problems;
}

// Frees the compiled form, so references obtained from compiled() dangle afterwards. The next use
// compiles again from the current fields.
void AnimatorController::invalidate() { compiled_.reset(); }

// Compiles on demand and drops the problem list. The reference is valid until invalidate() or
// destruction.
const anim::CompiledController& AnimatorController::compiled() {
  if (!compiled_) (void)resolve();
  return *compiled_;
}

namespace anim {

std::string_view parameterTypeName(AnimatorParameterType type) {
  switch (type) {
    case AnimatorParameterType::Trigger: return "Trigger";
    case AnimatorParameterType::Int: return "Int";
    case AnimatorParameterType::Bool: return "Bool";
    case AnimatorParameterType::Float: return "Float";
  }
  // Reached by a value outside the enumeration. compileParameters relies on this result to reject
  // such types.
  return "?";
}

// Returns an index into the compiled list, which differs from the content's index once an entry
// was dropped: with names "", "Speed", "Jump", "Jump" is 1 here, not 2. During compilation the
// same search detects duplicates.
int CompiledController::parameterIndex(std::string_view name) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

int CompiledController::stateIndex(std::string_view name) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

namespace {

using Mode = AnimatorConditionMode;
using Type = AnimatorParameterType;

bool modeFits(Type t, Mode m) {
  // Needed because the Int case below accepts by exclusion: a mode of 7 is neither If nor IfNot
  // and would otherwise pass.
  if (static_cast<int32_t>(m) < 0 || static_cast<int32_t>(m) > 5) return false;
  switch (t) {
    case Type::Trigger: return m == Mode::If;
    case Type::Bool: return m == Mode::If || m == Mode::IfNot;
    case Type::Int: return m != Mode::If && m != Mode::IfNot;
    case Type::Float: return m == Mode::Greater || m == Mode::Less;
  }
  return false;
}

bool defaultFits(Type t, const AnimationValue& v) {
  using K = AnimationValue::Kind;
  // No default was given, which suits every type.
  if (v.kind == K::None) return true;
  switch (t) {
    case Type::Trigger:
    case Type::Bool: return v.kind == K::Bool;
    // Whole numbers only: 3 equals its floor and passes, while 2.5 has floor 2 and fails. NaN
    // fails too, as it never equals itself.
    case Type::Int: return v.kind == K::Number && std::floor(v.v[0]) == v.v[0];
    case Type::Float: return v.kind == K::Number;
  }
  return false;
}

void compileParameters(const AnimatorController& c, CompiledController& out,
                       std::vector<std::string>& problems) {
  for (size_t i = 0; i < c.parameters.size(); ++i) {
    const AnimatorParameter& p = c.parameters[i];
    // The search covers the entries kept so far, so the first of two equal names wins and the
    // later one is dropped.
    if (p.name.empty() || out.parameterIndex(p.name) >= 0) {
      problems.push_back(fmt::format("parameters[{}]: {} parameter name \"{}\"", i,
                                     p.name.empty() ? "empty" : "duplicate", p.name));
      continue;
    }
    if (parameterTypeName(p.type) == "?") {
      problems.push_back(
          fmt::format("parameters[{}]: parameter \"{}\" has no valid type", i, p.name));
      continue;
    }
    CompiledParameter cp{p.name, p.type, p.defaultValue};
    if (!defaultFits(p.type, p.defaultValue)) {
      problems.push_back(
          fmt::format("parameters[{}]: the default of {} parameter \"{}\" must be {}", i,
                      parameterTypeName(p.type), p.name,
                      p.type == Type::Int     ? "a whole number"
                      : p.type == Type::Float ? "a number"
                                              : "a yes/no"));
      // The parameter stays, without its default, so conditions that name it still resolve.
      cp.defaultValue = {};
    }
    out.parameters.push_back(std::move(cp));
  }
}

void compileStates(const AnimatorController& c, CompiledController& out,
                   std::vector<std::string>& problems) {
  for (size_t i = 0; i < c.states.size(); ++i) {
    const AnimatorState& s = c.states[i];
    if (s.name.empty() || out.stateIndex(s.name) >= 0) {
      problems.push_back(fmt::format("states[{}]: {} state name \"{}\"", i,
                                     s.name.empty() ? "empty" : "duplicate", s.name));
      continue;
    }
    float speed = s.speed;
    // The finite test is needed because NaN < 0 is false. The state is kept with speed 0, so
    // transitions to it remain valid.
    if (!std::isfinite(speed) || speed < 0) {
      problems.push_back(fmt::format("states[{}]: state \"{}\" has a negative speed", i, s.name));
      speed = 0;
    }
    // Transitions start empty; compileController fills them once all states have their index.
    out.states.push_back({s.name, s.clip, speed, {}});
  }
  if (out.states.empty()) {
    problems.push_back("the controller has no states");
    // defaultState keeps its initial -1 here, so a negative value means there is no state to start
    // in.
    return;
  }
  // The first kept state is the fallback, both when no default is named and when the named one is
  // unknown.
  out.defaultState = 0;
  if (!c.defaultState.empty()) {
    const int d = out.stateIndex(c.defaultState);
    if (d < 0)
      problems.push_back(fmt::format("defaultState: unknown state \"{}\"", c.defaultState));
    else
      out.defaultState = d;
  }
}

/// The resolved transition, or false after listing why it is left out.
bool compileTransition(const AnimatorTransition& t, const std::string& where,
                       const CompiledController& out, CompiledTransition& ct,
                       std::vector<std::string>& problems) {
  // Problems are counted rather than returned at once, so one pass lists everything wrong with the
  // transition. With 2 problems on entry and two bad conditions the count ends at 4, and the
  // result is false.
  const size_t before = problems.size();
  ct.to = out.stateIndex(t.to);
  if (ct.to < 0) problems.push_back(fmt::format("{}: unknown state \"{}\"", where, t.to));
  for (size_t k = 0; k < t.conditions.size(); ++k) {
    const AnimatorCondition& cond = t.conditions[k];
    const int p = out.parameterIndex(cond.parameter);
    if (p < 0) {
      problems.push_back(
          fmt::format("{}: conditions[{}]: unknown parameter \"{}\"", where, k, cond.parameter));
      // Later conditions are still checked. The transition as a whole is already rejected, so it
      // never runs with fewer conditions than were written.
      continue;
    }
    const Type type = out.parameters[p].type;
    if (!modeFits(type, cond.mode)) {
      problems.push_back(
          fmt::format("{}: conditions[{}]: this mode does not apply to {} parameter "
                      "\"{}\"",
                      where, k, parameterTypeName(type), cond.parameter));
      continue;
    }
    // The type is stored with the condition, so evaluating it needs no lookup of the parameter's
    // declaration.
    ct.conditions.push_back({p, type, cond.mode, cond.threshold});
  }
  ct.hasExitTime = t.hasExitTime;
  ct.exitTime = t.exitTime;
  ct.duration = t.duration;
  // exitTime matters only when hasExitTime is set, so an odd value is ignored otherwise. The
  // finite test is there for infinity, which would pass >= 0.
  if (t.hasExitTime && !(std::isfinite(t.exitTime) && t.exitTime >= 0))
    problems.push_back(fmt::format("{}: exitTime must be 0 or more", where));
  if (!(std::isfinite(t.duration) && t.duration >= 0))
    problems.push_back(fmt::format("{}: duration must be 0 or more", where));
  // With neither, nothing would say when the transition is to be taken.
  if (t.conditions.empty() && !t.hasExitTime)
    problems.push_back(fmt::format("{}: a transition needs conditions or an exit time", where));
  return problems.size() == before;
}

}  // namespace

// Expects an empty `out`, since names already in it would count as duplicates. Each problem starts
// with the place in the content, using the content's own index.
void compileController(const AnimatorController& c, CompiledController& out,
                       std::vector<std::string>& problems) {
  compileParameters(c, out, problems);
  compileStates(c, out, problems);
  for (size_t i = 0; i < c.transitions.size(); ++i) {
    const AnimatorTransition& t = c.transitions[i];
    const std::string where = fmt::format("transitions[{}] ({} -> {})", i, t.from, t.to);
    // "Any" is tested before the state lookup, so it takes precedence over a state of that name.
    // The -1 it gets is never used as an index.
    const bool any = t.from == "Any";
    const int from = any ? -1 : out.stateIndex(t.from);
    if (!any && from < 0) {
      problems.push_back(fmt::format("{}: unknown state \"{}\"", where, t.from));
      continue;
    }
    CompiledTransition ct;
    // A rejected transition is left out entirely, and ct, which may be partly filled, is
    // discarded.
    if (!compileTransition(t, where, out, ct, problems)) continue;
    if (any)
      out.any.push_back(std::move(ct));
    else
      out.states[from].transitions.push_back(std::move(ct));
  }
}

}  // namespace anim

template <>
const TypeOps& typeOps<AnimatorController*>() {
  // One shared instance, built on first use. Cloning copies the pointer, so clones refer to the
  // same controller asset.
  static const TypeOps ops{
      "asset AnimatorController",
      [](void* dst, const ContentNode& node, LoadContext& ctx) {
        bool ok = true;
        Asset* a = detail::readAssetPath(node, ctx, classInfoOf<AnimatorController>(), ok);
        // Gives null both for a missing asset and for one of another class, and the field is
        // written either way.
        auto* c = dynamic_cast<AnimatorController*>(a);
        *static_cast<AnimatorController**>(dst) = c;
        // Several fields may refer to one controller. Only the first load resolves it and reports
        // its problems; later ones find it resolved and add no errors.
        if (c && !c->resolved())
          for (const std::string& p : c->resolve()) {
            ctx.error(fmt::format("animator controller \"{}\": {}", c->assetPath(), p));
            ok = false;
          }
        return ok;
      },
      [](void* dst, const void* src, const CloneContext&) {
        *static_cast<AnimatorController**>(dst) = *static_cast<AnimatorController* const*>(src);
      }};
  return ops;
}

// Covers loaded controllers that no field read has resolved.
void addAnimationContentChecks(ContentLibrary& library) {
  library.addValidator([](ContentLibrary& lib) {
    for (const std::string& path : lib.loadedAssets()) {
      auto* c = lib.asset<AnimatorController>(path);
      // Skips assets of other classes and controllers already resolved, whose problems went to
      // whoever resolved them.
      if (!c || c->resolved()) continue;
      for (const std::string& p : c->resolve()) lib.report({"assets/" + path + ".json", "", "", p});
    }
  });
}

}  // namespace engine
