#include "host/runner/large_allocations.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kestrum::host {

namespace {
// Above any block painting or the channel allocate per frame or message, far
// below a screenshot's pixels (a 640x360 image already takes 900 KiB).
constexpr int kLargeBlockBytes = 256 * 1024;
}  // namespace

void returnLargeAllocationsToSystem()
{
#if defined(__GLIBC__)
    // Setting the threshold also stops glibc from moving it (and the trim threshold) on its own.
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
#endif
}

}  // namespace kestrum::host
