/*
 * Walks the objects of loaded scenes and templates, parents before children, and hands each to a
 * callback with the name of its file; problems go back through the library's report().
 */
#include "engine/content/content_checks.h"

#include "engine/scene/transform.h"

namespace engine {

namespace {
void walk(const std::string& file, GameObject& object,
          const std::function<void(const std::string&, GameObject&)>& fn) {
  fn(file, object);
  const Transform& t = object.transform();
  for (size_t i = 0; i < t.childCount(); ++i) walk(file, t.child(i)->gameObject(), fn);
}
}  // namespace

void forEachLoadedObject(
    ContentLibrary& library,
    const std::function<void(const std::string& file, GameObject& object)>& fn) {
  // The names are a snapshot, so a scene that `fn` causes to load is not visited by this loop.
  for (const std::string& name : library.loadedScenes())
    if (const std::vector<GameObject*>* roots = library.sceneRoots(name))
      for (GameObject* root : *roots) walk("scenes/" + name + ".json", *root, fn);
  for (const std::string& path : library.loadedTemplates())
    if (GameObject* root = library.templateRoot(path))
      walk("templates/" + path + ".json", *root, fn);
}

void reportField(ContentLibrary& library, const std::string& file, const GameObject& object,
                 std::string field, std::string message) {
  library.report({file, object.path(), std::move(field), std::move(message)});
}

}  // namespace engine
