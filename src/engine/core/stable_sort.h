// A stable sort that merges through a buffer the caller keeps, for lists sorted every frame:
// std::stable_sort takes a fresh buffer from the heap on each call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace engine {

/// Sorts `v` as std::stable_sort does (elements that compare equal keep their order), merging
/// through `scratch`. Once both vectors have grown to the largest size seen, a sort allocates
/// nothing. `v` and `scratch` may trade storage. T must be default-constructible.
template <class T, class Less>
void stableSortWith(std::vector<T>& v, std::vector<T>& scratch, Less less) {
  const size_t n = v.size();
  if (n < 2) return;
  // Runs of kRun sorted in place by insertion (stable), then merged in doubling widths.
  constexpr size_t kRun = 16;
  for (size_t lo = 0; lo < n; lo += kRun) {
    const size_t hi = std::min(n, lo + kRun);
    for (size_t i = lo + 1; i < hi; ++i)
      for (size_t k = i; k > lo && less(v[k], v[k - 1]); --k) std::swap(v[k], v[k - 1]);
  }
  if (n <= kRun) return;
  scratch.resize(n);
  std::vector<T>* from = &v;
  std::vector<T>* to = &scratch;
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const auto first = from->begin() + static_cast<std::ptrdiff_t>(lo);
      const auto mid = from->begin() + static_cast<std::ptrdiff_t>(std::min(n, lo + width));
      const auto last = from->begin() + static_cast<std::ptrdiff_t>(std::min(n, lo + 2 * width));
      // std::merge takes from the first range on ties: stable.
      std::merge(std::make_move_iterator(first), std::make_move_iterator(mid),
                 std::make_move_iterator(mid), std::make_move_iterator(last),
                 to->begin() + static_cast<std::ptrdiff_t>(lo), less);
    }
    std::swap(from, to);
  }
  if (from != &v) v.swap(scratch);
}

}  // namespace engine
