#include "editor_memory.h"

#include <cstdio>

namespace kestrum::bench {

int runCaptureMemory()
{
    std::printf("Capture memory: not yet\n");
    return 0;
}

}  // namespace kestrum::bench
