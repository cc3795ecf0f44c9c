// Application events delivered by the world: subsystems first, then enabled receivers on active
// objects in creation order; every background cycle arrives whole, repeats are dropped, and a
// receiver that throws or destroys objects leaves the others their turn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/world_fixture.h"

namespace {

using engine::AppEvent;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Posts application events to a world and checks who hears them, in what order, and which state
// the world ends up in. The subsystem and the listeners write to one list kept in the world, so
// the order between both kinds can be seen. post() clears that list, sends the events and returns
// what was heard; delivery happens within postAppEvent, so no frame is needed before looking.
std::vector<std::string>& heard(engine::World& w) {
  struct Heard {
    std::vector<std::string> lines;
  };
  // The list is a service found by its type, so each call for the same world gives the same list,
  // and a new world starts with an empty one.
  return w.service<Heard>().lines;
}

class Listener final : public engine::Component, public engine::AppEventReceiver {
  LC_COMPONENT(Listener)

 public:
  static void describe(engine::ClassBuilder<Listener>&) {}
  void onAppEvent(AppEvent e) override {
    // Noted before the action runs, so a listener that throws or destroys objects still shows up
    // as having heard the event.
    heard(world()).push_back(gameObject().name() + ":" + std::string(engine::appEventName(e)));
    if (action) action(e);
  }
  // What the listener does on an event besides noting it; empty means nothing more.
  std::function<void(AppEvent)> action;
};
LC_DEFINE_CLASS(Listener)

class ListeningSubsystem final : public engine::Subsystem {
 public:
  void appEvent(engine::World& w, AppEvent e) override {
    heard(w).push_back("subsystem:" + std::string(engine::appEventName(e)));
  }
};

class AppEvents : public testing_support::WorldFixture {
 protected:
  Listener& listener(const std::string& name) { return make(name).addComponent<Listener>(); }
  std::vector<std::string> post(std::initializer_list<AppEvent> events) {
    heard(*world).clear();
    for (AppEvent e : events) world->postAppEvent(e);
    return heard(*world);
  }
};

TEST_F(AppEvents, SubsystemsHearFirstThenReceiversInCreationOrderSkippingInactiveOnes) {
  ListeningSubsystem subsystem;
  world->addSubsystem(subsystem);
  listener("A");
  // Off is silenced through its object and Disabled through the component alone; both ways must
  // keep the event from them.
  listener("Off").gameObject().setActive(false);
  listener("Disabled").setEnabled(false);
  engine::GameObject& parent = make("Parent");
  parent.addComponent<Listener>();
  make("Child", &parent.transform()).addComponent<Listener>();
  make("Plain");  // no receiver at all
  EXPECT_THAT(post({AppEvent::LowMemory}), ElementsAre("subsystem:LowMemory", "A:LowMemory",
                                                       "Parent:LowMemory", "Child:LowMemory"));
  EXPECT_TRUE(capture->containsFragment("app event: LowMemory"));
  // The subsystem is a local of this test while the world belongs to the fixture and lives longer,
  // so it has to be taken out before it goes.
  world->removeSubsystem(subsystem);
}

// One sequence of posted events, with the lines a listener named "L" should hear and the state the
// world should be left in. The name becomes part of the test's name, so it must be unique and made
// of letters, digits or underscores.
struct Cycle {
  const char* name;
  std::vector<AppEvent> posted;
  std::vector<std::string> heard;
  engine::AppState after;
};

class BackgroundCycles : public AppEvents, public ::testing::WithParamInterface<Cycle> {};

// Listeners can count on Will before Did and on no repeats, whatever the platform sends.
TEST_P(BackgroundCycles, ArriveWholeWithoutRepeats) {
  listener("L");
  heard(*world).clear();
  for (AppEvent e : GetParam().posted) world->postAppEvent(e);
  EXPECT_THAT(heard(*world), ElementsAreArray(GetParam().heard));
  EXPECT_EQ(world->appState(), GetParam().after);
  // Anything but Foreground counts as background, the state on the way there included.
  EXPECT_EQ(world->inBackground(), GetParam().after != engine::AppState::Foreground);
}

// A Did that arrives alone is preceded by the Will it lacks, in both directions. Leaving again
// after WillEnterForeground goes straight to WillEnterBackground, with no DidEnterForeground made
// up in between. Dropping repeats does not apply to LowMemory, which is heard each time, while
// Terminating is heard once and leaves the state as it was.
INSTANTIATE_TEST_SUITE_P(
    Sequences, BackgroundCycles,
    ::testing::Values(
        Cycle{"Phone",
              {AppEvent::WillEnterBackground, AppEvent::DidEnterBackground,
               AppEvent::WillEnterForeground, AppEvent::DidEnterForeground},
              {"L:WillEnterBackground", "L:DidEnterBackground", "L:WillEnterForeground",
               "L:DidEnterForeground"},
              engine::AppState::Foreground},
        Cycle{"DidAloneIsCompleted",
              {AppEvent::DidEnterBackground, AppEvent::DidEnterForeground},
              {"L:WillEnterBackground", "L:DidEnterBackground", "L:WillEnterForeground",
               "L:DidEnterForeground"},
              engine::AppState::Foreground},
        Cycle{"RepeatsDropped",
              {AppEvent::WillEnterBackground, AppEvent::WillEnterBackground,
               AppEvent::DidEnterBackground, AppEvent::DidEnterBackground,
               AppEvent::WillEnterBackground},
              {"L:WillEnterBackground", "L:DidEnterBackground"},
              engine::AppState::Background},
        Cycle{"ForegroundWhileInTheForeground",
              {AppEvent::WillEnterForeground, AppEvent::DidEnterForeground},
              {},
              engine::AppState::Foreground},
        Cycle{"LeavingAgainBeforeBackFully",
              {AppEvent::DidEnterBackground, AppEvent::WillEnterForeground,
               AppEvent::WillEnterBackground, AppEvent::DidEnterBackground},
              {"L:WillEnterBackground", "L:DidEnterBackground", "L:WillEnterForeground",
               "L:WillEnterBackground", "L:DidEnterBackground"},
              engine::AppState::Background},
        Cycle{"LowMemoryInTheBackground",
              {AppEvent::WillEnterBackground, AppEvent::LowMemory, AppEvent::LowMemory},
              {"L:WillEnterBackground", "L:LowMemory", "L:LowMemory"},
              engine::AppState::EnteringBackground},
        Cycle{"TerminatingOnce",
              {AppEvent::Terminating, AppEvent::Terminating},
              {"L:Terminating"},
              engine::AppState::Foreground}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppEvents, AThrowingReceiverIsLoggedAndTheOthersStillHear) {
  listener("First").action = [](AppEvent) { throw std::runtime_error("no memory to spare"); };
  listener("Second");
  EXPECT_THAT(post({AppEvent::LowMemory}), ElementsAre("First:LowMemory", "Second:LowMemory"));
  // The log entry names the receiver's class, the event, the object and the text of the exception.
  EXPECT_TRUE(capture->containsFragment(
      "Listener.onAppEvent(LowMemory) on \"First\" failed: no memory to spare"));
}

TEST_F(AppEvents, AReceiverMayDestroyOrCreateObjectsWhileTheEventGoesRound) {
  Listener& first = listener("First");
  Listener& second = listener("Second");
  // Runs in the middle of delivery: Second is gone before its turn and must be skipped, and Late
  // must not join the round already under way.
  first.action = [&](AppEvent) {
    world->destroyNow(second.gameObject());
    make("Late").addComponent<Listener>();  // created meanwhile: hears the next event
  };
  EXPECT_THAT(post({AppEvent::Terminating}), ElementsAre("First:Terminating"));
  EXPECT_TRUE(world->terminating());
  // Otherwise the next event would run the action again, on the object it has already destroyed.
  first.action = nullptr;
  EXPECT_THAT(post({AppEvent::LowMemory}), ElementsAre("First:LowMemory", "Late:LowMemory"));
  frames(1);  // the destroyed object is freed normally
}

TEST_F(AppEvents, WithoutListenersAnEventOnlyChangesTheState) {
  EXPECT_THAT(post({AppEvent::DidEnterBackground}), IsEmpty());
  // The state changes even though nobody listens, and a Did alone is enough for it.
  EXPECT_TRUE(world->inBackground());
  frames(1);  // the world itself does not refuse frames: its runner stops calling them
  EXPECT_EQ(world->time().frameCount(), 1u);
}

}  // namespace
