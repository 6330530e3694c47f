#pragma once

namespace kestrum::host {

// Makes the allocator hand every large block (captured images, their PNG
// bytes, the selection's backdrops) straight back to the system when it is
// freed. Call once at start, before any thread runs.
//
// By default glibc raises its mmap threshold (and twice that, its trim
// threshold) to the size of each large block freed, so that after the first
// capture these blocks come from the heap of whichever thread allocated them
// (the capture and encoding threads each have one of their own). A freed
// block at the top of such a heap stays there below the raised trim
// threshold, and malloc_trim leaves the top of those heaps alone: every
// capture left tens of MiB behind in one more heap. A fixed threshold keeps
// large blocks out of the heaps altogether.
void returnLargeAllocationsToSystem();

}  // namespace kestrum::host
