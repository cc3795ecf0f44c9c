#include "engine/scene/clone.h"

#include <fmt/format.h>

#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/reflect/contexts.h"
#include "engine/scene/world.h"
#include "engine/scene/world_internal.h"

namespace engine {

namespace {

class CloneMap final : public CloneContext {
 public:
  GameObject* mapObject(GameObject* source) const override {
    auto it = objects.find(source);
    return it == objects.end() ? source : it->second;
  }
  Component* mapComponent(Component* source) const override {
    auto it = components.find(source);
    return it == components.end() ? source : it->second;
  }
  std::unordered_map<const GameObject*, GameObject*> objects;
  std::unordered_map<const Component*, Component*> components;
  std::vector<std::pair<const Component*, Component*>> pairs;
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
    dt.localPosition_ = st.localPosition_;
    dt.localRotation_ = st.localRotation_;
    dt.localScale_ = st.localScale_;
    dt.markDirty();
    map.objects[&src] = &dst;
    map.components[&st] = &dt;
    for (Component* sc : src.components()) {
      if (sc == &st || sc->isDestroyed()) continue;
      Component* dc = WorldInternal::addComponent(world, dst, sc->classInfo());
      if (!dc) continue;
      dc->enabled_ = sc->enabled_;
      map.components[sc] = dc;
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
