// Prints the resident memory of the annotation editor and of the application
// around captures. See editor_memory.cmake.
#include "editor_memory.h"

#include "host/runner/large_allocations.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    // The editor is measured with the allocator set up as the application sets it.
    kestrum::host::returnLargeAllocationsToSystem();
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool all = args.isEmpty();
    int status = 0;
    if (all || args.contains(QStringLiteral("editor")))
        status |= kestrum::bench::runEditorMemory();
    if (all || args.contains(QStringLiteral("captures")))
        status |= kestrum::bench::runCaptureMemory();
    return status;
}
