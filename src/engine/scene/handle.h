// Handles: opaque ids with generations. A handle to a destroyed object or component reads as
// absent; generation 0 means null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/core/assert.h"

namespace engine {

class GameObject;
class Component;

struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool isNull() const { return generation == 0; }
  friend bool operator==(ObjectId, ObjectId) = default;
};

struct ComponentId {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool isNull() const { return generation == 0; }
  friend bool operator==(ComponentId, ComponentId) = default;
};

/// The slot tables behind handles. Owned by the world; freed slots get a new generation.
class HandleTable {
 public:
  GameObject* object(ObjectId id) const {
    if (id.generation == 0 || id.index >= objects_.size()) return nullptr;
    const Slot<GameObject>& s = objects_[id.index];
    return s.generation == id.generation ? s.ptr : nullptr;
  }
  Component* component(ComponentId id) const {
    if (id.generation == 0 || id.index >= components_.size()) return nullptr;
    const Slot<Component>& s = components_[id.index];
    return s.generation == id.generation ? s.ptr : nullptr;
  }

  ObjectId addObject(GameObject* p) { return add(objects_, freeObjects_, p, ObjectId{}); }
  ComponentId addComponent(Component* p) {
    return add(components_, freeComponents_, p, ComponentId{});
  }
  void removeObject(ObjectId id) { remove(objects_, freeObjects_, id.index); }
  void removeComponent(ComponentId id) { remove(components_, freeComponents_, id.index); }
  size_t liveObjects() const { return objects_.size() - freeObjects_.size(); }

 private:
  template <class T>
  struct Slot {
    uint32_t generation = 0;
    T* ptr = nullptr;
  };
  template <class T, class Id>
  static Id add(std::vector<Slot<T>>& slots, std::vector<uint32_t>& freeList, T* p, Id) {
    uint32_t index;
    if (!freeList.empty()) {
      index = freeList.back();
      freeList.pop_back();
    } else {
      index = static_cast<uint32_t>(slots.size());
      slots.push_back({});
      // Room for every slot to be freed, so that freeing one (a destruction) never allocates.
      if (freeList.capacity() < slots.capacity()) freeList.reserve(slots.capacity());
    }
    Slot<T>& s = slots[index];
    s.generation = nextGeneration(s.generation);
    s.ptr = p;
    return Id{index, s.generation};
  }
  template <class T>
  static void remove(std::vector<Slot<T>>& slots, std::vector<uint32_t>& freeList, uint32_t index) {
    LC_ASSERT(index < slots.size() && slots[index].ptr != nullptr, "a handle slot freed twice");
    Slot<T>& s = slots[index];
    s.ptr = nullptr;
    s.generation = nextGeneration(s.generation);  // outstanding handles now read absent
    freeList.push_back(index);
  }
  static uint32_t nextGeneration(uint32_t g) { return g + 1 == 0 ? 1 : g + 1; }

  std::vector<Slot<GameObject>> objects_;
  std::vector<Slot<Component>> components_;
  std::vector<uint32_t> freeObjects_, freeComponents_;
};

const HandleTable& handleTableOf(const GameObject& o);
const HandleTable& handleTableOf(const Component& c);
ObjectId idOf(const GameObject& o);
ComponentId idOf(const Component& c);

/// A weak reference to a scene object (T = GameObject) or a component (T derived from Component).
/// get() returns nullptr once the target is destroyed; `->` and `*` need a live target (checked
/// by an assertion in debug builds): test the reference, or use get(), where it may be absent.
template <class T>
class Ref {
  static constexpr bool kIsObject = std::is_same_v<std::remove_const_t<T>, GameObject>;

 public:
  using element_type = T;
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { assign(p); }   // NOLINT: implicit on purpose, like a pointer
  Ref(T& p) { assign(&p); }  // NOLINT

  T* get() const {
    if (!table_) return nullptr;
    if constexpr (kIsObject) {
      return table_->object(ObjectId{index_, generation_});
    } else {
      return static_cast<T*>(table_->component(ComponentId{index_, generation_}));
    }
  }
  T* operator->() const { return live(); }
  T& operator*() const { return *live(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { *this = Ref(); }
  /// True if the two refer to the same target (both absent counts as equal).
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  /// True if this was set to something (even if that has since been destroyed).
  bool wasSet() const { return generation_ != 0; }

 private:
  T* live() const {
    T* p = get();
    LC_ASSERT(p != nullptr, wasSet() ? "dereferenced a Ref whose target was destroyed"
                                     : "dereferenced a null Ref");
    return p;
  }
  void assign(T* p) {
    if (!p) return;
    table_ = &handleTableOf(*p);
    const auto id = idOf(*p);
    index_ = id.index;
    generation_ = id.generation;
  }
  const HandleTable* table_ = nullptr;
  uint32_t index_ = 0, generation_ = 0;
};

}  // namespace engine
