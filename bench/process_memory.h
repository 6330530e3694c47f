#pragma once
// Resident memory of a process as the kernel counts it, for the memory benches.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace kestrum::bench {

struct ResidentMemory {
    double currentMiB = 0;  // VmRSS
    double peakMiB = 0;     // VmHWM: the most since start or the last resetPeak
};

// The process's figures from /proc; nothing once it is gone.
inline std::optional<ResidentMemory> residentMemory(const QString& pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    ResidentMemory m;
    bool seen = false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const auto kib = [&](const char* key) {
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
        };
        if (line.startsWith("VmRSS:")) {
            m.currentMiB = kib("VmRSS:");
            seen = true;
        } else if (line.startsWith("VmHWM:")) {
            m.peakMiB = kib("VmHWM:");
        }
    }
    return seen ? std::optional(m) : std::nullopt;
}

// Starts the peak over from the current figure (Linux 4.0 and later).
inline bool resetPeak(const QString& pid = QStringLiteral("self"))
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

}  // namespace kestrum::bench
