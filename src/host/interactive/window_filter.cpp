/*
 * Judges a window entry by a chain of rules and returns the verdict with the number of the rule
 * that gave it. Every rule but the last rejects, so their order affects the reported step, not the
 * verdict. Missing or mistyped fields read as 0 or empty text and go through the same rules.
 */
#include "host/interactive/window_filter.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kestrum::host {

namespace {

QString textOf(const channel::ValueMap& entry, const QString& key)
{
    const channel::Value* v = entry.find(key);
    return v && v->isString() ? v->toString() : QString();
}

qsizetype characterCount(const QString& text)
{
    // Counts code points, not UTF-16 units, so an emoji stored as a surrogate pair counts once.
    return text.toUcs4().size();
}

}  // namespace

double WindowFilter::extractDouble(const channel::ValueMap& entry, const QString& key)
{
    const channel::Value* v = entry.find(key);
    if (!v)
        return 0;
    // A value that is no number reads as 0; for a width or height that means rejection by the
    // first rule.
    return v->number().value_or(0);
}

bool WindowFilter::isSystemWindowType(const QString& type)
{
    static const QStringList types{
        QStringLiteral("notification"), QStringLiteral("tooltip"),  QStringLiteral("menu"),
        QStringLiteral("dropdown_menu"), QStringLiteral("popup_menu"), QStringLiteral("combo"),
        QStringLiteral("splash"),
    };
    // The match is case-sensitive, so types must arrive in lower case.
    return types.contains(type);
}

bool WindowFilter::isWithinValidScreenBounds(double x, double y, const SelectionScreens& screens)
{
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    if (!screens.isEmpty()) {
        // Starting from the first screen instead of zeros keeps the origin out of the bounds when
        // no screen covers it.
        const QRectF first = screens.first().topLeftFrame;
        minX = first.left();
        maxX = first.left() + first.width();
        minY = first.top();
        maxY = first.top() + first.height();
        for (const SelectionScreen& s : screens) {
            const QRectF f = s.topLeftFrame;
            minX = std::min(minX, f.left());
            maxX = std::max(maxX, f.left() + f.width());
            minY = std::min(minY, f.top());
            maxY = std::max(maxY, f.top() + f.height());
        }
    }
    // Tests only the window's top-left corner. One 1920×1080 screen at the origin accepts x from
    // −1000 to 2920 and y from −1000 to 2080, ends included.
    return minX - 1000 <= x && x <= maxX + 1000 && minY - 1000 <= y && y <= maxY + 1000;
}

WindowFilter::Decision WindowFilter::decide(const channel::ValueMap& entry, const SelectionScreens& screens)
{
    const double width = extractDouble(entry, window_entry::width);
    const double height = extractDouble(entry, window_entry::height);
    const double x = extractDouble(entry, window_entry::x);
    const double y = extractDouble(entry, window_entry::y);
    const QString title = textOf(entry, window_entry::title);
    const QString bundle = textOf(entry, window_entry::bundleIdentifier);
    const QString type = textOf(entry, window_entry::windowType);
    const QString trimmedTitle = title.trimmed();

    auto anyScreen = [&](auto pred) { return std::any_of(screens.begin(), screens.end(), pred); };

    if (width <= 0 || height <= 0)
        return {false, 1};
    if (type == QLatin1String("dock"))
        return {false, 2};
    if (bundle.isEmpty() && title == QLatin1String("Desktop"))
        return {false, 3};
    if (type == QLatin1String("desktop"))
        return {false, 4};
    if (isSystemWindowType(type))
        return {false, 5};
    if (width < 100 || height < 100)
        return {false, 7};
    // Smaller windows are gone by now, so this drops untitled ones of 100 to 150 on both sides;
    // 140×200 passes.
    if (width <= 150 && height <= 150 && trimmedTitle.isEmpty())
        return {false, 8};
    // Untitled windows of this size went with the previous rule, so titles of one or two
    // characters remain: at 110×110 "ab" is dropped and "abc" passes.
    if (width <= 120 && height <= 120 && characterCount(trimmedTitle) < 3)
        return {false, 9};
    // Size and position must all match the same screen to within 5 points. On a 1920×1080 screen a
    // window that fills it is dropped, while a 1920×1050 one passes.
    if (anyScreen([&](const SelectionScreen& s) {
            const QRectF f = s.topLeftFrame;
            return std::abs(width - f.width()) < 5 && std::abs(height - f.height()) < 5
                && std::abs(x - f.left()) < 5 && std::abs(y - f.top()) < 5;
        }))
        return {false, 10};
    if (!isWithinValidScreenBounds(x, y, screens))
        return {false, 11};
    // Both conditions are needed: another program's window with "Overlay" in its title stays on
    // offer.
    if (bundle == kOwnIdentifier && title.contains(QLatin1String("Overlay")))
        return {false, 12};
    if (bundle == kOwnIdentifier && title.contains(QLatin1String("Selector")))
        return {false, 13};
    return {true, 14};
}

}  // namespace kestrum::host
