// Counts the benchmark program's heap allocations, so a benchmark can report how many a frame
// makes, the game's apart from the GL driver's. Replaces the global allocation functions of
// this executable only.
#include <execinfo.h>
#include <unistd.h>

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
// LC_BENCH_ALLOCATION_STACKS=N: the first N of the game's allocations while attributed write
// their return addresses to stderr (module and offset, for addr2line), to find where they are
// made. Written with backtrace_symbols_fd, which does not allocate; the flag stops recursion.
int64_t gStacksLeft = 0;
thread_local bool tWritingStack = false;

void writeStack() {
  if (tWritingStack) return;
  tWritingStack = true;
  void* frames[24];
  const int n = backtrace(frames, 24);
  static constexpr char kHead[] = "allocation stack:\n";
  [[maybe_unused]] const ssize_t w = write(STDERR_FILENO, kHead, sizeof kHead - 1);
  backtrace_symbols_fd(frames + 1, n - 1, STDERR_FILENO);  // from operator new on
  tWritingStack = false;
}

bool isDriverWork() {
  const engine::FrameProfiler* profiler = gProfiler.load(std::memory_order_relaxed);
  if (!profiler) return false;
  if (std::this_thread::get_id() != gMainThread) return true;
  const engine::ProfileScopeId now = profiler->current();
  return now == engine::FrameProfiler::kGlSubmission || now == engine::FrameProfiler::kSwap ||
         now == gGpuFinish;
}

void* allocate(std::size_t size) {
  const bool driver = isDriverWork();
  (driver ? gDriverAllocations : gAllocations).fetch_add(1, std::memory_order_relaxed);
  if (!driver && gProfiler.load(std::memory_order_relaxed) && gStacksLeft > 0) {
    --gStacksLeft;
    writeStack();
  }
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
  if (const char* stacks = std::getenv("LC_BENCH_ALLOCATION_STACKS")) {
    void* frame[1];
    backtrace(frame, 1);  // the first call loads the unwinder, which allocates
    gStacksLeft = std::atoll(stacks);
  }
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
