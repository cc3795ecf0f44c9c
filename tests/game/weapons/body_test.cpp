// The on-foot body: damage and its HUD figure, regeneration, the revive offer, fall damage,
// running, crouching under a low ceiling, the jump interval, ladders and hurt sounds.
#include <gtest/gtest.h>

#include "weapons_fixture.h"

namespace {

class Body : public weapons_test::WeaponsFixture {
 protected:
  void SetUp() override { buildRig({.slots = 1, .sniperSlot = -1, .chosenGun = 0}); }
  engine::Vec3 feet() { return player->transform().position(); }
};

// These are static functions, so a plain TEST without a world is enough.
TEST(BodyFigures, TheHudShowsTenthsRoundedHalfToEvenAndFallsHurtOnlyPastTheThreshold) {
  EXPECT_EQ(game::playercontroller::hudFigure(1000), 100);
  // 72.5 and 73.5 both lie halfway and go to the even neighbour, 72 and 74. Rounding half up would
  // give 73 for the first.
  EXPECT_EQ(game::playercontroller::hudFigure(725), 72);
  EXPECT_EQ(game::playercontroller::hudFigure(735), 74);
  EXPECT_EQ(game::playercontroller::hudFigure(950), 95);
  // Past the threshold the whole time in the air counts, not just the excess: 2 * 10 * 2.5 = 50.
  EXPECT_FLOAT_EQ(game::playercontroller::fallDamage(2.5f, 2, 10), 50);
  EXPECT_FLOAT_EQ(game::playercontroller::fallDamage(1.9f, 2, 10), 0);
}

TEST_F(Body, AStrikeOf50LeavesNineHundredFiftyAndRegenerationRestoresIt) {
  body().regen = 100;
  body().Damage(50);
  EXPECT_FLOAT_EQ(body().hitpoints, 950);
  frames(1);
  // One frame of regeneration has already been added to the 950, so the figure may be slightly
  // above 95.
  EXPECT_NEAR(level->health, 95, 1) << "the HUD shows tenths";
  EXPECT_EQ(level->max, 100);
  advance(0.5f);
  EXPECT_GE(body().hitpoints, 1000) << "100 hit points a second";
  // damageTaken() is a running total that regeneration does not reduce.
  EXPECT_FLOAT_EQ(body().damageTaken(), 50);
  EXPECT_GT(body().regenerated(), 49);
}

TEST_F(Body, TheZombiesStrikeReachesTheBodyThroughTheDamageMessage) {
  player->sendMessage("Damage", 30.0f);
  // No frame runs in between, so the message must act at once, and regeneration cannot blur the
  // exact 970.
  EXPECT_FLOAT_EQ(body().hitpoints, 970);
}

TEST_F(Body, DeathOffersTheReviveOnceAndHidesTheBlood) {
  // Regeneration would otherwise lift the hit points again between the strikes.
  body().regen = 0;
  body().Damage(1010);
  frames(1);
  EXPECT_EQ(level->reviveOffers, 1);
  EXPECT_EQ(level->overlayHidden, 1);
  // A further strike on a dead body must not lead to a second offer in the following frames.
  body().Damage(100);
  frames(3);
  EXPECT_EQ(level->reviveOffers, 1) << "the live state's flag keeps it from starting again";
  body().Revive();
  EXPECT_FLOAT_EQ(body().hitpoints, body().maxhitpoints);
}

TEST_F(Body, HurtSoundsNeverRepeatAndDamageWhileFootstepsPlayIsSilent) {
  auto& voice = *body().myAudioSource2;
  body().Damage(10);
  EXPECT_EQ(voice.oneShotCount(), 1u);
  EXPECT_EQ(body().hurtsounds[0], body().hurtsounds[0]);
  engine::AudioClip* last = body().hurtsounds[0];
  // Stop() also clears the one-shot count, so each later check sees only the sound of its own
  // strike.
  voice.Stop();
  body().Damage(10);
  // The pick leaves out the front entry, so moving the played clip there keeps it from being
  // chosen twice in a row.
  EXPECT_NE(body().hurtsounds[0], last) << "the clip just played moves to the front";
  voice.Stop();
  body().myAudioSource->setClip(beep.get());
  // myAudioSource is the footstep voice. While it plays, a strike makes no sound but still costs
  // its 10 points: three strikes leave 970.
  body().myAudioSource->Play();
  body().Damage(10);
  EXPECT_EQ(voice.oneShotCount(), 0u);
  EXPECT_FLOAT_EQ(body().hitpoints, 970);
  // With one clip the pick would read past the list: no sound, the damage still counts.
  body().myAudioSource->Stop();
  body().hurtsounds.resize(1);
  body().Damage(10);
  EXPECT_EQ(voice.oneShotCount(), 0u);
  EXPECT_FLOAT_EQ(body().hitpoints, 960);
}

TEST_F(Body, RunningNeedsTheRunButtonAndForwardMotion) {
  struct Case {
    // Sideways and backward motion are tried with the run button held, so only the direction
    // decides.
    float h, v;
    bool runs;
  } cases[] = {{0, 1, true}, {1, 0, false}, {0, -1, false}};
  for (const Case& c : cases) {
    hold("Fire2", true);
    axis("Horizontal", c.h);
    axis("Vertical", c.v);
    advance(0.5f);
    EXPECT_EQ(body().running, c.runs) << c.h << " " << c.v;
    // Releasing everything and waiting keeps one case's running state from leaking into the next.
    axis("Horizontal", 0);
    axis("Vertical", 0);
    hold("Fire2", false);
    advance(0.5f);
  }
  // Setting the flag directly skips the crouch button and its ceiling check.
  body().crouching = true;
  hold("Fire2", true);
  axis("Vertical", 1);
  advance(0.5f);
  EXPECT_FALSE(body().running) << "not while crouched";
}

TEST_F(Body, CrouchChangesNothingUnderALowCeilingInEitherDirection) {
  // The underside is at 1.9, low enough to block the change of stance.
  engine::GameObject& ceiling = box("Ceiling", {0, 2.0f, 0}, {4, 0.2f, 4});
  advance(0.3f);
  // A frame pressed and a frame released make one toggle; holding the button is not needed to stay
  // down.
  hold("Crouch", true);
  frames(1);
  hold("Crouch", false);
  frames(1);
  EXPECT_FALSE(body().crouching) << "blocked going down";
  world->destroyNow(ceiling);
  advance(0.1f);
  hold("Crouch", true);
  frames(1);
  hold("Crouch", false);
  frames(1);
  EXPECT_TRUE(body().crouching);
  advance(0.5f);
  EXPECT_FLOAT_EQ(player->getComponent<engine::CharacterController>()->height, 1);
  // The ceiling returns above a player who is now only 1 high, so this time the way up is tested.
  box("Ceiling", {0, 2.0f, 0}, {4, 0.2f, 4});
  advance(0.1f);
  hold("Crouch", true);
  frames(1);
  hold("Crouch", false);
  frames(1);
  EXPECT_TRUE(body().crouching) << "blocked standing up";
}

TEST_F(Body, HoldingJumpJumpsOncePerIntervalCountedFromLanding) {
  body().jumpinterval = 1.5f;
  body().jumpHeight = 5;
  advance(1.5f);  // past the first allowed jump
  hold("Jump", true);
  int jumps = 0;
  bool wasGrounded = body().isGrounded();
  for (int i = 0; i < 60 * 4; ++i) {
    frames(1);
    const bool g = body().isGrounded();
    // A jump is counted on the change from grounded to airborne, so the frames spent in the air do
    // not add to it.
    if (wasGrounded && !g) ++jumps;
    wasGrounded = g;
  }
  hold("Jump", false);
  // Each jump is airborne about 0.5 s, then 1.5 s on the ground: two in 4 s.
  EXPECT_EQ(jumps, 2);
}

TEST_F(Body, ALongFallHurtsOnLandingAndAShortOneDoesNot) {
  // The threshold lies between the two air times, 0.25 s and 0.9 s, so only the second fall costs
  // hit points.
  body().falltreshold = 0.5f;
  body().falldamage = 10;
  body().regen = 0;
  player->transform().setPosition({0, 0.6f, 0});  // about 0.25 s in the air
  advance(1.0f);
  EXPECT_FLOAT_EQ(body().hitpoints, 1000);
  player->transform().setPosition({0, 8, 0});  // about 0.9 s in the air
  advance(2.0f);
  EXPECT_LT(body().hitpoints, 1000);
  // The expected loss is 2 * 10 * 0.9 = 18, leaving about 982; the tolerance allows for the
  // approximate air time.
  EXPECT_NEAR(body().hitpoints, 1000 - 2 * 10 * 0.9f, 3);
}

TEST_F(Body, OnALadderTheWeaponIsPutAwayAndThePlayerClimbsTowardItsAxis) {
  engine::GameObject& wall = box("Wall", {0, 2, 2.0f}, {3, 4, 0.5f});
  (void)wall;
  engine::GameObject& ladder = make("Ladder");
  ladder.transform().setPosition({0, 0, 1.45f});
  ladder.transform().setEulerAngles({0, 180, 0});
  auto& volume = ladder.addComponent<engine::BoxCollider>();
  // As a trigger the volume lets the player walk into it instead of blocking the way.
  volume.isTrigger = true;
  volume.size = {1, 5, 0.8f};
  // Half the height as the centre puts the volume's bottom on the ground and its top at 5.
  volume.center = {0, 2.5f, 0};
  ladder.addComponent<game::LadderVolume>();
  // Starting 0.3 to the side of the axis gives the sideways pull something to correct.
  player->transform().setPosition({0.3f, 0, 0.9f});
  advance(0.3f);
  axis("Mouse X", 1);  // turned away from the ladder: 30 degrees
  frames(5);
  axis("Mouse X", 0);
  axis("Vertical", 1);
  advance(1.0f);
  EXPECT_TRUE(body().climbladder);
  EXPECT_TRUE(inventory().hideweapons);
  EXPECT_GT(feet().y, 0.8f) << "climbs up";
  EXPECT_NEAR(feet().x, 0, 0.1f) << "drawn to the ladder's axis";
  EXPECT_FALSE(slots[0]->activeSelf()) << "the weapon is put away";
  EXPECT_NEAR(player->getComponent<game::playerrotate>()->yaw(), 0, 3) << "turned to the rungs";
  // Climbing down to the ground must end the climb and clear hideweapons without any other input.
  axis("Vertical", -1);
  advance(3.0f);
  axis("Vertical", 0);
  EXPECT_LT(feet().y, 0.1f);
  EXPECT_FALSE(inventory().hideweapons);
  // The flag clears first and the weapon is drawn afterwards, so the slot gets another half second
  // before it is checked.
  advance(0.5f);
  EXPECT_TRUE(slots[0]->activeSelf()) << "drawn again on the ground";
}

}  // namespace
