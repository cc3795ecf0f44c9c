// Live components by class: the world's lookups by class (findObjectOfType, findObjectsOfType)
// read the components of that class only, instead of testing every live component with a cast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace engine {

class Component;

/// The identity of class T for the lists: the address of a constant, one per type.
template <class T>
inline constexpr char kClassListKey = 0;

/// Per-class lists of the world's live components (those of scene objects, transforms
/// excluded), each in the order of the world's live list (creation order), so a lookup through a
/// list returns what a scan of the live list returns, in the same order. A class's list is made
/// from the live list on its first lookup and kept from then on: a component joins the lists of
/// every class it is (by dynamic type, so base classes and interfaces too) when it joins the live
/// list, and leaves them with it, when the world frees destroyed components. Whether a member is
/// destroyed or on an inactive object is read at lookup, as the scan does.
class LiveClassLists {
 public:
  /// The component seen as the list's class, or nullptr when it is not one.
  using Cast = void* (*)(Component*);
  struct Member {
    Component* component;
    void* asClass;  // the component cast to the list's class
  };

  LiveClassLists() = default;
  LiveClassLists(const LiveClassLists&) = delete;
  LiveClassLists& operator=(const LiveClassLists&) = delete;

  /// The list of the class identified by `key` (made from `live` on first use).
  const std::vector<Member>& list(const void* key, Cast cast, const std::vector<Component*>& live);
  /// A component that has just joined the end of the live list.
  void added(Component& c);
  /// Drops destroyed components from every list (when the world drops them from the live list).
  void removeDestroyed();
  /// Number of classes with a list.
  size_t classCount() const { return lists_.size(); }

 private:
  struct ClassList {
    const void* key;
    Cast cast;
    std::vector<Member> members;
  };
  // Per dynamic type, per list: where the list's class sits from the Component base, found
  // with one cast per type and list, so adding a component of a known type casts nothing.
  static constexpr ptrdiff_t kUnknown = PTRDIFF_MIN;
  static constexpr ptrdiff_t kNotOne = PTRDIFF_MAX;
  struct TypeLists {
    std::vector<ptrdiff_t> offsets;  // per list
    // The lists the type is one of, in list order, among the first `matchedUpTo` lists: adding
    // a component visits those alone, not every list.
    std::vector<uint32_t> matches;
    size_t matchedUpTo = 0;
  };
  TypeLists& typeListsOf(Component& c);
  void* asClass(Component& c, std::vector<ptrdiff_t>& offsets, size_t list);

  std::vector<std::unique_ptr<ClassList>> lists_;
  std::unordered_map<const std::type_info*, TypeLists> types_;
};

}  // namespace engine
