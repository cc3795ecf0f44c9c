// Named messages to an object, its children and its parents.
#include <gtest/gtest.h>

#include "support/world_fixture.h"

namespace {

// Sums amounts and counts calls instead of keeping the last value, so a handler run twice for one
// message shows up in the totals.
class Target final : public engine::Component {
  LC_COMPONENT(Target)

 public:
  static void describe(engine::ClassBuilder<Target>& b) {
    // Messages find their handler by these strings, so they must match the names the tests send.
    b.message("Damage", &Target::Damage).message("doNormal", &Target::doNormal);
  }
  float damage = 0;
  int normals = 0;
  void Damage(float amount) { damage += amount; }
  void doNormal() { ++normals; }
};
LC_DEFINE_CLASS(Target)

class Messages : public testing_support::WorldFixture {
 protected:
  // Root -> Mid -> Leaf, each with a Target; Mid also has a second Target.
  Messages() {
    root = &make("Root");
    mid = &make("Mid", &root->transform());
    leaf = &make("Leaf", &mid->transform());
    for (auto* o : {root, mid, leaf}) o->addComponent<Target>();
    // The second Target on Mid is what tells delivery to every component apart from delivery to
    // the first one found.
    mid->addComponent<Target>();
  }
  // Adds up all Targets on the object itself, so one message with 5 gives 10 on Mid and 5 on Root
  // or Leaf.
  float damageOf(engine::GameObject* o) {
    float sum = 0;
    for (Target* t : o->getComponents<Target>()) sum += t->damage;
    return sum;
  }
  engine::GameObject *root, *mid, *leaf;
};

TEST_F(Messages, SendReachesEveryComponentOfTheObjectOnly) {
  EXPECT_TRUE(mid->sendMessage("Damage", 5.0f));
  EXPECT_EQ(damageOf(mid), 10.0f);
  EXPECT_EQ(damageOf(root), 0.0f);
  EXPECT_EQ(damageOf(leaf), 0.0f);
}

TEST_F(Messages, UpwardsReachesTheObjectAndItsParents) {
  leaf->sendMessageUpwards("Damage", 2.0f, engine::MessageOptions::DontRequireReceiver);
  EXPECT_EQ(damageOf(leaf), 2.0f);
  // Two Targets with 2 each; Root and Leaf have one Target and get 2.
  EXPECT_EQ(damageOf(mid), 4.0f);
  EXPECT_EQ(damageOf(root), 2.0f);
}

TEST_F(Messages, BroadcastReachesActiveChildrenOnly) {
  leaf->setActive(false);
  root->broadcastMessage("doNormal");
  EXPECT_EQ(root->getComponent<Target>()->normals, 1);
  EXPECT_EQ(mid->getComponent<Target>()->normals, 1);
  EXPECT_EQ(leaf->getComponent<Target>()->normals, 0);
}

TEST_F(Messages, MissingReceiverLogsOnlyWhenRequired) {
  engine::GameObject& bare = make("Bare");
  EXPECT_FALSE(bare.sendMessage("Damage", 1.0f, engine::MessageOptions::DontRequireReceiver));
  // Checked before the next send, which does log.
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 0);
  EXPECT_FALSE(bare.sendMessage("Damage", 1.0f));
  EXPECT_TRUE(capture->containsFragment("has no receiver"));
}

TEST_F(Messages, ArgumentsConvertFromIntegerButNotFromText) {
  mid->sendMessage("Damage", int32_t{3});
  // The integer 3 reaches both Targets as 3.0, so the sum is 6.
  EXPECT_EQ(damageOf(mid), 6.0f);
  // Emptied so that the text looked for below can only come from the next send.
  capture->clear();
  mid->sendMessage("Damage", std::string("x"), engine::MessageOptions::DontRequireReceiver);
  // DontRequireReceiver silences a missing receiver, not an argument of the wrong type.
  EXPECT_TRUE(capture->containsFragment("expects number"));
  EXPECT_EQ(damageOf(mid), 6.0f);
  // A handler without an argument takes any message of its name.
  mid->sendMessage("doNormal", 4.0f);
  EXPECT_EQ(mid->getComponent<Target>()->normals, 1);
}

TEST_F(Messages, InactiveObjectsReceiveNothing) {
  mid->setActive(false);
  EXPECT_FALSE(mid->sendMessage("Damage", 1.0f, engine::MessageOptions::DontRequireReceiver));
  EXPECT_EQ(damageOf(mid), 0.0f);
}

}  // namespace
