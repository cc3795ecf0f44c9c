// Rig: binds clip tracks to the transforms, objects and component fields of a hierarchy, and
// reads and writes their values.
#include <fmt/format.h>

#include <cmath>
#include <cstring>

#include "engine/animation/internal.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"

namespace engine::anim {

namespace {

// Each live component's class chain is walked through `base`, so a track naming a base class also
// matches a component derived from it. The first match in component order wins.
Component* componentNamed(GameObject& o, std::string_view cls) {
  for (Component* c : o.components()) {
    if (c->isDestroyed()) continue;
    for (const ClassInfo* k = &c->classInfo(); k; k = k->base)
      if (k->name == cls) return c;
  }
  return nullptr;
}

// The fourth lane is zeroed here and ignored by toVec3, so a vector survives the round trip
// unchanged.
Sample fromVec3(const Vec3& v) { return Sample{{v.x, v.y, v.z, 0}}; }
Vec3 toVec3(const Sample& s) { return {s.v[0], s.v[1], s.v[2]}; }

std::string clipLabel(const AnimationClip& clip) {
  return clip.assetPath().empty() ? std::string("(unnamed clip)") : clip.assetPath();
}

}  // namespace

// These three go together: bindings hold indices into slots_, and slots hold offsets into
// keyText_. References returned by bind() die here. spare_ is kept for later binds.
void Rig::clear() {
  slots_.clear();
  bindings_.clear();
  keyText_.clear();
}

// `clips` is counted on top of the bindings already held, while `slots` and `keyChars` are total
// capacities. spare_ is topped up to `clips` ready-made bindings, which bind() takes instead of
// allocating.
void Rig::reserve(size_t clips, size_t tracks, size_t slots, size_t keyChars) {
  bindings_.reserve(bindings_.size() + clips);
  slots_.reserve(slots);
  keyText_.reserve(keyChars);
  spare_.reserve(clips);
  while (spare_.size() < clips) {
    auto b = std::make_unique<ClipBinding>();
    b->slotOfTrack.reserve(tracks);
    spare_.push_back(std::move(b));
  }
}

// A clip already bound returns its first binding, whatever `owner` is passed. Each binding has its
// own heap allocation, so the reference stays valid while bindings_ grows, until clear().
const ClipBinding& Rig::bind(AnimationClip& clip, Component& owner) {
  for (const auto& b : bindings_)
    if (b->clip == &clip) return *b;
  clip.sortByTime();
  std::unique_ptr<ClipBinding> binding;
  if (spare_.empty()) {
    binding = std::make_unique<ClipBinding>();
  } else {
    binding = std::move(spare_.back());
    spare_.pop_back();
  }
  binding->clip = &clip;
  binding->slotOfTrack.reserve(clip.tracks.size());
  // Failed tracks are stored too, as -1, so that slotOfTrack[j] belongs to clip.tracks[j];
  // samplePose relies on that pairing.
  for (const AnimationTrack& t : clip.tracks)
    binding->slotOfTrack.push_back(slotFor(t, clip, owner));
  bindings_.push_back(std::move(binding));
  return *bindings_.back();
}

// Returns the index of the slot the track drives, or -1. A slot with the same path and property is
// reused; otherwise the target is resolved and the keys checked before anything is appended, so a
// refused track leaves neither a slot nor key text behind.
int Rig::slotFor(const AnimationTrack& track, const AnimationClip& clip, Component& owner) {
  if (track.property.empty()) return -1;  // a track the loader reported and left inert
  // A slot's key is "path\nproperty" in the rig's key text; compared in place.
  const auto isKey = [&](std::string_view k) {
    // The length test comes first: it keeps the index below in range and stops path and property
    // from overlapping. Path "Arm" with property "x" needs 3 + 1 + 1 = 5 characters.
    return k.size() == track.path.size() + 1 + track.property.size() && k.starts_with(track.path) &&
           k[track.path.size()] == '\n' && k.ends_with(track.property);
  };
  AnimationSystem& sys = AnimationSystem::of(owner.world());
  const auto warn = [&](const std::string& why) {
    // Made only for a warning: binding a clip is otherwise free of text.
    const std::string where =
        fmt::format("clip \"{}\" on \"{}\"", clipLabel(clip), owner.gameObject().path());
    sys.warnOnce(
        fmt::format("bind|{}|{}|{}|{}", clipLabel(clip), owner.gameObject().name(), track.path,
                    track.property),
        fmt::format("animation {}: track {} \"{}\": {}", where, track.property, track.path, why));
    return -1;
  };
  // True for a track with no keys, hence the separate check for those before a new slot is made.
  const auto fits = [&](Prop prop) {
    for (const AnimationKey& k : track.keys)
      if (!valueFits(prop, k.value)) return false;
    return true;
  };
  // Clips that animate the same property share its slot.
  for (size_t i = 0; i < slots_.size(); ++i)
    if (isKey(std::string_view(keyText_).substr(slots_[i].keyBegin, slots_[i].keyLength))) {
      // The type was fixed by the track that created the slot, so a later track has to match it.
      // If it doesn't, only that track is refused and the slot stays as it was.
      if (!fits(slots_[i].prop))
        return warn(fmt::format("keys must be {}", propValueText(slots_[i].prop)));
      return static_cast<int>(i);
    }
  Transform* target = track.path.empty() ? &owner.transform() : owner.transform().find(track.path);
  if (!target) return warn("no such child");
  Slot slot;
  // Built-in names are tried first; only an unknown one is split into a class and a field.
  slot.prop = builtinProp(track.property);
  if (slot.prop != Prop::Invalid) {
    slot.transform = target;
  } else {
    std::string_view cls, field;
    if (!splitFieldProperty(track.property, cls, field)) return warn("unknown property");
    Component* c = componentNamed(target->gameObject(), cls);
    if (!c) return warn(fmt::format("the object has no {}", cls));
    // The lookup uses the component's actual class, not the possibly more basic class named by the
    // track.
    slot.field = c->classInfo().field(field);
    slot.prop = slot.field ? fieldProp(slot.field->type) : Prop::Invalid;
    if (slot.prop == Prop::Invalid) return warn("not a number, 3D vector, colour or yes/no field");
    slot.component = c;
  }
  if (track.keys.empty()) return warn("the track has no keys");
  if (!fits(slot.prop)) return warn(fmt::format("keys must be {}", propValueText(slot.prop)));
  // An offset rather than a pointer, since keyText_ may move as it grows. With 5 characters
  // already stored, "Arm\nx" gets begin 5 and length 5.
  slot.keyBegin = keyText_.size();
  keyText_.append(track.path).append(1, '\n').append(track.property);
  slot.keyLength = keyText_.size() - slot.keyBegin;
  slots_.push_back(std::move(slot));
  return static_cast<int>(slots_.size() - 1);
}

// Reads the live value, not the last one written. When the target is gone or the type can't be
// read, it returns false and leaves `out` untouched.
bool Rig::current(size_t i, Sample& out) const {
  const Slot& s = slots_[i];
  if (s.field) {
    Component* c = s.component.get();
    if (!c) return false;
    // The casts below depend on s.prop having been derived from this field's type in slotFor.
    void* p = s.field->address(c);
    switch (s.prop) {
      case Prop::Float: out = Sample{{*static_cast<float*>(p), 0, 0, 0}}; break;
      case Prop::Vec3: out = fromVec3(*static_cast<Vec3*>(p)); break;
      case Prop::Color: {
        const Color& col = *static_cast<Color*>(p);
        out = Sample{{col.r, col.g, col.b, col.a}};
        break;
      }
      case Prop::Bool: out = Sample{{*static_cast<bool*>(p) ? 1.0f : 0.0f, 0, 0, 0}}; break;
      default: return false;
    }
    return true;
  }
  Transform* t = s.transform.get();
  if (!t) return false;
  switch (s.prop) {
    case Prop::Position: out = fromVec3(t->localPosition()); break;
    case Prop::Scale: out = fromVec3(t->localScale()); break;
    // The absolute value is needed because q and -q are the same rotation. The threshold accepts a
    // difference of roughly 0.16 degrees.
    case Prop::Euler:
      // The angles last written keep their range (-30 stays -30, not 330) while the rotation is
      // still the one they describe.
      if (s.written && std::abs(glm::dot(s.lastRotation, t->localRotation())) > 1.0f - 1e-6f)
        out = s.last;
      else
        out = fromVec3(t->localEulerAngles());
      break;
    case Prop::Active: out = Sample{{t->gameObject().activeSelf() ? 1.0f : 0.0f, 0, 0, 0}}; break;
    default: return false;
  }
  return true;
}

// A target that is gone is skipped silently, and then `last` and `written` keep their earlier
// values.
void Rig::write(size_t i, const Sample& v) {
  Slot& s = slots_[i];
  if (s.field) {
    Component* c = s.component.get();
    if (!c) return;
    void* p = s.field->address(c);
    switch (s.prop) {
      case Prop::Float: *static_cast<float*>(p) = v.v[0]; break;
      case Prop::Vec3: *static_cast<Vec3*>(p) = toVec3(v); break;
      case Prop::Color: *static_cast<Color*>(p) = Color{v.v[0], v.v[1], v.v[2], v.v[3]}; break;
      // Any nonzero value is true, so a blended 0.3 already switches the field on.
      case Prop::Bool: *static_cast<bool*>(p) = v.v[0] != 0; break;
      default: return;
    }
  } else {
    Transform* t = s.transform.get();
    if (!t) return;
    // Unchanged values are not written: each transform change makes physics re-read the body.
    switch (s.prop) {
      case Prop::Position:
        if (t->localPosition() != toVec3(v)) t->setLocalPosition(toVec3(v));
        break;
      case Prop::Scale:
        if (t->localScale() != toVec3(v)) t->setLocalScale(toVec3(v));
        break;
      case Prop::Euler: {
        // A pose held still writes the same angles frame after frame: the same bits give the
        // same rotation, without its six sines and cosines.
        const bool same = s.written && std::memcmp(s.last.v, v.v, 3 * sizeof(float)) == 0;
        // s.last still holds the previous write here, as it is updated only at the end. New angles
        // make storedRotation out of date, so `stored` is dropped with them.
        if (!same) {
          s.lastRotation = quatFromEuler(toVec3(v));
          s.stored = false;
        }
        // The transform keeps the rotation normalised, so it seldom equals the one given: a
        // rotation still holding the bits this one was kept as would be set to the same again.
        const Quat& now = t->localRotation();
        // If something else has turned the object since, `now` matches neither rotation and the
        // pose is set again. Reading the rotation back after the set captures the normalised bits
        // for the next comparison.
        if (now != s.lastRotation && !(s.stored && sameBits(now, s.storedRotation))) {
          t->setLocalRotation(s.lastRotation);
          s.storedRotation = t->localRotation();
          s.stored = true;
        }
        break;
      }
      case Prop::Active:
        if (t->gameObject().activeSelf() != (v.v[0] != 0)) t->gameObject().setActive(v.v[0] != 0);
        break;
      default: return;
    }
  }
  // Recorded even when the transform already held the value, so current() can return these exact
  // angles.
  s.last = v;
  s.written = true;
}

// Touches only the slots this clip drives. Nothing here clears `has`, so flags and values from an
// earlier sample into the same pose remain.
void samplePose(const ClipBinding& binding, const Rig& rig, double time, Pose& pose) {
  const AnimationClip& clip = *binding.clip;
  // The pose only grows; added slots start with `has` at 0.
  if (pose.values.size() < rig.size()) {
    pose.values.resize(rig.size());
    pose.has.resize(rig.size(), 0);
  }
  const float t = static_cast<float>(time);
  // Bounded by both lists, so a clip whose track count changed after binding can't be indexed past
  // the end of either.
  for (size_t j = 0; j < binding.slotOfTrack.size() && j < clip.tracks.size(); ++j) {
    const int slot = binding.slotOfTrack[j];
    if (slot < 0) continue;
    // When two tracks of one clip share a slot, the later one overwrites the earlier.
    pose.values[slot] = sampleTrack(clip.tracks[j], t, rig.prop(slot));
    pose.has[slot] = 1;
  }
}

}  // namespace engine::anim
