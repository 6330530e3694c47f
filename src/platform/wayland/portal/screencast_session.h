#pragma once

#include "platform/result.h"
#include "platform/wayland/portal/portal_client.h"
#include "platform/wayland/unique_fd.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace kestrum::platform::wayland::portal {

// The bits of AvailableSourceTypes and SelectSources' "types".
enum class ScreenCastSource : uint { monitor = 1, window = 2, virtualOutput = 4 };
// The bits of AvailableCursorModes and SelectSources' "cursor_mode".
enum class ScreenCastCursor : uint { hidden = 1, embedded = 2, metadata = 4 };

// What the desktop's ScreenCast portal offers, read from its properties.
struct ScreenCastAbilities {
    bool present = false;  // the portal exports the interface at all
    uint version = 0;
    uint sourceTypes = 0;  // ScreenCastSource bits
    uint cursorModes = 0;  // ScreenCastCursor bits; 0 before version 2

    bool offers(ScreenCastSource source) const { return sourceTypes & uint(source); }
    bool offers(ScreenCastCursor cursor) const { return cursorModes & uint(cursor); }
};

// One stream of a started session, as the Start results describe it.
struct ScreenCastStream {
    uint32_t nodeId = 0;           // the PipeWire node to connect to
    QSize size;                    // in the stream's pixels; empty when the desktop did not say
    std::optional<QPoint> position;  // monitors only, in the desktop's layout
    uint sourceType = 0;           // ScreenCastSource bit; 0 when not said
};

// How long each step may take. Start may show the desktop's chooser, which
// waits for the user.
struct ScreenCastTimeouts {
    std::chrono::milliseconds createSession{10000};
    std::chrono::milliseconds selectSources{10000};
    std::chrono::milliseconds start{120000};
    std::chrono::milliseconds openRemote{10000};
};

struct ScreenCastOptions {
    ScreenCastSource source = ScreenCastSource::window;
    // The cursor modes to ask for, the first one offered wins; none offered
    // (or an empty list) leaves the choice to the desktop.
    std::vector<ScreenCastCursor> cursorPreference{ScreenCastCursor::hidden};
    // Asks the desktop (version 4 and later) to keep the user's choice until
    // it is revoked, and to hand back a token that restores it.
    bool persist = false;
    // A token from an earlier session of this kind: the desktop may skip its
    // chooser and stream the same source.
    QString restoreToken;
    // How the steps are named in error texts ("The window pick was cancelled").
    QString what = QStringLiteral("The window pick");
    ScreenCastTimeouts timeouts;
};

// A session of org.freedesktop.portal.ScreenCast, open from a successful
// open() until close() or its end: CreateSession, SelectSources, Start
// (where the desktop lets the user choose) and OpenPipeWireRemote. A picture
// of a window takes the first frame and closes it; a recording keeps it and
// its stream for as long as it runs. Every step blocks with its own timeout:
// call it off the GUI thread. A failed step closes the session.
class ScreenCastSession {
public:
    static constexpr const char* kInterface = "org.freedesktop.portal.ScreenCast";
    static constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
    static constexpr const char* kServiceName = "screen-cast service";

    // The interface's version and properties; present false when the portal
    // has no ScreenCast. Errors only when the portal cannot be asked.
    static Result<ScreenCastAbilities> abilities(PortalClient& client);

    static Result<std::unique_ptr<ScreenCastSession>> open(std::shared_ptr<PortalClient> client,
                                                           const ScreenCastAbilities& abilities,
                                                           const ScreenCastOptions& options);

    // Whether an error of open() is the user's cancel in the desktop's chooser.
    static bool isCancel(const Error& error, const ScreenCastOptions& options);
    // Whether it is the desktop's failure answer to SelectSources or Start
    // (where a restore token it no longer takes may be why).
    static bool isRefusal(const Error& error, const ScreenCastOptions& options);

    ~ScreenCastSession();
    ScreenCastSession(const ScreenCastSession&) = delete;
    ScreenCastSession& operator=(const ScreenCastSession&) = delete;

    QString handle() const { return handle_; }
    const std::vector<ScreenCastStream>& streams() const { return streams_; }
    // The cursor mode asked for; nullopt when the desktop chose.
    std::optional<ScreenCastCursor> cursorMode() const { return cursorMode_; }
    // What Start handed back to restore this choice in a later session; empty
    // when the desktop keeps none.
    const QString& restoreToken() const { return restoreToken_; }
    // The PipeWire remote that shows this session's streams only. Taken once:
    // the taker owns it from then on (an invalid fd afterwards).
    UniqueFd takePipeWireRemote() { return std::move(remote_); }

    // Ends the session on the desktop (its streams stop). Idempotent.
    void close();

private:
    ScreenCastSession(std::shared_ptr<PortalClient> client, QString handle);

    std::shared_ptr<PortalClient> client_;
    QString handle_;
    std::vector<ScreenCastStream> streams_;
    std::optional<ScreenCastCursor> cursorMode_;
    QString restoreToken_;
    UniqueFd remote_;
    bool closed_ = false;
};

// The streams of a Start answer's "streams" (a(ua{sv})); malformed entries
// are left out.
std::vector<ScreenCastStream> streamsFromStartResults(const QVariantMap& results);

}  // namespace kestrum::platform::wayland::portal
