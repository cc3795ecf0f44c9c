#include "engine/scene/class_lists.h"

#include <algorithm>
#include <cstdint>

#include "engine/scene/component.h"

namespace engine {

std::vector<ptrdiff_t>& LiveClassLists::offsetsOf(Component& c) {
  std::vector<ptrdiff_t>& offsets = offsets_[&typeid(c)];
  if (offsets.size() < lists_.size()) offsets.resize(lists_.size(), kUnknown);
  return offsets;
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
  lists_.push_back(std::make_unique<ClassList>(ClassList{key, cast, {}}));
  const size_t index = lists_.size() - 1;
  std::vector<Member>& members = lists_.back()->members;
  for (Component* c : live)
    if (void* p = asClass(*c, offsetsOf(*c), index)) members.push_back({c, p});
  return members;
}

void LiveClassLists::added(Component& c) {
  if (lists_.empty()) return;
  std::vector<ptrdiff_t>& offsets = offsetsOf(c);
  for (size_t i = 0; i < lists_.size(); ++i)
    if (void* p = asClass(c, offsets, i)) lists_[i]->members.push_back({&c, p});
}

void LiveClassLists::removeDestroyed() {
  for (const auto& l : lists_)
    std::erase_if(l->members, [](const Member& m) { return m.component->isDestroyed(); });
}

}  // namespace engine
