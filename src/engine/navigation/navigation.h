// Navigation: walkable meshes built from the static geometry of a scene, agents that walk them
// as a crowd, and path queries. Everything here is headless and deterministic: the same scene and
// the same calls give the same agent positions on every machine.
//
//   NavMeshSurface   on an environment's root; builds the mesh right after its scene loaded
//   NavMeshAgent     on a walker (the zombies); moved by the navigation system every frame
//   NavigationSystem per-world service: meshes, queries, the crowd and its level of detail
//
// The frame order and the level-of-detail scheme are described in docs/services/navigation.md.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/layer_mask.h"
#include "engine/core/math.h"
#include "engine/geometry/mesh_data.h"
#include "engine/scene/component.h"
#include "engine/scene/world.h"

struct dtCrowdAgent;
struct dtCrowdAgentParams;

namespace engine {

class ClassRegistry;
class ContentLibrary;
class NavMeshAgent;
class NavMeshData;
class NavigationSystem;

/// Registers NavMeshSurface and NavMeshAgent for content files.
void registerNavigationClasses(ClassRegistry& registry);

/// How a navigation mesh is voxelised and which agents it is made for.
struct NavMeshBuildSettings {
  float agentRadius = 0.5f;    // walkable area keeps this far from walls (metres)
  float agentHeight = 2.0f;    // minimum clearance under ceilings
  float agentMaxClimb = 0.4f;  // highest step walked up or down
  float agentMaxSlope = 45;    // steepest walkable slope (degrees)
  float cellSize = 0.25f;      // horizontal voxel size
  float cellHeight = 0.2f;     // vertical voxel size
  int32_t tileSize = 64;       // cells per tile side
  int32_t buildThreads = 0;    // tiles built in parallel; 0: the machine's cores, up to 8
};

/// Empty when a navigation mesh can be built with `s`, otherwise why not (the build refuses the
/// same settings with the same text).
std::string navMeshSettingsProblem(const NavMeshBuildSettings& s);

/// Content checks of navigation: surfaces whose settings cannot build a mesh.
void addNavigationContentChecks(ContentLibrary& library);

/// Figures of one mesh build.
struct NavMeshBuildStats {
  int tiles = 0;  // tiles holding polygons
  int polygons = 0;
  size_t inputTriangles = 0;
  double milliseconds = 0;  // wall-clock time of the build (for logs and benchmarks only)
  bool fromCache = false;   // packed from tiles kept by NavMeshCache, not voxelised
};

/// Result of a path query.
enum class NavPathStatus { Complete, Partial, Invalid };

/// Result of a ray cast along the mesh surface.
struct NavMeshHit {
  Vec3 position{0, 0, 0};  // where the ray stopped (the end point when nothing was hit)
  Vec3 normal{0, 0, 0};    // normal of the boundary edge hit (zero when nothing was hit)
  float distance = 0;      // horizontal distance travelled
  bool hit = false;
};

/// The world's defaults for mesh builds, a plain service (`world.service<NavMeshBuildDefaults>()`,
/// not a frame subsystem, so setting it changes no frame order).
struct NavMeshBuildDefaults {
  /// Threads that build a mesh's tiles for surfaces that set none (0: the cores, up to 8; 1: the
  /// calling thread alone). The mesh is the same whatever the count.
  int32_t buildThreads = 0;
};

/// One per environment scene, on its root: builds the navigation mesh from every active static
/// geometry source (the static colliders) whose object's layer is in `layers`. The mesh is built
/// at load, in onStart, not stored in content; a disabled surface withdraws its mesh and builds
/// it again when enabled. A mesh built before from the same triangles and settings comes from
/// the world's NavMeshCache (navmesh_cache.h) instead of being voxelised again.
class NavMeshSurface final : public Component {
  LC_COMPONENT(NavMeshSurface)

 public:
  static void describe(ClassBuilder<NavMeshSurface>& b);
  void onStart() override;
  void onEnable() override;
  void onDisable() override;

  /// Gathers the geometry and (re)builds this surface's mesh; false (logged) when no mesh came
  /// of it, in which case any previous mesh of this surface is withdrawn.
  [[nodiscard]] bool Build();
  /// True while a mesh built by this surface is held by the navigation system.
  bool hasMesh() const;
  /// Figures of the last build.
  const NavMeshBuildStats& lastBuild() const { return stats_; }
  /// The key the mesh of the geometry and settings as they are now is cached under.
  uint64_t cacheKey() const;
  NavMeshBuildSettings settings() const;

  LayerMask layers;  // every layer by default
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float agentMaxClimb = 0.4f;
  float agentMaxSlope = 45;
  float cellSize = 0.25f;
  float cellHeight = 0.2f;
  int32_t tileSize = 64;  // 16 m tiles at the default cell size
  bool buildOnStart = true;
  int32_t buildThreads = 0;  // not from content: tiles built at once (0: the cores, up to 8)

 private:
  /// Appends the triangles of the sources in the layers; returns how many sources gave some.
  size_t gatherGeometry(MeshData& all) const;

  NavMeshBuildStats stats_;
  bool started_ = false;
  bool built_ = false;  // a build was attempted, so enabling again rebuilds
};

/// A walker moved by the crowd along the active mesh. It is on the mesh once a mesh exists and
/// its object stands on or near it; until then (or when it is disabled) every call is harmless
/// and reports "off the mesh". Objects moved by code are followed on the next frame.
class NavMeshAgent final : public Component {
  LC_COMPONENT(NavMeshAgent)

 public:
  static void describe(ClassBuilder<NavMeshAgent>& b);
  void onEnable() override;
  void onDisable() override;

  /// Heads for the point of the mesh nearest to `target`; false (and nothing changes) when the
  /// agent or the target is off the mesh.
  [[nodiscard]] bool SetDestination(const Vec3& target);
  /// The destination on the mesh, or the agent's position when it has none.
  Vec3 destination() const;
  bool isStopped() const { return stopped_; }
  /// Stopping halts the agent where it is and keeps its path; resuming continues along it.
  void setIsStopped(bool stopped);
  /// True while the agent is placed on the active mesh.
  bool isOnNavMesh();
  /// Distance along the path to the destination; 0 without one; the straight-line distance
  /// while the path is still being computed.
  float remainingDistance() const;
  /// World velocity of the last step (zero when stopped or off the mesh).
  Vec3 velocity() const;
  /// True when a destination is set and its path has been computed.
  bool hasPath() const;
  /// True when a destination is set but its path is still being computed.
  bool pathPending() const;
  /// Moves the agent (and its object) to the mesh point nearest to `position`, keeping its
  /// destination; false (nothing moves) when that is off the mesh.
  bool Warp(const Vec3& position);
  /// Drops the destination and the path; the agent brakes to a halt.
  void ResetPath();
  void setSpeed(float metresPerSecond) { speed = metresPerSecond; }
  /// True when the last step gave this agent full crowd avoidance (see NavigationSystem).
  bool fullQuality() const { return fullQuality_; }

  float speed = 3.5f;          // metres per second
  float angularSpeed = 120;    // degrees per second the object turns towards its motion
  float acceleration = 8;      // metres per second squared
  float stoppingDistance = 0;  // halts this close to the destination
  float radius = 0.5f;
  float height = 2.0f;
  bool autoBraking = true;  // slows down so that it halts at the stopping distance

 private:
  friend class NavigationSystem;
  NavigationSystem* system_ = nullptr;  // set while enabled
  int crowdIndex_ = -1;                 // slot in the crowd, -1 when off the mesh
  Vec3 destination_{0, 0, 0};           // on the mesh
  uint32_t destinationRef_ = 0;         // its polygon in mesh generation destinationGen_
  uint32_t destinationGen_ = 0;
  bool hasDestination_ = false;
  bool targetDirty_ = false;  // destination not yet handed to the crowd
  bool stopped_ = false;
  bool fullQuality_ = false;
  bool arrived_ = false;           // halted at the destination, or against agents there
  Vec3 placedAt_{0, 0, 0};         // where the system last put the object
  double lastFullRequest_ = -1e9;  // game time of the last full path request
  Vec3 insidePoint_{0, 0, 0};      // the last corridor end found inside its polygon insideRef_
  uint32_t insideRef_ = 0;         // ... of mesh generation insideGen_ (0: none)
  uint32_t insideGen_ = 0;
};

/// Per-world navigation service (a Subsystem): owns the navigation meshes (the most recently
/// built one is active), the path query and the crowd, and moves every agent once per frame in
/// afterUpdate by the frame's scaled time, so agents stand still at time scale 0.
///
/// Level of detail: game code sets a focus (the player) each frame. Agents within the focus
/// radius, nearest first and at most the full-quality budget of them, get obstacle avoidance,
/// separation and path-corridor optimisation; the others get a cheap update that follows the
/// path corridor and only resolves overlaps. Without a focus every agent gets full quality.
class NavigationSystem final : public Subsystem {
 public:
  NavigationSystem();
  ~NavigationSystem() override;
  NavigationSystem(const NavigationSystem&) = delete;
  NavigationSystem& operator=(const NavigationSystem&) = delete;

  /// The world's navigation system, created and added to the frame on first use.
  static NavigationSystem& of(World& world);

  /// True while some surface's mesh is active.
  bool hasMesh() const;

  // ---- queries on the active mesh --------------------------------------------------------------
  /// Nearest mesh point within `maxDistance` of `point`; false when there is none.
  [[nodiscard]] bool samplePosition(const Vec3& point, float maxDistance, Vec3& out) const;
  /// Path corners from `from` to `to` (both snapped to the mesh, within 2 m horizontally and
  /// 3 m vertically). Partial: the corners lead to the reachable point nearest to `to`.
  [[nodiscard]] NavPathStatus calculatePath(const Vec3& from, const Vec3& to,
                                            std::vector<Vec3>& corners) const;
  /// Walks a straight line along the surface from `from` towards `to`; true when an edge of the
  /// mesh stops it before `to`. False with hit.hit == false also when `from` is off the mesh.
  [[nodiscard]] bool raycast(const Vec3& from, const Vec3& to, NavMeshHit& hit) const;

  // ---- level of detail -------------------------------------------------------------------------
  void setFocus(const Vec3& position);
  void clearFocus() { hasFocus_ = false; }
  bool hasFocus() const { return hasFocus_; }
  void setFocusRadius(float metres) { focusRadius_ = metres < 0 ? 0 : metres; }
  float focusRadius() const { return focusRadius_; }
  /// Most agents given full quality in one step.
  void setFullQualityBudget(int agents) { fullQualityBudget_ = agents < 0 ? 0 : agents; }
  int fullQualityBudget() const { return fullQualityBudget_; }
  /// Most new path searches started per frame (others wait for the next frames).
  void setPathRequestBudget(int requests) { pathRequestBudget_ = requests < 1 ? 1 : requests; }

  // ---- figures ---------------------------------------------------------------------------------
  /// Enabled agents, on the mesh or not.
  int agentCount() const { return static_cast<int>(agents_.size()); }
  /// Agents placed in the crowd.
  int crowdAgentCount() const;
  /// Agents given full quality in the last step.
  int fullQualityAgentCount() const { return fullQualityCount_; }
  /// Steps the crowd has taken. A frame leaves the step out while the crowd holds no agent and
  /// has not been asked for a path since it was made: such a step would change nothing.
  uint64_t crowdSteps() const;

  void afterUpdate(World& world) override;
  const char* profileName() const override { return "navigation"; }

  // ---- used by NavMeshSurface and NavMeshAgent -------------------------------------------------
  /// Hands over the mesh built by `owner`, which becomes the active one (replacing the owner's
  /// previous mesh); agents move over to it.
  void setMesh(ComponentId owner, std::unique_ptr<NavMeshData> mesh);
  /// Discards the owner's mesh; the previous surface's mesh, if any, becomes active.
  void removeMesh(ComponentId owner);
  bool hasMeshOf(ComponentId owner) const;
  void addAgent(NavMeshAgent& agent);
  void removeAgent(NavMeshAgent& agent);
  bool agentSetDestination(NavMeshAgent& agent, const Vec3& target);
  bool agentOnMesh(NavMeshAgent& agent);
  float agentRemainingDistance(const NavMeshAgent& agent) const;
  Vec3 agentVelocity(const NavMeshAgent& agent) const;
  bool agentHasPath(const NavMeshAgent& agent) const;
  bool agentPathPending(const NavMeshAgent& agent) const;
  bool agentWarp(NavMeshAgent& agent, const Vec3& position);
  void agentResetPath(NavMeshAgent& agent);
  void agentSetStopped(NavMeshAgent& agent);

 private:
  struct Impl;
  void activate();
  void createCrowd(int capacity, float radius);
  void detachAll();
  void rebuildCrowd(int capacity, float radius);
  bool join(NavMeshAgent& agent);
  bool place(NavMeshAgent& agent, const Vec3& onMesh);
  void leave(NavMeshAgent& agent);
  bool sync(NavMeshAgent& agent);
  dtCrowdAgentParams crowdParams(const NavMeshAgent& agent, bool full, float maxSpeed) const;
  bool endAlreadyThere(NavMeshAgent& agent, const dtCrowdAgent& ca) const;
  bool slideTarget(dtCrowdAgent& ca, const Vec3& target);
  bool applyDestination(NavMeshAgent& agent, int& budget);
  void assignQuality();
  void separateCoincident();
  bool blockedByArrived(const NavMeshAgent& agent, const dtCrowdAgent& ca, bool wasArrived) const;
  float stepSpeed(NavMeshAgent& agent, const dtCrowdAgent& ca) const;

  std::unique_ptr<Impl> impl_;
  World* world_ = nullptr;
  std::vector<NavMeshAgent*> agents_;  // enabled agents in the order they were enabled
  Vec3 focus_{0, 0, 0};
  bool hasFocus_ = false;
  float focusRadius_ = 30;
  int fullQualityBudget_ = 48;
  int pathRequestBudget_ = 32;
  int fullQualityCount_ = 0;
};

}  // namespace engine
