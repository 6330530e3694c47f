#pragma once

#include "core/services/hotkey_service.h"

#include <QWidget>

#include <utility>
#include <vector>

class QLabel;

namespace kestrum::app {

class Localization;

// What the settings page shows where the desktop gives Kestrum no global
// keys: why, and each command to bind in the desktop's keyboard settings with
// the combination it usually has.
class KeyboardShortcutsPanel : public QWidget {
    Q_OBJECT
public:
    KeyboardShortcutsPanel(std::vector<HotkeyService::CommandBinding> bindings, QWidget* parent = nullptr);

    // reason: the registrar's own words; shown under the translated
    // explanation when they say something else than it.
    void retranslate(const Localization& texts, const QString& reason);

    QLabel* explanationLabel() const { return explanation_; }
    QLabel* detailLabel() const { return detail_; }
    // The command and the keys of each binding, in order.
    const std::vector<std::pair<QLabel*, QLabel*>>& rows() const { return rows_; }

private:
    std::vector<HotkeyService::CommandBinding> bindings_;
    QLabel* explanation_;
    QLabel* detail_;
    QLabel* commandHeading_;
    QLabel* keysHeading_;
    std::vector<std::pair<QLabel*, QLabel*>> rows_;
};

}  // namespace kestrum::app
