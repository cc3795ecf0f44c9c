/*
 * Sums the time of nested scopes in a fixed tree of nodes and turns the sums into breakdowns and
 * text. Entering a scope finds or adds its node under the open one; leaving it adds the elapsed
 * ticks to that node's window and run figures. frameBoundary counts frames and moves a finished
 * window's figures to where lastWindow reads them. Figures stay in ticks until breakdown scales
 * them to nanoseconds. A scope that cannot be recorded is still tracked, so that begin and end
 * stay paired.
 */
#include "engine/core/profiler.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace engine {

namespace {

// Must keep the order of FrameProfiler::Step: the constructor registers the names in turn and a
// name's index is its id, so "physics steps", the fourth, gets kPhysicsSteps = 3.
constexpr const char* kStepNames[FrameProfiler::kStepCount] = {
    "frame",
    "begin frame",
    "start pass",
    "physics steps",
    "fixed update",
    "contacts",
    "component updates",
    "routines",
    "delayed destructions",
    "after update",
    "late update",
    "late frame",
    "render lists",
    "UI layout",
    "GL submission",
    "end-of-frame routines",
    "end of frame",
    "scene loads",
    "swap",
};

int64_t steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The count is a number of entries, not a time, so it is left unscaled.
ProfileFigures scaled(const ProfileFigures& f, double k) {
  return {f.count, std::llround(static_cast<double>(f.totalNs) * k),
          std::llround(static_cast<double>(f.maxNs) * k)};
}

}  // namespace

double ProfileBreakdown::msPerFrame(int64_t ns) const {
  return frames > 0 ? static_cast<double>(ns) / 1e6 / static_cast<double>(frames) : 0.0;
}

const ProfileRow* ProfileBreakdown::find(std::string_view path) const {
  for (const ProfileRow& r : rows)
    if (r.path == path) return &r;
  return nullptr;
}

std::string ProfileBreakdown::text(double hideBelowMs) const {
  std::string out = fmt::format("{} frames in {:.2f} s; per frame:\n", frames,
                                static_cast<double>(periodNs) / 1e9);
  out +=
      fmt::format("{:<34} {:>9} {:>9} {:>9} {:>8}\n", "step", "ms", "self ms", "max ms", "calls");
  int hidden = 0;
  for (const ProfileRow& r : rows) {
    // Rare but long work (a scene load) stays in view.
    if (msPerFrame(r.figures.totalNs) < hideBelowMs && r.figures.maxNs < 1'000'000) {
      ++hidden;
      continue;
    }
    const std::string label = std::string(static_cast<size_t>(2 * r.depth), ' ') + r.name;
    out += fmt::format(
        "{:<34} {:>9.3f} {:>9.3f} {:>9.3f} {:>8.2f}\n", label, msPerFrame(r.figures.totalNs),
        msPerFrame(r.selfNs), static_cast<double>(r.figures.maxNs) / 1e6,
        frames > 0 ? static_cast<double>(r.figures.count) / static_cast<double>(frames) : 0.0);
  }
  if (hidden > 0)
    out += fmt::format("({} scopes under {} ms per frame and 1 ms at most not shown)\n", hidden,
                       hideBelowMs);
  return out;
}

int64_t FrameProfiler::steadyNs() { return steadyNanoseconds(); }

FrameProfiler::FrameProfiler() {
  // Registered into an empty table, the steps get ids 0 to 18; "other" follows as 19, before the
  // table can fill up and need it.
  for (const char* n : kStepNames) (void)scope(n);
  other_ = scope("other");
  ticks0_ = cycleCounter();
  wall0_ = steadyNanoseconds();
}

void FrameProfiler::setClock(Clock clock, void* context) {
  clock_ = clock;
  clockContext_ = clock ? context : nullptr;
}

int64_t FrameProfiler::wallNs() const {
  return clock_ ? clock_(clockContext_) : steadyNanoseconds();
}

// A replaced clock already counts nanoseconds. Otherwise 3,000,000 ticks over 1,000,000 ns give
// 0.333 ns per tick; with no progress on either clock the ratio falls back to 1.
double FrameProfiler::nsPerTick() const {
  if (clock_) return 1.0;
  const int64_t ticks = cycleCounter() - ticks0_;
  const int64_t ns = steadyNanoseconds() - wall0_;
  return ticks > 0 && ns > 0 ? static_cast<double>(ns) / static_cast<double>(ticks) : 1.0;
}

ProfileScopeId FrameProfiler::scope(std::string_view name) {
  // Cut before the search, so long names that share their first 39 characters share one id, and
  // the terminating zero fits.
  name = name.substr(0, kMaxNameLength);
  for (size_t i = 0; i < nameCount_; ++i)
    if (std::string_view(names_[i].data()) == name) return static_cast<ProfileScopeId>(i);
  if (nameCount_ == kMaxNames) return other_;
  std::copy(name.begin(), name.end(), names_[nameCount_].begin());
  names_[nameCount_][name.size()] = '\0';
  return static_cast<ProfileScopeId>(nameCount_++);
}

std::string_view FrameProfiler::name(ProfileScopeId id) const {
  return id < nameCount_ ? std::string_view(names_[id].data()) : std::string_view();
}

uint16_t FrameProfiler::childOf(uint16_t parent, ProfileScopeId name) {
  // Scopes come in the same order frame after frame: the sibling after the last one found is
  // nearly always the next one asked for.
  Node& p = nodes_[parent];
  const uint16_t hinted = p.hint;
  if (hinted != kNone && nodes_[hinted].name == name) {
    p.hint = nodes_[hinted].nextSibling;
    return hinted;
  }
  for (uint16_t c = p.firstChild; c != kNone; c = nodes_[c].nextSibling)
    if (nodes_[c].name == name) {
      p.hint = nodes_[c].nextSibling;
      return c;
    }
  if (nodeCount_ == kMaxNodes) return kNone;
  const auto index = static_cast<uint16_t>(nodeCount_++);
  Node& n = nodes_[index];
  n.name = name;
  n.parent = parent;
  // The root has depth 0 and outermost scopes 1; breakdown takes the 1 off again.
  n.depth = static_cast<uint16_t>(p.depth + 1);
  if (p.lastChild == kNone)
    p.firstChild = index;
  else
    nodes_[p.lastChild].nextSibling = index;
  p.lastChild = index;
  // The new child is the last one, so nothing follows it; the next lookup here scans from
  // firstChild, which is where a new frame usually starts.
  p.hint = kNone;
  return index;
}

FrameProfiler::Open* FrameProfiler::pushSlow(ProfileScopeId id) {
  if (depth_ == kMaxDepth) {
    // Past kMaxDepth nothing goes on the stack. pop takes these entries back first, so each end
    // still matches its own begin.
    ++overflow_;
    ++dropped_;
    return nullptr;
  }
  const uint16_t parent = depth_ == 0 ? 0 : stack_[depth_ - 1].node;
  // A skipped scope is pushed all the same, also while the profiler is off, so that switching it
  // on or off between a begin and its end leaves the stack balanced.
  uint16_t node = kSkipped;
  // Inside a scope that is not recorded nothing is: its time belongs to the one around it.
  if (enabled_ && parent != kSkipped) {
    node = childOf(parent, id < nameCount_ ? id : other_);
    if (node == kNone) {
      node = kSkipped;
      ++dropped_;
    }
  }
  Open& open = stack_[depth_++];
  open = {node, 0};
  return node == kSkipped ? nullptr : &open;
}

void FrameProfiler::closeTo(size_t open) {
  while (openScopes() > open) end();
}

void FrameProfiler::frameBoundary() {
  const int64_t t = wallNs();
  if (!runStarted_) {
    runStarted_ = true;
    runStart_ = t;
  }
  if (!windowStarted_) {
    windowStarted_ = true;
    windowStart_ = t;
  } else if (t - windowStart_ >= windowNs_) {
    for (size_t i = 0; i < nodeCount_; ++i) {
      nodes_[i].last = nodes_[i].window;
      nodes_[i].window = {};
    }
    // A window closes at the first frame boundary at or after its length: with 16 ms frames and a
    // 1 s window that is 63 frames over 1008 ms. The frame beginning now counts in the next
    // window.
    lastFrames_ = windowFrames_;
    lastPeriodNs_ = t - windowStart_;
    windowFrames_ = 0;
    windowStart_ = t;
    ++windowsPublished_;
  }
  ++windowFrames_;
  ++runFrames_;
}

void FrameProfiler::resetRun() {
  for (size_t i = 0; i < nodeCount_; ++i) nodes_[i].run = {};
  runFrames_ = 0;
  // The next frameBoundary sets the new start. Nodes are kept, since open scopes on the stack
  // refer to them by index.
  runStarted_ = false;
}

ProfileBreakdown FrameProfiler::lastWindow() const { return breakdown(Period::Last); }

ProfileBreakdown FrameProfiler::run() const { return breakdown(Period::Run); }

ProfileBreakdown FrameProfiler::breakdown(Period period) const {
  ProfileBreakdown b;
  const auto figures = [&](const Node& n) -> const ProfileFigures& {
    return period == Period::Last ? n.last : n.run;
  };
  if (period == Period::Last) {
    b.frames = lastFrames_;
    b.periodNs = lastPeriodNs_;
  } else {
    b.frames = runFrames_;
    b.periodNs = runStarted_ ? std::max<int64_t>(0, wallNs() - runStart_) : 0;
  }
  const double k = nsPerTick();
  // Pre-order without recursion: a node, then its first child's subtree, then its siblings.
  std::vector<uint16_t> order;
  std::vector<uint16_t> stack;
  if (nodes_[0].firstChild != kNone) stack.push_back(nodes_[0].firstChild);
  while (!stack.empty()) {
    const uint16_t i = stack.back();
    stack.pop_back();
    order.push_back(i);
    // The sibling is pushed first so that the child is popped first: A with child B and sibling C
    // comes out as A, B, C.
    if (nodes_[i].nextSibling != kNone) stack.push_back(nodes_[i].nextSibling);
    if (nodes_[i].firstChild != kNone) stack.push_back(nodes_[i].firstChild);
  }
  std::vector<std::string> paths(nodeCount_);
  for (uint16_t i : order) {
    const Node& n = nodes_[i];
    const std::string_view own = name(n.name);
    // Built before the count test: a scope still open may have a count of 0, while scopes already
    // left inside it need its path as their prefix. Pre-order guarantees that the parent's path is
    // ready.
    paths[i] = n.parent == 0 ? std::string(own) : paths[n.parent] + "/" + std::string(own);
    const ProfileFigures& f = figures(n);
    if (f.count == 0) continue;  // not left in this period
    ProfileRow row;
    row.name = std::string(own);
    row.path = paths[i];
    row.depth = n.depth - 1;
    row.figures = scaled(f, k);
    int64_t self = f.totalNs;
    for (uint16_t c = n.firstChild; c != kNone; c = nodes_[c].nextSibling)
      self -= figures(nodes_[c]).totalNs;
    // Time is added only when a scope is left, so children can exceed their parent: left once
    // after 2 ms, then open again around a finished 5 ms child, it would get -3 ms, shown as 0.
    row.selfNs = std::llround(static_cast<double>(std::max<int64_t>(0, self)) * k);
    b.rows.push_back(std::move(row));
  }
  return b;
}

}  // namespace engine
