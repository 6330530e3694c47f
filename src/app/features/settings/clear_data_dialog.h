#pragma once

#include <QCoroTask>
#include <QDialog>

class QPushButton;

namespace kestrum::app {

class IconTextButton;

// Asks before every stored preference is wiped.
class ClearDataDialog : public QDialog {
    Q_OBJECT
public:
    explicit ClearDataDialog(QWidget* context);

    // Shows the dialog over context's window: true only for "Clear Data".
    static QCoro::Task<bool> ask(QWidget* context);

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* clearButton() const { return clear_; }

private:
    QPushButton* cancel_;
    QPushButton* clear_;
};

}  // namespace kestrum::app
