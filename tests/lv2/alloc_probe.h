#pragma once

// Counts the heap allocations this thread makes while a probe is alive,
// those of a loaded plug-in included: the test programs replace malloc and
// its family (forwarding to the C library's allocator) and operator new. Under
// a sanitizer, which owns malloc, only operator new is counted.
class AllocationProbe {
public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;
  long count() const;
  // Whether malloc and its family are counted (not under a sanitizer).
  static bool countsMalloc();
};
