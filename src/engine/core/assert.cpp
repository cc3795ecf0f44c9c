/*
 * Reports a failed assertion on stderr, flushed explicitly because abort need not write out
 * buffered output, then ends the process.
 */
#include "engine/core/assert.h"

#include <cstdio>
#include <cstdlib>

namespace engine::assert_detail {

void fail(const char* condition, const char* message, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: assertion failed: %s: %s\n", file, line, condition, message);
  std::fflush(stderr);
  std::abort();
}

}  // namespace engine::assert_detail
