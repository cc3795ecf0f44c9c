// Scene loading: single and additive, lookups, the active scene, objects kept across loads.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/scene/world_internal.h"
#include "support/world_fixture.h"

namespace {

class Counter final : public engine::Component {
  LC_COMPONENT(Counter)

 public:
  static void describe(engine::ClassBuilder<Counter>& b) { b.field("value", &Counter::value); }
  int32_t value = 0;
};
LC_DEFINE_CLASS(Counter)

// Asks for scene `target` to be loaded at once from onCreate or onUpdate, and for `deferred`
// to be loaded at the end of the frame.
class LoadsNow final : public engine::Component {
  LC_COMPONENT(LoadsNow)

 public:
  static void describe(engine::ClassBuilder<LoadsNow>& b) {
    b.field("fromCreate", &LoadsNow::fromCreate)
        .field("target", &LoadsNow::target)
        .field("deferred", &LoadsNow::deferred);
  }
  void onCreate() override {
    if (fromCreate) request();
  }
  void onUpdate() override {
    if (!fromCreate && !asked) request();
  }
  void request() {
    asked = true;
    loadedAtOnce = world().scenes().loadSceneNow(target, engine::LoadMode::Additive);
    if (!deferred.empty())
      deferredAccepted = world().scenes().loadScene(deferred, engine::LoadMode::Additive);
  }
  bool fromCreate = true;
  std::string target = "Env";
  std::string deferred;
  bool asked = false, loadedAtOnce = true, deferredAccepted = false;
};
LC_DEFINE_CLASS(LoadsNow)

class Scenes : public testing_support::WorldFixture {
 protected:
  Scenes() {
    engine::WorldInternal::setBuildList(world->scenes(), {"Start", "Menu", "Play", "Env"});
    for (const char* name : {"Start", "Menu", "Play", "Env"})
      engine::WorldInternal::registerScene(world->scenes(), name, [name](engine::World& w) {
        auto& o = w.createPrototype(std::string(name) + "Root");
        o.addComponent<Counter>();
        return std::vector<engine::GameObject*>{&o};
      });
  }
  engine::SceneManager& scenes() { return world->scenes(); }
};

TEST_F(Scenes, SingleLoadReplacesEverythingButKeptObjects) {
  ASSERT_TRUE(scenes().loadScene("Menu"));
  frames(1);
  engine::GameObject& kept = make("Ads");
  world->keepAcrossLoads(kept);
  engine::Ref<engine::GameObject> keptRef = &kept;
  engine::Ref<engine::GameObject> menuRoot = world->find("MenuRoot");
  ASSERT_TRUE(menuRoot);
  ASSERT_TRUE(scenes().loadScene(2));  // by build index
  frames(1);
  EXPECT_FALSE(menuRoot);
  EXPECT_TRUE(keptRef);
  EXPECT_NE(world->find("PlayRoot"), nullptr);
  EXPECT_EQ(scenes().name(scenes().activeScene()), "Play");
  EXPECT_EQ(scenes().buildIndex(scenes().activeScene()), 2);
  EXPECT_EQ(kept.scene(), scenes().keptScene());
}

TEST_F(Scenes, AdditiveLoadIsVisibleAsLoadingUntilTheEndOfTheFrame) {
  EXPECT_TRUE(scenes().loadScene("Play"));
  frames(1);
  ASSERT_TRUE(scenes().loadScene("Env", engine::LoadMode::Additive));
  engine::SceneHandle env = scenes().getSceneByName("Env");
  ASSERT_TRUE(scenes().isValid(env));
  EXPECT_FALSE(scenes().isLoaded(env));
  EXPECT_FALSE(scenes().setActiveScene(env));
  frames(1);
  EXPECT_TRUE(scenes().isLoaded(env));
  EXPECT_EQ(scenes().name(scenes().activeScene()), "Play");
  EXPECT_TRUE(scenes().setActiveScene(env));
  engine::GameObject& spawned = make("Spawned");
  EXPECT_EQ(spawned.scene(), env);
  EXPECT_EQ(scenes().loadedScenes().size(), 2u);
}

TEST_F(Scenes, LoadingTheSameSceneAgainGivesFreshObjects) {
  EXPECT_TRUE(scenes().loadScene("Play"));
  frames(1);
  auto* first = world->findObjectOfType<Counter>();
  ASSERT_NE(first, nullptr);
  first->value = 42;
  engine::Ref<Counter> firstRef = first;
  EXPECT_TRUE(scenes().loadScene("Play"));
  frames(1);
  auto* second = world->findObjectOfType<Counter>();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(firstRef);
  EXPECT_EQ(second->value, 0);
}

TEST_F(Scenes, UnknownScenesAreRefusedWithAnError) {
  EXPECT_FALSE(scenes().loadScene("Nowhere"));
  EXPECT_FALSE(scenes().loadScene(17));
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 2);
  EXPECT_FALSE(scenes().isValid(scenes().getSceneByName("Nowhere")));
}

// Whoever runs the world loads its first scene before the first frame; inside a frame or a
// load, a load at once is refused and the frame's own loads wait for its end.
TEST_F(Scenes, LoadSceneNowLoadsOnlyBetweenFrames) {
  engine::WorldInternal::registerScene(world->scenes(), "Chain", [](engine::World& w) {
    auto& o = w.createPrototype("ChainRoot");
    o.addComponent<LoadsNow>().deferred = "Play";
    return std::vector<engine::GameObject*>{&o};
  });
  ASSERT_TRUE(scenes().loadSceneNow("Chain"));
  // At once, with the load its object asked for; the load at once from its onCreate was not.
  EXPECT_NE(world->find("ChainRoot"), nullptr);
  EXPECT_NE(world->find("PlayRoot"), nullptr);
  EXPECT_EQ(world->find("EnvRoot"), nullptr);
  auto* fromLoad = world->findObjectOfType<LoadsNow>();
  ASSERT_NE(fromLoad, nullptr);
  EXPECT_FALSE(fromLoad->loadedAtOnce);
  EXPECT_TRUE(fromLoad->deferredAccepted);
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 1);

  engine::GameObject& holder = make("Updater");
  holder.setActive(false);  // created once its fields are set
  auto& updater = holder.addComponent<LoadsNow>();
  updater.fromCreate = false;
  updater.deferred = "Env";
  holder.setActive(true);
  frames(1);
  EXPECT_TRUE(updater.asked);
  EXPECT_FALSE(updater.loadedAtOnce);
  EXPECT_TRUE(updater.deferredAccepted);
  EXPECT_NE(world->find("EnvRoot"), nullptr) << "loaded at the end of the frame";
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 2);

  EXPECT_FALSE(scenes().loadSceneNow("Nowhere"));
  EXPECT_FALSE(scenes().loadSceneNow(17));
  EXPECT_TRUE(scenes().loadSceneNow(1));
  EXPECT_NE(world->find("MenuRoot"), nullptr);
  EXPECT_EQ(world->find("ChainRoot"), nullptr) << "a single load replaced the others";
}

TEST_F(Scenes, TimeSinceLevelLoadRestartsWithASingleLoad) {
  advance(1.0f);
  EXPECT_TRUE(scenes().loadScene("Menu"));
  frames(1);
  EXPECT_LT(world->time().timeSinceLevelLoad(), 0.05f);
  EXPECT_GT(world->time().time(), 0.99f);
}

// Services of many types: more than the world's table of recent lookups holds, so some share
// its entries.
template <int N>
struct Numbered {
  int n = N;
};

template <int... N>
void expectEachFindsItsOwn(engine::World& w, std::integer_sequence<int, N...>) {
  const std::vector<int> got = {w.service<Numbered<N>>().n...};
  EXPECT_EQ(got, (std::vector<int>{N...}));
  const std::vector<bool> same = {(w.findService<Numbered<N>>() == &w.service<Numbered<N>>())...};
  EXPECT_EQ(same, std::vector<bool>(sizeof...(N), true));
}

TEST(WorldServices, LookupsFindTheServiceSetLastAndEachTypeItsOwn) {
  engine::World w;
  EXPECT_EQ(w.findService<Numbered<-1>>(), nullptr);
  Numbered<-1>& made = w.service<Numbered<-1>>();
  EXPECT_EQ(w.findService<Numbered<-1>>(), &made);
  // Replaced after it was looked up: the next lookups see the new one.
  auto replacement = std::make_shared<Numbered<-1>>();
  replacement->n = 42;
  w.setService(replacement);
  EXPECT_EQ(&w.service<Numbered<-1>>(), replacement.get());
  EXPECT_EQ(w.findService<Numbered<-1>>()->n, 42);
  expectEachFindsItsOwn(w, std::make_integer_sequence<int, 150>{});
  expectEachFindsItsOwn(w, std::make_integer_sequence<int, 150>{});
  EXPECT_EQ(w.service<Numbered<-1>>().n, 42);
}

}  // namespace
