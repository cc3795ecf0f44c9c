// Contact and trigger calls: gathered from Bullet's contact manifolds after each step, compared
// with the previous step, then dispatched with handle checks before every call.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <unordered_map>

#include "engine/physics/physics_internal.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world_internal.h"

namespace engine::physics_detail {

namespace {

struct ContactAcc {
  PairKey key;
  Collider* first;  // the collider with the lower key
  Collider* second;
  std::vector<ContactPoint> contacts;  // normals from second towards first
  Vec3 relative{0, 0, 0};              // second's velocity minus first's at the first point
};

const char* hookName(EventType t) {
  switch (t) {
    case EventType::Enter: return "onTriggerEnter";
    case EventType::Stay: return "onTriggerStay";
    case EventType::Exit: return "onTriggerExit";
    case EventType::CollisionEnter: return "onCollisionEnter";
  }
  return "";
}

/// Velocity of the thing behind `info` at world point `p`, as it was before the step.
btVector3 velocityAt(const ObjInfo& info, const btVector3& p) {
  const Rigidbody* rb = info.body;
  if (info.kind == ObjKind::Character)
    return bt(static_cast<const CharacterController*>(info.collider)->velocity());
  if (!rb || !rb->physicsState().inWorld) return btVector3(0, 0, 0);
  const BodyState& st = rb->physicsState();
  return st.preLinear + st.preAngular.cross(p - st.body->getCenterOfMassPosition());
}

/// Calls `call` on every enabled component of the collider's object and of its body's object.
void callHooks(World& world, Collider& self, const char* hook,
               const std::function<void(Component&)>& call) {
  ObjectId objects[2] = {self.gameObject().id(), {}};
  const Rigidbody* rb = self.physicsState().owner;
  if (rb && &rb->gameObject() != &self.gameObject()) objects[1] = rb->gameObject().id();
  for (const ObjectId id : objects) {
    GameObject* o = WorldInternal::handles(world).object(id);
    if (!o) continue;
    // Calls may add components: they run over a copy, on the stack when the object has few.
    const std::vector<Component*>& all = o->components();
    std::array<Component*, 16> few{};
    std::vector<Component*> many;
    Component* const* list = few.data();
    if (all.size() <= few.size()) {
      std::copy(all.begin(), all.end(), few.begin());
    } else {
      many = all;
      list = many.data();
    }
    const size_t count = all.size();
    for (size_t i = 0; i < count; ++i) {
      Component* c = list[i];
      if (c->isDestroyed() || !c->isActiveAndEnabled()) continue;
      try {
        call(*c);
      } catch (const std::exception& e) {
        world.log().error(fmt::format("{} of {} on '{}' threw: {}", hook, c->classInfo().name,
                                      o->path(), e.what()));
      } catch (...) {
        world.log().error(
            fmt::format("{} of {} on '{}' threw", hook, c->classInfo().name, o->path()));
      }
    }
  }
}

void callTrigger(World& world, EventType type, Collider& self, Collider& other) {
  callHooks(world, self, hookName(type), [&](Component& c) {
    if (type == EventType::Enter)
      c.onTriggerEnter(other);
    else if (type == EventType::Stay)
      c.onTriggerStay(other);
    else
      c.onTriggerExit(other);
  });
}

bool live(const Ref<Collider>& ref) {
  const Collider* c = ref.get();
  return c && c->physicsState().flags.registered;
}

/// What the contact manifolds hold after a step.
struct StepContacts {
  std::vector<TriggerPair> triggers;  // overlapping now
  std::vector<PairKey> triggerKeys;   // the keys of `triggers`, sorted
  std::vector<ContactAcc> started;    // solid pairs that were not touching before
  std::unordered_set<PairKey, PairKeyHash> touching;
};

void gather(const btCollisionDispatcher& dispatcher,
            const std::unordered_set<PairKey, PairKeyHash>& before, StepContacts& out) {
  std::unordered_map<PairKey, size_t, PairKeyHash> startedIndex;
  out.touching.reserve(before.size() + 16);
  for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const ObjInfo* ia = infoOf(m->getBody0());
    const ObjInfo* ib = infoOf(m->getBody1());
    if (!ia || !ib) continue;
    const bool trigger = ia->trigger || ib->trigger;
    PairKey known{};  // the last pair seen in this manifold, already handled
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btManifoldPoint& p = m->getContactPoint(j);
      // A solid contact touches when close or when the solver pushed on it this step (a fast
      // body is stopped by a contact found ahead of it).
      if (trigger ? p.getDistance() > 0
                  : p.getDistance() > kTouchDistance && p.getAppliedImpulse() <= 0)
        continue;
      Collider* ca = colliderOf(*ia, p.m_index0);
      Collider* cb = colliderOf(*ib, p.m_index1);
      if (!ca || !cb || ca == cb) continue;
      const PairKey key = pairKey(*ca, *cb);
      if (key == known) continue;
      const bool aFirst = key.a == colliderKey(*ca);
      Collider* first = aFirst ? ca : cb;
      Collider* second = aFirst ? cb : ca;
      if (trigger || before.count(key)) {  // still touching solids need no details
        known = key;
        if (!trigger)
          out.touching.insert(key);
        else  // a pair seen in two manifolds is listed twice here, once after dedupeTriggers
          out.triggers.push_back({key, first, second, Ref<Collider>(first), Ref<Collider>(second)});
        continue;
      }
      const btVector3 point = (p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f;
      auto [it, added] = startedIndex.emplace(key, out.started.size());
      if (added) {
        const btVector3 va = velocityAt(*ia, point), vb = velocityAt(*ib, point);
        out.started.push_back({key, first, second, {}, vec(aFirst ? vb - va : va - vb)});
        out.touching.insert(key);
      }
      // Bullet's normal points from body 1 to body 0.
      const btVector3 normal = aFirst ? p.m_normalWorldOnB : -p.m_normalWorldOnB;
      out.started[it->second].contacts.push_back({vec(point), vec(normal)});
    }
  }
}

/// Keeps the first listing of each trigger pair, in the order found, and lists their keys sorted
/// in `out.triggerKeys`; `order` is scratch.
void dedupeTriggers(StepContacts& out, std::vector<std::pair<PairKey, size_t>>& order) {
  order.clear();
  for (size_t i = 0; i < out.triggers.size(); ++i) order.emplace_back(out.triggers[i].key, i);
  std::sort(order.begin(), order.end());
  out.triggerKeys.clear();
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && order[i].first == order[i - 1].first)
      out.triggers[order[i].second].a = nullptr;  // a later listing of the same pair
    else
      out.triggerKeys.push_back(order[i].first);
  }
  std::erase_if(out.triggers, [](const TriggerPair& t) { return t.a == nullptr; });
}

bool listed(const std::vector<PairKey>& sorted, const PairKey& key) {
  return std::binary_search(sorted.begin(), sorted.end(), key);
}

/// The calls of a step, in a fixed order: exits, then enters and stays, then collisions.
void listEvents(const std::vector<TriggerPair>& before, StepContacts& now,
                std::vector<Event>& events, std::vector<Collision>& collisions,
                std::vector<PairKey>& ended, std::vector<PairKey>& was) {
  was.clear();
  for (const TriggerPair& t : before) was.push_back(t.key);
  std::sort(was.begin(), was.end());
  for (const TriggerPair& t : before) {
    if (listed(now.triggerKeys, t.key)) continue;
    ended.push_back(t.key);
    events.push_back({EventType::Exit, t.a, t.refA, t.b, t.refB, t.key, kSideA});
    events.push_back({EventType::Exit, t.b, t.refB, t.a, t.refA, t.key, kSideB});
  }
  for (const TriggerPair& t : now.triggers) {
    const EventType type = listed(was, t.key) ? EventType::Stay : EventType::Enter;
    events.push_back({type, t.a, t.refA, t.b, t.refB, t.key, kSideA});
    events.push_back({type, t.b, t.refB, t.a, t.refA, t.key, kSideB});
  }
  for (ContactAcc& acc : now.started) {
    Collision forFirst{acc.second, acc.second->physicsState().owner, acc.relative, acc.contacts};
    Collision forSecond{acc.first, acc.first->physicsState().owner, -acc.relative,
                        std::move(acc.contacts)};
    for (ContactPoint& cp : forSecond.contacts) cp.normal = -cp.normal;
    events.push_back({EventType::CollisionEnter, acc.first, Ref<Collider>(acc.first), acc.second,
                      Ref<Collider>(acc.second), acc.key, kSideA, collisions.size()});
    collisions.push_back(std::move(forFirst));
    events.push_back({EventType::CollisionEnter, acc.second, Ref<Collider>(acc.second), acc.first,
                      Ref<Collider>(acc.first), acc.key, kSideB, collisions.size()});
    collisions.push_back(std::move(forSecond));
  }
}

/// Trigger points are found afresh each step: a kept point would outlive the overlap when a
/// body moves straight out along its normal. Pairs that will not be tested (both asleep) keep
/// theirs, and with them their overlap.
void clearTriggerManifolds(btCollisionDispatcher& dispatcher) {
  for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const ObjInfo* ia = infoOf(m->getBody0());
    const ObjInfo* ib = infoOf(m->getBody1());
    if (ia && ib && (ia->trigger || ib->trigger) &&
        (m->getBody0()->isActive() || m->getBody1()->isActive()))
      m->clearManifold();
  }
}

}  // namespace

void WorldImpl::gatherAndDispatch() {
  ProfileScope scope(world.profiler(), FrameProfiler::kContacts);
  StepContacts now;
  now.touching.swap(touchingSpare);
  now.touching.clear();
  now.triggers.swap(triggersSpare);
  now.triggers.clear();
  now.triggerKeys.swap(triggerKeysSpare);
  gather(dispatcher, touching, now);
  dedupeTriggers(now, triggerOrder);
  // The lists of the step before are kept (emptied) for the next one, so as to grow no list.
  std::vector<Event> events;
  events.swap(eventsSpare);
  events.clear();
  std::vector<Collision> collisions;
  std::vector<PairKey>& ended = endedKeys;
  ended.clear();
  listEvents(triggers, now, events, collisions, ended, wasKeys);
  triggerKeysSpare.swap(now.triggerKeys);
  touching.swap(now.touching);
  touchingSpare.swap(now.touching);
  triggers.swap(now.triggers);
  triggersSpare.swap(now.triggers);
  clearTriggerManifolds(dispatcher);
  std::vector<PendingExit>& owed = owedExits;
  owed.clear();
  owed.swap(pendingExits);  // both keep their storage

  // Calls may destroy or disable anything: every call checks its handles first.
  for (const PendingExit& e : owed)
    if (Collider* s = e.survivor.get(); s && s->physicsState().flags.registered)
      callTrigger(world, EventType::Exit, *s, *e.leaving);
  for (const Event& e : events) {
    if (!live(e.selfRef)) continue;
    if (e.type == EventType::Exit) {
      // Only a side that got the enter gets the exit. The other side may have been destroyed
      // by an earlier call of this dispatch; its memory lasts until the end of the frame.
      if (entered(e.key, e.side)) callTrigger(world, e.type, *e.self, *e.other);
      continue;
    }
    if (!live(e.otherRef)) continue;
    if (e.type != EventType::CollisionEnter) {
      markEntered(e.key, e.side);
      callTrigger(world, e.type, *e.self, *e.other);
      continue;
    }
    const Collision& col = collisions[e.collision];
    callHooks(world, *e.self, hookName(e.type), [&](Component& c) { c.onCollisionEnter(col); });
  }
  for (const PairKey& k : ended) forgetEntered(k);
  events.clear();
  if (eventsSpare.capacity() < events.capacity()) eventsSpare.swap(events);
}

namespace {
template <class List>
auto sidesOf(List& list, const PairKey& key) {
  return std::lower_bound(list.begin(), list.end(), key,
                          [](const auto& entry, const PairKey& k) { return entry.first < k; });
}
}  // namespace

bool WorldImpl::entered(const PairKey& key, uint8_t side) const {
  auto it = sidesOf(enteredSides, key);
  return it != enteredSides.end() && it->first == key && (it->second & side) != 0;
}

void WorldImpl::markEntered(const PairKey& key, uint8_t side) {
  auto it = sidesOf(enteredSides, key);
  if (it != enteredSides.end() && it->first == key)
    it->second = static_cast<uint8_t>(it->second | side);
  else
    enteredSides.insert(it, {key, side});
}

void WorldImpl::forgetEntered(const PairKey& key) {
  auto it = sidesOf(enteredSides, key);
  if (it != enteredSides.end() && it->first == key) enteredSides.erase(it);
}

void WorldImpl::leavePairs(Collider& c) {
  const uint64_t k = colliderKey(c);
  // Exits owed to `c` itself are void: it is not surviving.
  std::erase_if(pendingExits, [&](const PendingExit& e) { return e.survivorKey == k; });
  for (const TriggerPair& t : triggers) {
    if (t.key.a != k && t.key.b != k) continue;
    const bool isA = t.a == &c;
    Collider* survivor = isA ? t.b : t.a;
    if (entered(t.key, isA ? kSideB : kSideA))
      pendingExits.push_back({isA ? t.refB : t.refA, colliderKey(*survivor), &c, k});
    forgetEntered(t.key);
  }
  std::erase_if(triggers, [&](const TriggerPair& t) { return t.key.a == k || t.key.b == k; });
  std::erase_if(touching, [&](const PairKey& p) { return p.a == k || p.b == k; });
}

void WorldImpl::flushExitsOf(Collider& c) {
  // `c` is being destroyed: its memory goes at the end of the frame, so the exits it owes are
  // delivered now instead of at the next step.
  const uint64_t k = colliderKey(c);
  std::vector<PendingExit> mine;
  for (const PendingExit& e : pendingExits)
    if (e.leavingKey == k) mine.push_back(e);
  std::erase_if(pendingExits,
                [&](const PendingExit& e) { return e.leavingKey == k || e.survivorKey == k; });
  for (const PendingExit& e : mine)
    if (Collider* s = e.survivor.get(); s && s->physicsState().flags.registered)
      callTrigger(world, EventType::Exit, *s, c);
}

}  // namespace engine::physics_detail
