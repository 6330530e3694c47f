#pragma once

// Runs a recorder as a child process and measures it: CPU time, memory
// sampled every half second, the file it wrote. Shared by the modes of the
// recording benchmark.
#include <QString>

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrum::bench {

struct Figures {
    long long kept = 0, dropped = 0;
    double seconds = 0;
    double cpu = 0;
    double rssStartMb = 0, rssEndMb = 0, rssMaxMb = 0;
    double fileMb = 0;
};

double rssMb(pid_t pid);

// The video packets of a file: the frames a recorder kept.
int videoPackets(const QString& path);

// Runs argv as a child and returns its CPU time and memory figures; parse
// reads what it printed. interruptAfter: a recorder that runs until told is
// sent SIGINT after that many seconds.
Figures runChild(const std::vector<std::string>& argv, const QString& output, int seconds,
                 const std::function<void(Figures&, const std::string&)>& parse,
                 std::optional<int> interruptAfter = std::nullopt);

}  // namespace kestrum::bench
