#include "engine/scene/world.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <exception>

#include "engine/core/assert.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/clone.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world_internal.h"

namespace engine {

namespace {
const char* const kDefaultLayers[] = {"Default", "TransparentFX", "Ignore Raycast",
                                      "",        "Water",         "UI"};
}

World::World(WorldServices services) {
  if (services.log) {
    log_ = services.log;
  } else {
    ownLog_ = std::make_unique<Log>();
    log_ = ownLog_.get();
  }
  if (services.settings) {
    settings_ = services.settings;
  } else {
    ownSettings_ = std::make_unique<MemorySettingsStore>();
    settings_ = ownSettings_.get();
  }
  time_.setClock(services.clock);
  random_.initState(services.seed);
  routines_ = std::make_unique<RoutineScheduler>(time_, *log_, handles_);
  classLists_ = std::make_unique<LiveClassLists>();
  scenes_ = std::make_unique<SceneManager>(*this);
  layers_.assign(32, "");
  for (size_t i = 0; i < std::size(kDefaultLayers); ++i) layers_[i] = kDefaultLayers[i];
  // Callbacks nest activations and destructions a few deep; deeper ones grow their lists once.
  activationChanges_.reserve(4, 64);
  dueDestroys_.reserve(64);
  subtrees_.reserve(4, 64);
}

World::~World() { destroyAll(); }

void World::destroyAll() {
  // Scene objects get their disable/destroy callbacks; prototypes never had any.
  for (uint32_t index : scenes_->sceneIndices()) {
    std::vector<GameObject*> roots = scenes_->roots(index);
    for (GameObject* root : roots)
      if (!root->destroyed_) destroyNow(*root);
  }
  collectGarbage();
  routines_.reset();
  graveComponents_.clear();
  graveObjects_.clear();
  components_.clear();
  objects_.clear();
}

void World::setLayerNames(std::vector<std::string> names) {
  names.resize(32);
  layers_ = std::move(names);
}

int World::layerIndex(std::string_view name) const {
  for (size_t i = 0; i < layers_.size(); ++i)
    if (!layers_[i].empty() && layers_[i] == name) return static_cast<int>(i);
  return -1;
}

// ---- creation ----------------------------------------------------------------------------------

GameObject& World::createObjectInternal(std::string_view name, uint32_t sceneIndex,
                                        Transform* parent, bool prototype) {
  std::unique_ptr<GameObject> owned(new GameObject());
  GameObject& o = *owned;
  o.world_ = this;
  o.name_ = std::string(name);
  o.prototype_ = prototype || (parent && parent->gameObject().prototype_);
  o.id_ = handles_.addObject(&o);
  if (objects_.size() <= o.id_.index) objects_.resize(o.id_.index + 1);
  // Room for every object to be destroyed in a frame: a destruction then allocates nothing.
  if (graveObjects_.capacity() < objects_.capacity()) graveObjects_.reserve(objects_.capacity());
  objects_[o.id_.index] = std::move(owned);
  o.transform_ = static_cast<Transform*>(addComponentInternal(o, classInfoOf<Transform>()));
  if (parent && parent->gameObject().destroyed_) {
    log_->error(
        fmt::format("\"{}\" created under a destroyed parent; placed at the scene root", o.name_));
    parent = nullptr;
  }
  if (parent) {
    o.sceneIndex_ = parent->gameObject().sceneIndex_;
    o.transform_->parent_ = parent;
    parent->children_.push_back(o.transform_);
  } else if (!o.prototype_) {
    o.sceneIndex_ = sceneIndex;
    scenes_->addRoot(sceneIndex, o);
  }
  return o;
}

Component* World::addComponentInternal(GameObject& object, const ClassInfo& cls) {
  if (!cls.createComponent) {
    log_->error(fmt::format("class {} cannot be added as a component", cls.name));
    return nullptr;
  }
  std::unique_ptr<Component> owned = cls.createComponent();
  Component* c = owned.get();
  c->object_ = &object;
  c->id_ = handles_.addComponent(c);
  if (components_.size() <= c->id_.index) components_.resize(c->id_.index + 1);
  if (graveComponents_.capacity() < components_.capacity()) {
    // Room for every component to be destroyed, or created (its first activation, which lists
    // it for its hooks), within a frame without allocating.
    graveComponents_.reserve(components_.capacity());
    for (auto* list : {&updateList_, &fixedList_, &lateList_, &startQueue_})
      list->reserve(components_.capacity());
  }
  components_[c->id_.index] = std::move(owned);
  object.components_.push_back(c);
  // Lookups see a component from the moment its object is active, before its onCreate ran.
  if (!object.prototype_ && &cls != &classInfoOf<Transform>()) {
    live_.push_back(c);
    classLists_->added(*c);
  }
  return c;
}

GameObject& World::createObject(std::string_view name, Transform* parent) {
  GameObject& o = createObjectInternal(name, scenes_->activeIndex(), parent, false);
  GameObject* const root = &o;
  refreshActivation({&root, 1});
  return o;
}

GameObject& World::createPrototype(std::string_view name, Transform* parent) {
  return createObjectInternal(name, 0, parent, true);
}

Component* GameObject::addComponent(const ClassInfo& cls) {
  if (destroyed_) {
    world_->log().error(fmt::format("cannot add {} to destroyed \"{}\"", cls.name, name_));
    return nullptr;
  }
  if (&cls == &classInfoOf<Transform>()) {
    world_->log().error(fmt::format("\"{}\" already has its transform", name_));
    return transform_;
  }
  Component* c = WorldInternal::addComponent(*world_, *this, cls);
  if (c && activeInHierarchy_) WorldInternal::activateComponent(*world_, *c);
  return c;
}

// ---- activation --------------------------------------------------------------------------------

namespace {
template <class Change>
void updateFlags(GameObject& o, bool parentActive, std::vector<Change>& changed) {
  const bool now = !o.isPrototype() && !o.isDestroyed() && o.activeSelf() && parentActive;
  if (now != o.activeInHierarchy()) changed.push_back({&o, now});
  for (Transform* child : o.transform().children()) updateFlags(child->gameObject(), now, changed);
}
}  // namespace

void World::refreshActivation(std::span<GameObject* const> roots) {
  // Flags first, for every root: a callback of the first object already sees the others active.
  const ScratchStack<ActivationChange>::Lease lease(activationChanges_);
  std::vector<ActivationChange>& changed = *lease;
  for (GameObject* root : roots) {
    if (!root || root->destroyed_) continue;
    const Transform* parent = root->transform_->parent_;
    const bool parentActive = parent ? parent->gameObject().activeInHierarchy_ : true;
    const size_t first = changed.size();
    updateFlags(*root, parentActive, changed);
    for (size_t i = first; i < changed.size(); ++i)
      changed[i].object->activeInHierarchy_ = changed[i].active;
  }
  for (const ActivationChange& ch : changed) {
    GameObject& o = *ch.object;
    // A callback may have destroyed the object or flipped it back; that call did the work.
    if (o.destroyed_ || o.activeInHierarchy_ != ch.active) continue;
    for (size_t i = 0; i < o.components_.size(); ++i) {
      Component* c = o.components_[i];
      if (c->destroyed_) continue;
      if (o.destroyed_ || o.activeInHierarchy_ != ch.active) break;
      if (ch.active) {
        if (!c->created_) {
          createComponent(*c);
          if (c->destroyed_ || o.activeInHierarchy_ != ch.active) continue;
        }
      } else {
        // Deactivating an object ends the routines its components run.
        for (auto& [h, runner] : c->routineLinks_)
          if (runner) routines_->stop(h);
      }
      refreshComponent(*c);
    }
  }
}

void World::createComponent(Component& c) {
  c.created_ = true;
  const uint32_t hooks = c.classInfo().hooks;
  if (hooks & kHookUpdate) updateList_.push_back(&c);
  if (hooks & kHookFixedUpdate) fixedList_.push_back(&c);
  if (hooks & kHookLateUpdate) lateList_.push_back(&c);
  callHook(c, &Component::onCreate, "onCreate");
}

void World::activateComponent(Component& c) {
  if (!c.created_) createComponent(c);
  if (!c.destroyed_) refreshComponent(c);
}

void World::refreshComponent(Component& c) {
  const bool should = c.enabled_ && c.created_ && !c.destroyed_ && c.object_->activeInHierarchy_;
  if (should == c.on_) return;
  c.on_ = should;
  if (should) {
    if (!c.started_ && !c.queuedStart_) {
      c.queuedStart_ = true;
      startQueue_.push_back(&c);
    }
    callHook(c, &Component::onEnable, "onEnable");
  } else {
    callHook(c, &Component::onDisable, "onDisable");
  }
}

void World::setComponentEnabled(Component& c, bool enabled) {
  if (c.enabled_ == enabled || c.destroyed_) return;
  c.enabled_ = enabled;
  refreshComponent(c);
}

void GameObject::setActive(bool active) {
  if (activeSelf_ == active || destroyed_) return;
  activeSelf_ = active;
  GameObject* const root = this;
  if (!prototype_) WorldInternal::refreshActivation(*world_, {&root, 1});
}

void World::onParentChanged(GameObject& object) {
  ++parentChanges_;
  const Transform* parent = object.transform_->parent_;
  const uint32_t scene = parent ? parent->gameObject().sceneIndex_ : object.sceneIndex_;
  {
    const ScratchStack<GameObject*>::Lease subtree(subtrees_);
    collectSubtree(object, *subtree);
    for (GameObject* o : *subtree) o->sceneIndex_ = scene;
  }
  GameObject* const root = &object;
  refreshActivation({&root, 1});
}

void World::callHook(Component& c, void (Component::*hook)(), const char* name) {
  try {
    (c.*hook)();
  } catch (const std::exception& e) {
    log_->error(fmt::format("{}.{} on \"{}\" failed: {}", c.classInfo().name, name,
                            c.object_->path(), e.what()));
  } catch (...) {
    log_->error(fmt::format("{}.{} on \"{}\" failed", c.classInfo().name, name, c.object_->path()));
  }
}

// ---- routines ----------------------------------------------------------------------------------

RoutineHandle World::startRoutine(Component& runner, Routine routine) {
  if (!routine.valid()) return {};
  if (runner.destroyed_ || !runner.object_->activeInHierarchy_) {
    log_->error(fmt::format("{} on \"{}\": routine not started, the object is inactive",
                            runner.classInfo().name, runner.object_->path()));
    return {};
  }
  Component* bound = routine.boundComponent();
  if (bound && bound->destroyed_) return {};
  const RoutineHandle h = routines_->add(std::move(routine), runner);
  auto link = [&](Component& c, bool asRunner) {
    // Drop links of finished routines now and then so periodic routines do not grow the list.
    if (c.routineLinks_.size() >= c.routinePruneAt_) {
      c.routineLinks_.eraseIf([&](const auto& l) { return !routines_->isRunning(l.routine); });
      c.routinePruneAt_ =
          std::max<size_t>(Component::kRoutineLinksInPlace, c.routineLinks_.size() * 2);
    }
    c.routineLinks_.push_back({h, asRunner});
  };
  link(runner, true);
  if (bound && bound != &runner) link(*bound, false);
  routines_->runFirstStep(h);
  return h;
}

RoutineHandle Component::startRoutine(Routine routine) {
  return WorldInternal::startRoutine(world(), *this, std::move(routine));
}

void Component::stopRoutine(RoutineHandle handle) { world().routines().stop(handle); }

void Component::stopAllRoutines() {
  // Stopping runs the frames' destructors, which may start routines here: stop from a list of
  // its own, then hand its storage back when nothing has been added meanwhile.
  auto links = std::move(routineLinks_);
  routineLinks_.clear();
  for (auto& [h, runner] : links) world().routines().stop(h);
  if (routineLinks_.empty()) {
    links.clear();
    routineLinks_ = std::move(links);
  }
}

// ---- destruction -------------------------------------------------------------------------------

void World::collectSubtree(GameObject& root, std::vector<GameObject*>& out) {
  out.push_back(&root);
  for (size_t i = 0; i < out.size(); ++i)
    for (Transform* child : out[i]->transform_->children_) out.push_back(&child->gameObject());
}

void World::destroy(GameObject& object, float delaySeconds) {
  if (object.destroyed_) return;
  if (delaySeconds > 0)
    timedDestroys_.push_back({time_.timePrecise() + delaySeconds, object.id_, {}});
  else
    endOfFrameDestroys_.push_back({0, object.id_, {}});
}

void World::destroy(Component& component, float delaySeconds) {
  if (component.destroyed_) return;
  if (delaySeconds > 0)
    timedDestroys_.push_back({time_.timePrecise() + delaySeconds, {}, component.id_});
  else
    endOfFrameDestroys_.push_back({0, {}, component.id_});
}

void World::destroyNow(GameObject& object) {
  if (object.destroyed_) return;
  const ScratchStack<GameObject*>::Lease lease(subtrees_);
  std::vector<GameObject*>& subtree = *lease;
  collectSubtree(object, subtree);
  // Descendants already flagged belong to a destruction further up the stack (this call comes
  // from one of their callbacks): that one runs their callbacks and frees them.
  std::erase_if(subtree, [](const GameObject* o) { return o->destroyed_; });
  for (GameObject* o : subtree) {
    o->destroyed_ = true;
    o->activeInHierarchy_ = false;
  }
  for (GameObject* o : subtree) {
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i];
      if (c->destroyed_) continue;
      c->stopAllRoutines();
      if (c->on_) {
        c->on_ = false;
        callHook(*c, &Component::onDisable, "onDisable");
      }
      if (c->created_) callHook(*c, &Component::onDestroy, "onDestroy");
      c->destroyed_ = true;
    }
  }
  // Unlink the root; handles read absent from here on, memory lives until the end of the frame.
  if (Transform* parent = object.transform_->parent_) {
    std::erase(parent->children_, object.transform_);
    object.transform_->parent_ = nullptr;
    object.transform_->markRotationDirty();  // read without the parent from here on
  } else if (!object.prototype_) {
    scenes_->forgetDestroyedRoot(object.sceneIndex_);
  }
  for (GameObject* o : subtree) {
    for (Component* c : o->components_) {
      // A component destroyed on its own earlier (this frame, or from a callback above) was
      // freed then; it leaves the list at the end of the frame.
      if (handles_.component(c->id_) != c) continue;
      handles_.removeComponent(c->id_);
      graveComponents_.push_back(std::move(components_[c->id_.index]));
    }
    handles_.removeObject(o->id_);
    graveObjects_.push_back(std::move(objects_[o->id_.index]));
  }
  garbage_ = true;
}

void World::destroyNow(Component& c) {
  if (c.destroyed_) return;
  if (&c == c.object_->transform_) {
    log_->error(fmt::format("the transform of \"{}\" cannot be removed; destroy the object",
                            c.object_->path()));
    return;
  }
  c.stopAllRoutines();
  if (c.on_) {
    c.on_ = false;
    callHook(c, &Component::onDisable, "onDisable");
  }
  if (c.created_) callHook(c, &Component::onDestroy, "onDestroy");
  c.destroyed_ = true;
  // Unlinked from its object at the end of the frame: loops over the list may be running.
  componentRemovals_.push_back(c.object_->id_);
  handles_.removeComponent(c.id_);
  graveComponents_.push_back(std::move(components_[c.id_.index]));
  garbage_ = true;
}

void World::processTimedDestroys() {
  if (timedDestroys_.empty()) return;
  const double now = time_.timePrecise();
  std::vector<TimedDestroy>& due = dueDestroys_;
  due.clear();
  std::erase_if(timedDestroys_, [&](const TimedDestroy& t) {
    if (t.at > now + 1e-6) return false;
    due.push_back(t);
    return true;
  });
  for (const TimedDestroy& t : due) {
    if (GameObject* o = handles_.object(t.object)) destroyNow(*o);
    if (Component* c = handles_.component(t.component)) destroyNow(*c);
  }
}

void World::processEndOfFrameDestroys() {
  // Destroy callbacks may queue more; loop until none are left.
  std::vector<TimedDestroy>& batch = dueDestroys_;
  while (!endOfFrameDestroys_.empty()) {
    // Swapped with the kept list: both keep their storage from frame to frame.
    batch.clear();
    batch.swap(endOfFrameDestroys_);
    for (const TimedDestroy& t : batch) {
      if (GameObject* o = handles_.object(t.object)) destroyNow(*o);
      if (Component* c = handles_.component(t.component)) destroyNow(*c);
    }
  }
}

void World::collectGarbage() {
  if (!garbage_) return;
  auto dead = [](const Component* c) { return c->destroyed_; };
  std::erase_if(live_, dead);
  classLists_->removeDestroyed();
  std::erase_if(updateList_, dead);
  std::erase_if(fixedList_, dead);
  std::erase_if(lateList_, dead);
  std::erase_if(startQueue_, dead);
  for (ObjectId id : componentRemovals_)
    if (GameObject* o = handles_.object(id)) std::erase_if(o->components_, dead);
  componentRemovals_.clear();
  scenes_->compactRoots();
  graveComponents_.clear();
  graveObjects_.clear();
  garbage_ = false;
}

void World::keepAcrossLoads(GameObject& object) {
  if (object.destroyed_ || object.prototype_) return;
  if (object.transform_->parent_) {
    log_->warning(fmt::format("\"{}\" is kept across loads only as a root object", object.path()));
    return;
  }
  if (object.sceneIndex_ == SceneManager::kKeptIndex) return;
  scenes_->removeRoot(object.sceneIndex_, object);
  std::vector<GameObject*> subtree;
  collectSubtree(object, subtree);
  for (GameObject* o : subtree) o->sceneIndex_ = SceneManager::kKeptIndex;
  scenes_->addRoot(SceneManager::kKeptIndex, object);
}

// ---- instantiation -----------------------------------------------------------------------------

GameObject* World::instantiate(const GameObject& original) {
  if (original.destroyed_) return nullptr;
  const Transform& t = original.transform();
  return instantiate(original, t.position(), t.rotation(), nullptr);
}

GameObject* World::instantiate(const GameObject& original, const Vec3& position,
                               const Quat& rotation, Transform* parent) {
  return instantiateAt(original, parent, &position, &rotation);
}

GameObject* World::instantiate(const GameObject& original, Transform* parent,
                               bool keepWorldPlacement) {
  if (!keepWorldPlacement || original.destroyed_)
    return instantiateAt(original, parent, nullptr, nullptr);
  const Vec3 position = original.transform().position();
  const Quat rotation = original.transform().rotation();
  return instantiateAt(original, parent, &position, &rotation);
}

GameObject* World::instantiateAt(const GameObject& original, Transform* parent,
                                 const Vec3* position, const Quat* rotation) {
  if (original.destroyed_) {
    log_->error("instantiate: the original was destroyed");
    return nullptr;
  }
  // Each nested call comes from a callback of the clone before it; a template whose component
  // instantiates that same template from onCreate would otherwise recurse until the stack ends,
  // or (instantiating it twice) until the memory does.
  if (instantiateNesting_ == 0) {
    nestedInstantiations_ = 0;
    runawayLogged_ = false;
  }
  if (instantiateNesting_ >= kMaxInstantiateNesting ||
      (instantiateNesting_ > 0 && ++nestedInstantiations_ > kMaxNestedInstantiations)) {
    if (!runawayLogged_)
      log_->error(fmt::format(
          "instantiate \"{}\": refused, instantiations nest more than {} deep or make more "
          "than {} in one (does a component instantiate its own template when created?)",
          original.path(), kMaxInstantiateNesting, kMaxNestedInstantiations));
    runawayLogged_ = true;
    return nullptr;
  }
  const uint32_t scene = parent ? parent->gameObject().sceneIndex_ : scenes_->activeIndex();
  GameObject* clone = cloneHierarchy(*this, original, scene, parent);
  if (!clone) return nullptr;
  if (position) clone->transform_->setPositionAndRotation(*position, *rotation);
  ++instantiateNesting_;
  refreshActivation({&clone, 1});
  --instantiateNesting_;
  return clone->destroyed_ ? nullptr : clone;
}

// ---- lookups -----------------------------------------------------------------------------------

namespace {
template <class F>
bool visitActive(GameObject& o, const F& f) {
  if (!o.activeInHierarchy()) return false;
  if (f(o)) return true;
  for (Transform* child : o.transform().children())
    if (visitActive(child->gameObject(), f)) return true;
  return false;
}
}  // namespace

GameObject* World::findWithTag(std::string_view tag) const {
  GameObject* found = nullptr;
  for (uint32_t index : scenes_->sceneIndices())
    for (GameObject* root : scenes_->roots(index))
      if (visitActive(*root, [&](GameObject& o) { return o.compareTag(tag) && (found = &o); }))
        return found;
  return nullptr;
}

GameObject* World::find(std::string_view nameOrPath) const {
  const size_t slash = nameOrPath.find('/');
  for (uint32_t index : scenes_->sceneIndices()) {
    for (GameObject* root : scenes_->roots(index)) {
      if (slash != std::string_view::npos) {
        if (!root->activeInHierarchy() || root->name() != nameOrPath.substr(0, slash)) continue;
        Transform* t = root->transform().find(nameOrPath.substr(slash + 1));
        if (t && t->gameObject().activeInHierarchy()) return &t->gameObject();
        continue;
      }
      GameObject* found = nullptr;
      if (visitActive(*root, [&](GameObject& o) { return o.name() == nameOrPath && (found = &o); }))
        return found;
    }
  }
  return nullptr;
}

// ---- frame -------------------------------------------------------------------------------------

void World::addSubsystemPhases(Subsystem& s, uint8_t phases) {
  if (std::none_of(subsystems_.begin(), subsystems_.end(),
                   [&](const SubsystemSlot& slot) { return slot.subsystem == &s; }))
    subsystems_.push_back({&s, profiler_.scope(s.profileName()), phases});
  sortIntoPhases();
}

void World::removeSubsystem(Subsystem& s) {
  std::erase_if(subsystems_, [&](const SubsystemSlot& slot) { return slot.subsystem == &s; });
  sortIntoPhases();
}

void World::sortIntoPhases() {
  for (size_t p = 0; p < phaseSlots_.size(); ++p) {
    phaseSlots_[p].clear();
    for (const SubsystemSlot& slot : subsystems_)
      if (slot.timedPhases & (1u << p)) phaseSlots_[p].push_back(slot);
  }
}

int64_t World::callSubsystems(void (Subsystem::*phase)(World&), uint8_t phaseBit,
                              ProfileScopeId step, int64_t at) {
  // One profiler reading at each boundary: a scope begins where the one before it ended.
  if (at == kReadWhenNeeded && step != kNoStep) at = profiler_.now();
  if (step != kNoStep) profiler_.begin(step, at);
  // Only the subsystems whose class does something in this phase: for the others it would be
  // an empty call.
  const auto place = static_cast<size_t>(std::countr_zero(phaseBit));
  if (place < phaseSlots_.size())
    calling_.assign(phaseSlots_[place].begin(), phaseSlots_[place].end());
  else
    calling_.clear();
  bool open = false;
  for (const SubsystemSlot& slot : calling_) {
    if (open) {
      at = profiler_.now();
      profiler_.end(at);
    } else if (at == kReadWhenNeeded) {
      at = profiler_.now();
    }
    profiler_.begin(slot.scope, at);
    open = true;
    (slot.subsystem->*phase)(*this);
  }
  // Nothing timed: the next step can begin at the reading it was given.
  if (!open && step == kNoStep && at != kReadWhenNeeded) return at;
  at = profiler_.now();
  if (open) profiler_.end(at);
  if (step != kNoStep) profiler_.end(at);
  return at;
}

void World::startPass() {
  // Grows while it runs: components created in onStart start in the same pass.
  for (size_t i = 0; i < startQueue_.size(); ++i) {
    Component* c = startQueue_[i];
    c->queuedStart_ = false;
    if (c->destroyed_ || c->started_ || !c->on_) continue;  // re-queued when enabled again
    c->started_ = true;
    callHook(*c, &Component::onStart, "onStart");
  }
  startQueue_.clear();
}

void World::dispatch(std::vector<Component*>& list, void (Component::*hook)(), const char* name) {
  // Components added meanwhile wait for the next frame; destroyed ones stay in memory until
  // the end of the frame, so the flags can be read safely.
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (c->destroyed_ || !c->started_ || !c->on_) continue;
    callHook(*c, hook, name);
  }
}

void World::runFrame(float unscaledDeltaSeconds) {
  LC_ASSERT(phase_ == Phase::Idle && !scenes_->performing_,
            "runFrame called from inside a frame or a scene load");
  using P = FrameProfiler;
  FrameProfiler& profiler = profiler_;
  profiler.frameBoundary();
  // Steps follow one another directly: each begins at the reading its predecessor ended at,
  // so a frame reads the profiler's clock once per boundary. Should an exception leave the
  // frame, the guard closes what it left open.
  struct Guard {
    FrameProfiler& profiler;
    size_t open;
    ~Guard() { profiler.closeTo(open); }
  } guard{profiler, profiler.openScopes()};
  int64_t at = profiler.now();
  profiler.begin(P::kFrame, at);
  phase_ = Phase::Frame;
  time_.beginFrame(unscaledDeltaSeconds);
  at = callSubsystems(&Subsystem::beginFrame, kBeginPhase, P::kBeginFrame, at);
  const auto timed = [&](ProfileScopeId step, auto&& work) {
    profiler.begin(step, at);
    work();
    at = profiler.now();
    profiler.end(at);
  };
  // A step with nothing to do (no component waiting to start, no destruction waiting for its
  // time) is still counted, as taking no time: it ends at the reading it began with.
  const auto idle = [&](ProfileScopeId step) {
    profiler.begin(step, at);
    profiler.end(at);
  };
  const auto startStep = [&] {
    if (startQueue_.empty())
      idle(P::kStartPass);
    else
      timed(P::kStartPass, [&] { startPass(); });
  };
  startStep();
  // The steps end where the last fixed step's services ended (or begin, without a step).
  const auto fixedStep = [&] {
    startStep();
    timed(P::kFixedUpdate,
          [&] { dispatch(fixedList_, &Component::onFixedUpdate, "onFixedUpdate"); });
    at = callSubsystems(&Subsystem::fixedStep, kFixedPhase, kNoStep, at);
  };
  profiler.begin(P::kPhysicsSteps, at);
  // One reference captured: the function keeps it in place, without allocating.
  time_.runFixedSteps([&fixedStep] { fixedStep(); });
  profiler.end(at);
  startStep();
  timed(P::kComponentUpdates, [&] { dispatch(updateList_, &Component::onUpdate, "onUpdate"); });
  timed(P::kRoutines, [&] { routines_->resumeFrame(); });
  if (timedDestroys_.empty())
    idle(P::kDelayedDestructions);
  else
    timed(P::kDelayedDestructions, [&] { processTimedDestroys(); });
  at = callSubsystems(&Subsystem::afterUpdate, kAfterPhase, P::kAfterUpdate, at);
  timed(P::kLateUpdate, [&] { dispatch(lateList_, &Component::onLateUpdate, "onLateUpdate"); });
  at = callSubsystems(&Subsystem::lateFrame, kLatePhase, P::kLateFrame, at);
  timed(P::kEndOfFrameRoutines, [&] { routines_->resumeEndOfFrame(); });
  profiler.begin(P::kEndOfFrame, at);
  phase_ = Phase::EndOfFrame;
  processEndOfFrameDestroys();
  at = profiler.now();
  timed(P::kSceneLoads, [&] { scenes_->processPendingLoads(); });
  processEndOfFrameDestroys();
  collectGarbage();
  at = callSubsystems(&Subsystem::endFrame, kEndPhase, kNoStep, kReadWhenNeeded);
  profiler.end(at);  // end of frame
  profiler.end(at);  // frame
  phase_ = Phase::Idle;
}

}  // namespace engine
