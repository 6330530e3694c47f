#pragma once

#include "support/fake_host.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace kestrum::test {

// Answers "checkFileAccessPermission" the way the host does (a probe file
// written and deleted in the folder), except for the folders listed in denied,
// which the host reports as not permitted.
class PermissionsHost {
public:
    PermissionsHost() : host(QStringLiteral("com.kestrum.permissions/methods"))
    {
        host.handle(QStringLiteral("checkFileAccessPermission"),
                    [this](const channel::MethodCall& call, channel::MethodResult result) {
                        const QString folder = call.arguments.map().value(QStringLiteral("directory")).toString();
                        result.success(!denied.contains(QDir::cleanPath(folder)) && probe(folder));
                    });
        host.reply(QStringLiteral("checkScreenRecordingPermission"), true);
    }

    static bool probe(const QString& folder)
    {
        QFile file(folder + QStringLiteral("/.kestrum_test_access"));
        if (!file.open(QIODevice::WriteOnly) || file.write("test") != 4)
            return false;
        file.close();
        return file.remove();
    }

    FakeHost host;
    QStringList denied;
};

}  // namespace kestrum::test
