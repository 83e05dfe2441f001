#pragma once

// Counts the heap allocations this thread makes while a probe is alive, and
// the blocks it gives back, those of a loaded plug-in included: the test
// programs replace malloc and its family (forwarding to the C library's
// allocator) and operator new and delete. Under a sanitizer, which owns
// malloc, only operator new and delete are counted.
class AllocationProbe {
public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;
  long count() const;
  long frees() const;  // free and operator delete
  // Whether malloc and its family are counted (not under a sanitizer).
  static bool countsMalloc();
};
