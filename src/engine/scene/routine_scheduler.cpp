#include "engine/scene/routine_scheduler.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace engine {

namespace {
// Before each frame: the pool it came from (null for the heap), padded to the frames' alignment.
constexpr size_t kFrameHeader = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
static_assert(kFrameHeader >= sizeof(RoutineFramePool*));
}  // namespace

void* Routine::promise_type::allocateFrame(std::size_t size, Component* owner) {
  RoutineFramePool* pool = owner ? &owner->world().routines().framePool() : nullptr;
  void* block = pool ? pool->allocate(size + kFrameHeader) : nullptr;
  if (!block) {
    block = ::operator new(size + kFrameHeader);
    pool = nullptr;
  }
  *static_cast<RoutineFramePool**>(block) = pool;
  return static_cast<std::byte*>(block) + kFrameHeader;
}

void Routine::promise_type::freeFrame(void* frame, std::size_t size) noexcept {
  void* block = static_cast<std::byte*>(frame) - kFrameHeader;
  if (RoutineFramePool* pool = *static_cast<RoutineFramePool**>(block))
    pool->free(block, size + kFrameHeader);
  else
    ::operator delete(block);
}

RoutineFramePool::RoutineFramePool() : free_(kLargestBlock / kClassBytes, nullptr) {
#if !defined(__SANITIZE_ADDRESS__)
  addSlab();  // with the world, so that the first routines cut their frames without allocating
#endif
}

void RoutineFramePool::addSlab() {
  slabs_.push_back(std::make_unique<std::byte[]>(kSlabBytes));
  slabUsed_ = 0;
}

void* RoutineFramePool::allocate(size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
  (void)bytes;
  return nullptr;
#else
  if (bytes == 0 || bytes > kLargestBlock) return nullptr;
  const size_t k = classOf(bytes);
  if (FreeBlock* b = free_[k]) {
    free_[k] = b->next;
    return b;
  }
  const size_t blockBytes = (k + 1) * kClassBytes;
  if (slabs_.empty() || kSlabBytes - slabUsed_ < blockBytes) addSlab();
  std::byte* b = slabs_.back().get() + slabUsed_;
  slabUsed_ += blockBytes;
  return b;
#endif
}

void RoutineFramePool::free(void* block, size_t bytes) noexcept {
  const size_t k = classOf(bytes);
  auto* b = static_cast<FreeBlock*>(block);
  b->next = free_[k];
  free_[k] = b;
}

void Routine::promise_type::unhandled_exception() {
  failed = true;
  exception = std::current_exception();
}

bool RoutineWait::await_suspend(Routine::Handle h) {
  auto& p = h.promise();
  return p.scheduler->suspend(p.slot, std::move(*this));
}

RoutineScheduler::RoutineScheduler(Time& time, Log& log, const HandleTable& handles)
    : time_(time), log_(log), handles_(handles) {
  // Room for the routines of a level at once, so that starting one does not grow the lists.
  constexpr size_t kRoutines = 256;
  entries_.reserve(kRoutines);
  free_.reserve(kRoutines);
  order_.reserve(kRoutines);
  batch_.reserve(kRoutines);
}

RoutineScheduler::~RoutineScheduler() {
  for (Entry& e : entries_)
    if (e.handle) e.handle.destroy();
}

void RoutineScheduler::runFirstStep(RoutineHandle handle) {
  if (isRunning(handle)) resumeSlot(handle.index);
}

RoutineHandle RoutineScheduler::add(Routine routine, Component& runner) {
  Routine::Handle h = routine.release();
  if (!h) return {};
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  Entry& e = entries_[slot];
  e.generation = e.generation + 1 == 0 ? 1 : e.generation + 1;
  e.handle = h;
  e.runner = idOf(runner);
  e.bound = h.promise().bound ? idOf(*h.promise().bound) : ComponentId{};
  e.kind = WaitKind::None;
  e.stopped = false;
  e.running = false;
  h.promise().scheduler = this;
  h.promise().slot = slot;
  const RoutineHandle handle{slot, e.generation};
  order_.push_back(handle);
  ++active_;
  return handle;
}

bool RoutineScheduler::isRunning(RoutineHandle handle) const {
  if (handle.generation == 0 || handle.index >= entries_.size()) return false;
  const Entry& e = entries_[handle.index];
  return e.generation == handle.generation && e.handle && !e.stopped;
}

void RoutineScheduler::stop(RoutineHandle handle) {
  if (!isRunning(handle)) return;
  Entry& e = entries_[handle.index];
  e.stopped = true;
  // A routine on the call stack is released by whoever resumed it, once it has suspended.
  if (!e.running) release(handle.index);
}

bool RoutineScheduler::suspend(uint32_t slot, RoutineWait&& wait) {
  Entry& e = entries_[slot];
  if (wait.kind == WaitKind::Routine && !isRunning(wait.target)) return false;
  e.kind = wait.kind;
  e.frame = time_.frameCount();
  e.condition = std::move(wait.condition);
  e.target = wait.target;
  // A NaN wait (a value computed from bad data) would never end: it lasts until the next frame.
  const double seconds = std::isnan(wait.seconds) ? 0.0 : wait.seconds;
  if (wait.kind == WaitKind::GameSeconds) e.until = time_.timePrecise() + seconds;
  if (wait.kind == WaitKind::RealSeconds) e.until = time_.realtimePrecise() + seconds;
  return true;
}

bool RoutineScheduler::ownersAlive(const Entry& e) const {
  if (!handles_.component(e.runner)) return false;
  if (!e.bound.isNull() && !handles_.component(e.bound)) return false;
  return true;
}

bool RoutineScheduler::ready(const Entry& e) const {
  // Every wait but the end of the frame lasts at least until the next frame.
  const bool laterFrame = time_.frameCount() > e.frame;
  constexpr double kEpsilon = 1e-6;
  switch (e.kind) {
    case WaitKind::GameSeconds: return laterFrame && time_.timePrecise() + kEpsilon >= e.until;
    case WaitKind::RealSeconds: return laterFrame && time_.realtimePrecise() + kEpsilon >= e.until;
    case WaitKind::NextFrame: return laterFrame;
    case WaitKind::Until: return laterFrame && e.condition && e.condition();
    case WaitKind::Routine: return !isRunning(e.target);
    case WaitKind::EndOfFrame:
    case WaitKind::None: return false;
  }
  return false;
}

void RoutineScheduler::resumeSlot(uint32_t slot) {
  {
    Entry& e = entries_[slot];
    if (!ownersAlive(e)) {
      release(slot);
      return;
    }
    if constexpr (kAssertionsEnabled) {
      // Destroying a component, or deactivating the object of the component that runs the
      // routine, stops the routine at once (world.cpp): the handles checked above and the
      // components' own state always agree.
      const Component* runner = handles_.component(e.runner);
      const Component* bound = e.bound.isNull() ? nullptr : handles_.component(e.bound);
      LC_ASSERT(!runner->isDestroyed() && !(bound && bound->isDestroyed()),
                "a routine resumed into a destroyed component");
      LC_ASSERT(runner->gameObject().activeInHierarchy(),
                "a routine resumed while its runner's object is inactive");
    }
    e.kind = WaitKind::None;
    e.condition = nullptr;
    e.running = true;
  }
  Routine::Handle h = entries_[slot].handle;
  h.resume();  // may start or stop other routines: entries_ can grow, so re-index below
  Entry& e = entries_[slot];
  e.running = false;
  if (h.promise().failed) {
    std::string what = "unknown exception";
    try {
      std::rethrow_exception(h.promise().exception);
    } catch (const std::exception& ex) {
      what = ex.what();
    } catch (...) {
    }
    const Component* runner = handles_.component(e.runner);
    log_.error(fmt::format("routine of {} on \"{}\" failed: {}",
                           runner ? runner->classInfo().name : std::string("?"),
                           runner ? runner->gameObject().name() : std::string("?"), what));
  }
  if (e.stopped || h.done()) release(slot);
}

void RoutineScheduler::release(uint32_t slot) {
  Entry& e = entries_[slot];
  if (!e.handle) return;
  Routine::Handle h = e.handle;
  e.handle = {};
  e.condition = nullptr;
  e.kind = WaitKind::None;
  e.stopped = false;
  e.generation = e.generation + 1 == 0 ? 1 : e.generation + 1;
  free_.push_back(slot);
  --active_;
  h.destroy();  // runs destructors of the frame's locals, which may stop other routines
}

void RoutineScheduler::resumeWhere(bool endOfFrame) {
  batch_.clear();
  size_t keep = 0;
  for (size_t i = 0; i < order_.size(); ++i) {
    const RoutineHandle h = order_[i];
    const Entry& e = entries_[h.index];
    if (e.generation != h.generation || !e.handle) continue;  // finished: drop from the order
    order_[keep++] = h;
    const bool due = endOfFrame ? e.kind == WaitKind::EndOfFrame : ready(e);
    if (due && !e.running) batch_.push_back(h);
  }
  order_.resize(keep);
  // Resume in start order. The batch is fixed first, so a routine that waits again is not
  // resumed twice, and routines started meanwhile wait for the next pass.
  std::vector<RoutineHandle> batch;
  batch.swap(batch_);
  for (const RoutineHandle h : batch) {
    const Entry& e = entries_[h.index];
    if (e.generation != h.generation || !e.handle || e.running || e.kind == WaitKind::None)
      continue;
    resumeSlot(h.index);
  }
  batch.swap(batch_);
}

void RoutineScheduler::resumeFrame() { resumeWhere(false); }
void RoutineScheduler::resumeEndOfFrame() { resumeWhere(true); }

}  // namespace engine
