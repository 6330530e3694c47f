#pragma once

#include "platform/hotkeys/key_combination.h"

#include <QObject>
#include <QString>

#include <utility>
#include <vector>

namespace kestrum::app {

// Key combinations that act only while one of Kestrum's windows has the
// keyboard: other programs never see them taken away, and a text field that
// has the focus keeps the keys for its own editing.
class InAppShortcuts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~InAppShortcuts() override;

    void add(const QString& id, const platform::KeyCombination& combination);
    void remove(const QString& id);
    void removeAll();

signals:
    void activated(const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateFilter();

    std::vector<std::pair<QString, platform::KeyCombination>> shortcuts_;
    bool filtering_ = false;
};

}  // namespace kestrum::app
