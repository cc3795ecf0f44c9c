// The settings panel: its rows store the player's settings within their ranges and apply them at
// once (the audio channels, the renderer's quality), and the controls view lists the bindings.
#include <gtest/gtest.h>

#include "engine/render/render.h"
#include "game/menu/settings_panel.h"
#include "game/state/player_settings.h"
#include "menu_fixture.h"

namespace {

using game::PlayerSettings;

// Fixture that opens the menu and then its settings panel, so each test starts with the rows on
// screen. Tests press a row's buttons and compare three places: the stored value, the text in the
// row, and the audio or renderer state that the value drives. The bindings go in before the scene
// loads, because the controls view builds its text from them.
class Settings : public testing_support::MenuFixture {
 protected:
  Settings() {
    engine::BindingTable table;
    EXPECT_TRUE(engine::loadBindingFiles(std::string(LC_TEST_CONTENT_DIR) + "/input/bindings.json",
                                         std::nullopt, table, log));
    input().setBindings(std::move(table));
    open();
    click(std::string(P) + "/TopBar/Settings");
  }
  PlayerSettings settings() { return PlayerSettings(*world); }
  // Reads the row's label and not the store, so a value that was stored but never shown is caught.
  std::string shownValue(const char* row) {
    return text(object(std::string("SettingsPanel/Card/") + row)
                    .getComponent<game::SettingStepper>()
                    ->valueText);
  }
  // Each press is a full tap with a frame for the press and one for the release, so `times`
  // presses count as separate steps.
  void press(const char* row, const char* button, int times = 1) {
    for (int i = 0; i < times; ++i) click(std::string("SettingsPanel/Card/") + row + "/" + button);
  }
  engine::AudioSystem& audio() { return engine::AudioSystem::of(*world); }
};

TEST_F(Settings, VolumesStepByTenthsBetweenSilenceAndFullAndReachTheirChannels) {
  EXPECT_EQ(shownValue("Music"), "100 %");
  press("Music", "Down", 2);
  EXPECT_FLOAT_EQ(world->settings().getFloat("musicVolume"), 0.8f);
  EXPECT_EQ(shownValue("Music"), "80 %");
  EXPECT_FLOAT_EQ(audio().channelVolume(engine::AudioChannel::Music), 0.8f);
  // The other channel must stay at full: a music step may not reach the effects.
  EXPECT_FLOAT_EQ(audio().channelVolume(engine::AudioChannel::Effects), 1.0f);
  // From 0.8 eight presses reach silence and four go beyond it. The single Up below then gives
  // 0.1, which shows that the extra presses were not saved up as a negative volume.
  press("Music", "Down", 12);
  EXPECT_FLOAT_EQ(settings().musicVolume(), 0);
  EXPECT_EQ(shownValue("Music"), "0 %");
  press("Music", "Up");
  EXPECT_FLOAT_EQ(settings().musicVolume(), 0.1f);
  press("Effects", "Up");
  EXPECT_FLOAT_EQ(settings().effectsVolume(), 1) << "full stays full";
  press("Effects", "Down", 5);
  EXPECT_FLOAT_EQ(audio().channelVolume(engine::AudioChannel::Effects), 0.5f);
}

TEST_F(Settings, LookSensitivityAndInvertLookAreStoredForTheOnFootPlayer) {
  EXPECT_EQ(shownValue("Sensitivity"), "1x");
  press("Sensitivity", "Up");
  EXPECT_FLOAT_EQ(world->settings().getFloat("lookSensitivity"), 1.25f);
  // A step is 0.25, so 20 steps down from 1.25 would pass zero; the value stops at its lower limit
  // of 0.1.
  press("Sensitivity", "Down", 20);
  EXPECT_FLOAT_EQ(settings().lookSensitivity(), 0.1f);
  // 0.1 + 20 x 0.25 = 5.1, just over the upper limit, so the result has to be cut to 5.
  press("Sensitivity", "Up", 20);
  EXPECT_FLOAT_EQ(settings().lookSensitivity(), 5);
  EXPECT_EQ(shownValue("Invert"), "Off");
  press("Invert", "Value");
  EXPECT_EQ(world->settings().getInt("invertLook"), 1);
  EXPECT_EQ(shownValue("Invert"), "On");
}

TEST_F(Settings, TheGraphicsLevelDecidesWhatTheRendererDraws) {
  EXPECT_EQ(shownValue("Graphics"), "High");
  // Compared with the preset and not with a number, so the presets can be tuned without touching
  // this test.
  EXPECT_EQ(engine::RenderQuality::of(*world).maxPointLights,
            engine::RenderQuality::high().maxPointLights);
  press("Graphics", "Value");
  EXPECT_EQ(world->settings().getInt("graphicsQuality"), PlayerSettings::kLowGraphics);
  EXPECT_EQ(shownValue("Graphics"), "Low");
  EXPECT_EQ(engine::RenderQuality::of(*world).maxPointLights,
            engine::RenderQuality::low().maxPointLights);
  EXPECT_EQ(engine::RenderQuality::of(*world).particleStride,
            engine::RenderQuality::low().particleStride);
  // The same button leads back to High, where the stride is 1.
  press("Graphics", "Value");
  EXPECT_EQ(engine::RenderQuality::of(*world).particleStride, 1);
}

TEST_F(Settings, ValuesEditedOutOfRangeReadAsTheNearestAllowedOne) {
  struct Row {
    const char* key;
    float stored;
    // A pointer to the getter, so that each row of the table names both the key it writes and the
    // function that must bring the value into range.
    float (PlayerSettings::*read)() const;
    float expected;
  };
  for (const Row& r : {Row{"musicVolume", 3, &PlayerSettings::musicVolume, 1},
                       Row{"effectsVolume", -2, &PlayerSettings::effectsVolume, 0},
                       Row{"lookSensitivity", 40, &PlayerSettings::lookSensitivity, 5},
                       Row{"lookSensitivity", 0, &PlayerSettings::lookSensitivity, 0.1f}}) {
    // Writes past the panel, whose buttons would never store such a value; the limits have to hold
    // on reading as well.
    world->settings().setFloat(r.key, r.stored);
    EXPECT_FLOAT_EQ((settings().*r.read)(), r.expected) << r.key << " " << r.stored;
  }
  world->settings().setInt("graphicsQuality", 7);
  EXPECT_EQ(settings().graphicsQuality(), PlayerSettings::kHighGraphics);
  world->settings().setFloat("lookSensitivity", 7.3f);
  // The edit did not come from the row's own buttons, so the row is told to read the store again
  // before its label is checked.
  object("SettingsPanel/Card/Sensitivity").getComponent<game::SettingStepper>()->refresh();
  EXPECT_EQ(shownValue("Sensitivity"), "5x");
}

TEST_F(Settings, TheControlsViewListsEachActionsKeysAndControllerInputs) {
  const auto lines = game::KeyBindingsView::linesOf(engine::Input::of(*world).bindings());
  auto line = [&](const std::string& action) {
    for (const auto& l : lines)
      if (l.action == action) return l;
    // ADD_FAILURE does not stop the test. The empty line returned after it lets the remaining
    // actions be checked too.
    ADD_FAILURE() << "no line for " << action;
    return game::KeyBindingsView::Line{};
  };
  EXPECT_EQ(line("Fire").keyboard, "Left click");
  EXPECT_EQ(line("Fire").controller, "RT");
  // Both directions of the axis share one line, with the keys of each pair side by side.
  EXPECT_EQ(line("Move forward/back").keyboard, "W, S, Up, Down");
  EXPECT_EQ(line("Throw Grenade").keyboard, "G");
  EXPECT_EQ(line("Throw Grenade").controller, "LB");
  EXPECT_EQ(line("Fire 2").keyboard, "L-Shift");
  const std::string shown =
      text(object("SettingsPanel/Controls").getComponent<game::KeyBindingsView>()->keyboardText);
  // The line break is part of the search, so the entry has to end its line in the text on screen.
  EXPECT_NE(shown.find("Left click\n"), std::string::npos);
}

}  // namespace
