// The level when the app leaves the screen and comes back (headless: the application events
// posted between frames, as the window posts them): a level in play comes back paused, with the
// pause panel; a paused level, the revive offer and the result panels come back as they were.
#include <gtest/gtest.h>

#include "game/level/background_pause.h"
#include "level_fixture.h"

namespace {

using engine::AppEvent;
using testing_support::LevelFixture;

class Background : public LevelFixture {
 public:
  void startLevel() {
    engine::GameObject& z = zombieTemplate("Walker", 50);
    engine::GameObject& level = levelTemplate(2);
    addWave(level, z, 3, 0.1f);
    loadGamePlay({&level});
    pause = &make("BackgroundPause").addComponent<game::BackgroundPause>();
    advance(1.6f);
  }
  void leaveAndComeBack() {
    for (AppEvent e : {AppEvent::WillEnterBackground, AppEvent::DidEnterBackground,
                       AppEvent::WillEnterForeground, AppEvent::DidEnterForeground})
      world->postAppEvent(e);
  }
  bool shown(const engine::Ref<engine::GameObject>& panel) { return panel && panel->activeSelf(); }
  game::BackgroundPause* pause = nullptr;
};

enum class Before { InPlay, Paused, ReviveOffer, Won };

struct Case {
  const char* name;
  Before before;    // the state of the level when the app leaves
  bool pausedByIt;  // the background opened the pause panel
  float timeScale;  // on return
};

class WhenTheAppLeaves : public Background, public ::testing::WithParamInterface<Case> {
 protected:
  void putLevelIn(Before b) {
    switch (b) {
      case Before::InPlay: return;
      case Before::Paused: hud().PauseButtonPressed(); return;
      case Before::ReviveOffer: vehicle().ApplyDamage(vehicle().health + 1, {}); return;
      case Before::Won:
        killAll();
        advance(2.05f);  // the win panel is counting, in game time
        return;
    }
  }
  // The panel the player sees, and no other.
  void expectPanelOf(Before b) {
    const bool paused = b == Before::InPlay || b == Before::Paused;
    EXPECT_EQ(shown(hud().pausePannel), paused);
    EXPECT_EQ(shown(hud().revivePannel), b == Before::ReviveOffer);
    EXPECT_EQ(shown(hud().levelWinPanel), b == Before::Won);
  }
};

TEST_P(WhenTheAppLeaves, TheLevelComesBackAsAPlayerExpects) {
  const Case& c = GetParam();
  startLevel();
  putLevelIn(c.before);
  frames(1);
  const bool controlsBefore = hud().playerControlsCanvas->activeSelf();
  leaveAndComeBack();
  EXPECT_EQ(pause->pauses(), c.pausedByIt ? 1 : 0);
  EXPECT_EQ(world->time().timeScale(), c.timeScale);
  if (c.pausedByIt) {
    EXPECT_TRUE(state().isGamePaused());
    EXPECT_FALSE(hud().playerControlsCanvas->activeSelf());
    EXPECT_TRUE(
        capture->containsFragment("the level is paused while the game is in the background"));
  } else {
    EXPECT_EQ(hud().playerControlsCanvas->activeSelf(), controlsBefore) << "left as it was";
  }
  expectPanelOf(c.before);
  frames(3);  // the first frames back change nothing of it
  EXPECT_EQ(world->time().timeScale(), c.timeScale);
  expectPanelOf(c.before);
}

INSTANTIATE_TEST_SUITE_P(States, WhenTheAppLeaves,
                         ::testing::Values(Case{"InPlay", Before::InPlay, true, 0.0f},
                                           Case{"AlreadyPaused", Before::Paused, false, 0.0f},
                                           Case{"ReviveOffer", Before::ReviveOffer, false, 0.0f},
                                           Case{"LevelWon", Before::Won, false, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Background, ResumingAfterTheReturnPlaysOnFromWhereTheLevelStood) {
  startLevel();
  world->postAppEvent(AppEvent::WillEnterBackground);
  const double gameTime = world->time().timePrecise();
  world->postAppEvent(AppEvent::DidEnterForeground);
  advance(1.0f);  // the pause panel is up: game time stands still
  EXPECT_EQ(world->time().timePrecise(), gameTime);
  hud().ResumeButtonPressed();
  advance(1.0f);
  EXPECT_EQ(world->time().timeScale(), 1.0f);
  EXPECT_FALSE(state().isGamePaused());
  EXPECT_NEAR(world->time().timePrecise(), gameTime + 1.0, 0.02) << "the level plays on";
  // A second trip away pauses again.
  leaveAndComeBack();
  EXPECT_EQ(pause->pauses(), 2);
  EXPECT_TRUE(shown(hud().pausePannel));
}

}  // namespace
