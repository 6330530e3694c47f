#pragma once
// Medians and spreads of repeated timings, for the benches' Wayland modes.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace kestrum::bench {

struct RunStats {
    int runs = 0;
    double median = 0;
    double low = 0;   // 25th percentile
    double high = 0;  // 75th percentile
    double min = 0;
    double max = 0;
};

inline RunStats statsOf(std::vector<double> ms)
{
    RunStats s;
    if (ms.empty())
        return s;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[size_t(q * double(ms.size() - 1) + 0.5)]; };
    s.runs = int(ms.size());
    s.median = ms[ms.size() / 2];
    s.low = at(0.25);
    s.high = at(0.75);
    s.min = ms.front();
    s.max = ms.back();
    return s;
}

// Times runs calls of work, after one call that warms caches and connections.
template <typename Work>
RunStats timeRuns(int runs, Work&& work)
{
    work();
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return statsOf(std::move(ms));
}

// "  name   median  (p25–p75, min–max)" with the label padded to width.
inline void printStats(const char* label, const RunStats& s, int width = 52)
{
    std::printf("  %-*s %8.1f ms  (quartiles %.1f-%.1f, range %.1f-%.1f, %d runs)\n", width, label, s.median, s.low,
                s.high, s.min, s.max, s.runs);
}

}  // namespace kestrum::bench
