// Allocation tracking for programs linked with the --wrap options of
// reliability/CMakeLists.txt: malloc, calloc, realloc, free and
// backtrace_symbols called from the library's objects (and from the harness
// itself) go through counting wrappers.
//
// While tracking is on, every allocation is numbered and its block is kept
// in a table of live blocks, so that after cs_end the blocks still live are
// exactly what the library leaked. While a failure point is armed, the k-th
// allocation (1-based) returns null.
#pragma once

#include <cstddef>

namespace rel {

// Starts numbering allocations from 1 and forgets every live block.
void startTracking();
void stopTracking();

// The k-th allocation counted from now fails; 0 disarms.
void failAllocationAt(long k);
// Allocations counted since startTracking.
long allocationsCounted();
// Whether the armed failure point was reached, and whether that allocation
// was a back-trace symbolisation (a failure the library absorbs silently:
// its locator then names the call site "(unknown)").
bool failurePointReached();
bool failurePointWasSymbolisation();

// Blocks allocated while tracking and not yet released; writes up to max of
// their allocation numbers into numbers.
long liveBlocks(long *numbers = nullptr, int max = 0);

}  // namespace rel
