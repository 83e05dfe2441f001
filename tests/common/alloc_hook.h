#pragma once

// Allocation hooks for the tests. A program that links them has malloc,
// calloc, realloc and mmap routed through wrappers (linker --wrap) and
// operator new replaced, so every allocation made by it and by the
// project's libraries passes through here.

// Counts allocations (operator new, malloc, calloc, realloc, mmap) while a
// counter is alive.
class AllocationCounter {
public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;
  long count() const;
};

// While one is alive, malloc, calloc and realloc calls fail (return null),
// and so does mmap (MAP_FAILED); operator new is not affected.
class AllocFailure {
public:
  AllocFailure();
  ~AllocFailure();
  AllocFailure(const AllocFailure&) = delete;
  AllocFailure& operator=(const AllocFailure&) = delete;
};
