/*
 * Keeps scenes as numbered slots and turns load requests into cloned objects. A request is checked
 * by name and queued in pending_; processPendingLoads later drains the queue, and perform finds
 * the prototypes, clones them into a slot, marks it loaded and activates the clones. Callers hold
 * handles made of slot index and generation, so a handle to a removed scene stops matching once
 * its slot's generation moves on. Each slot also lists its root objects, and destroyed roots stay
 * listed until compactRoots runs.
 */
#include "engine/scene/scene_manager.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/assert.h"
#include "engine/scene/clone.h"
#include "engine/scene/world.h"
#include "engine/scene/world_internal.h"

namespace engine {

SceneManager::SceneManager(World& world) : world_(world) {
  scenes_.resize(2);  // 0: no scene
  // Generation starts at 1 because isValid treats 0 as the null handle.
  scenes_[kKeptIndex] = {1, true, true, kKeptSceneName, -1, {}};
  // Objects made before any load go into an untitled scene.
  active_ = newEntry("Untitled", true);
}

int SceneManager::buildIndexOf(std::string_view name) const {
  for (size_t i = 0; i < buildList_.size(); ++i)
    if (buildList_[i] == name) return static_cast<int>(i);
  return -1;
}

void SceneManager::registerScene(std::string name, SceneBuilder build) {
  for (CodeScene& s : codeScenes_)
    if (s.name == name) {
      s.build = std::move(build);
      // The next prototypesOf call runs the new builder and replaces the stored roots.
      s.built = false;
      return;
    }
  codeScenes_.push_back({std::move(name), std::move(build), false, {}});
}

uint32_t SceneManager::newEntry(std::string name, bool loaded) {
  uint32_t index = 0;
  // Takes the lowest free slot. Slots 0 and 1 are reserved, which lets index 0 stand for "none
  // found" below.
  for (uint32_t i = 2; i < scenes_.size(); ++i)
    if (!scenes_[i].used) {
      index = i;
      break;
    }
  if (index == 0) {
    index = static_cast<uint32_t>(scenes_.size());
    scenes_.emplace_back();
  }
  Entry& e = scenes_[index];
  // Wraps past 0 to 1. Since removeEntry steps the generation too, a slot's first scene has 1, its
  // removal makes it 2 and the next scene there gets 3.
  e.generation = e.generation + 1 == 0 ? 1 : e.generation + 1;
  e.used = true;
  e.loaded = loaded;
  // Looked up before the move below, which would leave nothing to search for.
  e.buildIndex = buildIndexOf(name);
  e.name = std::move(name);
  e.roots.clear();
  return index;
}

void SceneManager::removeEntry(uint32_t index) {
  Entry& e = scenes_[index];
  e.used = false;
  e.loaded = false;
  e.roots.clear();
  e.generation = e.generation + 1 == 0 ? 1 : e.generation + 1;
}

bool SceneManager::loadScene(int buildIndex, LoadMode mode) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
    world_.log().error(fmt::format("scene build index {} is not in the build list", buildIndex));
    return false;
  }
  return loadScene(buildList_[static_cast<size_t>(buildIndex)], mode);
}

bool SceneManager::loadScene(std::string_view name, LoadMode mode) {
  // A name in the build list is enough here; whether its prototypes can be had is settled in
  // perform.
  const bool known =
      buildIndexOf(name) >= 0 || std::any_of(codeScenes_.begin(), codeScenes_.end(),
                                             [&](const CodeScene& s) { return s.name == name; });
  if (!known) {
    world_.log().error(fmt::format("scene \"{}\" is not in the build list", name));
    return false;
  }
  // An additive load is visible (as not yet loaded) from the moment it is requested.
  const uint32_t index = mode == LoadMode::Additive ? newEntry(std::string(name), false) : 0;
  // A single load carries index 0 and gets its slot in perform, so until then the current scenes
  // are unaffected.
  pending_.push_back({std::string(name), mode, index});
  return true;
}

// Scenes made by code win over source_ for the same name. The result points into codeScenes_, so
// it must not be held across a registerScene that grows that vector.
const std::vector<GameObject*>* SceneManager::prototypesOf(std::string_view name) {
  for (CodeScene& s : codeScenes_) {
    if (s.name != name) continue;
    if (!s.built) {
      s.roots = s.build(world_);
      // Set after the builder returns: if it throws, the next load runs it again.
      s.built = true;
    }
    return &s.roots;
  }
  return source_ ? source_->sceneRoots(name) : nullptr;
}

bool SceneManager::mayLoadNow(std::string_view scene) const {
  if (!performing_ && !WorldInternal::inFrame(world_)) return true;
  world_.log().error(fmt::format(
      "scene {}: not loaded at once from inside a frame or a load; loadScene loads it at the "
      "end of the frame",
      scene));
  return false;
}

bool SceneManager::loadSceneNow(std::string_view name, LoadMode mode) {
  // The refusal is tested first, so a refused call leaves nothing in pending_. An accepted one
  // also performs the loads requested before it.
  if (!mayLoadNow(fmt::format("\"{}\"", name)) || !loadScene(name, mode)) return false;
  processPendingLoads();
  return true;
}

bool SceneManager::loadSceneNow(int buildIndex, LoadMode mode) {
  if (!mayLoadNow(fmt::format("build index {}", buildIndex)) || !loadScene(buildIndex, mode))
    return false;
  processPendingLoads();
  return true;
}

void SceneManager::processPendingLoads() {
  // A load destroys and creates objects: inside the frame's updates it would pull objects from
  // under the loops that are calling them, and inside another load from under that load.
  LC_ASSERT(!performing_, "scene loads performed from inside a scene load");
  LC_ASSERT(!WorldInternal::inFrame(world_) || WorldInternal::atEndOfFrame(world_),
            "scene loads performed during the frame instead of at its end");
  // Resets the flag even when an exception leaves perform; otherwise every later load would be
  // refused.
  struct Performing {
    bool& flag;
    explicit Performing(bool& f) : flag(f) { flag = true; }
    ~Performing() { flag = false; }
  } performing(performing_);
  while (!pending_.empty()) {
    std::vector<Pending> batch;
    // Hooks run by perform may call loadScene, which appends to pending_. Iterating a separate
    // batch keeps p valid, and the outer loop picks up the additions: if scene A requests B while
    // loading, B is performed in the second round.
    batch.swap(pending_);
    for (const Pending& p : batch) perform(p);
  }
}

void SceneManager::perform(const Pending& p) {
  const std::vector<GameObject*>* prototypes = prototypesOf(p.name);
  if (!prototypes) {
    world_.log().error(fmt::format("scene \"{}\" could not be loaded", p.name));
    // Nothing has been destroyed yet, so a failed single load leaves the current scenes in place;
    // a failed additive one gives back its slot.
    if (p.index) removeEntry(p.index);
    return;
  }
  uint32_t index = p.index;
  if (p.mode == LoadMode::Single) {
    // The new scene is active before the old ones go, so objects made by destroy callbacks
    // land in it rather than in a scene being removed.
    index = newEntry(p.name, false);
    const uint32_t fresh = index;
    active_ = fresh;
    // Slot 1 is skipped, which is how kept objects survive. The size is read each round because
    // destroy callbacks may request additive loads that add slots. For the same reason no
    // reference into scenes_ is held here.
    for (uint32_t i = 2; i < scenes_.size(); ++i) {
      // Additive scenes still waiting keep their slots: with A (single) and then B (additive)
      // queued, B still loads beside A. Queued the other way round, B is loaded first and then
      // removed by A.
      if (i == fresh || !scenes_[i].used || !scenes_[i].loaded) continue;
      // A copy, since destroy callbacks may add or remove roots of this scene during the loop.
      std::vector<GameObject*> roots = scenes_[i].roots;
      for (GameObject* r : roots) world_.destroyNow(*r);
      removeEntry(i);
    }
    world_.time().markLevelLoaded();
  } else if (!scenes_[index].used) {
    return;  // dropped by a single load in the meantime
  }
  std::vector<GameObject*> sources;
  for (GameObject* proto : *prototypes)
    if (proto && !proto->isDestroyed()) sources.push_back(proto);
  const std::vector<GameObject*> clones = cloneHierarchies(world_, sources, index, nullptr);
  // Marked before activation, so hooks called by refreshActivation already find the scene loaded
  // and can make it the active one.
  scenes_[index].loaded = true;
  WorldInternal::refreshActivation(world_, clones);
  ++loads_;
  if (onLoaded_) onLoaded_(handleOf(index), p.mode);
}

SceneHandle SceneManager::handleOf(uint32_t index) const {
  if (index == 0 || index >= scenes_.size() || !scenes_[index].used) return {};
  return {index, scenes_[index].generation};
}

bool SceneManager::isValid(SceneHandle s) const {
  // Slot 2 holds "Untitled" with generation 1. After a single load removes it, the slot is at 2,
  // and the old handle {2, 1} is invalid even when another scene moves in.
  return s.generation != 0 && s.index < scenes_.size() && scenes_[s.index].used &&
         scenes_[s.index].generation == s.generation;
}

bool SceneManager::isLoaded(SceneHandle s) const { return isValid(s) && scenes_[s.index].loaded; }

std::string SceneManager::name(SceneHandle s) const {
  return isValid(s) ? scenes_[s.index].name : std::string();
}

int SceneManager::buildIndex(SceneHandle s) const {
  return isValid(s) ? scenes_[s.index].buildIndex : -1;
}

SceneHandle SceneManager::getSceneByName(std::string_view name) const {
  // Starts at 1, so the kept scene can be found by name. When names repeat, the lowest slot wins.
  for (uint32_t i = 1; i < scenes_.size(); ++i)
    if (scenes_[i].used && scenes_[i].name == name) return handleOf(i);
  return {};
}

SceneHandle SceneManager::activeScene() const { return handleOf(active_); }

bool SceneManager::setActiveScene(SceneHandle s) {
  // The kept scene is refused because single loads never remove it, and new objects would pile up
  // there.
  if (!isLoaded(s) || s.index == kKeptIndex) return false;
  active_ = s.index;
  return true;
}

std::vector<SceneHandle> SceneManager::loadedScenes() const {
  std::vector<SceneHandle> out;
  for (uint32_t i = 2; i < scenes_.size(); ++i)
    if (scenes_[i].used && scenes_[i].loaded) out.push_back(handleOf(i));
  return out;
}

void SceneManager::addRoot(uint32_t sceneIndex, GameObject& object) {
  if (sceneIndex == 0 || sceneIndex >= scenes_.size()) return;
  scenes_[sceneIndex].roots.push_back(&object);
}

void SceneManager::removeRoot(uint32_t sceneIndex, GameObject& object) {
  if (sceneIndex == 0 || sceneIndex >= scenes_.size()) return;
  // Searches the whole list and keeps the order of the rest; destroyed roots go through
  // forgetDestroyedRoot instead.
  std::erase(scenes_[sceneIndex].roots, &object);
}

void SceneManager::forgetDestroyedRoot(uint32_t sceneIndex) {
  if (sceneIndex != 0 && sceneIndex < scenes_.size()) scenes_[sceneIndex].needsCompaction = true;
}

void SceneManager::compactRoots() {
  for (Entry& e : scenes_) {
    if (!e.needsCompaction) continue;
    // Reads the objects themselves, so it must run before their memory is freed;
    // World::collectGarbage keeps that order.
    std::erase_if(e.roots, [](const GameObject* o) { return o->isDestroyed(); });
    e.needsCompaction = false;
  }
}

std::vector<uint32_t> SceneManager::sceneIndices() const {
  std::vector<uint32_t> out;
  // Includes scenes still loading, whose root lists may be empty.
  for (uint32_t i = 1; i < scenes_.size(); ++i)
    if (scenes_[i].used) out.push_back(i);
  return out;
}

}  // namespace engine
