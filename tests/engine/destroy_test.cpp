// Handles read absent once their target is destroyed; destruction from inside any callback is
// safe (the sanitizer build proves there is no use after free).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/scene/world_internal.h"
#include "support/world_fixture.h"

namespace {

// Runs a configurable action from one chosen hook.
class Actor final : public engine::Component {
  LC_COMPONENT(Actor)

 public:
  static void describe(engine::ClassBuilder<Actor>&) {}
  std::string when;
  std::function<void(Actor&)> action;
  int updates = 0;

  void onCreate() override { run("create"); }
  void onEnable() override { run("enable"); }
  void onStart() override { run("start"); }
  void onUpdate() override {
    ++updates;
    run("update");
  }
  void onFixedUpdate() override { run("fixed"); }
  void onLateUpdate() override { run("late"); }
  void onDisable() override { run("disable"); }
  void onDestroy() override { run("destroy"); }

 private:
  void run(const char* hook) {
    if (when == hook && action) {
      auto a = action;
      a(*this);
    }
  }
};
LC_DEFINE_CLASS(Actor)

class Destroy : public testing_support::WorldFixture {};

TEST_F(Destroy, HandlesReadAbsentAfterDestroyNow) {
  engine::GameObject& o = make("O");
  auto& a = o.addComponent<Actor>();
  engine::Ref<engine::GameObject> ro = &o;
  engine::Ref<Actor> ra = &a;
  engine::Ref<engine::Transform> rt = &o.transform();
  world->destroyNow(o);
  EXPECT_FALSE(ro);
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rt);
  EXPECT_TRUE(ro.wasSet());
  // A new object reusing the slot does not revive the old handle.
  engine::GameObject& fresh = make("Fresh");
  EXPECT_EQ(ro.get(), nullptr);
  EXPECT_NE(engine::Ref<engine::GameObject>(&fresh).get(), nullptr);
}

TEST_F(Destroy, DeferredDestroyHappensAtTheEndOfTheFrame) {
  engine::GameObject& o = make("O");
  auto& a = o.addComponent<Actor>();
  engine::Ref<engine::GameObject> ro = &o;
  bool aliveInLate = false;
  a.when = "update";
  a.action = [&](Actor& self) { world->destroy(self.gameObject()); };
  auto& watcher = make("W").addComponent<Actor>();
  watcher.when = "late";
  watcher.action = [&](Actor&) { aliveInLate = static_cast<bool>(ro); };
  frames(1);
  EXPECT_TRUE(aliveInLate);
  EXPECT_FALSE(ro);
}

TEST_F(Destroy, DelayedDestroyFollowsGameTime) {
  engine::GameObject& o = make("O");
  engine::Ref<engine::GameObject> ro = &o;
  world->destroy(o, 0.5f);
  advance(0.45f);
  EXPECT_TRUE(ro);
  world->time().setTimeScale(0);
  advance(2.0f);
  EXPECT_TRUE(ro) << "a paused game does not run the delay";
  world->time().setTimeScale(1);
  advance(0.1f);
  EXPECT_FALSE(ro);
}

struct Case {
  const char* hook;
  const char* target;  // "self", "object", "other", "parent"
};

class DestroyDuringCallback : public Destroy, public ::testing::WithParamInterface<Case> {};

TEST_P(DestroyDuringCallback, IsSafeAndTakesEffect) {
  const Case c = GetParam();
  engine::GameObject& parent = world->createPrototype("Parent");
  engine::GameObject& proto = world->createPrototype("Obj", &parent.transform());
  proto.addComponent<Actor>();
  proto.addComponent<Actor>();  // a second component on the same object keeps being called
  engine::GameObject& other = make("Other");
  other.addComponent<Actor>();
  engine::Ref<engine::GameObject> otherRef = &other;

  engine::GameObject* p = world->instantiate(parent);
  engine::GameObject& obj = p->transform().child(0)->gameObject();
  engine::Ref<engine::GameObject> objRef = &obj;
  engine::Ref<engine::GameObject> parentRef = p;
  // Arm the first actor; creation and enabling were already done, so re-activate for them.
  Actor* first = obj.getComponent<Actor>();
  first->when = c.hook;
  first->action = [&, target = std::string(c.target)](Actor& self) {
    if (target == "self") world->destroyNow(self);
    if (target == "object") world->destroyNow(self.gameObject());
    if (target == "other" && otherRef) world->destroyNow(*otherRef);
    if (target == "parent" && parentRef) world->destroyNow(*parentRef);
  };
  if (std::string(c.hook) == "create" || std::string(c.hook) == "enable") {
    // Re-run creation on a clone that carries the armed action from the start.
    obj.setActive(false);
    obj.setActive(true);
  }
  frames(3);
  if (std::string(c.hook) == "disable") obj.setActive(false);
  if (std::string(c.hook) == "destroy" && objRef) world->destroyNow(*objRef);
  frames(2);
  const std::string target = c.target;
  if (target == "object" || target == "parent") {
    EXPECT_FALSE(objRef);
  }
  if (target == "parent") {
    EXPECT_FALSE(parentRef);
  }
  if (target == "other") {
    EXPECT_FALSE(otherRef);
  }
  if (target == "self" && objRef) {
    EXPECT_EQ(objRef->getComponents<Actor>().size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllHooks, DestroyDuringCallback,
    ::testing::Values(Case{"enable", "self"}, Case{"enable", "object"}, Case{"start", "object"},
                      Case{"start", "parent"}, Case{"update", "self"}, Case{"update", "object"},
                      Case{"update", "other"}, Case{"update", "parent"}, Case{"fixed", "object"},
                      Case{"fixed", "other"}, Case{"late", "object"}, Case{"late", "parent"},
                      Case{"disable", "object"}, Case{"disable", "other"}, Case{"destroy", "other"},
                      Case{"destroy", "parent"}),
    [](const auto& info) { return std::string(info.param.hook) + "_" + info.param.target; });

TEST_F(Destroy, SecondComponentOfDestroyedObjectIsNotUpdatedAfterwards) {
  engine::GameObject& o = make("O");
  auto& a = o.addComponent<Actor>();
  auto& b = o.addComponent<Actor>();
  engine::Ref<Actor> rb = &b;
  a.when = "update";
  a.action = [&](Actor& self) { world->destroyNow(self.gameObject()); };
  frames(1);
  EXPECT_FALSE(rb);
  EXPECT_EQ(engine::WorldInternal::handles(*world).liveObjects(), 0u);
}

TEST_F(Destroy, TransformCannotBeRemovedAlone) {
  engine::GameObject& o = make("O");
  world->destroyNow(o.transform());
  EXPECT_TRUE(capture->containsFragment("cannot be removed"));
  EXPECT_FALSE(o.isDestroyed());
}

TEST_F(Destroy, ChildrenGoWithTheirParent) {
  engine::GameObject& p = make("P");
  engine::GameObject& c = make("C", &p.transform());
  engine::Ref<engine::GameObject> rc = &c;
  world->destroyNow(p);
  EXPECT_FALSE(rc);
  EXPECT_EQ(world->find("C"), nullptr);
}

// A component destroyed before its object (in the same frame, or from a callback of the object's
// own destruction), and an object destroyed from a callback of its child's: each handle is freed
// once and each onDestroy runs once. A slot freed twice would later be handed to two new targets,
// the first of which would then read absent while it lives.
TEST_F(Destroy, DestructionsThatOverlapFreeEachHandleOnce) {
  std::map<std::string, int> destroyed;
  auto counted = [&](engine::GameObject& o, const char* name) -> Actor& {
    Actor& a = o.addComponent<Actor>();
    a.when = "destroy";
    a.action = [&destroyed, name](Actor&) { ++destroyed[name]; };
    return a;
  };
  // 1: the component, then its object, both at the end of the frame.
  engine::GameObject& first = make("First");
  world->destroy(counted(first, "first"));
  world->destroy(first);
  // 2: a child whose destruction destroys its parent.
  engine::GameObject& parent = make("Parent");
  counted(parent, "parent");
  engine::GameObject& child = make("Child", &parent.transform());
  Actor& trigger = counted(child, "child");
  trigger.action = [&, ref = engine::Ref<engine::GameObject>(parent)](Actor&) {
    ++destroyed["child"];
    if (ref) world->destroyNow(*ref);
  };
  // 3: a component whose onDestroy destroys the next component of its object.
  engine::GameObject& pair = make("Pair");
  Actor& a = counted(pair, "a");
  engine::Ref<Actor> b = &counted(pair, "b");
  a.action = [&](Actor&) {
    ++destroyed["a"];
    if (b) world->destroyNow(*b);
  };
  world->destroyNow(child);
  world->destroyNow(pair);
  frames(1);
  EXPECT_EQ(destroyed, (std::map<std::string, int>{
                           {"a", 1}, {"b", 1}, {"child", 1}, {"first", 1}, {"parent", 1}}));

  std::vector<engine::Ref<Actor>> fresh;
  for (int i = 0; i < 12; ++i) fresh.emplace_back(make("Fresh").addComponent<Actor>());
  for (const engine::Ref<Actor>& r : fresh) EXPECT_TRUE(r) << "a slot was handed out twice";
  frames(1);
  EXPECT_EQ(engine::WorldInternal::handles(*world).liveObjects(), fresh.size());
}

}  // namespace
