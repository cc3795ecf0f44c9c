// Steady-state frames allocate nothing: a body resting in a trigger zone (a stay call every
// step), objects shown and hidden with the routines they start, calls of a call list, timed
// destructions, the interface's draw list and the frame-time recorder, a character walking and
// casting rays, counted with this executable's own operator new. Built without the sanitizers,
// which bring their own allocator.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/frame_stats.h"
#include "engine/physics/physics.h"
#include "engine/reflect/call_list.h"
#include "engine/render/render.h"
#include "engine/scene/routine.h"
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

/// Starts a routine as its object shows (a member coroutine that waits a while, then counts),
/// and can start its own object's showing again from a callback, nested in an activation.
class ShowRoutine final : public engine::Component {
  LC_COMPONENT(ShowRoutine)

 public:
  static void describe(engine::ClassBuilder<ShowRoutine>& b) {
    b.method("CountACallOfALongishOperationName", &ShowRoutine::CountACallOfALongishOperationName);
  }
  void onEnable() override {
    ++shows;
    startRoutine(waitThenCount(0));  // resumes the frame after
    if (toggleOnEnable) {
      // An activation nested in this one's callback: hide and show a child.
      toggleOnEnable->setActive(false);
      toggleOnEnable->setActive(true);
    }
  }
  void CountACallOfALongishOperationName() { ++calls; }
  engine::Routine waitThenCount(float seconds) {
    co_await engine::waitSeconds(seconds);
    ++routinesDone;
  }
  engine::GameObject* toggleOnEnable = nullptr;
  int shows = 0, calls = 0, routinesDone = 0;
};
LC_DEFINE_CLASS(ShowRoutine)

class SteadyFrame : public testing_support::WorldFixture {
 protected:
  engine::BoxCollider& box(const char* name, const engine::Vec3& at, const engine::Vec3& size) {
    engine::GameObject& o = make(name);
    o.transform().setPosition(at);
    auto& c = o.addComponent<engine::BoxCollider>();
    c.size = size;
    return c;
  }
  int64_t allocationsOver(int frames, const std::function<void(int)>& eachFrame = {}) {
    const int64_t before = gAllocations.load();
    for (int i = 0; i < frames; ++i) {
      if (eachFrame) eachFrame(i);
      world->runFrame(engine::Time::kFixedDeltaTime);
    }
    return gAllocations.load() - before;
  }
  /// An object with a ShowRoutine, a child with another and a grandchild: a subtree to show.
  /// A hidden one has never been active: its components are made on its first showing.
  ShowRoutine& showable(const std::string& name, bool hidden = false) {
    engine::GameObject& root = make(name);
    if (hidden) root.setActive(false);
    engine::GameObject& child = make(name + " child", &root.transform());
    make(name + " grandchild", &child.transform());
    child.addComponent<ShowRoutine>();
    return root.addComponent<ShowRoutine>();
  }
};

// Each case is work that a level does again and again in play; after warm-up frames doing the
// same, 120 frames of it allocate nothing.
TEST_F(SteadyFrame, RepeatedWorkOfTheSharedMechanismsAllocatesNothing) {
  struct Case {
    const char* name;
    // Builds the scene and returns the work of frame i; `check` then tests it was done.
    std::function<std::function<void(int)>()> setUp;
    std::function<void()> check;
  };
  ShowRoutine* shown = nullptr;
  engine::CallList calls;
  std::vector<engine::Ref<engine::GameObject>> doomed;
  const std::vector<Case> cases = {
      {"an object shown for two frames and hidden for two, starting a routine in each component",
       [&]() -> std::function<void(int)> {
         shown = &showable("Shown");
         return [&](int i) { shown->gameObject().setActive(i / 2 % 2 != 0); };
       },
       [&] {
         EXPECT_GT(shown->shows, 30);
         EXPECT_GT(shown->routinesDone, 0) << "the routines ran";
       }},
      {"objects shown for the first time in play, each starting its first routine",
       [&]() -> std::function<void(int)> {
         for (int i = 0; i < 150; ++i) doomed.emplace_back(showable("Unseen", true).gameObject());
         return [&](int i) {
           if (i >= 30) doomed[static_cast<size_t>(i)]->setActive(true);
         };
       },
       [&] {
         const auto* last = doomed.back()->getComponent<ShowRoutine>();
         EXPECT_EQ(last->shows, 1) << "shown once, in the last frame";
       }},
      {"an activation started again from inside an activation's callback",
       [&]() -> std::function<void(int)> {
         shown = &showable("Nesting");
         engine::GameObject& inner = make("Inner", &shown->transform());
         inner.addComponent<ShowRoutine>();
         shown->toggleOnEnable = &inner;
         return [&](int i) { shown->gameObject().setActive(i / 2 % 2 != 0); };
       },
       [&] { EXPECT_GT(shown->shows, 30); }},
      {"a call list invoked every frame (a game event's response)",
       [&]() -> std::function<void(int)> {
         shown = &showable("Called");
         calls.calls.push_back(
             {shown->gameObject(), "ShowRoutine", "CountACallOfALongishOperationName", {}});
         calls.prepareInvoke();  // as reading or cloning the list does
         return [&](int) { calls.invoke(); };
       },
       [&] { EXPECT_GT(shown->calls, 120); }},
      {"an object destroyed after a delay every frame",
       [&]() -> std::function<void(int)> {
         for (int i = 0; i < 200; ++i) doomed.emplace_back(showable("Doomed").gameObject());
         return [&, next = size_t{0}](int) mutable {
           if (engine::GameObject* o = doomed[next++].get()) world->destroy(*o, 0.01f);
         };
       },
       [&] {
         const auto gone = std::count_if(doomed.begin(), doomed.end(),
                                         [](const auto& o) { return o.get() == nullptr; });
         EXPECT_GE(gone, 140) << "the destructions ran";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls = engine::CallList();
    doomed.clear();
    world = std::make_unique<engine::World>(engine::WorldServices{&log, nullptr, &clock, 1234});
    const std::function<void(int)> work = c.setUp();
    allocationsOver(30, work);  // warm-up: lists grown, frames pooled, the copy of the calls made
    EXPECT_EQ(allocationsOver(120, [&](int i) { work(30 + i); }), 0);
    c.check();
  }
}

TEST_F(SteadyFrame, TheInterfaceDrawListAndTheFrameRecorderAllocateNothingWhenTheyGrow) {
  engine::UiDrawList list;
  engine::FrameTimeRecorder recorder;
  // One draw, then a frame that shows many more, each a turned image with a long path, a dial's
  // points and a line of text: what a HUD appearing after a cut scene does.
  list.add().picture = "ui/a.png";
  const int64_t before = gAllocations.load();
  for (int frame = 0; frame < 3; ++frame) {
    list.clear();
    for (int i = 0; i < 200; ++i) {
      engine::UiDraw& d = list.add();
      d.kind = engine::UiDraw::Kind::Polygon;
      d.picture = "ui/hud/threat_indicator_arrow_tinted.png";
      d.text = "SCORE 000123456  WAVE 12 / 40";
      for (int k = 0; k < 10; ++k) {
        d.polygon.emplace_back(k, i);
        d.polygonUvs.emplace_back(0.5f, 0.5f);
      }
    }
  }
  for (size_t i = 0; i < engine::FrameTimeRecorder::kExactFrames; ++i) recorder.add(0.016);
  EXPECT_EQ(gAllocations.load() - before, 0);
  EXPECT_EQ(list.size(), 200u);
  EXPECT_EQ(recorder.count(), static_cast<int64_t>(engine::FrameTimeRecorder::kExactFrames));
}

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

TEST_F(SteadyFrame, BodiesEnteringAndLeavingTriggersAllocateNothing) {
  // Zones in a row, and bodies that jump into one and out again: every few steps pairs begin
  // and end, so the enters, exits and the record of the sides that got the enter are exercised.
  for (int z = 0; z < 4; ++z) {
    engine::BoxCollider& zone = box("Zone", {10.0f * static_cast<float>(z), 0, 0}, {2, 2, 2});
    zone.isTrigger = true;
    zone.gameObject().addComponent<StayCounter>();
  }
  std::vector<engine::Transform*> movers;
  std::vector<StayCounter*> counters;
  for (int m = 0; m < 8; ++m) {
    engine::BoxCollider& mover = box("Mover", {0, 50, 0}, {0.5f, 0.5f, 0.5f});
    mover.gameObject().addComponent<engine::Rigidbody>().isKinematic = true;
    counters.push_back(&mover.gameObject().addComponent<StayCounter>());
    movers.push_back(&mover.transform());
  }
  auto hop = [&](int i) {
    for (size_t m = 0; m < movers.size(); ++m) {
      const bool inside = (i / 3 + static_cast<int>(m)) % 2 == 0;
      const float x = 10.0f * static_cast<float>((i / 6 + m) % 4);
      movers[m]->setPosition({x, inside ? 0.0f : 50.0f, 0});
    }
  };
  allocationsOver(60, hop);  // every mover in every zone once: lists grown
  int entersBefore = 0;
  for (const StayCounter* c : counters) entersBefore += c->enters;
  EXPECT_EQ(allocationsOver(120, [&](int i) { hop(60 + i); }), 0);
  int enters = 0;
  for (const StayCounter* c : counters) enters += c->enters;
  EXPECT_GT(enters - entersBefore, 100) << "the enters are the work measured";
}

TEST_F(SteadyFrame, ACharacterWalkingAndCastingRaysAllocatesNothing) {
  box("Ground", {0, -0.5f, 0}, {40, 1, 40});
  box("Wall", {0, 1, 4}, {8, 2, 1});
  engine::GameObject& player = make("Player");
  auto& cc = player.addComponent<engine::CharacterController>();
  engine::PhysicsWorld& physics = engine::PhysicsWorld::of(*world);
  int hits = 0;
  // Back and forth along the wall, falling onto the ground, looking at the wall each frame.
  auto walk = [&](int i) {
    const float x = (i / 40) % 2 == 0 ? 0.05f : -0.05f;
    cc.Move({x, cc.isGrounded() ? -0.02f : -0.2f, 0});
    engine::RaycastHit hit;
    if (physics.raycast(player.transform().position() + engine::Vec3(0, 1, 0), {0, 0, 1}, 10,
                        engine::LayerMask{}, hit))
      ++hits;
  };
  allocationsOver(160, walk);  // the mover's and the rays' storage made
  hits = 0;
  EXPECT_EQ(allocationsOver(160, [&](int i) { walk(160 + i); }), 0);
  EXPECT_EQ(hits, 160) << "the rays hit: the work measured";
  EXPECT_TRUE(cc.isGrounded());
}

}  // namespace
