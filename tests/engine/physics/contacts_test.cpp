// Contact and trigger calls: enter/stay/exit over steps, exits when a side leaves, collision
// enter with its contact, calls on the body's object, destruction from inside the calls, the
// layer matrix and the physics settings asset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/content/content_library.h"
#include "engine/reflect/engine_classes.h"
#include "physics_fixture.h"

namespace {

using engine::LayerMask;
using engine::Vec3;
using physics_testing::ContactRecorder;
using physics_testing::PhysicsFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests read one shared log of text lines such as "Zone.enter:Mover": the receiver, the call,
// then the other side. Only objects given a recorder write to it, so zone() and mover() add one
// and ground() leaves that to the test.
class Contacts : public PhysicsFixture {
 protected:
  // Centred half a metre down with a height of 1, so the surface lies at y = 0.
  engine::BoxCollider& ground() { return box("Ground", {0, -0.5f, 0}, {20, 1, 20}); }
  /// A static trigger zone 2 x 2 x 2 at the origin.
  engine::BoxCollider& zone() {
    engine::BoxCollider& z = box("Zone", {0, 0, 0}, {2, 2, 2});
    z.isTrigger = true;
    recorder(z);
    return z;
  }
  /// A small kinematic box that code moves through the zone.
  engine::BoxCollider& mover(const Vec3& at) {
    engine::BoxCollider& m = box("Mover", at, {0.5f, 0.5f, 0.5f});
    // The zone has no body, and a trigger pair needs one on at least one side, so the mover brings
    // it. Being kinematic, it stays where the test puts it.
    body(m).isKinematic = true;
    recorder(m);
    return m;
  }
  /// This step's calls, sorted (the two sides of a pair come in either order).
  std::string stepLines() {
    // Sorting works on a copy; the log itself is then emptied, so the next call returns only what
    // came after this one.
    std::vector<std::string> lines = contactLines();
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
    contactLines().clear();
    return out;
  }
  // Looks for the marker line in the log. Clearing the log, as stepLines() does, also drops a
  // marker not yet looked for, so ask before clearing.
  bool calledAfterDestroy() {
    const auto& l = contactLines();
    return std::find(l.begin(), l.end(), "CALLED AFTER DESTROY") != l.end();
  }
  // Counts whole lines that match exactly, since the log was last cleared.
  int count(const std::string& line) {
    return static_cast<int>(std::count(contactLines().begin(), contactLines().end(), line));
  }
};

TEST_F(Contacts, TriggerEnterFirstThenStayEveryStepThenExitOnBothSides) {
  zone();
  engine::BoxCollider& m = mover({-3, 0, 0});
  // The boxes overlap while |x| < 1.25: from step 18 (x = -1.2) to step 42 (x = 1.2).
  for (int k = 0; k <= 50; ++k) {
    // The position is worked out from k each time instead of being added up, so rounding does not
    // build up and shift the step at which the boxes meet.
    m.transform().setPosition({-3 + 0.1f * static_cast<float>(k), 0, 0});
    steps(1);
    const std::string got = stepLines();
    std::string want;
    // The limit 1.25 is half the zone, 1, plus half the mover, 0.25. Steps 18 to 42 give one enter
    // and 24 stays on each side, step 43 (x = 1.3) gives the exit, and the remaining steps must
    // stay silent.
    if (k == 18)
      want = "Mover.enter:Zone Zone.enter:Mover";
    else if (k > 18 && k <= 42)
      want = "Mover.stay:Zone Zone.stay:Mover";
    else if (k == 43)
      want = "Mover.exit:Zone Zone.exit:Mover";
    EXPECT_EQ(got, want) << "step " << k;
  }
}

// The ways a side can go. The last two take away only the collider and leave its object active.
enum class Leave { DestroyNow, DestroyAtEndOfFrame, Deactivate, DisableCollider, RemoveCollider };

struct LeaveCase {
  const char* name;
  Leave how;
  bool moverLeaves;  // else the zone leaves
};

class TriggerExitWhenASideLeaves : public Contacts,
                                   public ::testing::WithParamInterface<LeaveCase> {};

// The side that leaves must hear nothing, even where its object and recorder live on, as when only
// the collider is disabled or removed.
TEST_P(TriggerExitWhenASideLeaves, OnlyTheSurvivorGetsOneExit) {
  engine::BoxCollider& z = zone();
  engine::BoxCollider& m = mover({0.5f, 0, 0});
  // At x = 0.5 the boxes overlap at once, so three steps give each side one enter and two stays.
  steps(3);
  ASSERT_EQ(stepLines(),
            "Mover.enter:Zone Mover.stay:Zone Mover.stay:Zone Zone.enter:Mover "
            "Zone.stay:Mover Zone.stay:Mover");
  engine::BoxCollider& leaving = GetParam().moverLeaves ? m : z;
  const std::string survivor = GetParam().moverLeaves ? "Zone" : "Mover";
  const std::string leaver = GetParam().moverLeaves ? "Mover" : "Zone";
  switch (GetParam().how) {
    // destroyNow takes effect before the next step, while destroy waits for the end of the frame.
    // That is why the expected lines below differ.
    case Leave::DestroyNow: world->destroyNow(leaving.gameObject()); break;
    case Leave::DestroyAtEndOfFrame: world->destroy(leaving.gameObject()); break;
    case Leave::Deactivate: leaving.gameObject().setActive(false); break;
    case Leave::DisableCollider: leaving.setEnabled(false); break;
    case Leave::RemoveCollider: world->destroyNow(leaving); break;
  }
  // Three steps, not one, so that an exit repeated on a later step would show.
  steps(3);
  if (GetParam().how == Leave::DestroyAtEndOfFrame) {
    // Asked between frames: the next frame's step still sees it, its end destroys it.
    EXPECT_THAT(contactLines(),
                ElementsAre(::testing::_, ::testing::_, survivor + ".exit:" + leaver));
    // The two open places above hold one more stay from each side, in either order; this names the
    // leaver's.
    EXPECT_THAT(contactLines(), ::testing::Contains(leaver + ".stay:" + survivor));
  } else {
    EXPECT_THAT(contactLines(), ElementsAre(survivor + ".exit:" + leaver));
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, TriggerExitWhenASideLeaves,
    ::testing::Values(LeaveCase{"MoverDestroyed", Leave::DestroyNow, true},
                      LeaveCase{"MoverDestroyedAtEndOfFrame", Leave::DestroyAtEndOfFrame, true},
                      LeaveCase{"MoverDeactivated", Leave::Deactivate, true},
                      LeaveCase{"MoverColliderDisabled", Leave::DisableCollider, true},
                      LeaveCase{"MoverColliderRemoved", Leave::RemoveCollider, true},
                      LeaveCase{"ZoneDestroyed", Leave::DestroyNow, false},
                      LeaveCase{"ZoneDeactivated", Leave::Deactivate, false}),
    [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

// The zone spans y = 1.5 to 2.5 in the ball's path. The post overlaps the zone's corner but stays
// clear of the ball, so each part of the test is undisturbed by the other.
TEST_F(Contacts, TriggersNeverPushAndNeedABodyOnOneSide) {
  engine::BoxCollider& z = box("Zone", {0, 2, 0}, {4, 1, 4});
  z.isTrigger = true;
  recorder(z);
  engine::Rigidbody& ball = body(sphere("Ball", {0, 4, 0}));
  // A static trigger and a static solid overlapping each other never call.
  engine::BoxCollider& post = box("Post", {1.5f, 2, 1.5f});
  recorder(post);
  steps(75);
  EXPECT_LT(pos(ball).y, 0) << "fell straight through the trigger";
  // Still on its line of fall, so the trigger gave no sideways push either.
  EXPECT_NEAR(pos(ball).x, 0, 1e-5f);
  EXPECT_EQ(count("Zone.enter:Ball"), 1);
  EXPECT_EQ(count("Zone.exit:Ball"), 1);
  EXPECT_GT(count("Zone.stay:Ball"), 0);
  // Neither the zone nor the post has a body, so their overlap is not reported in either
  // direction.
  EXPECT_EQ(count("Zone.enter:Post") + count("Post.enter:Zone"), 0);
}

TEST_F(Contacts, ABodyAsleepInATriggerStaysInIt) {
  ground();
  engine::BoxCollider& z = box("Zone", {0, 1, 0}, {4, 2, 4});
  z.isTrigger = true;
  recorder(z);
  engine::Rigidbody& ball = body(sphere("Ball", {0, 0.5f, 0}));
  // Long enough for the ball to come to rest and fall asleep inside the zone.
  steps(250);
  ASSERT_TRUE(ball.isSleeping()) << "the case needs a sleeping body";
  EXPECT_EQ(count("Zone.enter:Ball"), 1);
  // One enter and 249 stays make up the 250 steps, so the stays went on without a gap after the
  // ball fell asleep.
  EXPECT_EQ(count("Zone.stay:Ball"), 249);
  EXPECT_EQ(count("Zone.exit:Ball"), 0);
  // Woken and thrown out, it leaves.
  ball.setVelocity({0, 0, 20});
  // To get out, the ball has to travel 2.5 along z: 2 to the zone's edge and its own radius of
  // 0.5.
  steps(20);
  EXPECT_EQ(count("Zone.exit:Ball"), 1);
}

// A pickup (a trigger on a kinematic body) just above a floor it does not touch: the two are
// tested again only once either has moved, so a move of any kind must end in the enter.
enum class Nudge { None, FloorsParent, PickupsBody, PickupsParent };

// A negative gap means that the two overlap from the start.
struct NudgeCase {
  const char* name;
  Nudge nudge;
  float gap;  // between the pickup and the floor at the start
};

class StillTriggerPairs : public Contacts, public ::testing::WithParamInterface<NudgeCase> {};

TEST_P(StillTriggerPairs, MeetWhenEitherSideIsMovedAndStayWhileTheyOverlap) {
  const NudgeCase& c = GetParam();
  engine::GameObject& base = place("Base", {0, 0, 0});
  engine::BoxCollider& floor = box("Floor", {0, -0.5f, 0}, {4, 1, 4});
  // The floor has no body of its own and is carried by Base, so moving Base moves it without a
  // write to the floor's own transform.
  floor.transform().setParent(&base.transform());
  recorder(floor);
  engine::GameObject& holder = place("Holder", {0, 0, 0});
  // Close enough for their boxes in the broad phase to overlap, apart in the narrow phase.
  engine::BoxCollider& pickup = box("Pickup", {0, 0.25f + c.gap, 0}, {0.5f, 0.5f, 0.5f});
  pickup.isTrigger = true;
  // Kinematic, so gravity does not close the gap by itself; only the nudge can.
  body(pickup).isKinematic = true;
  pickup.transform().setParent(&holder.transform());
  recorder(pickup);
  steps(10);
  if (c.nudge == Nudge::None) {  // overlapping from the start: a stay every step
    EXPECT_EQ(count("Pickup.enter:Floor"), 1);
    // Ten steps are one enter and nine stays, although neither side moved.
    EXPECT_EQ(count("Pickup.stay:Floor"), 9);
    EXPECT_EQ(count("Floor.stay:Pickup"), 9);
    return;
  }
  // Ten steps across the gap without a call: being near is not enough.
  ASSERT_EQ(stepLines(), "");
  const Vec3 down{0, -0.1f, 0};
  switch (c.nudge) {
    // The floor goes up by 0.1 instead of the pickup going down. Either way the gap of 0.03
    // becomes an overlap of 0.07.
    case Nudge::FloorsParent: base.transform().setPosition(-down); break;
    case Nudge::PickupsBody:
      pickup.transform().setPosition(pickup.transform().position() + down);
      break;
    case Nudge::PickupsParent: holder.transform().setPosition(down); break;
    case Nudge::None: break;
  }
  steps(1);
  // The enter must come on the very first step after the move, and on both sides.
  EXPECT_EQ(stepLines(), "Floor.enter:Pickup Pickup.enter:Floor");
  steps(1);
  EXPECT_EQ(stepLines(), "Floor.stay:Pickup Pickup.stay:Floor");
}

INSTANTIATE_TEST_SUITE_P(
    Contacts, StillTriggerPairs,
    ::testing::Values(NudgeCase{"OverlappingFromTheStart", Nudge::None, -0.05f},
                      NudgeCase{"FloorMovedByItsParent", Nudge::FloorsParent, 0.03f},
                      NudgeCase{"PickupsBodyMoved", Nudge::PickupsBody, 0.03f},
                      NudgeCase{"PickupMovedByItsParent", Nudge::PickupsParent, 0.03f}),
    [](const ::testing::TestParamInfo<NudgeCase>& info) { return std::string(info.param.name); });

// Both sides of one landing are compared: each names the other's collider, and the normals and
// relative velocities are mirrored.
TEST_F(Contacts, CollisionEnterOnceWithTheOtherColliderAndTheContact) {
  engine::BoxCollider& g = ground();
  ContactRecorder& groundLog = recorder(g);
  // The ball is off centre in x and z so that a contact point wrongly left at the origin would
  // show. Its lowest point starts at 2 - 0.5 = 1.5 above the ground.
  engine::SphereCollider& ballCollider = sphere("Ball", {0.3f, 2, -0.2f});
  engine::Rigidbody& ball = body(ballCollider);
  ContactRecorder& ballLog = recorder(ball);
  steps(100);  // falls 1.5 m, lands, rests
  ASSERT_EQ(ballLog.collisions, 1) << "resting contact is not a new collision";
  ASSERT_EQ(groundLog.collisions, 1);

  // These are references into the recorders, which take in the next collision too, so read them
  // before the ball is dropped again.
  const engine::Collision& onBall = ballLog.lastCollision;
  EXPECT_EQ(onBall.collider, &g);
  EXPECT_EQ(onBall.gameObject(), &g.gameObject());
  // The ground has a collider but no body.
  EXPECT_EQ(onBall.rigidbody, nullptr);
  ASSERT_FALSE(onBall.contacts.empty());
  for (const engine::ContactPoint& p : onBall.contacts) {
    EXPECT_NEAR(p.point.x, 0.3f, 0.02f);
    EXPECT_NEAR(p.point.y, 0, 0.02f);
    EXPECT_NEAR(p.point.z, -0.2f, 0.02f);
    EXPECT_NEAR(p.normal.y, 1, 1e-3f) << "from the ground towards the ball";
  }
  // The ground comes up at the ball at about the speed of a 1.5 m fall.
  EXPECT_NEAR(onBall.relativeVelocity.y, std::sqrt(2 * 9.81f * 1.5f), 0.25f);

  const engine::Collision& onGround = groundLog.lastCollision;
  EXPECT_EQ(onGround.collider, &ballCollider);
  EXPECT_EQ(onGround.rigidbody, &ball);
  ASSERT_FALSE(onGround.contacts.empty());
  EXPECT_NEAR(onGround.contacts[0].normal.y, -1, 1e-3f);
  EXPECT_NEAR(onGround.relativeVelocity.y, -onBall.relativeVelocity.y, 1e-5f);

  // Lifted off and dropped again: a second collision.
  ball.transform().setPosition({0.3f, 1, -0.2f});
  // From y = 1 the ball falls half a metre and lands again within these steps.
  steps(60);
  EXPECT_EQ(ballLog.collisions, 2);
}

TEST_F(Contacts, CallsForAChildColliderAlsoReachTheBodysObject) {
  engine::BoxCollider& g = ground();
  ContactRecorder& groundLog = recorder(g);
  engine::GameObject& crate = place("Crate", {0, 2, 0});
  // The recorder sits on the object that has the body but no collider, so a call can reach it only
  // by way of the child.
  recorder(crate.transform());
  engine::GameObject& bottom = make("Bottom", &crate.transform());
  auto& bottomCollider = bottom.addComponent<engine::BoxCollider>();
  recorder(bottomCollider);
  // The body is added after the child's collider exists, so that collider has to join a body that
  // came later.
  auto& rb = crate.addComponent<engine::Rigidbody>();
  steps(80);
  EXPECT_EQ(count("Crate.collide:Ground"), 1);
  EXPECT_EQ(count("Bottom.collide:Ground"), 1);
  // The ground hears of the landing once, under the name of the child whose collider touched,
  // though two objects on the other side were called.
  EXPECT_EQ(count("Ground.collide:Bottom"), 1);
  EXPECT_EQ(groundLog.lastCollision.collider, &bottomCollider);
  EXPECT_EQ(groundLog.lastCollision.rigidbody, &rb);
}

// Who is destroyed or switched off from inside the call, seen from the recorder that acts.
enum class Victim { Self, Other, Both, OtherCollider, DeactivateOther };

struct DestroyCase {
  const char* name;
  bool trigger;  // a mover through a zone, or a ball landing on the ground
  Victim victim;
};

class DestroyInsideCalls : public Contacts, public ::testing::WithParamInterface<DestroyCase> {};

// Objects vanish while the calls of a step are still being given out, so calls still due must be
// checked against what is left.
TEST_P(DestroyInsideCalls, NoCallReachesADestroyedComponentAndTheWorldGoesOn) {
  const DestroyCase& c = GetParam();
  engine::Collider* acting = nullptr;
  if (c.trigger) {
    acting = &zone();
    // Placed inside the zone, so the enter comes on the first step.
    mover({0.5f, 0, 0});
  } else {
    recorder(ground());
    engine::SphereCollider& ball = sphere("Ball", {0, 1, 0});
    body(ball);
    acting = &ball;
    recorder(ball);
  }
  ContactRecorder* actor = acting->gameObject().getComponent<ContactRecorder>();
  const std::string hook = c.trigger ? "enter" : "collide";
  // The action runs in the middle of the call and captures locals by reference, so it must not run
  // after this test body has ended.
  actor->action = [&, hook](const std::string& h, engine::Collider& other) {
    // Stays and exits are let through untouched; otherwise the victim would be destroyed again on
    // a later call.
    if (h != hook) return;
    switch (c.victim) {
      case Victim::Self: world->destroyNow(actor->gameObject()); break;
      case Victim::Other: world->destroyNow(other.gameObject()); break;
      case Victim::Both:
        // The actor goes last, because destroying it takes away the recorder that is running this
        // action.
        world->destroyNow(other.gameObject());
        world->destroyNow(actor->gameObject());
        break;
      case Victim::OtherCollider: world->destroyNow(other); break;
      case Victim::DeactivateOther: other.gameObject().setActive(false); break;
    }
  };
  steps(60);
  EXPECT_FALSE(calledAfterDestroy());
  if (c.trigger) {
    // A survivor got an exit for each enter it got, and nothing else.
    for (const std::string side : {"Zone", "Mover"}) {
      const std::string other = side == std::string("Zone") ? "Mover" : "Zone";
      engine::GameObject* o = world->find(side);
      // A side that is gone, or has lost its collider, is no survivor and has nothing to balance.
      if (!o || !o->getComponent<engine::Collider>()) continue;
      // Equal counts cover both orders of calling. If the zone destroys itself in its enter, the
      // mover has either one enter and one exit, or none of either when its turn had not yet come.
      EXPECT_EQ(count(side + ".enter:" + other), count(side + ".exit:" + other)) << side;
    }
  }
  // Starts a clean log, so the ten further steps show whether a pair was left behind in the
  // physics.
  contactLines().clear();
  steps(10);
  EXPECT_FALSE(calledAfterDestroy());
  EXPECT_THAT(contactLines(), IsEmpty()) << "nothing is left touching";
}

INSTANTIATE_TEST_SUITE_P(
    All, DestroyInsideCalls,
    ::testing::Values(DestroyCase{"TriggerSelf", true, Victim::Self},
                      DestroyCase{"TriggerOther", true, Victim::Other},
                      DestroyCase{"TriggerBoth", true, Victim::Both},
                      DestroyCase{"TriggerOtherCollider", true, Victim::OtherCollider},
                      DestroyCase{"TriggerDeactivateOther", true, Victim::DeactivateOther},
                      DestroyCase{"CollisionSelf", false, Victim::Self},
                      DestroyCase{"CollisionOther", false, Victim::Other},
                      DestroyCase{"CollisionBoth", false, Victim::Both},
                      DestroyCase{"CollisionOtherCollider", false, Victim::OtherCollider}),
    [](const ::testing::TestParamInfo<DestroyCase>& info) { return std::string(info.param.name); });

class LayerMatrix : public Contacts, public ::testing::WithParamInterface<bool> {};

// Runs the same scene with the pair switched on and off: a ball over the ground for contacts, and
// a mover inside a zone for triggers.
TEST_P(LayerMatrix, DecidesWhichLayersTouchButNotWhatRaysSee) {
  const bool collide = GetParam();
  physics().setLayerCollision(8, 9, collide);
  // Asked the other way round from how it was set, as the pair has no order.
  EXPECT_EQ(physics().layersCollide(9, 8), collide);
  // Layer 8 against itself is a different pair and must not change.
  EXPECT_TRUE(physics().layersCollide(8, 8));
  ground().gameObject().setLayer(9);
  engine::Rigidbody& ball = body(sphere("Ball", {0, 1, 0}));
  ball.gameObject().setLayer(8);
  ContactRecorder& log = recorder(ball);
  engine::BoxCollider& z = box("Zone", {5, 0, 0});
  z.isTrigger = true;
  z.gameObject().setLayer(9);
  recorder(z);
  // Placed right on the zone, so only the matrix can hold back the enter.
  engine::BoxCollider& m = mover({5, 0, 0});
  m.gameObject().setLayer(8);
  steps(60);
  if (collide) {
    EXPECT_NEAR(pos(ball).y, 0.5f, 0.02f);
    EXPECT_EQ(log.collisions, 1);
    EXPECT_EQ(count("Zone.enter:Mover"), 1);
  } else {
    // The ball has dropped through the ground as if it were not there.
    EXPECT_LT(pos(ball).y, -1);
    EXPECT_EQ(log.collisions, 0);
    EXPECT_EQ(count("Zone.enter:Mover"), 0);
  }
  engine::RaycastHit hit;
  // The mask lets through layer 9 alone, so the ball on layer 8 cannot be what the ray meets. The
  // ground must be hit in both cases, since the matrix has no say in queries.
  EXPECT_TRUE(physics().raycast({0, 10, 0}, {0, -1, 0}, 20, LayerMask::only(9), hit));
}

INSTANTIATE_TEST_SUITE_P(All, LayerMatrix, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Collide") : std::string("Ignore");
                         });

// Resting contacts already exist when the rules change, so the change must reach them and not only
// pairs that meet later.
TEST_F(Contacts, ChangingTheLayerMatrixOrALayerAtRunTimeTakesEffect) {
  ground().gameObject().setLayer(9);
  engine::Rigidbody& ball = body(sphere("Ball", {0, 0.5f, 0}));
  engine::Rigidbody& other = body(sphere("Other", {3, 0.5f, 0}));
  steps(20);
  ASSERT_NEAR(pos(ball).y, 0.5f, 0.02f);
  // A resting body falls once its layer stops colliding with the ground's.
  physics().setLayerCollision(8, 9, false);
  ball.gameObject().setLayer(8);
  steps(30);
  EXPECT_LT(pos(ball).y, -0.5f);
  // The other ball is still on layer 0, whose pair with the ground's layer is untouched so far.
  EXPECT_NEAR(pos(other).y, 0.5f, 0.02f);
  // This time only the matrix changes and no object gets a new layer, and the resting ball must
  // fall all the same.
  physics().setLayerCollision(0, 9, false);
  steps(30);
  EXPECT_LT(pos(other).y, -0.5f);
}

TEST_F(Contacts, SettingsAssetSetsGravityAndIgnoredLayerPairs) {
  engine::ClassRegistry registry;
  engine::registerEngineClasses(registry);
  engine::registerPhysicsClasses(registry);
  auto lib = std::make_shared<engine::ContentLibrary>(*world, registry, "no-content-folder");
  world->setService(lib);
  // A layer's number is its place in this list, counted from 0, so Player is 8 and Enemy is 9.
  lib->addFile("build.json", R"({"scenes": [], "layers": ["Default", "", "", "", "", "", "", "",
                                 "Player", "Enemy"]})");
  lib->addFile("assets/physics/Main.json", R"({"class": "PhysicsSettings", "gravity": [0, -5, 0],
    "ignoredLayerPairs": [{"a": "Player", "b": "Enemy"}, {"a": "Player", "b": "Ghost"}]})");
  ASSERT_TRUE(lib->loadProject());
  // The key is the path below assets without its extension.
  auto* settings = lib->asset<engine::PhysicsSettings>("physics/Main");
  ASSERT_NE(settings, nullptr);
  // Both pairs are loaded, the one naming Ghost included; the unknown name is only reported when
  // the settings are applied.
  ASSERT_EQ(settings->ignoredLayerPairs.size(), 2u);

  physics().setLayerCollision(0, 9, false);  // replaced by the settings
  // A false result does not mean that nothing was applied: the good pair and the gravity take
  // effect, as the checks below show.
  EXPECT_FALSE(physics().apply(*settings)) << "one pair names an unknown layer";
  EXPECT_TRUE(capture->containsFragment("Ghost"));
  EXPECT_FALSE(physics().layersCollide(8, 9));
  // The pair switched off by hand above is on again, so applying settings replaces the whole
  // matrix instead of adding to it.
  EXPECT_TRUE(physics().layersCollide(0, 9));
  EXPECT_TRUE(physics().layersCollide(8, 8));
  // Each bit is set except bit 9, so the Player layer still meets each layer but Enemy.
  EXPECT_EQ(physics().collisionMask(8).bits, ~(1u << 9));
  EXPECT_EQ(physics().gravity(), Vec3(0, -5, 0));
  engine::Rigidbody& ball = body(sphere("Ball", {0, 10, 0}));
  steps(10);
  // Gravity adds -5 * kStep of speed on each of the ten steps. The ball starts high enough to fall
  // freely, with no ground in this world to stop it.
  EXPECT_NEAR(ball.velocity().y, -5 * 10 * kStep, 1e-4f);
}

}  // namespace
