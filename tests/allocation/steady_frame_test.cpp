// Steady-state frames allocate nothing: a body resting in a trigger zone (a stay call every
// step), counted with this executable's own operator new. Built without the sanitizers, which
// bring their own allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine/physics/physics.h"
#include "engine/scene/transform.h"
#include "support/world_fixture.h"

namespace {
std::atomic<int64_t> gAllocations{0};

void* allocate(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

/// Counts its trigger calls without writing anything down (a log would allocate).
class StayCounter final : public engine::Component {
  LC_COMPONENT(StayCounter)

 public:
  static void describe(engine::ClassBuilder<StayCounter>&) {}
  void onTriggerEnter(engine::Collider&) override { ++enters; }
  void onTriggerStay(engine::Collider&) override { ++stays; }
  int enters = 0, stays = 0;
};
LC_DEFINE_CLASS(StayCounter)

class SteadyFrame : public testing_support::WorldFixture {
 protected:
  engine::BoxCollider& box(const char* name, const engine::Vec3& at, const engine::Vec3& size) {
    engine::GameObject& o = make(name);
    o.transform().setPosition(at);
    auto& c = o.addComponent<engine::BoxCollider>();
    c.size = size;
    return c;
  }
  int64_t allocationsOver(int frames) {
    const int64_t before = gAllocations.load();
    for (int i = 0; i < frames; ++i) world->runFrame(engine::Time::kFixedDeltaTime);
    return gAllocations.load() - before;
  }
};

TEST_F(SteadyFrame, ABodyStayingInTriggersAllocatesNothing) {
  // Two zones, so the trigger pairs are several and their bookkeeping is exercised.
  for (const float x : {-0.5f, 0.5f}) {
    engine::BoxCollider& zone = box(x < 0 ? "ZoneA" : "ZoneB", {x, 0, 0}, {2, 2, 2});
    zone.isTrigger = true;
    zone.gameObject().addComponent<StayCounter>();
  }
  engine::BoxCollider& mover = box("Mover", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
  mover.gameObject().addComponent<engine::Rigidbody>().isKinematic = true;
  auto& counter = mover.gameObject().addComponent<StayCounter>();
  allocationsOver(30);  // first steps: bodies made, pairs found, lists grown
  ASSERT_EQ(counter.enters, 2);
  const int staysBefore = counter.stays;
  EXPECT_EQ(allocationsOver(120), 0);
  EXPECT_EQ(counter.stays - staysBefore, 2 * 120) << "the stays are the work measured";
}

}  // namespace
