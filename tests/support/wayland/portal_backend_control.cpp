/*
 * Steers the test portal backend through blocking calls on the session bus, and paints or decodes
 * the pictures its streams show. Setters and queries share one helper, so a call that fails marks
 * the current test as failed. Queries then unpack the first argument of the reply. Decoding a
 * frame number and painting the expected pattern need no bus, and restarting the frontend runs a
 * script instead.
 */
#include "support/wayland/portal_backend_control.h"

#include "support/wayland/wayland_rig.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrum::test::wayland {

namespace {

QDBusMessage callControl(const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kestrum.test.PortalBackend"),
                                       QStringLiteral("/org/kestrum/test/PortalBackend"),
                                       QStringLiteral("org.kestrum.test.PortalBackend"), method);
    call.setArguments(arguments);
    // Blocks for up to 30 seconds. EXPECT records a failure without stopping the test, so callers
    // receive the error reply too and must cope with missing arguments.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << "test portal backend " << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply;
}

}  // namespace

void PortalBackendControl::reset() { callControl(QStringLiteral("Reset")); }

void PortalBackendControl::setSourceTypes(uint types) { callControl(QStringLiteral("SetSourceTypes"), {types}); }

void PortalBackendControl::setNextResponse(const QString& method, uint code)
{
    callControl(QStringLiteral("SetNextResponse"), {method, code});
}

void PortalBackendControl::hang(const QString& method) { callControl(QStringLiteral("Hang"), {method}); }

void PortalBackendControl::setCounter(bool counting) { callControl(QStringLiteral("SetCounter"), {counting}); }

void PortalBackendControl::setResizableWindows(bool resizable)
{
    const QString program = qEnvironmentVariable("KESTRUM_BINARY_DIR") + QStringLiteral("/tests/support/wayland/test_cast_source");
    callControl(QStringLiteral("SetWindowSource"), {resizable ? program : QString()});
}

void PortalBackendControl::refuseRestore(bool refusing)
{
    callControl(QStringLiteral("RefuseRestore"), {refusing});
}

void PortalBackendControl::resizeWindows(QSize size)
{
    callControl(QStringLiteral("ResizeWindows"), {uint(size.width()), uint(size.height())});
}

void PortalBackendControl::pauseWindows(bool paused) { callControl(QStringLiteral("PauseWindows"), {paused}); }

void PortalBackendControl::showMarker() { callControl(QStringLiteral("ShowMarker")); }

std::optional<int> PortalBackendControl::countedFrame(const QImage& frame)
{
    // The middle of each block of the top row, clear of the blocks' edges,
    // which the video's compression blurs.
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
    int number = 0;
    for (int i = 0; i < 8; ++i) {
        // Samples lie at odd sixteenths of the width: for 800 by 450 that is x = 50, 150 and so on
        // to 750, at y = 45, the middle of a top row 90 pixels high.
        const QRgb pixel = rgb.pixel(rgb.width() * (2 * i + 1) / 16, rgb.height() / 10);
        const int grey = (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3;
        const int spread = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) -
                           std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
        // Compression leaves some tint and grey, so a spread up to 48 passes, grey up to 64 counts
        // as black and from 192 as white. One doubtful block voids the whole number.
        if (spread > 48 || (grey > 64 && grey < 192))
            return std::nullopt;
        // The leftmost block is the highest bit: 00000101 from left to right gives 5.
        number = number * 2 + (grey >= 128 ? 1 : 0);
    }
    return number;
}

void PortalBackendControl::closeStreams() { callControl(QStringLiteral("CloseStreams")); }

QJsonArray PortalBackendControl::calls()
{
    const QDBusMessage reply = callControl(QStringLiteral("Calls"));
    if (reply.arguments().isEmpty())
        return {};
    // Text that is no JSON array also ends as an empty array, so an unreadable answer looks like
    // no calls.
    return QJsonDocument::fromJson(reply.arguments().constFirst().toString().toUtf8()).array();
}

QJsonArray PortalBackendControl::callsOf(const QString& method)
{
    QJsonArray found;
    for (const QJsonValue& call : calls())
        if (call.toObject().value(QStringLiteral("method")).toString() == method)
            found.append(call);
    return found;
}

int PortalBackendControl::runningStreams()
{
    const QDBusMessage reply = callControl(QStringLiteral("RunningStreams"));
    // -1 keeps a reply without a count apart from a backend with no stream running.
    return reply.arguments().isEmpty() ? -1 : int(reply.arguments().constFirst().toUInt());
}

void PortalBackendControl::restartFrontend()
{
    runTool(qEnvironmentVariable("KESTRUM_SOURCE_DIR") + QStringLiteral("/scripts/wayland-rig"),
            {QStringLiteral("restart-portal")});
}

QImage PortalBackendControl::streamPicture(QSize size)
{
    // The backend's pattern: 8 by 5 blocks, each of one colour.
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const int j = 5 * y / size.height();
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int i = 8 * x / size.width();
            // The mask wraps as a byte does: the bottom right block (i = 7, j = 4) has blue 20 *
            // 11 + 40 = 260, which becomes 4.
            row[x] = qRgb((32 * i + 16) & 255, (48 * j + 24) & 255, (20 * (i + j) + 40) & 255);
        }
    }
    return picture;
}

}  // namespace kestrum::test::wayland
