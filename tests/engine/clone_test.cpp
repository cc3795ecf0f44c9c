// Cloning templates and live objects: values copied, internal references redirected.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/world_fixture.h"

namespace {

// Builds small hierarchies whose components refer to objects inside and outside them, clones them
// and checks where the references of the copy lead. Wave and Holder declare their fields through
// describe, and the clone works from those declarations, following references in single fields, in
// lists and in records held in a list. The sources are templates as well as live objects, placed
// at a position or under a parent. Refusals are checked too: a clone under its own source, and the
// clone of a destroyed object.
struct Wave {
  LC_RECORD(Wave)
  static void describe(engine::ClassBuilder<Wave>& b) {
    b.field("count", &Wave::count).field("target", &Wave::target);
  }
  int32_t count = 0;
  engine::Ref<engine::Transform> target;
};

class Holder final : public engine::Component {
  LC_COMPONENT(Holder)

 public:
  static void describe(engine::ClassBuilder<Holder>& b) {
    b.field("inner", &Holder::inner)
        .field("outer", &Holder::outer)
        .field("peer", &Holder::peer)
        .field("list", &Holder::list)
        .field("waves", &Holder::waves)
        .field("speed", &Holder::speed)
        .field("name", &Holder::name);
  }
  engine::Ref<engine::GameObject> inner;
  engine::Ref<engine::Transform> outer;
  // A reference to a component rather than to an object: the clone has to find the matching
  // component on the copy of the object that carries it.
  engine::Ref<Holder> peer;
  std::vector<engine::Ref<engine::GameObject>> list;
  std::vector<Wave> waves;
  float speed = 1;
  std::string name;
  int runtimeOnly = 0;  // not declared: a clone starts from the default
};
LC_DEFINE_CLASS(Holder)

class Clone : public testing_support::WorldFixture {};

TEST_F(Clone, InternalReferencesPointToTheCopyAndExternalOnesStay) {
  engine::GameObject& outside = make("Outside");
  engine::GameObject& root = world->createPrototype("Root");
  engine::GameObject& muzzle = world->createPrototype("Muzzle", &root.transform());
  auto& h = root.addComponent<Holder>();
  auto& hm = muzzle.addComponent<Holder>();
  h.inner = &muzzle;
  h.outer = &outside.transform();
  h.peer = &hm;
  h.list = {&muzzle, &outside, &root};
  // Each reference sits in a record inside a list, two levels below the component: the first names
  // the muzzle and has to move, the second names the outside object and has to stay.
  h.waves = {Wave{3, &muzzle.transform()}, Wave{4, &outside.transform()}};
  h.speed = 7.5f;
  h.name = "gun";
  h.runtimeOnly = 9;
  root.setTag("Enemy");
  root.setLayer(9);
  muzzle.transform().setLocalPosition({0, 1, 2});

  engine::GameObject* c = world->instantiate(root, {10, 0, 0}, engine::Quat(1, 0, 0, 0));
  ASSERT_NE(c, nullptr);
  engine::GameObject& cm = c->transform().child(0)->gameObject();
  auto* ch = c->getComponent<Holder>();
  EXPECT_EQ(ch->inner.get(), &cm);
  EXPECT_EQ(ch->outer.get(), &outside.transform());
  EXPECT_EQ(ch->peer.get(), cm.getComponent<Holder>());
  ASSERT_EQ(ch->list.size(), 3u);
  EXPECT_EQ(ch->list[0].get(), &cm);
  EXPECT_EQ(ch->list[1].get(), &outside);
  EXPECT_EQ(ch->list[2].get(), c);
  ASSERT_EQ(ch->waves.size(), 2u);
  EXPECT_EQ(ch->waves[0].count, 3);
  EXPECT_EQ(ch->waves[0].target.get(), &cm.transform());
  EXPECT_EQ(ch->waves[1].target.get(), &outside.transform());
  EXPECT_EQ(ch->speed, 7.5f);
  EXPECT_EQ(ch->name, "gun");
  EXPECT_EQ(ch->runtimeOnly, 0);
  EXPECT_EQ(c->tag(), "Enemy");
  EXPECT_EQ(c->layer(), 9);
  // The muzzle's local (0, 1, 2) is added to the root's (10, 0, 0), as the given rotation turns
  // nothing.
  EXPECT_EQ(cm.transform().position(), engine::Vec3(10, 1, 2));
  EXPECT_TRUE(c->activeInHierarchy());
  EXPECT_FALSE(root.activeInHierarchy()) << "templates never become active";
}

// Many objects, as in a scene: every reference into the hierarchy, whichever object and
// component it names, goes to the copy of what it named; the rest stay.
TEST_F(Clone, EveryReferenceOfALargeHierarchyGoesToItsCopy) {
  engine::GameObject& outside = make("Outside");
  engine::GameObject& root = world->createPrototype("Root");
  std::vector<engine::GameObject*> originals{&root};
  // The parent index is less than i, so the parent is already there. As i * 7 divides by i, it
  // comes to 3 % i: O1 hangs under the root, O2 under O1, O3 under the root, and O4 to O199 under
  // O3.
  for (int i = 1; i < 200; ++i)  // a tree: each object under one made before it
    originals.push_back(&world->createPrototype(
        "O" + std::to_string(i), &originals[static_cast<size_t>((i * 7 + 3) % i)]->transform()));
  std::vector<Holder*> holders;
  for (engine::GameObject* o : originals) holders.push_back(&o->addComponent<Holder>());
  for (size_t i = 0; i < originals.size(); ++i) {
    // 37 and 200 share no factor, so each object is named exactly once: holder 0 names object 11,
    // holder 1 object 48. The 53 used for the peers works the same way. The checking loop repeats
    // both formulas, and the two places have to stay equal.
    const size_t other = (i * 37 + 11) % originals.size();
    holders[i]->inner = originals[other];
    holders[i]->peer = holders[(i * 53 + 5) % holders.size()];
    holders[i]->outer = i % 3 ? &outside.transform() : &originals[other]->transform();
    holders[i]->list = {originals[i], &outside};
  }
  engine::GameObject* c = world->instantiate(root, {0, 0, 0}, engine::Quat(1, 0, 0, 0));
  ASSERT_NE(c, nullptr);
  // The copies in the order of the originals: both trees are walked the same way.
  std::vector<engine::GameObject*> copies;
  // The ASSERT macros return from this lambda only, not from the test, so a mismatch just ends the
  // walk of that branch; the size check after the walk notices copies that were not reached.
  std::function<void(engine::GameObject&, engine::GameObject&)> pair = [&](engine::GameObject& o,
                                                                           engine::GameObject& k) {
    ASSERT_EQ(o.name(), k.name());
    copies.push_back(&k);
    ASSERT_EQ(o.transform().childCount(), k.transform().childCount());
    for (size_t i = 0; i < o.transform().childCount(); ++i)
      pair(o.transform().child(i)->gameObject(), k.transform().child(i)->gameObject());
  };
  pair(root, *c);
  ASSERT_EQ(copies.size(), originals.size());
  // Relies on the walk, each object before its children, meeting the objects in the order they
  // were made: root, O1, O2, O3, O4 and so on. Another tree shape could break that match of
  // indices.
  auto copyOf = [&](const engine::GameObject* o) {
    const auto at = std::find(originals.begin(), originals.end(), o) - originals.begin();
    return copies[static_cast<size_t>(at)];
  };
  for (size_t i = 0; i < originals.size(); ++i) {
    const auto* h = copyOf(originals[i])->getComponent<Holder>();
    const size_t other = (i * 37 + 11) % originals.size();
    EXPECT_EQ(h->inner.get(), copyOf(originals[other])) << i;
    EXPECT_EQ(h->peer.get(),
              copyOf(&holders[(i * 53 + 5) % holders.size()]->gameObject())->getComponent<Holder>())
        << i;
    EXPECT_EQ(h->outer.get(), i % 3 ? &outside.transform() : &copyOf(originals[other])->transform())
        << i;
    ASSERT_EQ(h->list.size(), 2u);
    EXPECT_EQ(h->list[0].get(), copyOf(originals[i]));
    EXPECT_EQ(h->list[1].get(), &outside);
  }
}

TEST_F(Clone, CloneOfAnInactiveLiveObjectIsInactiveAndIndependent) {
  engine::GameObject& effect = make("Blood");
  effect.addComponent<Holder>().speed = 2;
  effect.setActive(false);
  engine::GameObject* copy = world->instantiate(effect, {1, 2, 3}, engine::Quat(1, 0, 0, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->activeSelf());
  copy->setActive(true);
  EXPECT_TRUE(copy->activeInHierarchy());
  EXPECT_FALSE(effect.activeInHierarchy());
  copy->getComponent<Holder>()->speed = 5;
  EXPECT_EQ(effect.getComponent<Holder>()->speed, 2);
}

TEST_F(Clone, UnderAParentKeepsLocalPlacementAndJoinsItsScene) {
  engine::GameObject& parent = make("Parent");
  parent.transform().setPosition({5, 0, 0});
  engine::GameObject& proto = world->createPrototype("Bar");
  proto.transform().setLocalPosition({0, 2, 0});
  engine::GameObject* c = world->instantiate(proto, &parent.transform(), false);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->transform().parent(), &parent.transform());
  // The false keeps the local (0, 2, 0), which the parent at (5, 0, 0) turns into (5, 2, 0).
  EXPECT_EQ(c->transform().position(), engine::Vec3(5, 2, 0));
  EXPECT_EQ(c->scene(), parent.scene());
}

TEST_F(Clone, UnderItselfOrItsOwnDescendantIsRefused) {
  // The copy would become part of what is being copied: the copying never ends.
  engine::GameObject& root = make("Root");
  engine::GameObject& child = make("Child", &root.transform());
  engine::GameObject& grandchild = make("Grandchild", &child.transform());
  for (engine::GameObject* parent : {&root, &child, &grandchild}) {
    // Cleared for each parent, so the two errors counted below belong to this round, one from each
    // form of instantiate.
    capture->clear();
    EXPECT_EQ(world->instantiate(root, &parent->transform(), false), nullptr);
    EXPECT_EQ(world->instantiate(root, {0, 0, 0}, engine::Quat(1, 0, 0, 0), &parent->transform()),
              nullptr);
    EXPECT_EQ(capture->count(engine::LogLevel::Error), 2);
    EXPECT_TRUE(capture->containsFragment("cannot clone \"Root\" under \"" + parent->path() +
                                          "\", which is part of it"));
  }
  EXPECT_EQ(grandchild.transform().childCount(), 0u);
  // A sibling hierarchy is a fine parent.
  engine::GameObject& other = make("Other");
  ASSERT_NE(world->instantiate(child, &other.transform(), false), nullptr);
  EXPECT_EQ(other.transform().child(0)->find("Grandchild")->gameObject().name(), "Grandchild");
}

TEST_F(Clone, DestroyedOriginalGivesNothing) {
  engine::GameObject& o = make("O");
  world->destroyNow(o);
  EXPECT_EQ(world->instantiate(o), nullptr);
}

}  // namespace
