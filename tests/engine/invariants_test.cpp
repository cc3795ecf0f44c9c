// The engine's debug assertions (engine/core/assert.h): a dereferenced null or stale reference,
// a handle slot freed twice, a frame run or an application event posted from inside a frame or
// a load, and scene loads performed anywhere but between frames or at the end of one. They abort in
// builds without NDEBUG (the sanitizer build among them); release builds compile them out, so the
// cases whose release behaviour is defined check it there and the others are skipped.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/core/assert.h"
#include "engine/scene/world_internal.h"
#include "support/world_fixture.h"

namespace {

// Runs `action` from its next onUpdate, once.
class OnUpdate final : public engine::Component {
  LC_COMPONENT(OnUpdate)

 public:
  static void describe(engine::ClassBuilder<OnUpdate>&) {}
  void onUpdate() override {
    if (auto a = std::exchange(action, nullptr)) a(*this);
  }
  std::function<void(OnUpdate&)> action;
};
LC_DEFINE_CLASS(OnUpdate)

// Created by a scene load: runs a frame, or performs the pending loads, from its onCreate.
class FrameFromCreate final : public engine::Component {
  LC_COMPONENT(FrameFromCreate)

 public:
  static void describe(engine::ClassBuilder<FrameFromCreate>&) {}
  void onCreate() override { world().runFrame(1.0f / 60); }
};
LC_DEFINE_CLASS(FrameFromCreate)

class LoadsFromCreate final : public engine::Component {
  LC_COMPONENT(LoadsFromCreate)

 public:
  static void describe(engine::ClassBuilder<LoadsFromCreate>&) {}
  void onCreate() override { engine::WorldInternal::performPendingLoads(world().scenes()); }
};
LC_DEFINE_CLASS(LoadsFromCreate)

class Invariants : public testing_support::WorldFixture {
 protected:
  Invariants() {
    // Death tests start the test binary afresh rather than fork a process that may hold
    // threads; the sanitizer runtime is at home in either.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  // A scene "Loaded" whose one object carries component C.
  template <class C>
  void sceneWith() {
    engine::WorldInternal::registerScene(world->scenes(), "Loaded", [](engine::World& w) {
      auto& root = w.createPrototype("Root");
      root.addComponent<C>();
      return std::vector<engine::GameObject*>{&root};
    });
  }
  // Runs `action` from an onUpdate of the next frame.
  void fromUpdate(std::function<void(OnUpdate&)> action) {
    make("Updater").addComponent<OnUpdate>().action = std::move(action);
    frames(1);
  }
};

TEST_F(Invariants, DereferencingANullOrDestroyedRefIsCaught) {
  engine::Ref<engine::GameObject> none;
  EXPECT_DEBUG_DEATH((void)none.operator->(), "dereferenced a null Ref");

  engine::GameObject& gone = make("Gone");
  engine::Ref<engine::GameObject> object = gone;
  engine::Ref<OnUpdate> component = gone.addComponent<OnUpdate>();
  ASSERT_NE(object.operator->(), nullptr);
  world->destroyNow(gone);
  frames(1);
  make("Reuses the freed slots").addComponent<OnUpdate>();
  EXPECT_DEBUG_DEATH((void)object.operator->(), "dereferenced a Ref whose target was destroyed");
  EXPECT_DEBUG_DEATH((void)component.operator->(), "dereferenced a Ref whose target was destroyed");
  if constexpr (engine::kAssertionsEnabled) {
    EXPECT_DEATH((void)&*none, "dereferenced a null Ref");
    EXPECT_DEATH((void)&*component, "dereferenced a Ref whose target was destroyed");
  } else {
    EXPECT_EQ(none.operator->(), nullptr);
    EXPECT_EQ(object.operator->(), nullptr);
    EXPECT_EQ(component.operator->(), nullptr);
  }
}

TEST_F(Invariants, FreeingAHandleSlotTwiceIsCaught) {
  engine::HandleTable table;
  OnUpdate target;
  const engine::ComponentId id = table.addComponent(&target);
  table.removeComponent(id);
  EXPECT_DEBUG_DEATH(table.removeComponent(id), "a handle slot freed twice");
  EXPECT_EQ(table.component(id), nullptr);
}

TEST_F(Invariants, ARunFrameFromInsideAFrameOrALoadIsCaught) {
  if (!engine::kAssertionsEnabled) GTEST_SKIP() << "assertions are compiled out of this build";
  EXPECT_DEATH(fromUpdate([](OnUpdate& c) { c.world().runFrame(kFrame); }),
               "runFrame called from inside a frame or a scene load");
  sceneWith<FrameFromCreate>();
  EXPECT_DEATH((void)world->scenes().loadSceneNow("Loaded"),
               "runFrame called from inside a frame or a scene load");
}

TEST_F(Invariants, AnAppEventPostedFromInsideAFrameIsCaughtOrRefused) {
  auto post = [](OnUpdate& c) { c.world().postAppEvent(engine::AppEvent::DidEnterBackground); };
  if (engine::kAssertionsEnabled) {
    EXPECT_DEATH(fromUpdate(post), "postAppEvent called from inside a frame or a scene load");
    return;
  }
  fromUpdate(post);
  EXPECT_FALSE(world->inBackground());
  EXPECT_TRUE(capture->containsFragment(
      "app event DidEnterBackground refused: posted from inside a frame or a scene load"));
}

TEST_F(Invariants, ScenesLoadOnlyBetweenFramesOrAtTheEndOfOne) {
  if (!engine::kAssertionsEnabled) GTEST_SKIP() << "assertions are compiled out of this build";
  EXPECT_DEATH(fromUpdate([](OnUpdate& c) {
                 engine::WorldInternal::performPendingLoads(c.world().scenes());
               }),
               "scene loads performed during the frame instead of at its end");
  sceneWith<LoadsFromCreate>();
  EXPECT_DEATH((void)world->scenes().loadSceneNow("Loaded"),
               "scene loads performed from inside a scene load");
}

}  // namespace
