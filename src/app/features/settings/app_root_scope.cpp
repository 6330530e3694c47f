/*
 * Finds the application root by walking up from a widget, and empties the preferences store; the
 * running root keeps its state until its own methods are called.
 */
#include "features/settings/app_root_scope.h"

#include "core/services/preferences_store.h"

#include <QDebug>
#include <QWidget>

namespace kestrum::app {

AppRootScope* AppRootScope::of(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        // A cast across class branches, as AppRootScope is no QWidget; context itself is tested
        // first.
        if (auto* root = dynamic_cast<AppRootScope*>(const_cast<QWidget*>(w)))
            return root;
    }
    return nullptr;
}

QCoro::Task<> AppRootScope::clearAllPreferences()
{
    if (PreferencesStore::clear())
        qInfo() << "MyApp: All preferences cleared";
    co_return;
}

}  // namespace kestrum::app
