// NavMeshAgent: the walker's face towards game code; the navigation system does the work.
#include "engine/navigation/navigation.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/transform.h"

namespace engine {

// Hands the agent's commands and queries to the world's navigation system through system_, which
// is set in onEnable and cleared in onDisable. While it is null, commands that report success
// return false and queries give neutral values such as zero distance or velocity.
LC_DEFINE_CLASS(NavMeshAgent)

void NavMeshAgent::describe(ClassBuilder<NavMeshAgent>& b) {
  b.field("speed", &NavMeshAgent::speed)
      .range(0, 100)
      .field("angularSpeed", &NavMeshAgent::angularSpeed)
      .atLeast(0)
      .field("acceleration", &NavMeshAgent::acceleration)
      .atLeast(0)
      .field("stoppingDistance", &NavMeshAgent::stoppingDistance)
      .atLeast(0)
      .field("radius", &NavMeshAgent::radius)
      .range(0.05, 20)
      .field("height", &NavMeshAgent::height)
      .range(0.1, 50)
      .field("autoBraking", &NavMeshAgent::autoBraking)
      .method("ResetPath", &NavMeshAgent::ResetPath);
}

void NavMeshAgent::onEnable() {
  system_ = &NavigationSystem::of(world());
  system_->addAgent(*this);
}

void NavMeshAgent::onDisable() {
  // A null system_ means the agent is not registered, so there is nothing to remove.
  if (system_) system_->removeAgent(*this);
  system_ = nullptr;
}

bool NavMeshAgent::SetDestination(const Vec3& target) {
  return system_ && system_->agentSetDestination(*this, target);
}

// Without a destination this is the agent's own position, never a stale target.
Vec3 NavMeshAgent::destination() const {
  return hasDestination_ ? destination_ : transform().position();
}

void NavMeshAgent::setIsStopped(bool stopped) {
  // Stored before the system is told, and kept even while the agent is disabled.
  stopped_ = stopped;
  if (system_) system_->agentSetStopped(*this);
}

bool NavMeshAgent::isOnNavMesh() { return system_ && system_->agentOnMesh(*this); }

float NavMeshAgent::remainingDistance() const {
  return system_ ? system_->agentRemainingDistance(*this) : 0.0f;
}

Vec3 NavMeshAgent::velocity() const { return system_ ? system_->agentVelocity(*this) : Vec3(0); }

bool NavMeshAgent::hasPath() const { return system_ && system_->agentHasPath(*this); }

bool NavMeshAgent::pathPending() const { return system_ && system_->agentPathPending(*this); }

bool NavMeshAgent::Warp(const Vec3& position) {
  return system_ && system_->agentWarp(*this, position);
}

// The system clears an enabled agent's path. Otherwise dropping the flag is enough, and
// destination() falls back to the agent's position.
void NavMeshAgent::ResetPath() {
  if (system_)
    system_->agentResetPath(*this);
  else
    hasDestination_ = false;
}

}  // namespace engine
