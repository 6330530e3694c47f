/*
 * Measures a child process from outside while it runs. runChild forks it with its standard output
 * on a pipe, reads that pipe to the end on the calling thread, and lets a second thread sample
 * memory through rssMb and send the optional interrupt. CPU time comes from reaping the child, and
 * parse then gets the figures together with the collected output.
 */
#include "child_run.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace kestrum::bench {

namespace {
using Clock = std::chrono::steady_clock;
}

// Reads the status file word by word and drops the rest of each line that is not VmRSS; 51200 kB
// gives 50. The result is 0 when the process is gone or is a zombie, which has no such line.
double rssMb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        std::getline(status, key);
    }
    return 0;
}

int videoPackets(const QString& path)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return 0;
    avformat_find_stream_info(input, nullptr);
    AVPacket* packet = av_packet_alloc();
    int n = 0;
    while (av_read_frame(input, packet) >= 0) {
        n += packet->stream_index == 0;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return n;
}

Figures runChild(const std::vector<std::string>& argv, const QString& output, int seconds,
                 const std::function<void(Figures&, const std::string&)>& parse, std::optional<int> interruptAfter)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit skips the parent's exit handlers and stdio buffers, which the fork copied.
        _exit(127);
    }
    ::close(pipeFds[1]);
    Figures f;
    std::thread sampler([&] {
        bool interrupted = false;
        auto next = Clock::now() + std::chrono::seconds(1);
        while (kill(pid, 0) == 0) {
            std::this_thread::sleep_until(next);
            if (interruptAfter && !interrupted && Clock::now() - started >= std::chrono::seconds(*interruptAfter)) {
                kill(pid, SIGINT);
                interrupted = true;
            }
            const double rss = rssMb(pid);
            // A child that has ended but is not yet reaped still answers kill with 0, so the
            // missing memory figure is what stops the sampling.
            if (rss <= 0)
                break;
            if (f.rssStartMb == 0)
                f.rssStartMb = rss;
            // With seconds at 10, the end figure is the last sample before 10 s; later ones, while
            // a file is being finished, count towards the maximum alone.
            if (Clock::now() - started < std::chrono::seconds(seconds))
                f.rssEndMb = rss;
            f.rssMaxMb = std::max(f.rssMaxMb, rss);
            next += std::chrono::milliseconds(500);
        }
    });
    std::string out;
    char buffer[4096];
    ssize_t n;
    // The pipe is drained before the child is waited for, since a child blocked on a full pipe
    // would never end.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    // The sampler writes to f, so it has to finish before f is handed to parse and returned.
    sampler.join();
    f.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    f.fileMb = QFileInfo(output).size() / 1048576.0;
    parse(f, out);
    return f;
}

}  // namespace kestrum::bench
