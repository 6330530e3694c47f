/*
 * Binds global hotkeys through the GlobalShortcuts portal, with one portal session for each
 * registration. Both ways to register run prepare, which settles the bindings that cannot be asked
 * for and marks the rest pending, then open a session (blocking, or on a pool thread) and pass the
 * answer to finish, which fills in the statuses and keeps or closes the session. What is
 * unregistered while the desktop decides shows in pending_ and epoch_, which finish compares with
 * the attempt. The portal's signals are matched against sessions_ by handle, so those of a session
 * no longer listed are ignored.
 */
#include "platform/hotkeys/portal_hotkey_registrar.h"

#include "platform/hotkeys/unavailable_hotkey_registrar.h"
#include "platform/hotkeys/xdg_shortcut_trigger.h"
#include "platform/wayland/portal/global_shortcuts_portal.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QStringList>
#include <QtConcurrent>

#include <algorithm>

namespace kestrum::platform {

namespace {

Q_LOGGING_CATEGORY(lcHotkeys, "kestrum.platform.hotkeys")

using wayland::portal::GlobalShortcutsPortal;
using wayland::portal::GlobalShortcutsSignals;
using wayland::portal::PortalShortcut;

// "LOGO+SHIFT+s" → "logo-shift-s".
QString portalIdFor(const QString& trigger)
{
    // The only "+" in a trigger are its separators, since the plus key is spelled "plus" and the
    // minus key "minus": "CTRL+minus" becomes "ctrl-minus". Changing this mapping changes the ids
    // the desktop remembers the user's keys by.
    return trigger.toLower().replace(QLatin1Char('+'), QLatin1Char('-'));
}

const Error kQuitting{QStringLiteral("Kestrum is quitting: its global shortcuts are released")};

}  // namespace

// Defined here because Session is nested in GlobalShortcutsPortal, which the header only
// forward-declares.
struct PortalHotkeyRegistrar::Outcome {
    Result<GlobalShortcutsPortal::Session> session;
};

namespace {

// A template because Shortcut is a private type of the registrar that a free function cannot name.
// The ids are sorted before hashing, so the same set of combinations gives the same token in
// whatever order the bindings came.
template <typename Shortcuts>
QString sessionToken(const Shortcuts& shortcuts)
{
    QStringList ids;
    for (const auto& shortcut : shortcuts)
        ids << shortcut.portalId;
    ids.sort();
    const QByteArray digest =
        QCryptographicHash::hash(ids.join(QLatin1Char(',')).toUtf8(), QCryptographicHash::Sha256).toHex();
    // Sixteen hex digits are 64 bits of the digest. With the prefix the token holds only letters,
    // digits and an underscore, as the portal requires of a token that becomes part of an object
    // path.
    return QStringLiteral("kestrum_") + QString::fromLatin1(digest.left(16));
}

template <typename Shortcuts>
std::vector<PortalShortcut> portalShortcuts(const Shortcuts& shortcuts)
{
    std::vector<PortalShortcut> list;
    list.reserve(shortcuts.size());
    for (const auto& shortcut : shortcuts)
        list.push_back({shortcut.portalId,
                        {{QStringLiteral("description"), shortcut.description},
                         {QStringLiteral("preferred_trigger"), shortcut.trigger}}});
    return list;
}

}  // namespace

// portal_ is declared before signals_, so it is already set when its client is asked for here; the
// parameter has been moved from by then.
PortalHotkeyRegistrar::PortalHotkeyRegistrar(std::shared_ptr<GlobalShortcutsPortal> portal, QObject* parent)
    : HotkeyRegistrar(parent), portal_(std::move(portal)), signals_(new GlobalShortcutsSignals(portal_->client(), this))
{
    connect(signals_, &GlobalShortcutsSignals::activated, this, &PortalHotkeyRegistrar::onActivated);
    connect(signals_, &GlobalShortcutsSignals::closed, this, &PortalHotkeyRegistrar::onClosed);
    // The session's registrar is kept until the process ends, after the
    // application and its bus connections are gone: the portal is let go of
    // while they are still there.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &PortalHotkeyRegistrar::shutDown);
}

PortalHotkeyRegistrar::~PortalHotkeyRegistrar()
{
    shutDown();
}

// Runs at aboutToQuit and again from the destructor, so each step must bear repeating. The
// sessions are closed first, as that needs portal_. Resetting portal_ then makes prepare turn down
// later registrations.
void PortalHotkeyRegistrar::shutDown()
{
    unregisterAll();
    delete signals_;
    signals_ = nullptr;
    portal_.reset();
}

// True if either the id or the combination is taken, among bound shortcuts or those still waiting
// for an answer. This keeps ids unique, which lets unregisterHotkey stop at the first session that
// matches.
bool PortalHotkeyRegistrar::holds(const QString& id, const KeyCombination& combination) const
{
    const auto same = [&](const Shortcut& s) { return s.id == id || s.combination == combination; };
    if (std::any_of(pending_.begin(), pending_.end(), same))
        return true;
    return std::any_of(sessions_.begin(), sessions_.end(), [&](const Session& session) {
        return std::any_of(session.shortcuts.begin(), session.shortcuts.end(), same);
    });
}

// Appends exactly one status per binding, in the order of the bindings. The returned attempt has
// shortcuts only if portal_ is set, so callers may use portal_ without a check once they have seen
// that it is not empty.
PortalHotkeyRegistrar::Attempt PortalHotkeyRegistrar::prepare(const std::vector<Binding>& bindings,
                                                              std::vector<Status>& statuses)
{
    Attempt attempt;
    attempt.epoch = epoch_;
    for (const Binding& binding : bindings) {
        const QString name = binding.combination.toString();
        const auto same = [&](const Shortcut& s) { return s.id == binding.id || s.combination == binding.combination; };
        if (!portal_) {
            statuses.push_back(kQuitting);
            continue;
        }
        // The second test catches duplicates within one call, which holds cannot see because
        // pending_ is filled only after the loop.
        if (holds(binding.id, binding.combination)
            || std::any_of(attempt.shortcuts.begin(), attempt.shortcuts.end(), same)) {
            statuses.push_back(Error{QStringLiteral("%1 is already registered").arg(name)});
            continue;
        }
        const QString trigger = xdgShortcutTrigger(binding.combination);
        if (trigger.isEmpty()) {
            statuses.push_back(Error{QStringLiteral("The desktop's shortcuts have no name for the key of %1").arg(name)});
            continue;
        }
        // The index of the status pushed next. With three bindings of which the second is a
        // duplicate, places is {0, 2}, and finish writes the answers for shortcuts 0 and 1 to
        // statuses 0 and 2.
        attempt.places.push_back(statuses.size());
        statuses.push_back(Error{});  // the desktop's answer decides
        attempt.shortcuts.push_back({binding.id, binding.combination,
                                     binding.description.isEmpty() ? name : binding.description, trigger,
                                     portalIdFor(trigger)});
    }
    // Pending before the desktop is asked, so that a registration made during the wait is checked
    // against these too.
    pending_.insert(pending_.end(), attempt.shortcuts.begin(), attempt.shortcuts.end());
    return attempt;
}

HotkeyRegistrar::Status PortalHotkeyRegistrar::registerHotkey(const QString& id, const KeyCombination& combination)
{
    std::vector<Status> statuses;
    const Attempt attempt = prepare({{id, combination, {}}}, statuses);
    if (!attempt.shortcuts.empty()) {
        Outcome outcome{portal_->open(sessionToken(attempt.shortcuts), portalShortcuts(attempt.shortcuts))};
        finish(attempt, outcome, statuses);
    }
    // One binding went in, so there is exactly one status, from prepare or overwritten by finish.
    return statuses.front();
}

QCoro::Task<std::vector<HotkeyRegistrar::Status>> PortalHotkeyRegistrar::registerHotkeys(std::vector<Binding> bindings)
{
    std::vector<Status> statuses;
    const Attempt attempt = prepare(bindings, statuses);
    if (attempt.shortcuts.empty())
        co_return statuses;
    // The desktop may wait for the user: the blocking calls run on a pool
    // thread while this thread's loop goes on.
    const std::shared_ptr<GlobalShortcutsPortal> portal = portal_;
    const QString token = sessionToken(attempt.shortcuts);
    const std::vector<PortalShortcut> shortcuts = portalShortcuts(attempt.shortcuts);
    // The registrar may be destroyed during the wait. Until self has been checked after the
    // co_await, only locals may be used; the copied portal pointer keeps the portal alive for the
    // pool thread and for closing the session.
    const QPointer<PortalHotkeyRegistrar> self(this);
    // Named, not a temporary of the co_await expression: GCC 12 destroys
    // such temporaries twice.
    auto opening = QtConcurrent::run([portal, token, shortcuts] { return portal->open(token, shortcuts); });
    Result<GlobalShortcutsPortal::Session> opened = co_await opening;
    const Outcome outcome{std::move(opened)};
    if (!self) {
        if (outcome.session)
            portal->close(outcome.session->handle);
        for (size_t place : attempt.places)
            statuses[place] = kQuitting;
        co_return statuses;
    }
    finish(attempt, outcome, statuses);
    co_return statuses;
}

// Settles an attempt once the desktop has answered. The session is kept only if it holds at least
// one shortcut, all it holds are still wanted, and unregisterAll has not run since prepare.
void PortalHotkeyRegistrar::finish(const Attempt& attempt, const Outcome& outcome, std::vector<Status>& statuses)
{
    // Those unregistered while the desktop answered are no longer pending.
    std::vector<bool> wanted;
    for (const Shortcut& shortcut : attempt.shortcuts) {
        const auto it = std::find_if(pending_.begin(), pending_.end(),
                                     [&](const Shortcut& s) { return s.id == shortcut.id; });
        wanted.push_back(it != pending_.end());
        if (it != pending_.end())
            pending_.erase(it);
    }
    // An attempt prepared at epoch 4 is void if unregisterAll has since raised epoch_ to 5,
    // whatever the desktop bound.
    const bool superseded = attempt.epoch != epoch_;

    if (!outcome.session) {
        for (size_t i = 0; i < attempt.shortcuts.size(); ++i)
            statuses[attempt.places[i]] = Error{QStringLiteral("%1 was not bound: %2")
                                                    .arg(attempt.shortcuts[i].combination.toString(),
                                                         outcome.session.error().message)};
        return;
    }
    const GlobalShortcutsPortal::Session& session = *outcome.session;
    std::vector<Shortcut> bound;
    // Set when the desktop bound a shortcut that was unregistered meanwhile. If A and B were asked
    // for, B was unregistered and both were bound, the session is closed and A is bound again
    // alone; had the desktop left B out, the session would stay for A.
    bool boundUnwanted = false;
    for (size_t i = 0; i < attempt.shortcuts.size(); ++i) {
        const Shortcut& shortcut = attempt.shortcuts[i];
        const QString name = shortcut.combination.toString();
        const auto answer = std::find_if(session.bound.begin(), session.bound.end(),
                                         [&](const auto& b) { return b.id == shortcut.portalId; });
        if (superseded || !wanted[i]) {
            boundUnwanted = boundUnwanted || answer != session.bound.end();
            statuses[attempt.places[i]] =
                Error{QStringLiteral("%1 was unregistered before the desktop had bound it").arg(name)};
            continue;
        }
        if (answer == session.bound.end()) {
            statuses[attempt.places[i]] = Error{QStringLiteral("%1 was refused by the desktop").arg(name)};
            continue;
        }
        // No keys yet still counts as success: the shortcut is bound and the user can assign keys
        // to it later, so this is only logged.
        if (answer->triggerDescription.isEmpty())
            qCWarning(lcHotkeys).noquote()
                << QStringLiteral("Hotkeys: the desktop bound %1 (%2) to no keys yet; its shortcut settings can give it some")
                       .arg(name, shortcut.description);
        else
            qCDebug(lcHotkeys).noquote() << QStringLiteral("Hotkeys: %1 (%2) is bound to %3 by the desktop")
                                               .arg(name, shortcut.description, answer->triggerDescription);
        statuses[attempt.places[i]] = std::monostate{};
        bound.push_back(shortcut);
    }

    // The attempt's entries have left pending_ and its session was never added to sessions_, so
    // the rebind below does not find its own shortcuts already registered.
    if (bound.empty() || superseded || boundUnwanted) {
        if (portal_)
            portal_->close(session.handle);
        // A shortcut unregistered meanwhile must not stay bound with the others.
        if (!bound.empty() && !superseded)
            rebind(std::move(bound));
        return;
    }
    sessions_.push_back({session.handle, std::move(bound)});
}

// Detached: the statuses only reach the log.
QCoro::Task<> PortalHotkeyRegistrar::rebind(std::vector<Shortcut> shortcuts)
{
    std::vector<Binding> bindings;
    for (const Shortcut& shortcut : shortcuts)
        bindings.push_back({shortcut.id, shortcut.combination, shortcut.description});
    // Nothing after this wait touches a member, so the registrar may be gone when it resumes.
    const std::vector<Status> statuses = co_await registerHotkeys(bindings);
    for (const Status& status : statuses) {
        if (!status)
            qCWarning(lcHotkeys).noquote() << "Hotkeys: binding again after an unregistration:"
                                           << status.error().message;
    }
}

// Dropping the id from pending_ is how finish learns that an unanswered shortcut is no longer
// wanted. For a bound one, the whole session is closed: with A, B and C in it, unregistering B
// binds A and C in a new session.
void PortalHotkeyRegistrar::unregisterHotkey(const QString& id)
{
    std::erase_if(pending_, [&](const Shortcut& s) { return s.id == id; });
    for (auto session = sessions_.begin(); session != sessions_.end(); ++session) {
        const auto it = std::find_if(session->shortcuts.begin(), session->shortcuts.end(),
                                     [&](const Shortcut& s) { return s.id == id; });
        if (it == session->shortcuts.end())
            continue;
        // A session's shortcuts cannot be bound again: the rest get a new one.
        std::vector<Shortcut> rest = session->shortcuts;
        rest.erase(rest.begin() + (it - session->shortcuts.begin()));
        if (portal_)
            portal_->close(session->handle);
        // Must come before rebind, or prepare would find the remaining shortcuts still held and
        // refuse them. It also invalidates the loop's iterator, hence the return.
        sessions_.erase(session);
        if (!rest.empty())
            rebind(std::move(rest));
        return;
    }
}

void PortalHotkeyRegistrar::unregisterAll()
{
    // Voids the attempts still waiting for an answer; finish closes a session that arrives for one
    // of them.
    ++epoch_;
    pending_.clear();
    if (portal_) {
        for (const Session& session : sessions_)
            portal_->close(session.handle);
    }
    sessions_.clear();
}

void PortalHotkeyRegistrar::onActivated(const QString& session, const QString& shortcutId)
{
    // Both the session handle and the portal id must match; the signal carries the caller's id
    // instead of the portal's.
    const auto it = std::find_if(sessions_.begin(), sessions_.end(),
                                 [&](const Session& s) { return s.handle == session; });
    if (it == sessions_.end())
        return;
    const auto shortcut = std::find_if(it->shortcuts.begin(), it->shortcuts.end(),
                                       [&](const Shortcut& s) { return s.portalId == shortcutId; });
    if (shortcut == it->shortcuts.end())
        return;
    // A handler may unregister while this runs; the id is copied.
    const QString id = shortcut->id;
    emit activated(id);
}

// The desktop has already ended the session, so it is not closed from here. Its shortcuts are
// forgotten and not bound again, which leaves their ids and combinations free to be registered
// anew.
void PortalHotkeyRegistrar::onClosed(const QString& session)
{
    const auto it = std::find_if(sessions_.begin(), sessions_.end(),
                                 [&](const Session& s) { return s.handle == session; });
    if (it == sessions_.end())
        return;
    QStringList names;
    for (const Shortcut& shortcut : it->shortcuts)
        names << shortcut.combination.toString();
    qCWarning(lcHotkeys).noquote() << QStringLiteral("Hotkeys: the desktop ended the session of %1; they no longer work")
                                          .arg(names.join(QStringLiteral(", ")));
    sessions_.erase(it);
}

std::shared_ptr<HotkeyRegistrar> waylandHotkeyRegistrar(std::shared_ptr<wayland::portal::PortalClient> client)
{
    auto portal = std::make_shared<GlobalShortcutsPortal>(std::move(client));
    // Asked before a registrar is built, so that a desktop without the portal gets one that gives
    // the user a reason. The portal's own error goes to the log only.
    const Result<wayland::portal::PortalInterface> usable = portal->usable();
    if (!usable) {
        qCInfo(lcHotkeys).noquote() << "Hotkeys:" << usable.error().message;
        return std::make_shared<UnavailableHotkeyRegistrar>(
            QString::fromLatin1(UnavailableHotkeyRegistrar::kNoGlobalShortcuts));
    }
    qCInfo(lcHotkeys) << "Hotkeys: through the desktop's GlobalShortcuts portal, version" << usable->version;
    return std::make_shared<PortalHotkeyRegistrar>(std::move(portal));
}

}  // namespace kestrum::platform
