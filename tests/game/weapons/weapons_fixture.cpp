#include "weapons_fixture.h"

#include "engine/reflect/class_builder.h"

namespace weapons_test {

LC_DEFINE_CLASS(Probe)
LC_DEFINE_CLASS(DamageProbe)
LC_DEFINE_CLASS(FakeLevel)

void Probe::describe(engine::ClassBuilder<Probe>& b) {
  // Messages are sent by name, so these strings have to match the ones the senders use.
  b.message("doNormal", &Probe::doNormal)
      .message("doRetract", &Probe::doRetract)
      .message("pickAmmo", &Probe::pickAmmo);
}

void DamageProbe::describe(engine::ClassBuilder<DamageProbe>& b) {
  b.message("Damage", &DamageProbe::Damage);
}

// Offers one object under both interfaces, so that code asking for either the display or the
// level's flow reaches this fake.
void FakeLevel::onCreate() {
  game::provideInterface<game::HudDisplay>(*this, *this);
  game::provideInterface<game::LevelFlow>(*this, *this);
}

// Returned by value: the caller has to store the clip before handing out its address. Tests time
// their steps by the length given here.
engine::AnimationClip WeaponsFixture::clip(const std::string& path, float length) {
  engine::AnimationClip c;
  c.length = length;
  c.setAssetPath(path);
  return c;
}

namespace {
template <class T>
T& add(engine::GameObject& o) {
  return o.addComponent<T>();
}
}  // namespace

WeaponsFixture::WeaponsFixture()
    : fireClip(clip("weapons/sniper/Fire", 0.25f)),
      boltClip(clip("weapons/sniper/Bolt", 0.6f)),
      reloadClip(clip("weapons/sniper/Reload", 1.8f)),
      readyClip(clip("weapons/sniper/Ready", 0.5f)),
      hideClip(clip("weapons/sniper/Hide", 0.3f)),
      throwClip(clip("weapons/grenade/Throw", 0.8f)),
      stabClip(clip("weapons/knife/Stab", 0.45f)) {
  // Set before the floor, the grenade's mask and the targets make use of them.
  enemyLayer = 9;
  groundLayer = 10;
  // 2205 samples at 22050 a second last 0.1 s. The three sounds differ in name and level, so a
  // test can tell which one was played.
  beep = engine::AudioClip::fromSamples(std::vector<int16_t>(2205, 1000), 22050, "beep");
  beep2 = engine::AudioClip::fromSamples(std::vector<int16_t>(2205, 900), 22050, "beep2");
  beep3 = engine::AudioClip::fromSamples(std::vector<int16_t>(2205, 800), 22050, "beep3");
  for (int i = 0; i < 6; ++i) {
    // Each specification is allocated on its own, so its address stays valid while the vector
    // grows; the registry below keeps those addresses.
    auto g = std::make_unique<game::GunSpecifications>();
    g->gunName = "Gun" + std::to_string(i);
    g->initialPower = 90;
    g->GunPrice = 1000;  // not bought
    guns.push_back(std::move(g));
  }
  auto& registry = add<game::GameObjectsContainer>(make("Registry"));
  for (auto& g : guns) registry.gunSpecifications.push_back(g.get());
  add<game::GameStateHandler>(make("State"));
  auto& events = add<game::EventCaller>(make("Events"));
  events.PlayerShootEventTrigger = &playerShoot;
  events.AutoShoot = &autoShoot;
  for (auto [event, counter] :
       {std::pair{&playerShoot, &shootEvents}, {&autoShoot, &autoShootEvents}}) {
    engine::GameObject& o = make("Listener");
    // Kept inactive until the event and the response are set, so that the listener is complete
    // when it is enabled.
    o.setActive(false);
    auto& l = add<game::GameEventListener>(o);
    l.gameEvent = event;
    // Copies the counter's address into the callback, because the loop variable is gone by the
    // time the event is raised.
    l.response.addListener([c = counter] { ++*c; });
    o.setActive(true);
  }
  level = &add<FakeLevel>(make("Level"));
  // One unit thick with its centre at -0.5, so the upper face lies at height 0.
  box("Floor", {0, -0.5f, 0}, {80, 1, 80}).setLayer(groundLayer);
  // Effect templates: a tracer line, a metal impact.
  tracer = &world->createPrototype("Tracer");
  add<engine::LineRenderer>(*tracer);
  metalEffect = &world->createPrototype("MetalImpact");
  grenadeTemplate = &world->createPrototype("Grenade");
  add<engine::SphereCollider>(*grenadeTemplate).radius = 0.07f;
  add<engine::Rigidbody>(*grenadeTemplate).mass = 0.4f;
  auto& g = add<game::Grenade>(*grenadeTemplate);
  // The blast mask holds the enemy layer alone, so the floor and the player are outside it.
  g.mask = engine::LayerMask::only(enemyLayer);
  g.fuse = 0.5f;
}

// The position is the centre of the box: a target 2 high has to be placed at height 1 to stand on
// the floor.
engine::GameObject& WeaponsFixture::box(const std::string& name, const engine::Vec3& at,
                                        const engine::Vec3& size, const std::string& tag) {
  engine::GameObject& o = make(name);
  o.transform().setPosition(at);
  o.setTag(tag);
  add<engine::BoxCollider>(o).size = size;
  return o;
}

engine::GameObject& WeaponsFixture::target(const engine::Vec3& at, const std::string& tag) {
  engine::GameObject& o = box("Target", at, {1, 2, 1}, tag);
  o.setLayer(enemyLayer);
  return o;
}

void WeaponsFixture::buildRig(const RigOptions& options) {
  // Stored before the player exists, so the choice is there when its components start.
  game::PlayerPrefsHandler(*world).SetCurrentSelectedGun(options.chosenGun);
  player = &make("Player");
  // The whole rig hangs below this object, so nothing in it starts while fields are still empty.
  player->setActive(false);
  player->setTag("Player");
  player->setLayer(8);  // the player's own layer: its head-room ray does not see it
  add<engine::CharacterController>(*player).center = {0, 1, 0};
  auto& b = add<game::playercontroller>(*player);
  auto& inv = add<game::weaponselector>(*player);
  add<game::playerrotate>(*player);
  engine::GameObject& steps = make("Steps", &player->transform());
  engine::GameObject& voice = make("Voice", &player->transform());
  b.myAudioSource = &add<engine::AudioSource>(steps);
  b.myAudioSource2 = &add<engine::AudioSource>(voice);
  b.myAudioSource->playOnAwake = b.myAudioSource2->playOnAwake = false;
  b.hurtsounds = {beep.get(), beep2.get(), beep3.get()};
  // Layer 0 alone, which leaves out the floor (10), the targets (9) and the player itself (8).
  b.mask = engine::LayerMask::only(0);
  camera = &make("Camera", &player->transform());
  camera->setTag("MainCamera");
  camera->transform().setLocalPosition({0, 1.75f, 0});
  add<engine::Camera>(*camera);
  add<game::camerarotate>(*camera);
  b.mycamera = &camera->transform();
  b.recoilCamera = &camera->transform();
  rayFirer = &make("RayFirer", &camera->transform());
  auto& f = add<game::raycastfire>(*rayFirer);
  // Shots meet layer 0, enemies and ground; the player's layer 8 is absent, so a ray starting
  // inside the player does not end there.
  f.mask = engine::LayerMask{(1u << 0) | (1u << enemyLayer) | (1u << groundLayer)};
  f.enemyMask = engine::LayerMask::only(enemyLayer);
  f.TargetedTags = {"Enemy"};
  f.lineprefab = tracer;
  f.impactmetal = metalEffect;
  engine::GameObject& weapons = make("Weapons", &camera->transform());
  thrower = &make("Thrower", &weapons.transform());
  // The thrower and the knife stay inactive when the player is activated, until something switches
  // them on.
  thrower->setActive(false);
  auto& t = add<game::GrenadeThrower>(*thrower);
  t.grenadePrefab = grenadeTemplate;
  t.throwDelay = 0.2f;
  auto& throwAnim = add<engine::Animation>(*thrower);
  throwAnim.clip = &throwClip;
  throwAnim.clips = {&throwClip};
  throwAnim.playAutomatically = false;
  knife = &make("Knife", &weapons.transform());
  knife->setActive(false);
  add<game::MeleeWeapon>(*knife);
  auto& blade = add<game::raycastfire>(*knife);
  blade.mask = f.mask;
  blade.enemyMask = engine::LayerMask::none();
  blade.TargetedTags = {"Enemy"};
  auto& stab = add<engine::Animation>(*knife);
  stab.clip = &stabClip;
  stab.clips = {&stabClip};
  stab.playAutomatically = false;
  // Drops the pointers of an earlier rig, so that an index into slots always means the newest one.
  slots.clear();
  for (int i = 0; i < options.slots; ++i) {
    engine::GameObject& w = make("Slot" + std::to_string(i), &weapons.transform());
    slots.push_back(&w);
    inv.Weapons.push_back(&w.transform());
    // Slots other than the sniper's get a Probe. With sniperSlot at -1 this holds for each slot,
    // and gun is not assigned.
    if (i != options.sniperSlot) {
      add<Probe>(w);
      continue;
    }
    gun = &add<game::sniper>(w);
    auto& anim = add<engine::Animation>(w);
    anim.clips = {&fireClip, &boltClip, &reloadClip, &readyClip, &hideClip};
    anim.playAutomatically = false;
    gun->fireAnim = &fireClip;
    gun->ejectshellAnim = &boltClip;
    gun->reloadAnim = &reloadClip;
    gun->readyAnim = &readyClip;
    gun->hideAnim = &hideClip;
    gun->weaponSpecs.reloadSpeed = 1;
    gun->speed = 4;
    // One value sets both the size and the load, so the gun starts with a full clip.
    gun->currentammo = gun->clipSize = options.clip;
    gun->ammo = options.reserve;
    gun->emptySound = beep.get();
    gun->readySound = beep2.get();
    gun->fireSound = beep3.get();
    engine::GameObject& s = make("Sounds", &w.transform());
    engine::GameObject& fs = make("Fire", &w.transform());
    gun->myAudioSource = &add<engine::AudioSource>(s);
    gun->fireAudioSource = &add<engine::AudioSource>(fs);
    gun->myAudioSource->playOnAwake = gun->fireAudioSource->playOnAwake = false;
    gun->recoilCamera = &camera->transform();
    gun->rayfirer = &rayFirer->transform();
    gun->player = &player->transform();
    gun->grenadethrower = &thrower->transform();
    gun->meleeweapon = &knife->transform();
  }
  inv.WeaponsAmmo = options.weaponsAmmo;
  inv.weaponFamilies = options.families;
  // Starts the player and its active children together, now that they can find each other; the
  // frame after it lets their first update run before a test looks.
  player->setActive(true);
  frames(1);
}

// Leaves ample time beyond the 0.5 s Ready clip, so that the weapon is drawn and may fire.
void WeaponsFixture::untilReady() { advance(1.2f); }

}  // namespace weapons_test
