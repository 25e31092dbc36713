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

namespace {
void* counted(std::size_t size) noexcept {
  if (g_total) *g_total += size;
  return std::malloc(size ? size : 1);
}
void* counted_or_throw(std::size_t size) {
  if (void* block = counted(size)) return block;
  throw std::bad_alloc();
}
}  // namespace

// Every form without an alignment, so that no block of one allocator is
// given back to another (a sanitizer's runtime brings its own forms).
void* operator new(std::size_t size) { return counted_or_throw(size); }
void* operator new[](std::size_t size) { return counted_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
