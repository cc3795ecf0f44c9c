// The level loop: spawning, the kill count and the win, the fail step, revive, rewards, the coin
// counters and the way back to the menu.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "level_fixture.h"

namespace {

using ::testing::ElementsAre;
using testing_support::LevelFixture;

class Spawning : public LevelFixture {
 protected:
  // Positions are read at the time of the call, not recorded at each spawn, and come in the order
  // in which zombies() lists them.
  std::vector<engine::Vec3> spawnPositions() {
    std::vector<engine::Vec3> out;
    for (auto* z : zombies()) out.push_back(z->transform().position());
    return out;
  }
};

TEST_F(Spawning, LanesAreUsedInOrderAndWaitsFollowGameTime) {
  engine::GameObject& z = zombieTemplate("Walker");
  engine::GameObject& level = levelTemplate(10, 3);
  addWave(level, z, 5, 1.0f);
  loadGamePlay({&level});
  // At 1.5 s of game time the first spawn, due at about 2 s, is still half a second away.
  advance(1.5f);  // the chain waits 1 s, then the first spawn waits 1 s more
  EXPECT_TRUE(zombies().empty());
  world->time().setTimeScale(0);
  advance(5.0f);
  EXPECT_TRUE(zombies().empty()) << "waits stand still at time scale 0";
  world->time().setTimeScale(1);
  // Five more seconds bring game time to about 6.5 s, past the spawns due at 2, 3, 4, 5 and 6 s.
  // Had the frozen stretch counted, the enemies would have appeared in the check above.
  advance(5.0f);
  const auto p = spawnPositions();
  ASSERT_EQ(p.size(), 5u);
  // Five spawns over three lanes wrap round: lanes 0, 1, 2 and then 0 and 1 again, 10 m apart in
  // x.
  const float xs[] = {0, 10, 20, 0, 10};
  for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].x, xs[i]) << "spawn " << i;
  EXPECT_EQ(state().enemiesInstantiatedYet(), 5);
  EXPECT_EQ(state().enemiesActiveInTheScene(), 5);
}

TEST_F(Spawning, TheSpawnLimitHoldsUntilADeath) {
  engine::GameObject& z = zombieTemplate("Walker");
  engine::GameObject& level = levelTemplate(30, 2);
  // Ten spawns half a second apart would be out after about 6 s, so finding three after 10 s shows
  // that the limit holds them back and not the clock.
  level.getComponent<game::LevelController>()->maxEnemiesAtATime = 3;
  addWave(level, z, 10, 0.5f);
  loadGamePlay({&level});
  advance(10.0f);
  EXPECT_EQ(zombies().size(), 3u);
  zombies().front()->ApplyDamage(1000.0f);
  advance(3.0f);  // the animation death lasts 2 s; the kill lets one more in
  // Four have been created in total, yet three are active: the dead one has left the count and its
  // replacement has taken the free place.
  EXPECT_EQ(state().enemiesInstantiatedYet(), 4);
  EXPECT_EQ(state().enemiesActiveInTheScene(), 3);
}

TEST_F(Spawning, HealthMultiplierAppliesToAllButTheBoss) {
  engine::GameObject& z = zombieTemplate("Walker", 100);
  engine::GameObject& boss = zombieTemplate("Boss", 100);
  // Kill target and wave size are both 4, which makes the last spawn of the wave the boss.
  engine::GameObject& level = levelTemplate(4, 3);
  auto* lc = level.getComponent<game::LevelController>();
  lc->enemiesHealthMultiplyer = 1.5f;
  lc->isBossInThisLevel = true;
  lc->boss = &boss;
  lc->bossHealth = 999;
  addWave(level, z, 4, 0.5f);
  loadGamePlay({&level});
  advance(4.0f);
  const auto all = zombies();
  ASSERT_EQ(all.size(), 4u);
  // The first three are ordinary zombies: 100 x 1.5 = 150, in both current and maximum health. The
  // boss takes bossHealth as it stands, without the multiplier.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(all[i]->health, 150.0f);
    EXPECT_EQ(all[i]->maxHealth, 150.0f);
  }
  // The spawn numbered like the kill target is the boss, at the middle lane (index 1 of 3).
  EXPECT_EQ(all[3]->gameObject().name(), "Boss");
  EXPECT_EQ(all[3]->health, 999.0f);
  EXPECT_EQ(all[3]->transform().position().x, 10.0f);
}

TEST_F(Spawning, AircraftWavesUseTheLevelsPointsAndVehicleHealth) {
  engine::GameObject& plane = aircraftTemplate("Plane", 200);
  engine::GameObject& level = levelTemplate(10);
  auto* lc = level.getComponent<game::LevelController>();
  lc->enemiesHealthMultiplyer = 2;
  // The wave is filled by hand because addWave serves ground waves; it names no spawn points, so
  // the aircraft must take the sky points of the level.
  game::Waves w;
  w.enemiesPrefabs = {&plane};
  w.enemiesCountForThisWave = 2;
  w.waitTimeBtwEnemies = 0.5f;
  w.stopingDistance = 7;
  lc->planeEnemiesWaves.push_back(w);
  loadGamePlay({&level});
  advance(3.0f);
  // The aircraft template has a HealthManager too but is not among the objects found, so the count
  // is 3 and not 4.
  const auto planes = world->findObjectsOfType<game::HealthManager>();
  ASSERT_EQ(planes.size(), 3u);  // the player's vehicle and two aircraft
  int seen = 0;
  for (auto* h : planes) {
    // The car is skipped before seen is raised, so the aircraft are numbered 0 and 1 and expected
    // at x = 0 and 20. Their health is 200 x 2 = 400, and the 7 of the wave replaces the stopping
    // distance of the template.
    if (h->vehicleType != game::HealthManager::HealthHandlerVehicleType::EnemyVehicle) continue;
    EXPECT_EQ(h->health, 400.0f);
    EXPECT_EQ(h->gameObject().getComponent<game::ZombieAiController>()->stopingDistance, 7.0f);
    EXPECT_EQ(h->transform().position().x, 20.0f * static_cast<float>(seen++));
  }
}

TEST_F(Spawning, AWaveOfCountZeroSpawnsNothing) {
  engine::GameObject& z = zombieTemplate("Walker");
  engine::GameObject& level = levelTemplate(3);
  addWave(level, z, 0);
  loadGamePlay({&level});
  advance(5.0f);
  EXPECT_TRUE(zombies().empty());
  EXPECT_EQ(world->routines().activeCount() > 0, true) << "other routines keep running";
}

// ---- kills, win, rewards ---------------------------------------------------------------------

class Outcome : public LevelFixture {
 protected:
  // Makes a level and runs it until its whole wave is out. Zombies get 50 health, so a hit of 1000
  // kills, and no test here spawns enough to reach the limit of 50.
  void startLevel(int killTarget, int spawns) {
    engine::GameObject& z = zombieTemplate("Walker", 50);
    engine::GameObject& level = levelTemplate(killTarget);
    level.getComponent<game::LevelController>()->maxEnemiesAtATime = 50;
    addWave(level, z, spawns, 0.1f);
    loadGamePlay({&level});
    // The last spawn is due about 1 + 0.1 x spawns seconds in, and the rest is margin: with 11
    // spawns that is 2.1 s, against 2.8 s of waiting.
    advance(1.2f + 0.1f * static_cast<float>(spawns) + 0.5f);
  }
};

TEST_F(Outcome, TheKillTargetWinsOnceAndTheRewardCountsLaterKills) {
  startLevel(10, 11);
  ASSERT_EQ(zombies().size(), 11u);
  // The list is taken once, before the first kill, and no frame runs between the hits, so the
  // indices keep meaning the same zombies.
  auto all = zombies();
  for (int i = 0; i < 10; ++i) all[static_cast<size_t>(i)]->ApplyDamage(1000.0f);
  EXPECT_TRUE(state().isLevelCompleted());
  EXPECT_FALSE(hud().playerControlsCanvas->activeSelf());
  all[10]->ApplyDamage(1000.0f);  // an 11th death shortly after: no second win
  // The remaining count is not held at zero: 10 - 11 = -1.
  EXPECT_EQ(state().enemiesToKill(), -1);
  advance(2.1f);
  EXPECT_TRUE(hud().levelWinPanel->activeSelf());
  EXPECT_EQ(text(hud().missionNoTextLW), "1");
  // The win is declared at the tenth kill, but the reward is worked out when the panel opens about
  // 2 s later, so the eleventh is paid as well: 11 x 75 = 825.
  EXPECT_EQ(controller().reward, 11 * 75);
  EXPECT_FALSE(hud().coinsEarnedButtonLW->interactable);
  EXPECT_EQ(text(hud().enemiesCountText), "11 / 10");
}

TEST_F(Outcome, TheWinPanelCountsUpThenStopsTimeAndTheRewardReturnsToTheMenu) {
  startLevel(2, 2);
  killAll();
  advance(2.05f);
  ASSERT_TRUE(hud().levelWinPanel->activeSelf());
  // The panel shows the stored balance before the reward is added; 2400 + 150 gives the 2550
  // checked after collecting.
  EXPECT_EQ(text(game::LevelCompleteHandler::Instance(*world)->coinsText), "2400");
  advance(4.0f);
  // Two kills at 75 on the first level make 150, and the triple offer 450.
  EXPECT_EQ(text(hud().coinsEarnedTextLW), "150");
  EXPECT_EQ(text(hud().coinsEarned3xTextLW), "450");
  EXPECT_TRUE(hud().coinsEarned3xButtonLW->gameObject().activeSelf()) << "150 to triple";
  EXPECT_TRUE(hud().coinsEarnedButtonLW->interactable);
  EXPECT_EQ(world->time().timeScale(), 0.0f);
  // Collecting has to restart time, which the finished panel left at 0; it also pays at once and
  // locks the button, so a second press cannot pay again.
  hud().GetRewardOnLevelWinBtnClick();
  EXPECT_EQ(world->time().timeScale(), 1.0f);
  EXPECT_EQ(prefs().Coins(), 2550);
  EXPECT_FALSE(hud().coinsEarnedButtonLW->interactable);
  advance(3.0f);
  EXPECT_TRUE(inMenu());
  EXPECT_EQ(prefs().CurrentLevel(), 1);
}

// Inputs first, then the expected results. The level is the stored number counted from 0, and the
// formulas use level + 1: 7 kills on level 4 give 7 x 75 x 5 = 2625 for a win and 7 x 50 x 5 =
// 1750 for a fail.
struct RewardCase {
  int32_t kills, level, win, fail, tripleWin;
};

class RewardFormulas : public ::testing::TestWithParam<RewardCase> {};

TEST_P(RewardFormulas, FollowTheFormulasAndSaturateAtThe32BitLimits) {
  const RewardCase& c = GetParam();
  using game::GameController;
  EXPECT_EQ(GameController::winReward(c.kills, c.level), c.win);
  EXPECT_EQ(GameController::failReward(c.kills, c.level), c.fail);
  // The triple is taken from the win reward after its own capping, so a capped win stays at the
  // limit when tripled.
  EXPECT_EQ(GameController::tripleReward(c.win), c.tripleWin);
}

constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
// The rows sit on both sides of the limits. Level 9544370 gives the last triple that still fits:
// 715827825 x 3 = 2147483475, while one level more would pass 2147483647. The negative rows check
// the lower limit and the sign.
INSTANTIATE_TEST_SUITE_P(Cases, RewardFormulas,
                         ::testing::Values(RewardCase{12, 0, 900, 600, 2700},
                                           RewardCase{7, 4, 2625, 1750, 7875},
                                           RewardCase{0, 4, 0, 0, 0},
                                           // 28633115 x 75 + 75 = 2147483700: just past the limit.
                                           RewardCase{1, 28633115, kMax, 1431655800, kMax},
                                           RewardCase{1, 28633114, 2147483625, 1431655750, kMax},
                                           RewardCase{1, 9544370, 715827825, 477218550, 2147483475},
                                           // The 64-bit product itself overflows here.
                                           RewardCase{kMax, kMax, kMax, kMax, kMax},
                                           RewardCase{kMin, kMax, kMin, kMin, kMin},
                                           RewardCase{-2, 0, -150, -100, -450}));

TEST_F(Outcome, StoredLevelsPastTheLastTemplateReplayInALoop) {
  // The index is the remainder of level by count: 29 with 12 templates gives 5. The remainder of a
  // negative number is negative in C++, so -1 has to be brought up to 11, and a count of 0 gives
  // -1 instead of a division by zero.
  EXPECT_EQ(game::GameController::levelTemplateIndex(0, 12), 0);
  EXPECT_EQ(game::GameController::levelTemplateIndex(12, 12), 0);
  EXPECT_EQ(game::GameController::levelTemplateIndex(29, 12), 5);
  EXPECT_EQ(game::GameController::levelTemplateIndex(-1, 12), 11);
  EXPECT_EQ(game::GameController::levelTemplateIndex(3, 0), -1);
  // In play: stored level 5 with two templates builds the second and shows 6.
  prefs().SetCurrentLevel(5);
  engine::GameObject& a = levelTemplate(3);
  engine::GameObject& b = levelTemplate(7);
  loadGamePlay({&a, &b});
  // The two templates differ in their kill target, so 7 shows that index 5 mod 2 = 1, the second
  // one, was built.
  EXPECT_EQ(state().totalEnemiesToKill(), 7);
  EXPECT_EQ(text(hud().currentLevelText), "6");
}

TEST_F(Outcome, AnEditedSaveAtTheLevelLimitEndsItsPanelsAndStaysAtTheLimit) {
  prefs().SetCurrentLevel(INT32_MAX);
  startLevel(2, 2);
  // The number shown is the stored level plus one and does not fit in 32 bits here, so it has to
  // be formed in a wider type.
  EXPECT_EQ(text(hud().currentLevelText), "2147483648");
  killAll();
  advance(2.05f);
  ASSERT_TRUE(hud().levelWinPanel->activeSelf());
  EXPECT_EQ(text(hud().missionNoTextLW), "2147483648");
  // Two kills times 75 times 2147483648 is far past the limit, so the reward is capped, and the
  // triple and the balance are capped in turn.
  EXPECT_EQ(controller().reward, INT32_MAX);
  advance(4.0f);
  EXPECT_EQ(text(hud().coinsEarned3xTextLW), std::to_string(INT32_MAX));
  ASSERT_TRUE(hud().coinsEarnedButtonLW->interactable) << "the win panel finished counting";
  hud().GetRewardOnLevelWinBtnClick();
  EXPECT_EQ(prefs().Coins(), INT32_MAX);
  advance(3.0f);
  EXPECT_TRUE(inMenu());
  EXPECT_EQ(prefs().CurrentLevel(), INT32_MAX) << "the next level saturates instead of wrapping";
}

// ---- fail, revive, pause ---------------------------------------------------------------------

TEST_F(Outcome, VehicleDestroyedOffersReviveOnceAndDecliningFailsOnce) {
  startLevel(10, 3);
  // The first hit leaves 40 of 100 and the second takes the car to 0. That opens the offer and
  // stops time, but the level has not failed until the offer is declined.
  vehicle().ApplyDamage(60, {});
  vehicle().ApplyDamage(60, {});
  EXPECT_TRUE(state().isRevivePanelEnabled());
  EXPECT_TRUE(hud().revivePannel->activeSelf());
  EXPECT_EQ(world->time().timeScale(), 0.0f);
  hud().NoReviveBtnClick();
  hud().NoReviveBtnClick();  // the countdown's end firing as well
  EXPECT_TRUE(state().isLevelFailed());
  EXPECT_EQ(world->time().timeScale(), 1.0f);
  EXPECT_FALSE(state().isLevelCompleted());
  const size_t alive = zombies().size();
  advance(2.1f);
  EXPECT_TRUE(hud().levelFailPanel->activeSelf());
  // No zombie was killed, so the fail reward is 0 x 50.
  EXPECT_EQ(controller().reward, 0);
  advance(5.0f);
  EXPECT_EQ(zombies().size(), alive) << "spawning stopped with the level";
  hud().GetRewardOnLevelFailBtnClick();
  advance(2.0f);
  EXPECT_TRUE(inMenu());
  // A failed level is played again: the stored number stays as it was, where a win would raise it.
  EXPECT_EQ(prefs().CurrentLevel(), 0);
}

// A video for a reward of 0 would be a video for nothing: the panel offers the triple reward
// only when there is something to triple, and the single button then stands alone in the middle.
TEST_F(Outcome, TheTripleVideoIsOfferedOnlyForARewardAboveZero) {
  // Both cases run in the same world. The second can start because the first ended in the menu,
  // and since a fail leaves the stored level at 0, the reward stays at 50 per kill.
  for (const int kills : {0, 2}) {
    SCOPED_TRACE(kills);
    startLevel(10, 3);
    const auto all = zombies();
    for (int i = 0; i < kills; ++i) all[static_cast<size_t>(i)]->ApplyDamage(1000.0f);
    vehicle().ApplyDamage(150, {});
    hud().NoReviveBtnClick();
    advance(2.1f);
    ASSERT_TRUE(hud().levelFailPanel->activeSelf());
    EXPECT_EQ(controller().reward, kills * 50);
    EXPECT_EQ(hud().coinsEarned3xButtonLF->gameObject().activeSelf(), kills > 0);
    EXPECT_EQ(hud().coinsEarned3xTextLF->gameObject().activeSelf(), kills > 0);
    EXPECT_TRUE(hud().coinsEarnedButtonLF->gameObject().activeSelf());
    advance(3.0f);
    // Three seconds are enough for the count to finish and unlock the button; with no reward, this
    // button must still be usable or the player could not leave the panel.
    EXPECT_TRUE(hud().coinsEarnedButtonLF->interactable) << "the single reward is collected";
    hud().GetRewardOnLevelFailBtnClick();
    advance(3.0f);
    ASSERT_TRUE(inMenu());
  }
}

// The horde keeps coming after a win; a vehicle destroyed while the win panel counts must not
// open the revive offer (it stopped the count and could fail a won level).
TEST_F(Outcome, AVehicleDestroyedAfterTheWinOffersNoRevive) {
  // Three spawns for a target of two leave one zombie alive when the level is won.
  startLevel(2, 3);
  auto all = zombies();
  all[0]->ApplyDamage(1000.0f);
  all[1]->ApplyDamage(1000.0f);
  ASSERT_TRUE(state().isLevelCompleted());
  vehicle().ApplyDamage(1000, {});
  // The car still takes the damage, down to 0; what the win holds back is the offer and the stop
  // of time that comes with it.
  EXPECT_EQ(vehicle().health, 0.0f);
  EXPECT_FALSE(state().isRevivePanelEnabled());
  EXPECT_FALSE(hud().revivePannel->activeSelf());
  EXPECT_EQ(world->time().timeScale(), 1.0f);
  advance(2.1f);
  EXPECT_TRUE(hud().levelWinPanel->activeSelf());
  advance(4.0f);
  EXPECT_TRUE(hud().coinsEarnedButtonLW->interactable) << "the win panel finished its count";
  EXPECT_FALSE(state().isLevelFailed());
}

TEST_F(Outcome, ReviveRestoresTheVehicleAndTime) {
  startLevel(10, 3);
  vehicle().ApplyDamage(150, {});
  ASSERT_TRUE(state().isRevivePanelEnabled());
  // The callback stands for a finished reward video and is called directly, so no advertisement
  // has to run.
  hud().ReviveCallBack();
  EXPECT_EQ(vehicle().health, 100.0f);
  EXPECT_FALSE(state().isRevivePanelEnabled());
  EXPECT_EQ(world->time().timeScale(), 1.0f);
  EXPECT_TRUE(hud().playerControlsCanvas->activeSelf());
  EXPECT_FALSE(hud().revivePannel->activeSelf());
  // The small hit leaves 90 of 100. If the revive had kept the destroyed state, this hit could
  // open the offer again.
  vehicle().ApplyDamage(10, {});
  EXPECT_FALSE(state().isRevivePanelEnabled()) << "one hit after a revive does not end the level";
}

TEST_F(Outcome, PauseResumeAndHome) {
  startLevel(10, 1);
  hud().PauseButtonPressed();
  EXPECT_EQ(world->time().timeScale(), 0.0f);
  EXPECT_TRUE(hud().pausePannel->activeSelf());
  EXPECT_FALSE(hud().playerControlsCanvas->activeSelf());
  hud().ResumeButtonPressed();
  EXPECT_EQ(world->time().timeScale(), 1.0f);
  EXPECT_TRUE(hud().playerControlsCanvas->activeSelf());
  hud().PauseButtonPressed();
  // Home is pressed while the game is paused, so it has to set the time scale back to 1 itself;
  // otherwise the menu would start with time stopped.
  hud().HomeButtonPressed();
  EXPECT_EQ(world->time().timeScale(), 1.0f);
  // One frame is enough here: going home has no coin count to wait for, unlike collecting a
  // reward.
  frames(1);
  EXPECT_TRUE(inMenu());
  EXPECT_EQ(prefs().CurrentLevel(), 0);
}

// ---- coin counters ----------------------------------------------------------------------------

// Every text a label showed, in order, while the world ran until `done` or 600 frames.
class CoinCounter : public LevelFixture {
 protected:
  // The label is held by value: the component it came from may go with the scene.
  std::vector<std::string> watch(engine::Ref<engine::Text> label,
                                 const std::function<bool()>& done) {
    std::vector<std::string> shown;
    // done is asked before each frame, so a condition that is already true yields an empty list.
    // The limit of 600 frames makes a counter that never ends fail the test instead of hanging it.
    for (int i = 0; i < 600 && !done(); ++i) {
      frames(1);
      // The reference turns false once its object is destroyed with the scene, so it is tested
      // after the frame and before the text is read.
      if (!label) break;
      const std::string t = label->text;
      // A value that stays on screen for several frames is recorded once, which lets the tests
      // compare the number of texts with the number of steps.
      if (!t.empty() && (shown.empty() || shown.back() != t)) shown.push_back(t);
    }
    return shown;
  }
};

// The expected count follows from the step. For 75 the step is 7: 0, 7 and so on up to 70 are 11
// values, and the target makes 12. For 3300 the step of 330 divides evenly, so 0 to 2970 are 10
// values and the target makes 11.
struct CountCase {
  int32_t target;
  size_t texts;        // the values below the target, then the target
  const char* second;  // the first step (a tenth of the target, at least 1)
};

// The fixture already is a googletest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class CoinCounts : public CoinCounter, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CoinCounts, TheBalanceCounterReachesItsTargetAndChangesScene) {
  const CountCase& c = GetParam();
  loadGamePlay({&levelTemplate(5)});
  hud().startRoutine(hud().PlayCoinsCounterCurrentLevel(hud().coinsEarnedTextLF, c.target));
  const auto shown = watch(hud().coinsEarnedTextLF, [&] { return inMenu(); });
  EXPECT_TRUE(inMenu()) << "the counter ended and went back to the menu";
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "0");
  EXPECT_EQ(shown.back(), std::to_string(c.target));
  EXPECT_EQ(shown.size(), c.texts);
  // Targets 0 and 1 have no value between the start and the end, so their rows leave the second
  // text empty and it is not compared.
  if (shown.size() > 2) {
    EXPECT_EQ(shown[1], c.second);
  }
}

TEST_P(CoinCounts, BothRewardCountsOfTheWinPanelEndAndEnableTheButtons) {
  const CountCase& c = GetParam();
  loadGamePlay({&levelTemplate(5)});
  hud().levelWinPanel->setActive(true);  // as the win sequence shows it
  // The win sequence is bypassed, so the buttons are locked by hand. A collect button that was
  // already enabled would end the watch below before its first frame.
  hud().coinsEarnedButtonLW->interactable = hud().coinsEarned3xButtonLW->interactable = false;
  auto* panel = game::LevelCompleteHandler::Instance(*world);
  const int32_t triple = game::GameController::tripleReward(c.target);
  hud().startRoutine(panel->WinPanelEnabled(c.target, triple));
  const auto shown =
      watch(hud().coinsEarnedTextLW, [&] { return hud().coinsEarnedButtonLW->interactable; });
  EXPECT_TRUE(hud().coinsEarnedButtonLW->interactable);
  EXPECT_TRUE(hud().coinsEarned3xButtonLW->interactable);
  EXPECT_EQ(world->time().timeScale(), 0.0f) << "the won level stands still";
  EXPECT_EQ(text(hud().coinsEarnedTextLW), std::to_string(c.target));
  EXPECT_EQ(text(hud().coinsEarned3xTextLW), std::to_string(triple));
  // The steps are counted on the single reward; for the triple, just the final text is checked.
  EXPECT_EQ(shown.size(), c.texts);
}

// Near the limit the step is 214748364, and ten of them make 2147483640. An eleventh would
// overflow 32 bits, so the counter has to go to the target without forming that sum. The generated
// names accept letters, digits and underscores, which works because no target is negative.
INSTANTIATE_TEST_SUITE_P(
    Targets, CoinCounts,
    ::testing::Values(CountCase{0, 1, ""}, CountCase{1, 2, ""}, CountCase{7, 8, "1"},
                      CountCase{10, 11, "1"}, CountCase{75, 12, "7"}, CountCase{3300, 11, "330"},
                      // 10 tenths of these stay below the target: 11 values, then the target.
                      CountCase{INT32_MAX - 1, 12, "214748364"},
                      CountCase{INT32_MAX, 12, "214748364"}),
    [](const auto& info) { return "Target" + std::to_string(info.param.target); });

TEST_F(CoinCounter, ARewardOnABalanceNearTheLimitStopsAtTheLimitAndTheCounterEnds) {
  loadGamePlay({&levelTemplate(5)});
  hud().levelWinPanel->setActive(true);
  // Balance and reward are set directly, without playing a level: 100 below the limit plus 900
  // would wrap to a negative number if added in 32 bits.
  prefs().SetCoins(INT32_MAX - 100);
  controller().reward = 900;
  hud().GetRewardOnLevelWinBtnClick();
  EXPECT_EQ(prefs().Coins(), INT32_MAX);
  // The label is copied out before watching, since the handler it belongs to goes away with the
  // scene.
  const auto label = game::LevelCompleteHandler::Instance(*world)->coinsText;
  const auto shown = watch(label, [&] { return inMenu(); });
  EXPECT_TRUE(inMenu());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), std::to_string(INT32_MAX));
  EXPECT_EQ(prefs().CurrentLevel(), 1);
}

TEST_F(CoinCounter, ATripledRewardAtTheLimitSaturatesInsteadOfWrapping) {
  loadGamePlay({&levelTemplate(5)});
  hud().levelFailPanel->setActive(true);
  prefs().SetCoins(5);
  // Half the limit is 1073741823, and three times that is about 3.2 billion. The triple is capped
  // first, and adding it to the 5 coins must be capped again.
  controller().reward = INT32_MAX / 2;
  hud().Get3xRewardOnLevelFailCallBack();
  EXPECT_EQ(prefs().Coins(), INT32_MAX);
  watch(game::LevelFailHandler::Instance(*world)->coinsText, [&] { return inMenu(); });
  EXPECT_TRUE(inMenu());
}

// ---- HUD displays ---------------------------------------------------------------------------

TEST_F(Outcome, HudShowsHealthKillsAndLevelNumbers) {
  startLevel(10, 10);
  auto all = zombies();
  // Seven kills of ten give the text and a bar filled to 0.7; the kills stay below the target, so
  // no win interferes.
  for (int i = 0; i < 7; ++i) all[static_cast<size_t>(i)]->ApplyDamage(1000.0f);
  frames(1);
  EXPECT_EQ(text(hud().enemiesCountText), "7 / 10");
  EXPECT_FLOAT_EQ(hud().levelProgressImage->fillAmount(), 0.7f);
  // Called directly, the HUD shows the value it is given: 72.5 keeps its decimal, while 85 is
  // written without one.
  hud().UpdateHealth(72.5f, 100);
  EXPECT_EQ(text(hud().healthPercentage), "72.5 %");
  EXPECT_FLOAT_EQ(hud().healthFillImage->fillAmount(), 0.725f);
  hud().UpdateHealth(85, 100);
  EXPECT_EQ(text(hud().healthPercentage), "85 %");
  // Level numbers are stored from 0 and shown from 1, so a new save reads 1 with 2 as the next.
  EXPECT_EQ(text(hud().currentLevelText), "1");
  EXPECT_EQ(text(hud().nextLevelText), "2");
}

TEST_F(Outcome, TheHudHealthBarFollowsThePlayersVehicle) {
  startLevel(10, 1);
  // Here the vehicle rounds to a whole percentage before it reaches the HUD, so the bar is filled
  // to 0.72 and not 0.725.
  vehicle().ApplyDamage(27.5f);  // 72.5 % shows as 72 (halves go to the even neighbour)
  EXPECT_EQ(text(hud().healthPercentage), "72 %");
  EXPECT_FLOAT_EQ(hud().healthFillImage->fillAmount(), 0.72f);
  vehicle().ApplyDamage(1.0f, {});                  // the hit path with a point too
  EXPECT_EQ(text(hud().healthPercentage), "72 %");  // 71.5 -> 72
  // 71.5 - 500 is held at 0, and so is the text; the revive then has to refresh the display
  // itself, as no further hit follows.
  vehicle().ApplyDamage(500.0f, {});
  EXPECT_EQ(text(hud().healthPercentage), "0 %") << "never below zero";
  hud().ReviveCallBack();
  EXPECT_EQ(text(hud().healthPercentage), "100 %");
  EXPECT_FLOAT_EQ(hud().healthFillImage->fillAmount(), 1.0f);
}

}  // namespace
