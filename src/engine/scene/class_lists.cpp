/*
 * Keeps one list of live components per looked-up class, so that repeated lookups need no scan.
 * The first lookup builds a list from the live components; later arrivals are appended and
 * destroyed ones erased. Both ways of filling share a per-type cache of offsets, so a class is
 * cast to once per dynamic type.
 */
#include "engine/scene/class_lists.h"

#include <algorithm>
#include <cstdint>

#include "engine/scene/component.h"

namespace engine {

LiveClassLists::TypeLists& LiveClassLists::typeListsOf(Component& c) {
  TypeLists& t = types_[&typeid(c)];
  // Lists made since this type was last seen get kUnknown, which makes asClass cast once for them.
  if (t.offsets.size() < lists_.size()) t.offsets.resize(lists_.size(), kUnknown);
  return t;
}

void* LiveClassLists::asClass(Component& c, std::vector<ptrdiff_t>& offsets, size_t list) {
  char* base = reinterpret_cast<char*>(&c);
  if (offsets[list] == kUnknown) {
    // The class sits at the same place in every object of one dynamic type.
    void* cast = lists_[list]->cast(&c);
    offsets[list] = cast ? static_cast<char*>(cast) - base : kNotOne;
  }
  return offsets[list] == kNotOne ? nullptr : base + offsets[list];
}

const std::vector<LiveClassLists::Member>& LiveClassLists::list(
    const void* key, Cast cast, const std::vector<Component*>& live) {
  for (const auto& l : lists_)
    if (l->key == key) return l->members;
  // Each list is allocated on its own, so references returned earlier survive growth of this
  // vector.
  lists_.push_back(std::make_unique<ClassList>(ClassList{key, cast, {}}));
  const size_t index = lists_.size() - 1;
  std::vector<Member>& members = lists_.back()->members;
  for (Component* c : live)
    if (void* p = asClass(*c, typeListsOf(*c).offsets, index)) members.push_back({c, p});
  return members;
}

void LiveClassLists::added(Component& c) {
  if (lists_.empty()) return;
  TypeLists& t = typeListsOf(c);
  // Tests only the lists made since the last component of this type: with matchedUpTo 3 and five
  // lists, just 3 and 4.
  for (; t.matchedUpTo < lists_.size(); ++t.matchedUpTo)
    if (asClass(c, t.offsets, t.matchedUpTo))
      t.matches.push_back(static_cast<uint32_t>(t.matchedUpTo));
  char* base = reinterpret_cast<char*>(&c);
  for (const uint32_t i : t.matches) lists_[i]->members.push_back({&c, base + t.offsets[i]});
}

void LiveClassLists::removeDestroyed() {
  for (const auto& l : lists_)
    std::erase_if(l->members, [](const Member& m) { return m.component->isDestroyed(); });
}

}  // namespace engine
