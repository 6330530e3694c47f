#pragma once

#include <QCoroTask>
#include <QDialog>

class QLabel;
class QPushButton;

namespace kestrum::app {

// Tells the user that screenshots need screen-recording access and offers to
// open the settings where it is granted.
class ScreenRecordingPermissionDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScreenRecordingPermissionDialog(QWidget* context);

    // Shows the dialog over context's window: true for "openSettings", false
    // for "cancel" or any other way of closing it.
    static QCoro::Task<bool> ask(QWidget* context);

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* openSettingsButton() const { return openSettings_; }

private:
    QLabel* text_;
    QPushButton* cancel_;
    QPushButton* openSettings_;
};

}  // namespace kestrum::app
