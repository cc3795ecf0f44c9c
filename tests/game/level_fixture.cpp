/*
 * Builds a playable level entirely in code, so that tests need no scene or prefab files. The
 * constructor prepares the shared assets and registers a builder for "GamePlay"; nothing of that
 * scene exists until loadGamePlay stores the level templates and loads it, at which point the
 * builder reads them. Templates and waves are therefore made first and the scene loaded last. The
 * templates and the scene hold plain pointers to assets that belong to the fixture: the beep, the
 * zombie animator controller and the game events.
 */
#include "level_fixture.h"

#include "engine/reflect/call_list.h"
#include "engine/scene/world_internal.h"

namespace testing_support {

using engine::GameObject;
using engine::Ref;

namespace {

template <class T>
T& add(GameObject& o) {
  return o.addComponent<T>();
}

// An interface element: a child with a rectangle and the given widget.
template <class T>
T& widget(engine::World& w, GameObject& parent, const std::string& name) {
  GameObject& o = w.createPrototype(name, &parent.transform());
  add<engine::RectTransform>(o);
  return add<T>(o);
}

}  // namespace

LevelFixture::LevelFixture() {
  // 2205 samples at 22050 per second give a clip of a tenth of a second, short enough not to
  // stretch a test.
  beep = engine::AudioClip::fromSamples(std::vector<int16_t>(2205, 1000), 22050, "beep");
  for (const char* p : {"Initialized"})
    zombieController.parameters.push_back({p, engine::AnimatorParameterType::Bool, {}});
  for (const char* p : {"idle", "walk", "run", "attack", "damage", "death"})
    zombieController.parameters.push_back({p, engine::AnimatorParameterType::Trigger, {}});
  for (const char* p : {"zombieType", "attackCount", "damageCount"})
    zombieController.parameters.push_back({p, engine::AnimatorParameterType::Int, {}});
  zombieController.states.push_back({"Idle", nullptr, 1});

  engine::WorldInternal::setBuildList(
      world->scenes(), {"Startup", "MainMenu", "GamePlay", "ZE_1", "ZE_2", "ZE_3", "ZE_4"});
  // These scenes load with no objects at all; a test needs them just as places to arrive at, such
  // as the menu after a reward.
  for (const char* name : {"Startup", "MainMenu", "ZE_1", "ZE_2", "ZE_3", "ZE_4"})
    engine::WorldInternal::registerScene(world->scenes(), name,
                                         [](engine::World&) { return std::vector<GameObject*>{}; });
  // The builder captures the fixture itself and runs at load time, so it sees levelList and the
  // events as they are then, not as they were in the constructor.
  engine::WorldInternal::registerScene(world->scenes(), "GamePlay", [this](engine::World& w) {
    std::vector<GameObject*> roots;
    // The reference returned is to the object, not to the slot in roots, so it stays good while
    // the vector grows.
    auto root = [&](const char* name) -> GameObject& {
      roots.push_back(&w.createPrototype(name));
      return *roots.back();
    };
    GameObject& registry = root("Registry");
    auto& container = add<game::GameObjectsContainer>(registry);
    add<game::GameStateHandler>(root("State"));
    GameObject& events = root("Events");
    auto& caller = add<game::EventCaller>(events);
    // The same enemyDeath object is given to the listener further down; that shared address is
    // what links a zombie's death to the kill count and the HUD.
    caller.EnemyDeathEventTrigger = &enemyDeath;
    caller.PlayerDamageEventTrigger = &playerDamage;
    caller.PlayerShootEventTrigger = &playerShoot;
    caller.AutoShoot = &autoShoot;
    GameObject& sound = root("Sound");
    auto& manager = add<game::SoundManager>(sound);
    manager.audioSource = &add<engine::AudioSource>(sound);
    manager.levelStartAudioClip = {beep.get()};
    manager.levelCompleteAudioClip = {beep.get()};
    manager.levelFailAudioClip = {beep.get()};
    manager.coinCounterSound = beep.get();

    // The HUD: controls, texts, panels with their reward buttons, result handlers.
    GameObject& canvas = root("Canvas");
    add<engine::Canvas>(canvas);
    auto& ui = add<game::UiController>(canvas);
    ui.playerControlsCanvas = &w.createPrototype("Controls", &canvas.transform());
    ui.currentLevelText = &widget<engine::Text>(w, canvas, "CurrentLevel");
    ui.nextLevelText = &widget<engine::Text>(w, canvas, "NextLevel");
    ui.enemiesCountText = &widget<engine::Text>(w, canvas, "Kills");
    ui.levelProgressImage = &widget<engine::Image>(w, canvas, "Progress");
    ui.healthFillImage = &widget<engine::Image>(w, canvas, "Health");
    ui.healthPercentage = &widget<engine::Text>(w, canvas, "HealthText");
    ui.warningNotifier = &w.createPrototype("Warning", &canvas.transform());
    ui.warningNotifier->setActive(false);
    ui.warningNotifier->addComponent<game::WaitAndDisable>();
    ui.bloodDamageContainer = &w.createPrototype("Blood", &canvas.transform());
    for (const char* panelName : {"Win", "Fail", "Revive", "Pause"}) {
      GameObject& panel = w.createPrototype(panelName, &canvas.transform());
      // Win and Fail start hidden with their widgets and handler beneath them; the game, or a
      // test, activates the panel to show them.
      panel.setActive(false);
      if (std::string(panelName) == "Revive") ui.revivePannel = &panel;
      if (std::string(panelName) == "Pause") ui.pausePannel = &panel;
      if (std::string(panelName) == "Win" || std::string(panelName) == "Fail") {
        // One pass of the loop body wires either panel: win selects the LW members, otherwise the
        // LF members are filled from widgets of the same names.
        const bool win = std::string(panelName) == "Win";
        (win ? ui.levelWinPanel : ui.levelFailPanel) = &panel;
        (win ? ui.coinsEarnedButtonLW : ui.coinsEarnedButtonLF) =
            &widget<engine::Button>(w, panel, "Collect");
        (win ? ui.coinsEarned3xButtonLW : ui.coinsEarned3xButtonLF) =
            &widget<engine::Button>(w, panel, "Collect3x");
        (win ? ui.coinsEarnedTextLW : ui.coinsEarnedTextLF) =
            &widget<engine::Text>(w, panel, "Reward");
        (win ? ui.coinsEarned3xTextLW : ui.coinsEarned3xTextLF) =
            &widget<engine::Text>(w, panel, "Reward3x");
        (win ? ui.missionNoTextLW : ui.missionNoTextLF) =
            &widget<engine::Text>(w, panel, "Mission");
        GameObject& handler = w.createPrototype("Handler", &panel.transform());
        // Both branches are cast to the shared base because the conditional operator needs one
        // common type; the fields below then need setting in one place.
        game::ResultPanelBase& h =
            win ? static_cast<game::ResultPanelBase&>(add<game::LevelCompleteHandler>(handler))
                : static_cast<game::ResultPanelBase&>(add<game::LevelFailHandler>(handler));
        h.coinsText = &widget<engine::Text>(w, panel, "Coins");
        h.audioSource = &add<engine::AudioSource>(handler);
      }
    }

    // The player's vehicle on its rig, and the death listener of the scene.
    GameObject& rig = root("Rig");
    // The names form the path "Rig/Car", by which vehicle() finds this object.
    GameObject& car = w.createPrototype("Car", &rig.transform());
    car.setTag("Player");
    auto& health = add<game::HealthManager>(car);
    health.vehicleType = game::HealthManager::HealthHandlerVehicleType::PlayerVehicle;
    // Damage in the tests is counted against this 100: two hits of 60 destroy the car, one of 27.5
    // leaves 72.5.
    health.health = 100;
    container.player = &car;
    container.levelsList.assign(levelList.begin(), levelList.end());
    GameObject& listener = root("DeathListener");
    auto& l = add<game::GameEventListener>(listener);
    l.gameEvent = &enemyDeath;
    // The controller comes last: its creation finds the registry already filled.
    GameObject& gc = root("GameController");
    add<game::GameController>(gc);
    // The calls need the controller's address, so they are added once it exists. Class and method
    // are given as strings, which the compiler does not check: a renamed method has to be renamed
    // here too. EnemyDead is listed ahead of the progress bar update.
    l.response.calls.push_back({&gc, "GameController", "EnemyDead", {}});
    l.response.calls.push_back({&canvas, "UiController", "UpdateLevelProgressionBar", {}});
    return roots;
  });
}

// The animator sits on a child while the tag and the AI sit on the root, so the root is what a
// wave spawns.
GameObject& LevelFixture::zombieTemplate(const std::string& name, float health) {
  GameObject& z = world->createPrototype(name);
  z.setTag("Enemy");
  GameObject& model = world->createPrototype("Model", &z.transform());
  auto& animator = add<engine::Animator>(model);
  animator.controller = &zombieController;
  auto& ai = add<game::ZombieAiController>(z);
  ai.health = health;
  ai.stopingDistance = 2;
  ai.runningDistance = 10;
  ai.attackWaitTime = 2;
  ai.hittingPower = 10;
  return z;
}

// Health is written to both components, and to maxHealth as well, so that they agree from the
// start.
GameObject& LevelFixture::aircraftTemplate(const std::string& name, float health) {
  GameObject& a = world->createPrototype(name);
  a.setTag("Enemy");
  auto& h = add<game::HealthManager>(a);
  h.vehicleType = game::HealthManager::HealthHandlerVehicleType::EnemyVehicle;
  h.health = health;
  h.maxHealth = health;
  add<game::ZombieAiController>(a).health = health;
  return a;
}

GameObject& LevelFixture::levelTemplate(int killTarget, int lanes) {
  GameObject& level = world->createPrototype("Level");
  auto& lc = add<game::LevelController>(level);
  lc.enemiesToKill = killTarget;
  // The timings in the tests are worked out from this one second before the first wave.
  lc.startingEnemyWaveWaitTime = 1;
  lc.startingPlaneWaveWaitTime = 1;
  GameObject& start = world->createPrototype("Start", &level.transform());
  start.transform().setPosition({0, 0, 5});
  lc.playerPositionToSet = &start.transform();
  GameObject& target = world->createPrototype("Target", &level.transform());
  target.transform().setPosition({0, 0, 5});
  for (int i = 0; i < lanes; ++i) {
    // The "Lane" prefix matters: addWave collects the ground spawn points by it.
    GameObject& lane = world->createPrototype("Lane" + std::to_string(i), &level.transform());
    lane.transform().setPosition({10.0f * static_cast<float>(i), 0, 40});
  }
  // There are three sky points whatever the number of lanes, at x = 0, 20 and 40. They are wired
  // to the level itself, while lanes are wired to each wave.
  for (int i = 0; i < 3; ++i) {
    GameObject& sky = world->createPrototype("Sky" + std::to_string(i), &level.transform());
    sky.transform().setPosition({20.0f * static_cast<float>(i), 30, 80});
    lc.pointsToInstantiatePlaneEnemies.emplace_back(&sky.transform());
  }
  return level;
}

// The level must come from levelTemplate, or at least carry a LevelController, since the result is
// not checked. The returned reference is to the stored wave; do not keep it past the next addWave,
// which grows the same list.
game::Waves& LevelFixture::addWave(GameObject& level, GameObject& enemy, int count, float between,
                                   float nextWave) {
  auto* lc = level.getComponent<game::LevelController>();
  game::Waves w;
  w.enemiesPrefabs = {&enemy};
  for (engine::Transform* t : level.transform().children())
    if (t->gameObject().name().starts_with("Lane"))
      w.pointsToInstantiateGroundEnemies.emplace_back(t);
  w.enemiesCountForThisWave = count;
  w.waitTimeBtwEnemies = between;
  w.waitTimeBeforeNextWave = nextWave;
  w.targetPositionForThisWave = level.transform().find("Target");
  w.stopingDistance = 2;
  lc->enemiesWaves.push_back(w);
  return lc->enemiesWaves.back();
}

void LevelFixture::loadGamePlay(std::vector<GameObject*> levels) {
  // The list has to be in place before loadScene, because the scene builder copies it into the
  // registry.
  levelList = std::move(levels);
  EXPECT_TRUE(world->scenes().loadScene("GamePlay"));
  frames(2);
}

void LevelFixture::killAll() {
  // The damage is far above any health the tests give, so one hit is enough; zombies already dying
  // are passed over.
  for (game::ZombieAiController* z : zombies())
    if (z->isAlvie()) z->ApplyDamage(1e9f, z->transform().position());
}

}  // namespace testing_support
