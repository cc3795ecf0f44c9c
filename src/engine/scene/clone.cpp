#include "engine/scene/clone.h"

#include <fmt/format.h>

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/reflect/contexts.h"
#include "engine/scene/world.h"
#include "engine/scene/world_internal.h"

namespace engine {

namespace {

// From each original of a clone to its copy. The pairs are gathered while the copies are made
// and put in a table of open addressing on the original's address once every copy exists, before
// the fields are copied, which is when references are redirected: a load of a scene of a
// thousand components then makes no node per pair, sorts nothing, and finds each original in
// one or two probes.
class CloneMap final : public CloneContext {
 public:
  GameObject* mapObject(GameObject* source) const override {
    return static_cast<GameObject*>(copyOf(source));
  }
  Component* mapComponent(Component* source) const override {
    return static_cast<Component*>(copyOf(source));
  }
  void add(const GameObject* source, GameObject* copy) { made.emplace_back(source, copy); }
  void add(const Component* source, Component* copy) { made.emplace_back(source, copy); }
  /// Fills the table; among pairs of one original the last added wins, as an assignment would.
  void index() {
    size_t size = 16;
    while (size < 2 * made.size()) size *= 2;
    mask_ = size - 1;
    shift_ = 64 - std::countr_zero(size);
    slots_.assign(size, {nullptr, nullptr});
    for (const auto& [source, copy] : made) {
      size_t i = slotOf(source);
      while (slots_[i].first && slots_[i].first != source) i = (i + 1) & mask_;
      slots_[i] = {source, copy};
    }
  }
  std::vector<std::pair<const void*, void*>> made;             // objects and components, as made
  std::vector<std::pair<const Component*, Component*>> pairs;  // in the order of creation

 private:
  size_t slotOf(const void* source) const {
    return static_cast<size_t>(
        (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(source)) * 0x9E3779B97F4A7C15ull) >>
        shift_);
  }
  /// The copy of `source`, or `source` itself when it is not part of what was cloned.
  void* copyOf(void* source) const {
    if (!source || slots_.empty()) return source;
    for (size_t i = slotOf(source); slots_[i].first; i = (i + 1) & mask_)
      if (slots_[i].first == source) return slots_[i].second;
    return source;
  }
  std::vector<std::pair<const void*, void*>> slots_;
  size_t mask_ = 0;
  int shift_ = 64;
};

}  // namespace

struct CloneAccess {
  /// What copying `src` makes: objects, and components with the transforms among them.
  static void count(const GameObject& src, size_t& objects, size_t& components) {
    ++objects;
    components += src.components_.size();
    for (const Transform* child : src.transform().children())
      if (!child->gameObject().isDestroyed()) count(child->gameObject(), objects, components);
  }
  static GameObject& copyObject(World& world, const GameObject& src, uint32_t scene,
                                Transform* parent, CloneMap& map) {
    GameObject& dst = WorldInternal::createObject(world, src.name(), scene, parent, false);
    dst.setTag(src.tag());
    dst.setLayer(src.layer());
    dst.activeSelf_ = src.activeSelf_;
    Transform& dt = dst.transform();
    const Transform& st = src.transform();
    // The copy's lists get their final size at once: growing them one by one would make and
    // free a list or two per object for every scene load and every instantiation.
    dst.components_.reserve(src.components_.size());
    dt.children_.reserve(st.children_.size());
    dt.localPosition_ = st.localPosition_;
    dt.localRotation_ = st.localRotation_;
    dt.localScale_ = st.localScale_;
    dt.markDirty();
    map.add(&src, &dst);
    map.add(static_cast<const Component*>(&st), static_cast<Component*>(&dt));
    for (Component* sc : src.components()) {
      if (sc == &st || sc->isDestroyed()) continue;
      Component* dc = WorldInternal::addComponent(world, dst, sc->classInfo());
      if (!dc) continue;
      dc->enabled_ = sc->enabled_;
      map.add(sc, dc);
      map.pairs.emplace_back(sc, dc);
    }
    for (Transform* child : st.children())
      if (!child->gameObject().isDestroyed())
        copyObject(world, child->gameObject(), scene, &dt, map);
    return dst;
  }
};

std::vector<GameObject*> cloneHierarchies(World& world, const std::vector<GameObject*>& sources,
                                          uint32_t sceneIndex, Transform* parent) {
  if (parent)
    for (const GameObject* source : sources)
      if (parent->isChildOf(source->transform())) {
        world.log().error(fmt::format("cannot clone \"{}\" under \"{}\", which is part of it",
                                      source->path(), parent->gameObject().path()));
        return {};
      }
  CloneMap map;
  // The map's lists get their size at once rather than growing through a clone.
  size_t objects = 0, components = 0;
  for (const GameObject* source : sources) CloneAccess::count(*source, objects, components);
  map.made.reserve(objects + components);
  map.pairs.reserve(components);
  std::vector<GameObject*> roots;
  roots.reserve(sources.size());
  for (const GameObject* source : sources)
    roots.push_back(&CloneAccess::copyObject(world, *source, sceneIndex, parent, map));
  // Fields are copied once every copy exists, so internal references can be redirected.
  map.index();
  for (auto& [src, dst] : map.pairs) {
    for (const FieldInfo& f : src->classInfo().fields) {
      void* d = f.address(static_cast<Component*>(dst));
      const void* s = f.address(const_cast<Component*>(src));
      f.type->copy(d, s, map);
    }
  }
  return roots;
}

GameObject* cloneHierarchy(World& world, const GameObject& source, uint32_t sceneIndex,
                           Transform* parent) {
  const std::vector<GameObject*> roots =
      cloneHierarchies(world, {const_cast<GameObject*>(&source)}, sceneIndex, parent);
  return roots.empty() ? nullptr : roots.front();
}

}  // namespace engine
