// Scenes: loading by name or build index, alone or additively, lookup, the active scene and
// the scene of objects kept across loads.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/game_object.h"

namespace engine {

class World;

enum class LoadMode { Single, Additive };

/// Supplies the prototypes (definition objects) of named scenes.
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  /// Root prototypes of scene `name` in order, or nullptr when it cannot be loaded (logged).
  [[nodiscard]] virtual const std::vector<GameObject*>* sceneRoots(std::string_view name) = 0;
};

/// When a service prepares what the scenes loaded so far may show: in the second frame after a
/// load, so that a scene's first frame (the menu's first picture) does not wait for work it
/// does not draw, and steady frames after it find everything ready.
class LoadPreparation {
 public:
  /// True once per change of `loadCount`, in the frame after the first one that saw it.
  [[nodiscard]] bool due(uint64_t loadCount) {
    if (loadCount == prepared_) return false;
    if (seen_ != loadCount) {
      seen_ = loadCount;
      return false;
    }
    prepared_ = loadCount;
    return true;
  }

 private:
  uint64_t seen_ = 0, prepared_ = 0;
};

class SceneManager {
 public:
  static constexpr const char* kKeptSceneName = "DontDestroyOnLoad";
  /// A scene made by code: `build` creates its root prototypes once (world.createPrototype)
  /// and returns them in order. Registered through WorldInternal::registerScene.
  using SceneBuilder = std::function<std::vector<GameObject*>(World&)>;

  explicit SceneManager(World& world);

  /// Scene names by build index (content/build.json).
  const std::vector<std::string>& buildList() const { return buildList_; }
  int buildIndexOf(std::string_view name) const;  // -1 if not in the build list

  /// Requests a load, performed at the end of the frame; additive scenes are "loading" until
  /// then. Returns false (logged) for an unknown scene.
  [[nodiscard]] bool loadScene(std::string_view name, LoadMode mode = LoadMode::Single);
  [[nodiscard]] bool loadScene(int buildIndex, LoadMode mode = LoadMode::Single);
  /// Requests a load and performs it (with any load its objects request) at once: for whoever
  /// runs the world, before the first frame or between frames. Returns false (logged) for an
  /// unknown scene, and inside a frame or a load, where a load waits for the end of the frame.
  [[nodiscard]] bool loadSceneNow(std::string_view name, LoadMode mode = LoadMode::Single);
  [[nodiscard]] bool loadSceneNow(int buildIndex, LoadMode mode = LoadMode::Single);

  /// A loaded or loading scene by name; null if there is none.
  SceneHandle getSceneByName(std::string_view name) const;
  bool isValid(SceneHandle scene) const;
  bool isLoaded(SceneHandle scene) const;
  std::string name(SceneHandle scene) const;
  int buildIndex(SceneHandle scene) const;
  SceneHandle activeScene() const;
  /// Makes a loaded scene the one new objects go into; false if it is not loaded.
  [[nodiscard]] bool setActiveScene(SceneHandle scene);
  /// Loaded scenes in load order, without the kept scene.
  std::vector<SceneHandle> loadedScenes() const;
  SceneHandle keptScene() const { return handleOf(kKeptIndex); }
  /// Called after each load with the scene and mode (the executable logs it).
  void setOnLoaded(std::function<void(SceneHandle, LoadMode)> callback) {
    onLoaded_ = std::move(callback);
  }
  /// Scenes loaded so far: a service that prepares what a new scene may show (pictures, sounds)
  /// does so when this changes.
  uint64_t loadCount() const { return loads_; }

  // ---- engine internals ---------------------------------------------------------------------
  // The world's own bookkeeping, and what WorldInternal (engine/scene/world_internal.h) passes
  // on to the rest of the engine: the build list and scene source (content library), scenes
  // made by code (tests), the scene tables behind transforms and objects.
 private:
  friend class World;
  friend class WorldInternal;

  static constexpr uint32_t kKeptIndex = 1;
  void setBuildList(std::vector<std::string> names) { buildList_ = std::move(names); }
  void setSource(SceneSource* source) { source_ = source; }
  void registerScene(std::string name, SceneBuilder build);
  /// Performs the requested loads: at the end of each frame, or from loadSceneNow.
  void processPendingLoads();
  uint32_t activeIndex() const { return active_; }
  void addRoot(uint32_t sceneIndex, GameObject& object);
  void removeRoot(uint32_t sceneIndex, GameObject& object);
  /// A destroyed root leaves the list at the next compaction (the end of the frame), so that
  /// destroying many roots stays linear.
  void forgetDestroyedRoot(uint32_t sceneIndex);
  void compactRoots();
  std::vector<GameObject*>& roots(uint32_t sceneIndex) { return scenes_[sceneIndex].roots; }
  SceneHandle handleOf(uint32_t index) const;
  /// Every scene index in use (kept scene included), for teardown.
  std::vector<uint32_t> sceneIndices() const;

  struct Entry {
    uint32_t generation = 0;
    bool used = false;
    bool loaded = false;
    std::string name;
    int buildIndex = -1;
    std::vector<GameObject*> roots;
    bool needsCompaction = false;
  };
  struct Pending {
    std::string name;
    LoadMode mode;
    uint32_t index;  // entry created at request time (additive)
  };
  uint32_t newEntry(std::string name, bool loaded);
  void removeEntry(uint32_t index);
  const std::vector<GameObject*>* prototypesOf(std::string_view name);
  void perform(const Pending& p);
  /// False (logged) inside a frame or a load: `scene` says which load was refused.
  bool mayLoadNow(std::string_view scene) const;

  World& world_;
  std::vector<Entry> scenes_;
  std::vector<std::string> buildList_;
  SceneSource* source_ = nullptr;
  struct CodeScene {
    std::string name;
    SceneBuilder build;
    bool built = false;
    std::vector<GameObject*> roots;
  };
  std::vector<CodeScene> codeScenes_;
  std::vector<Pending> pending_;
  uint32_t active_ = 0;
  bool performing_ = false;  // inside processPendingLoads
  uint64_t loads_ = 0;
  std::function<void(SceneHandle, LoadMode)> onLoaded_;
};

}  // namespace engine
