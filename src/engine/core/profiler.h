// The frame profiler: named, nested scopes around the steps of every frame, summed per second
// and over the run in fixed memory, cheap enough to stay on (two reads of the processor's cycle
// counter per scope, no allocation once a scope has been seen). The world times the frame order's
// steps with it; services add their own scopes inside them; the window shows the last second as an
// overlay (F3), and --stats and the benchmarks print the run's breakdown. Figures of the machine:
// nothing in the game reads them. Described in docs/services/profiler.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// A scope's name in a FrameProfiler (FrameProfiler::scope).
using ProfileScopeId = uint16_t;

/// Figures of one scope over a period.
struct ProfileFigures {
  int64_t count = 0;    // times entered
  int64_t totalNs = 0;  // time inside, nested scopes included
  int64_t maxNs = 0;    // the longest single time inside
  void add(int64_t ns) {
    ++count;
    totalNs += ns;
    maxNs = ns > maxNs ? ns : maxNs;
  }
};

/// One scope at its place in the tree of scopes: the same name inside another scope is another
/// row ("start pass" at the top of the frame and inside each physics step).
struct ProfileRow {
  std::string name;
  std::string path;  // names from the outermost scope down, joined by '/'
  int depth = 0;     // 0 for the outermost scopes
  ProfileFigures figures;
  int64_t selfNs = 0;  // totalNs less the totals of the scopes nested directly inside
};

/// The figures of every scope over a period, in pre-order (a scope, then the scopes nested in
/// it in the order they were first entered: the frame order).
struct ProfileBreakdown {
  int64_t frames = 0;    // frames begun in the period
  int64_t periodNs = 0;  // length of the period
  std::vector<ProfileRow> rows;
  /// Milliseconds per frame of a total in nanoseconds (0 without frames).
  double msPerFrame(int64_t ns) const;
  /// The first row at `path`, or nullptr.
  const ProfileRow* find(std::string_view path) const;
  /// A table: per scope milliseconds per frame (with and without nested scopes), the longest
  /// single time and entries per frame; scopes under `hideBelowMs` per frame that never took
  /// 1 ms at once are left out.
  std::string text(double hideBelowMs = 0.002) const;
};

class FrameProfiler {
 public:
  static constexpr size_t kMaxNames = 128;
  static constexpr size_t kMaxNodes = 256;
  static constexpr size_t kMaxDepth = 32;
  static constexpr size_t kMaxNameLength = 39;
  static constexpr int64_t kDefaultWindowNs = 1'000'000'000;

  /// The frame order's steps, registered first under these ids (names in profiler.cpp).
  enum Step : ProfileScopeId {
    kFrame,                // "frame": all of World::runFrame
    kBeginFrame,           // "begin frame": the services' beginFrame (input, interface events)
    kStartPass,            // "start pass"
    kPhysicsSteps,         // "physics steps": every fixed step of the frame
    kFixedUpdate,          // "fixed update": the components' onFixedUpdate
    kContacts,             // "contacts": trigger and collision calls of a physics step
    kComponentUpdates,     // "component updates": the components' onUpdate
    kRoutines,             // "routines"
    kDelayedDestructions,  // "delayed destructions"
    kAfterUpdate,          // "after update": the services' afterUpdate (navigation, animation)
    kLateUpdate,           // "late update": the components' onLateUpdate
    kLateFrame,            // "late frame": the services' lateFrame (audio, rendering)
    kRenderLists,          // "render lists": culling, sorting and batching per camera
    kUiLayout,             // "UI layout": the interface's rectangles, texts and vertices
    kGlSubmission,         // "GL submission": the GL calls of the cameras and the interface
    kEndOfFrameRoutines,   // "end-of-frame routines"
    kEndOfFrame,           // "end of frame": destructions, scene loads, freeing, endFrame
    kSceneLoads,           // "scene loads"
    kSwap,                 // "swap": presenting the frame (the window, outside runFrame)
    kStepCount
  };

  /// Nanoseconds of a steady clock, for tests. By default scopes read the processor's cycle
  /// counter (x86-64, 64-bit ARM; std::chrono::steady_clock elsewhere), converted to time with
  /// the ratio of the two clocks since the profiler was made.
  using Clock = int64_t (*)(void* context);

  FrameProfiler();
  FrameProfiler(const FrameProfiler&) = delete;
  FrameProfiler& operator=(const FrameProfiler&) = delete;

  /// Replaces both clocks (tests); `context` is handed to every call; nullptr restores them.
  void setClock(Clock clock, void* context);
  /// Off: scopes cost a flag test and record nothing. On by default.
  void setEnabled(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }
  /// The length of the windows the figures are summed over (1 s by default).
  void setWindowNs(int64_t ns) { windowNs_ = ns > 0 ? ns : kDefaultWindowNs; }

  /// The id of `name` (cut to kMaxNameLength), registered on first use; once kMaxNames names
  /// exist, further names share the id of "other".
  ProfileScopeId scope(std::string_view name);
  std::string_view name(ProfileScopeId id) const;

  /// Enters a scope inside the scope entered last. Scopes beyond kMaxNodes distinct places or
  /// kMaxDepth levels are not recorded (counted in dropped()); their time stays in the scope
  /// around them.
  void begin(ProfileScopeId id) {
    if (Open* open = push(id)) open->startTicks = ticks();
  }
  /// Leaves the scope entered last; without one, nothing happens.
  void end() {
    Open left;
    if (pop(left)) record(left, ticks());
  }
  /// The scope clock now (0 while off), for the two calls below.
  int64_t now() const { return enabled_ ? ticks() : 0; }
  /// begin and end at a reading of now() taken by the caller. Where scopes meet (one ends as
  /// the next begins, or a step begins with the first scope inside it) one reading serves both
  /// sides: a read of the clock costs more than the rest of a scope.
  void begin(ProfileScopeId id, int64_t at) {
    if (Open* open = push(id)) open->startTicks = at;
  }
  void end(int64_t at) {
    Open left;
    if (pop(left)) record(left, at);
  }
  /// Scopes entered and not yet left (recorded or not).
  size_t openScopes() const { return depth_ + overflow_; }
  /// Leaves scopes until `open` remain: what a frame left open when an exception went through.
  void closeTo(size_t open);
  /// A frame begins: counts it, and when the window is over, publishes it (lastWindow) and
  /// starts the next one. The world calls it at the start of every runFrame.
  void frameBoundary();

  /// The last complete window (empty until one is complete).
  ProfileBreakdown lastWindow() const;
  /// Everything since the start (or since resetRun).
  ProfileBreakdown run() const;
  /// Starts the run's figures again (a benchmark's warm-up is over); keeps the windows.
  void resetRun();
  /// Windows completed so far: lastWindow() changes when this does.
  int64_t windowsPublished() const { return windowsPublished_; }
  /// Scopes not recorded because the tree or the nesting was full.
  int64_t dropped() const { return dropped_; }
  /// The name of the innermost scope being recorded; kNoScope outside every scope (and inside
  /// one that was not recorded). For tools that attribute work to the step it happens in.
  static constexpr ProfileScopeId kNoScope = 0xffff;
  ProfileScopeId current() const {
    if (depth_ == 0 || overflow_ > 0 || stack_[depth_ - 1].node == kSkipped) return kNoScope;
    return nodes_[stack_[depth_ - 1].node].name;
  }

 private:
  static constexpr uint16_t kNone = 0xffff;
  static constexpr uint16_t kSkipped = 0xfffe;  // on the stack: a scope not recorded
  struct Node {
    ProfileScopeId name = 0;
    uint16_t parent = kNone, firstChild = kNone, lastChild = kNone, nextSibling = kNone;
    uint16_t hint = kNone;  // the child after the one entered last
    uint16_t depth = 0;
    ProfileFigures window, last, run;  // in ticks of the scope clock
  };
  struct Open {
    uint16_t node;
    int64_t startTicks;
  };
  enum class Period { Last, Run };

  // What scopes are timed with. Inline with begin and end: a frame enters some thirty scopes.
  int64_t ticks() const { return clock_ ? clock_(clockContext_) : cycleCounter(); }
  // A read of the processor's cycle counter costs a few nanoseconds where the steady clock
  // costs twenty or more (on a virtual machine, about 30 and 80).
  static int64_t cycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<int64_t>(__builtin_ia32_rdtsc());
#elif defined(__aarch64__)
    uint64_t v;
    asm volatile("mrs %0, cntvct_el0" : "=r"(v));
    return static_cast<int64_t>(v);
#else
    return steadyNs();
#endif
  }
  static int64_t steadyNs();
  int64_t wallNs() const;  // what windows are measured with
  double nsPerTick() const;
  uint16_t childOf(uint16_t parent, ProfileScopeId name);
  // The entry to start timing, or nullptr if not recorded. Inline: the common case, a scope
  // entered where its parent's hint points; the rest (a new place, limits, off) out of line.
  Open* push(ProfileScopeId id) {
    const uint16_t parent = depth_ == 0 ? 0 : stack_[depth_ - 1].node;
    if (depth_ < kMaxDepth && enabled_ && parent != kSkipped) {
      Node& p = nodes_[parent];
      const uint16_t hinted = p.hint;
      if (hinted != kNone && nodes_[hinted].name == id) {
        p.hint = nodes_[hinted].nextSibling;
        Open& open = stack_[depth_++];
        open = {hinted, 0};
        return &open;
      }
    }
    return pushSlow(id);
  }
  Open* pushSlow(ProfileScopeId id);
  // Leaves the innermost scope; true (and `left`) when it was recorded.
  bool pop(Open& left) {
    if (overflow_ > 0) {
      --overflow_;
      return false;
    }
    if (depth_ == 0) return false;
    left = stack_[--depth_];
    return left.node != kSkipped;
  }
  void record(const Open& left, int64_t at) {
    const int64_t ns = at > left.startTicks ? at - left.startTicks : 0;
    Node& n = nodes_[left.node];
    n.window.add(ns);
    n.run.add(ns);
  }
  ProfileBreakdown breakdown(Period period) const;

  Clock clock_ = nullptr;  // none: the cycle counter and the steady clock
  void* clockContext_ = nullptr;
  int64_t ticks0_ = 0, wall0_ = 0;  // the two clocks read together, for their ratio
  bool enabled_ = true;
  int64_t windowNs_ = kDefaultWindowNs;

  std::array<std::array<char, kMaxNameLength + 1>, kMaxNames> names_{};
  size_t nameCount_ = 0;
  ProfileScopeId other_ = 0;
  std::array<Node, kMaxNodes> nodes_{};  // nodes_[0]: the root, around everything
  size_t nodeCount_ = 1;
  std::array<Open, kMaxDepth> stack_{};
  size_t depth_ = 0;
  size_t overflow_ = 0;  // scopes entered beyond kMaxDepth and not yet left

  bool windowStarted_ = false;
  int64_t windowStart_ = 0;
  int64_t windowFrames_ = 0;
  int64_t lastFrames_ = 0, lastPeriodNs_ = 0;
  int64_t runStart_ = 0;
  int64_t runFrames_ = 0;
  bool runStarted_ = false;
  int64_t windowsPublished_ = 0;
  int64_t dropped_ = 0;
};

/// Times the enclosing block as a scope of `profiler`.
class ProfileScope {
 public:
  ProfileScope(FrameProfiler& profiler, ProfileScopeId id) : profiler_(profiler) {
    profiler_.begin(id);
  }
  ~ProfileScope() { profiler_.end(); }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

 private:
  FrameProfiler& profiler_;
};

}  // namespace engine
