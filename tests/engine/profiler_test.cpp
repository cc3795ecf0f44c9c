// The frame profiler: sums per window and over the run, the tree of nested scopes, its limits,
// and the world's frame order as it shows in the breakdown.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/profiler.h"
#include "support/world_fixture.h"

namespace {

using engine::FrameProfiler;
using engine::ProfileBreakdown;

// A clock moved by hand.
struct HandClock {
  int64_t ns = 0;
  static int64_t read(void* self) { return static_cast<HandClock*>(self)->ns; }
};

class Profiler : public ::testing::Test {
 protected:
  Profiler() {
    profiler.setClock(&HandClock::read, &clock);
    profiler.setWindowNs(1000);
  }
  // A scope that lasts `ns`, with `inside` run at its start.
  template <class F>
  void timed(engine::ProfileScopeId id, int64_t ns, F&& inside) {
    profiler.begin(id);
    const int64_t start = clock.ns;
    inside();
    clock.ns = std::max(clock.ns, start + ns);
    profiler.end();
  }
  void timed(engine::ProfileScopeId id, int64_t ns) {
    timed(id, ns, [] {});
  }
  std::vector<std::string> paths(const ProfileBreakdown& b) {
    std::vector<std::string> out;
    for (const auto& r : b.rows) out.push_back(r.path);
    return out;
  }

  HandClock clock;
  FrameProfiler profiler;
};

TEST_F(Profiler, SumsCountTotalAndLongestPerWindowAndOverTheRun) {
  const auto a = profiler.scope("a"), b = profiler.scope("b");
  EXPECT_EQ(profiler.scope("a"), a);  // one id per name
  // Window 1: three frames; "a" lasts 100, 40 and 60 ns, with a 30 ns "b" inside the first.
  for (int64_t ns : {100, 40, 60}) {
    profiler.frameBoundary();
    timed(a, ns, [&] {
      if (ns == 100) timed(b, 30);
    });
  }
  EXPECT_EQ(profiler.windowsPublished(), 0);  // 200 ns of a 1000 ns window so far
  EXPECT_TRUE(profiler.lastWindow().rows.empty());
  clock.ns = 1000;
  profiler.frameBoundary();  // the window is over: published, and this frame opens the next
  timed(a, 500);
  ASSERT_EQ(profiler.windowsPublished(), 1);

  const ProfileBreakdown last = profiler.lastWindow();
  EXPECT_EQ(last.frames, 3);
  EXPECT_EQ(last.periodNs, 1000);
  ASSERT_EQ(paths(last), (std::vector<std::string>{"a", "a/b"}));
  EXPECT_EQ(last.rows[0].figures.count, 3);
  EXPECT_EQ(last.rows[0].figures.totalNs, 200);
  EXPECT_EQ(last.rows[0].figures.maxNs, 100);
  EXPECT_EQ(last.rows[0].selfNs, 170);
  EXPECT_EQ(last.rows[1].figures.totalNs, 30);
  EXPECT_DOUBLE_EQ(last.msPerFrame(last.rows[0].figures.totalNs), 200.0 / 1e6 / 3);

  const ProfileBreakdown run = profiler.run();
  EXPECT_EQ(run.frames, 4);
  EXPECT_EQ(run.periodNs, 1500);
  EXPECT_EQ(run.rows[0].figures.count, 4);
  EXPECT_EQ(run.rows[0].figures.totalNs, 700);
  EXPECT_EQ(run.rows[0].figures.maxNs, 500);

  profiler.resetRun();
  EXPECT_TRUE(profiler.run().rows.empty());
  EXPECT_EQ(profiler.lastWindow().rows.size(), 2u);  // the windows stay
  // A window in which nothing happened publishes empty figures.
  clock.ns = 3000;
  profiler.frameBoundary();
  clock.ns = 5000;
  profiler.frameBoundary();
  EXPECT_EQ(profiler.lastWindow().frames, 1);
  EXPECT_TRUE(profiler.lastWindow().rows.empty());
}

TEST_F(Profiler, ANameInsideAnotherScopeIsAnotherRowInFirstEnteredOrder) {
  const auto frame = profiler.scope("frame"), start = profiler.scope("start pass"),
             physics = profiler.scope("physics steps"), swap = profiler.scope("swap");
  for (int i = 0; i < 2; ++i) {
    profiler.frameBoundary();
    timed(frame, 100, [&] {
      timed(start, 5);
      timed(physics, 50, [&] {
        for (int step = 0; step < 2; ++step) timed(start, 7);
      });
      timed(start, 3);
    });
    timed(swap, 20);
  }
  const ProfileBreakdown run = profiler.run();
  ASSERT_EQ(paths(run),
            (std::vector<std::string>{"frame", "frame/start pass", "frame/physics steps",
                                      "frame/physics steps/start pass", "swap"}));
  EXPECT_EQ(run.rows[1].depth, 1);
  EXPECT_EQ(run.rows[1].figures.count, 4);  // twice a frame at the top of the frame
  EXPECT_EQ(run.rows[1].figures.totalNs, 16);
  EXPECT_EQ(run.rows[3].depth, 2);
  EXPECT_EQ(run.rows[3].figures.count, 4);
  EXPECT_EQ(run.rows[3].figures.totalNs, 28);
  EXPECT_EQ(run.rows[2].selfNs, 100 - 28);
  EXPECT_EQ(run.rows[0].selfNs, 200 - 16 - 100);
  EXPECT_EQ(run.find("frame/physics steps/start pass"), &run.rows[3]);
  const std::string table = run.text(0);
  EXPECT_NE(table.find("    start pass"), std::string::npos) << table;
}

// What a tool reads to tell the step it is in (the benchmarks' allocation counter): the
// innermost recorded scope, and none outside every scope, while off or past the nesting limit.
TEST_F(Profiler, TheCurrentScopeIsTheInnermostRecordedOne) {
  const engine::ProfileScopeId a = profiler.scope("a"), b = profiler.scope("b");
  EXPECT_EQ(profiler.current(), FrameProfiler::kNoScope);
  profiler.begin(a);
  EXPECT_EQ(profiler.current(), a);
  profiler.begin(b);
  EXPECT_EQ(profiler.current(), b);
  profiler.end();
  EXPECT_EQ(profiler.current(), a);
  for (size_t i = 1; i < FrameProfiler::kMaxDepth; ++i) profiler.begin(b);
  EXPECT_EQ(profiler.current(), b) << "at the limit";
  profiler.begin(a);  // one past it: not recorded
  EXPECT_EQ(profiler.current(), FrameProfiler::kNoScope);
  profiler.end();
  EXPECT_EQ(profiler.current(), b);
  for (size_t i = 1; i < FrameProfiler::kMaxDepth; ++i) profiler.end();
  EXPECT_EQ(profiler.current(), a);
  profiler.end();
  EXPECT_EQ(profiler.current(), FrameProfiler::kNoScope);
  profiler.setEnabled(false);
  profiler.begin(a);
  EXPECT_EQ(profiler.current(), FrameProfiler::kNoScope) << "off: nothing is recorded";
  profiler.end();
}

TEST_F(Profiler, ScopesBeyondItsLimitsStayBalancedAndLeaveTheirTimeOutside) {
  const auto outer = profiler.scope("outer"), inner = profiler.scope("inner");
  profiler.end();  // nothing open: ignored
  profiler.frameBoundary();
  // Deeper than the stack: only the first kMaxDepth levels are recorded.
  for (size_t i = 0; i < FrameProfiler::kMaxDepth + 5; ++i) profiler.begin(i == 0 ? outer : inner);
  clock.ns += 10;
  for (size_t i = 0; i < FrameProfiler::kMaxDepth + 5; ++i) profiler.end();
  EXPECT_EQ(profiler.dropped(), 5);
  ProfileBreakdown run = profiler.run();
  ASSERT_EQ(run.rows.size(), FrameProfiler::kMaxDepth);
  EXPECT_EQ(run.rows[0].figures.totalNs, 10);
  EXPECT_EQ(run.rows.back().depth, static_cast<int>(FrameProfiler::kMaxDepth) - 1);
  timed(outer, 4);  // balanced again: a fresh top-level entry
  EXPECT_EQ(profiler.run().rows[0].figures.count, 2);

  // More places than nodes: the extra scopes are not recorded, their parent keeps the time.
  FrameProfiler wide;
  wide.setClock(&HandClock::read, &clock);
  const auto root = wide.scope("root");
  wide.begin(root);
  for (size_t i = 0; i < FrameProfiler::kMaxNodes + 10; ++i) {
    wide.begin(wide.scope("n" + std::to_string(i % 16)));
    wide.begin(wide.scope("m" + std::to_string((i / 16) % 16)));  // 16 x 16 places
    wide.end();
    wide.end();
  }
  wide.end();
  EXPECT_GT(wide.dropped(), 0);
  // Names past the table share "other".
  for (size_t i = 0; i < FrameProfiler::kMaxNames; ++i) (void)wide.scope("x" + std::to_string(i));
  EXPECT_EQ(wide.scope("a name that does not fit any more"), wide.scope("other"));
  EXPECT_EQ(wide.name(wide.scope("x1")), "x1");
  run = wide.run();
  EXPECT_EQ(run.rows.size(), FrameProfiler::kMaxNodes - 1);  // all but the tree's root
  EXPECT_EQ(run.rows[0].path, "root");

  // Switched off in the middle of a scope and on again inside another: nothing is unbalanced.
  FrameProfiler toggled;
  toggled.setClock(&HandClock::read, &clock);
  toggled.begin(outer);
  toggled.setEnabled(false);
  toggled.begin(inner);  // not recorded
  toggled.setEnabled(true);
  toggled.begin(inner);  // inside an unrecorded scope: not recorded either
  toggled.end();
  toggled.end();
  clock.ns += 3;
  toggled.end();
  run = toggled.run();
  ASSERT_EQ(run.rows.size(), 1u);
  EXPECT_EQ(run.rows[0].figures.totalNs, 3);
}

TEST_F(Profiler, ScopesThatMeetShareOneReadingAndLeftOpenScopesCanBeClosed) {
  const auto step = profiler.scope("step"), a = profiler.scope("a"), b = profiler.scope("b");
  profiler.frameBoundary();
  // "step" begins with "a"; "b" begins as "a" ends; "step" ends with "b".
  clock.ns = 100;
  int64_t at = profiler.now();
  profiler.begin(step, at);
  profiler.begin(a, at);
  clock.ns = 130;
  at = profiler.now();
  profiler.end(at);
  profiler.begin(b, at);
  clock.ns = 180;
  at = profiler.now();
  profiler.end(at);
  profiler.end(at);
  ProfileBreakdown run = profiler.run();
  ASSERT_EQ(paths(run), (std::vector<std::string>{"step", "step/a", "step/b"}));
  EXPECT_EQ(run.rows[0].figures.totalNs, 80);
  EXPECT_EQ(run.rows[0].selfNs, 0) << "the inner scopes tile it";
  EXPECT_EQ(run.rows[1].figures.totalNs, 30);
  EXPECT_EQ(run.rows[2].figures.totalNs, 50);

  // Scopes an interrupted frame left open, beyond the depth limit too, are closed to a level.
  profiler.begin(step);
  for (size_t i = 0; i < FrameProfiler::kMaxDepth + 3; ++i) profiler.begin(a);
  EXPECT_EQ(profiler.openScopes(), FrameProfiler::kMaxDepth + 4);
  clock.ns += 7;
  profiler.closeTo(1);
  EXPECT_EQ(profiler.openScopes(), 1u);
  EXPECT_EQ(profiler.current(), step);
  profiler.closeTo(0);
  EXPECT_EQ(profiler.current(), FrameProfiler::kNoScope);
  run = profiler.run();
  EXPECT_EQ(run.find("step")->figures.count, 2);
  EXPECT_EQ(run.find("step/a")->figures.count, 2);
  EXPECT_EQ(run.find("step/a")->figures.totalNs, 30 + 7);

  // Off: readings are 0 and nothing is recorded from them.
  profiler.setEnabled(false);
  EXPECT_EQ(profiler.now(), 0);
  profiler.begin(b, 0);
  profiler.end(0);
  profiler.setEnabled(true);
  EXPECT_EQ(profiler.run().find("step/b")->figures.count, 1);
  EXPECT_EQ(profiler.openScopes(), 0u);
}

// A service that names itself, and a component with each kind of update.
class Service final : public engine::Subsystem {
 public:
  void afterUpdate(engine::World&) override { ++calls; }
  const char* profileName() const override { return "test service"; }
  int calls = 0;
};

class Busy final : public engine::Component {
  LC_COMPONENT(Busy)

 public:
  static void describe(engine::ClassBuilder<Busy>&) {}
  void onUpdate() override {}
  void onFixedUpdate() override {}
};
LC_DEFINE_CLASS(Busy)

class WorldProfile : public testing_support::WorldFixture {};

TEST_F(WorldProfile, TheFrameOrderShowsInTheBreakdown) {
  Service service;
  world->addSubsystem(service);
  make("B").addComponent<Busy>();
  frames(6);  // 0.1 s: five physics steps of 0.02 s
  const ProfileBreakdown run = world->profiler().run();
  const std::vector<std::string> expected = {
      "frame",
      "frame/begin frame",
      "frame/start pass",
      "frame/physics steps",
      "frame/physics steps/start pass",
      "frame/physics steps/fixed update",
      "frame/component updates",
      "frame/routines",
      "frame/delayed destructions",
      "frame/after update",
      "frame/after update/test service",
      "frame/late update",
      "frame/late frame",
      "frame/end-of-frame routines",
      "frame/end of frame",
      "frame/end of frame/scene loads",
  };
  std::vector<std::string> got;
  for (const auto& r : run.rows) got.push_back(r.path);
  // The service is timed only in the phase it has.
  EXPECT_EQ(got, expected);
  EXPECT_EQ(run.frames, 6);
  EXPECT_EQ(run.find("frame")->figures.count, 6);
  EXPECT_EQ(run.find("frame/start pass")->figures.count, 12);  // before the steps and after
  EXPECT_EQ(run.find("frame/physics steps/fixed update")->figures.count, 5);
  EXPECT_EQ(run.find("frame/after update/test service")->figures.count, 6);
  EXPECT_EQ(service.calls, 6);
  world->removeSubsystem(service);
}

// Services of a few phases each, writing down what they are called for.
class Logging : public engine::Subsystem {
 public:
  Logging(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void note(const char* phase) { log_.push_back(name_ + " " + phase); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};
class BeginsAndEnds final : public Logging {
 public:
  using Logging::Logging;
  void beginFrame(engine::World&) override { note("begin"); }
  void lateFrame(engine::World&) override { note("late"); }
};
class LateOnly final : public Logging {
 public:
  using Logging::Logging;
  void lateFrame(engine::World&) override { note("late"); }
};

// Each phase calls the services that take part in it, in the order they joined, as they are
// when the phase begins.
TEST_F(WorldProfile, EachPhaseCallsItsOwnServicesInTheOrderTheyJoined) {
  std::vector<std::string> log;
  BeginsAndEnds a(log, "a");
  LateOnly b(log, "b");
  world->addSubsystem(a);
  world->addSubsystem(b);
  world->addSubsystem(b);  // once only
  frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a begin", "a late", "b late"}));
  log.clear();
  world->removeSubsystem(a);
  frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"b late"}));
  log.clear();
  world->addSubsystem(a);
  frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a begin", "b late", "a late"}));
  world->removeSubsystem(a);
  world->removeSubsystem(b);
}

// A clock that moves one tick each time it is read.
struct CountingClock {
  int64_t reads = 0;
  static int64_t read(void* self) { return ++static_cast<CountingClock*>(self)->reads; }
};

TEST_F(WorldProfile, EachStepBeginsAtTheReadingThePreviousOneEndedAt) {
  Service service;
  world->addSubsystem(service);
  make("B").addComponent<Busy>();
  CountingClock clock;
  world->profiler().setClock(&CountingClock::read, &clock);
  world->profiler().resetRun();
  frames(6);
  const ProfileBreakdown run = world->profiler().run();
  // With a clock that only moves when read, a gap between two steps would show as own time of
  // the scope around them.
  EXPECT_EQ(run.find("frame")->selfNs, 0);
  EXPECT_EQ(run.find("frame/after update")->selfNs, 0);
  EXPECT_EQ(run.find("frame/physics steps")->selfNs, 0);
  EXPECT_GT(run.find("frame")->figures.totalNs, 0);
  EXPECT_EQ(run.find("frame/after update/test service")->figures.count, 6);
  world->profiler().setClock(nullptr, nullptr);
  world->removeSubsystem(service);
}

}  // namespace
