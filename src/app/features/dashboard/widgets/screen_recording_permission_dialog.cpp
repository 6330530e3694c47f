/*
 * Asks a yes-or-no question in a modal dialog and hands the answer to a coroutine. The constructor
 * takes look and language from the context widget and ties the two buttons to reject and accept.
 * The static entry point opens the dialog, suspends until it reports its result code and turns
 * that code into a bool.
 */
#include "features/dashboard/widgets/screen_recording_permission_dialog.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/theme/theme_data.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrum::app {

// The parent is the context's window rather than the context itself; without a context the dialog
// has no parent.
ScreenRecordingPermissionDialog::ScreenRecordingPermissionDialog(QWidget* context)
    : QDialog(context ? context->window() : nullptr)
{
    setObjectName(QStringLiteral("ScreenRecordingPermissionDialog"));
    setModal(true);
    // The window above carries no theme of its own; the dialog takes the one the context shows.
    if (context) {
        setPalette(ThemeData::of(context).palette());
        setFont(context->font());
        setLocale(context->locale());
    }
    const Localization texts = Localization::of(context);
    setWindowTitle(texts.translate(l10n::permissionRequired));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    auto* title = new QLabel(texts.translate(l10n::permissionRequired), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    text_ = new QLabel(texts.translate(l10n::screenRecordingPermissionText), this);
    text_->setObjectName(QStringLiteral("PermissionText"));
    text_->setWordWrap(true);
    text_->setMinimumWidth(360);
    layout->addWidget(title);
    layout->addWidget(text_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(texts.translate(l10n::cancel), this);
    cancel_->setObjectName(QStringLiteral("PermissionCancelButton"));
    openSettings_ = new QPushButton(texts.translate(l10n::openSettings), this);
    openSettings_->setObjectName(QStringLiteral("PermissionOpenSettingsButton"));
    // Pressing Enter triggers this button unless another one has the focus.
    openSettings_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(openSettings_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(openSettings_, &QPushButton::clicked, this, &QDialog::accept);
}

QCoro::Task<bool> ScreenRecordingPermissionDialog::ask(QWidget* context)
{
    // Deleted only after the answer has arrived: the wait resumes through a
    // queued call that goes away with the dialog.
    QPointer<ScreenRecordingPermissionDialog> dialog = new ScreenRecordingPermissionDialog(context);
    // open() returns at once, so no nested event loop runs while the user decides.
    dialog->open();
    // finished is emitted for acceptance and rejection alike, so one wait covers each outcome;
    // accepted alone would leave it hanging after a cancel.
    const auto finished = &QDialog::finished;
    auto answer = qCoro(dialog.data(), finished);
    const int result = co_await answer;
    // The pointer is null if the dialog was destroyed meanwhile, for example along with its parent
    // window.
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

}  // namespace kestrum::app
