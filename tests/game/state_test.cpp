// Saved progress facade, the single-instance managers and the game event channel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/reflect/call_list.h"
#include "engine/scene/world_internal.h"
#include "game/state/game_event.h"
#include "game/state/game_state.h"
#include "game/state/player_prefs.h"
#include "support/world_fixture.h"

namespace {

using game::PlayerPrefsHandler;
using ::testing::ElementsAre;

class Prefs : public testing_support::WorldFixture {
 protected:
  // Builds a new facade on each call. A value written through one and read through the next must
  // therefore live outside the object.
  PlayerPrefsHandler prefs() { return PlayerPrefsHandler(*world); }
};

TEST_F(Prefs, FreshInstallDefaults) {
  EXPECT_EQ(prefs().CurrentLevel(), 0);
  EXPECT_EQ(prefs().CurrentSelectedGun(), 0);
  EXPECT_EQ(prefs().Coins(), 2400);
  // The defaults come from the getters. Storing them on a read would fix them in the save before
  // the player has changed anything.
  EXPECT_TRUE(world->settings().all().empty()) << "reads store nothing";
}

TEST_F(Prefs, KeysAndWritesRoundTrip) {
  prefs().SetCurrentLevel(3);
  prefs().SetCurrentSelectedGun(2);
  prefs().SetCoins(-5);  // not clamped
  EXPECT_EQ(world->settings().getInt("currentLevel"), 3);
  EXPECT_EQ(world->settings().getInt("currentGun"), 2);
  EXPECT_EQ(world->settings().getInt("Coins"), -5);
  EXPECT_EQ(prefs().Coins(), -5);
}

TEST_F(Prefs, TimeStampCountsSecondsWithinTheMonth) {
  struct Row {
    engine::LocalDateTime t;
    const char* stamp;
  };
  // Milliseconds are dropped: the last row is 31 x 86400 + 86399 = 2764799, the largest stamp a
  // month can give.
  for (const Row& r :
       {Row{{2026, 3, 3, 10, 20, 30, 0}, "296430"},  // 3*86400+10*3600+20*60+30
        Row{{2026, 3, 1, 0, 0, 0, 0}, "86400"}, Row{{2026, 1, 31, 23, 59, 59, 999}, "2764799"}}) {
    clock.set(r.t);
    EXPECT_EQ(prefs().CurrentTime(), r.stamp);
  }
  // 28 x 86400 + 23 x 3600 = 2502000 here, against 86400 + 3600 = 90000 two hours later. The stamp
  // falls at a month's end, so two of them can't simply be subtracted.
  const int endOfMonth = std::stoi(PlayerPrefsHandler::TimeStamp({2026, 2, 28, 23, 0, 0, 0}));
  const int nextMonth = std::stoi(PlayerPrefsHandler::TimeStamp({2026, 3, 1, 1, 0, 0, 0}));
  EXPECT_LT(nextMonth, endOfMonth);
}

TEST_F(Prefs, LastCollectedTimeDefaultsToNow) {
  clock.set({2026, 5, 9, 8, 7, 6, 0});
  EXPECT_EQ(prefs().LastCollectedTime(), prefs().CurrentTime());
  prefs().SetLastCollectedTime("123");
  // A day later the stored text comes back unchanged, while the default above would have moved
  // with the clock.
  clock.set({2026, 5, 10, 8, 7, 6, 0});
  EXPECT_EQ(prefs().LastCollectedTime(), "123");
}

TEST_F(Prefs, GetBoolTable) {
  struct Row {
    std::optional<int32_t> stored;
    bool defaultValue;
    bool expected;
  };
  // A stored 0 or 1 decides the result. Other numbers, such as 2 or -1, count like a missing key
  // and give the default.
  const Row rows[] = {{2, true, true},  {2, false, false},          {0, true, false},
                      {1, false, true}, {std::nullopt, true, true}, {std::nullopt, false, false},
                      {-1, true, true}};
  for (const Row& r : rows) {
    // Each row starts from empty settings; otherwise the rows without a stored value would read
    // the one before them.
    world->settings().deleteAll();
    if (r.stored) world->settings().setInt("k", *r.stored);
    EXPECT_EQ(prefs().GetBool("k", r.defaultValue), r.expected)
        << "stored " << (r.stored ? std::to_string(*r.stored) : "none") << ", default "
        << r.defaultValue;
  }
  prefs().SetBool("flag", true);
  EXPECT_TRUE(prefs().GetBool("flag", false));
  EXPECT_EQ(world->settings().getInt("flag"), 1);
}

TEST_F(Prefs, AdWatchedIsSessionStateNotStored) {
  prefs().setAdWatched(3);
  // setAdWatched ran on another facade object, so the value is kept neither in the facade nor, as
  // the next line shows, in the settings.
  EXPECT_EQ(prefs().adWatched(), 3) << "survives the facade being rebuilt";
  EXPECT_FALSE(world->settings().hasKey("adWatched"));
}

// ---- single instances --------------------------------------------------------------------

class SingleInstances : public testing_support::WorldFixture {
 protected:
  // Play lists two objects that each carry a state handler. StateA comes first and should win.
  // StateB is given 99 enemies, so if its handler survived instead, the count would show it.
  SingleInstances() {
    engine::WorldInternal::setBuildList(world->scenes(), {"Play", "Empty"});
    engine::WorldInternal::registerScene(world->scenes(), "Play", [](engine::World& w) {
      auto& a = w.createPrototype("StateA");
      a.addComponent<game::GameStateHandler>();
      auto& b = w.createPrototype("StateB");
      b.addComponent<game::GameStateHandler>().startLevel(99);
      return std::vector<engine::GameObject*>{&a, &b};
    });
    engine::WorldInternal::registerScene(world->scenes(), "Empty", [](engine::World&) {
      return std::vector<engine::GameObject*>{};
    });
  }
};

TEST_F(SingleInstances, SecondInstanceDestroysItsOwnObject) {
  EXPECT_TRUE(world->scenes().loadScene("Play"));
  // One frame lets the requested scene come up and the surplus object be removed before anything
  // is checked.
  frames(1);
  auto* first = game::GameStateHandler::Instance(*world);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->gameObject().name(), "StateA");
  EXPECT_EQ(world->find("StateB"), nullptr);
  EXPECT_EQ(world->findObjectsOfType<game::GameStateHandler>().size(), 1u);
}

TEST_F(SingleInstances, LoadingTheSceneAgainGivesAFreshInstance) {
  EXPECT_TRUE(world->scenes().loadScene("Play"));
  frames(1);
  auto* first = game::GameStateHandler::Instance(*world);
  // Marks the first instance, so a count carried over into the reloaded scene would be noticed.
  first->startLevel(7);
  EXPECT_TRUE(world->scenes().loadScene("Play"));
  frames(1);
  auto* second = game::GameStateHandler::Instance(*world);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // Neither the 7 of the old instance nor the 99 of StateB.
  EXPECT_EQ(second->enemiesToKill(), 0);
}

TEST_F(SingleInstances, AbsentInASceneWithoutOne) {
  EXPECT_TRUE(world->scenes().loadScene("Empty"));
  frames(1);
  EXPECT_EQ(game::GameStateHandler::Instance(*world), nullptr);
  EXPECT_EQ(game::EventCaller::Instance(*world), nullptr);
}

// Reads Instance from its own creation step, before the registry's creation has run.
class EarlyReader final : public engine::Component {
  LC_COMPONENT(EarlyReader)

 public:
  static void describe(engine::ClassBuilder<EarlyReader>&) {}
  game::GameObjectsContainer* seen = nullptr;
  // Creation runs in list order and this object is listed first, so the lookup has to find a
  // registry whose own onCreate has not run yet.
  void onCreate() override { seen = game::GameObjectsContainer::Instance(world()); }
};
LC_DEFINE_CLASS(EarlyReader)

TEST_F(SingleInstances, InstanceWorksBeforeTheInstanceWasCreated) {
  engine::WorldInternal::registerScene(world->scenes(), "Order", [](engine::World& w) {
    auto& reader = w.createPrototype("Reader");
    reader.addComponent<EarlyReader>();
    auto& reg = w.createPrototype("Registry");
    reg.addComponent<game::GameObjectsContainer>();
    // The order is the point of the test: with the registry first, the lookup would have an easy
    // case.
    return std::vector<engine::GameObject*>{&reader, &reg};
  });
  EXPECT_TRUE(world->scenes().loadScene("Order"));
  frames(1);
  auto* reader = world->findObjectOfType<EarlyReader>();
  ASSERT_NE(reader, nullptr);
  EXPECT_NE(reader->seen, nullptr);
  // The early lookup gave the same object as a later one, so it made no second instance.
  EXPECT_EQ(reader->seen, game::GameObjectsContainer::Instance(*world));
}

// A narrow interface and a component that offers it.
class Greeter {
 public:
  virtual int greet() = 0;

 protected:
  // Protected and not virtual: nobody can delete a component through the interface, as its
  // lifetime belongs to the world.
  ~Greeter() = default;
};
class GreeterComponent final : public engine::Component, public Greeter {
  LC_COMPONENT(GreeterComponent)

 public:
  static void describe(engine::ClassBuilder<GreeterComponent>&) {}
  // The component is passed twice, as the owner that limits the offer's life and as the interface
  // itself. It is offered at creation, so it can be found right after addComponent.
  void onCreate() override { game::provideInterface<Greeter>(*this, *this); }
  int greet() override { return 7; }
};
LC_DEFINE_CLASS(GreeterComponent)

TEST_F(SingleInstances, ANarrowInterfaceIsFoundWhileItsOwnerLives) {
  EXPECT_EQ(game::findInterface<Greeter>(*world), nullptr) << "nothing offered yet";
  // With nothing offered the callback must not run, and the return value says so; ADD_FAILURE
  // fails the test if it does.
  EXPECT_FALSE(game::withInterface<Greeter>(*world, [](Greeter&) { ADD_FAILURE(); }));
  engine::GameObject& o = make("Greeter");
  o.addComponent<GreeterComponent>();
  int seen = 0;
  EXPECT_TRUE(game::withInterface<Greeter>(*world, [&](Greeter& g) { seen = g.greet(); }));
  EXPECT_EQ(seen, 7);
  // Destroys at once and not at the end of the frame, so the offer has to be withdrawn during this
  // call.
  world->destroyNow(o);
  EXPECT_EQ(game::findInterface<Greeter>(*world), nullptr) << "gone with its owner";
}

TEST_F(SingleInstances, WithAndFromInstanceRunOnlyWhenThereIsOne) {
  EXPECT_TRUE(world->scenes().loadScene("Empty"));
  frames(1);
  EXPECT_FALSE(game::GameStateHandler::WithInstance(*world, [](auto&) { ADD_FAILURE(); }));
  // A kill count is not negative, so -1 can come only from the fallback.
  EXPECT_EQ(game::GameStateHandler::FromInstance(*world, -1, [](auto& s) { return s.kills(); }),
            -1);
  EXPECT_TRUE(world->scenes().loadScene("Play"));
  frames(1);
  EXPECT_TRUE(game::GameStateHandler::WithInstance(*world, [](auto& s) { s.startLevel(4); }));
  // The same fallback as above, yet the handler's own 4 comes back: with an instance present the
  // default is ignored.
  EXPECT_EQ(
      game::GameStateHandler::FromInstance(*world, -1, [](auto& s) { return s.enemiesToKill(); }),
      4);
}

// ---- game events ---------------------------------------------------------------------------

// A listener response target: records its label and can run an action.
class Probe final : public engine::Component {
  LC_COMPONENT(Probe)

 public:
  // Makes Hit callable by name. The listener's response refers to it as "Probe" and "Hit", so
  // renaming either breaks the link at run time and not at compile time.
  static void describe(engine::ClassBuilder<Probe>& b) { b.method("Hit", &Probe::Hit); }
  std::string label;
  // Must be set before the first Hit, which writes through it without a check. The listener helper
  // does so before it enables anything.
  std::vector<std::string>* journal = nullptr;
  std::function<void()> action;
  void Hit() {
    // Recorded before the action runs, so a probe whose action disables its listener still shows
    // that it was called.
    journal->push_back(label);
    if (action) action();
  }
};
LC_DEFINE_CLASS(Probe)

class Events : public testing_support::WorldFixture {
 protected:
  // The listeners unregister from `event` when the world goes, so the world goes first.
  ~Events() override { world.reset(); }
  // A listener object whose response calls its own Probe.Hit.
  game::GameEventListener& listener(const std::string& label, Probe** probe = nullptr) {
    engine::GameObject& o = make(label);
    auto& p = o.addComponent<Probe>();
    p.label = label;
    p.journal = &journal;
    if (probe) *probe = &p;
    auto& l = o.addComponent<game::GameEventListener>();
    // Enabling is what registers a listener. It is switched off while its event and response are
    // filled in, so that the switch back on registers it once with the right event.
    l.setEnabled(false);
    l.gameEvent = &event;
    l.response.calls.push_back({&o, "Probe", "Hit", {}});
    l.setEnabled(true);
    return l;
  }
  game::GameEvent event;
  std::vector<std::string> journal;
};

TEST_F(Events, RaiseWithoutListenersDoesNothing) {
  event.Raise();
  EXPECT_TRUE(journal.empty());
}

TEST_F(Events, EnabledTwiceIsCalledTwiceAndDisablingOnceLeavesOne) {
  auto& l = listener("A");
  event.RegisterListener(l);  // a second registration without a disable in between
  event.Raise();
  EXPECT_THAT(journal, ElementsAre("A", "A"));
  journal.clear();
  l.setEnabled(false);
  event.Raise();
  // The event keeps one entry per registration, and disabling takes out a single entry, so the
  // other one goes on calling.
  EXPECT_THAT(journal, ElementsAre("A"));
}

TEST_F(Events, ListenerThatDisablesItselfMakesTheNextOneBeSkippedOnce) {
  Probe* a = nullptr;
  auto& la = listener("A", &a);
  listener("B");
  listener("C");
  // Removing A at index 0 moves B down to index 0 and C to index 1. The raise goes on with index
  // 1, so B is missed this once; the next raise starts from B.
  a->action = [&] { la.setEnabled(false); };
  event.Raise();
  EXPECT_THAT(journal, ElementsAre("A", "C"));
  journal.clear();
  event.Raise();
  EXPECT_THAT(journal, ElementsAre("B", "C"));
}

TEST_F(Events, ListenerRegisteredDuringARaiseIsCalledInTheSameRaise) {
  Probe* a = nullptr;
  listener("A", &a);
  game::GameEventListener* late = nullptr;
  a->action = [&] {
    // The guard keeps it to one late listener, however often A is called.
    if (!late) late = &listener("Late");
  };
  event.Raise();
  // The new entry is appended behind A while the raise is under way, so the raise must check the
  // list's current length and not one taken at its start.
  EXPECT_THAT(journal, ElementsAre("A", "Late"));
}

TEST_F(Events, DestroyedListenerObjectsUnregister) {
  auto& l = listener("A");
  world->destroyNow(l.gameObject());
  // A leftover entry would point at a destroyed component, and the raise below would call through
  // it.
  EXPECT_TRUE(event.listeners.empty());
  event.Raise();
  EXPECT_TRUE(journal.empty());
}

}  // namespace
