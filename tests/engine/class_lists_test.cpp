// Lookups by class through the world's per-class lists: they must return exactly what a scan of
// every live component with a cast returns, in the same order, whatever happened before.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/scene/world_internal.h"
#include "support/world_fixture.h"

namespace {

/// A second base, away from the Component base, so the lists' cast moves the pointer.
class Tagged {
 public:
  virtual ~Tagged() = default;
  int32_t tagValue = 7;
};

// Left open for derivation, unlike the other component classes here, so a lookup for Base has to
// gather objects of three classes: Base itself, DerivedA and DerivedB.
class Base : public engine::Component {
  LC_COMPONENT(Base)

 public:
  static void describe(engine::ClassBuilder<Base>&) {}
};
LC_DEFINE_CLASS(Base)

class DerivedA final : public Base {
  LC_COMPONENT(DerivedA)

 public:
  static void describe(engine::ClassBuilder<DerivedA>&) {}
};
LC_DEFINE_CLASS(DerivedA)

class DerivedB final : public Base, public Tagged {
  LC_COMPONENT(DerivedB)

 public:
  static void describe(engine::ClassBuilder<DerivedB>&) {}
};
LC_DEFINE_CLASS(DerivedB)

class Other final : public engine::Component, public Tagged {
  LC_COMPONENT(Other)

 public:
  static void describe(engine::ClassBuilder<Other>&) {}
};
LC_DEFINE_CLASS(Other)

/// What findObjectsOfType returned before the lists: every live component, cast one by one.
template <class T>
std::vector<T*> scan(const engine::World& w) {
  std::vector<T*> out;
  for (engine::Component* c : engine::WorldInternal::liveComponents(w)) {
    // A disabled component passes, since only destruction and the activity of its object within
    // the hierarchy are asked. A lookup that left disabled ones out would differ from this.
    if (c->isDestroyed() || !c->gameObject().activeInHierarchy()) continue;
    // Tagged is unrelated to Component, so this must be a dynamic cast: it steps sideways inside
    // the object, from the Component part to the Tagged part, and gives null for a class that has
    // none.
    if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
  }
  return out;
}

// Compares vectors of pointers, so a missing entry, a different order, a duplicate or a pointer to
// the wrong part of the object each fail. The single lookup must give the first entry of the same
// list, or null when it is empty.
template <class T>
void expectSameAsScan(const engine::World& w, const std::string& when) {
  const std::vector<T*> expected = scan<T>(w);
  EXPECT_EQ(w.findObjectsOfType<T>(), expected) << when;
  EXPECT_EQ(w.findObjectOfType<T>(), expected.empty() ? nullptr : expected.front()) << when;
}

// Each of the two scenes brings one root with a DerivedA and one child with an Other and a
// DerivedB, so a single load changes several lists at once.
class ClassLists : public testing_support::WorldFixture {
 protected:
  ClassLists() {
    engine::WorldInternal::setBuildList(world->scenes(), {"One", "Two"});
    for (const char* name : {"One", "Two"})
      engine::WorldInternal::registerScene(world->scenes(), name, [name](engine::World& w) {
        auto& root = w.createPrototype(std::string(name) + "Root");
        root.addComponent<DerivedA>();
        auto& child = w.createPrototype("Child", &root.transform());
        child.addComponent<Other>();
        child.addComponent<DerivedB>();
        return std::vector<engine::GameObject*>{&root};
      });
  }

  // The classes asked for from the start; DerivedB's list is made only halfway through.
  void checkAll(const std::string& when, bool withLate) {
    expectSameAsScan<Base>(*world, when);
    expectSameAsScan<DerivedA>(*world, when);
    expectSameAsScan<Other>(*world, when);
    expectSameAsScan<Tagged>(*world, when);
    expectSameAsScan<engine::Component>(*world, when);
    if (withLate) expectSameAsScan<DerivedB>(*world, when);
  }

  void addRandomComponent(engine::GameObject& o, std::mt19937& rng) {
    switch (rng() % 4) {
      case 0: o.addComponent<Base>(); break;
      case 1: o.addComponent<DerivedA>(); break;
      case 2: o.addComponent<DerivedB>(); break;
      default: o.addComponent<Other>(); break;
    }
  }

  // Clears out references whose object is gone before drawing, so a returned pointer names an
  // object that still exists. With nothing left it returns null without drawing a number, and the
  // steps must accept null.
  engine::GameObject* pick(std::mt19937& rng) {
    std::erase_if(objects, [](const engine::Ref<engine::GameObject>& r) { return !r; });
    if (objects.empty()) return nullptr;
    return objects[rng() % objects.size()].get();
  }

  // References rather than plain pointers, because a step can destroy an object together with its
  // children, or load a scene over it, without touching this list. Only objects made or cloned by
  // the random steps are entered.
  std::vector<engine::Ref<engine::GameObject>> objects;
};

// The expected addresses come from static_cast, which applies the offset known at compile time;
// the lookup starts from a Component and has to arrive at the same place.
TEST_F(ClassLists, CastPointsAtTheClassInsideTheComponent) {
  engine::GameObject& o = make("O");
  auto& other = o.addComponent<Other>();
  auto& b = o.addComponent<DerivedB>();
  const std::vector<Tagged*> tagged = world->findObjectsOfType<Tagged>();
  ASSERT_EQ(tagged.size(), 2u);
  EXPECT_EQ(tagged[0], static_cast<Tagged*>(&other));
  EXPECT_EQ(tagged[1], static_cast<Tagged*>(&b));
  EXPECT_EQ(tagged[1]->tagValue, 7);
  // A component of a type whose place was already found goes straight into the list.
  auto& second = make("P").addComponent<Other>();
  EXPECT_EQ(world->findObjectsOfType<Tagged>().back(), static_cast<Tagged*>(&second));
}

TEST_F(ClassLists, DisabledComponentsAreFoundInactiveObjectsAreNot) {
  engine::GameObject& o = make("O");
  auto& a = o.addComponent<DerivedA>();
  a.setEnabled(false);
  EXPECT_EQ(world->findObjectOfType<Base>(), &a);  // as the scan: enabled or not
  o.setActive(false);
  EXPECT_EQ(world->findObjectOfType<Base>(), nullptr);
  o.setActive(true);
  EXPECT_EQ(world->findObjectOfType<Base>(), &a);
  world->destroy(o);
  EXPECT_EQ(world->findObjectOfType<Base>(), &a);  // until the end of the frame
  frames(1);
  EXPECT_EQ(world->findObjectOfType<Base>(), nullptr);
  // Prototypes never take part.
  world->createPrototype("Proto").addComponent<DerivedA>();
  EXPECT_EQ(world->findObjectOfType<Base>(), nullptr);
  checkAll("after the prototype", true);
}

// Creates, destructions (at once, at the end of the frame, later, of components), activity and
// enabled changes, reparenting, clones and scene loads in a seeded random order, checked
// against the scan after every step.
TEST_F(ClassLists, LookupsMatchTheScanThroughAnyHistory) {
  // The generator's sequence is fixed by the C++ standard, and plain remainders are used instead
  // of the library's distributions, whose results differ between implementations, so a failing
  // step can be reproduced by its number.
  std::mt19937 rng(20240611);
  engine::GameObject& proto = world->createPrototype("Proto");
  proto.addComponent<DerivedB>();
  engine::GameObject& protoChild = world->createPrototype("ProtoChild", &proto.transform());
  protoChild.addComponent<Other>();
  protoChild.addComponent<DerivedA>();
  ASSERT_TRUE(world->scenes().loadSceneNow("One"));
  checkAll("start", false);
  for (int step = 0; step < 600; ++step) {
    // Steps 0 to 299 leave DerivedB unasked; from 300 on its list has to take in components
    // already in the world and then follow the changes.
    const bool late = step >= 300;
    const unsigned op = rng() % 13;
    std::string what = "step " + std::to_string(step) + " op " + std::to_string(op);
    engine::GameObject* target = pick(rng);
    switch (op) {
      case 0:
      case 1: {
        engine::GameObject* parent = (rng() % 2) ? target : nullptr;
        engine::GameObject& o = make("N", parent ? &parent->transform() : nullptr);
        const int n = static_cast<int>(rng() % 3) + 1;
        for (int i = 0; i < n; ++i) addRandomComponent(o, rng);
        objects.emplace_back(&o);
        break;
      }
      case 2:
        // Only the root of the clone is entered; its child, with an Other and a DerivedA, comes
        // and goes with it.
        if (engine::GameObject* c = world->instantiate(proto)) objects.emplace_back(c);
        break;
      case 3:
        if (target) world->destroyNow(*target);
        break;
      case 4:
        if (target) world->destroy(*target, (rng() % 2) ? 0.0f : 0.05f);
        break;
      case 5:
        // Entry 0 is never picked. The size check also keeps the remainder from dividing by zero:
        // with three components the index is 1 plus 0 or 1.
        if (target && target->components().size() > 1) {
          engine::Component* c =
              target->components()[1 + rng() % (target->components().size() - 1)];
          (rng() % 2) ? world->destroyNow(*c) : world->destroy(*c);
        }
        break;
      case 6:
        if (target) target->setActive(!target->activeSelf());
        break;
      case 7:
        if (target && target->components().size() > 1) {
          engine::Component* c =
              target->components()[1 + rng() % (target->components().size() - 1)];
          c->setEnabled(!c->enabled());
        }
        break;
      case 8:
        if (target) addRandomComponent(*target, rng);
        break;
      case 9: {
        engine::GameObject* parent = pick(rng);
        if (target && parent && parent != target &&
            !parent->transform().isChildOf(target->transform()))
          target->transform().setParent(&parent->transform());
        break;
      }
      case 10:
        if (rng() % 4 == 0) {
          // Drawn ahead of the call because C++ leaves the order of evaluating arguments open, and
          // two draws inside it could swap.
          const bool single = rng() % 2;
          ASSERT_TRUE(world->scenes().loadScene(
              (rng() % 2) ? "One" : "Two",
              single ? engine::LoadMode::Single : engine::LoadMode::Additive));
          what += single ? " single load" : " additive load";
        }
        break;
      case 11:
        if (target && !target->transform().parent() && rng() % 4 == 0)
          world->keepAcrossLoads(*target);
        break;
      default: frames(1 + static_cast<int>(rng() % 3)); break;
    }
    checkAll(what, late);
    // Stops at the first failing step: once a list is wrong, the failures of later steps would
    // bury the one that broke it.
    if (HasFailure()) return;
  }
  frames(2);
  checkAll("end", true);
}

}  // namespace
