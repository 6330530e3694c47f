#pragma once

#include "platform/result.h"
#include "platform/wayland/portal/portal_client.h"

#include <QDBusArgument>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <vector>

class QDBusMessage;

namespace kestrum::platform::wayland::portal {

// One shortcut as BindShortcuts takes it (properties "description",
// "preferred_trigger") and as its answer lists it ("description",
// "trigger_description").
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// A shortcut the desktop bound, and the keys it shows for it: the user may
// have chosen others than the ones asked for, or none yet (empty).
struct BoundShortcut {
    QString id;
    QString triggerDescription;
};

struct GlobalShortcutsTimeouts {
    std::chrono::milliseconds session{std::chrono::seconds(10)};
    // The desktop may first show the shortcuts for the user to confirm or
    // change, and answers only then.
    std::chrono::milliseconds bind{std::chrono::minutes(2)};
};

// org.freedesktop.portal.GlobalShortcuts. A session's shortcuts are bound
// once: a different set needs a session of its own. The calls block, and may
// be made from any thread but the portal client's own.
class GlobalShortcutsPortal {
public:
    static constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
    static constexpr uint kNeededVersion = 1;

    struct Session {
        QString handle;
        std::vector<BoundShortcut> bound;
    };

    explicit GlobalShortcutsPortal(std::shared_ptr<PortalClient> client, GlobalShortcutsTimeouts timeouts = {});

    // Offered at kNeededVersion or later; the error says why not.
    Result<PortalInterface> usable();

    // A new session whose path ends in token, with the shortcuts bound; the
    // session is closed again when they cannot be. The desktop may bind
    // fewer than asked for.
    Result<Session> open(const QString& token, const std::vector<PortalShortcut>& shortcuts);
    // Ends a session, and its shortcuts with it; does not wait.
    void close(const QString& session);

    const std::shared_ptr<PortalClient>& client() const { return client_; }

private:
    Result<QString> createSession(const QString& token);
    Result<std::vector<BoundShortcut>> bind(const QString& session, const std::vector<PortalShortcut>& shortcuts);

    std::shared_ptr<PortalClient> client_;
    GlobalShortcutsTimeouts timeouts_;
};

// The portal's signals about the sessions of this client, delivered in the
// thread this object lives in.
class GlobalShortcutsSignals : public QObject {
    Q_OBJECT
public:
    explicit GlobalShortcutsSignals(std::shared_ptr<PortalClient> client, QObject* parent = nullptr);
    ~GlobalShortcutsSignals() override;

signals:
    void activated(const QString& session, const QString& shortcutId);
    // The desktop ended the session; one that Kestrum closed itself is not
    // reported.
    void closed(const QString& session);

private slots:
    void onActivated(const QDBusMessage& message);
    void onClosed(const QDBusMessage& message);

private:
    std::shared_ptr<PortalClient> client_;
};

}  // namespace kestrum::platform::wayland::portal

Q_DECLARE_METATYPE(kestrum::platform::wayland::portal::PortalShortcut)
