// The permissions client against a stand-in host: what it sends, and how it
// tells the host's structured errors (logged, empty result) from everything
// else (passed on to the caller).
#include "core/services/permissions_service.h"
#include "core/services/service_error.h"
#include "support/fake_host.h"
#include "support/qt_wait.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace kestrum;
using app::PermissionsService;
using app::ServiceError;
using channel::Value;
using channel::ValueMap;
using test::runTask;

namespace {

// Every test reaches the client through this one shared instance, so what separates the tests is
// the FakeHost and LogCapture each one creates locally, not a fresh service.
PermissionsService& service() { return PermissionsService::instance(); }

// Runs each of the six operations, discarding what they give.
const std::vector<std::pair<const char*, std::function<void()>>>& operations()
{
    // Built once, on the first call. The lambdas capture nothing and drop the results, so the only
    // outcome a caller can observe is whether an operation throws. The name beside each one is the
    // channel's method name, which can differ from the C++ one: selectFolder is reached through
    // selectFolderNative.
    static const std::vector<std::pair<const char*, std::function<void()>>> all{
        {"checkScreenRecordingPermission", [] { runTask(service().checkScreenRecordingPermission()); }},
        {"requestScreenRecordingPermission", [] { runTask(service().requestScreenRecordingPermission()); }},
        {"checkFileAccessPermission", [] { runTask(service().checkFileAccessPermission("/tmp")); }},
        {"selectFolder", [] { runTask(service().selectFolderNative()); }},
        {"saveFile", [] { runTask(service().saveFileNative("a.png", QStringLiteral("/tmp"))); }},
        {"openSecurityPreferences", [] { runTask(service().openSecurityPreferences()); }},
    };
    return all;
}

}  // namespace

TEST(PermissionsService, StructuredErrorsAreLoggedAndGiveTheEmptyResult)
{
    test::FakeHost host(PermissionsService::kChannel);
    // Each name must match what the client sends over the channel, because the failure is
    // registered per method.
    for (const char* method : {"checkScreenRecordingPermission", "requestScreenRecordingPermission",
                               "checkFileAccessPermission", "selectFolder", "saveFile", "openSecurityPreferences"})
        host.fail(method, "DENIED", "the host said no");

    test::LogCapture log;
    EXPECT_FALSE(runTask(service().checkScreenRecordingPermission()));
    // There is no result to compare here or for openSecurityPreferences; an escaping exception
    // would fail the test, and the log comparison below covers the rest.
    runTask(service().requestScreenRecordingPermission());
    EXPECT_FALSE(runTask(service().checkFileAccessPermission("/tmp")));
    EXPECT_EQ(runTask(service().selectFolderNative()), std::nullopt);
    EXPECT_EQ(runTask(service().saveFileNative("a.png")), std::nullopt);
    runTask(service().openSecurityPreferences());
    // The whole list is compared, so six failing calls must give exactly six lines in call order.
    // Each line ends with the host's message; the code DENIED does not appear.
    EXPECT_EQ(log.lines(), (QStringList{
                               "Failed to check screen recording permission: the host said no",
                               "Failed to request screen recording permission: the host said no",
                               "Failed to check file access permission: the host said no",
                               "Failed to open folder selection dialog: the host said no",
                               "Failed to open save file dialog: the host said no",
                               "Failed to open security preferences: the host said no",
                           }));
}

TEST(PermissionsService, EverythingElseReachesTheCaller)
{
    for (const auto& [method, run] : operations()) {
        // Names the operation in any failure message, since all six share the same two assertions.
        SCOPED_TRACE(method);
        {
            // The inner braces matter: they destroy this host before the second run, which would
            // otherwise meet the same host again instead of a channel without a handler.
            test::FakeHost host(PermissionsService::kChannel);  // answers "not implemented"
            EXPECT_THROW(run(), ServiceError);
        }
        EXPECT_THROW(run(), ServiceError);  // no handler at all
    }
    // Answers of the wrong type.
    test::FakeHost host(PermissionsService::kChannel);
    // A string and the number 1 stand where a bool is expected, and a bool where a path is. The 1
    // must throw and not be read as true.
    host.reply("checkScreenRecordingPermission", "yes");
    host.reply("checkFileAccessPermission", 1);
    host.reply("selectFolder", true);
    EXPECT_THROW(runTask(service().checkScreenRecordingPermission()), ServiceError);
    EXPECT_THROW(runTask(service().checkFileAccessPermission("/tmp")), ServiceError);
    EXPECT_THROW(runTask(service().selectFolderNative()), ServiceError);
}

TEST(PermissionsService, SendsItsArgumentsAndLogsTheChecks)
{
    test::FakeHost host(PermissionsService::kChannel);
    host.reply("checkScreenRecordingPermission", true);
    host.reply("checkFileAccessPermission", false);
    // A null value is how the host reports a cancelled panel, and the client turns it into
    // nullopt.
    host.reply("selectFolder", Value());
    host.reply("saveFile", "/home/me/Pictures/a.png");

    test::LogCapture log;
    EXPECT_TRUE(runTask(service().checkScreenRecordingPermission()));
    EXPECT_FALSE(runTask(service().checkFileAccessPermission("/home/me/Pictures")));
    EXPECT_EQ(host.lastArguments("checkFileAccessPermission"), Value(ValueMap{{"directory", "/home/me/Pictures"}}));
    EXPECT_EQ(log.lines(), (QStringList{"Screen recording permission status: true",
                                        "File access permission for /home/me/Pictures: false"}));

    // A cancelled panel is no error and logs nothing.
    log.clear();
    // The clear above drops the two status lines already captured, so the emptiness check sees
    // only this call.
    EXPECT_EQ(runTask(service().selectFolderNative()), std::nullopt);
    EXPECT_TRUE(log.lines().isEmpty());

    EXPECT_EQ(runTask(service().saveFileNative("a.png", QStringLiteral("/home/me/Pictures"))),
              std::optional<QString>("/home/me/Pictures/a.png"));
    // Read before the next saveFile call, as lastArguments gives only the latest ones.
    EXPECT_EQ(host.lastArguments("saveFile"),
              Value(ValueMap{{"fileName", "a.png"}, {"initialDirectory", "/home/me/Pictures"}}));
    runTask(service().saveFileNative("b.png"));
    // An omitted directory is still sent, as a null under its key, so the map keeps both entries.
    EXPECT_EQ(host.lastArguments("saveFile"), Value(ValueMap{{"fileName", "b.png"}, {"initialDirectory", Value()}}));
}
