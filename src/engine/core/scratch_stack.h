// ScratchStack: working lists kept from call to call by a function that may run nested in itself
// (a callback of the call starting it again), one list per depth, so the calls allocate nothing
// once each depth's list has grown.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace engine {

template <class T>
class ScratchStack {
 public:
  /// The list of the current depth, empty, while alive. Leases end in the reverse order of their
  /// making (they live on the stack of the nested calls).
  class Lease {
   public:
    explicit Lease(ScratchStack& stack) : stack_(stack) {
      // Lists are held by pointer: a deeper lease growing `lists_` does not move this one's.
      if (stack.depth_ == stack.lists_.size())
        stack.lists_.push_back(std::make_unique<std::vector<T>>());
      list_ = stack.lists_[stack.depth_++].get();
      list_->clear();
    }
    ~Lease() {
      list_->clear();
      --stack_.depth_;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    std::vector<T>& operator*() const { return *list_; }
    std::vector<T>* operator->() const { return list_; }

   private:
    ScratchStack& stack_;
    std::vector<T>* list_;
  };

  /// Makes `depths` lists of `capacity` elements at once (at load, say).
  void reserve(size_t depths, size_t capacity) {
    lists_.reserve(depths);
    while (lists_.size() < depths) lists_.push_back(std::make_unique<std::vector<T>>());
    for (auto& list : lists_) list->reserve(capacity);
  }
  size_t depth() const { return depth_; }

 private:
  std::vector<std::unique_ptr<std::vector<T>>> lists_;
  size_t depth_ = 0;
};

}  // namespace engine
