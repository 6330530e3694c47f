/*
 * Writes lines to Qt's info log or to standard output, flushing the latter after each line.
 */
#include "host/interactive/selection_log.h"

#include <QDebug>

#include <cstdio>

namespace kestrum::host {

void logLine(const QString& line)
{
    qInfo().noquote() << line;
}

void printLine(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace kestrum::host
