#pragma once

// Memory for pixels. A large block has pages of its own, given back to the
// system the moment it is freed. Taken from the heap instead, the first
// one freed raises the heap's own threshold for such sizes, the next ones
// land in the heap, and a process that opens and closes editors keeps
// megabytes of their freed pixels at the heap's top.

#include <stddef.h>

// A block of at least bytes, cleared when asked; null when none is left.
void* PIX_AllocBlock(size_t bytes, bool cleared);
// A block of at least bytes holding the old one's first bytes (as many as
// both have); the old one is freed. On failure null, the old one kept.
void* PIX_GrowBlock(void* block, size_t bytes);
// Null is ignored.
void PIX_FreeBlock(void* block);
