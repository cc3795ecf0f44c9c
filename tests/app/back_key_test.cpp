// Escape (the phone's back key) on the shipped scenes: in play it pauses and resumes through
// the level's own pause operations; on the main menu it closes the open panel, then asks whether
// to quit.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/input/input.h"
#include "engine/reflect/class_info.h"
#include "engine/ui/ui.h"
#include "game/level/ui_controller.h"
#include "game/menu/main_menu.h"
#include "game/register.h"
#include "game/state/game_state.h"
#include "game/state/player_prefs.h"
#include "support/shipped_content_fixture.h"

namespace {

class BackKey : public testing_support::ShippedContentFixture {
 protected:
  void load(const char* scene) {
    EXPECT_TRUE(world->scenes().loadScene(scene));
    frames(3);
  }
  void escape() {
    auto& input = engine::Input::of(*world);
    input.queue(engine::KeyEvent{engine::Key::Escape, true});
    frames(1);
    input.queue(engine::KeyEvent{engine::Key::Escape, false});
    frames(1);
  }
  bool shown(const char* path) {
    engine::GameObject* o = findAny(path);
    return o && o->activeInHierarchy();
  }
};

TEST_F(BackKey, InPlayItOpensAndClosesThePausePanel) {
  load("GamePlay");
  auto* state = game::GameStateHandler::Instance(*world);
  ASSERT_NE(state, nullptr);
  const double before = world->time().timePrecise();
  escape();
  EXPECT_TRUE(shown("HUD/Pause"));
  EXPECT_FALSE(shown("HUD/Controls"));
  EXPECT_TRUE(state->isGamePaused());
  EXPECT_EQ(world->time().timeScale(), 0.0f);
  frames(30);
  EXPECT_NEAR(world->time().timePrecise(), before + 1.0 / 60, 1e-6) << "the game stands still";
  escape();
  EXPECT_FALSE(shown("HUD/Pause"));
  EXPECT_TRUE(shown("HUD/Controls"));
  EXPECT_FALSE(state->isGamePaused());
  EXPECT_EQ(world->time().timeScale(), 1.0f);
  // The pause button and Escape are one way in: the panel's Resume closes what Escape opened.
  escape();
  ASSERT_TRUE(shown("HUD/Pause"));
  game::UiController::Instance(*world)->ResumeButtonPressed();
  frames(1);
  EXPECT_FALSE(shown("HUD/Pause"));
  EXPECT_EQ(world->time().timeScale(), 1.0f);
}

TEST_F(BackKey, ThePanelsThatMustBeAnsweredKeepTheKey) {
  load("GamePlay");
  auto* state = game::GameStateHandler::Instance(*world);
  ASSERT_NE(state, nullptr);
  game::UiController::Instance(*world)->showReviveOffer();
  frames(1);
  escape();
  EXPECT_TRUE(shown("HUD/Revive"));
  EXPECT_FALSE(shown("HUD/Pause")) << "no pause behind the revive offer";
  EXPECT_FALSE(state->isLevelFailed()) << "Escape does not decline the revive";
}

TEST_F(BackKey, OnTheMainMenuItClosesThePanelThenAsksWhetherToQuit) {
  game::PlayerPrefsHandler(*world).SetCurrentLevel(5);  // past the tutorial, which hides it
  load("MainMenu");
  ASSERT_TRUE(shown("MoreGames/Panel"));
  escape();
  EXPECT_FALSE(shown("MoreGames/Panel")) << "a menu panel goes back first";
  EXPECT_FALSE(shown("QuitConfirm/Panel"));
  escape();
  EXPECT_TRUE(shown("QuitConfirm/Panel"));
  escape();
  EXPECT_FALSE(shown("QuitConfirm/Panel")) << "Escape again means no";
  EXPECT_FALSE(world->quitRequested());
  escape();
  ASSERT_TRUE(shown("QuitConfirm/Panel"));
  engine::GameObject* quit = findAny("QuitConfirm/Panel/Card/Quit");
  ASSERT_NE(quit, nullptr);
  quit->getComponent<engine::Button>()->onClick.invoke();
  EXPECT_TRUE(world->quitRequested());
}

// The menu's own panels each go back by Escape to the menu, without the quit question; the
// loading screen keeps the key.
TEST_F(BackKey, TheMenusPanelsCloseAndTheLoadingScreenStays) {
  load("MainMenu");
  findAny("MoreGames/Panel")->setActive(false);
  for (const char* name : {"SettingsPanel", "NotEnoughCoins", "Loading"}) {
    SCOPED_TRACE(name);
    engine::GameObject* panel = menuPanel(name);
    ASSERT_NE(panel, nullptr);
    panel->setActive(true);
    frames(1);
    escape();
    EXPECT_EQ(panel->activeSelf(), std::string(name) == "Loading");
    EXPECT_FALSE(shown("QuitConfirm/Panel"));
    panel->setActive(false);
    frames(1);
  }
}

// Each rig: Escape pauses and resumes (on foot it also frees the cursor, as it always did), and
// the revive offer's title names what went down.
struct RigCase {
  const char* name;
  int32_t storedLevel;
  const char* hud;    // the rig's part of the HUD
  const char* title;  // the revive offer's title shown
  const char* other;  // the one hidden
};

class BackKeyPerRig : public BackKey, public ::testing::WithParamInterface<RigCase> {};

TEST_P(BackKeyPerRig, PausesAndTheReviveOfferFitsTheRig) {
  const RigCase& c = GetParam();
  game::PlayerPrefsHandler(*world).SetCurrentLevel(c.storedLevel);
  load("GamePlay");
  ASSERT_TRUE(shown(c.hud));
  escape();
  EXPECT_TRUE(shown("HUD/Pause"));
  EXPECT_EQ(world->time().timeScale(), 0.0f);
  escape();
  EXPECT_FALSE(shown("HUD/Pause"));
  EXPECT_EQ(world->time().timeScale(), 1.0f);
  game::UiController::Instance(*world)->showReviveOffer();
  frames(1);
  EXPECT_TRUE(shown(c.title));
  EXPECT_FALSE(shown(c.other));
}

INSTANTIATE_TEST_SUITE_P(Rigs, BackKeyPerRig,
                         ::testing::Values(RigCase{"Vehicle", 0, "HUD/Controls/Vehicle",
                                                   "HUD/Revive/Title", "HUD/Revive/TitleOnFoot"},
                                           RigCase{"OnFoot", 2, "HUD/Controls/OnFoot",
                                                   "HUD/Revive/TitleOnFoot", "HUD/Revive/Title"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
