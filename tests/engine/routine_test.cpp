// Timed routines: waits in game time and real time (NaN ones included), ownership, stopping,
// self-restarting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "support/world_fixture.h"

namespace {

using engine::Routine;
using ::testing::ElementsAre;

// A component with one small routine for each kind of wait or ending. Routines report through the
// log, or through ticks where only the number of resumptions matters.
class Runner final : public engine::Component {
  LC_COMPONENT(Runner)

 public:
  static void describe(engine::ClassBuilder<Runner>&) {}
  std::vector<std::string> log;
  int ticks = 0;

  Routine waitGame(float s) {
    log.push_back("begin");
    co_await engine::waitSeconds(s);
    log.push_back("game done");
  }
  Routine waitReal(float s) {
    co_await engine::waitRealSeconds(s);
    log.push_back("real done");
  }
  Routine endOfFrame() {
    co_await engine::waitEndOfFrame();
    log.push_back("end of frame");
  }
  Routine oneFrame() {
    co_await engine::nextFrame();
    log.push_back("next frame");
  }
  Routine forever() {
    for (;;) {
      co_await engine::nextFrame();
      // Counts resumptions, so with one such routine running it goes up by one each frame.
      ++ticks;
    }
  }
  // Periodic work the way the game writes it: wait, work, start a fresh copy of itself.
  Routine periodic() {
    co_await engine::waitSeconds(0.05f);
    ++ticks;
    // The fresh copy is started before this one returns, so the two overlap for a moment. Each
    // copy then ends, which keeps the number of running routines at one.
    startRoutine(periodic());
  }
  // The condition reads through the pointer each time it is checked, so the flag must outlive the
  // routine.
  Routine until(bool* flag) {
    co_await engine::waitUntil([flag] { return *flag; });
    log.push_back("condition");
  }
  Routine waitOther(engine::RoutineHandle h) {
    co_await engine::waitFor(h);
    log.push_back("other finished");
  }
  Routine deactivateSelf() {
    // Deactivation ends the object's routines while this one is in the middle of a step. The step
    // still runs up to its next wait and is not resumed from there.
    gameObject().setActive(false);
    log.push_back("after deactivate");
    co_await engine::nextFrame();
    log.push_back("must not run");
  }
  Routine throws() {
    co_await engine::nextFrame();
    throw std::runtime_error("boom");
  }
  bool startInUpdate = false;
  void onUpdate() override {
    // The exchange clears the request as it reads it, so one request starts one routine.
    if (std::exchange(startInUpdate, false)) startRoutine(oneFrame());
  }
};
LC_DEFINE_CLASS(Runner)

class Routines : public testing_support::WorldFixture {
 protected:
  Runner& runner(const char* name = "R") { return make(name).addComponent<Runner>(); }
};

TEST_F(Routines, FirstStepRunsAtOnceAndGameWaitFollowsScaledTime) {
  Runner& r = runner();
  r.startRoutine(r.waitGame(0.5f));
  EXPECT_THAT(r.log, ElementsAre("begin"));
  advance(0.45f);
  EXPECT_EQ(r.log.size(), 1u);
  advance(0.1f);
  EXPECT_THAT(r.log, ElementsAre("begin", "game done"));
}

TEST_F(Routines, WaitsOfNoTimeOrNaNLastUntilTheNextFrame) {
  // A NaN wait, computed from a bad value, used to never end.
  for (float s : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(s);
    Runner& r = runner();
    r.startRoutine(r.waitGame(s));
    r.startRoutine(r.waitReal(s));
    // A wait of no length still suspends: neither routine has passed its wait before the next
    // frame.
    EXPECT_THAT(r.log, ElementsAre("begin"));
    frames(1);
    EXPECT_THAT(r.log, ElementsAre("begin", "game done", "real done"));
  }
}

TEST_F(Routines, AtTimeScaleZeroGameWaitsStandStillButRealWaitsFinish) {
  Runner& r = runner();
  // Scaled time stops at 0 while real time goes on, so one second of frames ends only the real
  // wait. The game wait keeps its full 0.2 seconds and needs the 0.25 advanced after the scale is
  // restored.
  world->time().setTimeScale(0);
  r.startRoutine(r.waitGame(0.2f));
  r.startRoutine(r.waitReal(0.2f));
  advance(1.0f);
  EXPECT_THAT(r.log, ElementsAre("begin", "real done"));
  world->time().setTimeScale(1);
  advance(0.25f);
  EXPECT_THAT(r.log, ElementsAre("begin", "real done", "game done"));
}

TEST_F(Routines, EndOfFrameResumesInTheSameFrameAndNextFrameInTheNext) {
  Runner& r = runner();
  r.startRoutine(r.oneFrame());
  r.startRoutine(r.endOfFrame());
  // One frame finishes both: the frame wait resumes during it and the other at its end.
  frames(1);
  EXPECT_THAT(r.log, ElementsAre("next frame", "end of frame"));
  // Started during a frame's updates, nextFrame waits for the following frame.
  r.log.clear();
  // The routine now starts from onUpdate, inside the frame, so that same frame must not resume it.
  r.startInUpdate = true;
  frames(1);
  EXPECT_TRUE(r.log.empty());
  frames(1);
  EXPECT_THAT(r.log, ElementsAre("next frame"));
}

TEST_F(Routines, StoppedByHandleByDeactivationAndByDestruction) {
  Runner& a = runner("A");
  engine::RoutineHandle h = a.startRoutine(a.forever());
  frames(3);
  EXPECT_EQ(a.ticks, 3);
  a.stopRoutine(h);
  frames(3);
  EXPECT_EQ(a.ticks, 3);
  EXPECT_FALSE(world->routines().isRunning(h));

  a.startRoutine(a.forever());
  // Switching off and on again without a frame between shows that the routine ends at the
  // deactivation itself and does not come back with the object.
  a.gameObject().setActive(false);
  a.gameObject().setActive(true);
  frames(3);
  EXPECT_EQ(a.ticks, 3) << "deactivating the object ends its routines";

  Runner& b = runner("B");
  engine::RoutineHandle hb = b.startRoutine(b.forever());
  world->destroyNow(b);
  frames(2);
  EXPECT_FALSE(world->routines().isRunning(hb));
  // The handle of a routine whose component is gone can still be asked about. The count of zero
  // covers the routines started on A as well.
  EXPECT_EQ(world->routines().activeCount(), 0u);
}

TEST_F(Routines, DisablingTheComponentKeepsItsRoutinesRunning) {
  Runner& a = runner();
  a.startRoutine(a.forever());
  // Unlike deactivating the object, disabling the component leaves its routines alone.
  a.setEnabled(false);
  frames(2);
  EXPECT_EQ(a.ticks, 2);
}

TEST_F(Routines, StartingOnAnInactiveObjectIsRefused) {
  Runner& a = runner();
  a.gameObject().setActive(false);
  engine::RoutineHandle h = a.startRoutine(a.forever());
  // A refused start gives a null handle and a log message, not an exception.
  EXPECT_TRUE(h.isNull());
  EXPECT_TRUE(capture->containsFragment("routine not started"));
}

TEST_F(Routines, RoutineRunByAnotherComponentEndsWhenItsObjectIsDestroyed) {
  // The member coroutine of B, run by A: destroying B ends it; it never resumes into B.
  Runner& a = runner("A");
  Runner& b = runner("B");
  // A runs the routine, but the routine's this pointer is B. It is therefore tied to both:
  // resuming it after B is destroyed would touch a dead object.
  a.startRoutine(b.forever());
  frames(2);
  EXPECT_EQ(b.ticks, 2);
  world->destroyNow(b.gameObject());
  frames(3);
  EXPECT_EQ(world->routines().activeCount(), 0u);
  // ... and deactivating B's object does not end it while A runs it.
  Runner& c = runner("C");
  a.startRoutine(c.forever());
  // C is still alive when inactive, and the routine belongs to the active A, so it keeps ticking.
  c.gameObject().setActive(false);
  frames(2);
  EXPECT_EQ(c.ticks, 2);
}

TEST_F(Routines, DeactivatingItsOwnObjectStopsTheRoutineAfterTheCurrentStep) {
  Runner& a = runner();
  a.startRoutine(a.deactivateSelf());
  frames(3);
  EXPECT_THAT(a.log, ElementsAre("after deactivate"));
  EXPECT_EQ(world->routines().activeCount(), 0u);
}

TEST_F(Routines, WaitsForConditionsAndOtherRoutines) {
  Runner& a = runner();
  bool flag = false;
  a.startRoutine(a.until(&flag));
  engine::RoutineHandle slow = a.startRoutine(a.waitGame(0.1f));
  // Waits on the routine started just above, so its entry can only come after "game done".
  a.startRoutine(a.waitOther(slow));
  frames(2);
  EXPECT_THAT(a.log, ElementsAre("begin"));
  flag = true;
  advance(0.2f);
  EXPECT_THAT(a.log, ElementsAre("begin", "condition", "game done", "other finished"));
  a.log.clear();
  a.startRoutine(a.waitOther(slow));  // already finished: goes on at once
  EXPECT_THAT(a.log, ElementsAre("other finished"));
}

TEST_F(Routines, SelfRestartingRoutineDoesNotGrow) {
  Runner& a = runner();
  a.startRoutine(a.periodic());
  advance(30.0f);
  // A wait of 0.05 seconds fits 600 times into 30 seconds. Waits end on frame boundaries and so
  // run a little long, which is why the bound is 500.
  EXPECT_GE(a.ticks, 500);
  EXPECT_EQ(world->routines().activeCount(), 1u);
}

TEST_F(Routines, AnExceptionEndsOnlyThatRoutineAndIsLogged) {
  Runner& a = runner();
  a.startRoutine(a.throws());
  // Runs beside the throwing routine; its three ticks show that the exception did not disturb it
  // or the frames that followed.
  a.startRoutine(a.forever());
  frames(3);
  EXPECT_TRUE(capture->containsFragment("boom"));
  EXPECT_EQ(a.ticks, 3);
  EXPECT_EQ(world->routines().activeCount(), 1u);
}

}  // namespace
