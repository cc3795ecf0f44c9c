// Engine-only access to the world and its scene manager: the calls that the frame loop's own
// parts, the content library, the services and the engine's tests make, and that game code must
// not. Only src/engine/ and tests include this header; the layering test checks that src/game/
// and src/app/ never do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"

namespace engine {

class WorldInternal {
 public:
  // ---- objects and components (content loading, cloning) -------------------------------------
  /// A new object in scene `sceneIndex` (or under `parent`), not yet activated; a prototype
  /// when `prototype` or when the parent is one.
  static GameObject& createObject(World& w, std::string_view name, uint32_t sceneIndex,
                                  Transform* parent, bool prototype) {
    return w.createObjectInternal(name, sceneIndex, parent, prototype);
  }
  /// Adds a component without creating or enabling it; nullptr (logged) for a class that is
  /// not a component.
  static Component* addComponent(World& w, GameObject& object, const ClassInfo& cls) {
    return w.addComponentInternal(object, cls);
  }
  /// Sets the activity flags of the roots' hierarchies, then runs their callbacks in order.
  static void refreshActivation(World& w, std::span<GameObject* const> roots) {
    w.refreshActivation(roots);
  }
  /// Creates (if needed) and enables a component added to an active object.
  static void activateComponent(World& w, Component& c) { w.activateComponent(c); }
  static void setComponentEnabled(World& w, Component& c, bool enabled) {
    w.setComponentEnabled(c, enabled);
  }
  static RoutineHandle startRoutine(World& w, Component& runner, Routine routine) {
    return w.startRoutine(runner, std::move(routine));
  }
  /// Moves a reparented object's subtree into its new scene and refreshes its activity.
  static void onParentChanged(World& w, GameObject& object) { w.onParentChanged(object); }

  // ---- bookkeeping read by the services and tests ---------------------------------------------
  /// The slot tables behind every handle of the world.
  static const HandleTable& handles(const World& w) { return w.handles_; }
  /// Components of scene objects (not templates), in creation order; transforms excluded.
  static const std::vector<Component*>& liveComponents(const World& w) { return w.live_; }
  /// Inside runFrame (any of its steps).
  static bool inFrame(const World& w) { return w.phase_ != World::Phase::Idle; }
  /// Performing the end of a frame: destructions, scene loads, freeing.
  static bool atEndOfFrame(const World& w) { return w.phase_ == World::Phase::EndOfFrame; }

  // ---- scenes --------------------------------------------------------------------------------
  /// Scene names by build index (the content library reads them from build.json).
  static void setBuildList(SceneManager& s, std::vector<std::string> names) {
    s.setBuildList(std::move(names));
  }
  /// Where named scenes come from (the content library); nullptr for none.
  static void setSource(SceneManager& s, SceneSource* source) { s.setSource(source); }
  /// Performs the requested loads, as the world does at the end of each frame: only there or
  /// between frames, never from inside a load (asserted).
  static void performPendingLoads(SceneManager& s) { s.processPendingLoads(); }
  /// A scene made by code (tests, benchmarks); replaces one registered under the same name.
  static void registerScene(SceneManager& s, std::string name, SceneManager::SceneBuilder build) {
    s.registerScene(std::move(name), std::move(build));
  }
  /// The root list of scene `sceneIndex`, in sibling order (destroyed roots may linger until
  /// the end of the frame).
  static std::vector<GameObject*>& sceneRoots(SceneManager& s, uint32_t sceneIndex) {
    return s.roots(sceneIndex);
  }
  static void addSceneRoot(SceneManager& s, uint32_t sceneIndex, GameObject& object) {
    s.addRoot(sceneIndex, object);
  }
  static void removeSceneRoot(SceneManager& s, uint32_t sceneIndex, GameObject& object) {
    s.removeRoot(sceneIndex, object);
  }
  static SceneHandle sceneHandle(const SceneManager& s, uint32_t sceneIndex) {
    return s.handleOf(sceneIndex);
  }
};

}  // namespace engine
