// Counts the bytes that operator new hands out on this thread while an
// AllocationCount lives: a measure of work that no timing can blur.
#pragma once

#include <cstddef>

namespace fwtest {

class AllocationCount {
 public:
  explicit AllocationCount(std::size_t& total) noexcept;
  ~AllocationCount();
  AllocationCount(const AllocationCount&) = delete;
  AllocationCount& operator=(const AllocationCount&) = delete;

 private:
  std::size_t* previous_;
};

}  // namespace fwtest
