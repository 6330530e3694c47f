#pragma once

#include <QString>

namespace kestrum::host {

// A line for the system log (the host's printf-style log lines).
void logLine(const QString& line);
// A plain line on standard output.
void printLine(const QString& line);

}  // namespace kestrum::host
