// Clips: keyframe values and their content codecs, track sampling, event crossing.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/animation/internal.h"
#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"

namespace engine {

// The kind decides which of the four floats in v count: a number and a yes/no use only v[0], a
// Vec3 the first three, a Vec4 all four.
AnimationValue AnimationValue::number(float x) {
  AnimationValue v;
  v.kind = Kind::Number;
  v.v[0] = x;
  return v;
}
AnimationValue AnimationValue::vec3(const Vec3& x) {
  AnimationValue v;
  v.kind = Kind::Vec3;
  for (int i = 0; i < 3; ++i) v.v[i] = x[i];
  return v;
}
AnimationValue AnimationValue::vec4(const Vec4& x) {
  AnimationValue v;
  v.kind = Kind::Vec4;
  for (int i = 0; i < 4; ++i) v.v[i] = x[i];
  return v;
}
// A colour has no kind of its own. It is stored as a Vec4, which valueFits accepts for colour
// properties.
AnimationValue AnimationValue::color(const Color& c) { return vec4({c.r, c.g, c.b, c.a}); }
AnimationValue AnimationValue::boolean(bool b) {
  AnimationValue v;
  v.kind = Kind::Bool;
  // Kept as a float so that sampling can copy a yes/no the same way as any other value.
  v.v[0] = b ? 1.0f : 0.0f;
  return v;
}

LC_DEFINE_CLASS(AnimationClip)

void AnimationClip::describe(ClassBuilder<AnimationClip>& b) {
  b.field("length", &AnimationClip::length)
      .positive()
      .atMost(3600)
      .field("loop", &AnimationClip::loop)
      .field("tracks", &AnimationClip::tracks)
      .field("events", &AnimationClip::events);
}

// Returns the part of the asset path after the last slash, extension included: "ui/fade.anim"
// gives "fade.anim". A path without a slash comes back whole.
std::string_view AnimationClip::clipName() const {
  std::string_view p = assetPath();
  const size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// Puts keys and events in the time order that sampleTrack's binary search and the firing order of
// collectEvents rely on. The sorts are stable, so entries with equal times keep their listed
// order. Lists already in order are left alone, which also spares the temporary buffer stable_sort
// may allocate.
void AnimationClip::sortByTime() {
  const auto byTime = [](const auto& x, const auto& y) { return x.time < y.time; };
  for (AnimationTrack& t : tracks)
    if (!std::is_sorted(t.keys.begin(), t.keys.end(), byTime))
      std::stable_sort(t.keys.begin(), t.keys.end(), byTime);
  if (!std::is_sorted(events.begin(), events.end(), byTime))
    std::stable_sort(events.begin(), events.end(), byTime);
}

// ---- codecs -------------------------------------------------------------------------------------

namespace {

// Tries a yes/no, then a number, then a list of 3 or 4 numbers; the form found sets the kind.
// Whether that kind suits the property is checked later by readKeys. On failure the error is
// reported and out keeps its old value.
bool readValue(AnimationValue& out, const ContentNode& node, LoadContext& ctx) {
  if (node.isBool()) {
    out = AnimationValue::boolean(node.asBool());
    return true;
  }
  if (float x = 0; detail::asFiniteFloat(node, x)) {
    out = AnimationValue::number(x);
    return true;
  }
  if (node.isArray() && (node.size() == 3 || node.size() == 4)) {
    AnimationValue v;
    v.kind = node.size() == 3 ? AnimationValue::Kind::Vec3 : AnimationValue::Kind::Vec4;
    bool numbers = true;
    for (size_t i = 0; i < node.size(); ++i) {
      const ContentNode e = node.at(i);
      // Elements go into the local v, so a list with a bad element, such as [1, 2, "x"], never
      // leaves out half written.
      numbers &= detail::asFiniteFloat(e, v.v[i]);
    }
    if (numbers) {
      out = v;
      return true;
    }
  }
  ctx.error(fmt::format("expected a number, a list of 3 or 4 numbers, or a yes/no, found {} {}",
                        node.kindName(), node.describe()));
  return false;
}

/// Reports keys of `node` outside `allowed`; false if there was one.
bool onlyKeys(const ContentNode& node, LoadContext& ctx,
              std::initializer_list<std::string_view> allowed, std::string_view what) {
  // Keeps going after the first unknown key, so one load reports all of them.
  bool ok = true;
  for (const std::string& key : node.keys())
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
      ctx.error(fmt::format("unknown key \"{}\" in {}", key, what));
      ok = false;
    }
  return ok;
}

// Writes out only when the time is accepted. Zero is allowed, negative times are not.
bool readTime(float& out, const ContentNode& node, LoadContext& ctx) {
  FieldScope scope(ctx, "time");
  float t = 0;
  if (!detail::asFiniteFloat(node, t) || t < 0) {
    ctx.error(fmt::format("expected a time of 0 seconds or more, found {}", node.describe()));
    return false;
  }
  out = t;
  return true;
}

/// The property kind `property` names, checked against the registered classes; 0 after a report.
anim::Prop checkProperty(const std::string& property, LoadContext& ctx) {
  // The built-in names contain no dot, so they have to be tried before the name is split as
  // Class.field.
  if (anim::Prop p = anim::builtinProp(property); p != anim::Prop::Invalid) return p;
  std::string_view cls, field;
  if (!anim::splitFieldProperty(property, cls, field)) {
    ctx.error(
        fmt::format("unknown property \"{}\" (expected localPosition, localEulerAngles, "
                    "localScale, active or Class.field)",
                    property));
    return anim::Prop::Invalid;
  }
  // Only component classes qualify; a registered class of another kind gets the same error as an
  // unknown one.
  const ClassInfo* info = ctx.registry().find(cls);
  if (!info || info->kind != ClassKind::Component) {
    ctx.error(fmt::format("unknown component class \"{}\" in property \"{}\"", cls, property));
    return anim::Prop::Invalid;
  }
  const FieldInfo* f = info->field(field);
  if (!f) {
    ctx.error(fmt::format("{} has no field \"{}\"", cls, field));
    return anim::Prop::Invalid;
  }
  const anim::Prop p = anim::fieldProp(f->type);
  if (p == anim::Prop::Invalid)
    ctx.error(
        fmt::format("{}.{} has type {}; tracks animate number, 3D vector, colour and "
                    "yes/no fields",
                    cls, field, f->type->name));
  return p;
}

// Reads every key even after a bad one, so that all errors show in one load. Good keys are still
// collected, but any error makes the result false, and readTrack then discards the whole track.
bool readKeys(AnimationTrack& track, anim::Prop prop, const ContentNode& node, LoadContext& ctx) {
  FieldScope scope(ctx, "keys");
  if (!node.isArray() || node.size() == 0) {
    ctx.error("expected a list of one or more keys {\"time\": ..., \"value\": ...}");
    return false;
  }
  bool ok = true;
  track.keys.clear();
  for (size_t i = 0; i < node.size(); ++i) {
    FieldScope at(ctx, detail::indexLabel(i));
    const ContentNode k = node.at(i);
    // Anything that is not an object counts as having neither member, so it ends in the error
    // below instead of a member lookup.
    auto time = k.isObject() ? k.member("time") : std::nullopt;
    auto value = k.isObject() ? k.member("value") : std::nullopt;
    if (!time || !value) {
      ctx.error("a key needs a \"time\" and a \"value\"");
      ok = false;
      continue;
    }
    ok &= onlyKeys(k, ctx, {"time", "value"}, "a key");
    AnimationKey key;
    bool good = readTime(key.time, *time, ctx);
    {
      FieldScope v(ctx, "value");
      // The read stands left of &&, so the value is checked and reported even when the time was
      // already bad.
      good = readValue(key.value, *value, ctx) && good;
      // An Invalid property has been reported by checkProperty; skipping the check here avoids a
      // second error on every key.
      if (good && prop != anim::Prop::Invalid && !anim::valueFits(prop, key.value)) {
        ctx.error(fmt::format("{} needs {}", track.property, anim::propValueText(prop)));
        good = false;
      }
    }
    if (good) track.keys.push_back(key);
    ok &= good;
  }
  // Stable, so two keys at the same time keep their order and form a jump. With values A then B at
  // time 1, sampling just before 1 approaches A, and from 1 on starts at B.
  std::stable_sort(track.keys.begin(), track.keys.end(),
                   [](const AnimationKey& x, const AnimationKey& y) { return x.time < y.time; });
  return ok;
}

bool readTrack(AnimationTrack& track, const ContentNode& node, LoadContext& ctx) {
  if (!node.isObject()) {
    ctx.error("expected a track {\"path\": ..., \"property\": ..., \"keys\": [...]}");
    return false;
  }
  bool ok = onlyKeys(node, ctx, {"path", "property", "keys"}, "a track");
  if (auto path = node.member("path")) {
    FieldScope scope(ctx, "path");
    ok &= typeOps<std::string>().read(&track.path, *path, ctx);
  }
  auto property = node.member("property");
  auto keys = node.member("keys");
  if (!property || !property->isString() || !keys) {
    ctx.error("a track needs a \"property\" text and \"keys\"");
    return false;
  }
  track.property = property->asString();
  anim::Prop prop;
  {
    FieldScope scope(ctx, "property");
    prop = checkProperty(track.property, ctx);
  }
  ok &= prop != anim::Prop::Invalid;
  // readKeys comes first in the expression, so a bad property or path does not hide errors in the
  // keys.
  ok = readKeys(track, prop, *keys, ctx) && ok;
  if (!ok) track = {};  // reported here; left inert rather than warned about again in play
  return ok;
}

/// Whether some registered component class answers the named message `function`.
bool answered(const ClassRegistry& registry, std::string_view function) {
  for (const ClassInfo* c : registry.all()) {
    if (c->kind != ClassKind::Component) continue;
    const MethodInfo* m = c->method(function);
    if (m && m->answersMessage) return true;
  }
  return false;
}

bool readEvent(AnimationEvent& event, const ContentNode& node, LoadContext& ctx) {
  if (!node.isObject()) {
    ctx.error("expected an event {\"time\": ..., \"function\": ..., \"arg\": ...}");
    return false;
  }
  bool ok = onlyKeys(node, ctx, {"time", "function", "arg"}, "an event");
  auto time = node.member("time");
  auto function = node.member("function");
  if (!time || !function || !function->isString() || function->asString().empty()) {
    ctx.error("an event needs a \"time\" and a \"function\" name");
    return false;
  }
  // From here on errors add up instead of returning early, so a bad time, an unanswered function
  // and a bad argument are all reported together.
  ok &= readTime(event.time, *time, ctx);
  event.function = function->asString();
  if (!answered(ctx.registry(), event.function)) {
    FieldScope scope(ctx, "function");
    ctx.error(fmt::format("no registered class answers the message \"{}\"", event.function));
    ok = false;
  }
  if (auto arg = node.member("arg")) {
    FieldScope scope(ctx, "arg");
    ok &= detail::readCallArg(*arg, ctx, event.arg,
                              "an event argument must be a number, a text or a yes/no");
  }
  if (!ok) event.function.clear();  // reported here; an inert event is skipped in play
  return ok;
}

// Plain assignment is the whole copy for these value types, so the clone context is not used.
template <class T>
void copyPlain(void* dst, const void* src, const CloneContext&) {
  *static_cast<T*>(dst) = *static_cast<const T*>(src);
}

}  // namespace

template <>
const TypeOps& typeOps<AnimationValue>() {
  // A function-local static gives each type one TypeOps object with a fixed address; fieldProp
  // tells field types apart by comparing such addresses.
  static const TypeOps ops{"key value",
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             return readValue(*static_cast<AnimationValue*>(dst), node, ctx);
                           },
                           &copyPlain<AnimationValue>};
  return ops;
}

template <>
const TypeOps& typeOps<AnimationTrack>() {
  static const TypeOps ops{"track",
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             return readTrack(*static_cast<AnimationTrack*>(dst), node, ctx);
                           },
                           &copyPlain<AnimationTrack>};
  return ops;
}

template <>
const TypeOps& typeOps<AnimationEvent>() {
  static const TypeOps ops{"animation event",
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             return readEvent(*static_cast<AnimationEvent*>(dst), node, ctx);
                           },
                           &copyPlain<AnimationEvent>};
  return ops;
}

// ---- properties, sampling, events ---------------------------------------------------------------

namespace anim {

Prop builtinProp(std::string_view name) {
  if (name == "localPosition") return Prop::Position;
  if (name == "localEulerAngles") return Prop::Euler;
  if (name == "localScale") return Prop::Scale;
  if (name == "active") return Prop::Active;
  return Prop::Invalid;
}

// Compares descriptor addresses, not type names. A field type outside these four gives Invalid,
// which checkProperty reports as a type that tracks cannot animate.
Prop fieldProp(const TypeOps* type) {
  if (type == &typeOps<float>()) return Prop::Float;
  if (type == &typeOps<Vec3>()) return Prop::Vec3;
  if (type == &typeOps<Color>()) return Prop::Color;
  if (type == &typeOps<bool>()) return Prop::Bool;
  return Prop::Invalid;
}

// A colour may be given as three numbers; toSample then supplies the alpha. Invalid fits nothing.
bool valueFits(Prop prop, const AnimationValue& value) {
  using K = AnimationValue::Kind;
  switch (prop) {
    case Prop::Position:
    case Prop::Euler:
    case Prop::Scale:
    case Prop::Vec3: return value.kind == K::Vec3;
    case Prop::Color: return value.kind == K::Vec3 || value.kind == K::Vec4;
    case Prop::Float: return value.kind == K::Number;
    case Prop::Active:
    case Prop::Bool: return value.kind == K::Bool;
    case Prop::Invalid: return false;
  }
  return false;
}

// The wording has to match what valueFits accepts, since readKeys puts it in the error when that
// check fails.
std::string_view propValueText(Prop prop) {
  switch (prop) {
    case Prop::Position:
    case Prop::Euler:
    case Prop::Scale:
    case Prop::Vec3: return "a list of 3 numbers";
    case Prop::Color: return "a colour [r, g, b] or [r, g, b, a]";
    case Prop::Float: return "a number";
    case Prop::Active:
    case Prop::Bool: return "a yes/no (true or false)";
    case Prop::Invalid: break;
  }
  return "nothing";
}

// Splits at the first dot, so "A.b.c" gives "A" and "b.c". A name with no dot, or with nothing on
// one side of the first dot, is refused and leaves cls and field untouched. Both results are views
// into property and last only as long as its text.
bool splitFieldProperty(std::string_view property, std::string_view& cls, std::string_view& field) {
  const size_t dot = property.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == property.size()) return false;
  cls = property.substr(0, dot);
  field = property.substr(dot + 1);
  return true;
}

namespace {
Sample toSample(const AnimationValue& v, Prop prop) {
  Sample s;
  for (int i = 0; i < 4; ++i) s.v[i] = v.v[i];
  // A colour keyed with three numbers is opaque.
  if (prop == Prop::Color && v.kind == AnimationValue::Kind::Vec3) s.v[3] = 1;
  return s;
}
// Yes/no properties have no values in between, so they switch instead of being interpolated.
bool isStep(Prop prop) { return prop == Prop::Active || prop == Prop::Bool; }
}  // namespace

// Needs keys sorted by time. Before the first key and after the last the end values hold; nothing
// is extrapolated. A track without keys gives a default Sample.
Sample sampleTrack(const AnimationTrack& track, float time, Prop prop) {
  const auto& keys = track.keys;
  if (keys.empty()) return {};
  // Finds the first key strictly later than time. With keys at 0, 1 and 3 and time 2, next is the
  // key at 3, a is the one at 1, and u is (2 - 1) / 2 = 0.5.
  auto next = std::upper_bound(keys.begin(), keys.end(), time,
                               [](float t, const AnimationKey& k) { return t < k.time; });
  if (next == keys.begin()) return toSample(keys.front().value, prop);
  if (next == keys.end()) return toSample(keys.back().value, prop);
  const AnimationKey& a = *(next - 1);
  const AnimationKey& b = *next;
  // Holds the earlier key until the next one is reached. Going through blend would switch halfway
  // between them.
  if (isStep(prop)) return toSample(a.value, prop);
  const float span = b.time - a.time;
  // In sorted keys a.time <= time < b.time, so span is above 0; the test keeps the division from
  // ever seeing zero.
  const float u = span > 0 ? (time - a.time) / span : 1.0f;
  return blend(toSample(a.value, prop), toSample(b.value, prop), u, prop);
}

// Used both between two keys and between two states in a cross-fade. Each component is
// interpolated on its own, Euler angles included: 350 to 10 runs down through 180, not across 360.
// Yes/no values change over at w = 0.5.
Sample blend(const Sample& a, const Sample& b, float w, Prop prop) {
  if (isStep(prop)) return w >= 0.5f ? b : a;
  Sample s;
  for (int i = 0; i < 4; ++i) s.v[i] = a.v[i] + (b.v[i] - a.v[i]) * w;
  return s;
}

// Maps a playback position, which keeps growing past the length, to a time within the clip. With
// length 2, position 5 gives 1 when looping and 2 otherwise; position 2 itself gives 0 when
// looping.
double clipTimeAt(const AnimationClip& c, double pos) {
  const double len = clipLength(c);
  if (clipLoops(c)) return std::fmod(pos, len);
  return std::min(pos, len);
}

// Appends the events passed while moving from t0 to t1. The start is excluded unless fromStart is
// set, so an event exactly on the border of two steps fires once, yet one at time 0 still fires on
// the first step. The pointers lead into clip.events and hold only while that list is unchanged.
void collectEvents(const AnimationClip& clip, double t0, double t1, bool fromStart,
                   std::vector<const AnimationEvent*>& out) {
  if (clip.events.empty() || t1 < t0) return;
  const auto inside = [&](double at) { return (fromStart ? at >= t0 : at > t0) && at <= t1; };
  const double len = clipLength(clip);
  if (!clipLoops(clip)) {
    // An event timed beyond the clip's length counts as being at its end, so it still fires.
    for (const AnimationEvent& e : clip.events)
      if (inside(std::min<double>(e.time, len))) out.push_back(&e);
    return;
  }
  // Occurrence k of an event at e is at k * len + e (k >= 0); an event at the very end of the
  // cycle therefore fires at each wrap, one at 0 at each start.
  // Saturated: a huge playback speed set from code makes positions beyond any cycle count.
  int64_t first = saturatingCast<int64_t>(std::floor(t0 / len));
  // With length 2, an event at 0.5 and a step from 1.8 to 4.6, first is 0 and last is 2. The
  // occurrences are 0.5, 2.5 and 4.5, and the last two lie inside the step.
  const int64_t last = saturatingCast<int64_t>(std::floor(t1 / len));
  // Never starts before cycle 0, and visits at most kMaxEventCycles cycles. When a step spans
  // more, the latest ones are kept and the earlier ones dropped.
  first = std::max<int64_t>({first, 0, last - kMaxEventCycles + 1});
  for (int64_t k = first; k <= last; ++k)
    for (const AnimationEvent& e : clip.events)
      if (inside(static_cast<double>(k) * len + std::min<double>(e.time, len))) out.push_back(&e);
}

void fireEvents(Component& owner, std::span<const AnimationEvent* const> events) {
  for (const AnimationEvent* e : events) {
    if (e->function.empty()) continue;
    // Checked before each event, because the handler of the previous one may have disabled the
    // owner; the remaining events are then dropped.
    if (!owner.isActiveAndEnabled()) return;
    owner.gameObject().sendMessage(e->function, e->arg, MessageOptions::RequireReceiver);
  }
}

// Fires from a copy of the list, because a handler can call back into the owner and have the
// original cleared or refilled during the loop. Only the pointers are copied, not the events. Up
// to 16 fit in a stack array, which avoids a heap allocation in the usual frame.
void fireEventsCopy(Component& owner, const std::vector<const AnimationEvent*>& events) {
  constexpr size_t kOnStack = 16;
  if (events.size() <= kOnStack) {
    std::array<const AnimationEvent*, kOnStack> copy{};
    std::copy(events.begin(), events.end(), copy.begin());
    // The span covers only the events copied, so the null entries filling the rest of the array
    // are never visited.
    fireEvents(owner, std::span<const AnimationEvent* const>(copy.data(), events.size()));
    return;
  }
  const std::vector<const AnimationEvent*> copy = events;
  fireEvents(owner, copy);
}

}  // namespace anim

}  // namespace engine
