/*
 * Keeps one rectangle in the preferences as text, written with regionText and read back with
 * parseRegion; nothing stored reads as no area.
 */
#include "host/capture/last_area.h"

#include "core/services/preference_keys.h"
#include "core/services/preferences_store.h"
#include "host/runner/command_line.h"

#include <QSettings>

namespace kestrum::host {

std::optional<QRect> storedLastArea()
{
    const QSettings settings;
    const QString text = settings.value(QLatin1String(app::prefs::lastCaptureArea)).toString();
    return text.isEmpty() ? std::nullopt : parseRegion(text);
}

void storeLastArea(const QRectF& layoutRect)
{
    const QRect area(qRound(layoutRect.x()), qRound(layoutRect.y()), qRound(layoutRect.width()),
                     qRound(layoutRect.height()));
    // A side under half a point rounds to 0; such an area leaves the earlier stored one in place.
    if (area.isEmpty())
        return;
    app::PreferencesStore::setValue(QLatin1String(app::prefs::lastCaptureArea), regionText(area));
}

}  // namespace kestrum::host
