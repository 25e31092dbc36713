// The program's operator new and delete, counting while asked to. In a file
// of their own, so that no call site sees malloc and free inlined.
#include "allocation_count.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t* g_total = nullptr;
}  // namespace

namespace fwtest {
AllocationCount::AllocationCount(std::size_t& total) noexcept : previous_(g_total) { g_total = &total; }
AllocationCount::~AllocationCount() { g_total = previous_; }
}  // namespace fwtest

void* operator new(std::size_t size) {
  if (g_total) *g_total += size;
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
