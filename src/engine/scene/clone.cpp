#include "engine/scene/clone.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/reflect/contexts.h"
#include "engine/scene/world.h"
#include "engine/scene/world_internal.h"

namespace engine {

namespace {

// From each original of a clone to its copy. The pairs are gathered while the copies are made
// and sorted once before the fields are copied, which is when references are redirected: a
// load of a scene of a thousand components would otherwise make and free a thousand nodes of a
// hash table.
class CloneMap final : public CloneContext {
 public:
  GameObject* mapObject(GameObject* source) const override { return copyOf(objects, source); }
  Component* mapComponent(Component* source) const override { return copyOf(components, source); }
  void sort() {
    // Stable, so that among pairs of one original the last added wins, as an assignment would.
    auto bySource = [](const auto& a, const auto& b) { return std::less<>{}(a.first, b.first); };
    std::stable_sort(objects.begin(), objects.end(), bySource);
    std::stable_sort(components.begin(), components.end(), bySource);
  }
  std::vector<std::pair<const GameObject*, GameObject*>> objects;
  std::vector<std::pair<const Component*, Component*>> components;
  std::vector<std::pair<const Component*, Component*>> pairs;  // in the order of creation

 private:
  /// The copy of `source`, or `source` itself when it is not part of what was cloned.
  template <class T>
  static T* copyOf(const std::vector<std::pair<const T*, T*>>& sorted, T* source) {
    auto after = std::upper_bound(
        sorted.begin(), sorted.end(), source,
        [](const T* key, const std::pair<const T*, T*>& e) { return std::less<>{}(key, e.first); });
    if (after == sorted.begin() || std::prev(after)->first != source) return source;
    return std::prev(after)->second;
  }
};

}  // namespace

struct CloneAccess {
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
    map.objects.emplace_back(&src, &dst);
    map.components.emplace_back(&st, &dt);
    for (Component* sc : src.components()) {
      if (sc == &st || sc->isDestroyed()) continue;
      Component* dc = WorldInternal::addComponent(world, dst, sc->classInfo());
      if (!dc) continue;
      dc->enabled_ = sc->enabled_;
      map.components.emplace_back(sc, dc);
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
  std::vector<GameObject*> roots;
  roots.reserve(sources.size());
  for (const GameObject* source : sources)
    roots.push_back(&CloneAccess::copyObject(world, *source, sceneIndex, parent, map));
  // Fields are copied once every copy exists, so internal references can be redirected.
  map.sort();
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
