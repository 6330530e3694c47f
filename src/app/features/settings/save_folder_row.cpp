/*
 * Shows and hides a folder setting by fading its opacity and folding its height together. setShown
 * picks the target and either jumps there or starts the animation, and both ways end in
 * applyVisibility, which is the single place that sets visibility_, opacity and content
 * visibility.
 */
#include "features/settings/save_folder_row.h"

#include "core/widgets/elided_label.h"
#include "core/widgets/icon_text_button.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrum::app {

SaveFolderRow::SaveFolderRow(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The fade hides this inner widget and not the row itself, so isVisible() in setShown tells
    // whether the surroundings are on screen.
    content_ = new QWidget(this);
    outer->addWidget(content_);

    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(4);
    auto* line = new QHBoxLayout;
    label_ = new QLabel(content_);
    choose_ = new IconTextButton(MaterialIcon::folder, content_);
    choose_->setObjectName(QStringLiteral("ChooseFolderButton"));
    connect(choose_, &QAbstractButton::clicked, this, &SaveFolderRow::chooseRequested);
    line->addWidget(label_, 1);
    line->addWidget(choose_);
    layout->addLayout(line);
    path_ = new ElidedLabel(content_);
    path_->setObjectName(QStringLiteral("SaveFolderPath"));
    path_->hide();
    layout->addWidget(path_);

    opacity_ = new QGraphicsOpacityEffect(content_);
    content_->setGraphicsEffect(opacity_);
    fade_.setDuration(kFadeMs);
    fade_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyVisibility(v.toReal()); });
    // Starts folded, in step with the initial value of shown_.
    applyVisibility(0);
}

void SaveFolderRow::setShown(bool shown, bool animated)
{
    // Nothing to do when the row is already at the target or on its way there; restarting would
    // stretch a running fade.
    if (shown == shown_ && (fade_.state() == QAbstractAnimation::Running || visibility_ == (shown ? 1.0 : 0.0)))
        return;
    shown_ = shown;
    fade_.stop();
    const qreal target = shown ? 1.0 : 0.0;
    // A fade nobody can see is skipped.
    if (!animated || !isVisible()) {
        applyVisibility(target);
        return;
    }
    // Starting from the current value avoids a jump: a row reversed at 0.4 fades from 0.4 to 0.
    fade_.setStartValue(visibility_);
    fade_.setEndValue(target);
    fade_.start();
}

void SaveFolderRow::applyVisibility(qreal v)
{
    visibility_ = v;
    opacity_->setOpacity(v);
    // The row folds up while it fades, so the sections below move smoothly.
    const int full = content_->sizeHint().height();
    // With a full height of 60, a visibility of 0.5 limits the row to 30. At 1 the limit is
    // lifted, so that the row can grow later.
    setMaximumHeight(v >= 1.0 ? QWIDGETSIZE_MAX : qRound(full * v));
    // A folded row takes no focus and hides from assistive tools.
    content_->setVisible(v > 0);
}

void SaveFolderRow::setPath(const QString& path)
{
    path_->setText(path);
    path_->setVisible(!path.isEmpty());
    // During a fade the limit is left to the next animation step, which measures the content anew.
    if (visibility_ == 1.0)
        setMaximumHeight(QWIDGETSIZE_MAX);
}

QString SaveFolderRow::path() const { return path_->text(); }

void SaveFolderRow::retranslate(const QString& label, const QString& chooseFolder)
{
    label_->setText(label);
    choose_->setText(chooseFolder);
    choose_->setToolTip(chooseFolder);
    choose_->setAccessibleName(chooseFolder);
    choose_->updateGeometry();
}

}  // namespace kestrum::app
