/*
 * Matches key presses against a list of combinations by filtering the events of the whole
 * application, and emits the id of each match. The filter is installed only while the list has
 * entries; add(), remove() and removeAll() all end in updateFilter() to keep that true. A press is
 * examined once, at the focus widget or, without one, at the window.
 */
#include "core/services/in_app_shortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kestrum::app {

namespace {

// A read-only field does not count as editing, so shortcuts still fire while it has the focus.
bool editsText(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    // A key sequence field records combinations as its input, so it must receive them untouched.
    return qobject_cast<const QKeySequenceEdit*>(widget) != nullptr;
}

}  // namespace

InAppShortcuts::~InAppShortcuts()
{
    if (filtering_ && qApp)
        qApp->removeEventFilter(this);
}

void InAppShortcuts::add(const QString& id, const platform::KeyCombination& combination)
{
    shortcuts_.emplace_back(id, combination);
    updateFilter();
}

void InAppShortcuts::remove(const QString& id)
{
    std::erase_if(shortcuts_, [&](const auto& entry) { return entry.first == id; });
    updateFilter();
}

void InAppShortcuts::removeAll()
{
    shortcuts_.clear();
    updateFilter();
}

void InAppShortcuts::updateFilter()
{
    const bool wanted = !shortcuts_.empty();
    // Acts only on a change between empty and non-empty, so a second add() does not install the
    // filter again.
    if (wanted == filtering_ || !qApp)
        return;
    if (wanted)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    filtering_ = wanted;
}

bool InAppShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // A key press travels up from the focus widget to its window; act on its
    // first stop only.
    QWidget* focus = QApplication::focusWidget();
    auto* widget = static_cast<QWidget*>(watched);
    // Without this test one press could fire again at each parent it travels to.
    if (focus ? widget != focus : !widget->isWindow())
        return false;
    if (focus && editsText(focus))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Other flags, such as the keypad one, are masked off because they would defeat the exact
    // comparison.
    constexpr Qt::KeyboardModifiers relevant =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const platform::KeyCombination pressed{static_cast<Qt::Key>(key->key()), key->modifiers() & relevant};
    // Ids are collected before emitting, since a slot may add or remove shortcuts and so
    // invalidate the loop over shortcuts_.
    QStringList fired;
    for (const auto& [id, combination] : shortcuts_) {
        if (combination == pressed)
            fired << id;
    }
    for (const QString& id : fired)
        emit activated(id);
    // True stops the event here, so a matched press does not reach the widget as well.
    return !fired.isEmpty();
}

}  // namespace kestrum::app
