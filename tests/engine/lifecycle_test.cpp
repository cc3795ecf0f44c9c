// Lifecycle order of components: creation, enabling, start, updates, disabling, destruction.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "engine/scene/world_internal.h"
#include "support/world_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks the exact order of component hooks by running a world frame by frame and comparing what
// was journalled with an expected list. Recorder components append "label.hook" to one Journal
// held as a service of the world, and the fixture keeps a reference to its lines so that a test
// can clear them between steps. Tests usually put labelled recorders on a prototype, instantiate
// it and run frames. Physics steps follow accumulated time, so whether "fixed" is expected depends
// on how many frames have already run.
struct Journal {
  std::vector<std::string> lines;
};

// Writes "label.hook" for every call into the world's journal; a hook can be given an action.
class Recorder final : public engine::Component {
  LC_COMPONENT(Recorder)

 public:
  // Tests label the prototype's recorder, and its clones journal under that same label.
  static void describe(engine::ClassBuilder<Recorder>& b) { b.field("label", &Recorder::label); }
  std::string label = "?";
  // Runs inside the hook that was just journalled, so a test can change the world in the middle of
  // a pass.
  std::function<void(const std::string&)> action;

  void onCreate() override { note("create"); }
  void onEnable() override { note("enable"); }
  void onDisable() override { note("disable"); }
  void onStart() override { note("start"); }
  void onUpdate() override { note("update"); }
  void onFixedUpdate() override { note("fixed"); }
  void onLateUpdate() override { note("late"); }
  void onDestroy() override { note("destroy"); }

 private:
  void note(const std::string& hook) {
    // The line is written before the action runs, so whatever the action causes is journalled
    // after the hook that caused it.
    world().service<Journal>().lines.push_back(label + "." + hook);
    if (action) action(hook);
  }
};
LC_DEFINE_CLASS(Recorder)

class Lifecycle : public testing_support::WorldFixture {
 protected:
  // Recorders reach the same Journal through world().service, so this reference sees their lines;
  // clearing the vector leaves the reference valid.
  Lifecycle() : journal(world->service<Journal>().lines) {}
  Recorder& rec(engine::GameObject& o, const std::string& label) {
    auto& r = o.addComponent<Recorder>();
    r.label = label;
    return r;
  }
  std::vector<std::string>& journal;
};

TEST_F(Lifecycle, CloneRunsCreationInPreOrderThenStartBeforeFirstUpdate) {
  engine::GameObject& root = world->createPrototype("Root");
  engine::GameObject& child = world->createPrototype("Child", &root.transform());
  rec(root, "a");
  rec(root, "b");
  rec(child, "c");
  ASSERT_NE(world->instantiate(root), nullptr);
  // Each component is enabled right after its own creation, before the next one is created, and
  // the parent's components come before the child's.
  EXPECT_THAT(journal,
              ElementsAre("a.create", "a.enable", "b.create", "b.enable", "c.create", "c.enable"));
  journal.clear();
  // 1/60 s is less than one physics step (0.02 s): the first frame has no fixed update.
  frames(1);
  // Every component finishes one hook before any begins the next: all starts, then all updates,
  // then all late updates.
  EXPECT_THAT(journal, ElementsAre("a.start", "b.start", "c.start", "a.update", "b.update",
                                   "c.update", "a.late", "b.late", "c.late"));
  journal.clear();
  frames(1);  // 2/60 s: one physics step is due
  EXPECT_THAT(journal, ElementsAre("a.fixed", "b.fixed", "c.fixed", "a.update", "b.update",
                                   "c.update", "a.late", "b.late", "c.late"));
}

TEST_F(Lifecycle, DisabledComponentIsCreatedButStartsOnlyOnceEnabled) {
  engine::GameObject& proto = world->createPrototype("P");
  rec(proto, "x").setEnabled(false);
  engine::GameObject* o = world->instantiate(proto);
  frames(3);
  // Three frames pass without a start or an update, yet creation has already happened.
  EXPECT_THAT(journal, ElementsAre("x.create"));
  journal.clear();
  o->getComponent<Recorder>()->setEnabled(true);
  frames(1);
  // The fourth frame ends at 4/60 s, about 0.067 s. Steps at 0.02 s and 0.04 s fell in earlier
  // frames, so only the one at 0.06 s is due here, and start still precedes it.
  EXPECT_THAT(journal, ElementsAre("x.enable", "x.start", "x.fixed", "x.update", "x.late"));
}

TEST_F(Lifecycle, InactiveObjectIsCreatedOnFirstActivationOnly) {
  engine::GameObject& proto = world->createPrototype("P");
  proto.setActive(false);
  rec(proto, "x");
  engine::GameObject* o = world->instantiate(proto);
  frames(2);
  EXPECT_TRUE(journal.empty());
  o->setActive(true);
  o->setActive(false);
  o->setActive(true);
  // The second activation only enables, since creation happens once. No frame runs after the first
  // activation, so no start appears.
  EXPECT_THAT(journal, ElementsAre("x.create", "x.enable", "x.disable", "x.enable"));
}

TEST_F(Lifecycle, DeactivatingParentDisablesChildrenAndKeepsStartOnce) {
  engine::GameObject& proto = world->createPrototype("P");
  engine::GameObject& kid = world->createPrototype("K", &proto.transform());
  rec(proto, "p");
  rec(kid, "k");
  engine::GameObject* o = world->instantiate(proto);
  frames(1);
  journal.clear();
  o->setActive(false);
  EXPECT_THAT(journal, ElementsAre("p.disable", "k.disable"));
  EXPECT_FALSE(o->transform().child(0)->gameObject().activeInHierarchy());
  // The child's own flag survives its parent's deactivation, so reactivating the parent is enough
  // to enable the child again.
  EXPECT_TRUE(o->transform().child(0)->gameObject().activeSelf());
  journal.clear();
  o->setActive(true);
  frames(1);  // 2/60 s: one physics step; no second start
  EXPECT_THAT(journal, ElementsAre("p.enable", "k.enable", "p.fixed", "k.fixed", "p.update",
                                   "k.update", "p.late", "k.late"));
}

TEST_F(Lifecycle, DestroyCallsDisableThenDestroyAndOnlyForCreatedComponents) {
  engine::GameObject& proto = world->createPrototype("P");
  engine::GameObject& kid = world->createPrototype("K", &proto.transform());
  kid.setActive(false);
  rec(proto, "p");
  rec(kid, "k");
  engine::GameObject* o = world->instantiate(proto);
  journal.clear();
  world->destroyNow(*o);
  // The inactive child was never created, so it gets neither a disable nor a destroy.
  EXPECT_THAT(journal, ElementsAre("p.disable", "p.destroy"));
}

TEST_F(Lifecycle, ObjectsOfOneLoadSeeEachOtherActiveDuringCreation) {
  // The second root is already active in the hierarchy when the first one's onCreate runs.
  bool sawOther = false;
  engine::WorldInternal::registerScene(world->scenes(), "S", [&](engine::World& w) {
    auto& a = w.createPrototype("A");
    auto& b = w.createPrototype("B");
    rec(a, "a");
    rec(b, "b");
    return std::vector<engine::GameObject*>{&a, &b};
  });
  ASSERT_TRUE(world->scenes().loadScene("S"));
  journal.clear();
  frames(1);  // load happens at the end of this frame
  for (auto* r : world->findObjectsOfType<Recorder>())
    if (r->label == "a") sawOther = world->find("B") != nullptr;
  EXPECT_TRUE(sawOther);
  // The load comes after this frame's passes, so creation and enabling are journalled but no start
  // yet.
  EXPECT_THAT(journal, ElementsAre("a.create", "a.enable", "b.create", "b.enable"));
}

TEST_F(Lifecycle, ComponentAddedToActiveObjectIsCreatedAtOnce) {
  engine::GameObject& o = make("O");
  rec(o, "x");  // the label is set after creation: the journal shows the default one
  EXPECT_THAT(journal, ElementsAre("?.create", "?.enable"));
}

TEST_F(Lifecycle, InstantiateRunsTheCloneCreationAtOnceAndItStartsInTheSamePass) {
  engine::GameObject& inner = world->createPrototype("Inner");
  rec(inner, "inner");
  Recorder& spawner = rec(make("Spawner"), "s");
  // Drops the create and enable lines the spawner wrote when it was added to a live object.
  journal.clear();
  spawner.action = [&](const std::string& hook) {
    // The action is called for every hook; without this filter each update and late update would
    // spawn another clone.
    if (hook != "start") return;
    EXPECT_NE(world->instantiate(inner), nullptr);
    // Marks the moment instantiate has returned: the clone's create and enable lines must stand
    // before it.
    journal.push_back("instantiated");
  };
  frames(1);
  // The clone joins the start pass already under way, so it also gets its first update and late
  // update in this frame.
  EXPECT_THAT(journal,
              ElementsAre("s.start", "inner.create", "inner.enable", "instantiated", "inner.start",
                          "s.update", "inner.update", "s.late", "inner.late"));
}

TEST_F(Lifecycle, ComponentCreatedDuringUpdateStartsAndUpdatesNextFrame) {
  engine::GameObject& inner = world->createPrototype("Inner");
  rec(inner, "inner");
  Recorder& spawner = rec(make("Spawner"), "s");
  // Gets the spawner's own start out of the way, so the journal below begins with an ordinary
  // frame.
  frames(1);
  journal.clear();
  // Two frames follow, each with an update; the flag keeps the second from spawning another clone.
  bool once = false;
  spawner.action = [&](const std::string& hook) {
    if (hook == "update" && !once) {
      once = true;
      EXPECT_NE(world->instantiate(inner), nullptr);
    }
  };
  frames(2);
  // Frames end at 2/60 s and 3/60 s: each has one physics step (at 0.02 s and 0.04 s).
  EXPECT_THAT(journal, ElementsAre("s.fixed", "s.update", "inner.create", "inner.enable", "s.late",
                                   "inner.start", "s.fixed", "inner.fixed", "s.update",
                                   "inner.update", "s.late", "inner.late"));
}

}  // namespace
