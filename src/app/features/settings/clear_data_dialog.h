#pragma once

#include <QCoroTask>
#include "core/widgets/icon_text_button.h"

#include <QDialog>

class QAbstractButton;
class QPushButton;

namespace kestrum::app {


// Asks before every stored preference is wiped.
class ClearDataDialog : public QDialog {
    Q_OBJECT
public:
    explicit ClearDataDialog(QWidget* context);

    // Shows the dialog over context's window: true only for "Clear Data".
    static QCoro::Task<bool> ask(QWidget* context);

    QPushButton* cancelButton() const { return cancel_; }
    QAbstractButton* clearButton() const { return clear_; }

private:
    QPushButton* cancel_;
    IconTextButton* clear_;
};

}  // namespace kestrum::app
