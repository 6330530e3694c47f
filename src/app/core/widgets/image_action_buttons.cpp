/*
 * Builds a two-button row and runs the callbacks handed over through setActions. A click on the
 * first button calls onSave directly; a click on the second starts a coroutine that awaits
 * onExport, waits, then calls onCopy. Empty callbacks are skipped, so the row works before any are
 * set. Labels are re-read on a language change or a change of compact mode.
 */
#include "core/widgets/image_action_buttons.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/services/detached_task.h"
#include "core/widgets/icon_text_button.h"

#include <QCoroTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>

#include <utility>

namespace kestrum::app {

ImageActionButtons::ImageActionButtons(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ImageActionButtons"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    save_ = new IconTextButton(MaterialIcon::save, this);
    save_->setObjectName(QStringLiteral("ImageSaveButton"));
    copy_ = new IconTextButton(MaterialIcon::contentCopy, this);
    copy_->setObjectName(QStringLiteral("ImageCopyButton"));
    layout->addWidget(save_);
    layout->addWidget(copy_);
    connect(save_, &QAbstractButton::clicked, this, &ImageActionButtons::save);
    connect(copy_, &QAbstractButton::clicked, this,
            [this] { runDetached(copy(), QStringLiteral("ImageActionButtons: Copy failed")); });
    refresh();
}

void ImageActionButtons::refresh()
{
    const Localization texts = Localization::of(this);
    for (const auto& [button, key] : {std::pair{save_, l10n::save}, std::pair{copy_, l10n::copy}}) {
        const QString label = texts.translate(key);
        // The label moves between text and tooltip, so exactly one of them carries it; the
        // accessible name holds it in both modes.
        button->setText(compact_ ? QString() : label);
        button->setToolTip(compact_ ? label : QString());
        button->setAccessibleName(label);
    }
}

void ImageActionButtons::setCompact(bool compact)
{
    if (compact_ == compact)
        return;
    compact_ = compact;
    refresh();
}

void ImageActionButtons::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

void ImageActionButtons::save()
{
    if (actions_.onSave)
        actions_.onSave();
}

QCoro::Task<> ImageActionButtons::copy()
{
    // Taken before the first suspension: the widget may be destroyed while the coroutine waits, so
    // nothing after this line may touch members. If onExport throws, the exception leaves the
    // coroutine here and onCopy is not called.
    const Actions actions = actions_;
    if (actions.onExport)
        co_await actions.onExport();
    // A precise timer: a coarse one may fire a little early.
    QTimer delay;
    delay.setTimerType(Qt::PreciseTimer);
    delay.setSingleShot(true);
    // Started after the export has finished, so the pause is added to the export time however long
    // that took.
    delay.start(kCopyDelay);
    // waitForTimeout, not the timeout signal: the signal's private tag argument
    // arrives as a null reference inside a signal awaiter (undefined behaviour).
    co_await qCoro(delay).waitForTimeout();
    if (actions.onCopy)
        actions.onCopy();
}

}  // namespace kestrum::app
