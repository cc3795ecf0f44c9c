// InlineList: a list of trivially copyable values that holds its first N in place and moves to
// the heap only past them, for the small lists every object or component keeps (a list that
// stays small allocates nothing, ever).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace engine {

template <class T, size_t N>
class InlineList {
  static_assert(std::is_trivially_copyable_v<T>, "kept in place by copying");

 public:
  InlineList() = default;
  InlineList(const InlineList&) = default;
  InlineList& operator=(const InlineList&) = default;
  InlineList(InlineList&& o) noexcept { *this = std::move(o); }
  InlineList& operator=(InlineList&& o) noexcept {
    if (this != &o) {
      inline_ = o.inline_;
      heap_ = std::move(o.heap_);
      size_ = o.size_;
      onHeap_ = o.onHeap_;
      o.heap_.clear();
      o.size_ = 0;
      o.onHeap_ = false;
    }
    return *this;
  }

  void push_back(const T& value) {
    if (!onHeap_ && size_ == N) {
      heap_.assign(inline_.begin(), inline_.end());
      onHeap_ = true;
    }
    if (onHeap_)
      heap_.push_back(value);
    else
      inline_[size_] = value;
    ++size_;
  }
  /// Removes the values `pred` holds for, keeping the order of the others.
  template <class Pred>
  void eraseIf(Pred pred) {
    T* kept = std::remove_if(begin(), end(), pred);
    size_ = static_cast<size_t>(kept - begin());
    if (onHeap_) heap_.resize(size_);
  }
  /// Empties the list; storage moved to the heap stays there for the next values.
  void clear() {
    size_ = 0;
    heap_.clear();
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return onHeap_ ? heap_.data() : inline_.data(); }
  T* end() { return begin() + size_; }
  const T* begin() const { return onHeap_ ? heap_.data() : inline_.data(); }
  const T* end() const { return begin() + size_; }

 private:
  std::array<T, N> inline_{};
  std::vector<T> heap_;
  size_t size_ = 0;
  bool onHeap_ = false;
};

}  // namespace engine
