// The frame's stable sort through a kept buffer: the same order as std::stable_sort (ties kept
// in their order) at every size around its insertion runs and merge widths, and no allocation
// once its vectors have grown.
#include "engine/core/stable_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// The tests sort one list twice, with std::stable_sort as the reference and with stableSortWith,
// and compare the results record by record. Serials are unique within a list and take part in the
// comparison, so two equal keys that swapped places make the lists differ. Random lists cover
// sizes and tie densities, and ordered lists cover the extremes. The last test instead follows
// vector capacities over repeated sorts.
struct Keyed {
  int key = 0;
  int serial = 0;  // the position before sorting: shows whether ties kept their order
  bool operator==(const Keyed&) const = default;
};

bool byKey(const Keyed& a, const Keyed& b) { return a.key < b.key; }

// Keys run from 0 to distinctKeys - 1, so distinctKeys must be at least 1. With 1, every key is 0
// and a stable sort must leave the list as it was.
std::vector<Keyed> randomList(size_t n, int distinctKeys, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> key(0, distinctKeys - 1);
  std::vector<Keyed> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = {key(random), static_cast<int>(i)};
  return out;
}

TEST(StableSortWith, GivesStableSortsOrderAtEverySize) {
  struct Case {
    size_t size;
    int distinctKeys;  // few keys: many ties
  };
  const Case cases[] = {{0, 1},   {1, 1},   {2, 1},   {15, 3},    {16, 3},    {17, 3},
                        {31, 2},  {32, 5},  {33, 5},  {47, 4},    {64, 64},   {65, 2},
                        {100, 1}, {257, 7}, {500, 3}, {1000, 50}, {1703, 11}, {4096, 4096}};
  // Shared by all cases, so each sort also meets the size and contents left by the one before.
  std::vector<Keyed> scratch;
  for (const Case& c : cases) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      std::vector<Keyed> mine = randomList(c.size, c.distinctKeys, seed);
      std::vector<Keyed> expected = mine;
      std::stable_sort(expected.begin(), expected.end(), byKey);
      engine::stableSortWith(mine, scratch, byKey);
      EXPECT_EQ(mine, expected) << "size " << c.size << ", keys " << c.distinctKeys;
    }
  }
}

TEST(StableSortWith, SortedAndReversedInputsAndAGreaterThanOrder) {
  std::vector<Keyed> scratch;
  for (size_t n : {18u, 40u, 300u}) {
    std::vector<Keyed> ascending(n), descending(n);
    for (size_t i = 0; i < n; ++i) {
      ascending[i] = {static_cast<int>(i / 3), static_cast<int>(i)};
      // For n = 18 the keys run 6, 5, 5, 5, 4 and so on down to 0, 0: falling, with ties.
      descending[i] = {static_cast<int>((n - i) / 3), static_cast<int>(i)};
    }
    for (std::vector<Keyed>* list : {&ascending, &descending}) {
      std::vector<Keyed> expected = *list;
      // Under this order the descending list is already sorted and the ascending one is fully
      // reversed.
      auto farFirst = [](const Keyed& a, const Keyed& b) { return a.key > b.key; };
      std::stable_sort(expected.begin(), expected.end(), farFirst);
      engine::stableSortWith(*list, scratch, farFirst);
      EXPECT_EQ(*list, expected) << n;
    }
  }
}

TEST(StableSortWith, KeepsItsStorageFromSortToSort) {
  std::vector<Keyed> list = randomList(900, 9, 7), scratch;
  engine::stableSortWith(list, scratch, byKey);
  // Taking the smaller capacity keeps the check valid even if a sort exchanges the two vectors'
  // storage.
  const size_t capacity = std::min(list.capacity(), scratch.capacity());
  for (uint32_t seed = 10; seed < 20; ++seed) {
    const std::vector<Keyed> fresh = randomList(900, 9, seed);
    // Copies into the storage list already has; moving a new vector in would replace the buffer
    // being checked.
    list.assign(fresh.begin(), fresh.end());
    engine::stableSortWith(list, scratch, byKey);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), byKey));
    EXPECT_GE(std::min(list.capacity(), scratch.capacity()), capacity);
  }
}

}  // namespace
