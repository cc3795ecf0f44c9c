// World: owns every scene object and component, runs the frame loop and the lifecycle.
#pragma once

#include <array>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/profiler.h"
#include "engine/core/random.h"
#include "engine/core/scratch_stack.h"
#include "engine/core/time.h"
#include "engine/scene/app_events.h"
#include "engine/scene/class_lists.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/handle.h"
#include "engine/scene/routine_scheduler.h"
#include "engine/settings/settings_store.h"

namespace engine {

class SceneManager;

/// Services a world is given by whoever runs it; not owned.
struct WorldServices {
  Log* log = nullptr;                 // a private log is created when absent
  SettingsStore* settings = nullptr;  // an in-memory store is created when absent
  const LocalClock* clock = nullptr;  // the system clock when absent
  uint32_t seed = 5489u;              // of the shared random generator
};

/// An engine service that takes part in the frame (physics, navigation, animation, audio...).
class Subsystem {
 public:
  virtual ~Subsystem() = default;
  virtual void beginFrame(World&) {}   // before anything else (input)
  virtual void fixedStep(World&) {}    // after the components' onFixedUpdate, every physics step
  virtual void afterUpdate(World&) {}  // after onUpdate and the routines
  virtual void lateFrame(World&) {}    // after onLateUpdate (rendering, audio)
  virtual void endFrame(World&) {}     // after the end-of-frame work
  /// The name its calls are timed under in the world's profiler ("navigation", "render").
  virtual const char* profileName() const { return "unnamed service"; }
  /// An application event (background, foreground, low memory, terminating), between frames.
  virtual void appEvent(World&, AppEvent) {}
};

class World {
 public:
  explicit World(WorldServices services = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Log& log() { return *log_; }
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Random& random() { return random_; }
  SettingsStore& settings() { return *settings_; }
  RoutineScheduler& routines() { return *routines_; }
  SceneManager& scenes() { return *scenes_; }
  /// Times the steps of every frame (docs/services/profiler.md); figures of the machine only.
  FrameProfiler& profiler() { return profiler_; }
  const FrameProfiler& profiler() const { return profiler_; }

  // ---- objects -------------------------------------------------------------------------------
  /// Most instantiations running one inside another (each from a callback of the one before),
  /// and most instantiations made from the callbacks of one instantiation, all levels together.
  /// Shipped content nests 2 deep and makes 1.
  static constexpr int kMaxInstantiateNesting = 32;
  static constexpr int kMaxNestedInstantiations = 10000;

  /// A new active object in the active scene (or under `parent`).
  GameObject& createObject(std::string_view name, Transform* parent = nullptr);
  /// A template object: outside every scene, never active; cloned by instantiate.
  GameObject& createPrototype(std::string_view name, Transform* parent = nullptr);
  /// Clones `original` and its hierarchy at the original's own placement, in the active scene.
  /// References inside the hierarchy point to the copies; others stay. Returns nullptr (logged)
  /// when the original was destroyed, when the parent lies inside the original's hierarchy,
  /// when instantiations nest deeper than kMaxInstantiateNesting or are more than
  /// kMaxNestedInstantiations inside one (a component whose onCreate instantiates its own
  /// template), or when the clone destroyed itself while being created.
  [[nodiscard]] GameObject* instantiate(const GameObject& original);
  /// Clones at a world position and rotation, optionally under `parent`.
  [[nodiscard]] GameObject* instantiate(const GameObject& original, const Vec3& position,
                                        const Quat& rotation, Transform* parent = nullptr);
  /// Clones under `parent`, keeping the original's local placement (or its world placement).
  [[nodiscard]] GameObject* instantiate(const GameObject& original, Transform* parent,
                                        bool keepWorldPlacement);

  /// Destroys at the end of the frame, or `delaySeconds` of game time later.
  void destroy(GameObject& object, float delaySeconds = 0);
  void destroy(Component& component, float delaySeconds = 0);
  /// Destroys at once: callbacks run now and every handle to it reads absent on return.
  void destroyNow(GameObject& object);
  void destroyNow(Component& component);
  /// Moves a root object (and its hierarchy) into the scene that survives single loads.
  void keepAcrossLoads(GameObject& object);

  /// First component of class T (or of a class derived from it) on an active object of the
  /// loaded scenes, in creation order, or nullptr. Reads the world's list of the live
  /// components of that class (kept from the first lookup on), not every live component.
  template <class T>
  T* findObjectOfType() const;
  template <class T>
  std::vector<T*> findObjectsOfType() const;
  /// The same into `out` (cleared first), which keeps its storage: for lookups made every frame.
  template <class T>
  void findObjectsOfType(std::vector<T*>& out) const;
  /// The same with the components of inactive objects too (what the scenes may show later).
  template <class T>
  void findObjectsOfTypeIncludingInactive(std::vector<T*>& out) const;
  /// Grows each time an object of the scenes gets a new parent (Transform::setParent): what is
  /// worked out from the hierarchy holds while it stays the same.
  uint64_t parentChanges() const { return parentChanges_; }
  /// First active object with `tag`.
  GameObject* findWithTag(std::string_view tag) const;
  /// Active object by name, or by a "/"-separated path from a scene root.
  GameObject* find(std::string_view nameOrPath) const;

  // ---- frame ---------------------------------------------------------------------------------
  /// Runs one frame of `unscaledDeltaSeconds` (order in docs/architecture.md). Called by whoever
  /// runs the world, never from inside a frame or a scene load (asserted).
  void runFrame(float unscaledDeltaSeconds);
  /// Adds a subsystem to the frame (once). It is called, and timed in the profiler under its
  /// profileName(), in the phases T overrides (every phase when T is Subsystem itself): pass it
  /// as its own class, not as a base that lacks its phases.
  template <class T>
  requires std::is_base_of_v<Subsystem, T>
  void addSubsystem(T& subsystem) { addSubsystemPhases(subsystem, subsystemPhasesOf<T>()); }
  void removeSubsystem(Subsystem& subsystem);
  /// Asks whoever runs the world to stop after this frame (the quit button, a finished bot).
  void requestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  /// Delivers an application event: first to the subsystems in the order they were added, then
  /// to every enabled AppEventReceiver component on an active object, in creation order. Only
  /// between frames (asserted). Listeners always see a whole cycle: a return to the foreground
  /// without WillEnterForeground gets it first, DidEnterBackground without WillEnterBackground
  /// likewise, and an event that repeats the state the app is in (a second WillEnterBackground,
  /// a foreground event in the foreground, a second Terminating) is dropped. Logs one line.
  void postAppEvent(AppEvent event);
  AppState appState() const { return appState_; }
  /// From WillEnterBackground until DidEnterForeground.
  bool inBackground() const { return appState_ != AppState::Foreground; }
  /// Terminating was posted.
  bool terminating() const { return terminating_; }

  /// Per-world state of a type (engine services, game session data). Created on first use.
  template <class T>
  T& service();
  template <class T>
  T* findService() const;
  template <class T>
  void setService(std::shared_ptr<T> value);

  /// Layer names by index (0..31); "Default" is 0.
  const std::vector<std::string>& layerNames() const { return layers_; }
  void setLayerNames(std::vector<std::string> names);
  int layerIndex(std::string_view name) const;  // -1 if unknown

  // ---- engine internals -----------------------------------------------------------------------
 private:
  // Reached only through WorldInternal (engine/scene/world_internal.h), which game code never
  // includes: the frame loop's own bookkeeping, content loading and cloning.
  friend class WorldInternal;

  /// Where the frame loop is (read by the invariant checks and, through WorldInternal, services).
  enum class Phase : uint8_t {
    Idle,       // between frames
    Frame,      // inside runFrame, before its end
    EndOfFrame  // destructions, scene loads, freeing and the subsystems' endFrame
  };

  GameObject& createObjectInternal(std::string_view name, uint32_t sceneIndex, Transform* parent,
                                   bool prototype);
  Component* addComponentInternal(GameObject& object, const ClassInfo& cls);
  /// Sets the activity flags of the given roots' hierarchies, then runs their callbacks in order.
  void refreshActivation(std::span<GameObject* const> roots);
  void setComponentEnabled(Component& c, bool enabled);
  /// Creates (if needed) and enables a component added to an active object.
  void activateComponent(Component& c);
  RoutineHandle startRoutine(Component& runner, Routine routine);
  void onParentChanged(GameObject& object);
  void callHook(Component& c, void (Component::*hook)(), const char* name);
  template <class T>
  static void* castTo(Component* c);
  void deliverAppEvent(AppEvent event);

  void startPass();
  /// Calls `phase` of every subsystem whose class overrides it (`phaseBit`; the others would
  /// be empty calls), each timed under its name, inside the step `step` (directly inside the
  /// open scope when `step` is kNoStep).
  /// `at` is a profiler reading taken just before (the first scope begins at it), or
  /// kReadWhenNeeded; returns the reading the last one ended at, for the step that follows.
  static constexpr ProfileScopeId kNoStep = 0xffff;
  static constexpr int64_t kReadWhenNeeded = -1;
  int64_t callSubsystems(void (Subsystem::*phase)(World&), uint8_t phaseBit, ProfileScopeId step,
                         int64_t at);
  enum PhaseBits : uint8_t {
    kBeginPhase = 1,
    kFixedPhase = 2,
    kAfterPhase = 4,
    kLatePhase = 8,
    kEndPhase = 16,
    kAllPhases = 31
  };
  static constexpr size_t kPhaseCount = 5;  // the bits of kAllPhases
  static_assert(kAllPhases == (1u << kPhaseCount) - 1);
  /// The phases T overrides (all of them when T is Subsystem itself).
  template <class T>
  static constexpr uint8_t subsystemPhasesOf() {
    using S = Subsystem;
    using Phase = void (S::*)(World&);
    if constexpr (std::is_same_v<T, S>) {
      return kAllPhases;
    } else {
      return static_cast<uint8_t>(
          (std::is_same_v<decltype(&T::beginFrame), Phase> ? 0 : kBeginPhase) |
          (std::is_same_v<decltype(&T::fixedStep), Phase> ? 0 : kFixedPhase) |
          (std::is_same_v<decltype(&T::afterUpdate), Phase> ? 0 : kAfterPhase) |
          (std::is_same_v<decltype(&T::lateFrame), Phase> ? 0 : kLatePhase) |
          (std::is_same_v<decltype(&T::endFrame), Phase> ? 0 : kEndPhase));
    }
  }
  void addSubsystemPhases(Subsystem& subsystem, uint8_t phases);
  void dispatch(std::vector<Component*>& list, void (Component::*hook)(), const char* name);
  void refreshComponent(Component& c);
  void createComponent(Component& c);
  void collectSubtree(GameObject& root, std::vector<GameObject*>& out);
  void processTimedDestroys();
  void processEndOfFrameDestroys();
  void collectGarbage();
  void destroyAll();
  GameObject* instantiateAt(const GameObject& original, Transform* parent, const Vec3* position,
                            const Quat* rotation);

  std::unique_ptr<Log> ownLog_;
  std::unique_ptr<SettingsStore> ownSettings_;
  Log* log_;
  SettingsStore* settings_;
  Time time_;
  Random random_;
  HandleTable handles_;
  std::unique_ptr<RoutineScheduler> routines_;
  std::unique_ptr<SceneManager> scenes_;

  std::vector<std::unique_ptr<GameObject>> objects_;    // by handle index
  std::vector<std::unique_ptr<Component>> components_;  // by handle index
  std::vector<std::unique_ptr<GameObject>> graveObjects_;
  std::vector<std::unique_ptr<Component>> graveComponents_;

  std::unique_ptr<LiveClassLists> classLists_;  // by class, each a subsequence of live_
  std::vector<Component*> live_, updateList_, fixedList_, lateList_, startQueue_;
  struct TimedDestroy {
    double at;
    ObjectId object;
    ComponentId component;
  };
  std::vector<TimedDestroy> timedDestroys_;
  std::vector<TimedDestroy> endOfFrameDestroys_;
  std::vector<TimedDestroy> dueDestroys_;  // the destructions being run, kept for their storage
  struct ActivationChange {
    GameObject* object;
    bool active;
  };
  // Working lists of activation and destruction, which callbacks may start again inside them.
  ScratchStack<ActivationChange> activationChanges_;
  ScratchStack<GameObject*> subtrees_;
  std::vector<ObjectId> componentRemovals_;
  struct SubsystemSlot {
    Subsystem* subsystem;
    ProfileScopeId scope;
    uint8_t timedPhases;  // PhaseBits
  };
  std::vector<SubsystemSlot> subsystems_;
  // For each phase (by its bit's place), the subsystems that take part in it, in the order of
  // subsystems_; made again when one joins or leaves. A phase walks only its own.
  std::array<std::vector<SubsystemSlot>, kPhaseCount> phaseSlots_;
  void sortIntoPhases();
  // The subsystems being called: a copy, as services may join or leave during their calls;
  // reused from call to call.
  std::vector<SubsystemSlot> calling_;
  FrameProfiler profiler_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  // The services found so far by the address of kServiceKey<T>: hashing a pointer instead of a
  // type's name, for services looked up every frame. services_ stays the owner.
  template <class T>
  static constexpr char kServiceKey = 0;
  mutable std::unordered_map<const void*, void*> serviceCache_;
  // In front of serviceCache_: a direct-mapped table by the key's address, with no hashing and
  // no division; a miss (an empty or another key's entry) goes on to the map.
  struct ServiceSlot {
    const void* key = nullptr;
    void* service = nullptr;
  };
  static constexpr size_t kServiceSlots = 64;
  static size_t serviceSlotOf(const void* key) {
    const auto a = reinterpret_cast<uintptr_t>(key);
    return (a ^ (a >> 6)) % kServiceSlots;
  }
  mutable std::array<ServiceSlot, kServiceSlots> serviceSlots_{};
  std::vector<std::string> layers_;
  int instantiateNesting_ = 0;
  int nestedInstantiations_ = 0;  // inside the outermost instantiation now running
  bool runawayLogged_ = false;
  Phase phase_ = Phase::Idle;
  bool quitRequested_ = false;
  uint64_t parentChanges_ = 0;
  bool garbage_ = false;
  AppState appState_ = AppState::Foreground;
  bool terminating_ = false;
};

// ---- templates -------------------------------------------------------------------------------

template <class T>
void* World::castTo(Component* c) {
  return dynamic_cast<T*>(c);
}

template <class T>
T* World::findObjectOfType() const {
  for (const LiveClassLists::Member& m : classLists_->list(&kClassListKey<T>, &castTo<T>, live_))
    if (!m.component->isDestroyed() && m.component->gameObject().activeInHierarchy())
      return static_cast<T*>(m.asClass);
  return nullptr;
}

template <class T>
std::vector<T*> World::findObjectsOfType() const {
  std::vector<T*> out;
  findObjectsOfType(out);
  return out;
}

template <class T>
void World::findObjectsOfType(std::vector<T*>& out) const {
  out.clear();
  for (const LiveClassLists::Member& m : classLists_->list(&kClassListKey<T>, &castTo<T>, live_))
    if (!m.component->isDestroyed() && m.component->gameObject().activeInHierarchy())
      out.push_back(static_cast<T*>(m.asClass));
}

template <class T>
void World::findObjectsOfTypeIncludingInactive(std::vector<T*>& out) const {
  out.clear();
  for (const LiveClassLists::Member& m : classLists_->list(&kClassListKey<T>, &castTo<T>, live_))
    if (!m.component->isDestroyed()) out.push_back(static_cast<T*>(m.asClass));
}

template <class T>
T& World::service() {
  if (T* found = findService<T>()) return *found;
  auto it = services_.emplace(typeid(T), std::make_shared<T>()).first;
  T* made = static_cast<T*>(it->second.get());
  serviceCache_[&kServiceKey<T>] = made;
  serviceSlots_[serviceSlotOf(&kServiceKey<T>)] = {&kServiceKey<T>, made};
  return *made;
}

template <class T>
T* World::findService() const {
  const void* key = &kServiceKey<T>;
  ServiceSlot& slot = serviceSlots_[serviceSlotOf(key)];
  if (slot.key == key) return static_cast<T*>(slot.service);
  T* found = nullptr;
  if (auto hit = serviceCache_.find(key); hit != serviceCache_.end()) {
    found = static_cast<T*>(hit->second);
  } else {
    auto it = services_.find(typeid(T));
    if (it == services_.end()) return nullptr;  // not kept: a service may be set later
    found = static_cast<T*>(it->second.get());
    serviceCache_[key] = found;
  }
  slot = {key, found};
  return found;
}

template <class T>
void World::setService(std::shared_ptr<T> value) {
  serviceCache_.erase(&kServiceKey<T>);
  if (ServiceSlot& slot = serviceSlots_[serviceSlotOf(&kServiceKey<T>)];
      slot.key == &kServiceKey<T>)
    slot = {};
  services_[typeid(T)] = std::move(value);
}

}  // namespace engine
