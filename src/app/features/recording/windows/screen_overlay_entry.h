#pragma once

#include "core/theme/theme_data.h"
#include "features/recording/models/screen_info.h"

#include <QJsonObject>
#include <QRect>
#include <QVariantMap>
#include <QWidget>

#include <cstdint>

namespace kestrum::app {

class ScreenOverlayWindow;

// The root of a secondary overlay window: reads the screen it covers from the
// window's arguments, shows a ScreenOverlayWindow for it in the dark theme,
// answers "updateActiveState" and tells the main window which screen was clicked.
class ScreenOverlayEntry : public QWidget, public ThemeScope {
    Q_OBJECT
public:
    ScreenOverlayEntry(QVariantMap arguments, int64_t windowId, QWidget* parent = nullptr);
    ~ScreenOverlayEntry() override;

    const QVariantMap& arguments() const { return arguments_; }
    const ScreenInfo& screen() const { return _screen; }
    bool isActive() const { return _isActive; }
    ScreenOverlayWindow* overlay() const { return overlay_; }
    const ThemeData& themeData() const override;

    // The arguments of a window for screen: {"screen": {...}, "isActive": ...}.
    static QJsonObject argumentsFor(const ScreenInfo& screen, bool isActive);
    // The screen's map as it crosses to the main window.
    static QVariantMap screenMap(const ScreenInfo& screen);
    // Where a window for screen goes, in Qt's global coordinates (screen
    // positions are relative to the primary screen's top-left corner).
    static QRect frameFor(const ScreenInfo& screen);

private:
    void _parseParams();
    void _setupMethodHandler();
    void _handleScreenSelected();

    QVariantMap arguments_;
    int64_t windowId_;
    ScreenInfo _screen;
    bool _isActive = false;
    ScreenOverlayWindow* overlay_ = nullptr;
};

}  // namespace kestrum::app
