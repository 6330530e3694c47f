#pragma once

#include <QWidget>

class QLabel;

namespace kestrum::app {

// The page the dashboard opens for the settings. For now it carries only its
// title and the way back.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QLabel* title_;
};

}  // namespace kestrum::app
