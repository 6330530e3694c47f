/*
 * Binds a fixed table of key combinations to callbacks. initialize() gives each entry a fresh
 * identifier, hands in-app entries to InAppShortcuts and system-wide ones to the registrar, and
 * records what was bound in registered_. Both sources report a press to onActivated() by
 * identifier, which leads through registered_ to the table entry and its callback. dispose()
 * empties all of this and raises generation_, so a registration still waiting for the desktop
 * gives up when its answer comes.
 */
#include "core/services/hotkey_service.h"

#include "core/services/in_app_shortcuts.h"

#include <QDebug>
#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace kestrum::app {

namespace {

using platform::KeyCombination;

// Meta is the Super key on Linux, so Qt::Key_S with kSystem is Super+Shift+S.
constexpr Qt::KeyboardModifiers kSystem = Qt::MetaModifier | Qt::ShiftModifier;

}  // namespace

// Built once and never changed, so Registered may keep plain pointers to entries. The last column
// is a pointer to a member, not a function: the callback is looked up at each press, and can
// therefore be set or replaced after initialize().
const std::vector<HotkeyService::Hotkey>& HotkeyService::table()
{
    // Registration order.
    static const std::vector<Hotkey> hotkeys{
        {{Qt::Key_S, kSystem}, Scope::system, "capture area", "Area screenshot", "HotkeyService: Area screenshot triggered", &HotkeyService::onAreaScreenshot},
        {{Qt::Key_1, kSystem}, Scope::system, "capture display", "Fullscreen screenshot", "HotkeyService: Fullscreen screenshot triggered", &HotkeyService::onFullscreenScreenshot},
        {{Qt::Key_2, kSystem}, Scope::system, "capture window", "Window screenshot", "HotkeyService: Window screenshot triggered", &HotkeyService::onWindowScreenshot},
        {{Qt::Key_R, kSystem}, Scope::system, "record window", "Window recording", "HotkeyService: Window recording triggered", &HotkeyService::onWindowRecording},
        {{Qt::Key_A, kSystem}, Scope::system, "record area", "Area recording", "HotkeyService: Area recording triggered", &HotkeyService::onAreaRecording},
        {{Qt::Key_F, kSystem}, Scope::system, "record display", "Fullscreen recording", "HotkeyService: Fullscreen recording triggered", &HotkeyService::onFullscreenRecording},
        {{Qt::Key_E, kSystem}, Scope::system, "stop", "Stop recording", "HotkeyService: Stop recording triggered", &HotkeyService::onStopRecording},
        {{Qt::Key_Z, Qt::ControlModifier}, Scope::inApp, nullptr, "Undo", "HotkeyService: Undo triggered", &HotkeyService::onUndoHotkey},
        {{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}, Scope::inApp, nullptr, "Redo", "HotkeyService: Redo triggered", &HotkeyService::onRedoHotkey},
    };
    return hotkeys;
}

HotkeyService::HotkeyService(std::shared_ptr<platform::HotkeyRegistrar> registrar, QObject* parent)
    : QObject(parent), registrar_(std::move(registrar)), inApp_(new InAppShortcuts(this))
{
    connect(registrar_.get(), &platform::HotkeyRegistrar::activated, this, &HotkeyService::onActivated);
    connect(inApp_, &InAppShortcuts::activated, this, &HotkeyService::onActivated);
}

HotkeyService::~HotkeyService()
{
    if (initialized_)
        unregisterAll();
}

HotkeyService& HotkeyService::instance()
{
    static HotkeyService* service = new HotkeyService(platform::sharedHotkeyRegistrar(), qApp);
    return *service;
}

std::vector<HotkeyService::CommandBinding> HotkeyService::commandBindings()
{
    std::vector<CommandBinding> bindings;
    for (const Hotkey& hotkey : table()) {
        // In-app entries have a null command and so no command line to offer.
        if (hotkey.scope == Scope::system)
            bindings.push_back({QStringLiteral("kestrum ") + QString::fromLatin1(hotkey.command), hotkey.keys});
    }
    return bindings;
}

QCoro::Task<> HotkeyService::initialize()
{
    // initialized_ stays false while the desktop is answering, so both flags are needed to stop a
    // second registration.
    if (initialized_ || initializing_)
        co_return;
    initializing_ = true;
    unregisterAll();
    const platform::HotkeyRegistrar::Availability availability = registrar_->availability();
    if (!availability.global && !reportedUnavailable_) {
        // One line for the session, not one failure per combination.
        qInfo().noquote() << QStringLiteral("HotkeyService: global hotkeys unavailable: ") + availability.reason;
        reportedUnavailable_ = true;
    }
    std::vector<platform::HotkeyRegistrar::Binding> bindings;
    std::vector<Registered> system;
    for (const Hotkey& hotkey : table()) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (hotkey.scope == Scope::inApp) {
            // Bound before the wait below, so undo and redo already work while the desktop is
            // still asking the user.
            inApp_->add(id, hotkey.keys);
            registered_.push_back({id, &hotkey});
        } else if (availability.global) {
            bindings.push_back({id, hotkey.keys, QString::fromLatin1(hotkey.description)});
            // Kept in step with bindings: statuses[i] is read below as the answer for system[i].
            system.push_back({id, &hotkey});
        }
    }
    bool complete = availability.global;
    if (!bindings.empty()) {
        // All at once: a desktop that shows an application's shortcuts to the
        // user before binding them shows them once.
        const QPointer<HotkeyService> self(this);
        // Flags alone would not reveal a dispose() followed by a new initialize() during the wait.
        // The counter does: saved as 0 here, raised to 1 by dispose(), it no longer matches when
        // the first answer arrives.
        const quint64 generation = generation_;
        const std::vector<platform::HotkeyRegistrar::Status> statuses =
            co_await registrar_->registerHotkeys(std::move(bindings));
        // Disposed meanwhile: the registrar has let go of them already.
        if (!self || generation != generation_)
            co_return;
        for (size_t i = 0; i < system.size() && i < statuses.size(); ++i) {
            if (!statuses[i]) {
                // One combination held by another program costs that one alone.
                qWarning().noquote() << QStringLiteral("HotkeyService: Error initializing hotkeys: ")
                                            + statuses[i].error().message;
                complete = false;
                continue;
            }
            // Refused combinations never get here, so registered_ holds bound ones only.
            registered_.push_back(system[i]);
        }
    }
    initializing_ = false;
    initialized_ = true;
    if (complete)
        qInfo() << "HotkeyService: All hotkeys registered successfully";
}

QCoro::Task<> HotkeyService::dispose()
{
    if (!initialized_ && !initializing_)
        co_return;
    // Raised even when only a registration is under way; that coroutine then returns without
    // touching the flags or registered_.
    ++generation_;
    unregisterAll();
    initializing_ = false;
    initialized_ = false;
    qInfo() << "HotkeyService: All hotkeys unregistered";
}

void HotkeyService::unregisterAll()
{
    registrar_->unregisterAll();
    inApp_->removeAll();
    registered_.clear();
}

void HotkeyService::onActivated(const QString& id)
{
    // An identifier that is no longer listed, such as one from before dispose(), is ignored.
    auto it = std::find_if(registered_.begin(), registered_.end(), [&](const Registered& r) { return r.id == id; });
    if (it == registered_.end())
        return;
    qInfo().noquote() << it->hotkey->logLine;
    // Copied: the callback may replace itself while it runs.
    const std::function<void()> callback = this->*(it->hotkey->callback);
    // Calling an empty std::function would throw; without a callback the press is only logged.
    if (callback)
        callback();
}

QString HotkeyService::getHotkeyDisplayString(const QString& text)
{
    QStringList parts;
    // Names are matched in lower case exactly, and empty parts are dropped: "ctrl++f5" gives
    // "Ctrl+F5", with "f5" upper-cased by the last branch.
    for (const QString& part : text.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("cmd"))
            parts << QStringLiteral("Super");
        else if (part == QLatin1String("shift"))
            parts << QStringLiteral("Shift");
        else if (part == QLatin1String("alt"))
            parts << QStringLiteral("Alt");
        else if (part == QLatin1String("ctrl"))
            parts << QStringLiteral("Ctrl");
        else
            parts << part.toUpper();
    }
    return parts.join(QLatin1Char('+'));
}

}  // namespace kestrum::app
