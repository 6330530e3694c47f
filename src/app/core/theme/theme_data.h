#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

namespace kestrum::app {

struct AppLocale;

enum class Brightness { light, dark };

// The colours and font of one theme. Widgets paint from the ThemeData of the
// nearest ThemeScope (ThemeData::of) and otherwise use their palette, which
// the root derives from the same data.
struct ThemeData {
    Brightness brightness = Brightness::light;
    QColor primary;
    QColor windowBackground;
    QColor surface;
    QColor background;
    QColor card;
    QColor textLarge;
    QColor textBody;
    QColor textSecondary;
    QString fontFamily;

    bool operator==(const ThemeData&) const = default;

    // The two themes the application ships; ThemeManager picks one.
    static const ThemeData& light();
    static const ThemeData& dark();

    // The theme a fraction t (0..1) of the way from a to b; the brightness and
    // font switch at the half.
    static ThemeData lerp(const ThemeData& a, const ThemeData& b, qreal t);

    QPalette palette() const;
    // The theme's family first, then the CJK face that suits the locale's script.
    QFont font(const AppLocale& locale) const;

    // The theme of the nearest ThemeScope above context, or the light theme.
    static ThemeData of(const QWidget* context);
};

// Implemented by the widget that holds the application's current theme.
class ThemeScope {
public:
    virtual ~ThemeScope() = default;
    virtual const ThemeData& themeData() const = 0;
};

}  // namespace kestrum::app
