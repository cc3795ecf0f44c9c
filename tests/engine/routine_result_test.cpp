// The nested routine runner: the caller waits for a routine and reads the last value it
// yielded; waits inside pass through to the scheduler, and the nested routine belongs to the
// component that started it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/scene/routine_result.h"
#include "support/world_fixture.h"

namespace {

using engine::ResultRoutine;
using engine::Routine;
using engine::RoutineWithResult;
using ::testing::ElementsAre;

// Holds the nested routines under test and the caller that waits for them. Each routine writes to
// the same log, so the order of its entries shows how the steps of caller and nested routine
// interleave.
class Caller final : public engine::Component {
  LC_COMPONENT(Caller)

 public:
  static void describe(engine::ClassBuilder<Caller>&) {}
  std::vector<std::string> log;
  std::optional<int> seen;
  // Set when guarded's local variable is destroyed. That routine's loop never ends by itself, so a
  // true value means its coroutine frame was destroyed from outside.
  bool innerDestroyed = false;

  // Yields 1 at once, 2 after half a game second, 3 a frame later.
  ResultRoutine<int> counting() {
    // Yielding stores the value and carries on without waiting for a reader, so the log line after
    // it is written in the same step.
    co_yield 1;
    log.push_back("yielded 1");
    co_await engine::waitSeconds(0.5f);
    co_yield 2;
    co_await engine::nextFrame();
    co_yield 3;
    log.push_back("inner end");
  }
  ResultRoutine<int> silent() {
    co_await engine::nextFrame();
    log.push_back("silent end");
  }
  ResultRoutine<int> guarded() {
    struct Guard {
      bool* flag;
      ~Guard() { *flag = true; }
    } guard{&innerDestroyed};
    co_yield 7;
    for (;;) co_await engine::nextFrame();
  }
  ResultRoutine<int> throwing() {
    co_yield 5;
    co_await engine::nextFrame();
    throw std::runtime_error("nested boom");
  }

  // Starts the nested routine on this component, waits for its handle, then copies the result.
  // Since start runs the first step itself, "started" comes after whatever the nested routine logs
  // before its first wait.
  Routine waitAndRead(ResultRoutine<int> inner) {
    auto job = RoutineWithResult<int>::start(*this, std::move(inner));
    log.push_back("started");
    co_await engine::waitFor(job.handle());
    seen = job.result();
    log.push_back("read");
  }
};
LC_DEFINE_CLASS(Caller)

class NestedRoutines : public testing_support::WorldFixture {
 protected:
  Caller& caller() { return make("C").addComponent<Caller>(); }
};

TEST_F(NestedRoutines, TheCallerWaitsAndReadsTheLastYieldedValue) {
  Caller& c = caller();
  c.startRoutine(c.waitAndRead(c.counting()));
  EXPECT_THAT(c.log, ElementsAre("yielded 1", "started")) << "the first step runs at once";
  // 0.45 seconds is short of the half second wait; the next 0.1 takes it past, and the extra
  // frames cover the frame wait that follows.
  advance(0.45f);
  EXPECT_FALSE(c.seen.has_value()) << "the game-time wait passed through";
  advance(0.1f);
  frames(3);
  EXPECT_EQ(c.seen, 3);
  EXPECT_THAT(c.log, ElementsAre("yielded 1", "started", "inner end", "read"));

  Caller& quiet = caller();
  // Preset so that the check below proves the empty result was written, and not that the field was
  // never touched.
  quiet.seen = 99;
  quiet.startRoutine(quiet.waitAndRead(quiet.silent()));
  frames(3);
  EXPECT_EQ(quiet.seen, std::nullopt) << "nothing yielded reads as no value";
  EXPECT_THAT(quiet.log, ElementsAre("started", "silent end", "read"));
}

TEST_F(NestedRoutines, TheResultCanBeReadWhileTheRoutineRuns) {
  Caller& c = caller();
  auto job = RoutineWithResult<int>::start(c, c.counting());
  EXPECT_EQ(job.result(), 1);
  advance(0.5f);
  // Half a second is enough for the second value, but the frame wait after it still holds the
  // routine, so it counts as running.
  EXPECT_EQ(job.result(), 2);
  EXPECT_TRUE(world->routines().isRunning(job.handle()));
  frames(1);
  EXPECT_EQ(job.result(), 3);
  EXPECT_FALSE(world->routines().isRunning(job.handle()));
}

TEST_F(NestedRoutines, DestroyingTheStarterEndsTheNestedRoutine) {
  Caller& c = caller();
  auto job = RoutineWithResult<int>::start(c, c.guarded());
  bool* destroyed = &c.innerDestroyed;
  frames(2);
  EXPECT_FALSE(*destroyed);
  // The object is only deactivated, so the component and its flag still exist and can be read
  // afterwards.
  c.gameObject().setActive(false);
  EXPECT_FALSE(world->routines().isRunning(job.handle()));
  EXPECT_TRUE(*destroyed) << "the nested routine's frame was freed with its runner";
  EXPECT_EQ(job.result(), 7) << "the result outlives the routine";
}

TEST_F(NestedRoutines, AnExceptionInsideEndsTheRunnerAndIsLogged) {
  Caller& c = caller();
  c.startRoutine(c.waitAndRead(c.throwing()));
  frames(3);
  EXPECT_TRUE(capture->containsFragment("nested boom"));
  // The value yielded before the exception is kept, and the waiting caller goes on to read it.
  EXPECT_EQ(c.seen, 5) << "the caller's wait ended with the runner";
}

}  // namespace
