// Counts the benchmark program's heap allocations, so a benchmark can report how many a frame
// makes, the game's apart from the GL driver's. Replaces the global allocation functions of
// this executable only.
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "bench_support.h"

namespace {
std::atomic<int64_t> gAllocations{0};  // the count behind bench::allocations()
std::atomic<int64_t> gDriverAllocations{0};
// Set while a benchmark watches a world (bench::AttributeAllocations): the main thread's
// allocations inside the GL calls, and every other thread's, are the GL driver's (llvmpipe
// compiles shaders with LLVM, which allocates through operator new).
std::atomic<const engine::FrameProfiler*> gProfiler{nullptr};
std::thread::id gMainThread;
engine::ProfileScopeId gGpuFinish = engine::FrameProfiler::kNoScope;

bool isDriverWork() {
  const engine::FrameProfiler* profiler = gProfiler.load(std::memory_order_relaxed);
  if (!profiler) return false;
  if (std::this_thread::get_id() != gMainThread) return true;
  const engine::ProfileScopeId now = profiler->current();
  return now == engine::FrameProfiler::kGlSubmission || now == engine::FrameProfiler::kSwap ||
         now == gGpuFinish;
}

void* allocate(std::size_t size) {
  (isDriverWork() ? gDriverAllocations : gAllocations).fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace bench {
int64_t allocations() { return gAllocations.load(std::memory_order_relaxed); }
int64_t driverAllocations() { return gDriverAllocations.load(std::memory_order_relaxed); }

AttributeAllocations::AttributeAllocations(const engine::FrameProfiler& profiler,
                                           engine::ProfileScopeId gpuFinish) {
  gMainThread = std::this_thread::get_id();
  gGpuFinish = gpuFinish;
  gProfiler.store(&profiler);
}
AttributeAllocations::~AttributeAllocations() { gProfiler.store(nullptr); }
}  // namespace bench

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
