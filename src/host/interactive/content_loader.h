#pragma once

#include "channel/value.h"
#include "host/interactive/selection_environment.h"
#include "platform/content.h"

#include <QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace kestrum::host {

// Turns the system's windows and displays into the entries a selection works
// with: window entries that the window rules accept (topmost first), and
// display entries.
class ContentLoader {
public:
    struct Content {
        QList<channel::ValueMap> windows;
        QList<channel::ValueMap> displays;
    };
    struct Loaded {
        std::optional<Content> content;
        QString error;
    };

    explicit ContentLoader(std::shared_ptr<const SelectionEnvironment> environment);

    // Asks the environment; the entries are built with `screens`.
    QCoro::Task<Loaded> loadAvailableContent(SelectionScreens screens) const;

    // The entries for a given content (pure).
    static Content buildContent(const platform::ShareableContent& content, const SelectionScreens& screens);
    static channel::ValueMap windowEntry(const platform::ShareableWindow& window);
    static channel::ValueMap displayEntry(const platform::ShareableDisplay& display, const SelectionScreens& screens);

private:
    std::shared_ptr<const SelectionEnvironment> environment_;
};

}  // namespace kestrum::host
