// Helpers for content validators (ContentLibrary::addValidator): walking what checkAll loaded
// and reporting a problem at a component's field.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/content/content_library.h"
#include "engine/scene/game_object.h"

namespace engine {

/// Calls `fn(file, object)` for every object, children included, of the scenes and templates
/// loaded so far; `file` is relative to the content folder ("templates/levels/Level01.json").
void forEachLoadedObject(
    ContentLibrary& library,
    const std::function<void(const std::string& file, GameObject& object)>& fn);

/// Calls `fn(file, object, component)` for every component of class T on them.
template <class T, class F>
void forEachLoadedComponent(ContentLibrary& library, F fn) {
  forEachLoadedObject(library, [&](const std::string& file, GameObject& object) {
    for (T* c : object.getComponents<T>()) fn(file, object, *c);
  });
}

/// Reports `message` about field `field` ("Class.field") of a component of `object` in `file`.
void reportField(ContentLibrary& library, const std::string& file, const GameObject& object,
                 std::string field, std::string message);

}  // namespace engine
