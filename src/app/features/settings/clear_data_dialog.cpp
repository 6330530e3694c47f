/*
 * Builds the confirmation dialog and turns the user's choice into an awaitable bool. The
 * constructor lays out the texts and the two buttons and wires them to reject and accept. ask()
 * creates the dialog on the heap, opens it without blocking, suspends until QDialog's finished
 * signal and compares the result code with Accepted. No preference is touched here; the caller
 * acts on the answer.
 */
#include "features/settings/clear_data_dialog.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/theme/theme_data.h"
#include "core/widgets/icon_text_button.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrum::app {

ClearDataDialog::ClearDataDialog(QWidget* context) : QDialog(context ? context->window() : nullptr)
{
    setObjectName(QStringLiteral("ClearDataDialog"));
    setModal(true);
    // Qt does not hand a parent's palette, font or locale down to a separate window, so they are
    // copied from the asking widget. This comes before the labels are made, because the heading's
    // size is worked out from the font it inherits.
    if (context) {
        setPalette(ThemeData::of(context).palette());
        setFont(context->font());
        setLocale(context->locale());
    }
    // The dialog's parent is the top-level window, which may lie outside the
    // application's root: the texts come from the widget that asks.
    const Localization texts = Localization::of(context);
    const QString title = texts.translate(l10n::clearAllPreferencesTitle);
    setWindowTitle(title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    auto* heading = new QLabel(title, this);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    auto* text = new QLabel(texts.translate(l10n::clearAllPreferencesText), this);
    text->setObjectName(QStringLiteral("ClearDataText"));
    text->setWordWrap(true);
    text->setMinimumWidth(380);
    layout->addWidget(heading);
    layout->addWidget(text);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(texts.translate(l10n::cancel), this);
    cancel_->setObjectName(QStringLiteral("ClearDataCancelButton"));
    cancel_->setDefault(true);
    // The same red as the page's own button.
    clear_ = new IconTextButton(MaterialIcon::deleteIcon, this);
    clear_->setObjectName(QStringLiteral("ClearDataConfirmButton"));
    clear_->setStyle(IconTextButton::Style::danger);
    clear_->setText(texts.translate(l10n::clearData));
    clear_->setAccessibleName(clear_->text());
    buttons->addWidget(cancel_);
    buttons->addWidget(clear_);
    layout->addLayout(buttons);
    // Escape and closing the window also end in reject, so a dismissed dialog counts as a no.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(clear_, &QAbstractButton::clicked, this, &QDialog::accept);
}

QCoro::Task<bool> ClearDataDialog::ask(QWidget* context)
{
    // Deleted only after the answer has arrived.
    QPointer<ClearDataDialog> dialog = new ClearDataDialog(context);
    dialog->open();
    const auto finished = &QDialog::finished;
    auto answer = qCoro(dialog.data(), finished);
    const int result = co_await answer;
    // The parent window may have deleted the dialog already, hence the guarded pointer.
    // deleteLater() is used because the dialog may still be inside its finished signal when the
    // coroutine resumes.
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

}  // namespace kestrum::app
