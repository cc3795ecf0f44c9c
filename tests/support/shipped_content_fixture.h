// A world driven frame by frame (WorldFixture) with the game's classes and the shipped content
// loaded, its audio silent.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/reflect/class_info.h"
#include "game/menu/main_menu.h"
#include "game/register.h"
#include "support/world_fixture.h"

namespace testing_support {

class ShippedContentFixture : public WorldFixture {
 protected:
  ShippedContentFixture() {
    game::registerClasses(registry);
    library = std::make_shared<engine::ContentLibrary>(*world, registry, LC_TEST_CONTENT_DIR);
    world->setService(library);
    EXPECT_TRUE(library->loadProject());
    engine::AudioSystem::create(*world, {engine::AudioDeviceMode::None});
  }

  /// An object by its path, active or not (the root must be active).
  engine::GameObject* findAny(const std::string& path) {
    const size_t slash = path.find('/');
    engine::GameObject* root = world->find(path.substr(0, slash));
    if (!root || slash == std::string::npos) return root;
    engine::Transform* t = root->transform().find(path.substr(slash + 1));
    return t ? &t->gameObject() : nullptr;
  }
  /// The main menu's panels its controller knows (inactive roots are not found by path).
  engine::GameObject* menuPanel(const std::string& name) {
    engine::GameObject* o = world->find("Menu");
    auto* menu = o ? o->getComponent<game::MainMenuController>() : nullptr;
    if (!menu) return nullptr;
    if (name == "SettingsPanel") return menu->settingsPanel.get();
    if (name == "NotEnoughCoins") return menu->notEnoughCoinsGameObject.get();
    if (name == "Loading") return menu->loadingPanel.get();
    return nullptr;
  }

  engine::ClassRegistry registry;
  std::shared_ptr<engine::ContentLibrary> library;
};

}  // namespace testing_support
