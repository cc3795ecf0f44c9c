// NavigationSystem: the active mesh, its query, the crowd, and the per-frame agent update.
//
// Agents join the crowd when a mesh exists and their object stands near it; they leave it when
// disabled, when their object is moved off the mesh, or when the active mesh changes (and join
// the new one on the next frame). Destinations are handed to the crowd in afterUpdate, so several
// calls in one frame cost one change; a destination that moved a little keeps its path (the end
// of the corridor slides along the surface) and only larger moves search a new path, at most
// pathRequestBudget of them per frame.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/navigation/navigation.h"
#include "engine/navigation/navmesh_data.h"
#include "engine/scene/transform.h"

namespace engine {

using nav_detail::finite;
using nav_detail::ptr;
using nav_detail::vec;

namespace {

constexpr int kQueryNodes = 4096;
constexpr int kMaxPathPolys = 1024;
constexpr int kInitialCrowdCapacity = 64;
constexpr int kMaxCrowdCapacity = 8192;  // the crowd's grid holds 4 entries per agent in 16 bits
constexpr float kMinCrowdRadius = 0.5f;
constexpr float kArrivalSlack = 0.05f;       // metres beyond the stopping distance that count
constexpr float kResumeSlack = 0.5f;         // an arrived agent sets off again this far beyond
constexpr float kRetargetSlack = 1.0f;       // a destination moved this little keeps its path
constexpr float kRetargetFraction = 0.15f;   // ... or this fraction of the distance to it
constexpr double kMinReplanInterval = 0.25;  // seconds between new searches of one agent
constexpr float kTeleportDistanceSq = 1e-6f;
constexpr float kCoincidentDistance = 0.01f;  // agents this close count as on the same spot
constexpr float kNudgeDistance = 0.05f;
constexpr float kSameGoalDistance = 1.0f;  // destinations this close count as one goal
constexpr float kTouchSlack = 0.3f;        // agents this much beyond their radii still touch
constexpr float kFullRangeRadii = 4;       // neighbour query range in radii, full quality
constexpr float kCheapRangeRadii = 2;      // ... cheap update: just the touching agents
const Vec3 kQueryExtents{2, 3, 2};

float clampedOr(float v, float lo, float hi, float fallback) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}
float agentRadius(const NavMeshAgent& a) { return clampedOr(a.radius, 0.05f, 20.0f, 0.5f); }
float agentHeight(const NavMeshAgent& a) { return clampedOr(a.height, 0.1f, 50.0f, 2.0f); }

/// How far from its object an agent looks for the mesh (and for its destinations).
Vec3 placementExtents(const NavMeshAgent& a) {
  const float h = std::max(1.0f, 2 * agentRadius(a));
  return {h, std::max(1.0f, agentHeight(a)), h};
}

float distance2D(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

/// The same three floats bit for bit (so 0 and -0 differ, as they may downstream).
bool sameBits(const Vec3& v, const float* p) {
  return std::memcmp(&v.x, p, 3 * sizeof(float)) == 0;
}

bool pending(unsigned char state) {
  return state == DT_CROWDAGENT_TARGET_REQUESTING ||
         state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

/// Length from the agent through its next corners, when the last of them ends the path.
bool lengthToPathEnd(const dtCrowdAgent& ca, float& length) {
  if (ca.ncorners == 0 || !(ca.cornerFlags[ca.ncorners - 1] & DT_STRAIGHTPATH_END)) return false;
  Vec3 at = vec(ca.npos);
  length = 0;
  for (int i = 0; i < ca.ncorners; ++i) {
    const Vec3 c = vec(&ca.cornerVerts[3 * i]);
    length += glm::distance(at, c);
    at = c;
  }
  return true;
}

void halt(dtCrowdAgent& ca) {
  for (float* v : {ca.vel, ca.nvel, ca.dvel}) v[0] = v[1] = v[2] = 0;
  ca.desiredSpeed = 0;
}

/// Turns the object towards its horizontal motion by at most angularSpeed * dt.
void turn(Transform& t, const Vec3& velocity, float angularSpeed, float dt) {
  if (velocity.x * velocity.x + velocity.z * velocity.z < 0.01f) return;
  const float want = glm::degrees(std::atan2(velocity.x, velocity.z));
  const Vec3 f = t.forward();
  const float have = (f.x == 0 && f.z == 0) ? want : glm::degrees(std::atan2(f.x, f.z));
  float delta = std::remainder(want - have, 360.0f);
  const float step = clampedOr(angularSpeed, 0, 1e6f, 0) * dt;
  delta = std::clamp(delta, -step, step);
  t.setRotation(quatAngleAxis(have + delta, kVecUp));
}

}  // namespace

struct NavigationSystem::Impl {
  struct MeshEntry {
    ComponentId owner;
    std::unique_ptr<NavMeshData> data;
  };
  // Declared in this order so that the crowd and the query go before the meshes they use.
  std::vector<MeshEntry> meshes;  // the last one is active
  NavMeshData* active = nullptr;
  uint32_t generation = 1;  // changes with the active mesh; older polygon refs are stale
  nav_detail::QueryPtr query;
  nav_detail::CrowdPtr crowd;
  int capacity = 0, used = 0;
  dtCrowdAgent* agentSlots = nullptr;  // the crowd's agents, slot by slot (capacity of them)
  float maxRadius = 0;
  std::vector<NavMeshAgent*> slots;  // crowd index -> agent
  dtQueryFilter filter;
  struct Memo {  // the last nearest-polygon lookup: zombies all head for the same player
    Vec3 point{0}, extents{0}, nearest{0};
    dtPolyRef ref = 0;
    uint32_t generation = 0;
  };
  mutable Memo memo;
  std::vector<std::pair<float, int>> ranked;  // scratch of the level-of-detail pass
  std::vector<int> activeSlots;               // crowd slots in the crowd's order at its last step
  mutable std::vector<float> straight;        // scratch of remainingDistance
  uint64_t membership = 0;                    // bumped whenever an agent joins or leaves the crowd
  uint64_t activeSlotsMembership = ~0ull;     // membership when activeSlots was taken
  uint64_t crowdSteps = 0;                    // see NavigationSystem::crowdSteps
  // A path search was asked of this crowd. Until then its path queue is empty, so a step of the
  // crowd without agents changes nothing; after it, a search of an agent that left may still be
  // running in the queue (the crowd does not drop it), and empty steps go on advancing it.
  bool crowdRequested = false;
  bool crowdErrorLogged = false;

  bool nearest(const Vec3& p, const Vec3& extents, dtPolyRef& ref, Vec3& out) const {
    if (!query || !finite(p)) return false;
    if (memo.generation == generation && memo.point == p && memo.extents == extents) {
      ref = memo.ref;
      out = memo.nearest;
      return ref != 0;
    }
    ref = 0;
    out = p;
    if (dtStatusFailed(query->findNearestPoly(ptr(p), ptr(extents), &filter, &ref, &out.x)))
      ref = 0;
    memo = {p, extents, out, ref, generation};
    return ref != 0;
  }
  dtCrowdAgent* crowdAgent(const NavMeshAgent& a) const {
    return crowd && a.crowdIndex_ >= 0 ? &agentSlots[a.crowdIndex_] : nullptr;
  }
};

NavigationSystem::NavigationSystem() : impl_(std::make_unique<Impl>()) {}

NavigationSystem::~NavigationSystem() {
  for (NavMeshAgent* a : agents_) {
    a->system_ = nullptr;
    a->crowdIndex_ = -1;
  }
  if (world_) world_->removeSubsystem(*this);
}

NavigationSystem& NavigationSystem::of(World& world) {
  NavigationSystem& s = world.service<NavigationSystem>();
  if (!s.world_) {
    s.world_ = &world;
    world.addSubsystem(s);
  }
  return s;
}

bool NavigationSystem::hasMesh() const { return impl_->active != nullptr; }

int NavigationSystem::crowdAgentCount() const { return impl_->used; }

uint64_t NavigationSystem::crowdSteps() const { return impl_->crowdSteps; }

void NavigationSystem::setFocus(const Vec3& position) {
  if (!finite(position)) return;
  focus_ = position;
  hasFocus_ = true;
}

// ---- meshes and the crowd ------------------------------------------------------------------

bool NavigationSystem::hasMeshOf(ComponentId owner) const {
  for (const auto& m : impl_->meshes)
    if (m.owner == owner) return true;
  return false;
}

void NavigationSystem::setMesh(ComponentId owner, std::unique_ptr<NavMeshData> mesh) {
  if (!mesh) return;
  detachAll();
  impl_->crowd.reset();
  impl_->query.reset();
  impl_->active = nullptr;
  std::erase_if(impl_->meshes, [&](const Impl::MeshEntry& m) { return m.owner == owner; });
  impl_->meshes.push_back({owner, std::move(mesh)});
  activate();
}

void NavigationSystem::removeMesh(ComponentId owner) {
  if (!hasMeshOf(owner)) return;
  const bool wasActive = impl_->meshes.back().owner == owner;
  if (wasActive) {
    detachAll();
    impl_->crowd.reset();
    impl_->query.reset();
    impl_->active = nullptr;
  }
  std::erase_if(impl_->meshes, [&](const Impl::MeshEntry& m) { return m.owner == owner; });
  if (wasActive) activate();
}

void NavigationSystem::activate() {
  Impl& m = *impl_;
  ++m.generation;
  m.active = m.meshes.empty() ? nullptr : m.meshes.back().data.get();
  if (!m.active) return;
  m.query.reset(dtAllocNavMeshQuery());
  if (!m.query || dtStatusFailed(m.query->init(m.active->detour(), kQueryNodes))) {
    if (world_) world_->log().error("navigation: the path query could not be set up");
    m.query.reset();
    m.active = nullptr;
    return;
  }
  int capacity = kInitialCrowdCapacity;
  while (capacity < static_cast<int>(agents_.size()) && capacity < kMaxCrowdCapacity) capacity *= 2;
  float radius = kMinCrowdRadius;
  for (const NavMeshAgent* a : agents_) radius = std::max(radius, agentRadius(*a));
  createCrowd(capacity, radius);
}

void NavigationSystem::createCrowd(int capacity, float radius) {
  Impl& m = *impl_;
  m.crowd.reset(dtAllocCrowd());
  m.agentSlots = nullptr;
  m.used = 0;
  m.crowdRequested = false;
  ++m.membership;
  m.slots.assign(static_cast<size_t>(capacity), nullptr);
  if (!m.crowd || !m.crowd->init(capacity, radius, m.active->detour())) {
    if (world_)
      world_->log().error(fmt::format("navigation: a crowd of {} could not be made", capacity));
    m.crowd.reset();
    m.capacity = 0;
    return;
  }
  m.capacity = capacity;
  // The crowd keeps its agents in one array for its whole life; reading them there spares a
  // call into the library per agent and use.
  m.agentSlots = m.crowd->getEditableAgent(0);
  m.maxRadius = radius;
  // Avoidance for full-quality agents: a moderate sampling pattern (5 directions, 2 rings,
  // 2 refinements) that keeps a dense group cheap enough.
  dtObstacleAvoidanceParams avoid{};
  avoid.velBias = 0.4f;
  avoid.weightDesVel = 2.0f;
  avoid.weightCurVel = 0.75f;
  avoid.weightSide = 0.75f;
  avoid.weightToi = 2.5f;
  avoid.horizTime = 2.5f;
  avoid.gridSize = 33;
  avoid.adaptiveDivs = 5;
  avoid.adaptiveRings = 2;
  avoid.adaptiveDepth = 2;
  m.crowd->setObstacleAvoidanceParams(0, &avoid);
}

/// Takes every agent out of the crowd (which is about to go); they keep their destinations.
void NavigationSystem::detachAll() {
  for (NavMeshAgent* a : agents_) {
    if (a->crowdIndex_ < 0) continue;
    a->crowdIndex_ = -1;
    a->fullQuality_ = false;
    a->targetDirty_ = a->hasDestination_;
  }
  impl_->used = 0;
  std::fill(impl_->slots.begin(), impl_->slots.end(), nullptr);
}

/// A new crowd of another size or agent radius, with the agents it had placed again.
void NavigationSystem::rebuildCrowd(int capacity, float radius) {
  std::vector<NavMeshAgent*> placed;
  for (NavMeshAgent* a : agents_)
    if (a->crowdIndex_ >= 0) placed.push_back(a);
  detachAll();
  createCrowd(capacity, radius);
  for (NavMeshAgent* a : placed) join(*a);
}

bool NavigationSystem::join(NavMeshAgent& agent) {
  Impl& m = *impl_;
  if (agent.crowdIndex_ >= 0) return true;
  if (!m.crowd) return false;
  dtPolyRef ref;
  Vec3 snapped;
  if (!m.nearest(agent.transform().position(), placementExtents(agent), ref, snapped)) return false;
  return place(agent, snapped);
}

bool NavigationSystem::place(NavMeshAgent& agent, const Vec3& onMesh) {
  Impl& m = *impl_;
  const float r = agentRadius(agent);
  const bool full = m.used >= m.capacity;
  if (m.crowd && ((full && m.capacity < kMaxCrowdCapacity) || r > m.maxRadius))
    rebuildCrowd(full ? std::min(m.capacity * 2, kMaxCrowdCapacity) : m.capacity,
                 std::max(m.maxRadius, r));
  if (!m.crowd) return false;
  const dtCrowdAgentParams params = crowdParams(agent, true, agent.stopped_ ? 0 : agent.speed);
  const int idx = m.crowd->addAgent(ptr(onMesh), &params);
  if (idx < 0) {
    if (!m.crowdErrorLogged && world_)
      world_->log().error(fmt::format("navigation: the crowd is full ({} agents)", m.capacity));
    m.crowdErrorLogged = true;
    return false;
  }
  m.slots[static_cast<size_t>(idx)] = &agent;
  ++m.used;
  ++m.membership;
  agent.crowdIndex_ = idx;
  agent.targetDirty_ = agent.hasDestination_;
  Transform& t = agent.transform();
  t.setPosition(onMesh);
  agent.placedAt_ = t.position();
  return true;
}

void NavigationSystem::leave(NavMeshAgent& agent) {
  Impl& m = *impl_;
  if (agent.crowdIndex_ < 0) return;
  if (m.crowd) m.crowd->removeAgent(agent.crowdIndex_);
  m.slots[static_cast<size_t>(agent.crowdIndex_)] = nullptr;
  --m.used;
  ++m.membership;
  agent.crowdIndex_ = -1;
  agent.fullQuality_ = false;
  agent.targetDirty_ = agent.hasDestination_;
}

/// Brings the agent up to date with its object: follows a teleport, drops it when the crowd lost
/// it, joins it when it stands near the mesh. True when it is on the mesh afterwards.
bool NavigationSystem::sync(NavMeshAgent& agent) {
  if (!impl_->crowd) return false;
  if (const dtCrowdAgent* ca = impl_->crowdAgent(agent)) {
    const Vec3 now = agent.transform().position();
    const Vec3 d = now - agent.placedAt_;
    if (glm::dot(d, d) <= kTeleportDistanceSq && ca->state != DT_CROWDAGENT_STATE_INVALID)
      return true;
    leave(agent);
  }
  return join(agent);
}

// ---- agents --------------------------------------------------------------------------------

void NavigationSystem::addAgent(NavMeshAgent& agent) {
  if (std::find(agents_.begin(), agents_.end(), &agent) != agents_.end()) return;
  agents_.push_back(&agent);
  agent.crowdIndex_ = -1;
  agent.hasDestination_ = false;
  agent.targetDirty_ = false;
  agent.fullQuality_ = false;
}

void NavigationSystem::removeAgent(NavMeshAgent& agent) {
  leave(agent);
  std::erase(agents_, &agent);
  agent.hasDestination_ = false;
  agent.targetDirty_ = false;
}

bool NavigationSystem::agentOnMesh(NavMeshAgent& agent) { return sync(agent); }

bool NavigationSystem::agentSetDestination(NavMeshAgent& agent, const Vec3& target) {
  if (!finite(target) || !sync(agent)) return false;
  dtPolyRef ref;
  Vec3 snapped;
  if (!impl_->nearest(target, placementExtents(agent), ref, snapped)) return false;
  agent.destination_ = snapped;
  agent.destinationRef_ = ref;
  agent.destinationGen_ = impl_->generation;
  agent.hasDestination_ = true;
  agent.targetDirty_ = true;
  return true;
}

bool NavigationSystem::agentWarp(NavMeshAgent& agent, const Vec3& position) {
  if (!impl_->crowd || !finite(position)) return false;
  dtPolyRef ref;
  Vec3 snapped;
  if (!impl_->nearest(position, placementExtents(agent), ref, snapped)) return false;
  leave(agent);
  return place(agent, snapped);
}

void NavigationSystem::agentResetPath(NavMeshAgent& agent) {
  agent.hasDestination_ = false;
  agent.targetDirty_ = false;
  if (agent.crowdIndex_ >= 0 && impl_->crowd) impl_->crowd->resetMoveTarget(agent.crowdIndex_);
}

void NavigationSystem::agentSetStopped(NavMeshAgent& agent) {
  dtCrowdAgent* ca = impl_->crowdAgent(agent);
  if (!ca || !agent.stopped_) return;
  halt(*ca);
  const dtCrowdAgentParams params = crowdParams(agent, false, 0);
  impl_->crowd->updateAgentParameters(agent.crowdIndex_, &params);
}

Vec3 NavigationSystem::agentVelocity(const NavMeshAgent& agent) const {
  const dtCrowdAgent* ca = impl_->crowdAgent(agent);
  return ca ? vec(ca->vel) : Vec3(0);
}

bool NavigationSystem::agentHasPath(const NavMeshAgent& agent) const {
  const dtCrowdAgent* ca = impl_->crowdAgent(agent);
  return agent.hasDestination_ && ca && ca->targetState == DT_CROWDAGENT_TARGET_VALID;
}

bool NavigationSystem::agentPathPending(const NavMeshAgent& agent) const {
  const dtCrowdAgent* ca = impl_->crowdAgent(agent);
  if (!agent.hasDestination_ || !ca) return false;
  if (pending(ca->targetState)) return true;
  return agent.targetDirty_ && ca->targetState != DT_CROWDAGENT_TARGET_VALID;
}

float NavigationSystem::agentRemainingDistance(const NavMeshAgent& agent) const {
  if (!agent.hasDestination_) return 0;
  const dtCrowdAgent* ca = impl_->crowdAgent(agent);
  if (!ca || ca->targetState != DT_CROWDAGENT_TARGET_VALID)
    return glm::distance(agent.transform().position(), agent.destination_);
  const Vec3 end = vec(ca->corridor.getTarget());
  const float beyond = glm::distance(end, agent.destination_);  // partial or not yet handed over
  float length = 0;
  if (lengthToPathEnd(*ca, length)) return length + beyond;
  std::vector<float>& points = impl_->straight;
  points.resize(3 * kMaxPathPolys);

  int count = 0;
  impl_->query->findStraightPath(ca->npos, ptr(end), ca->corridor.getPath(),
                                 ca->corridor.getPathCount(), points.data(), nullptr, nullptr,
                                 &count, kMaxPathPolys);
  Vec3 at = vec(ca->npos);
  for (int i = 0; i < count; ++i) {
    const Vec3 c = vec(&points[static_cast<size_t>(3 * i)]);
    length += glm::distance(at, c);
    at = c;
  }
  return length + glm::distance(at, end) + beyond;
}

// ---- the frame -----------------------------------------------------------------------------

dtCrowdAgentParams NavigationSystem::crowdParams(const NavMeshAgent& agent, bool full,
                                                 float maxSpeed) const {
  dtCrowdAgentParams p{};
  p.radius = std::min(agentRadius(agent), impl_->maxRadius > 0 ? impl_->maxRadius : 20.0f);
  p.height = agentHeight(agent);
  p.maxAcceleration = clampedOr(agent.acceleration, 0, 1000, 8);
  p.maxSpeed = clampedOr(maxSpeed, 0, 100, 0);
  p.pathOptimizationRange = p.radius * 30;
  p.separationWeight = 2;
  // The crowd's neighbour search keeps the first 32 agents it meets in its grid, not the
  // nearest: with a wide query, touching agents in a packed horde are missed and walk into one
  // another until many stand on one spot. Short ranges keep the search within those 32.
  if (full) {
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                    DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    p.collisionQueryRange = p.radius * kFullRangeRadii;
  } else {
    // Follows the corridor's corners and keeps apart from the agents it touches, without
    // sampling velocities against them (the costly part) or shortening its corridor.
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_SEPARATION;
    p.collisionQueryRange = p.radius * kCheapRangeRadii;
  }
  return p;
}

/// Moves the end of a still valid path to `target` along the surface; false when blocked.
bool NavigationSystem::slideTarget(dtCrowdAgent& ca, const Vec3& target) {
  if (!ca.corridor.moveTargetPosition(ptr(target), impl_->query.get(), &impl_->filter))
    return false;
  const Vec3 end = vec(ca.corridor.getTarget());
  if (distance2D(end, target) > 0.05f || std::abs(end.y - target.y) > 1.0f) return false;
  ca.targetRef = ca.corridor.getLastPoly();
  dtVcopy(ca.targetPos, ca.corridor.getTarget());
  return true;
}

/// True when the corridor already ends at the agent's destination inside its last polygon. A
/// chased player standing still is asked for again and again; sliding the corridor's end onto
/// itself there would leave its polygons and its end as they are (on a polygon's border the
/// surface walk may round the end, so there it still slides). Polygons of one mesh never change,
/// so the agent remembers the last end found inside.
bool NavigationSystem::endAlreadyThere(NavMeshAgent& agent, const dtCrowdAgent& ca) const {
  const Impl& m = *impl_;
  const Vec3& target = agent.destination_;
  if (!sameBits(target, ca.corridor.getTarget()) || !sameBits(target, ca.targetPos) ||
      ca.targetRef != ca.corridor.getLastPoly())
    return false;
  if (agent.insideGen_ == m.generation && agent.insideRef_ == ca.targetRef &&
      sameBits(target, ptr(agent.insidePoint_)))
    return true;
  if (!m.query->isValidPolyRef(ca.targetRef, &m.filter) ||
      !nav_detail::insidePolygon(*m.active->detour(), ca.targetRef, ptr(target)))
    return false;
  agent.insideGen_ = m.generation;
  agent.insideRef_ = ca.targetRef;
  agent.insidePoint_ = target;
  return true;
}

/// Hands changed destinations to the crowd; false when the agent must wait for the budget.
bool NavigationSystem::applyDestination(NavMeshAgent& agent, int& budget) {
  Impl& m = *impl_;
  if (agent.destinationGen_ != m.generation) {  // set on an older mesh: find it on this one
    dtPolyRef ref;
    Vec3 snapped;
    if (!m.nearest(agent.destination_, placementExtents(agent), ref, snapped)) {
      agentResetPath(agent);
      return true;
    }
    agent.destination_ = snapped;
    agent.destinationRef_ = ref;
    agent.destinationGen_ = m.generation;
  }
  dtCrowdAgent& ca = *m.crowdAgent(agent);
  const Vec3& target = agent.destination_;
  const unsigned char state = ca.targetState;
  const float moved = glm::distance(target, vec(ca.targetPos));
  const float slack =
      std::max(kRetargetSlack, kRetargetFraction * glm::distance(vec(ca.npos), target));
  if (moved <= slack) {
    if (pending(state) || (state == DT_CROWDAGENT_TARGET_VALID && ca.partial)) {
      // The search under way (or the replan at the end of a partial path) takes the new end.
      dtVcopy(ca.targetPos, ptr(target));
      ca.targetRef = agent.destinationRef_;
      return true;
    }
    if (state == DT_CROWDAGENT_TARGET_VALID &&
        (endAlreadyThere(agent, ca) || slideTarget(ca, target)))
      return true;
  }
  const double now = world_->time().timePrecise();
  if (budget <= 0) return false;
  if (state == DT_CROWDAGENT_TARGET_VALID && now - agent.lastFullRequest_ < kMinReplanInterval)
    return false;  // it follows its current path meanwhile
  m.crowd->requestMoveTarget(agent.crowdIndex_, agent.destinationRef_, ptr(target));
  m.crowdRequested = true;
  agent.lastFullRequest_ = now;
  --budget;
  return true;
}

/// Marks the agents nearest to the focus (within its radius, up to the budget) full quality.
void NavigationSystem::assignQuality() {
  Impl& m = *impl_;
  fullQualityCount_ = 0;
  m.ranked.clear();
  // One entry at most per agent: room for all, so agents coming into the focus grow nothing.
  if (m.ranked.capacity() < agents_.size()) m.ranked.reserve(agents_.capacity());
  const float r2 = focusRadius_ * focusRadius_;
  for (int i = 0; i < static_cast<int>(agents_.size()); ++i) {
    NavMeshAgent& a = *agents_[static_cast<size_t>(i)];
    a.fullQuality_ = false;
    const dtCrowdAgent* ca = m.crowdAgent(a);
    if (!ca) continue;
    if (!hasFocus_) {
      a.fullQuality_ = true;
      ++fullQualityCount_;
      continue;
    }
    const Vec3 d = vec(ca->npos) - focus_;
    const float d2 = glm::dot(d, d);
    if (d2 <= r2) m.ranked.emplace_back(d2, i);
  }
  if (!hasFocus_) return;
  const auto budget = static_cast<size_t>(fullQualityBudget_);
  if (m.ranked.size() > budget) {
    std::nth_element(m.ranked.begin(), m.ranked.begin() + static_cast<std::ptrdiff_t>(budget),
                     m.ranked.end());  // ties broken by enable order: the same every run
    m.ranked.resize(budget);
  }
  for (const auto& [d2, i] : m.ranked) agents_[static_cast<size_t>(i)]->fullQuality_ = true;
  fullQualityCount_ = static_cast<int>(m.ranked.size());
}

/// Speed the agent may have this step, and whether it has arrived: within its stopping distance
/// (it stays arrived until kResumeSlack beyond it, so a nudge does not set it off again), or up
/// against an arrived agent nearer to the same goal. Brakes before the end with autoBraking.
float NavigationSystem::stepSpeed(NavMeshAgent& agent, const dtCrowdAgent& ca) const {
  const bool wasArrived = agent.arrived_;
  agent.arrived_ = false;
  const float speed = clampedOr(agent.speed, 0, 100, 0);
  if (agent.stopped_) return 0;
  if (!agent.hasDestination_ || ca.targetState != DT_CROWDAGENT_TARGET_VALID) return speed;
  float length = 0;
  const bool endInSight = !ca.partial && lengthToPathEnd(ca, length);
  const float stop = clampedOr(agent.stoppingDistance, 0, 1e6f, 0);
  if (endInSight) {
    length += glm::distance(vec(ca.corridor.getTarget()), agent.destination_);
    agent.arrived_ = length <= stop + (wasArrived ? kResumeSlack : kArrivalSlack);
  }
  if (!agent.arrived_) agent.arrived_ = blockedByArrived(agent, ca, wasArrived);
  if (agent.arrived_) return 0;
  if (!endInSight || !agent.autoBraking) return speed;
  const float accel = clampedOr(agent.acceleration, 0, 1000, 8);
  return std::min(speed, std::sqrt(2 * accel * (length - stop)));
}

/// True when the agent touches an agent that has arrived at the same goal and stands nearer to
/// it: a horde then packs around its goal instead of all pressing into one spot.
bool NavigationSystem::blockedByArrived(const NavMeshAgent& agent, const dtCrowdAgent& ca,
                                        bool wasArrived) const {
  const Impl& m = *impl_;
  if (m.activeSlotsMembership != m.membership) return false;  // neighbours from a stale crowd
  const float mine = distance2D(vec(ca.npos), agent.destination_);
  for (int j = 0; j < ca.nneis; ++j) {
    const auto k = static_cast<size_t>(ca.neis[j].idx);
    if (k >= m.activeSlots.size()) continue;
    const int slot = m.activeSlots[k];
    const NavMeshAgent* other = m.slots[static_cast<size_t>(slot)];
    if (!other || !other->arrived_ || !other->hasDestination_) continue;
    const dtCrowdAgent& near = m.agentSlots[slot];
    if (glm::distance(other->destination_, agent.destination_) > kSameGoalDistance) continue;
    // Separation holds agents apart out to the query range, so "touching" reaches that far.
    const float touch = std::max(ca.params.radius + near.params.radius + kTouchSlack,
                                 ca.params.collisionQueryRange);
    if (distance2D(vec(ca.npos), vec(near.npos)) > touch + (wasArrived ? kResumeSlack : 0))
      continue;
    if (distance2D(vec(near.npos), agent.destination_) < mine) return true;
  }
  return false;
}

/// The crowd pushes agents standing on one spot apart along their desired velocities; when a
/// group shares a spot those pushes cancel and it would stay one spot for good. So the later of
/// each such pair steps aside along the surface, in a direction of its own.
void NavigationSystem::separateCoincident() {
  Impl& m = *impl_;
  // The crowd lists its active agents in slot order, and only joins and leaves change them.
  if (m.activeSlotsMembership != m.membership) {
    m.activeSlots.clear();
    for (int i = 0; i < m.capacity; ++i)
      if (m.agentSlots[i].active) m.activeSlots.push_back(i);
    m.activeSlotsMembership = m.membership;
  }
  for (const int slot : m.activeSlots) {
    dtCrowdAgent& ca = m.agentSlots[slot];
    if (ca.state != DT_CROWDAGENT_STATE_WALKING) continue;
    for (int j = 0; j < ca.nneis; ++j) {
      const auto k = static_cast<size_t>(ca.neis[j].idx);
      if (k >= m.activeSlots.size()) continue;
      const int other = m.activeSlots[k];
      if (other >= slot) continue;
      const dtCrowdAgent& near = m.agentSlots[other];
      if (distance2D(vec(ca.npos), vec(near.npos)) > kCoincidentDistance) continue;
      const float angle = 2.3999632f * static_cast<float>(slot);  // the golden angle
      const Vec3 aside = vec(ca.npos) + kNudgeDistance * Vec3(std::cos(angle), 0, std::sin(angle));
      if (ca.corridor.movePosition(ptr(aside), m.query.get(), &m.filter))
        dtVcopy(ca.npos, ca.corridor.getPos());
      break;
    }
  }
}

void NavigationSystem::afterUpdate(World& world) {
  Impl& m = *impl_;
  if (!m.crowd) {
    fullQualityCount_ = 0;
    return;
  }
  for (size_t i = 0; i < agents_.size(); ++i) sync(*agents_[i]);
  int budget = pathRequestBudget_;
  for (NavMeshAgent* a : agents_)
    if (a->crowdIndex_ >= 0 && a->hasDestination_ && a->targetDirty_)
      a->targetDirty_ = !applyDestination(*a, budget);
  const float dt = world.time().deltaTime();
  if (dt <= 0 || !m.crowd) return;  // time scale 0: everyone stands still
  assignQuality();
  for (NavMeshAgent* a : agents_) {
    dtCrowdAgent* ca = m.crowdAgent(*a);
    if (!ca) continue;
    const float speed = stepSpeed(*a, *ca);
    if (speed <= 0) halt(*ca);
    const dtCrowdAgentParams params = crowdParams(*a, a->fullQuality_ && speed > 0, speed);
    m.crowd->updateAgentParameters(a->crowdIndex_, &params);
  }
  if (m.used > 0 || m.crowdRequested) {
    m.crowd->update(dt, nullptr);
    ++m.crowdSteps;
  }
  separateCoincident();
  for (NavMeshAgent* a : agents_) {
    const dtCrowdAgent* ca = m.crowdAgent(*a);
    if (!ca || ca->state == DT_CROWDAGENT_STATE_INVALID) continue;
    Transform& t = a->transform();
    // Turned before it is moved, so that reading the position back makes the world placement
    // once, and it stays made for whoever reads it next.
    turn(t, vec(ca->vel), a->angularSpeed, dt);
    const Vec3 p = vec(ca->npos);
    if (p != a->placedAt_) {
      t.setPosition(p);
      a->placedAt_ = t.position();
    }
  }
}

// ---- queries -------------------------------------------------------------------------------

bool NavigationSystem::samplePosition(const Vec3& point, float maxDistance, Vec3& out) const {
  if (!std::isfinite(maxDistance) || maxDistance < 0) return false;
  const float d = std::min(maxDistance, 1000.0f);
  dtPolyRef ref;
  Vec3 nearest;
  if (!impl_->nearest(point, Vec3(d), ref, nearest)) return false;
  if (glm::distance(nearest, point) > maxDistance + 1e-4f) return false;
  out = nearest;
  return true;
}

NavPathStatus NavigationSystem::calculatePath(const Vec3& from, const Vec3& to,
                                              std::vector<Vec3>& corners) const {
  corners.clear();
  const Impl& m = *impl_;
  dtPolyRef startRef, endRef;
  Vec3 start, end;
  if (!m.nearest(from, kQueryExtents, startRef, start) ||
      !m.nearest(to, kQueryExtents, endRef, end))
    return NavPathStatus::Invalid;
  std::vector<dtPolyRef> path(kMaxPathPolys);
  int count = 0;
  const dtStatus status = m.query->findPath(startRef, endRef, ptr(start), ptr(end), &m.filter,
                                            path.data(), &count, kMaxPathPolys);
  if (dtStatusFailed(status) || count == 0) return NavPathStatus::Invalid;
  const bool reached = path[static_cast<size_t>(count - 1)] == endRef;
  if (!reached)
    m.query->closestPointOnPoly(path[static_cast<size_t>(count - 1)], ptr(end), &end.x, nullptr);
  std::vector<float> points(3 * kMaxPathPolys);
  int n = 0;
  if (dtStatusFailed(m.query->findStraightPath(ptr(start), ptr(end), path.data(), count,
                                               points.data(), nullptr, nullptr, &n, kMaxPathPolys)))
    return NavPathStatus::Invalid;
  for (int i = 0; i < n; ++i) corners.push_back(vec(&points[static_cast<size_t>(3 * i)]));
  return reached ? NavPathStatus::Complete : NavPathStatus::Partial;
}

bool NavigationSystem::raycast(const Vec3& from, const Vec3& to, NavMeshHit& hit) const {
  hit = {};
  const Impl& m = *impl_;
  dtPolyRef ref;
  Vec3 start;
  if (!finite(to) || !m.nearest(from, kQueryExtents, ref, start)) return false;
  float t = 0;
  Vec3 normal(0);
  dtPolyRef visited[256];
  int count = 0;
  if (dtStatusFailed(m.query->raycast(ref, ptr(start), ptr(to), &m.filter, &t, &normal.x, visited,
                                      &count, 256)) ||
      count == 0)
    return false;
  const bool blocked = t < 1.0f;  // FLT_MAX when the ray reached `to`
  Vec3 at = blocked ? start + (to - start) * t : to;
  float y = at.y;
  if (dtStatusSucceed(m.query->getPolyHeight(visited[count - 1], ptr(at), &y))) at.y = y;
  hit.position = at;
  hit.normal = blocked ? normal : Vec3(0);
  hit.distance = distance2D(start, at);
  hit.hit = blocked;
  return blocked;
}

}  // namespace engine
