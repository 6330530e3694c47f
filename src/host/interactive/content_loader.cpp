/*
 * Builds the window and display entries for a selection out of one content query.
 * loadAvailableContent awaits the environment, then passes the answer to buildContent, which makes
 * an entry per owned window, filters them, and matches displays to the given screens. A failed
 * query yields an error message and no content, while a query that finds nothing yields empty
 * lists.
 */
#include "host/interactive/content_loader.h"

#include "host/interactive/selection_log.h"
#include "host/interactive/window_filter.h"


namespace kestrum::host {

using channel::Value;
using channel::ValueMap;

ContentLoader::ContentLoader(std::shared_ptr<const SelectionEnvironment> environment)
    : environment_(std::move(environment))
{
}

ValueMap ContentLoader::windowEntry(const platform::ShareableWindow& w)
{
    // Windows without an owner get empty owner fields here; buildContent skips them beforehand.
    const platform::OwningApplication owner = w.owner.value_or(platform::OwningApplication{});
    return ValueMap{
        {window_entry::windowId, Value(w.windowId)},
        {window_entry::title, w.title.isEmpty() ? QStringLiteral("Untitled Window") : w.title},
        {window_entry::ownerName, owner.name},
        {window_entry::bundleIdentifier, owner.identifier},
        {window_entry::x, w.frame.x()},
        {window_entry::y, w.frame.y()},
        {window_entry::width, w.frame.width()},
        {window_entry::height, w.frame.height()},
        {window_entry::windowType, platform::windowTypeName(w.type)},
    };
}

// Position, name and scale come from the screen with the same number. Without a match the entry
// still appears, with an all-zero frame, scale 1.0 and a name such as "Display 3".
ValueMap ContentLoader::displayEntry(const platform::ShareableDisplay& d, const SelectionScreens& screens)
{
    const SelectionScreen* match = nullptr;
    for (const SelectionScreen& s : screens) {
        if (s.displayNumber == d.displayId) {
            match = &s;
            break;
        }
    }
    const QRectF frame = match ? match->frame : QRectF();
    return ValueMap{
        {QStringLiteral("displayId"), Value(d.displayId)},
        {QStringLiteral("name"), match ? match->name : QStringLiteral("Display ") + QString::number(d.displayId)},
        {QStringLiteral("x"), frame.x()},
        {QStringLiteral("y"), frame.y()},
        {QStringLiteral("width"), frame.width()},
        {QStringLiteral("height"), frame.height()},
        {QStringLiteral("scaleFactor"), match ? match->scaleFactor : 1.0},
    };
}

ContentLoader::Content ContentLoader::buildContent(const platform::ShareableContent& content, const SelectionScreens& screens)
{
    Content result;
    // Collects the owned windows whether or not they pass the filter, for the fallback below.
    QList<ValueMap> all;
    for (const platform::ShareableWindow& w : content.windows) {
        if (!w.owner)
            continue;
        ValueMap e = windowEntry(w);
        if (WindowFilter::shouldIncludeWindow(e, screens))
            result.windows.append(e);
        all.append(std::move(e));
    }
    // If the filter rejects every owned window, all of them are offered rather than an empty list.
    // Windows without an owner stay out even then.
    if (!all.isEmpty() && result.windows.isEmpty()) {
        logLine(QStringLiteral("No windows passed filtering. Using all available windows."));
        result.windows = all;
    }
    for (const platform::ShareableDisplay& d : content.displays)
        result.displays.append(displayEntry(d, screens));
    return result;
}

// The screens are taken by value so that the coroutine holds its own copy; a reference could
// dangle once the caller moves on during the wait.
QCoro::Task<ContentLoader::Loaded> ContentLoader::loadAvailableContent(SelectionScreens screens) const
{
    auto environment = environment_;  // the loader may go away while this waits
    auto queryTask = environment->queryContent();
    const platform::Result<platform::ShareableContent> query = co_await queryTask;
    if (!query)
        co_return Loaded{std::nullopt, query.error().message};
    // The screens are those passed at the start, so a display added during the query finds no
    // match and gets the default entry.
    Content content = buildContent(query.value(), screens);
    logLine(QStringLiteral("Loaded %1 windows and %2 displays for interactive selection")
                .arg(content.windows.size())
                .arg(content.displays.size()));
    co_return Loaded{std::move(content), QString()};
}

}  // namespace kestrum::host
